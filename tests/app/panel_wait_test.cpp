// The waits for the control panel before a transfer: tracora-transfer's --espera bounds them even
// when the panel's SQLite file is held locked by another program, and a cycle stopped before the
// export leaves no empty section in the transfer log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stop_token>
#include <thread>

#include "app/programa.h"
#include "common/texto.h"
#include "common/verificador_conexao.h"
#include "platform/plataforma.h"
#include "support/aduvix_folder.h"
#include "support/fakes.h"
#include "support/local_settings.h"
#include "support/odbc_databases.h"
#include "support/recording_observer.h"
#include "support/sqlite_lock.h"
#include "support/temp_dir.h"

extern char** environ;

namespace tracora {
namespace {

namespace fs = std::filesystem;
using namespace teste;
using std::chrono::seconds;
using std::chrono::steady_clock;

constexpr std::string_view kInicioSecao = "Inicio  da Transfer";

struct Execucao {
    int codigo = -1;  // exit code; -1 when it had to be killed
    steady_clock::duration duracao{};
};

// Runs tracora-transfer with the ODBC settings of `odbcIni`; killed after `limite`.
Execucao RodarTransferencia(const std::vector<std::string>& argumentos, const fs::path& odbcIni,
                            const fs::path& saida, seconds limite) {
    std::vector<std::string> ambiente;
    std::string asan = "ASAN_OPTIONS=";
    for (char** e = environ; *e; ++e) {
        const std::string_view v(*e);
        if (v.starts_with("ASAN_OPTIONS="))
            asan = std::string(v) + ":";
        else if (!v.starts_with("ODBCINI=") && !v.starts_with("ODBCSYSINI="))
            ambiente.emplace_back(v);
    }
    // The SQLite driver unloads libodbcinst with its settings cache still allocated, which
    // LeakSanitizer reports at exit (the test programs hold that library loaded instead).
    ambiente.push_back(asan + "detect_leaks=0");
    ambiente.push_back("ODBCINI=" + odbcIni.string());
    ambiente.push_back("ODBCSYSINI=" + OdbcTeste::Instancia().Pasta().string());  // the drivers
    std::vector<char*> envp;
    for (std::string& a : ambiente) envp.push_back(a.data());
    envp.push_back(nullptr);

    std::vector<std::string> args = argumentos;
    args.insert(args.begin(), (fs::path(TRACORA_TOOLS_DIR) / "tracora-transfer").string());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&acoes, 1, 2);
    pid_t pid = 0;
    const auto inicio = steady_clock::now();
    const int erro = posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acoes);
    if (erro != 0) return {};
    int estado = 0;
    pid_t fim = 0;
    while ((fim = ::waitpid(pid, &estado, WNOHANG)) == 0 && steady_clock::now() - inicio < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Execucao e;
    e.duracao = steady_clock::now() - inicio;
    if (fim == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &estado, 0);
        return e;
    }
    if (WIFEXITED(estado)) e.codigo = WEXITSTATUS(estado);
    return e;
}

// The panel's file held under an exclusive lock by sqlite3, in a data source without a Timeout of
// its own, where the SQLite driver waits 100 s at each step: before the deadline reached the
// driver, --espera 3 ran for minutes.
TEST(EsperaPainel, ALockedPanelEndsTheRunByTheDeadlineWithItsReasonAndNoSection) {
    if (!plataforma::ConexaoSistema{}.Conectado())
        GTEST_SKIP() << "offline: the run would wait for the Internet, not for the panel";
    PastaTemporaria tmp;
    const fs::path banco = tmp / "painel.sqlite";
    GravarArquivo(tmp / "painel.sql",
                  "CREATE TABLE trc_imp_despachantes (codigo, nome, login, senha);\n"
                  "INSERT INTO trc_imp_despachantes VALUES ('01', 'Despachos', 'joao', 's3nha');\n"
                  "CREATE TABLE trc_imp_despachantes_usuarios (despachante, nome, arquivo, "
                  "consignatario, email);\n");
    Executar("sqlite3 '" + banco.string() + "' < '" + (tmp / "painel.sql").string() + "'");
    GravarArquivo(tmp / "odbc.ini",
                  "[PainelTravado]\nDriver=SQLite3\nDatabase=" + banco.string() + "\n");
    fs::create_directories(tmp / "programa");
    GravarArquivo(tmp / "programa" / "Tracora.ini",
                  "[PAINELCONTROLE]\r\nUsuario=joao\r\nSenha=s3nha\r\n"
                  "[ODBC]\r\nDataSource=PainelTravado\r\n");

    const TravaSqlite trava(banco);
    const Execucao e = RodarTransferencia({"--pasta", (tmp / "programa").string(), "--espera", "3"},
                                          tmp / "odbc.ini", tmp / "saida", seconds(60));
    const std::string saida = LerArquivo(tmp / "saida");
    ASSERT_NE(e.codigo, -1) << "still waiting after 60 s: " << saida;
    EXPECT_EQ(e.codigo, 1) << saida;
    EXPECT_LT(e.duracao, seconds(30)) << saida;  // a generous multiple of --espera
    EXPECT_NE(saida.find("Painel de Controle: "), std::string::npos) << saida;
    EXPECT_NE(saida.find("database is locked"), std::string::npos) << saida;

    const std::string log = LerArquivo(tmp / "programa" / "TRACORA" / "transfer.log");
    EXPECT_EQ(log.find(kInicioSecao), std::string::npos) << ParaUtf8(log);
    EXPECT_NE(log.find("    Motivo: "), std::string::npos) << ParaUtf8(log);
}

// Stops the cycle as soon as the login has opened the client list: a stop that arrives while
// the control panel answers, as the deadline's does.
class ParaAoEntrar final : public ObservadorGravador {
  public:
    void DefinirLegenda(Controle c, std::string_view texto) override {
        ObservadorGravador::DefinirLegenda(c, texto);
        if (c == Controle::Conectar && texto == "&Desconectar") parada.request_stop();
    }
    std::stop_source parada;
};

TEST(EsperaPainel, ACycleStoppedBeforeTheExportCopiesNothingAndLogsNoSection) {
    OdbcTeste::Instancia();
    PastaTemporaria tmp;
    GerarAduvixComPainel(tmp / "aduvix", tmp / "painel.sql", "--processos 12 --clientes 3");
    CriarPastaPrograma(tmp / "programa");

    ParaAoEntrar observador;
    RelogioFixo relogio{Momento{*Data::DeAmd(2024, 3, 10), 14, 0, 5}};
    ConexaoSimulada conexao;
    Programa programa{{tmp / "programa", observador, conexao, relogio,
                       Identidade{"maria", "ESCRITORIO"}, tmp / "chave"}};
    AjustarParaServidoresLocais(programa.Configuracao(), tmp / "aduvix", 1, 1);

    const ResultadoCiclo r = programa.Enviar(observador.parada.get_token());
    EXPECT_EQ(r.desfecho, DesfechoCiclo::Interrompido);
    EXPECT_TRUE(observador.Eventos("rotulo Arquivos: Atualizando").empty())
        << "the tables were copied";
    const fs::path log = programa.PastaTrabalho() / "transfer.log";
    const std::string texto = fs::exists(log) ? LerArquivo(log) : std::string();
    EXPECT_EQ(texto.find(kInicioSecao), std::string::npos) << ParaUtf8(texto);
}

}  // namespace
}  // namespace tracora
