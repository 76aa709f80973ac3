/*
 * Sends client notifications through EnviarEmailCliente to SMTP servers on the local machine, then
 * checks the message as received and the log line that a failed send leaves. The fixture's Enviar
 * brings together the settings, one client, a newly opened log, a fake online check, a fixed clock
 * and the envio state. That state lasts between the calls of one test: a server failure noted in
 * it stops later sends, so a test that changes servers has to reset it. Silent ports show that
 * some failures end the send before it connects.
 */
#include "mail/envio_notificacoes.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/texto.h"
#include "support/fakes.h"
#include "support/server_process.h"
#include "support/smtp_server.h"
#include "support/stalled_server.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "support/windows1252.h"

namespace tracora {
namespace {

using teste::CertificadosTeste;
using teste::ConfiarCaTeste;
using teste::LerArquivo;
using teste::OpcoesSmtp;
using teste::PastaTemporaria;
using teste::PortaSilenciosa;
using teste::ServidorParado;
using teste::ServidorSmtp;
using teste::TlsSmtp;

const Momento kAgora{*Data::DeAmd(2024, 3, 10), 14, 5, 9};
const Identidade kId{"maria", "ESCRITORIO1"};

// The machine's online check cannot be switched off in a test: this one answers as told and
// counts the questions.
struct ConexaoFixa final : VerificadorConexao {
    bool online = true;
    int perguntas = 0;
    bool Conectado() override {
        ++perguntas;
        return online;
    }
};

// The values have blanks around them, so the server is reached and the headers match only if the
// code under test trims them. SSL, TLS and login are left unset for the tests that need them, and
// mensagem keeps its default text.
Configuracoes ConfiguracoesSmtp(int porta) {
    Configuracoes cfg;
    cfg.smtp = " 127.0.0.1 ";
    cfg.portaSmtp = " " + std::to_string(porta) + " ";
    cfg.contaEmail = "  despacho@exemplo.com.br ";
    cfg.nomeEmail = Cp(" Despachos São João ");
    cfg.assunto = Cp(" Tracora Atualizado – ação ");
    return cfg;
}

LinhaCliente Cliente(std::string email) {
    LinhaCliente c;
    c.nome = "CLIENTE";
    c.email = std::move(email);
    return c;
}

class ClientNotification : public ::testing::Test {
  protected:
    PastaTemporaria pasta;
    ConexaoFixa conexao;
    teste::RelogioFixo relogio{kAgora};
    const std::string despachante = Cp("Despachante Aduaneiro Três Ltda");

    EnvioNotificacoes envio;  // one transfer's notifications

    // Opens the log anew for each send and lets it go on return, so LinhasLog reads finished
    // content. Later sends append, which makes the last line the newest one.
    bool Enviar(const Configuracoes& cfg, const LinhaCliente& cliente) {
        ArquivoLog log = ArquivoLog::Abrir(pasta.Caminho(), kAgora, kId);
        return EnviarEmailCliente(cfg, cliente, despachante, log, conexao, relogio, envio);
    }
    // The lines written after the log's creation header.
    std::vector<std::string> LinhasLog() const {
        // Splitting at LF leaves the CR on each line, which is why the expected lines end in \r.
        std::istringstream texto(LerArquivo(pasta / "transfer.log"));
        std::vector<std::string> linhas;
        for (std::string linha; std::getline(texto, linha);) linhas.push_back(linha);
        // The two lines skipped are the creation line and its rule. The size test also keeps
        // begin() + 2 from passing the end of a shorter log.
        return linhas.size() > 2 ? std::vector<std::string>(linhas.begin() + 2, linhas.end())
                                 : std::vector<std::string>{};
    }
};

TEST_F(ClientNotification, SendsTheTextByteForByteWithEncodedHeaders) {
    ServidorSmtp servidor(OpcoesSmtp{});
    EXPECT_TRUE(Enviar(ConfiguracoesSmtp(servidor.Porta()), Cliente("  cliente@exemplo.com.br  ")));
    EXPECT_TRUE(LinhasLog().empty());
    const auto recebidas = servidor.Mensagens();
    ASSERT_EQ(recebidas.size(), 1u);
    const auto& m = recebidas[0];
    // The untouched mensagem yields two lines of text and seven more line breaks; the closing
    // lines are set off by pairs of bare CR. Those have to arrive as they are, neither dropped nor
    // turned into CR LF.
    const std::string esperado =
        Cp("As informações relativas aos seus processos foram\r\natualizadas na internet.\r\n") +
        "\r\n\r\n\r\n\r\n\r\n\r\n\r\n" + "\r\r" +
        Cp("Despachante: Despachante Aduaneiro Três Ltda") + "\r\r" +
        Cp("Processos atualizados em 10/03/2024, às 14:05:09.");
    EXPECT_EQ(m.corpo, esperado);
    EXPECT_EQ(m.Info("text_charset"), "windows-1252");
    // Headers as an independent reader decodes them (UTF-8 here).
    EXPECT_EQ(m.Info("subject"), "Tracora Atualizado – ação");
    EXPECT_EQ(m.Info("from_name"), "Despachos São João");
    EXPECT_EQ(m.Info("from_addr"), "despacho@exemplo.com.br");
    EXPECT_EQ(m.Info("mail_from"), "despacho@exemplo.com.br");
    EXPECT_EQ(m.Todos("rcpt"), std::vector<std::string>{"cliente@exemplo.com.br"});
    EXPECT_EQ(m.Info("to"), "cliente@exemplo.com.br");
    // Compared only up to the time of day; the zone offset that follows it is left open.
    EXPECT_EQ(m.Info("date").rfind("Sun, 10 Mar 2024 14:05:09 ", 0), 0u) << m.Info("date");
    EXPECT_NE(m.Info("message-id").find("@exemplo.com.br>"), std::string::npos);
    EXPECT_EQ(m.Info("mime-version"), "1.0");
    EXPECT_EQ(m.Info("x-priority"), "");  // normal priority
    EXPECT_EQ(m.Info("defects"), "0");
}

TEST(NotificationBody, CarriesTheBoxTextAsTheUserLeftIt) {
    // The box's text split at its line breaks, as the desktop hands it over.
    const struct {
        // Pieces are joined with CR LF between them, so n pieces give n - 1 breaks: two empty
        // pieces make one break, a single empty piece makes none. No further break is added before
        // the Despachante line.
        std::vector<std::string> pecas;
        std::string inicio;
    } casos[] = {
        {{"Linha 1", "Linha 2", ""}, "Linha 1\r\nLinha 2\r\n"},  // ends with a break
        {{"Linha 1", "Linha 2"}, "Linha 1\r\nLinha 2"},          // the user removed the last one
        {{""}, ""},                                              // an emptied box
        {{"", ""}, "\r\n"},                                      // one line break only
    };
    for (const auto& c : casos) {
        Configuracoes cfg;
        cfg.mensagem = c.pecas;
        EXPECT_EQ(CorpoNotificacao(cfg.TextoMensagem(), "D", kAgora),
                  c.inicio + Cp("\r\rDespachante: D\r\rProcessos atualizados em 10/03/2024, às "
                                "14:05:09."));
    }
}

// Comma and semicolon both separate addresses. The server sees three recipients on one message,
// and the To header lists them with a comma and a blank in between.
TEST_F(ClientNotification, SeveralAddressesInOneEmailGetOneMessage) {
    ServidorSmtp servidor(OpcoesSmtp{});
    EXPECT_TRUE(Enviar(ConfiguracoesSmtp(servidor.Porta()),
                       Cliente("a@exemplo.com.br, b@exemplo.com.br;c@exemplo.com.br")));
    const auto recebidas = servidor.Mensagens();
    ASSERT_EQ(recebidas.size(), 1u);
    EXPECT_EQ(
        recebidas[0].Todos("rcpt"),
        (std::vector<std::string>{"a@exemplo.com.br", "b@exemplo.com.br", "c@exemplo.com.br"}));
    EXPECT_EQ(recebidas[0].Info("to"), "a@exemplo.com.br, b@exemplo.com.br, c@exemplo.com.br");
}

// A comma inside quotes belongs to the name, so "Silva, J." stays one entry. The envelope takes
// the bare address from between the angle brackets, and an address without a name is read back
// with nothing before the bar.
TEST_F(ClientNotification, AddressesWithNamesKeepTheNamesInToAndTheEnvelopeGetsTheAddresses) {
    ServidorSmtp servidor(OpcoesSmtp{});
    EXPECT_TRUE(Enviar(ConfiguracoesSmtp(servidor.Porta()),
                       Cliente(Cp(" Cliente Cem <cliente@empresa.com.br>, \"Silva, J.\" "
                                  "<j@x.com.br> ;k@y.com.br,João da Silva <joao@z.com.br> "))));
    EXPECT_TRUE(LinhasLog().empty());
    const auto recebidas = servidor.Mensagens();
    ASSERT_EQ(recebidas.size(), 1u);
    EXPECT_EQ(recebidas[0].Todos("rcpt"),
              (std::vector<std::string>{"cliente@empresa.com.br", "j@x.com.br", "k@y.com.br",
                                        "joao@z.com.br"}));
    // As the e-mail package reads the To header: every name back, decoded.
    EXPECT_EQ(
        recebidas[0].Todos("to_addr"),
        (std::vector<std::string>{"Cliente Cem|cliente@empresa.com.br", "Silva, J.|j@x.com.br",
                                  "|k@y.com.br", "João da Silva|joao@z.com.br"}));
    EXPECT_EQ(recebidas[0].Info("defects"), "0");
}

// One bad entry rejects the whole list, even when the entry before it is well formed. In the first
// list the unquoted comma cuts "Silva" off as an entry with no address; the second lacks a closing
// bracket and the third has a doubled @.
TEST_F(ClientNotification, AMalformedAddressInTheListSendsNothingAndIsLogged) {
    PortaSilenciosa testemunha;
    for (const char* lista :
         {"Silva, J. <j@x.com.br>", "a@x.com.br, Nome <b@y.com.br", "a@x.com.br; dois@@y.com.br"}) {
        SCOPED_TRACE(lista);
        EXPECT_FALSE(Enviar(ConfiguracoesSmtp(testemunha.Porta()), Cliente(lista)));
        EXPECT_FALSE(testemunha.HouveConexao());
        ASSERT_FALSE(LinhasLog().empty());
        const std::string linha = LinhasLog().back();
        const std::string inicio = std::string(22, ' ') + "Problemas ao enviar a mensagem para '" +
                                   lista + Cp("' (Erro Endereço do destinatário inválido: '");
        // Only the start and the end are compared, because the entry quoted between them differs
        // from list to list.
        EXPECT_EQ(linha.rfind(inicio, 0), 0u) << linha;
        EXPECT_TRUE(linha.ends_with("').\r")) << linha;
    }
}

TEST_F(ClientNotification, LogsInWithAuthLoginOverStartTls) {
    // Must exist before the send, or the server's certificate, which comes from the test CA, would
    // be refused.
    ConfiarCaTeste confiar(CertificadosTeste::Compartilhados());
    OpcoesSmtp opcoes;
    opcoes.tls = TlsSmtp::StartTls;
    opcoes.certificado = CertificadosTeste::Compartilhados().Certificado();
    opcoes.chave = CertificadosTeste::Compartilhados().Chave();
    opcoes.usuarios = {"despacho:segredo"};
    ServidorSmtp servidor(opcoes);
    Configuracoes cfg = ConfiguracoesSmtp(servidor.Porta());
    // The server knows both values without blanks, so the login succeeds only if user and password
    // are trimmed.
    cfg.usuarioEmail = " despacho ";
    cfg.senhaEmail = " segredo ";
    // STARTTLS needs both options: SSL alone means TLS from the first byte, and TLS alone is
    // refused.
    cfg.conexaoSsl = cfg.conexaoTls = true;
    EXPECT_TRUE(Enviar(cfg, Cliente("cliente@exemplo.com.br")));
    ASSERT_EQ(servidor.Mensagens().size(), 1u);
    EXPECT_EQ(servidor.Mensagens()[0].Info("tls"), "starttls");
    EXPECT_EQ(servidor.Mensagens()[0].Info("auth_user"), "despacho");
    EXPECT_EQ(servidor.Mensagens()[0].Info("auth_mechanism"), "LOGIN");
}

TEST_F(ClientNotification, OfflineWritesItsLineAndConnectsToNothing) {
    PortaSilenciosa testemunha;
    conexao.online = false;
    EXPECT_FALSE(
        Enviar(ConfiguracoesSmtp(testemunha.Porta()), Cliente(" o'cliente@exemplo.com.br ")));
    EXPECT_FALSE(testemunha.HouveConexao());
    EXPECT_EQ(conexao.perguntas, 1);
    // Compares every line after the header, so exactly one is allowed. The address is quoted as
    // stored, with its blanks kept and its apostrophe doubled.
    EXPECT_EQ(LinhasLog(),
              std::vector<std::string>{
                  std::string(22, ' ') +
                  Cp("Conexão com a Internet não disponível. Não foi possível enviar a mensagem "
                     "para ' o''cliente@exemplo.com.br '.\r")});
}

TEST_F(ClientNotification, AFailureWritesItsLineWithTheReason) {
    OpcoesSmtp opcoes;
    opcoes.recusados = {"recusado@exemplo.com.br"};
    ServidorSmtp servidor(opcoes);
    EXPECT_FALSE(Enviar(ConfiguracoesSmtp(servidor.Porta()), Cliente(" recusado@exemplo.com.br ")));
    const auto linhas = LinhasLog();
    ASSERT_EQ(linhas.size(), 1u);
    const std::string inicio =
        std::string(22, ' ') +
        "Problemas ao enviar a mensagem para ' recusado@exemplo.com.br ' (Erro ";
    EXPECT_EQ(linhas[0].rfind(inicio, 0), 0u) << linhas[0];
    // The search starts after the prefix, so the 550 has to come from the reason, which carries
    // the server's reply code.
    EXPECT_NE(linhas[0].find("550", inicio.size()), std::string::npos) << linhas[0];
    EXPECT_EQ(linhas[0].substr(linhas[0].size() - 3), ").\r");
}

TEST_F(ClientNotification, AFailedServerIsNotTriedAgainARefusedRecipientIs) {
    const std::string falha = std::string(22, ' ') + "Problemas ao enviar a mensagem para ";
    // A server that accepts and never answers, and one that greets and then stalls: the first
    // client waits for it once; the next ones get their line without a connection.
    for (const char* saudacao : {"", "220 pronto\r\n"}) {
        SCOPED_TRACE(saudacao);
        ServidorParado parado(saudacao);
        // Clears what the previous server left: with servidorOk still false, the first send of
        // this round would be skipped.
        envio = {};
        // Keeps a server that never answers from holding the test for the default wait.
        envio.esperaConexao = std::chrono::milliseconds(1500);
        EXPECT_FALSE(Enviar(ConfiguracoesSmtp(parado.Porta()), Cliente("a@exemplo.com.br")));
        EXPECT_FALSE(envio.servidorOk);
        EXPECT_EQ(LinhasLog().back().rfind(falha + "'a@exemplo.com.br' (Erro ", 0), 0u)
            << LinhasLog().back();
        EXPECT_NE(LinhasLog().back().find("timed out"), std::string::npos) << LinhasLog().back();
        EXPECT_FALSE(Enviar(ConfiguracoesSmtp(parado.Porta()), Cliente("b@exemplo.com.br")));
        EXPECT_EQ(LinhasLog().back(), falha + "'b@exemplo.com.br' (Erro " +
                                          Cp("Não tentado: o servidor de e-mail falhou num envio "
                                             "anterior desta transferência).\r"));
        // Two sends but one connection: the second got its line from the remembered failure alone.
        EXPECT_EQ(parado.Conexoes(), 1);
    }
    // A recipient the server refuses fails that client alone.
    OpcoesSmtp opcoes;
    opcoes.recusados = {"recusado@exemplo.com.br"};
    ServidorSmtp servidor(opcoes);
    // Puts back both servidorOk and the default wait before turning to a working server.
    envio = {};
    EXPECT_FALSE(Enviar(ConfiguracoesSmtp(servidor.Porta()), Cliente("recusado@exemplo.com.br")));
    // A refusal of one recipient says nothing about the server, so the flag stays true and the
    // next client is served.
    EXPECT_TRUE(envio.servidorOk);
    EXPECT_TRUE(Enviar(ConfiguracoesSmtp(servidor.Porta()), Cliente("cliente@exemplo.com.br")));
    EXPECT_EQ(servidor.Mensagens().size(), 1u);
}

TEST_F(ClientNotification, SettingsThatCannotWorkAreLoggedWithoutConnecting) {
    PortaSilenciosa testemunha;
    struct Caso {
        const char* nome;
        void (*alterar)(Configuracoes&);
        std::string erro;
    } casos[] = {
        {"TLS without SSL", [](Configuracoes& c) { c.conexaoTls = true; },
         Cp("A conexão TLS exige a opção \"Utilizar conexão SSL\"")},
        {"line break in the subject",
         [](Configuracoes& c) { c.assunto = "Oi\r\nBcc: x@exemplo.com"; },
         Cp("O assunto contém quebra de linha")},
        {"line break in the sender name", [](Configuracoes& c) { c.nomeEmail = "Nome\nX"; },
         Cp("O nome do remetente contém quebra de linha")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Starts each case from working settings, so its one change is what makes the send fail.
        Configuracoes cfg = ConfiguracoesSmtp(testemunha.Porta());
        caso.alterar(cfg);
        EXPECT_FALSE(Enviar(cfg, Cliente("cliente@exemplo.com.br")));
        EXPECT_FALSE(testemunha.HouveConexao());
        // The cases share one envio, so finding each case's own reason also shows that a bad
        // setting is not remembered as a server failure; otherwise the second case would read "Não
        // tentado".
        EXPECT_EQ(LinhasLog().back(),
                  std::string(22, ' ') +
                      "Problemas ao enviar a mensagem para 'cliente@exemplo.com.br' (Erro " +
                      caso.erro + ").\r");
    }
}

}  // namespace
}  // namespace tracora
