// The external archiver that packs the support archive: RAR when it is installed, else 7-Zip.
// Both take the same "a" (add to archive) command; the program only relies on the archive file
// existing after the run.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tracora {

enum class TipoArquivador { Rar, SeteZip };

struct Arquivador {
    std::filesystem::path programa;  // absolute path of the executable
    TipoArquivador tipo = TipoArquivador::SeteZip;
};

// The folders the system searches for programs (PATH); the standard list when PATH is unset.
std::string CaminhoBuscaSistema();

// The archiver in `caminhoBusca` (folders separated by ':'): "rar" in any of them first, then
// 7-Zip as "7z" or "7zz". Relative and empty entries are skipped, so the result never depends on
// the current folder. Empty when none is installed.
std::optional<Arquivador> LocalizarArquivador(std::string_view caminhoBusca);

// The arguments of the "a" command that packs `arquivos` (absolute paths) into `arquivo`. Each
// file is stored under its bare name, and names are taken literally, never as wildcards.
std::vector<std::string> ArgumentosCompactar(const Arquivador& arquivador,
                                             const std::filesystem::path& arquivo,
                                             const std::vector<std::filesystem::path>& arquivos);

// ExecutarEAguardar: runs `programa` with `argumentos` (one element each, no shell in between) in
// the program's own folder, with standard input and output on /dev/null and no other descriptor
// inherited, and waits for its end. True when the process started; its exit code is not looked
// at. A stop request ends the program (SIGTERM) and the wait.
bool ExecutarEAguardar(const std::filesystem::path& programa,
                       const std::vector<std::string>& argumentos, std::stop_token parada = {});

}  // namespace tracora
