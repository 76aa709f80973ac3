/*
 * Creates a uniquely owned temporary folder, deletes it with its contents on destruction, and
 * reads and writes whole files in binary mode, so bytes pass unchanged.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/arquivos.h"

namespace tracora::teste {

PastaTemporaria::PastaTemporaria() : caminho_(plataforma::CriarPastaTemporaria("tracora-teste-")) {}

PastaTemporaria::~PastaTemporaria() {
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(caminho_, ec);
}

std::string LerArquivo(const std::filesystem::path& caminho) {
    std::ifstream entrada(caminho, std::ios::binary);
    std::ostringstream conteudo;
    conteudo << entrada.rdbuf();
    return conteudo.str();
}

void GravarArquivo(const std::filesystem::path& caminho, std::string_view bytes) {
    std::ofstream saida(caminho, std::ios::binary | std::ios::trunc);
    saida.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!saida) throw std::runtime_error("cannot write " + caminho.string());
}

}  // namespace tracora::teste
