// The platform layer on Linux and other POSIX systems.
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "common/texto.h"
#include "platform/interno.h"
#include "platform/plataforma.h"

extern char** environ;

namespace tracora::plataforma {

namespace fs = std::filesystem;

// The descriptor behind an Arquivo.
struct Sistema {
    static int Fd(const Arquivo& arquivo) { return static_cast<int>(arquivo.sistema_); }
    static Arquivo De(int fd) {
        Arquivo arquivo;
        if (fd >= 0) arquivo.sistema_ = fd;
        return arquivo;
    }
};

namespace {

std::error_code ErroAtual() {
    return {errno, std::generic_category()};
}

int Fd(const Arquivo& arquivo) {
    return Sistema::Fd(arquivo);
}

// Folders are opened only to be synchronised or locked.
Arquivo AbrirPasta(const fs::path& pasta) {
    return Sistema::De(::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Informacoes DoEstado(const struct stat& st) {
    Informacoes info;
    info.tipo = S_ISREG(st.st_mode) ? Tipo::Comum : S_ISDIR(st.st_mode) ? Tipo::Pasta : Tipo::Outro;
    info.tamanho = static_cast<std::uint64_t>(st.st_size);
    // The change time: a truncation moves it, and a look at it makes the system stamp the next
    // change finely enough to differ even within the same clock tick.
    info.alteracao = static_cast<std::uint64_t>(st.st_ctim.tv_sec) * 1'000'000'000u +
                     static_cast<std::uint64_t>(st.st_ctim.tv_nsec);
    return info;
}

}  // namespace

unsigned long interno::IdProcesso() {
    return static_cast<unsigned long>(::getpid());
}

// ---- Open files

std::error_code interno::FecharSistema(std::intptr_t sistema) {
    return ::close(static_cast<int>(sistema)) == 0 ? std::error_code() : ErroAtual();
}

// MAP_POPULATE brings every page in with the call, in large steps, instead of one fault per page
// on the first pass.
Mapa Mapear(const Arquivo& arquivo, std::size_t tamanho, std::error_code& erro) {
    erro.clear();
    if (tamanho == 0) return {};
    void* dados =
        ::mmap(nullptr, tamanho, PROT_READ, MAP_PRIVATE | MAP_POPULATE, Sistema::Fd(arquivo), 0);
    if (dados == MAP_FAILED) {
        erro = ErroAtual();
        return {};
    }
    return Mapa(static_cast<const char*>(dados), tamanho);
}

void interno::DesfazerMapa(const char* dados, std::size_t tamanho) {
    ::munmap(const_cast<char*>(dados), tamanho);
}

Arquivo Abrir(const fs::path& caminho, Modo modo, std::error_code& erro) {
    int flags = O_CLOEXEC | O_NOCTTY;
    switch (modo) {
        case Modo::Leitura:
            flags |= O_RDONLY | O_NONBLOCK;
            break;
        case Modo::Gravacao:
            flags |= O_WRONLY | O_CREAT | O_TRUNC;
            break;
        case Modo::Acrescimo:
            flags |= O_WRONLY | O_APPEND;
            break;
        case Modo::NovoAcrescimo:
            flags |= O_WRONLY | O_APPEND | O_CREAT | O_EXCL;
            break;
    }
    const int fd = ::open(caminho.c_str(), flags, 0644);
    erro = fd < 0 ? ErroAtual() : std::error_code();
    return Sistema::De(fd);
}

Informacoes Consultar(const fs::path& caminho, std::error_code& erro) {
    struct stat st {};
    if (::stat(caminho.c_str(), &st) != 0) {
        erro = ErroAtual();
        return {};
    }
    erro.clear();
    return DoEstado(st);
}

Informacoes Consultar(const Arquivo& arquivo, std::error_code& erro) {
    struct stat st {};
    if (::fstat(Fd(arquivo), &st) != 0) {
        erro = ErroAtual();
        return {};
    }
    erro.clear();
    return DoEstado(st);
}

std::size_t Ler(const Arquivo& arquivo, void* destino, std::size_t tamanho, std::error_code& erro) {
    for (;;) {
        const ssize_t n = ::read(Fd(arquivo), destino, tamanho);
        if (n >= 0) {
            erro.clear();
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            erro = ErroAtual();
            return 0;
        }
    }
}

std::size_t LerEm(const Arquivo& arquivo, std::uint64_t posicao, void* destino, std::size_t tamanho,
                  std::error_code& erro) {
    erro.clear();
    auto* bytes = static_cast<char*>(destino);
    std::size_t lidos = 0;
    while (lidos < tamanho) {
        const ssize_t n = ::pread(Fd(arquivo), bytes + lidos, tamanho - lidos,
                                  static_cast<off_t>(posicao + lidos));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            erro = ErroAtual();
            break;
        }
        if (n == 0) break;
        lidos += static_cast<std::size_t>(n);
    }
    return lidos;
}

std::error_code EscreverTudo(const Arquivo& arquivo, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(Fd(arquivo), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ErroAtual();
        if (n == 0) return std::make_error_code(std::errc::io_error);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::uint64_t CopiarNoSistema(const Arquivo& origem, const Arquivo& destino, std::uint64_t tamanho,
                              std::error_code& erro) {
    for (;;) {
        const ssize_t n = ::copy_file_range(Fd(origem), nullptr, Fd(destino), nullptr,
                                            static_cast<std::size_t>(tamanho), 0);
        if (n >= 0) {
            erro.clear();
            return static_cast<std::uint64_t>(n);
        }
        if (errno != EINTR) {
            erro = ErroAtual();
            return 0;
        }
    }
}

bool DiscoCheio(const std::error_code& erro) {
    const bool doSistema =
        erro.category() == std::generic_category() || erro.category() == std::system_category();
    return doSistema && (erro.value() == ENOSPC || erro.value() == EDQUOT);
}

namespace {
// The size from which a block is worth placing on large pages. On a virtual machine a fault of a
// 4 KiB page costs microseconds, a large page's about as much as one of them: a block of a
// quarter of a large page or more takes whole large pages (the rest of the last one is not used,
// and costs less than the 128 faults saved).
constexpr std::size_t kBlocoGrande = kPaginaGrande / 4;

// The whole large pages a block of `tamanho` bytes takes; 0 when it does not fit in memory.
std::size_t PaginasGrandes(std::size_t tamanho) {
    const std::size_t paginas = (tamanho + kPaginaGrande - 1) & ~(kPaginaGrande - 1);
    return paginas < tamanho ? 0 : paginas;
}
}  // namespace

void* ReservarMemoriaGrande(std::size_t tamanho) {
    if (tamanho < kBlocoGrande) return std::malloc(std::max<std::size_t>(tamanho, 1));
    // Whole large pages, from one's start; the hint comes before the first touch.
    const std::size_t paginas = PaginasGrandes(tamanho);
    void* bloco = nullptr;
    if (paginas == 0 || ::posix_memalign(&bloco, kPaginaGrande, paginas) != 0) return nullptr;
    ::madvise(bloco, paginas, MADV_HUGEPAGE);
    return bloco;
}

void* ReservarMemoriaZerada(std::size_t tamanho) {
    if (tamanho < kBlocoGrande) return std::calloc(std::max<std::size_t>(tamanho, 1), 1);
    // Whole large pages, from one's start: mapped with a large page to spare, and the spare cut
    // off on both sides.
    const std::size_t paginas = PaginasGrandes(tamanho);
    if (paginas == 0 || paginas + kPaginaGrande < paginas) return nullptr;
    void* mapa = ::mmap(nullptr, paginas + kPaginaGrande, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapa == MAP_FAILED) return nullptr;
    const auto comeco = reinterpret_cast<std::uintptr_t>(mapa);
    const std::uintptr_t alinhado = (comeco + kPaginaGrande - 1) & ~(kPaginaGrande - 1);
    if (alinhado > comeco) ::munmap(mapa, alinhado - comeco);
    const std::uintptr_t fim = comeco + paginas + kPaginaGrande;
    if (fim > alinhado + paginas)
        ::munmap(reinterpret_cast<void*>(alinhado + paginas), fim - (alinhado + paginas));
    ::madvise(reinterpret_cast<void*>(alinhado), paginas, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(alinhado);
}

void LiberarMemoriaZerada(void* bloco, std::size_t tamanho) noexcept {
    if (bloco == nullptr) return;
    if (tamanho < kBlocoGrande) {
        std::free(bloco);
        return;
    }
    ::munmap(bloco, PaginasGrandes(tamanho));
}

void SincronizarPasta(const fs::path& pasta) {
    const Arquivo aberta = AbrirPasta(pasta);
    if (aberta.Aberto()) ::fsync(Fd(aberta));
}

// ---- Whole files replaced

namespace {

[[noreturn]] void Falhar(std::error_code erro, const fs::path& caminho) {
    throw std::system_error(erro, caminho.string());
}

}  // namespace

ArquivoSubstituto::ArquivoSubstituto(fs::path destino, bool duravel)
    : destino_(std::move(destino)), duravel_(duravel) {
    int erro = 0;
    for (int tentativa = 0; !arquivo_.Aberto() && tentativa < 100; ++tentativa) {
        temporario_ = destino_.parent_path() / interno::NomeTemporario(destino_);
        arquivo_ = Sistema::De(
            ::open(temporario_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
        erro = errno;
        if (!arquivo_.Aberto() && erro != EEXIST) break;
    }
    if (!arquivo_.Aberto()) Falhar({erro, std::generic_category()}, destino_);
}

ArquivoSubstituto::~ArquivoSubstituto() {
    if (!concluido_) ::unlink(temporario_.c_str());
}

void ArquivoSubstituto::Escrever(std::string_view bytes) {
    if (const std::error_code erro = EscreverTudo(arquivo_, bytes)) Falhar(erro, destino_);
}

void ArquivoSubstituto::Concluir() {
    struct stat antigo {};
    if (::stat(destino_.c_str(), &antigo) == 0) ::fchmod(Fd(arquivo_), antigo.st_mode & 07777);
    if (duravel_ && ::fsync(Fd(arquivo_)) != 0) Falhar(ErroAtual(), destino_);
    if (const std::error_code erro = arquivo_.Fechar()) Falhar(erro, destino_);
    if (::rename(temporario_.c_str(), destino_.c_str()) != 0) Falhar(ErroAtual(), destino_);
    concluido_ = true;
    // The rename itself reaches the disk with the folder.
    if (duravel_) SincronizarPasta(destino_.parent_path());
}

// ---- The user's secret

LeituraPrivada LerArquivoPrivado(const fs::path& caminho, std::span<unsigned char> bytes) {
    std::error_code erro;
    const Arquivo arquivo = Abrir(caminho, Modo::Leitura, erro);
    if (!arquivo.Aberto()) {
        if (erro == std::errc::no_such_file_or_directory) return {EstadoPrivado::Ausente, {}};
        return {EstadoPrivado::Falhou, erro};
    }
    struct stat info {};
    if (::fstat(Fd(arquivo), &info) != 0) return {EstadoPrivado::Falhou, ErroAtual()};
    if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) != bytes.size())
        return {EstadoPrivado::Danificado, {}};
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        return {EstadoPrivado::Exposto, {}};
    const std::size_t lidos = LerTudo(arquivo, bytes.data(), bytes.size(), erro);
    if (erro) return {EstadoPrivado::Falhou, erro};
    if (lidos != bytes.size()) return {EstadoPrivado::Danificado, {}};
    return {EstadoPrivado::Lido, {}};
}

void CriarArquivoPrivado(const fs::path& caminho, std::span<const unsigned char> bytes) {
    const auto falhar = [&](std::error_code erro) { Falhar(erro, caminho); };
    const fs::path pasta = caminho.has_parent_path() ? caminho.parent_path() : fs::path(".");
    fs::path atual;
    for (const auto& parte : pasta) {
        atual /= parte;
        if (::mkdir(atual.c_str(), 0700) != 0 && errno != EEXIST) falhar(ErroAtual());
    }

    // Written under a temporary name and linked into place, so that a reader never sees half of
    // it, and when two writers race, both end up with the one that won.
    std::string modelo = (pasta / ("." + caminho.filename().string() + "-XXXXXX")).string();
    Arquivo arquivo = Sistema::De(::mkstemp(modelo.data()));  // mode 0600
    if (!arquivo.Aberto()) falhar(ErroAtual());
    const fs::path temporario = modelo;
    struct Remover {
        const fs::path& p;
        ~Remover() { ::unlink(p.c_str()); }
    } remover{temporario};

    const std::string_view texto(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (const std::error_code erro = EscreverTudo(arquivo, texto)) falhar(erro);
    if (::fchmod(Fd(arquivo), 0600) != 0 || ::fsync(Fd(arquivo)) != 0) falhar(ErroAtual());
    if (const std::error_code erro = arquivo.Fechar()) falhar(erro);
    if (::link(temporario.c_str(), caminho.c_str()) != 0 && errno != EEXIST) falhar(ErroAtual());
    SincronizarPasta(pasta);
}

// ---- The folder lock

TravaPasta TravaPasta::Tentar(const fs::path& pasta) {
    TravaPasta trava;
    trava.pasta_ = AbrirPasta(pasta);
    if (!trava.pasta_.Aberto()) {
        trava.estado_ = Estado::SemTrava;
    } else if (::flock(Fd(trava.pasta_), LOCK_EX | LOCK_NB) != 0) {
        trava.pasta_ = Arquivo();
        trava.estado_ = Estado::Ocupada;
    } else {
        trava.estado_ = Estado::Travada;  // closing the folder releases it
    }
    return trava;
}

// ---- Programs

namespace {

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

void SaidaBinaria() {}

char SeparadorBusca() {
    return ':';
}

std::string NomePrograma(std::string_view nome) {
    return std::string(nome);
}

bool Executavel(const fs::path& caminho) {
    std::error_code ec;
    return fs::is_regular_file(caminho, ec) && ::access(caminho.c_str(), X_OK) == 0;
}

Esperado<> ExecutarEAguardar(const fs::path& programa, const std::vector<std::string>& argumentos,
                             const fs::path& pasta, std::stop_token parada) {
    std::vector<std::string> textos;
    textos.reserve(argumentos.size() + 1);
    textos.push_back(programa.string());
    textos.insert(textos.end(), argumentos.begin(), argumentos.end());
    std::vector<char*> argv;
    for (std::string& t : textos) argv.push_back(t.data());
    argv.push_back(nullptr);

    // It reads nothing from us and its output goes nowhere, so a question it might ask ends at
    // once instead of hanging.
    AcoesSpawn s;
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
    if (const int erro =
            ::posix_spawn(&pid, programa.c_str(), &s.acoes, &s.atributos, argv.data(), environ))
        return Falha{ParaWindows1252(std::generic_category().message(erro))};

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
    return {};
}

// SIGINT and SIGTERM are taken by one thread with sigwait, where asking for a stop is safe (a
// signal handler may not). Blocked before any other thread starts, so every thread inherits the
// mask and only this one receives them; SIGUSR1 is the program's own end.
struct SinaisDeParada::Espera {
    sigset_t sinais{};
    std::stop_source parada;
    std::thread thread;
};

SinaisDeParada::SinaisDeParada(std::stop_source parada) : espera_(std::make_unique<Espera>()) {
    espera_->parada = std::move(parada);
    sigemptyset(&espera_->sinais);
    for (const int s : {SIGINT, SIGTERM, SIGUSR1}) sigaddset(&espera_->sinais, s);
    pthread_sigmask(SIG_BLOCK, &espera_->sinais, nullptr);
    espera_->thread = std::thread([e = espera_.get()] {
        int sinal = 0;
        while (sigwait(&e->sinais, &sinal) == 0 && sinal != SIGUSR1) e->parada.request_stop();
    });
}

SinaisDeParada::~SinaisDeParada() {
    pthread_kill(espera_->thread.native_handle(), SIGUSR1);
    espera_->thread.join();
}

// ---- The user and the machine

std::string NomeUsuario() {
    std::vector<char> buffer(16384);
    passwd registro{};
    passwd* resultado = nullptr;
    if (::getpwuid_r(::geteuid(), &registro, buffer.data(), buffer.size(), &resultado) == 0 &&
        resultado && resultado->pw_name && *resultado->pw_name)
        return ParaWindows1252(resultado->pw_name);
    return std::string("Desconhecido"_cp);
}

std::string NomeComputador() {
    char nome[256] = {};
    if (::gethostname(nome, sizeof nome - 1) != 0) return {};
    return ParaWindows1252(std::string(nome, strnlen(nome, sizeof nome)));
}

namespace {

bool TemRotaPadrao() {
    std::ifstream rotas("/proc/net/route");
    std::string linha;
    std::getline(rotas, linha);  // header
    while (std::getline(rotas, linha)) {
        std::istringstream campos(linha);
        std::string interface, destino;
        if (campos >> interface >> destino && destino == "00000000") return true;
    }
    return false;
}

bool TemInterfaceAtiva() {
    ifaddrs* lista = nullptr;
    if (::getifaddrs(&lista) != 0) return false;
    bool ativa = false;
    for (ifaddrs* i = lista; i && !ativa; i = i->ifa_next)
        ativa = i->ifa_addr && (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING) &&
                !(i->ifa_flags & IFF_LOOPBACK);
    ::freeifaddrs(lista);
    return ativa;
}

}  // namespace

bool ConexaoSistema::Conectado() {
    return TemRotaPadrao() || TemInterfaceAtiva();
}

// ---- The program's and the user's folders

namespace {

std::string Ambiente(const char* nome) {
    const char* valor = std::getenv(nome);
    return valor ? valor : "";
}

std::string CasaDoUsuario() {
    if (std::string casa = Ambiente("HOME"); !casa.empty()) return casa;
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* resultado = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &resultado) == 0 &&
        resultado && resultado->pw_dir && *resultado->pw_dir)
        return resultado->pw_dir;
    return {};
}

void CriarPastaPrivada(const fs::path& pasta) {
    if (fs::is_directory(pasta)) return;
    fs::create_directories(pasta.parent_path());
    if (::mkdir(pasta.c_str(), 0700) != 0 && errno != EEXIST)
        throw fs::filesystem_error("mkdir", pasta, ErroAtual());
}

}  // namespace

fs::path PastaExecutavel() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

SituacaoPastas SituacaoDoSistema(const fs::path& pastaExecutavel) {
    SituacaoPastas s;
    s.pastaExecutavel = pastaExecutavel;
    std::error_code ec;
    s.configuracoesAoLado = fs::is_regular_file(pastaExecutavel / interno::kNomeConfiguracoes, ec);
    s.gravavel = ::faccessat(AT_FDCWD, pastaExecutavel.c_str(), W_OK, AT_EACCESS) == 0;
    s.xdgConfigHome = Ambiente("XDG_CONFIG_HOME");
    s.xdgDataHome = Ambiente("XDG_DATA_HOME");
    s.casa = CasaDoUsuario();
    return s;
}

void interno::CriarPastaDoUsuario(const fs::path& pasta) {
    CriarPastaPrivada(pasta);
}

fs::path PastaConfiguracoesUsuario() {
    return PastaBaseXdg(Ambiente("XDG_CONFIG_HOME"), CasaDoUsuario(), ".config");
}

}  // namespace tracora::plataforma
