// Sample Aduvix folders for tests, written by the project's generator through python3-dbf.
#pragma once

#include <filesystem>
#include <string>

namespace tracora::teste {

// Runs scripts/gerar_aduvix.py into `pasta` with the extra arguments given; throws on failure.
void GerarAduvix(const std::filesystem::path& pasta, const std::string& argumentos = "");

// Runs a shell command line; throws with its text when it exits non-zero.
void Executar(const std::string& comando);

}  // namespace tracora::teste
