#include "mail/arquivador.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>

extern char** environ;

namespace tracora {

namespace fs = std::filesystem;

namespace {

struct Candidato {
    const char* nome;
    TipoArquivador tipo;
};

// RAR first, as the support desk unpacks with it; Debian's 7-Zip installs "7zz", others "7z".
constexpr Candidato kCandidatos[] = {{"rar", TipoArquivador::Rar},
                                     {"7z", TipoArquivador::SeteZip},
                                     {"7zz", TipoArquivador::SeteZip}};

bool Executavel(const fs::path& caminho) {
    std::error_code ec;
    return fs::is_regular_file(caminho, ec) && ::access(caminho.c_str(), X_OK) == 0;
}

// posix_spawn's resources, released on every path.
struct AcoesSpawn {
    posix_spawn_file_actions_t acoes;
    posix_spawnattr_t atributos;
    AcoesSpawn() {
        posix_spawn_file_actions_init(&acoes);
        posix_spawnattr_init(&atributos);
    }
    ~AcoesSpawn() {
        posix_spawnattr_destroy(&atributos);
        posix_spawn_file_actions_destroy(&acoes);
    }
    AcoesSpawn(const AcoesSpawn&) = delete;
    AcoesSpawn& operator=(const AcoesSpawn&) = delete;
};

}  // namespace

std::string CaminhoBuscaSistema() {
    if (const char* path = std::getenv("PATH")) return path;
    const std::size_t n = ::confstr(_CS_PATH, nullptr, 0);
    std::string padrao(n, '\0');
    if (n > 0) ::confstr(_CS_PATH, padrao.data(), n);
    if (!padrao.empty() && padrao.back() == '\0') padrao.pop_back();
    return padrao;
}

std::optional<Arquivador> LocalizarArquivador(std::string_view caminhoBusca) {
    for (const Candidato& c : kCandidatos) {
        std::size_t inicio = 0;
        while (inicio <= caminhoBusca.size()) {
            const std::size_t fim = std::min(caminhoBusca.find(':', inicio), caminhoBusca.size());
            const fs::path pasta(caminhoBusca.substr(inicio, fim - inicio));
            inicio = fim + 1;
            if (pasta.empty() || !pasta.is_absolute()) continue;
            const fs::path programa = pasta / c.nome;
            if (Executavel(programa)) return Arquivador{programa, c.tipo};
        }
    }
    return std::nullopt;
}

std::vector<std::string> ArgumentosCompactar(const Arquivador& arquivador, const fs::path& arquivo,
                                             const std::vector<fs::path>& arquivos) {
    std::vector<std::string> args = {"a"};
    if (arquivador.tipo == TipoArquivador::Rar) {
        args.push_back("-ep");  // bare names, without the folders
    } else {
        // 7-Zip stores bare names for absolute paths already. The format is named rather than
        // left to the extension; -spd: no wildcards.
        args.insert(args.end(), {"-t7z", "-spd"});
    }
    args.push_back(arquivo.string());
    for (const fs::path& a : arquivos) args.push_back(a.string());
    return args;
}

bool ExecutarEAguardar(const fs::path& programa, const std::vector<std::string>& argumentos,
                       std::stop_token parada) {
    std::vector<std::string> textos;
    textos.reserve(argumentos.size() + 1);
    textos.push_back(programa.string());
    textos.insert(textos.end(), argumentos.begin(), argumentos.end());
    std::vector<char*> argv;
    for (std::string& t : textos) argv.push_back(t.data());
    argv.push_back(nullptr);

    // The archiver's own folder is its current folder; it reads nothing from us and its output
    // goes nowhere, so a question it might ask ends at once instead of hanging.
    AcoesSpawn s;
    const fs::path pasta = programa.parent_path();
    posix_spawn_file_actions_addopen(&s.acoes, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&s.acoes, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&s.acoes, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&s.acoes, 3);
    if (!pasta.empty()) posix_spawn_file_actions_addchdir_np(&s.acoes, pasta.c_str());
    // Default signal handling and an empty mask, whatever this process's threads have set; a
    // process group of its own keeps a terminal's Ctrl+C for us.
    sigset_t vazio, todos;
    sigemptyset(&vazio);
    sigfillset(&todos);
    posix_spawnattr_setsigmask(&s.atributos, &vazio);
    posix_spawnattr_setsigdefault(&s.atributos, &todos);
    posix_spawnattr_setpgroup(&s.atributos, 0);
    posix_spawnattr_setflags(
        &s.atributos, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t pid = -1;
    if (::posix_spawn(&pid, programa.c_str(), &s.acoes, &s.atributos, argv.data(), environ) != 0)
        return false;

    // The child is reaped only after `terminado` is set, so the stop callback can never signal a
    // process id that the system has already given to another process.
    std::mutex mutex;
    bool terminado = false;
    {
        std::stop_callback parar(parada, [&] {
            std::lock_guard trava(mutex);
            if (!terminado) ::kill(pid, SIGTERM);
        });
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 &&
               errno == EINTR) {
        }
        std::lock_guard trava(mutex);
        terminado = true;
    }
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return true;
}

}  // namespace tracora
