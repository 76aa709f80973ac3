// A control panel that cannot be used as it stands: a SQLite file that is damaged, empty, random
// or missing, or held locked by another program. Each failure is logged with the driver's own
// reason, a missing file is never created, and no wait outlasts the deadline it was given.
#include <gtest/gtest.h>

#include <chrono>

#include "controlpanel/panel_fixture.h"
#include "support/sqlite_lock.h"

namespace tracora::teste {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using std::chrono::steady_clock;

// The log's lines after its creation header.
std::vector<std::string> LinhasDoLog(const fs::path& trabalho) {
    std::vector<std::string> linhas;
    const std::string log = LerArquivo(trabalho / "transfer.log");
    for (std::size_t i = 0, fim; (fim = log.find("\r\n", i)) != std::string::npos; i = fim + 2)
        linhas.push_back(log.substr(i, fim - i));
    if (linhas.size() >= 2) linhas.erase(linhas.begin(), linhas.begin() + 2);
    return linhas;
}

class ArquivoPainel : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { Sqlite::Preparar(); }
    // A case before may have left the file damaged.
    void SetUp() override {
        fs::remove(banco);
        Sqlite::Executar(DadosPainel());
    }

    fs::path banco = OdbcTeste::Instancia().BancoSqlite();
    PastaTemporaria pasta;
};

TEST_F(ArquivoPainel, DamagedEmptyOrRandomFileFailsTheLoginWithTheDriversReasonLogged) {
    const std::string bom = LerArquivo(banco);
    ASSERT_GT(bom.size(), 1024u);
    std::string aleatorio(4096, '\0');
    std::uint32_t x = 2463534242u;  // a fixed xorshift sequence: the same bytes at every run
    for (char& c : aleatorio) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    const struct {
        const char* caso;
        std::string bytes;
        const char* motivo;  // part of the driver's reason
    } casos[] = {
        // The header survives, the schema page behind it does not.
        {"damaged", bom.substr(0, 100) + std::string(bom.size() - 100, '\x5a'), "malformed"},
        {"empty", "", "no such table: trc_imp_despachantes"},
        {"random bytes", aleatorio, "file is not a database"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        GravarArquivo(banco, c.bytes);
        const fs::path trabalho = pasta / c.caso;
        Sessao s(OdbcTeste::kDsnSqlite, trabalho);
        ASSERT_TRUE(s.Clicar("joao", "s3nha"));
        EXPECT_EQ(s.painel.Estado(), EstadoLogin::FalhaConsulta);

        const std::vector<std::string> linhas = LinhasDoLog(trabalho);
        ASSERT_EQ(linhas.size(), 2u);
        EXPECT_EQ(linhas[0], Cp("Não foi possível conetar-se. Verifique as configurações."));
        EXPECT_TRUE(linhas[1].starts_with("    Motivo: ")) << linhas[1];
        EXPECT_NE(linhas[1].find(c.motivo), std::string::npos) << linhas[1];
        EXPECT_EQ(LerArquivo(banco), c.bytes) << "the panel's file is only read";
    }
}

TEST_F(ArquivoPainel, MissingFileIsNeverCreatedAndTheReasonIsLoggedOnce) {
    fs::remove(banco);
    const fs::path trabalho = pasta / "TRACORA";
    Sessao s(OdbcTeste::kDsnSqlite, trabalho);
    std::stop_source parada;
    s.aoReiniciar = [&](int tentativa) {
        if (tentativa == 3) parada.request_stop();
    };
    EXPECT_FALSE(s.Clicar("joao", "s3nha", parada.get_token()));
    EXPECT_EQ(s.reinicios, 3);
    EXPECT_FALSE(fs::exists(banco));

    const std::vector<std::string> linhas = LinhasDoLog(trabalho);
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[0], Cp("Não foi possível conectar-se ao Painel de Controle."));
    EXPECT_EQ(linhas[1], "    Motivo: " + s.painel.ErroConexao());
    EXPECT_NE(linhas[1].find(std::string("'") + OdbcTeste::kDsnSqlite + "'"), std::string::npos)
        << linhas[1];

    // Once the file is back, the next click logs in.
    Sqlite::Executar(DadosPainel());
    ASSERT_TRUE(s.Clicar());
    EXPECT_EQ(s.painel.Estado(), EstadoLogin::Conectado);
    EXPECT_TRUE(s.painel.ErroConexao().empty());
}

// The data source waits 5 s for a locked file at each step (its Timeout): three steps would take
// 15 s. With a deadline of 2 s, every step ends by it.
TEST_F(ArquivoPainel, EveryWaitForALockedFileEndsByTheDeadline) {
    ObservadorGravador observador;
    PainelControle painel([] { return std::string(OdbcTeste::kDsnSqlite); }, observador);
    {
        const TravaSqlite trava(banco);
        const auto inicio = steady_clock::now();
        painel.DefinirPrazo(inicio + seconds(2));
        if (painel.Reconectar()) {
            EXPECT_THROW(painel.AbrirDespachante("joao", "s3nha"), odbc::Erro);
            EXPECT_NE(painel.UltimoErro().find("database is locked"), std::string::npos)
                << painel.UltimoErro();
        }
        // Past the deadline a call fails at once, without asking the driver.
        EXPECT_FALSE(painel.Reconectar());
        EXPECT_NE(painel.ErroConexao().find("o tempo de espera pelo banco de dados terminou"),
                  std::string::npos)
            << painel.ErroConexao();
        EXPECT_LT(steady_clock::now() - inicio, seconds(6));
    }
    // Without a deadline and without the lock, the same panel answers.
    painel.DefinirPrazo({});
    ASSERT_TRUE(painel.Reconectar()) << painel.ErroConexao();
    EXPECT_TRUE(painel.AbrirDespachante("joao", "s3nha"));
}

// The keywords and attributes added for SQLite are harmless elsewhere: with a deadline, both
// databases log in and list the clients as without one.
template <class Banco>
class PrazoPainel : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { Banco::Preparar(); }
    void SetUp() override { Banco::Executar(DadosPainel()); }
    PastaTemporaria pasta;
};

TYPED_TEST_SUITE(PrazoPainel, Bancos, NomesBancos);

TYPED_TEST(PrazoPainel, ADistantDeadlineChangesNothing) {
    Sessao s(TypeParam::Dsn(), this->pasta / "TRACORA");
    s.painel.DefinirPrazo(steady_clock::now() + seconds(120));
    ASSERT_TRUE(s.Clicar("joao", "s3nha"));
    EXPECT_EQ(s.painel.Estado(), EstadoLogin::Conectado) << s.painel.UltimoErro();
    EXPECT_EQ(s.painel.Clientes().size(), 3u);
    EXPECT_TRUE(s.painel.UltimoErro().empty()) << s.painel.UltimoErro();
}

}  // namespace
}  // namespace tracora::teste
