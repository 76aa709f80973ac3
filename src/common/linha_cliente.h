// One client of the broker: a row of the control panel's client list.
#pragma once

#include <optional>
#include <string>

namespace tracora {

// Columns as read from the database, as Windows-1252 text; empty optional for SQL NULL, so
// that null and empty stay apart.
struct LinhaCliente {
    std::optional<std::string> nome;           // NOME
    std::optional<std::string> arquivo;        // ARQUIVO: importer codes separated by ";"
    std::optional<std::string> consignatario;  // CONSIGNATARIO
    std::optional<std::string> email;          // EMAIL

    // The text of a column as the client list reads it: NULL reads as empty.
    static const std::string& Texto(const std::optional<std::string>& coluna) {
        static const std::string kVazio;
        return coluna ? *coluna : kVazio;
    }
};

// The logged-in broker: the first row of the login query.
struct Despachante {
    std::string codigo;
    std::string nome;
};

}  // namespace tracora
