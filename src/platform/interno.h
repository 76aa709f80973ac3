// What the platform's sources share among themselves; not for the layers above.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace tracora::plataforma::interno {

// The end of the temporary names of ArquivoSubstituto, by which the abandoned ones are found.
inline constexpr const char* kSufixoTemporario = ".novo";

// The settings file, beside the executable or in the user's folder.
inline constexpr const char* kNomeConfiguracoes = "Tracora.ini";

// Closes the system's handle of an Arquivo; the error the close gave, if any.
std::error_code FecharSistema(std::intptr_t sistema);
// Unmaps what Mapear mapped.
void DesfazerMapa(const char* dados, std::size_t tamanho);

// Makes a folder of the user's and its missing parents, readable by the user only. Throws
// std::filesystem::filesystem_error.
void CriarPastaDoUsuario(const std::filesystem::path& pasta);

// This process's number, as the system gives it.
unsigned long IdProcesso();

// A temporary name beside `destino` that no other writer of the same folder picks: the process, a
// counter and a random part.
std::string NomeTemporario(const std::filesystem::path& destino);

}  // namespace tracora::plataforma::interno
