/*
 * Builds the alert and recovery messages as MensagemEmail values and sends nothing itself. Each
 * public builder assembles its body line by line from DadosAviso, then moves it into ParaOProprio,
 * which adds the addresses, sender name, subject and date. Nothing is kept between calls, so
 * deciding when a message is due rests with the caller.
 */
#include "mail/aviso_falhas.h"

#include "common/texto.h"

namespace tracora {

namespace {

constexpr std::string_view kAssuntoAlerta = "Tracora - Falha nos envios";
constexpr std::string_view kAssuntoRecuperacao = "Tracora - Envios normalizados";

// From and to the broker's own account: the office reads its own mailbox.
MensagemEmail ParaOProprio(const Configuracoes& cfg, std::string_view assunto, std::string corpo,
                           const Momento& agora) {
    MensagemEmail m;
    m.remetente = EnderecoAviso(cfg);
    m.nomeRemetente = Aparar(cfg.nomeEmail);
    // Copies the address set just above, so the order matters. A blank account still gives a list
    // of one empty entry: test EnderecoAviso for emptiness, not the size of this list.
    m.destinatarios = {m.remetente};
    m.assunto = assunto;
    m.corpo = std::move(corpo);
    m.data = agora;
    return m;
}

std::string Computador(const Identidade& id) {
    return std::string("Usuário/Computador: "_cp) + id.usuario + "/" + id.computador + "\r\n";
}

}  // namespace

std::string EnderecoAviso(const Configuracoes& cfg) {
    return std::string(Aparar(cfg.contaEmail));
}

MensagemEmail MensagemAlertaFalhas(const Configuracoes& cfg, const DadosAviso& d,
                                   const Momento& agora) {
    std::string corpo(
        "O Tracora não conseguiu atualizar os arquivos de rastreamento na internet.\r\n\r\n"_cp);
    corpo += std::string("Tentativas seguidas sem sucesso: "_cp) +
             std::to_string(d.falhasSeguidas) + "\r\n";
    corpo += "Falhando desde: " + d.inicioFalhas + "\r\n";
    // An empty outcome text is replaced by a pointer to the log excerpt below, so the label never
    // stands alone.
    corpo += std::string("Último resultado: "_cp) +
             (d.texto.empty() ? std::string("falha (veja o log abaixo)") : d.texto) + "\r\n";
    corpo += std::string("Último envio com sucesso: "_cp) +
             (d.ultimoSucesso.empty() ? std::string("nenhum registrado") : d.ultimoSucesso) +
             "\r\n";
    corpo += Computador(d.identidade);
    corpo += std::string("\r\nÚltimas linhas do log de transferência (transfer.log):\r\n\r\n"_cp);
    corpo +=
        d.linhasLog.empty() ? std::string("(log vazio ou não encontrado)\r\n"_cp) : d.linhasLog;
    // Ends an excerpt whose last line lacks its CR LF. The closing notice begins with a CR LF of
    // its own, which then shows as a blank line instead of merely ending the log's last line.
    if (!corpo.ends_with("\r\n")) corpo += "\r\n";
    corpo += std::string(
        "\r\nEste aviso é enviado uma vez; outro e-mail avisará quando um envio voltar a ter "
        "sucesso.\r\n"_cp);
    return ParaOProprio(cfg, kAssuntoAlerta, std::move(corpo), agora);
}

MensagemEmail MensagemRecuperacao(const Configuracoes& cfg, const DadosAviso& d,
                                  const Momento& agora) {
    std::string corpo(
        "Os envios do Tracora voltaram a funcionar: os arquivos de rastreamento foram "
        "atualizados na internet.\r\n\r\n"_cp);
    corpo += "Envio com sucesso: " + d.ultimoSucesso + "\r\n";
    // Without a known start of the failures the whole line is left out, whereas the success line
    // above is written even if its value is empty.
    if (!d.inicioFalhas.empty()) corpo += "Falhando desde: " + d.inicioFalhas + "\r\n";
    corpo += Computador(d.identidade);
    return ParaOProprio(cfg, kAssuntoRecuperacao, std::move(corpo), agora);
}

}  // namespace tracora
