#include "common/identidade.h"

#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "common/texto.h"

namespace tracora {

std::string VersaoPrograma() {
    return std::to_string(TRACORA_VERSAO_MAIOR) + "." + std::to_string(TRACORA_VERSAO_MENOR) + "." +
           std::to_string(TRACORA_VERSAO_REVISAO);
}

std::string NomeUsuario() {
    std::vector<char> buffer(16384);
    passwd registro{};
    passwd* resultado = nullptr;
    if (getpwuid_r(geteuid(), &registro, buffer.data(), buffer.size(), &resultado) == 0 &&
        resultado && resultado->pw_name && *resultado->pw_name)
        return ParaWindows1252(resultado->pw_name);
    return std::string("Desconhecido"_cp);
}

std::string NomeComputador() {
    char nome[256] = {};
    if (gethostname(nome, sizeof nome - 1) != 0) return {};
    return ParaWindows1252(std::string(nome, strnlen(nome, sizeof nome)));
}

}  // namespace tracora
