#include "common/pastas_tracora.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "common/texto.h"

namespace fs = std::filesystem;

namespace tracora {

namespace {

constexpr const char* kNomeConfiguracoes = "Tracora.ini";
constexpr const char* kNomePasta = "tracora";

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

// ${variavel:-$casa/padrao}; a relative value is to be ignored, as the XDG base directory rules
// say.
fs::path BaseXdg(const std::string& variavel, const std::string& casa, const char* padrao) {
    if (!variavel.empty() && variavel.front() == '/') return variavel;
    if (casa.empty())
        throw std::runtime_error(
            std::string("não foi possível achar a pasta do usuário para as configurações do "
                        "Tracora"_cp));
    return fs::path(casa) / padrao;
}

void CriarPastaPrivada(const fs::path& pasta) {
    if (fs::is_directory(pasta)) return;
    fs::create_directories(pasta.parent_path());
    if (::mkdir(pasta.c_str(), 0700) != 0 && errno != EEXIST)
        throw fs::filesystem_error("mkdir", pasta, std::error_code(errno, std::generic_category()));
}

}  // namespace

bool PastaDoSistema(const fs::path& pasta) {
    const fs::path normal = pasta.lexically_normal();
    if (!normal.is_absolute()) return false;
    auto parte = normal.begin();
    if (++parte == normal.end()) return false;  // "/" itself
    return *parte == "usr" || *parte == "bin" || *parte == "sbin";
}

PastasTracora DecidirPastas(const SituacaoPastas& s) {
    const bool portatil = s.gravavel && !PastaDoSistema(s.pastaExecutavel);
    PastasTracora p;
    p.configuracoes = portatil || s.configuracoesAoLado
                          ? s.pastaExecutavel
                          : BaseXdg(s.xdgConfigHome, s.casa, ".config") / kNomePasta;
    p.dados =
        portatil ? s.pastaExecutavel : BaseXdg(s.xdgDataHome, s.casa, ".local/share") / kNomePasta;
    p.doUsuario = !portatil;
    return p;
}

SituacaoPastas SituacaoDoSistema(const fs::path& pastaExecutavel) {
    SituacaoPastas s;
    s.pastaExecutavel = pastaExecutavel;
    std::error_code ec;
    s.configuracoesAoLado = fs::is_regular_file(pastaExecutavel / kNomeConfiguracoes, ec);
    s.gravavel = ::faccessat(AT_FDCWD, pastaExecutavel.c_str(), W_OK, AT_EACCESS) == 0;
    s.xdgConfigHome = Ambiente("XDG_CONFIG_HOME");
    s.xdgDataHome = Ambiente("XDG_DATA_HOME");
    s.casa = CasaDoUsuario();
    return s;
}

fs::path PastaExecutavel() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

PastasTracora PastasDoPrograma(const fs::path& pastaExecutavel) {
    return DecidirPastas(SituacaoDoSistema(pastaExecutavel));
}

PastasTracora PastasEscolhidas(const fs::path& pasta) {
    return {pasta, pasta, false};
}

void PrepararPastas(const PastasTracora& pastas) {
    if (!pastas.doUsuario) return;
    // Tracora.ini kept beside the executable needs no folder of the user's.
    if (!fs::exists(pastas.configuracoes / kNomeConfiguracoes))
        CriarPastaPrivada(pastas.configuracoes);
    CriarPastaPrivada(pastas.dados);
}

fs::path PastaConfiguracoesUsuario() {
    return BaseXdg(Ambiente("XDG_CONFIG_HOME"), CasaDoUsuario(), ".config");
}

}  // namespace tracora
