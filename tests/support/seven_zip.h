// 7-Zip as the tests use it: the real archiver of the support package, and the independent
// reader that looks into the archives it made.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tracora::teste {

// "7z" or "7zz" from PATH; fails the test program when neither is installed.
std::filesystem::path ProgramaSeteZip();

// A folder holding only 7-Zip, linked under the name "7z": a search path in which the support
// package finds no other archiver (not even an installed "rar").
std::filesystem::path PastaComSeteZip(const std::filesystem::path& pasta);

// The names stored in `arquivo`, in the order "7z l" lists them, and its type ("7z", "Rar"...).
struct ListagemArquivo {
    std::string tipo;
    std::vector<std::string> nomes;
};
ListagemArquivo ListarArquivo(const std::filesystem::path& arquivo);

}  // namespace tracora::teste
