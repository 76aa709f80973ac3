// A second real FTP server, vsftpd (vsftpd_server.py), on 127.0.0.1 with anonymous uploads into a
// temporary root folder. Log in as "anonymous" with any password.
#pragma once

#include <filesystem>
#include <optional>

#include "support/server_process.h"
#include "support/temp_dir.h"

namespace tracora::teste {

class ServidorVsftpd {
  public:
    // Whether vsftpd is installed (scripts/setup.sh installs it).
    static bool Instalado();
    // `limite`: bytes per second of a transfer; 0 for no limit.
    explicit ServidorVsftpd(int limite = 0);

    int Porta() const { return processo_->Porta(); }
    const std::filesystem::path& Raiz() const { return raiz_; }

  private:
    PastaTemporaria pasta_;
    std::filesystem::path raiz_;
    std::optional<ProcessoServidor> processo_;
};

}  // namespace tracora::teste
