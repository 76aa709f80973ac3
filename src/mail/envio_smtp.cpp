#include "mail/envio_smtp.h"

#include <memory>

#include "common/sessao_curl.h"
#include "common/texto.h"

namespace tracora {

namespace {

// Generous bounds for a mail server that is slow to answer, so that an unattended transfer
// never waits forever on one that stopped. Letting the client in is bounded by the account's
// esperaConexao.
constexpr long kRespostaSegundos = 120;
constexpr long kSilencioSegundos = 60;

struct LiberarLista {
    void operator()(curl_slist* lista) const { curl_slist_free_all(lista); }
};

struct Leitura {
    FonteMensagem& fonte;
    const ProgressoEnvio& progresso;
    std::uint64_t enviados = 0;
    std::optional<std::string> erro;  // why the message stopped being produced
};

// No exception may cross libcurl: a failure of the source ends the transfer with its reason.
std::size_t LerMensagem(char* destino, std::size_t tamanho, std::size_t n, void* dados) {
    auto& leitura = *static_cast<Leitura*>(dados);
    try {
        const std::size_t lidos = leitura.fonte.Ler(destino, tamanho * n);
        leitura.enviados += lidos;
        if (leitura.progresso && lidos)
            leitura.progresso(leitura.enviados, leitura.fonte.Tamanho());
        return lidos;
    } catch (const std::exception& e) {
        leitura.erro = e.what();
        return CURL_READFUNC_ABORT;
    }
}

// libcurl calls this at least once a second while it waits, also for the greeting and for the
// reply to QUIT: a stop request ends the exchange there.
int Vigiar(void* parada, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::stop_token*>(parada)->stop_requested() ? 1 : 0;
}

// Whether a failed exchange tells that the server itself fails: everything up to the end of the
// login comes before the envelope; after it, only a refusal of the sender, a recipient or the
// message is the message's own.
FalhaSmtp Classificar(const SessaoCurl& sessao) {
    if (sessao.Codigo() == CURLE_ABORTED_BY_CALLBACK) return FalhaSmtp::Interrompida;
    if (!sessao.EnvelopeIniciado() || sessao.Codigo() == CURLE_OPERATION_TIMEDOUT)
        return FalhaSmtp::Servidor;
    const std::string_view resposta = Aparar(sessao.UltimaResposta());
    const bool recusa = !resposta.empty() && (resposta[0] == '4' || resposta[0] == '5') &&
                        !resposta.starts_with("421");
    return recusa ? FalhaSmtp::Mensagem : FalhaSmtp::Servidor;
}

}  // namespace

Esperado<> EnviarMensagem(const ContaSmtp& conta, const MensagemEmail& mensagem,
                          const ProgressoEnvio& progresso) {
    const Esperado<void, ErroSmtp> enviada =
        EnviarMensagem(conta, mensagem, std::stop_token{}, progresso);
    if (!enviada) return Falha{enviada.Motivo()};
    return {};
}

Esperado<void, ErroSmtp> EnviarMensagem(const ContaSmtp& conta, const MensagemEmail& mensagem,
                                        std::stop_token parada, const ProgressoEnvio& progresso) {
    // Nothing was tried: the settings or the message cannot work.
    auto recusada = [](std::string motivo) {
        return ErroSmtp{std::move(motivo), FalhaSmtp::Mensagem};
    };
    try {
        if (conta.tls && !conta.ssl)
            return recusada(std::string("A conexão TLS exige a opção \"Utilizar conexão SSL\""_cp));
        const auto porta = LerPorta(conta.porta);
        if (!porta)
            return recusada(std::string("Porta SMTP inválida: "_cp) +
                            Aspas(TextoLegivel(conta.porta)));
        const auto host = HostParaUrl(conta.servidor);
        if (!host)
            return recusada(std::string("Servidor SMTP inválido: "_cp) +
                            Aspas(TextoLegivel(conta.servidor)));
        // Checks the headers and opens the attachment before any connection is made.
        FonteMensagem fonte(mensagem);

        SessaoCurl sessao;
        const bool implicito = conta.ssl && !conta.tls;
        const std::string url =
            std::string(implicito ? "smtps://" : "smtp://") + *host + ":" + std::to_string(*porta);
        sessao.Definir(CURLOPT_URL, url.c_str());
        sessao.Definir(CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        if (conta.ssl) {
            // With STARTTLS, a server that does not offer it or refuses it is a failure.
            sessao.Definir(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
            sessao.VerificarCertificados();
        } else {
            sessao.Definir(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
        }
        if (!conta.usuario.empty()) {
            sessao.Definir(CURLOPT_USERNAME, conta.usuario.c_str());
            sessao.Definir(CURLOPT_PASSWORD, conta.senha.c_str());
            // libcurl would pick PLAIN; the account logs in with LOGIN.
            sessao.Definir(CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
        }
        // libcurl's connection phase runs to the end of the login.
        sessao.Definir(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(conta.esperaConexao.count()));
        sessao.Definir(CURLOPT_SERVER_RESPONSE_TIMEOUT, kRespostaSegundos);
        sessao.Definir(CURLOPT_LOW_SPEED_LIMIT, 1L);
        sessao.Definir(CURLOPT_LOW_SPEED_TIME, kSilencioSegundos);

        sessao.Definir(CURLOPT_MAIL_FROM, mensagem.remetente.c_str());
        std::unique_ptr<curl_slist, LiberarLista> destinatarios;
        for (const auto& d : fonte.Envelope()) {  // bare addresses; the names go in To:
            curl_slist* nova = curl_slist_append(destinatarios.get(), d.c_str());
            if (!nova) throw std::bad_alloc();
            destinatarios.release();
            destinatarios.reset(nova);
        }
        sessao.Definir(CURLOPT_MAIL_RCPT, destinatarios.get());

        Leitura leitura{fonte, progresso, 0, std::nullopt};
        sessao.Definir(CURLOPT_UPLOAD, 1L);
        sessao.Definir(CURLOPT_READFUNCTION, &LerMensagem);
        sessao.Definir(CURLOPT_READDATA, static_cast<void*>(&leitura));
        sessao.Definir(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(fonte.Tamanho()));
        sessao.Definir(CURLOPT_XFERINFOFUNCTION, &Vigiar);
        sessao.Definir(CURLOPT_XFERINFODATA, static_cast<void*>(&parada));
        sessao.Definir(CURLOPT_NOPROGRESS, 0L);
        if (parada.stop_requested()) return ErroSmtp{"Envio interrompido", FalhaSmtp::Interrompida};
        const Esperado<> enviada = sessao.Executar();
        if (enviada) return {};
        if (leitura.erro) return recusada(std::move(*leitura.erro));
        const FalhaSmtp falha = Classificar(sessao);
        if (falha == FalhaSmtp::Interrompida) return ErroSmtp{"Envio interrompido", falha};
        return ErroSmtp{enviada.Motivo(), falha};
    } catch (const std::exception& e) {
        return recusada(std::string(e.what()));
    }
}

}  // namespace tracora
