// A transfer whose working copies fail: the cycle fails with a label that names the file and the
// cause, nothing is exported, and the transfer log keeps a line for each failure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "app/programa.h"
#include "common/texto.h"
#include "support/aduvix_folder.h"
#include "support/fakes.h"
#include "support/ftp_server.h"
#include "support/local_settings.h"
#include "support/odbc_databases.h"
#include "support/recording_observer.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"

namespace tracora {
namespace {

namespace fs = std::filesystem;
using namespace teste;

// The log lines expected below carry this moment as 10/03/2024 and 14:00:05, and the generated
// data uses the same day.
const Momento kHoje{*Data::DeAmd(2024, 3, 10), 14, 0, 5};

// Members are public because the cases' lambdas reach them through a FalhasCopias reference, which
// protected access would not allow from a test's derived class. Programa comes last, as it is
// built from the observer, connection and clock above it.
class FalhasCopias : public ::testing::Test {
  public:
    void SetUp() override {
        OdbcTeste::Instancia();
        // The tables are generated once into a model folder. The folder the settings point to is
        // filled from it before each case, so a case can ruin its copy freely.
        GerarAduvixComPainel(tmp / "modelo", tmp / "painel.sql",
                             "--processos 20 --clientes 4 --hoje 2024-03-10");
        CriarPastaPrograma(tmp / "programa");
        AjustarParaServidoresLocais(programa.Configuracao(), Aduvix(), ftp.Porta(), smtp.Porta());
    }

    fs::path Aduvix() const { return tmp / "aduvix"; }
    fs::path Trabalho() const { return tmp / "programa" / "TRACORA"; }

    PastaTemporaria tmp;
    RelogioFixo relogio{kHoje};
    ConexaoSimulada conexao;
    ObservadorGravador observador;
    ServidorFtp ftp{OpcoesFtp{{kUsuarioFtpLocal}, std::nullopt, "normal"}};
    ServidorSmtp smtp{OpcoesSmtp{}};
    Programa programa{{tmp / "programa", observador, conexao, relogio,
                       Identidade{"maria", "ESCRITORIO"}, tmp / "chave"}};
};

TEST_F(FalhasCopias, EachFailureFailsTheCycleWithItsCauseAndALogLine) {
    const std::string terminal = "    Usuário/Terminal: maria/ESCRITORIO, ";
    const std::string quando = ", às 10/03/2024, às 14:00:05.";
    // preparar damages a fresh source folder. rotulo is expected both as the cycle's text and in
    // the balloon; linha is the complete log line without its line ends.
    struct Caso {
        const char* caso;
        std::function<void(FalhasCopias&)> preparar;
        std::string rotulo;  // UTF-8
        std::string linha;   // the log line, UTF-8
    };
    // The table is built inside the test because its texts need the temporary folder's path. In
    // the last case the 11 bytes named in the log are the length of the text "not a table".
    const Caso casos[] = {
        // Before, the memo file was left out and the table opened without its memos.
        {"a FIFO named like a memo file",
         [](FalhasCopias& t) {
             // The real memo file has to go first, since mkfifo fails on a name that exists.
             fs::remove(t.Aduvix() / "RIREGI.DBT");
             // A failed assertion here leaves the lambda but not the test, so the cycle would
             // still run and its checks would fail as well.
             ASSERT_EQ(::mkfifo((t.Aduvix() / "RIREGI.DBT").c_str(), 0600), 0);
         },
         "RIREGI.DBT na pasta do sistema não é um arquivo comum.",
         terminal +
             "Erro ao copiar as tabelas: RIREGI.DBT na pasta do sistema não é um arquivo "
             "comum" +
             quando},
        // Before, this said that the files could not be found.
        {"a folder named like a table",
         [](FalhasCopias& t) {
             fs::remove(t.Aduvix() / "RIFRSE.DBF");
             fs::create_directory(t.Aduvix() / "RIFRSE.DBF");
         },
         "RIFRSE.DBF na pasta do sistema não é um arquivo comum.",
         terminal +
             "Erro ao copiar as tabelas: RIFRSE.DBF na pasta do sistema não é um arquivo "
             "comum" +
             quando},
        {"a missing table", [](FalhasCopias& t) { fs::remove(t.Aduvix() / "RINMRO.DBF"); },
         "Não foi possível localizar os arquivos, verifique o caminho do sistema.",
         terminal + "Arquivo: RINMRO.DBF, Tabela não encontrada na pasta do sistema '" +
             Aduvix().string() + "'" + quando},
        {"a table that does not open",
         [](FalhasCopias& t) { GravarArquivo(t.Aduvix() / "RIIMPO.DBF", "not a table"); },
         "Verifique os *.DBF",
         terminal +
             "Arquivo: RIIMPO.DBF, Erro ao abrir a tabela (Cabeçalho de RIIMPO.DBF não "
             "cabe no arquivo (11 bytes))" +
             quando},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // Source and working folder both start over. Without that, damage from one case would
        // reach the next, and the log would hold earlier lines and no longer show what this case
        // wrote.
        fs::remove_all(Aduvix());
        fs::copy(tmp / "modelo", Aduvix());
        fs::remove_all(Trabalho());
        observador.Limpar();
        caso.preparar(*this);

        const ResultadoCiclo r = programa.Enviar({});
        EXPECT_EQ(r.desfecho, DesfechoCiclo::Falha);
        // The program's text is Windows-1252 and the expected literals are UTF-8, so it is
        // converted before comparing.
        EXPECT_EQ(ParaUtf8(r.texto), caso.rotulo);
        EXPECT_EQ(
            observador.Eventos("balao"),
            std::vector<std::string>{"balao erro [Tracora não foi atualizado] " + caso.rotulo});
        const std::string log = ParaUtf8(LerArquivo(Trabalho() / "transfer.log"));
        // The line ends on both sides make this match a whole line, not a part of a longer one.
        // The leading one is there because the log opens with its creation line.
        EXPECT_NE(log.find("\r\n" + caso.linha + "\r\n"), std::string::npos) << log;
        EXPECT_TRUE(log.starts_with(">>> Arquivo criado em 10/03/2024")) << log;
        // The failure comes before the transfer begins, so its opening mark must be absent.
        EXPECT_EQ(log.find(">>> Inicio"), std::string::npos) << "no transfer frame";
        // Both servers live through the whole loop, so an upload or message left by an earlier
        // case would show here too.
        EXPECT_TRUE(fs::is_empty(ftp.Raiz()));
        EXPECT_TRUE(smtp.Mensagens().empty());
        EXPECT_FALSE(fs::exists(Trabalho() / "RIREGI.DBF"));  // cleaned as after any cycle
    }
}

}  // namespace
}  // namespace tracora
