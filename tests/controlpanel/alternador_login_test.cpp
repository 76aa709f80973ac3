// The Conectar button and the client list against real databases: SQLite through its ODBC driver
// and a MariaDB server, with the same cases on both.
#include <gtest/gtest.h>

#include "controlpanel/panel_fixture.h"
#include "log/arquivo_log.h"

namespace tracora::teste {
namespace {

// Banco supplies the database through static functions: Preparar, Executar and Dsn here, Consultar
// in one test. gtest runs every typed test once for each type in Bancos.
template <class Banco>
class Login : public ::testing::Test {
  protected:
    // Runs once per database, before its first test.
    static void SetUpTestSuite() { Banco::Preparar(); }
    // Runs before each test. Tests below delete rows and drop whole tables, so this script has to
    // bring back both.
    void SetUp() override { Banco::Executar(DadosPainel()); }

    // Sessions made in one test share the database and the working folder, so a second session
    // finds the log left by the first.
    Sessao NovaSessao() { return Sessao(Banco::Dsn(), trabalho); }

    // Must stay declared above trabalho, which is initialised from it; members are built in
    // declaration order.
    PastaTemporaria pasta;
    std::filesystem::path trabalho = pasta / "TRACORA";  // not there yet: a fresh installation
};

TYPED_TEST_SUITE(Login, Bancos, NomesBancos);

// nullopt stands for a NULL column and "" for an empty one; the comparison keeps them apart.
LinhaCliente Cliente(std::optional<std::string> nome, std::optional<std::string> arquivo,
                     std::optional<std::string> consignatario, std::optional<std::string> email) {
    return {std::move(nome), std::move(arquivo), std::move(consignatario), std::move(email)};
}

void EsperarClientes(const std::vector<LinhaCliente>& obtidos,
                     const std::vector<LinhaCliente>& esperados) {
    // Stops before the loop could index past a shorter result. It leaves just this helper, so the
    // calling test carries on.
    ASSERT_EQ(obtidos.size(), esperados.size());
    for (std::size_t i = 0; i < esperados.size(); ++i) {
        SCOPED_TRACE("client " + std::to_string(i));
        EXPECT_EQ(obtidos[i].nome, esperados[i].nome);
        EXPECT_EQ(obtidos[i].arquivo, esperados[i].arquivo);
        EXPECT_EQ(obtidos[i].consignatario, esperados[i].consignatario);
        EXPECT_EQ(obtidos[i].email, esperados[i].email);
    }
}

// The expected list has Zeta before Alfa and Beta, so sorting the clients by name would fail here.
TYPED_TEST(Login, OpensBrokerAndClientsInDatabaseOrderAsWindows1252) {
    Sessao s = this->NovaSessao();
    ASSERT_TRUE(s.Clicar("joao", "s3nha"));

    // The reset also runs ahead of a first login, when there is nothing to close yet.
    EXPECT_EQ(s.reinicios, 1);
    EXPECT_EQ(s.painel.Estado(), EstadoLogin::Conectado);
    EXPECT_EQ(s.painel.Legenda(), "&Desconectar");
    // Events are compared as one ordered list: the caption turns first, then the schedule starts.
    // An extra event or a changed order fails.
    std::vector<std::string> esperado = {"Legenda Conectar &Desconectar"};
    esperado.insert(esperado.end(), kAgendaLigada.begin(), kAgendaLigada.end());
    EXPECT_EQ(s.observador.eventos, esperado);

    ASSERT_NE(s.painel.DespachanteAtual(), nullptr);
    EXPECT_EQ(s.painel.DespachanteAtual()->codigo, "01");
    EXPECT_EQ(s.painel.DespachanteAtual()->nome, Cp("Despachos Áurea Ltda"));
    EXPECT_TRUE(s.painel.ClientesAbertos());
    EXPECT_TRUE(s.painel.ConexaoAberta());
    // Null and empty stay apart; Ω and the emoji have no Windows-1252 byte.
    EsperarClientes(s.painel.Clientes(),
                    {Cliente(Cp("Importação Zeta"), "000123;000456", "45", "zeta@exemplo.com.br"),
                     Cliente("Alfa ? Trading ?", "000789", std::nullopt, ""),
                     Cliente("Beta", "000999", "", std::nullopt)});
    // A login without errors has nothing to log, so the working folder is not created.
    EXPECT_FALSE(std::filesystem::exists(this->trabalho));
}

// Each row logs in with a new session and expects one client, which shows that the right broker's
// code reached the client lookup. For dup, that means the clients of the first matching row and no
// others.
TYPED_TEST(Login, CredentialsMatchTheStoredValuesExactly) {
    struct Caso {
        const char* usuario;
        const char* senha;
        const char* codigo;
        std::string primeiroCliente;
    } casos[] = {
        {"uno", "1", "02", "Uno Cliente"},            // exactly one client
        {"o'brien", "it's", "D'4", "Cliente Aspas"},  // quotes in login, password and broker code
        {"barra", "c:\\x'y", "05", "Cliente Barra"},  // a backslash is an ordinary character
        {"dup", "d", "06", "Cliente Primeiro"},       // several rows: the first is the broker
        {"josé", "ção€", "08", NomeLongoCp1252()},    // Windows-1252 values; a long name in pieces
        {"Ana.Souza", "Senha", "09", "Cliente Caixa"},  // sent as given, letter case too
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.usuario);
        Sessao s = this->NovaSessao();
        // The values are converted first because the panel takes Windows-1252 text; josé in UTF-8
        // would have different bytes.
        ASSERT_TRUE(s.Clicar(Cp(caso.usuario), Cp(caso.senha)));
        EXPECT_EQ(s.painel.Estado(), EstadoLogin::Conectado) << s.painel.UltimoErro();
        ASSERT_NE(s.painel.DespachanteAtual(), nullptr);
        EXPECT_EQ(s.painel.DespachanteAtual()->codigo, caso.codigo);
        ASSERT_EQ(s.painel.Clientes().size(), 1u);
        EXPECT_EQ(s.painel.Clientes()[0].nome, caso.primeiroCliente);
    }
}

TYPED_TEST(Login, RefusedCredentialsShowTheBoxAndEnableOnlyTheTraysEnviar) {
    // The first element is spelled as std::pair to fix the type of the list; the bare braces after
    // it could not be deduced alone.
    for (auto [usuario, senha] :
         {std::pair{"joao", "errada"}, {"joao", ""}, {"", ""}, {"joao", "s3nh"}}) {
        SCOPED_TRACE(std::string(usuario) + "/" + senha);
        Sessao s = this->NovaSessao();
        // Clicar returns true for a refused login as well, so success has to be read from Estado.
        ASSERT_TRUE(s.Clicar(usuario, senha));
        // The list has no caption or timer event: a refusal leaves the button at "&Conectar" and
        // does not start the schedule.
        EXPECT_EQ(s.observador.eventos,
                  (std::vector<std::string>{CaixaCredenciais(), "Habilitar PopEnviar 1"}));
        EXPECT_EQ(s.painel.Estado(), EstadoLogin::CredenciaisRecusadas);
        EXPECT_EQ(s.painel.Legenda(), "&Conectar");
        EXPECT_TRUE(s.painel.DespachanteAberto());  // open, and empty
        EXPECT_EQ(s.painel.DespachanteAtual(), nullptr);
        EXPECT_TRUE(s.painel.Clientes().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(this->trabalho));
}

// MariaDB by default treats a backslash as an escape inside a string and SQLite does not, so
// doubling quotes alone would let \' end the string on one of them. The # rows use a comment mark
// that MariaDB knows and SQLite lacks.
TYPED_TEST(Login, HostileValuesNeitherLogInNorChangeRows) {
    // Taken before the first attempt and compared once after the last, so a change made by one of
    // the attempts shows at the end.
    const std::string antes = TypeParam::Consultar(kConteudoPainel);
    const std::string longo = Repetir("\\' OR 1=1 -- ", 6000);
    const std::pair<std::string, std::string> casos[] = {
        {"'", "'"},
        {"\\'", "\\'"},
        {"' OR '1'='1", "' OR '1'='1"},
        {"\\' OR 1=1 -- ", "x"},
        {"\\' OR 1=1 #", "x"},
        {"joao' -- ", ""},
        {"joao", "' OR ''='"},
        {"joao", "\\' OR ''=''#"},
        {"x'; DELETE FROM trc_imp_despachantes; -- ", "x"},
        {"x\\'; UPDATE trc_imp_despachantes SET senha='' -- ", "x"},
        {longo, longo},
    };
    for (const auto& [usuario, senha] : casos) {
        // Cut to 60 characters to keep the very long case from flooding a failure message.
        SCOPED_TRACE(usuario.substr(0, 60));
        Sessao s = this->NovaSessao();
        ASSERT_TRUE(s.Clicar(usuario, senha));
        // Must be a plain refusal: a value that broke the SQL would end in FalhaConsulta and fail
        // here too.
        EXPECT_EQ(s.painel.Estado(), EstadoLogin::CredenciaisRecusadas) << s.painel.UltimoErro();
        EXPECT_EQ(s.painel.DespachanteAtual(), nullptr);
        EXPECT_TRUE(s.painel.Clientes().empty());
    }
    EXPECT_EQ(TypeParam::Consultar(kConteudoPainel), antes);
}

TYPED_TEST(Login, LogoutReconnectsThenClosesEverythingAndStopsTheSchedule) {
    Sessao s = this->NovaSessao();
    ASSERT_TRUE(s.Clicar("joao", "s3nha"));
    ASSERT_TRUE(s.painel.Logado());
    // Drops the login's events so that the next comparison covers the logout alone.
    s.observador.eventos.clear();

    // The same button logs out when logged in. Without arguments the click brings no new
    // credentials, and the later one still logs in as the same broker.
    ASSERT_TRUE(s.Clicar());
    EXPECT_EQ(s.reinicios, 2);  // the reset runs before a logout too
    // The timer stops first; then the position is cleared, the caption goes back and both send
    // commands are disabled.
    EXPECT_EQ(s.observador.eventos,
              (std::vector<std::string>{"Temporizador 0", "Posicao Espera 0",
                                        "Legenda Conectar &Conectar", "Habilitar Enviar 0",
                                        "Habilitar PopEnviar 0"}));
    EXPECT_EQ(s.painel.Estado(), EstadoLogin::Desconectado);
    EXPECT_FALSE(s.painel.ConexaoAberta());
    EXPECT_FALSE(s.painel.DespachanteAberto());
    EXPECT_FALSE(s.painel.ClientesAbertos());
    EXPECT_TRUE(s.painel.Clientes().empty());

    // The next click logs in again on a fresh connection.
    ASSERT_TRUE(s.Clicar());
    EXPECT_EQ(s.painel.Estado(), EstadoLogin::Conectado);
    EXPECT_EQ(s.painel.Clientes().size(), 3u);
}

// The credentials are right here, yet the state ends as SemClientes with everything closed. No
// caption event is expected, because the caption had not yet turned to "&Desconectar". The
// schedule's events come after the box, so it starts in spite of the logout.
TYPED_TEST(Login, BrokerWithoutClientsIsLoggedOutWithAWarningWhileTheScheduleRuns) {
    Sessao s = this->NovaSessao();
    ASSERT_TRUE(s.Clicar("vazio", "v"));
    std::vector<std::string> esperado = {CaixaSemClientes(), "Posicao Espera 0"};
    esperado.insert(esperado.end(), kAgendaLigada.begin(), kAgendaLigada.end());
    EXPECT_EQ(s.observador.eventos, esperado);
    EXPECT_EQ(s.painel.Estado(), EstadoLogin::SemClientes);
    EXPECT_EQ(s.painel.Legenda(), "&Conectar");
    EXPECT_FALSE(s.painel.ConexaoAberta());
    EXPECT_FALSE(s.painel.DespachanteAberto());
    EXPECT_FALSE(s.painel.ClientesAbertos());
}

// Unlike the login without clients, the caption had already turned and so must go back.
// AbrirClientes is called directly rather than through a click, and no schedule events are
// expected.
TYPED_TEST(Login, ClientsGoneWhileLoggedInTurnTheCaptionBackAndClose) {
    Sessao s = this->NovaSessao();
    ASSERT_TRUE(s.Clicar("joao", "s3nha"));
    // Removes the links behind the open session's back; the list already loaded is unaffected
    // until it is opened again.
    TypeParam::Executar("DELETE FROM trc_imp_despachantes_usuarios WHERE despachante = '01';");
    s.observador.eventos.clear();

    EXPECT_FALSE(s.painel.AbrirClientes());
    EXPECT_EQ(s.observador.eventos,
              (std::vector<std::string>{CaixaSemClientes(), "Posicao Espera 0",
                                        "Legenda Conectar &Conectar"}));
    EXPECT_EQ(s.painel.Estado(), EstadoLogin::SemClientes);
    EXPECT_FALSE(s.painel.ConexaoAberta());
    EXPECT_FALSE(s.painel.DespachanteAberto());
}

// AbrirClientes does not reconnect by itself: with the connection closed it shows the error box,
// returns false and leaves the state at Desconectado.
TYPED_TEST(Login, ClientListAfterLogoutIsAnErrorThatKeepsTheCaption) {
    Sessao s = this->NovaSessao();
    ASSERT_TRUE(s.Clicar("joao", "s3nha"));
    ASSERT_TRUE(s.Clicar());
    s.observador.eventos.clear();

    EXPECT_FALSE(s.painel.AbrirClientes());
    EXPECT_EQ(s.observador.eventos, std::vector<std::string>{CaixaErroClientes()});
    EXPECT_EQ(s.painel.Estado(), EstadoLogin::Desconectado);
    EXPECT_TRUE(s.painel.Clientes().empty());
}

// A failed query differs from an empty result: the box is another one and the caption stays at
// "&Desconectar" although the connection is closed, so the caption alone does not tell whether the
// panel is connected.
TYPED_TEST(Login, DatabaseErrorInTheClientListClosesAllButKeepsTheCaption) {
    Sessao s = this->NovaSessao();
    ASSERT_TRUE(s.Clicar("joao", "s3nha"));
    TypeParam::Executar("DROP TABLE trc_imp_despachantes_usuarios;");
    s.observador.eventos.clear();

    EXPECT_FALSE(s.painel.AbrirClientes());
    EXPECT_EQ(s.observador.eventos, std::vector<std::string>{CaixaErroClientes()});
    EXPECT_EQ(s.painel.Legenda(), "&Desconectar");
    EXPECT_FALSE(s.painel.ConexaoAberta());
    EXPECT_FALSE(s.painel.DespachanteAberto());
    EXPECT_FALSE(s.painel.ClientesAbertos());
    // The missing table's name shows that UltimoErro carries the database's message and not just
    // the program's general text.
    EXPECT_NE(s.painel.UltimoErro().find("trc_imp_despachantes_usuarios"), std::string::npos)
        << s.painel.UltimoErro();
    // Beside the box, the log keeps the database's own reason.
    const std::string linhas = Cp("Houve um erro na abertura do cadastro de clientes.\r\n") +
                               "    Motivo: " + s.painel.UltimoErro() + "\r\n";
    // Compares the end alone, since a newly created log starts with a header.
    EXPECT_TRUE(LerArquivo(this->trabalho / "transfer.log").ends_with(linhas));

    // At login the same error leaves the caption at "&Conectar" and the schedule running.
    Sessao outra = this->NovaSessao();
    // The table is still missing, but this session fails during the click, before its caption
    // could change.
    ASSERT_TRUE(outra.Clicar("joao", "s3nha"));
    std::vector<std::string> esperado = {CaixaErroClientes()};
    esperado.insert(esperado.end(), kAgendaLigada.begin(), kAgendaLigada.end());
    EXPECT_EQ(outra.observador.eventos, esperado);
    EXPECT_EQ(outra.painel.Estado(), EstadoLogin::FalhaConsulta);
    // The first session's entry must come right before this one, which shows that the log is
    // appended to and not rewritten.
    EXPECT_TRUE(LerArquivo(this->trabalho / "transfer.log")
                    .ends_with(linhas +
                               Cp("Houve um erro na abertura do cadastro de clientes.\r\n") +
                               "    Motivo: " + outra.painel.UltimoErro() + "\r\n"));
}

// A failed login query is reported in the log alone, unlike a failed client list, which also shows
// a box. The schedule starts all the same.
TYPED_TEST(Login, FailedLoginQueryIsLoggedOnAFreshInstallationWithoutABox) {
    TypeParam::Executar("DROP TABLE trc_imp_despachantes;");
    Sessao s = this->NovaSessao();
    ASSERT_TRUE(s.Clicar("joao", "s3nha"));

    // The events are those of the schedule and nothing else, so a box or a caption change would
    // fail here.
    EXPECT_EQ(s.observador.eventos, kAgendaLigada);
    EXPECT_EQ(s.painel.Estado(), EstadoLogin::FalhaConsulta);
    EXPECT_EQ(s.painel.Legenda(), "&Conectar");
    EXPECT_FALSE(s.painel.DespachanteAberto());
    // The line the broker knows, then the database's own reason.
    const std::string linhas = Cp("Não foi possível conetar-se. Verifique as configurações.\r\n") +
                               "    Motivo: " + s.painel.UltimoErro() + "\r\n";
    EXPECT_NE(s.painel.UltimoErro().find("trc_imp_despachantes"), std::string::npos)
        << s.painel.UltimoErro();
    // Compares the whole file, so the folder and the log must have been created by this first
    // failure. Date, time, user and machine in the header are fixed values, which the test session
    // has to supply in place of the real ones.
    EXPECT_EQ(LerArquivo(this->trabalho / "transfer.log"),
              Cp(">>> Arquivo criado em 06/05/2024, às 07:08:09 por maria/ESCRITORIO1.\r\n") +
                  std::string(107, '=') + "\r\n" + linhas);

    // A second failure appends its lines only.
    Sessao outra = this->NovaSessao();
    ASSERT_TRUE(outra.Clicar("joao", "s3nha"));
    const std::string log = LerArquivo(this->trabalho / "transfer.log");
    // Equal first and last positions mean the header occurs once. Both would also be equal if it
    // were absent, but the comparison above has already shown it there.
    EXPECT_EQ(log.find(">>> Arquivo criado"), log.rfind(">>> Arquivo criado"));
    // The same query fails on the same missing table, so the second entry repeats the first word
    // for word.
    EXPECT_TRUE(log.ends_with(linhas + linhas));
}

}  // namespace
}  // namespace tracora::teste
