// The e-mail that tells a client its tracking file was updated on the internet.
#pragma once

#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>

#include "common/calendario.h"
#include "common/linha_cliente.h"
#include "common/verificador_conexao.h"
#include "log/arquivo_log.h"
#include "mail/envio_smtp.h"
#include "mail/mensagem_email.h"
#include "settings/configuracoes.h"

namespace tracora {

// The notification's text: the text of the message box, two bare CRs, the broker's name, two
// bare CRs and the moment of the update.
std::string CorpoNotificacao(std::string_view textoMensagem, std::string_view nomeDespachante,
                             const Momento& agora);

// The notification for `cliente`, from the E-mail page of `cfg` as it is now.
MensagemEmail MensagemNotificacao(const Configuracoes& cfg, const LinhaCliente& cliente,
                                  std::string_view nomeDespachante, const Momento& agora);

// The SMTP account of the E-mail page, trimmed.
ContaSmtp ContaNotificacao(const Configuracoes& cfg);

// The reason in the failure line of a notification that was not attempted.
inline constexpr std::string_view kMotivoNaoTentado =
    "Não tentado: o servidor de e-mail falhou num envio anterior desta transferência"_cp;

// What the notifications of one transfer share.
struct EnvioNotificacoes {
    // No notification of this transfer has found the mail server failing. Once one has, the rest
    // are not attempted: each would wait as long and fail the same way.
    bool servidorOk = true;
    std::stop_token parada;  // ends a waiting exchange at once
    std::chrono::milliseconds esperaConexao = kEsperaConexaoSmtp;
};

// EnviarEmailCliente: true when the message went out. Offline, it writes the no-connection line
// and makes no connection; a failure writes the failure line with its reason. With
// `envio.servidorOk` false it writes the failure line with kMotivoNaoTentado and connects to
// nothing; a failure of the server (FalhaSmtp::Servidor) sets it false. The log is the
// transfer's, open for writing.
bool EnviarEmailCliente(const Configuracoes& cfg, const LinhaCliente& cliente,
                        std::string_view nomeDespachante, ArquivoLog& log,
                        VerificadorConexao& conexao, const Relogio& relogio,
                        EnvioNotificacoes& envio);

}  // namespace tracora
