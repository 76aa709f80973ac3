/*
 * Chooses the folders for settings and data from facts handed in, without touching the disk.
 * DecidirPastas first settles whether the copy is portable, with the help of PastaDoSistema, and
 * calls PastaBaseXdg for each folder that has to be the user's. Because that call is made only
 * when needed, an unknown home folder does no harm to a portable copy.
 */
#include "common/pastas_tracora.h"

#include <stdexcept>

#include "common/texto.h"

namespace fs = std::filesystem;

namespace tracora {

namespace {

constexpr const char* kNomePasta = "tracora";

}  // namespace

bool PastaDoSistema(const fs::path& pasta) {
    const fs::path normal = pasta.lexically_normal();
    if (!normal.is_absolute()) return false;
    auto parte = normal.begin();
    // The first part of an absolute path is the root, so the increment reaches "usr" in
    // /usr/local/bin.
    if (++parte == normal.end()) return false;  // "/" itself
    return *parte == "usr" || *parte == "bin" || *parte == "sbin";
}

PastasTracora DecidirPastas(const SituacaoPastas& s) {
    const bool portatil = s.gravavel && !PastaDoSistema(s.pastaExecutavel);
    PastasTracora p;
    p.configuracoes = portatil || s.configuracoesAoLado
                          ? s.pastaExecutavel
                          : PastaBaseXdg(s.xdgConfigHome, s.casa, ".config") / kNomePasta;
    p.dados = portatil ? s.pastaExecutavel
                       : PastaBaseXdg(s.xdgDataHome, s.casa, ".local/share") / kNomePasta;
    p.doUsuario = !portatil;
    return p;
}

PastasTracora PastasEscolhidas(const fs::path& pasta) {
    return {pasta, pasta, false};
}

fs::path PastaBaseXdg(const std::string& variavel, const std::string& casa, const char* padrao) {
    if (!variavel.empty() && variavel.front() == '/') return variavel;
    if (casa.empty())
        throw std::runtime_error(
            std::string("não foi possível achar a pasta do usuário para as configurações do "
                        "Tracora"_cp));
    return fs::path(casa) / padrao;
}

}  // namespace tracora
