// The e-mail to the broker's own address when transfers keep failing, and when they work again:
// whole cycles on real parts (a generated Aduvix folder, the SQLite control panel through ODBC,
// pyftpdlib, aiosmtpd), the FTP port one nobody listens on while the cycles must fail.
#include <gtest/gtest.h>

#include "app/programa.h"
#include "common/texto.h"
#include "support/aduvix_folder.h"
#include "support/fakes.h"
#include "support/ftp_server.h"
#include "support/local_settings.h"
#include "support/odbc_databases.h"
#include "support/recording_observer.h"
#include "support/smtp_server.h"
#include "support/stalled_server.h"
#include "support/temp_dir.h"

namespace tracora {
namespace {

namespace fs = std::filesystem;
using namespace teste;

constexpr const char* kConta = "despachante@exemplo.com.br";  // the test settings' own address

// Log and message bodies are compared as Windows-1252 bytes, while the literals in this source are
// UTF-8.
std::string Cp(std::string_view utf8) {
    return ParaWindows1252(utf8);
}

// The FTP server runs from the start, but the settings first name a closed port. A test makes
// transfers work by changing that one setting, which leaves the mail side untouched.
class AlertaFalhas : public ::testing::Test {
  public:
    void SetUp() override {
        OdbcTeste::Instancia();
        GerarAduvixComPainel(tmp / "aduvix", tmp / "painel.sql",
                             "--processos 60 --clientes 8 --hoje 2024-03-10");
        CriarPastaPrograma(tmp / "programa");
        {
            ServidorParado passageiro;  // a port nobody listens on once it is gone
            fechada = passageiro.Porta();
        }
        // Has to come after the block above: before it, fechada is still 0.
        Ajustar(programa);
    }

    // Takes the program as a parameter because the restart test builds a second one that needs the
    // same local settings.
    void Ajustar(Programa& p) {
        AjustarParaServidoresLocais(p.Configuracao(), tmp / "aduvix", fechada, smtp.Porta());
    }
    // Sets the clock to 14:minuto:00 before running, so that the times in the log, the messages
    // and the state can be foretold. Callers pass rising minutes to keep time moving forward.
    ResultadoCiclo Ciclo(Programa& p, int minuto) {
        relogio.Definir({*Data::DeAmd(2024, 3, 10), 14, minuto, 0});
        return p.Enviar({});
    }
    // What reached the broker's own mailbox; the clients' notifications go to their addresses.
    std::vector<MensagemRecebida> Avisos() const {
        std::vector<MensagemRecebida> avisos;
        // The recipient list must be exactly this one address; a message that also went to someone
        // else is not counted.
        for (const auto& m : smtp.Mensagens())
            if (m.Todos("rcpt") == std::vector<std::string>{kConta}) avisos.push_back(m);
        return avisos;
    }
    std::string Log() const { return LerArquivo(tmp / "programa" / "TRACORA" / "transfer.log"); }

    PastaTemporaria tmp;
    RelogioFixo relogio{{*Data::DeAmd(2024, 3, 10), 14, 0, 0}};
    ConexaoSimulada conexao;
    ObservadorGravador observador;
    ServidorFtp ftp{OpcoesFtp{{kUsuarioFtpLocal}, std::nullopt, "normal"}};
    ServidorSmtp smtp{OpcoesSmtp{}};
    int fechada = 0;
    Programa programa{{tmp / "programa", observador, conexao, relogio,
                       Identidade{"maria", "ESCRITORIO"}, tmp / "chave"}};
};

TEST_F(AlertaFalhas, AfterTheSetNumberOfFailuresTheBrokerHearsOnceAndOnceMoreWhenItWorksAgain) {
    // The failures at 14:00 and 14:05 stay below the limit, and the one at 14:10 is the third,
    // which sets off the alert.
    for (const int minuto : {0, 5}) {
        ASSERT_EQ(Ciclo(programa, minuto).desfecho, DesfechoCiclo::Falha);
        EXPECT_TRUE(Avisos().empty()) << minuto;
    }
    const ResultadoCiclo terceira = Ciclo(programa, 10);
    ASSERT_EQ(terceira.desfecho, DesfechoCiclo::Falha);
    ASSERT_EQ(Avisos().size(), 1u);
    const MensagemRecebida alerta = Avisos()[0];
    EXPECT_EQ(alerta.Info("subject"), "Tracora - Falha nos envios");
    EXPECT_EQ(alerta.Info("from_addr"), kConta);
    EXPECT_EQ(alerta.Info("from_name"), "Despachos Modelo");
    EXPECT_EQ(alerta.Info("defects"), "0");
    // The count and the start belong to the whole run of failures: three attempts, the first at
    // 14:00:00, although the message leaves at 14:10.
    for (const std::string& trecho : {Cp("Tentativas seguidas sem sucesso: 3\r\n"),
                                      Cp("Falhando desde: 10/03/2024, às 14:00:00\r\n"),
                                      Cp("Último resultado: Erro ao transferir arquivo(s).\r\n"),
                                      Cp("Último envio com sucesso: nenhum registrado\r\n"),
                                      Cp("Usuário/Computador: maria/ESCRITORIO\r\n")})
        EXPECT_NE(alerta.corpo.find(trecho), std::string::npos) << ParaUtf8(trecho);
    // The log's last 30 lines before the line that says the alert went out, as they stand.
    const std::string log = Log();
    const std::string enviado =
        Cp("    Usuário/Terminal: maria/ESCRITORIO, Aviso de falhas nos envios enviado para "
           "'despachante@exemplo.com.br', às 10/03/2024, às 14:10:00.\r\n");
    // The line about the alert is written after the message is composed, so it is cut off here to
    // get the log as the message saw it.
    ASSERT_TRUE(log.ends_with(enviado)) << ParaUtf8(log.substr(log.size() - 300));
    const std::string antes = log.substr(0, log.size() - enviado.size());
    std::size_t inicio = antes.size();
    // Steps back one line per pass. Starting the search 3 before the current start skips the line
    // end just ahead of it, and adding 2 lands on the first character of the line. For
    // "a\r\nb\r\n", size 6, the search from 3 finds 1 and gives 3, the start of "b". The log must
    // hold more than 30 lines for this to work.
    for (int i = 0; i < 30; ++i) inicio = antes.rfind("\r\n", inicio - 3) + 2;
    const std::string ultimas = antes.substr(inicio);
    EXPECT_NE(alerta.corpo.find(ultimas), std::string::npos) << ParaUtf8(alerta.corpo);
    // The excerpt has to carry the cause, or the message would tell the broker nothing useful
    // about the failure.
    EXPECT_NE(ultimas.find(Cp("Erro ao conectar-se ao FTP")), std::string::npos);
    EXPECT_EQ(alerta.corpo.find(">>> Arquivo criado"), std::string::npos) << "only the last 30";
    ASSERT_TRUE(terceira.estado);
    // This flag in the state is what keeps the later failures of the same run silent.
    EXPECT_TRUE(terceira.estado->alertaEnviado);
    EXPECT_EQ(terceira.estado->inicioFalhas, "2024-03-10T14:00:00");

    // More failures: the broker knows already.
    ASSERT_EQ(Ciclo(programa, 15).desfecho, DesfechoCiclo::Falha);
    EXPECT_EQ(Avisos().size(), 1u);

    // Now the port of the server that has been listening all along; the next cycle can deliver its
    // files.
    programa.Configuracao().Alterar(
        [&](Configuracoes& c) { c.portaFtp = std::to_string(ftp.Porta()); });
    const ResultadoCiclo sucesso = Ciclo(programa, 20);
    ASSERT_EQ(sucesso.desfecho, DesfechoCiclo::Sucesso) << ParaUtf8(Log());
    ASSERT_EQ(Avisos().size(), 2u);
    const MensagemRecebida volta = Avisos()[1];
    EXPECT_EQ(volta.Info("subject"), "Tracora - Envios normalizados");
    EXPECT_NE(volta.corpo.find(Cp("Envio com sucesso: 10/03/2024, às 14:20:00\r\n")),
              std::string::npos)
        << ParaUtf8(volta.corpo);
    // The recovery message still names the start of the run, although the state returned by the
    // same cycle has it cleared, as checked below.
    EXPECT_NE(volta.corpo.find(Cp("Falhando desde: 10/03/2024, às 14:00:00\r\n")),
              std::string::npos);
    EXPECT_NE(Log().find(Cp(", Aviso de envios normalizados enviado para "
                            "'despachante@exemplo.com.br', às 10/03/2024, às 14:20:00.")),
              std::string::npos);
    ASSERT_TRUE(sucesso.estado);
    // With flag and start cleared, a later failure begins a new run instead of continuing this
    // one.
    EXPECT_FALSE(sucesso.estado->alertaEnviado);
    EXPECT_EQ(sucesso.estado->inicioFalhas, "");

    // A second success in a row has no failures to close, so no further message goes out.
    ASSERT_EQ(Ciclo(programa, 25).desfecho, DesfechoCiclo::Sucesso);
    EXPECT_EQ(Avisos().size(), 2u);
}

TEST_F(AlertaFalhas, AnAlertTheMailServerCouldNotTakeGoesOutWithTheNextCycleAfterARestart) {
    programa.Configuracao().Alterar([&](Configuracoes& c) {
        // A limit of 1 makes the alert due at the first failure, and the closed mail port makes
        // its delivery fail as well.
        c.alertaFalhasSeguidas = 1;
        c.portaSmtp = std::to_string(fechada);
    });
    const ResultadoCiclo primeira = Ciclo(programa, 0);
    ASSERT_EQ(primeira.desfecho, DesfechoCiclo::Falha);
    EXPECT_EQ(primeira.texto, "Erro ao transferir arquivo(s).");  // the alert changes nothing
    ASSERT_TRUE(primeira.estado);
    // An alert that was not delivered does not count as sent, so it remains due.
    EXPECT_FALSE(primeira.estado->alertaEnviado);
    const std::string log = Log();
    EXPECT_NE(log.find(Cp(", Aviso de falhas nos envios não enviado para "
                          "'despachante@exemplo.com.br' (Erro ")),
              std::string::npos)
        << ParaUtf8(log);
    // The start and the end of the line are checked apart because the error text between them is
    // not fixed here.
    EXPECT_TRUE(
        log.ends_with(Cp("); nova tentativa no próximo envio, às 10/03/2024, às "
                         "14:00:00.\r\n")))
        << ParaUtf8(log);

    // The program starts again with the mail server back: the state file remembers the debt.
    Programa reiniciado{{tmp / "programa", observador, conexao, relogio,
                         Identidade{"maria", "ESCRITORIO"}, tmp / "chave"}};
    // Points the new program at the live mail server, where the first one had the closed port.
    Ajustar(reiniciado);
    // The limit has to be 1 again: with the three failures needed in the first test, a count of 2
    // would stay silent.
    reiniciado.Configuracao().Alterar([](Configuracoes& c) { c.alertaFalhasSeguidas = 1; });
    ASSERT_EQ(Ciclo(reiniciado, 5).desfecho, DesfechoCiclo::Falha);
    ASSERT_EQ(Avisos().size(), 1u);
    // One failure from each program: the count went on from 1 to 2 across the restart, and the
    // start stayed at 14:00.
    EXPECT_NE(Avisos()[0].corpo.find(Cp("Tentativas seguidas sem sucesso: 2\r\n")),
              std::string::npos);
    EXPECT_NE(Avisos()[0].corpo.find(Cp("Falhando desde: 10/03/2024, às 14:00:00\r\n")),
              std::string::npos);
}

TEST_F(AlertaFalhas, NoAlertWhenTurnedOffOrWithoutTheBrokersOwnAddress) {
    // A limit of 0 turns alerts off even with a valid address. The other two cases have an alert
    // due at once but nowhere to send it, and an address of blanks counts as none.
    const struct {
        const char* nome;
        int falhas;
        const char* conta;
    } casos[] = {{"turned off", 0, kConta}, {"no address", 1, ""}, {"blank address", 1, "  "}};
    int minuto = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Both values are set each time because the settings carry over from one case to the next.
        programa.Configuracao().Alterar([&](Configuracoes& v) {
            v.alertaFalhasSeguidas = c.falhas;
            v.contaEmail = c.conta;
        });
        const ResultadoCiclo r = Ciclo(programa, minuto += 5);
        ASSERT_EQ(r.desfecho, DesfechoCiclo::Falha);
        ASSERT_TRUE(r.estado);
        EXPECT_FALSE(r.estado->alertaEnviado);
        // Looks at the whole mailbox and not just Avisos, so a message to any other recipient
        // would fail too.
        EXPECT_TRUE(smtp.Mensagens().empty());
        // "Aviso de" begins the log text for a sent alert as well as for an undelivered one, so
        // its absence means neither was recorded.
        EXPECT_EQ(Log().find("Aviso de"), std::string::npos);
    }
    // With its address back the same run of failures is reported at its next cycle.
    programa.Configuracao().Alterar([](Configuracoes& v) { v.contaEmail = kConta; });
    // The limit is still 1 from the last case. The three silent failures were counted all the
    // same, which makes this one the fourth.
    ASSERT_EQ(Ciclo(programa, 30).desfecho, DesfechoCiclo::Falha);
    ASSERT_EQ(Avisos().size(), 1u);
    EXPECT_NE(Avisos()[0].corpo.find(Cp("Tentativas seguidas sem sucesso: 4\r\n")),
              std::string::npos);
}

}  // namespace
}  // namespace tracora
