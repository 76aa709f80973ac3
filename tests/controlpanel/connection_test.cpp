// The connection to the data source the settings name, and the wait for it that starts every
// click of the Conectar button.
#include <gtest/gtest.h>

#include <stop_token>

#include "controlpanel/panel_fixture.h"

namespace tracora::teste {
namespace {

// Checks how PainelControle opens and reopens its connection, and how a click keeps trying until a
// connection succeeds or a stop is requested. The first two tests call Reconectar directly with a
// callback that supplies the data source name. The others click through a Sessao, whose hook runs
// before each attempt and can stop the wait, correct the name or throw. The tables are rebuilt
// before each test, so one that drops a table leaves nothing behind for the next.
class Conexao : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { Sqlite::Preparar(); }
    void SetUp() override { Sqlite::Executar(DadosPainel()); }

    // The log's lines after its creation header.
    std::vector<std::string> LinhasDoLog() const {
        // Only text ended by CRLF counts as a line. The first two lines are the header, so a log
        // of four lines yields the last two.
        std::vector<std::string> linhas;
        const std::string log = LerArquivo(trabalho / "transfer.log");
        for (std::size_t i = 0, fim; (fim = log.find("\r\n", i)) != std::string::npos; i = fim + 2)
            linhas.push_back(log.substr(i, fim - i));
        if (linhas.size() >= 2) linhas.erase(linhas.begin(), linhas.begin() + 2);
        return linhas;
    }

    PastaTemporaria pasta;
    // Built from pasta, so it must stay declared after it. Only the path is formed here, which
    // lets a test put a plain file in its place.
    std::filesystem::path trabalho = pasta / "TRACORA";
};

TEST_F(Conexao, EmptyOrUnknownDataSourceDoesNotConnect) {
    struct Caso {
        const char* fonte;
        const char* trecho;  // of the reason kept for diagnostics
    } casos[] = {{"", "Nenhuma fonte de dados ODBC"}, {"NaoExiste", "[IM002]"}};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.fonte);
        ObservadorGravador observador;
        PainelControle painel([&] { return std::string(caso.fonte); }, observador);
        EXPECT_FALSE(painel.Reconectar());
        EXPECT_FALSE(painel.ConexaoAberta());
        EXPECT_NE(painel.UltimoErro().find(caso.trecho), std::string::npos) << painel.UltimoErro();
        EXPECT_TRUE(observador.eventos.empty());  // no message: the caller retries
    }
}

TEST_F(Conexao, DataSourceIsReadAtEveryConnection) {
    std::vector<std::string> fontes = {"", "NaoExiste", OdbcTeste::kDsnSqlite, ""};
    std::size_t lidas = 0;
    ObservadorGravador observador;
    // Each Reconectar must ask for the name exactly once: four calls use up the four entries, and
    // a fifth read would throw from at().
    PainelControle painel([&] { return fontes.at(lidas++); }, observador);
    EXPECT_FALSE(painel.Reconectar());
    EXPECT_FALSE(painel.Reconectar());
    EXPECT_TRUE(painel.Reconectar());
    EXPECT_TRUE(painel.ConexaoAberta());
    EXPECT_FALSE(painel.Reconectar());  // the open connection was closed before the new name failed
    EXPECT_FALSE(painel.ConexaoAberta());
    EXPECT_EQ(lidas, 4u);
}

TEST_F(Conexao, ClickKeepsRetryingUntilStoppedAndThenDoesNothing) {
    Sessao s("", trabalho);
    std::stop_source parada;
    s.aoReiniciar = [&](int tentativa) {
        // The stop arrives before the third reconnect, which still runs and fails. The wait ends
        // after it, so the count is 3.
        if (tentativa == 3) parada.request_stop();
    };
    EXPECT_FALSE(s.Clicar("joao", "s3nha", parada.get_token()));
    EXPECT_EQ(s.reinicios, 3);
    EXPECT_TRUE(s.observador.eventos.empty());
    EXPECT_EQ(s.painel.Estado(), EstadoLogin::Desconectado);
    // The reason is logged once for the whole wait, not once an attempt.
    EXPECT_EQ(LinhasDoLog(), (std::vector<std::string>{
                                 Cp("Não foi possível conectar-se ao Painel de Controle."),
                                 Cp("    Motivo: Nenhuma fonte de dados ODBC foi informada.")}));

    // A stop that came first ends the click before any attempt.
    EXPECT_FALSE(s.Clicar(parada.get_token()));
    EXPECT_EQ(s.reinicios, 3);
}

TEST_F(Conexao, ClickLogsInOnceTheDataSourceAnswers) {
    Sessao s("", trabalho);
    // The hook runs before Reconectar within the same attempt, so attempts 1 and 2 see the empty
    // name and attempt 3 already connects.
    s.aoReiniciar = [&](int tentativa) {
        if (tentativa == 3)
            s.fonte = OdbcTeste::kDsnSqlite;  // the settings were corrected meanwhile
    };
    ASSERT_TRUE(s.Clicar("joao", "s3nha"));
    EXPECT_EQ(s.reinicios, 3);
    EXPECT_EQ(s.painel.Estado(), EstadoLogin::Conectado);
}

TEST_F(Conexao, ResetThatThrowsCountsAsFailed) {
    Sessao s(OdbcTeste::kDsnSqlite, trabalho);
    s.aoReiniciar = [](int tentativa) {
        // Thrown after the attempt was counted but before it reconnects. The click must survive it
        // and connect on attempt 2.
        if (tentativa == 1) throw std::runtime_error("record sets could not be made");
    };
    ASSERT_TRUE(s.Clicar("joao", "s3nha"));
    EXPECT_EQ(s.reinicios, 2);
    EXPECT_EQ(s.painel.Estado(), EstadoLogin::Conectado);
}

TEST_F(Conexao, UnwritableLogIsReportedAndTheScheduleStillStarts) {
    // The connection still opens, but the login query fails, which gives the click a reason to
    // log.
    Sqlite::Executar("DROP TABLE trc_imp_despachantes;");
    GravarArquivo(trabalho, "a file where the working folder should be");
    Sessao s(OdbcTeste::kDsnSqlite, trabalho);
    ASSERT_TRUE(s.Clicar("joao", "s3nha"));
    // One message about the log, then the three events of kAgendaLigada.
    ASSERT_EQ(s.observador.eventos.size(), 4u);
    EXPECT_TRUE(s.observador.eventos[0].starts_with("Mensagem Tracora|"))
        << s.observador.eventos[0];
    EXPECT_TRUE(s.observador.eventos[0].ends_with("|Erro"));
    EXPECT_EQ(
        std::vector<std::string>(s.observador.eventos.begin() + 1, s.observador.eventos.end()),
        kAgendaLigada);
    EXPECT_EQ(s.painel.Estado(), EstadoLogin::FalhaConsulta);
}

}  // namespace
}  // namespace tracora::teste
