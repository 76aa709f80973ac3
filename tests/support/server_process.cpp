/*
 * Starts child processes, bounds how long they are waited for, and opens listening sockets on the
 * loopback address. Iniciar does the spawning for both uses: Executar runs a command to its end,
 * while ProcessoServidor keeps a pipe to the child's stdin and reads its port from stdout. Closing
 * that stdin pipe is the request to stop, and SIGKILL follows only when the wait runs out. The
 * sockets come from EscutarLocal, which reports the port the system picked.
 */
#include "support/server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/temp_dir.h"

extern char** environ;

namespace tracora::teste {

namespace fs = std::filesystem;

namespace {

// A negative `entrada` or `saida` connects that stream to /dev/null. Stderr is appended to
// `registro`, so several runs can share one log.
pid_t Iniciar(const std::vector<std::string>& argumentos, int entrada, int saida,
              const fs::path& registro) {
    std::vector<char*> argv;
    // posix_spawnp wants char* but does not modify the strings. The pointers stay valid because
    // `argumentos` outlives the call.
    for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    // The duplicate made by dup2 does not inherit close-on-exec, so the child keeps descriptors 0
    // and 1 while the O_CLOEXEC pipe ends vanish at exec.
    if (entrada >= 0)
        posix_spawn_file_actions_adddup2(&acoes, entrada, 0);
    else
        posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
    if (saida >= 0)
        posix_spawn_file_actions_adddup2(&acoes, saida, 1);
    else
        posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acoes, 2, registro.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    pid_t pid = -1;
    const int erro = posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    if (erro != 0) throw std::runtime_error("cannot start " + argumentos[0]);
    return pid;
}

// Waits up to `prazo` for the process; true when it ended.
bool Esperar(pid_t pid, std::chrono::milliseconds prazo, int* estado) {
    const auto fim = std::chrono::steady_clock::now() + prazo;
    while (true) {
        // WNOHANG makes waitpid return 0 while the child runs, which leads to the deadline check
        // and a 20 ms sleep. The child is polled before the deadline is tested, so it is checked
        // at least once.
        const pid_t r = waitpid(pid, estado, WNOHANG);
        if (r == pid || r < 0) return true;
        if (std::chrono::steady_clock::now() >= fim) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

void Executar(const std::vector<std::string>& argumentos, const fs::path& registro) {
    const pid_t pid = Iniciar(argumentos, -1, -1, registro);
    int estado = 0;
    if (!Esperar(pid, std::chrono::seconds(60), &estado)) {
        kill(pid, SIGKILL);
        // Reaps the killed child, which would otherwise remain as a zombie.
        waitpid(pid, &estado, 0);
        throw std::runtime_error(argumentos[0] + " did not finish");
    }
    // Death by a signal counts as failure too, since WIFEXITED is then false.
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
        throw std::runtime_error(argumentos[0] + " failed: " + LerArquivo(registro));
}

ProcessoServidor::ProcessoServidor(const std::string& script,
                                   const std::vector<std::string>& argumentos,
                                   const fs::path& registroErros) {
    int entrada[2], saida[2];
    // Close-on-exec keeps the pipe ends out of other children. One that inherited the write end of
    // `entrada` would hold it open, and the server would not see its input close.
    if (pipe2(entrada, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (pipe2(saida, O_CLOEXEC) != 0) {
        close(entrada[0]);
        close(entrada[1]);
        throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     std::string(TRACORA_TESTS_DIR) + "/support/" + script};
    argv.insert(argv.end(), argumentos.begin(), argumentos.end());
    try {
        pid_ = Iniciar(argv, entrada[0], saida[1], registroErros);
    } catch (...) {
        // The destructor does not run when the constructor throws, so all four ends are closed
        // here.
        for (int fd : {entrada[0], entrada[1], saida[0], saida[1]}) close(fd);
        throw;
    }
    // The parent drops the child's ends. Without closing its copy of saida[1], read would not
    // report end of file when the server dies early.
    close(entrada[0]);
    close(saida[1]);
    entrada_ = entrada[1];

    // The first line is "PORT <n>"; a server that does not get there in time is a broken fixture.
    std::string linha;
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (linha.find('\n') == std::string::npos && std::chrono::steady_clock::now() < fim) {
        pollfd p{saida[0], POLLIN, 0};
        // The short timeout brings the loop back to the 30 second deadline even when the server
        // prints nothing.
        if (poll(&p, 1, 200) <= 0) continue;
        char buf[256];
        const ssize_t n = read(saida[0], buf, sizeof buf);
        if (n <= 0) break;
        linha.append(buf, static_cast<std::size_t>(n));
    }
    close(saida[0]);
    // "PORT 8025" gives 8025, read from the sixth character on. With other text porta_ stays 0 and
    // the start counts as failed.
    if (linha.rfind("PORT ", 0) == 0) porta_ = std::atoi(linha.c_str() + 5);
    if (porta_ <= 0) {
        // Ends the child before the log is read, so the message holds what it wrote up to its end.
        Encerrar();
        throw std::runtime_error(script + " did not start: " + LerArquivo(registroErros));
    }
}

ProcessoServidor::~ProcessoServidor() {
    Encerrar();
}

// Closes stdin first, because that is what lets the server leave within the 10 seconds. Both
// members go back to -1, so a second call does nothing.
void ProcessoServidor::Encerrar() {
    if (entrada_ >= 0) close(entrada_);
    entrada_ = -1;
    if (pid_ <= 0) return;
    int estado = 0;
    if (!Esperar(pid_, std::chrono::seconds(10), &estado)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &estado, 0);
    }
    pid_ = -1;
}

// The zeroed address asks for port 0, which lets the system choose a free one. getsockname then
// reads the chosen port back, in network byte order.
int EscutarLocal(int flags, int& porta) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    if (bind(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
        listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
        close(fd);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    porta = ntohs(endereco.sin_port);
    return fd;
}

PortaSilenciosa::PortaSilenciosa() {
    // Non-blocking, so that HouveConexao can answer at once when nobody has connected.
    socket_ = EscutarLocal(SOCK_NONBLOCK, porta_);
}

PortaSilenciosa::~PortaSilenciosa() {
    close(socket_);
}

// Each call takes one waiting connection and closes it, so two clients give two true results
// before false returns.
bool PortaSilenciosa::HouveConexao() {
    const int conexao = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conexao < 0) return false;
    close(conexao);
    return true;
}

}  // namespace tracora::teste
