// The client's tracking file on disk: the code that names it and its size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/linha_cliente.h"

namespace tracora {

// CodigoArquivo: the consignee when the client has one, as held; otherwise the importer codes,
// as held when six characters or fewer, else with every ";" removed (000123;000456 names
// tk000123000456.txt). No blanks are removed.
std::string CodigoArquivo(const LinhaCliente& cliente);

// TamanhoArquivo: the file's size in bytes. A file that cannot be opened is a std::system_error
// naming it.
std::uintmax_t TamanhoArquivo(const std::filesystem::path& caminho);

}  // namespace tracora
