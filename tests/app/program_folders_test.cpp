// An installed program keeps Tracora.ini and the working folder in two different folders: every
// step must find each in its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "app/programa.h"
#include "support/aduvix_folder.h"
#include "support/fakes.h"
#include "support/local_settings.h"
#include "support/odbc_databases.h"
#include "support/recording_observer.h"
#include "support/temp_dir.h"

namespace tracora {
namespace {

namespace fs = std::filesystem;
using namespace teste;

// Runs a program whose settings folder and data folder differ, and checks by exact folder listings
// that nothing lands in the wrong one. The first test takes one simulated transfer from loading
// the settings to leaving the program; the second runs the built tracora-transfer through a shell
// and looks for the folders its help prints. The listing helper returns the names of direct
// children without their paths, so one stray file or folder is enough to fail a comparison.
std::set<std::string> Nomes(const fs::path& pasta) {
    std::set<std::string> nomes;
    for (const auto& e : fs::directory_iterator(pasta)) nomes.insert(e.path().filename().string());
    return nomes;
}

TEST(PastasSeparadas, SettingsInOneFolderWorkInTheOther) {
    OdbcTeste::Instancia();
    PastaTemporaria tmp;
    GerarAduvixComPainel(tmp / "aduvix", tmp / "painel.sql",
                         "--processos 30 --clientes 4 --hoje 2024-03-10");
    const fs::path configuracoes = tmp / "config", dados = tmp / "dados";
    fs::create_directories(configuracoes);
    fs::create_directories(dados);
    // The data source is named only here: a panel found proves the settings were read from this
    // folder, not from the data folder.
    GravarArquivo(configuracoes / "Tracora.ini", "[ODBC]\r\nDataSource=TracoraSqlite\r\n");

    RelogioFixo relogio{Momento{*Data::DeAmd(2024, 3, 10), 14, 0, 5}};
    ConexaoSimulada conexao;
    ObservadorGravador observador;
    Programa programa({.pastaPrograma = configuracoes,
                       .observador = observador,
                       .conexao = conexao,
                       .relogio = relogio,
                       .identidade = Identidade{"maria", "ESCRITORIO"},
                       .arquivoChave = tmp / "chave",
                       .simular = true,
                       .pastaDados = dados});
    ASSERT_TRUE(programa.CarregarConfiguracoes().empty());
    // Both ports are 1 because this test starts no FTP or mail server: the cycle runs with simular
    // set and has to succeed without one.
    AjustarParaServidoresLocais(programa.Configuracao(), tmp / "aduvix", 1, 1);
    EXPECT_EQ(programa.PastaTrabalho(), dados / "TRACORA");

    ASSERT_EQ(programa.Enviar({}).desfecho, DesfechoCiclo::Sucesso);
    const std::set<std::string> simulados = Nomes(dados / "TRACORA" / "simulacao");
    EXPECT_EQ(simulados.size(), programa.Painel().Clientes().size());
    EXPECT_TRUE(simulados.begin()->starts_with("tk"));

    EXPECT_TRUE(programa.GravarConfiguracoes().Ok());
    programa.Sair();
    // The key file's path is in tmp itself, beside the two folders, so it belongs to neither
    // listing.
    EXPECT_EQ(Nomes(configuracoes), std::set<std::string>{"Tracora.ini"});
    EXPECT_EQ(Nomes(dados), std::set<std::string>{"TRACORA"});
    // The file started with a DataSource line alone, so Usuario=demo proves that the save reached
    // this folder.
    EXPECT_NE(LerArquivo(configuracoes / "Tracora.ini").find("Usuario=demo"), std::string::npos);
}

// Returns what the command prints on standard output, read in blocks of up to 512 bytes until
// fread gives 0. A command that ends with a nonzero status fails the test, yet its text is still
// returned.
std::string Saida(const std::string& comando) {
    std::string saida;
    if (FILE* f = ::popen(comando.c_str(), "r")) {
        char bloco[512];
        while (const std::size_t n = std::fread(bloco, 1, sizeof bloco, f)) saida.append(bloco, n);
        EXPECT_EQ(::pclose(f), 0) << comando;
    }
    return saida;
}

TEST(PastasSeparadas, TracoraTransferHelpTellsItsFoldersAndTouchesNothing) {
    PastaTemporaria tmp;
    const fs::path ferramenta = fs::path(TRACORA_TOOLS_DIR) / "tracora-transfer";
    const fs::path escolhida = tmp / "escolhida";
    EXPECT_NE(Saida("'" + ferramenta.string() + "' --pasta '" + escolhida.string() + "' --help")
                  .find("Configurações: " + (escolhida / "Tracora.ini").string() +
                        "\nPasta de trabalho: " + (escolhida / "TRACORA").string() + "\n"),
              std::string::npos);
    // Asking for help must not create the folder it names.
    EXPECT_FALSE(fs::exists(escolhida));
    // The build folder is writable: a portable copy, its files beside the executable.
    const fs::path aoLado = ferramenta.parent_path();
    EXPECT_NE(Saida("'" + ferramenta.string() + "' --help")
                  .find("Configurações: " + (aoLado / "Tracora.ini").string() + "\n"),
              std::string::npos);
}

}  // namespace
}  // namespace tracora
