// Sending one message through the SMTP server of the broker's e-mail account.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "mail/smtp_message.h"

namespace tracora {

// The account as the E-mail page holds it. `ssl` alone: TLS from the first byte (implicit,
// usually port 465). `ssl` with `tls`: a plain connection switched to TLS by STARTTLS, which the
// server must offer. `tls` alone is refused: TLS needs the encrypted layer. The certificate and
// host name are always verified.
struct ContaSmtp {
    std::string servidor;
    std::string porta;  // as typed; must be a whole number
    std::string usuario, senha;
    bool ssl = false;
    bool tls = false;
};

// Bytes of the message handed to the connection so far, and the message's whole size.
using ProgressoEnvio = std::function<void(std::uint64_t enviados, std::uint64_t total)>;

// Connects, logs in (AUTH LOGIN when the server offers AUTH and a user name is set), sends the
// message to every recipient and disconnects, in every case. Empty on success, else the reason
// text (Windows-1252): libcurl's own words and the server's refusal, or why nothing was tried.
std::optional<std::string> EnviarMensagem(const ContaSmtp& conta, const MensagemEmail& mensagem,
                                          const ProgressoEnvio& progresso = {});

}  // namespace tracora
