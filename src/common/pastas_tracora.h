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

// A folder chosen by the user (--pasta): both there.
PastasTracora PastasEscolhidas(const std::filesystem::path& pasta);

// ${variavel:-$casa/padrao}, as the XDG base directory rules read it: a relative value is
// ignored. Throws std::runtime_error when the home folder is needed and `casa` is empty.
std::filesystem::path PastaBaseXdg(const std::string& variavel, const std::string& casa,
                                   const char* padrao);

// The situation as the system reports it, the folders made and the user's configuration folder
// are the platform layer's (platform/plataforma.h).

}  // namespace tracora
