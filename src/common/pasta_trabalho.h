// The working folder TRACORA beside the settings: the names that more than one layer writes or
// clears there. Each file's own module names the rest (the log, the state, the preview folder).
#pragma once

#include <array>

namespace tracora {

inline constexpr const char* kPastaTrabalho = "TRACORA";
// The support package's archive, by archiver (rar, else 7-Zip); the clean-up of the working
// copies removes a leftover one.
inline constexpr std::array<const char*, 2> kArquivosSuporte = {"arquivos.rar", "arquivos.7z"};

}  // namespace tracora
