// tracora-transfer runs as a scheduler starts them, against a generated Aduvix folder, the SQLite
// control panel through ODBC and the FTP and SMTP servers on 127.0.0.1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <set>

#include "common/texto.h"
#include "common/verificador_conexao.h"
#include "platform/plataforma.h"
#include "support/aduvix_folder.h"
#include "support/ftp_server.h"
#include "support/local_settings.h"
#include "support/odbc_databases.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"

extern char** environ;

namespace tracora {
namespace {

namespace fs = std::filesystem;
using namespace teste;

const std::string kOutraOperacao = "Outra operação do Tracora está em andamento nesta pasta.\n";

class ExecucoesSemDesktop : public ::testing::Test {
  public:
    void SetUp() override {
        // Offline, the runs would wait for the Internet rather than transfer.
        if (!plataforma::ConexaoSistema{}.Conectado()) GTEST_SKIP() << "the machine looks offline";
        OdbcTeste::Instancia();
        GerarAduvixComPainel(Aduvix(), tmp / "painel.sql", "--processos 30 --clientes 4");
        fs::create_directories(tmp / "casa");
        // The SQLite driver loads libodbcinst to read its DSN and unloads it after connecting,
        // which strands that library's settings cache: not a leak of the program's. (The tests
        // that connect in their own process keep the library loaded instead.)
        GravarArquivo(tmp / "lsan.supp", "leak:libsqlite3odbc.so\n");
    }

    fs::path Aduvix() const { return tmp / "aduvix"; }

    // A fresh program folder: its settings file and no working folder yet. The passwords are
    // written in the clear, as a user may write them by hand.
    fs::path NovaPasta(const std::string& nome, const fs::path& aduvix) const {
        const fs::path pasta = tmp / nome;
        fs::create_directories(pasta);
        const std::string ini =
            "[CONFIGURACOES]\r\nAduvix=" + aduvix.string() +
            "\r\nIntervalo=0\r\n[PAINELCONTROLE]\r\nUsuario=demo\r\nSenha=demo\r\n"
            "[FTP]\r\nServidorFTP=127.0.0.1\r\nUsuarioFTP=tracora\r\nSenhaFTP=segredo\r\n"
            "PortaFTP=" +
            std::to_string(ftp.Porta()) +
            "\r\nPassivo=Sim\r\n[EMAIL]\r\nNomeEmail=Despachos Modelo\r\n"
            "ContaEmail=despachante@exemplo.com.br\r\nSMTP=127.0.0.1\r\nPortaSMTP=" +
            std::to_string(smtp.Porta()) + "\r\n[ODBC]\r\nDataSource=TracoraSqlite\r\n";
        GravarArquivo(pasta / "Tracora.ini", ini);
        return pasta;
    }
    fs::path NovaPasta(const std::string& nome) const { return NovaPasta(nome, Aduvix()); }

    // Starts tracora-transfer on `pasta`, its output in `pasta`/`nome`.saida and .erros.
    // `limiteArquivo` caps the size of every file it writes, as a full disk would stop it;
    // `asan` adds AddressSanitizer options, `variaveis` environment variables.
    pid_t Iniciar(const fs::path& pasta, const std::string& nome,
                  std::optional<rlim_t> limiteArquivo = std::nullopt, bool simular = false,
                  const std::string& asan = "",
                  const std::vector<std::string>& variaveis = {}) const {
        const std::string ferramenta = (fs::path(TRACORA_TOOLS_DIR) / "tracora-transfer").string();
        std::vector<std::string> argumentos = {ferramenta, "--pasta", pasta.string(), "--espera",
                                               "120"};
        if (simular) argumentos.emplace_back("--simular");
        // Its own home: the user's key file, if any, stays out of it. Whole stacks on allocation,
        // so that the suppression above finds the driver in them.
        const char* asanAmbiente = std::getenv("ASAN_OPTIONS");
        std::vector<std::string> ambiente = {
            "HOME=" + (tmp / "casa").string(),
            "LSAN_OPTIONS=suppressions=" + (tmp / "lsan.supp").string(),
            std::string("ASAN_OPTIONS=") + (asanAmbiente ? asanAmbiente : "") +
                ":fast_unwind_on_malloc=0" + asan};
        for (char** e = environ; *e; ++e)
            for (const std::string_view v :
                 {"HOME=", "XDG_CONFIG_HOME=", "LSAN_OPTIONS=", "ASAN_OPTIONS="}) {
                if (std::string_view(*e).starts_with(v)) break;
                if (v == "ASAN_OPTIONS=") ambiente.emplace_back(*e);
            }
        ambiente.insert(ambiente.end(), variaveis.begin(), variaveis.end());
        std::vector<char*> argv, envp;
        for (std::string& a : argumentos) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : ambiente) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string saida = (pasta / (nome + ".saida")).string();
        const std::string erros = (pasta / (nome + ".erros")).string();

        const pid_t pid = ::fork();
        if (pid == 0) {  // only async-signal-safe calls from here to exec
            const int o = ::open(saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(erros.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(126);
            if (limiteArquivo) {
                ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails (EFBIG) instead
                const rlimit r{*limiteArquivo, *limiteArquivo};
                if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(126);
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        return pid;
    }

    // The run's exit code; -1 when a signal ended it.
    static int Aguardar(pid_t pid) {
        int estado = 0;
        if (::waitpid(pid, &estado, 0) != pid) return -2;
        return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    }

    PastaTemporaria tmp;
    ServidorFtp ftp{OpcoesFtp{{kUsuarioFtpLocal}, std::nullopt, "normal"}};
    ServidorSmtp smtp{OpcoesSmtp{}};
};

// The desktop at start-up and a scheduled run, or two scheduled runs, on an installation whose
// working folder does not exist yet: one transfers, the other does nothing.
TEST_F(ExecucoesSemDesktop, TwoRunsStartedTogetherOnAFreshFolderOneWorks) {
    for (int tentativa = 0; tentativa < 10; ++tentativa) {
        SCOPED_TRACE("trial " + std::to_string(tentativa));
        const fs::path pasta = NovaPasta("programa" + std::to_string(tentativa));
        const pid_t a = Iniciar(pasta, "a");
        const pid_t b = Iniciar(pasta, "b");
        ASSERT_GT(a, 0);
        ASSERT_GT(b, 0);
        const int saidaA = Aguardar(a), saidaB = Aguardar(b);
        const std::string errosA = LerArquivo(pasta / "a.erros");
        const std::string errosB = LerArquivo(pasta / "b.erros");
        // No signal, one success and one run that stepped aside.
        ASSERT_TRUE((saidaA == 0 && saidaB == 1) || (saidaA == 1 && saidaB == 0))
            << "exit codes " << saidaA << " and " << saidaB << "\n"
            << errosA << "\n"
            << errosB;
        EXPECT_EQ(saidaA == 1 ? errosA : errosB, kOutraOperacao);

        // One frame in the log, whole: its start, its client lines, its end.
        const std::string log = LerArquivo(pasta / "TRACORA" / "transfer.log");
        std::vector<std::string> marcas;
        for (std::size_t p = 0; (p = log.find("\r\n", p)) != std::string::npos; p += 2) {
            const std::string_view resto = std::string_view(log).substr(p + 2);
            if (resto.starts_with(">>> ") || resto.starts_with("<<< "))
                marcas.emplace_back(resto.substr(0, 3));
        }
        EXPECT_TRUE(log.starts_with(">>> Arquivo criado em ")) << log;
        EXPECT_EQ(marcas, (std::vector<std::string>{">>>", "<<<"})) << log;
        EXPECT_TRUE(log.ends_with(std::string(107, '_') + "\r\n")) << log;
        for (const auto& e : fs::directory_iterator(pasta / "TRACORA"))
            EXPECT_NE(e.path().extension(), ".DBF") << "working copies left behind";
    }
}

// A disk that fills while the tables are copied: the run fails, saying which file could not be
// written where and why; nothing is published and the log says what happened.
TEST_F(ExecucoesSemDesktop, AFullDiskWhileCopyingFailsTheRunAndIsLogged) {
    fs::path maior;
    for (const auto& e : fs::directory_iterator(Aduvix()))
        if (maior.empty() || fs::file_size(e.path()) > fs::file_size(maior)) maior = e.path();
    const fs::path pasta = NovaPasta("programa");
    // Room for every other file, the log included.
    EXPECT_EQ(Aguardar(Iniciar(pasta, "cheio", fs::file_size(maior) - 1)), 1)
        << LerArquivo(pasta / "cheio.erros");

    const std::string nome = maior.filename().string();
    const std::string motivo = "Não foi possível gravar " + nome + " na pasta de trabalho " +
                               (pasta / "TRACORA").string() +
                               ": arquivo maior que o limite do sistema";
    const std::string saida = LerArquivo(pasta / "cheio.saida");
    EXPECT_NE(saida.find("Tracora não foi atualizado - " + motivo + ".\n"), std::string::npos)
        << saida;
    const std::string log = ParaUtf8(LerArquivo(pasta / "TRACORA" / "transfer.log"));
    EXPECT_NE(log.find(", Erro ao copiar as tabelas: " + motivo + ", às "), std::string::npos)
        << log;
    EXPECT_EQ(log.find(">>> Inicio"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_empty(ftp.Raiz()));
    EXPECT_TRUE(smtp.Mensagens().empty());
}

// A machine short of memory: the tables that cannot be read into memory are copied inside the
// system and mapped from their copies, and the run writes the same tracking files as one that had
// the memory. Here AddressSanitizer's allocator refuses every block over a megabyte.
// A preview uploads and mails nothing: libcurl, and the score of libraries it brings, is never
// loaded (a transfer loads it at its first upload, as every upload test shows).
TEST_F(ExecucoesSemDesktop, APreviewNeverLoadsLibcurl) {
    const fs::path pasta = NovaPasta("previa");
    ASSERT_EQ(Aguardar(Iniciar(pasta, "run", std::nullopt, true, "", {"LD_DEBUG=files"})), 0)
        << LerArquivo(pasta / "run.erros");
    const std::string erros = LerArquivo(pasta / "run.erros");
    EXPECT_NE(erros.find("libsqlite3odbc"), std::string::npos) << "no trace of the loader";
    EXPECT_EQ(erros.find("libcurl"), std::string::npos) << erros.substr(erros.find("libcurl"), 200);
    EXPECT_FALSE(fs::is_empty(pasta / "TRACORA" / "simulacao"));
}

TEST_F(ExecucoesSemDesktop, TablesWithoutMemoryForThemAreCopiedInTheSystemAndMapped) {
#ifndef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "only AddressSanitizer's allocator refuses large blocks on request";
#endif
    // Tables of over a megabyte.
    const fs::path aduvix = tmp / "aduvix-maior";
    GerarAduvixComPainel(aduvix, tmp / "painel-maior.sql", "--processos 1000 --clientes 4");
    // Tables and memo files, each read into a block of its own: whole large pages of 2 MiB.
    std::multiset<std::size_t> maiores;
    for (const auto& e : fs::directory_iterator(aduvix))
        if ((e.path().extension() == ".DBF" || e.path().extension() == ".DBT") &&
            fs::file_size(e.path()) > (1u << 20))
            maiores.insert((fs::file_size(e.path()) + (2u << 20) - 1) &
                           ~std::size_t{(2u << 20) - 1});
    ASSERT_GE(maiores.size(), 2u);

    const fs::path com = NovaPasta("com-memoria", aduvix);
    const fs::path sem = NovaPasta("sem-memoria", aduvix);
    ASSERT_EQ(Aguardar(Iniciar(com, "run", std::nullopt, true)), 0)
        << LerArquivo(com / "run.erros");
    const std::string semMemoria = ":allocator_may_return_null=1:max_allocation_size_mb=1";
    ASSERT_EQ(Aguardar(Iniciar(sem, "run", std::nullopt, true, semMemoria)), 0)
        << LerArquivo(sem / "run.erros");
    // The large tables did go the other way: each refusal is on the run's error output, besides
    // those of the blocks of the tables read a stretch at a time and of the groups made from them.
    const std::string erros = LerArquivo(sem / "run.erros");
    std::multiset<std::size_t> recusas;
    const std::string_view aviso = "failed to allocate 0x";
    for (std::size_t p = 0; (p = erros.find(aviso, p)) != std::string::npos; ++p)
        recusas.insert(std::stoull(erros.substr(p + aviso.size(), 16), nullptr, 16));
    for (const std::size_t bloco : maiores) {
        const auto recusa = recusas.find(bloco);
        ASSERT_NE(recusa, recusas.end()) << bloco << "\n" << erros;
        recusas.erase(recusa);
    }

    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(com / "TRACORA" / "simulacao"))
        nomes.push_back(e.path().filename().string());
    ASSERT_FALSE(nomes.empty());
    for (const std::string& nome : nomes)
        EXPECT_EQ(LerArquivo(sem / "TRACORA" / "simulacao" / nome),
                  LerArquivo(com / "TRACORA" / "simulacao" / nome))
            << nome;
    EXPECT_EQ(std::distance(fs::directory_iterator(sem / "TRACORA" / "simulacao"),
                            fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(nomes.size()));
    for (const auto& e : fs::directory_iterator(sem / "TRACORA"))
        EXPECT_NE(e.path().extension(), ".DBF") << "working copies left behind";
}

}  // namespace
}  // namespace tracora
