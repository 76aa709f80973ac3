#include "support/aduvix_folder.h"

#include <cstdlib>
#include <stdexcept>

namespace tracora::teste {

void Executar(const std::string& comando) {
    if (std::system(comando.c_str()) != 0) throw std::runtime_error("command failed: " + comando);
}

void GerarAduvix(const std::filesystem::path& pasta, const std::string& argumentos) {
    Executar("/usr/bin/python3 '" TRACORA_SCRIPTS_DIR "/gerar_aduvix.py' --pasta '" + pasta.string() + "' " +
             argumentos);
}

}  // namespace tracora::teste
