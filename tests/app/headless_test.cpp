// tracora-transfer as a scheduler runs it: a stop signal ends its waits at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/texto.h"
#include "common/verificador_conexao.h"
#include "platform/plataforma.h"
#include "support/temp_dir.h"

extern char** environ;

namespace tracora {
namespace {

namespace fs = std::filesystem;
using namespace teste;

TEST(TracoraTransfer, ATerminateSignalEndsTheWaitsAndTheRunFails) {
    PastaTemporaria tmp;
    // A data source that does not exist: the program waits for the control panel, once a second.
    GravarArquivo(tmp / "Tracora.ini", "[ODBC]\r\nDataSource=NenhumaFonte\r\n");
    const std::string ferramenta = (fs::path(TRACORA_TOOLS_DIR) / "tracora-transfer").string();
    const std::string pasta = tmp.Caminho().string(), erros = (tmp / "erros").string();
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acoes, 2, erros.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argumentos = {ferramenta, "--pasta", pasta, "--espera", "120"};
    std::vector<char*> argv;
    for (std::string& a : argumentos) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, ferramenta.c_str(), &acoes, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&acoes);

    std::this_thread::sleep_for(std::chrono::seconds(1));  // into the waits
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    // Far less than --espera: the signal, not the deadline, ends the run.
    int estado = 0;
    pid_t fim = 0;
    for (int i = 0; i < 300 && fim == 0; ++i) {
        fim = ::waitpid(pid, &estado, WNOHANG);
        if (fim == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (fim == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &estado, 0);
        FAIL() << "tracora-transfer did not end after SIGTERM";
    }
    ASSERT_TRUE(WIFEXITED(estado)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(estado), 1);
    const std::string saida = LerArquivo(tmp / "erros");
    EXPECT_NE(saida.find("Transferência interrompida.\n"), std::string::npos) << saida;
    // The reason the control panel could not be reached, which no window shows here (on a
    // machine the program sees as offline it waits for the Internet first).
    if (plataforma::ConexaoSistema{}.Conectado()) {
        EXPECT_NE(saida.find("\nPainel de Controle: "), std::string::npos) << saida;
    }
}

}  // namespace
}  // namespace tracora
