/*
 * Composes a client's notification from the settings and sends it over SMTP, writing a line to the
 * transfer's log when it does not go out. A success is reported only by the return value. The
 * caller passes the same EnvioNotificacoes for every client of a transfer, since its flag carries
 * a server failure from one call to the next.
 */
#include "mail/envio_notificacoes.h"

#include "common/texto.h"

namespace tracora {

std::string CorpoNotificacao(std::string_view textoMensagem, std::string_view nomeDespachante,
                             const Momento& agora) {
    std::string corpo(textoMensagem);
    corpo += "\r\rDespachante: ";
    corpo += nomeDespachante;
    corpo += "\r\rProcessos atualizados em " + FormatarData(agora.data) + std::string(", às "_cp) +
             FormatarHora(agora) + ".";
    return corpo;
}

MensagemEmail MensagemNotificacao(const Configuracoes& cfg, const LinhaCliente& cliente,
                                  std::string_view nomeDespachante, const Momento& agora) {
    MensagemEmail m;
    m.remetente = Aparar(cfg.contaEmail);
    m.nomeRemetente = Aparar(cfg.nomeEmail);
    // The client's field may hold several addresses; it is trimmed as a whole before being split.
    m.destinatarios = SepararEnderecos(Aparar(LinhaCliente::Texto(cliente.email)));
    m.assunto = Aparar(cfg.assunto);
    m.corpo = CorpoNotificacao(cfg.TextoMensagem(), nomeDespachante, agora);
    m.data = agora;
    return m;
}

ContaSmtp ContaNotificacao(const Configuracoes& cfg) {
    ContaSmtp conta;
    conta.servidor = Aparar(cfg.smtp);
    conta.porta = Aparar(cfg.portaSmtp);
    conta.usuario = Aparar(cfg.usuarioEmail);
    conta.senha = Aparar(cfg.senhaEmail);
    conta.ssl = cfg.conexaoSsl;
    conta.tls = cfg.conexaoTls;
    return conta;
}

bool EnviarEmailCliente(const Configuracoes& cfg, const LinhaCliente& cliente,
                        std::string_view nomeDespachante, ArquivoLog& log,
                        VerificadorConexao& conexao, const Relogio& relogio,
                        EnvioNotificacoes& envio) {
    // The log lines quote the client's EMAIL as the control panel holds it, blanks included.
    const std::string& email = LinhaCliente::Texto(cliente.email);
    // Tested before the connection, so a skipped client costs no network check but still gets its
    // log line.
    if (!envio.servidorOk) {
        log.Escrever(linhas_log::FalhaEmailCliente(email, kMotivoNaoTentado));
        return false;
    }
    if (!conexao.Conectado()) {
        log.Escrever(linhas_log::SemInternetCliente(email));
        return false;
    }
    ContaSmtp conta = ContaNotificacao(cfg);
    // Replaces the wait that ContaNotificacao leaves at the account's default.
    conta.esperaConexao = envio.esperaConexao;
    const Esperado<void, ErroSmtp> enviada = EnviarMensagem(
        conta, MensagemNotificacao(cfg, cliente, nomeDespachante, relogio.Agora()), envio.parada);
    if (enviada) return true;
    log.Escrever(linhas_log::FalhaEmailCliente(email, enviada.Motivo()));
    // Other kinds of failure leave the flag alone, so the next client is still tried. If the
    // second of three clients meets a server failure, its line gives the actual reason and the
    // third gets kMotivoNaoTentado. Nothing here sets the flag back to true: each transfer needs a
    // fresh EnvioNotificacoes.
    if (enviada.Erro().falha == FalhaSmtp::Servidor) envio.servidorOk = false;
    return false;
}

}  // namespace tracora
