// A temporary folder removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>

namespace tracora::teste {

class PastaTemporaria {
  public:
    PastaTemporaria();
    ~PastaTemporaria();
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;

    const std::filesystem::path& Caminho() const { return caminho_; }
    std::filesystem::path operator/(const std::string& nome) const { return caminho_ / nome; }

  private:
    std::filesystem::path caminho_;
};

// Whole file as bytes; empty when it cannot be read.
std::string LerArquivo(const std::filesystem::path& caminho);
void GravarArquivo(const std::filesystem::path& caminho, std::string_view bytes);

}  // namespace tracora::teste
