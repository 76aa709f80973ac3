// A real FTP server (pyftpdlib, ftp_server.py) on 127.0.0.1 with a temporary root folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/server_process.h"
#include "support/temp_dir.h"

namespace tracora::teste {

struct OpcoesFtp {
    // "name:password:permissions" (pyftpdlib letters: "elradfmw" may write, "elr" only read).
    std::vector<std::string> usuarios;
    // Explicit TLS required on control and data connections, with this certificate and key.
    std::optional<std::pair<std::filesystem::path, std::filesystem::path>> tls;
    // "stall": stops reading an upload after 64 KiB; "drop": closes the session then; "short":
    // stores every upload without its last byte.
    std::string dados = "normal";
    // Bytes per second an upload is read at; 0: no limit.
    int limiteLeitura = 0;
    // Answers 550 to a rename over an existing file, as IIS does.
    bool recusarRenomearSobre = false;
};

class ServidorFtp {
  public:
    explicit ServidorFtp(const OpcoesFtp& opcoes);

    int Porta() const { return processo_->Porta(); }
    const std::filesystem::path& Raiz() const { return raiz_; }
    // Connections ("CONNECT") and commands in the order received; PASS hidden.
    std::vector<std::string> Eventos() const;

  private:
    PastaTemporaria pasta_;
    std::filesystem::path raiz_;
    std::optional<ProcessoServidor> processo_;
};

}  // namespace tracora::teste
