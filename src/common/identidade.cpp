/*
 * Joins the three version numbers with dots into the text that names the program's version.
 */
#include "common/identidade.h"

#include <string>

namespace tracora {

std::string VersaoPrograma() {
    return std::to_string(TRACORA_VERSAO_MAIOR) + "." + std::to_string(TRACORA_VERSAO_MENOR) + "." +
           std::to_string(TRACORA_VERSAO_REVISAO);
}

}  // namespace tracora
