/*
 * Drives EnviarMensagem against SMTP servers on the local machine and checks both what arrives and
 * how a failure is classed. Mensagem, Conta and ComTls build a message, an account and a server
 * setup, and each test then changes the part it is about. Calls made with a stop_token also read
 * the FalhaSmtp of the error, which tells a server failure from a fault of the message or an
 * interruption. The failure tests also look at connections or received messages, to show that
 * nothing was delivered or even tried.
 */
#include "mail/envio_smtp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "common/texto.h"
#include "support/esperado_teste.h"
#include "support/server_process.h"
#include "support/smtp_server.h"
#include "support/stalled_server.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

namespace tracora {
namespace {

using teste::CertificadosTeste;
using teste::ConfiarCaTeste;
using teste::GravarArquivo;
using teste::OpcoesSmtp;
using teste::PastaTemporaria;
using teste::PortaSilenciosa;
using teste::ServidorParado;
using teste::ServidorSmtp;
using teste::TlsSmtp;

const Momento kAgora{*Data::DeAmd(2024, 3, 10), 14, 5, 9};

// Deliverable as it stands, so a test changes only the field it is about. The receiver is expected
// to get corpo exactly as given, with no line end added.
MensagemEmail Mensagem(std::string corpo = "Processos atualizados.") {
    MensagemEmail m;
    m.remetente = "despacho@exemplo.com.br";
    m.nomeRemetente = "Despacho";
    m.destinatarios = {"cliente@exemplo.com.br"};
    m.assunto = "Tracora Atualizado";
    m.corpo = std::move(corpo);
    m.data = kAgora;
    return m;
}

// The flags together choose the connection: none is plain, ssl alone is TLS from the start, both
// are STARTTLS, and tls alone is refused before connecting. With no user name set, no login is
// tried.
ContaSmtp Conta(int porta, bool ssl = false, bool tls = false) {
    ContaSmtp conta;
    conta.servidor = "127.0.0.1";
    conta.porta = std::to_string(porta);
    conta.ssl = ssl;
    conta.tls = tls;
    return conta;
}

// Matches an entire event, not a part of one, so the text searched for must be complete.
bool Contem(const std::vector<std::string>& eventos, std::string_view texto) {
    return std::find(eventos.begin(), eventos.end(), texto) != eventos.end();
}

// With hostCerto false the server gets a certificate for another host together with that
// certificate's own key, so a handshake fails on the host name and not on a mismatched pair.
OpcoesSmtp ComTls(TlsSmtp tls, bool hostCerto = true) {
    const auto& c = CertificadosTeste::Compartilhados();
    OpcoesSmtp o;
    o.tls = tls;
    o.certificado = hostCerto ? c.Certificado() : c.CertificadoOutroHost();
    o.chave = hostCerto ? c.Chave() : c.ChaveOutroHost();
    return o;
}

TEST(SmtpSender, PlainStartTlsAndImplicitTlsDeliverTheMessage) {
    ConfiarCaTeste confiar(CertificadosTeste::Compartilhados());
    struct Caso {
        const char* nome;
        OpcoesSmtp servidor;
        bool ssl, tls;
        const char* esperado;
    } casos[] = {
        {"plain", OpcoesSmtp{}, false, false, "none"},
        {"STARTTLS", ComTls(TlsSmtp::StartTls), true, true, "starttls"},
        {"implicit TLS", ComTls(TlsSmtp::Implicito), true, false, "implicit"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        ServidorSmtp servidor(caso.servidor);
        EXPECT_TRUE(Ok(EnviarMensagem(Conta(servidor.Porta(), caso.ssl, caso.tls), Mensagem())));
        const auto recebidas = servidor.Mensagens();
        ASSERT_EQ(recebidas.size(), 1u);
        EXPECT_EQ(recebidas[0].Info("tls"), caso.esperado);
        EXPECT_EQ(recebidas[0].Info("mail_from"), "despacho@exemplo.com.br");
        EXPECT_EQ(recebidas[0].Todos("rcpt"), std::vector<std::string>{"cliente@exemplo.com.br"});
        EXPECT_EQ(recebidas[0].corpo, "Processos atualizados.");
        EXPECT_TRUE(Contem(servidor.Eventos(), "QUIT"));
    }
}

TEST(SmtpSender, LogsInWithAuthLoginAndFailsOnAWrongPassword) {
    OpcoesSmtp opcoes;
    // The password itself contains @ and :, which have a meaning in a URL, and it must reach the
    // server unchanged.
    opcoes.usuarios = {"despacho@exemplo.com.br:s3nh@:x"};
    ServidorSmtp servidor(opcoes);
    ContaSmtp conta = Conta(servidor.Porta());
    conta.usuario = "despacho@exemplo.com.br";
    conta.senha = "s3nh@:x";
    EXPECT_TRUE(Ok(EnviarMensagem(conta, Mensagem())));
    ASSERT_EQ(servidor.Mensagens().size(), 1u);
    EXPECT_EQ(servidor.Mensagens()[0].Info("auth_mechanism"), "LOGIN");

    conta.senha = "errada";
    const Esperado<> recusa = EnviarMensagem(conta, Mensagem());
    ASSERT_FALSE(recusa);
    // 535 is the SMTP reply for failed authentication; finding it shows that the server's answer
    // reaches the reason text.
    EXPECT_NE(recusa.Motivo().find("535"), std::string::npos) << recusa.Motivo();
    EXPECT_TRUE(Contem(servidor.Eventos(), "AUTH LOGIN despacho@exemplo.com.br FAIL"));
    EXPECT_EQ(servidor.Mensagens().size(), 1u);

    // Without a user name nothing is attempted, and this server wants a login.
    conta.usuario.clear();
    EXPECT_FALSE(EnviarMensagem(conta, Mensagem()));
    EXPECT_EQ(servidor.Mensagens().size(), 1u);
}

TEST(SmtpSender, ARefusedRecipientFailsTheWholeMessage) {
    OpcoesSmtp opcoes;
    opcoes.recusados = {"recusado@exemplo.com.br"};
    ServidorSmtp servidor(opcoes);
    MensagemEmail m = Mensagem();
    // The accepted recipient comes first, so the server has already agreed to one when it refuses
    // the other. Even so, nothing may be delivered to either.
    m.destinatarios = {"cliente@exemplo.com.br", "recusado@exemplo.com.br"};
    const Esperado<> erro = EnviarMensagem(Conta(servidor.Porta()), m);
    ASSERT_FALSE(erro);
    EXPECT_NE(erro.Motivo().find("550"), std::string::npos) << erro.Motivo();
    EXPECT_TRUE(servidor.Mensagens().empty());
}

// A server that fails fails every message after it alike; a refusal of the message is its own.
TEST(SmtpSender, AFailureSaysWhetherTheServerOrTheMessageFailed) {
    ServidorParado mudo, saudaEPara("220 pronto\r\n");
    OpcoesSmtp comSenha, recusa;
    comSenha.usuarios = {"despacho:segredo"};
    recusa.recusados = {"cliente@exemplo.com.br"};
    ServidorSmtp exigeSenha(comSenha), recusaDestinatario(recusa), semStartTls(OpcoesSmtp{});
    int fechada = 0;
    {
        ServidorParado passageiro;  // a port nobody listens on once it is gone
        fechada = passageiro.Porta();
    }
    struct Caso {
        const char* nome;
        ContaSmtp conta;
        FalhaSmtp esperada;
    } casos[] = {
        {"nobody listening", Conta(fechada), FalhaSmtp::Servidor},
        {"accepts and never answers", Conta(mudo.Porta()), FalhaSmtp::Servidor},
        {"greets and stalls", Conta(saudaEPara.Porta()), FalhaSmtp::Servidor},
        {"login refused", Conta(exigeSenha.Porta()), FalhaSmtp::Servidor},
        {"STARTTLS not offered", Conta(semStartTls.Porta(), true, true), FalhaSmtp::Servidor},
        {"recipient refused", Conta(recusaDestinatario.Porta()), FalhaSmtp::Mensagem},
        {"TLS without SSL", Conta(mudo.Porta(), false, true), FalhaSmtp::Mensagem},
    };
    // Index 3 is the "login refused" row; a row inserted above it would give these credentials to
    // another case.
    casos[3].conta.usuario = "despacho";
    casos[3].conta.senha = "errada";
    for (auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Otherwise each stalled server would hold the test for the full default wait.
        caso.conta.esperaConexao = std::chrono::milliseconds(1500);
        // A default-made stop_token has no source behind it and can never ask for a stop, so no
        // case can end as Interrompida.
        const auto erro = EnviarMensagem(caso.conta, Mensagem(), std::stop_token{});
        ASSERT_FALSE(erro);
        EXPECT_FALSE(erro.Motivo().empty());
        EXPECT_EQ(erro.Erro().falha, caso.esperada) << erro.Motivo();
    }
    EXPECT_EQ(mudo.Conexoes(), 1);  // the TLS refusal connected to nothing
    // The server that lacked STARTTLS takes a plain message, so its failure above came from the
    // demand for TLS and not from a broken server.
    EXPECT_TRUE(Ok(EnviarMensagem(Conta(semStartTls.Porta()), Mensagem(), std::stop_token{})));
}

TEST(SmtpSender, AStopEndsAWaitingExchangeAtOnce) {
    for (const char* saudacao : {"", "220 pronto\r\n"}) {
        SCOPED_TRACE(saudacao);
        ServidorParado parado(saudacao);
        std::stop_source parada;
        const ContaSmtp conta = Conta(parado.Porta());  // the full wait for the server
        const auto inicio = std::chrono::steady_clock::now();
        // EnviarMensagem blocks until the exchange ends, so it runs on its own thread while this
        // one asks for the stop.
        auto envio = std::async(std::launch::async, [&] {
            return EnviarMensagem(conta, Mensagem(), parada.get_token());
        });
        while (parado.Conexoes() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Asked only once the server has counted a connection, so the stop meets an exchange in
        // progress; a stop made before the send is tested below.
        parada.request_stop();
        const auto erro = envio.get();
        ASSERT_FALSE(erro);
        EXPECT_EQ(erro.Erro().falha, FalhaSmtp::Interrompida);
        EXPECT_EQ(erro.Motivo(), "Envio interrompido");
        // An end before half of the full wait cannot come from the timeout running out.
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, conta.esperaConexao / 2);
    }
    // Already asked to stop: no connection at all.
    ServidorParado testemunha;
    std::stop_source parada;
    parada.request_stop();
    const auto erro = EnviarMensagem(Conta(testemunha.Porta()), Mensagem(), parada.get_token());
    ASSERT_FALSE(erro);
    EXPECT_EQ(erro.Erro().falha, FalhaSmtp::Interrompida);
    EXPECT_EQ(testemunha.Conexoes(), 0);
}

TEST(SmtpSender, CertificatesAreAlwaysVerified) {
    struct Caso {
        const char* nome;
        OpcoesSmtp servidor;
        bool confiarCa, ssl, tls;
    } casos[] = {
        {"implicit TLS, CA not trusted", ComTls(TlsSmtp::Implicito), false, true, false},
        {"STARTTLS, CA not trusted", ComTls(TlsSmtp::StartTls), false, true, true},
        {"implicit TLS, certificate for another host", ComTls(TlsSmtp::Implicito, false), true,
         true, false},
        {"STARTTLS, certificate for another host", ComTls(TlsSmtp::StartTls, false), true, true,
         true},
        {"TLS required, server without STARTTLS", OpcoesSmtp{}, true, true, true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // The CA is trusted only where the row says so. The rows with a certificate for another
        // host do trust it, which leaves the host name as the one thing wrong; otherwise they
        // would fail for the CA and prove nothing about the name.
        std::optional<ConfiarCaTeste> confiar;
        if (caso.confiarCa) confiar.emplace(CertificadosTeste::Compartilhados());
        ServidorSmtp servidor(caso.servidor);
        const Esperado<> erro =
            EnviarMensagem(Conta(servidor.Porta(), caso.ssl, caso.tls), Mensagem());
        ASSERT_FALSE(erro);
        EXPECT_FALSE(erro.Motivo().empty());
        // This matters most for the server without STARTTLS: the sender has to give up, not carry
        // on unencrypted.
        EXPECT_TRUE(servidor.Mensagens().empty());
    }
}

TEST(SmtpSender, SettingsThatCannotWorkFailWithoutAConnectionAttempt) {
    PortaSilenciosa testemunha;
    struct Caso {
        const char* nome;
        ContaSmtp conta;
        MensagemEmail mensagem;
    } casos[] = {
        {"TLS without SSL", Conta(testemunha.Porta(), false, true), Mensagem()},
        {"port with letters", Conta(testemunha.Porta()), Mensagem()},
        {"server that would change the URL", Conta(testemunha.Porta()), Mensagem()},
        {"line break in the subject", Conta(testemunha.Porta()), Mensagem()},
    };
    // Turns a port such as 2525 into 2525x, which must be rejected as a whole and not read up to
    // its last digit.
    casos[1].conta.porta += "x";
    // In a URL the slash would end the host and start the path.
    casos[2].conta.servidor = "127.0.0.1/x";
    // Sent as it stands, the CR LF would end the Subject header and make Bcc a header of its own.
    casos[3].mensagem.assunto = "Oi\r\nBcc: outro@exemplo.com";
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const Esperado<> erro = EnviarMensagem(caso.conta, caso.mensagem);
        ASSERT_FALSE(erro);
        EXPECT_FALSE(erro.Motivo().empty());
        EXPECT_FALSE(testemunha.HouveConexao());
    }
    EXPECT_EQ(EnviarMensagem(casos[0].conta, Mensagem()).Motivo(),
              ParaWindows1252("A conexão TLS exige a opção \"Utilizar conexão SSL\""));
}

TEST(SmtpSender, EveryByteOfTheTextSurvivesTheTrip) {
    // Every byte value, bare CR and LF, a dot at a line's start, blanks before line ends, "="
    // and lines far longer than a mail line.
    std::string corpo;
    for (int i = 0; i < 256; ++i) corpo += static_cast<char>(i);
    // In SMTP a line with only a dot ends the message, so a leading dot is doubled on the way and
    // undone on arrival; ".", "..dois" and the final dot exercise that. The text also stops
    // without a line end, and none may be added.
    corpo += "\r\n.\r\n..dois\r\nfim com blanks  \r\n\t\r\nx=y\r\r\n\n" + std::string(500, 'L') +
             "\r\n" + std::string(300, ' ') + "\r\n.";
    ServidorSmtp servidor(OpcoesSmtp{});
    EXPECT_TRUE(Ok(EnviarMensagem(Conta(servidor.Porta()), Mensagem(corpo))));
    const auto recebidas = servidor.Mensagens();
    ASSERT_EQ(recebidas.size(), 1u);
    EXPECT_EQ(recebidas[0].corpo, corpo);
    EXPECT_EQ(recebidas[0].Info("defects"), "0");
    std::size_t inicio = 0;
    // Walks the raw message line by line. The distance from inicio to fim leaves out the CR LF, so
    // 78 counts only what stands before it. The 500 letters must therefore travel in pieces,
    // although corpo above got them back whole.
    while (inicio < recebidas[0].bruto.size()) {
        const std::size_t fim = recebidas[0].bruto.find("\r\n", inicio);
        ASSERT_NE(fim, std::string::npos) << "every line of the message ends with CR LF";
        EXPECT_LE(fim - inicio, 78u);
        inicio = fim + 2;
    }
}

TEST(SmtpSender, AnAttachmentGoesAsAFilePartWithProgress) {
    PastaTemporaria pasta;
    std::string bytes;
    for (int i = 0; i < 300000; ++i) bytes += static_cast<char>((i * 7919) & 0xFF);
    GravarArquivo(pasta / "arquivos.rar", bytes);
    ServidorSmtp servidor(OpcoesSmtp{});
    MensagemEmail m = Mensagem("Segue o pacote.");
    m.anexo = AnexoEmail{pasta / "arquivos.rar", ""};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progresso;
    const auto erro = EnviarMensagem(Conta(servidor.Porta()), m,
                                     [&](std::uint64_t enviados, std::uint64_t total) {
                                         progresso.emplace_back(enviados, total);
                                     });
    EXPECT_TRUE(Ok(erro));
    const auto recebidas = servidor.Mensagens();
    ASSERT_EQ(recebidas.size(), 1u);
    EXPECT_EQ(recebidas[0].corpo, "Segue o pacote.");
    EXPECT_EQ(recebidas[0].anexo, bytes);
    // The name received is the file's own, without its folder.
    EXPECT_EQ(recebidas[0].Info("attach_name"), "arquivos.rar");
    EXPECT_EQ(recebidas[0].Info("content_type"), "multipart/mixed");
    ASSERT_GE(progresso.size(), 2u);
    // Pairs compare by bytes sent first and by total second, so a sorted list means the count
    // never went back.
    EXPECT_TRUE(std::is_sorted(progresso.begin(), progresso.end()));
    EXPECT_EQ(progresso.back().first, progresso.back().second);
    // The total is the message as sent (before the server undoes dot-stuffing).
    EXPECT_GE(progresso.back().second, recebidas[0].bruto.size());

    // The next message of the same run carries no attachment.
    EXPECT_TRUE(Ok(EnviarMensagem(Conta(servidor.Porta()), Mensagem())));
    // The servers keep every message received, so index 1 is the second send; it must be plain
    // text again, with nothing left over from the attachment.
    ASSERT_EQ(servidor.Mensagens().size(), 2u);
    EXPECT_EQ(servidor.Mensagens()[1].Info("content_type"), "text/plain");
    EXPECT_TRUE(servidor.Mensagens()[1].anexo.empty());
}

}  // namespace
}  // namespace tracora
