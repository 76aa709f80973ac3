// A real SMTP server (aiosmtpd, smtp_server.py) on 127.0.0.1. Each accepted message is parsed by
// Python's e-mail package, an independent MIME reader, and handed back with its decoded parts.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/server_process.h"
#include "support/temp_dir.h"

namespace tracora::teste {

enum class TlsSmtp { Nenhum, StartTls, Implicito };

struct OpcoesSmtp {
    TlsSmtp tls = TlsSmtp::Nenhum;
    std::filesystem::path certificado, chave;  // for StartTls and Implicito
    std::vector<std::string> usuarios;         // "name:password"; when any, login is required
    std::vector<std::string> recusados;        // recipients refused with 550
};

struct MensagemRecebida {
    std::string bruto;                             // the message as received
    std::string corpo;                             // the decoded bytes of the text/plain part
    std::string anexo;                             // the decoded bytes of the attachment
    std::multimap<std::string, std::string> info;  // envelope, TLS, login, decoded headers (UTF-8)

    std::string Info(const std::string& chave) const;
    std::vector<std::string> Todos(const std::string& chave) const;
};

class ServidorSmtp {
  public:
    explicit ServidorSmtp(const OpcoesSmtp& opcoes);

    int Porta() const { return processo_->Porta(); }
    std::vector<MensagemRecebida> Mensagens() const;
    // Connections ("CONNECT"), EHLO, STARTTLS, "AUTH <mechanism> <user> OK|FAIL", QUIT.
    std::vector<std::string> Eventos() const;

  private:
    PastaTemporaria pasta_;
    std::optional<ProcessoServidor> processo_;
};

}  // namespace tracora::teste
