/*
 * Starts vsftpd for the tests through a helper script, with the upload root inside its own
 * temporary folder.
 */
#include "support/vsftpd_server.h"

#include <string>

namespace tracora::teste {

bool ServidorVsftpd::Instalado() {
    return std::filesystem::exists("/usr/sbin/vsftpd");
}

ServidorVsftpd::ServidorVsftpd(int limite) : raiz_(pasta_ / "raiz") {
    std::filesystem::create_directories(raiz_);
    // Constructed here, not in the initialiser list, so that the root folder exists first.
    processo_.emplace(
        "vsftpd_server.py",
        std::vector<std::string>{"--root", raiz_.string(), "--work", pasta_.Caminho().string(),
                                 "--max-rate", std::to_string(limite)},
        pasta_ / "servidor.log");
}

}  // namespace tracora::teste
