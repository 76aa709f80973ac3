// Who and where the program runs: version, user and computer names, for the log lines.
#pragma once

#include <string>

namespace tracora {

// The three leading numbers of the program's version ("1.6.11" for version 1.6.11.0).
std::string VersaoPrograma();

// User and computer as the log lines write them ("user/computer"); the system's own are
// plataforma::IdentidadeDoSistema().
struct Identidade {
    std::string usuario;
    std::string computador;
};

}  // namespace tracora
