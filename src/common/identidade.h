// Who and where the program runs: version, user and computer names, for the log lines.
#pragma once

#include <string>

namespace tracora {

// The three leading numbers of the program's version ("1.6.11" for version 1.6.11.0).
std::string VersaoPrograma();

// The login name of the process's user as Windows-1252 text; "Desconhecido" when it cannot be read.
std::string NomeUsuario();

// The host name as Windows-1252 text; empty when it cannot be read.
std::string NomeComputador();

// User and computer as the log lines write them ("user/computer").
struct Identidade {
    std::string usuario;
    std::string computador;

    static Identidade DoSistema() { return {NomeUsuario(), NomeComputador()}; }
};

}  // namespace tracora
