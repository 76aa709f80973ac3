/*
 * Gives the tests two ODBC data sources, an SQLite file and a MariaDB server started on demand.
 * OdbcTeste writes the driver and data source files and points the environment at them, so it must
 * exist before a test connects. SQL sent from here reaches either database through its
 * command-line client, which ExecutarPrograma runs with files in OdbcTeste's folder.
 * ServidorMariaDb copies a prepared data folder, starts the server under a shell that watches a
 * pipe, and waits for the socket before it creates the database and its user.
 */
#include "support/odbc_databases.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace tracora::teste {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsuarioMariaDb = "painel";
constexpr const char* kSenhaMariaDb = "painel-teste";
// The watchdog ends the server after these 15 minutes even if the test program still holds the
// pipe open.
constexpr int kVidaMaximaSegundos = 900;

struct Saida {
    int status = -1;
    std::string texto;  // stdout and stderr together
};

// Runs a program found on PATH with `entrada` on its stdin and waits for it. Input and output go
// through files, so that neither side can block the other.
Saida ExecutarPrograma(const std::vector<std::string>& argumentos, std::string_view entrada) {
    static std::atomic<int> contador{0};
    // The counter gives each run its own file names, so runs from several threads do not mix their
    // input and output.
    const fs::path base =
        OdbcTeste::Instancia().Pasta() / ("execucao-" + std::to_string(++contador));
    const std::string arquivoEntrada = base.string() + ".in", arquivoSaida = base.string() + ".out";
    GravarArquivo(arquivoEntrada, entrada);

    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 0, arquivoEntrada.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&acoes, 1, arquivoSaida.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // Duplicating descriptor 1 after it is opened makes both streams share one file position; two
    // separate opens would overwrite each other's text.
    posix_spawn_file_actions_adddup2(&acoes, 1, 2);
    std::vector<char*> argv;
    // The pointers borrow the strings in argumentos, which therefore have to stay unchanged until
    // the program is started. The cast only satisfies the signature of posix_spawnp.
    for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int erro = posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    // posix_spawnp returns its error number instead of setting errno.
    if (erro != 0)
        throw std::system_error(erro, std::generic_category(), "cannot run " + argumentos[0]);
    int status = 0;
    // A signal may interrupt the wait; it is then repeated, so that the child is reaped and its
    // output complete.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal has no exit code and is given 128, which ExigirSucesso treats as
    // a failure like any other non-zero status.
    Saida saida{WIFEXITED(status) ? WEXITSTATUS(status) : 128, LerArquivo(arquivoSaida)};
    fs::remove(arquivoEntrada);
    fs::remove(arquivoSaida);
    return saida;
}

// Returns the program's output, or throws with that output in the message. As stderr is part of
// it, a warning from a successful client also ends up in the result.
std::string ExigirSucesso(const std::vector<std::string>& argumentos, std::string_view entrada) {
    Saida saida = ExecutarPrograma(argumentos, entrada);
    if (saida.status != 0)
        throw std::runtime_error(argumentos[0] + " failed (" + std::to_string(saida.status) +
                                 "): " + saida.texto);
    return saida.texto;
}

// Binding to port 0 lets the system choose a free port, and getsockname then tells which one. The
// socket is closed again so that the server can bind the port itself.
int PortaLivre() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof(endereco);
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&endereco), sizeof(endereco)) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
        if (s >= 0) ::close(s);
        throw std::system_error(errno, std::generic_category(), "no free port on 127.0.0.1");
    }
    ::close(s);
    return ntohs(endereco.sin_port);
}

// The driver library of Debian's package, wherever the architecture puts it.
fs::path ProcurarDriver(const std::string& nome) {
    // With an error code, a folder that cannot be listed gives an empty loop instead of a
    // filesystem exception, and the search ends in the message below.
    std::error_code ec;
    for (const auto& entrada : fs::directory_iterator("/usr/lib", ec)) {
        // Looks one level down, as in /usr/lib/x86_64-linux-gnu/odbc.
        const fs::path candidato = entrada.path() / "odbc" / nome;
        if (fs::exists(candidato, ec)) return candidato;
    }
    throw std::runtime_error("ODBC driver " + nome + " not found; run scripts/setup.sh");
}

// Connecting proves that a server is listening, which the mere presence of the socket file would
// not.
bool SocketAceita(const fs::path& caminho) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_un endereco{};
    endereco.sun_family = AF_UNIX;
    // Copying at most one byte less than the array leaves the terminating zero from the
    // initialisation in place.
    caminho.string().copy(endereco.sun_path, sizeof(endereco.sun_path) - 1);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&endereco), sizeof(endereco)) == 0;
    ::close(s);
    return ok;
}

// An initialised data folder is kept in the build tree and copied for each run: initialising one
// costs seconds, copying it a fraction of that. It is made again when the server version changes.
fs::path ModeloMariaDb() {
    const fs::path modelo = fs::path(TRACORA_TOOLS_DIR).parent_path() / "tests" / "mariadb-modelo";
    const std::string versao = ExigirSucesso({"mariadbd", "--version"}, "");
    if (LerArquivo(modelo / "versao") == versao) return modelo;

    // The folder is built under a name with this process's id, so test programs running at once do
    // not write into each other's. It takes its final name by a rename when complete.
    const fs::path novo = modelo.string() + ".novo-" + std::to_string(::getpid());
    fs::remove_all(novo);
    fs::create_directories(novo);
    ExigirSucesso(
        {"mariadb-install-db", "--no-defaults", "--user=root",
         "--datadir=" + (novo / "dados").string(), "--auth-root-authentication-method=normal",
         "--skip-test-db", "--innodb-log-file-size=8M", "--innodb-buffer-pool-size=16M"},
        "");
    // Written only after the installation succeeded, so a folder holding the current version text
    // is a finished one.
    GravarArquivo(novo / "versao", versao);
    std::error_code ec;
    // Only a model of another version is removed. One that matches by now was made by another test
    // program in the meantime and must stay, as that program may be copying it.
    if (fs::exists(modelo, ec) && LerArquivo(modelo / "versao") != versao)
        fs::remove_all(modelo, ec);
    fs::rename(novo, modelo, ec);  // fails when another test program was quicker: use its copy
    if (ec) fs::remove_all(novo, ec);
    // Covers both outcomes of the rename: whoever made the folder, it has to be of this version.
    if (LerArquivo(modelo / "versao") != versao)
        throw std::runtime_error("cannot prepare " + modelo.string());
    return modelo;
}

// Runs the server and is its watchdog: the server is killed when this shell's stdin reaches its end
// (the test program closed it or died) or after the lifetime limit; its data is removed then.
// Arguments: data folder, socket, port, lifetime in seconds.
constexpr const char* kScriptServidor = R"(
exec 3<&0 0</dev/null
mariadbd --no-defaults --user=root --datadir="$1" --socket="$2" --port="$3" --bind-address=127.0.0.1 \
  --skip-log-bin --skip-name-resolve --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
  --innodb-log-file-size=8M --innodb-buffer-pool-size=16M --innodb-flush-method=nosync \
  --pid-file="$1/servidor.pid" 3<&- &
servidor=$!
( timeout "$4" cat <&3 >/dev/null; kill -KILL "$servidor" 2>/dev/null ) &
exec 3<&-
wait "$servidor"
rm -rf "$1"
)";

}  // namespace

// Built on first use, which may be inside ExecutarPrograma or the constructor of ServidorMariaDb.
OdbcTeste& OdbcTeste::Instancia() {
    static OdbcTeste instancia;
    return instancia;
}

// The port is chosen here, before a server runs, because odbc.ini has to name it; ServidorMariaDb
// later asks this object for it.
OdbcTeste::OdbcTeste() : portaMariaDb_(PortaLivre()) {
    GravarArquivo(pasta_ / "odbcinst.ini",
                  "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=" +
                      ProcurarDriver("libsqlite3odbc.so").string() +
                      "\n\n[MariaDB]\nDescription=MariaDB Connector/ODBC\nDriver=" +
                      ProcurarDriver("libmaodbc.so").string() + "\n");
    GravarArquivo(
        pasta_ / "odbc.ini",
        std::string("[") + kDsnSqlite + "]\nDriver=SQLite3\nDatabase=" + BancoSqlite().string() +
            "\nTimeout=5000\n\n[" + kDsnMariaDb +
            "]\nDriver=MariaDB\nServer=127.0.0.1\nPort=" + std::to_string(portaMariaDb_) +
            "\nDatabase=painel\nUser=" + kUsuarioMariaDb + "\nPassword=" + kSenhaMariaDb + "\n");
    // The SQLite driver loads libodbcinst to read its DSN and unloads it after connecting, which
    // strands that library's settings cache; held loaded here, the cache stays reachable and
    // LeakSanitizer reports only real leaks.
    ::dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_GLOBAL);
    ::setenv("ODBCSYSINI", pasta_.Caminho().c_str(), 1);
    ::setenv("ODBCINI", (pasta_ / "odbc.ini").c_str(), 1);
}

// With -bail the client stops at the first failing statement and exits non-zero, so ExigirSucesso
// throws. Statements before it remain applied unless the SQL opened a transaction.
void ExecutarSqlite(std::string_view sql) {
    ExigirSucesso({"sqlite3", "-batch", "-bail", OdbcTeste::Instancia().BancoSqlite().string()},
                  sql);
}

// Gives one line per row, with the columns separated by a vertical bar.
std::string ConsultarSqlite(std::string_view sql) {
    return ExigirSucesso({"sqlite3", "-batch", "-bail", "-separator", "|",
                          OdbcTeste::Instancia().BancoSqlite().string()},
                         sql);
}

// The constructor completes OdbcTeste first, and statics are destroyed in reverse order, so the
// server is stopped while OdbcTeste still exists.
ServidorMariaDb& ServidorMariaDb::Compartilhado() {
    static ServidorMariaDb servidor;
    return servidor;
}

ServidorMariaDb::ServidorMariaDb() {
    const OdbcTeste& odbc = OdbcTeste::Instancia();
    pasta_ = odbc.Pasta() / "mariadb";
    socket_ = pasta_ / "mariadb.sock";
    const fs::path dados = pasta_ / "dados", registro = pasta_ / "servidor.log";
    fs::create_directories(pasta_);
    // The server works on its own copy, so the model stays as it was initialised.
    fs::copy(ModeloMariaDb() / "dados", dados, fs::copy_options::recursive);

    int canal[2];
    // This process keeps the write end, and the shell gets the read end as its stdin.
    // Close-on-exec keeps the write end out of started programs; one that inherited it would hold
    // the pipe open, and the watchdog would miss the end of this process.
    if (::pipe2(canal, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, canal[0], 0);
    posix_spawn_file_actions_addopen(&acoes, 1, registro.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&acoes, 1, 2);
    const std::string porta = std::to_string(odbc.PortaMariaDb()),
                      vida = std::to_string(kVidaMaximaSegundos);
    // The "sh" after the script becomes $0, so the data folder, socket, port and lifetime arrive
    // as $1 to $4.
    const char* argv[] = {"/bin/sh",       "-c",          kScriptServidor, "sh",   dados.c_str(),
                          socket_.c_str(), porta.c_str(), vida.c_str(),    nullptr};
    const int erro =
        posix_spawn(&vigia_, "/bin/sh", &acoes, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&acoes);
    ::close(canal[0]);
    if (erro != 0) {
        ::close(canal[1]);
        throw std::system_error(erro, std::generic_category(), "cannot start mariadbd");
    }
    // From here on Parar closes the write end; until then the error path above has to do it.
    fimVida_ = canal[1];

    // The destructor does not run for an object whose constructor throws, so the handler below has
    // to stop the server itself.
    try {
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!SocketAceita(socket_)) {
            int status = 0;
            // WNOHANG returns 0 while the shell runs and its pid once it has ended. That call has
            // already reaped it, so vigia_ is cleared to keep Parar from waiting for it again.
            if (::waitpid(vigia_, &status, WNOHANG) == vigia_) {
                vigia_ = -1;
                throw std::runtime_error("mariadbd stopped: " + LerArquivo(registro));
            }
            if (std::chrono::steady_clock::now() > limite)
                throw std::runtime_error("mariadbd did not start: " + LerArquivo(registro));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Passes false because the database named painel does not exist until this SQL has run.
        Cliente(
            std::string("CREATE DATABASE painel CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;\n"
                        "CREATE USER '") +
                kUsuarioMariaDb + "'@'127.0.0.1' IDENTIFIED BY '" + kSenhaMariaDb +
                "';\nGRANT ALL PRIVILEGES ON painel.* TO '" + kUsuarioMariaDb + "'@'127.0.0.1';\n",
            false);
    } catch (...) {
        Parar();
        throw;
    }
}

ServidorMariaDb::~ServidorMariaDb() {
    Parar();
}

// The pipe must be closed before the wait: its end makes the watchdog kill the server, and only
// then does the shell remove the data and exit. In the reverse order the wait could last until the
// lifetime limit. Resetting both members makes a second call do nothing.
void ServidorMariaDb::Parar() noexcept {
    if (fimVida_ >= 0) ::close(fimVida_);
    fimVida_ = -1;
    if (vigia_ > 0) {
        int status = 0;
        while (::waitpid(vigia_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    vigia_ = -1;
}

// Connects as root through the socket, not with the account the data source uses. The statement
// put in front makes backslashes in string literals ordinary characters, and CONCAT keeps the
// modes already set.
std::string ServidorMariaDb::Cliente(std::string_view sql, bool comBanco) const {
    std::vector<std::string> argumentos = {"mariadb",
                                           "--no-defaults",
                                           "--socket=" + socket_.string(),
                                           "--user=root",
                                           "--default-character-set=utf8mb4",
                                           "--batch",
                                           "--skip-column-names"};
    if (comBanco) argumentos.push_back("painel");
    return ExigirSucesso(
        argumentos,
        "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES');\n" + std::string(sql));
}

void ServidorMariaDb::Executar(std::string_view sql) const {
    Cliente(sql, true);
}

// Gives one line per row with the columns separated by tabs and no heading line, as the client's
// batch options ask.
std::string ServidorMariaDb::Consultar(std::string_view sql) const {
    return Cliente(sql, true);
}

}  // namespace tracora::teste
