// Sending one message through the SMTP server of the broker's e-mail account.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "common/esperado.h"
#include "mail/mensagem_email.h"

namespace tracora {

// The longest a mail server may take to let a client in: connecting, the greeting, TLS and the
// login. A server that accepts and never answers costs this much once.
inline constexpr std::chrono::milliseconds kEsperaConexaoSmtp{30000};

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
    std::chrono::milliseconds esperaConexao = kEsperaConexaoSmtp;
};

// Bytes of the message handed to the connection so far, and the message's whole size.
using ProgressoEnvio = std::function<void(std::uint64_t enviados, std::uint64_t total)>;

// Connects, logs in (AUTH LOGIN when the server offers AUTH and a user name is set), sends the
// message to every recipient and disconnects, in every case. A failure's reason (Windows-1252)
// is libcurl's own words and the server's refusal, or why nothing was tried.
Esperado<> EnviarMensagem(const ContaSmtp& conta, const MensagemEmail& mensagem,
                          const ProgressoEnvio& progresso = {});

// What a failed message says about the messages that would follow it through the same account.
enum class FalhaSmtp {
    // This message only: settings or a message refused before any connection, or the server
    // answered and refused the sender, a recipient or the message (a reply 4xx or 5xx, but 421).
    Mensagem,
    // The server: it could not be reached, did not greet, refused TLS or the login, stopped
    // answering (a time-out), closed the service (421) or dropped the connection. The next
    // message would wait and fail the same way.
    Servidor,
    // A stop request ended the exchange.
    Interrompida,
};

struct ErroSmtp {
    std::string motivo;  // as EnviarMensagem gives it
    FalhaSmtp falha = FalhaSmtp::Mensagem;
};

// EnviarMensagem with the kind of failure. A stop request ends the exchange at once, whatever it
// is waiting for.
Esperado<void, ErroSmtp> EnviarMensagem(const ContaSmtp& conta, const MensagemEmail& mensagem,
                                        std::stop_token parada,
                                        const ProgressoEnvio& progresso = {});

}  // namespace tracora
