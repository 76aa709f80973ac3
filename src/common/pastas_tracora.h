// Where Tracora keeps its settings file Tracora.ini and its working folder TRACORA.
//
// A copy unpacked into a folder of its own keeps both beside the executable, as it always did. A
// copy installed into a system folder (/usr/bin), which the user cannot or must not write, keeps
// them in the user's folders: ${XDG_CONFIG_HOME:-~/.config}/tracora for Tracora.ini and
// ${XDG_DATA_HOME:-~/.local/share}/tracora for TRACORA. The two may then differ.
#pragma once

#include <filesystem>
#include <string>

namespace tracora {

struct PastasTracora {
    std::filesystem::path configuracoes;  // the folder of Tracora.ini
    std::filesystem::path dados;          // the folder that holds the working folder TRACORA
    bool doUsuario = false;  // at least one of them is the user's folder, made on first use
};

// What the choice depends on, as the system reports it.
struct SituacaoPastas {
    std::filesystem::path pastaExecutavel;
    bool configuracoesAoLado = false;        // a Tracora.ini beside the executable
    bool gravavel = false;                   // the user may create files beside the executable
    std::string xdgConfigHome, xdgDataHome;  // the environment's values, empty when unset
    std::string casa;                        // the user's home folder, empty when unknown
};

// A folder the system's packages own (/usr/bin, /usr/local/bin, /bin): never a portable copy's
// folder, even for root, who may write there.
bool PastaDoSistema(const std::filesystem::path& pasta);

// The decision. Tracora.ini stays beside the executable when it is there or the folder is a
// portable copy's (writable, not a system folder); TRACORA stays beside it only in the latter
// case. Throws std::runtime_error when the user's folder is needed and the home folder unknown.
PastasTracora DecidirPastas(const SituacaoPastas& situacao);

// The situation of `pastaExecutavel` and the user running this process.
SituacaoPastas SituacaoDoSistema(const std::filesystem::path& pastaExecutavel);

// The folder of the running executable.
std::filesystem::path PastaExecutavel();

// DecidirPastas(SituacaoDoSistema(pastaExecutavel)).
PastasTracora PastasDoPrograma(const std::filesystem::path& pastaExecutavel);

// A folder chosen by the user (--pasta): both there.
PastasTracora PastasEscolhidas(const std::filesystem::path& pasta);

// Makes the user's folders that the choice names, readable only by the user (they hold the
// clients' data and the settings); a portable or chosen folder is left as it is. Throws
// std::filesystem::filesystem_error.
void PrepararPastas(const PastasTracora& pastas);

// ${XDG_CONFIG_HOME:-$HOME/.config}: the user's configuration folder, where the password key and
// the autostart entries live too. Throws std::runtime_error when the home folder is unknown.
std::filesystem::path PastaConfiguracoesUsuario();

}  // namespace tracora
