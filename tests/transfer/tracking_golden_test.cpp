// The whole way from an Aduvix folder to a client's tracking file, byte for byte: through the
// core, and through the tracora-arquivo tool.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>

#include "aduvix/buscas_aduvix.h"
#include "aduvix/montador_processo.h"
#include "aduvix/selecao_processos.h"
#include "common/texto.h"
#include "support/aduvix_folder.h"
#include "support/fakes.h"
#include "support/temp_dir.h"
#include "transfer/arquivo_cliente.h"
#include "transfer/arquivo_rastreamento.h"

namespace tracora {
namespace {

namespace fs = std::filesystem;
using teste::LerArquivo;

// The file name is under test too: the two codes 000321 and 000654, joined without their
// semicolon, stand between "tk" and ".txt". Renaming the fixture breaks the last check of the test
// that uses it.
const fs::path kEsperado = fs::path(TRACORA_FIXTURES_DIR) / "tk000321000654.txt";
const fs::path kFerramenta = fs::path(TRACORA_TOOLS_DIR) / "tracora-arquivo";
const LinhaCliente kCliente{std::string("CLIENTE DOURADO"), std::string("000321;000654"),
                            std::nullopt, std::string("dourado@exemplo.com.br")};

// How the assembly finds its rows: by the scans, by the indexes, or by the indexes with the
// groups of RINMRO and RIFRSE made ahead, as a transfer does.
enum class Montagem { Sequenciais, Indexadas, GruposProntos };

// The parameter changes only how rows are looked up. All values run the same body against the same
// expected file, so the ways of assembling must agree to the byte.
class Dourado : public ::testing::TestWithParam<Montagem> {};

INSTANTIATE_TEST_SUITE_P(Buscas, Dourado,
                         ::testing::Values(Montagem::Sequenciais, Montagem::Indexadas,
                                           Montagem::GruposProntos),
                         [](const auto& info) {
                             // GoogleTest needs a distinct name for each parameter. The default
                             // branch stands for GruposProntos, so a further value of Montagem
                             // needs its own case here or it would repeat that name.
                             switch (info.param) {
                                 case Montagem::Sequenciais:
                                     return "Sequenciais";
                                 case Montagem::Indexadas:
                                     return "Indexadas";
                                 default:
                                     return "GruposProntos";
                             }
                         });

TEST_P(Dourado, TrackingFileOfTheClient) {
    const teste::TabelasAbertas tabelas(teste::PastaCasos() / "dourado");
    ConjuntoTemporario temporario;
    // The selection works on this set of processes, so it is loaded from RIREGI before the
    // selection is built.
    CarregarProcessos(tabelas[Tabela::RIREGI], temporario);
    std::unique_ptr<BuscasAduvix> buscas;
    // Only Sequenciais scans. GruposProntos shares the indexes with Indexadas and differs by the
    // groups made below.
    if (GetParam() == Montagem::Sequenciais)
        buscas = std::make_unique<BuscasSequenciais>(tabelas.Copias());
    else
        buscas = std::make_unique<BuscasIndexadas>(tabelas.Copias());
    // Null except for GruposProntos. The assembler gets a plain pointer, so the owner is declared
    // before it and outlives it.
    const std::unique_ptr<GruposProntos> grupos = GetParam() == Montagem::GruposProntos
                                                      ? teste::GruposDasTabelas(tabelas.Copias(), 2)
                                                      : nullptr;
    const MontadorProcesso montador(tabelas.Copias(), *buscas, grupos.get());
    Observador observador;
    // The clock is fixed because the retention cut-off depends on today: 30 days back from 10
    // March 2024 is 9 February, since that February has 29 days.
    const teste::RelogioFixo relogio({*Data::DeAmd(2024, 3, 10), 9, 30, 0});
    SelecaoProcessos selecao(temporario, montador, observador, relogio, {"suporte", "ESCRITORIO"});
    ConjuntoTracora tracora;
    std::vector<std::string> log;
    // The callback copies each line, as a string_view does not own its text.
    const ResultadoSelecao r = selecao.ImportarDados(
        kCliente, {"DT_DESEMB", 30}, tracora, [&](std::string_view l) { log.emplace_back(l); });
    EXPECT_FALSE(r.falhou) << r.erro;
    EXPECT_EQ(r.processos, 3u);
    // One line is logged even though three processes are selected; the first test of the tool
    // below shows its wording.
    EXPECT_EQ(log.size(), 1u);

    std::string arquivo;
    // GravarRegistro appends to the same string, so the bytes depend on the order Ordem gives. The
    // tool builds its output with the same loop.
    for (const std::uint32_t reg : tracora.Ordem()) GravarRegistro(tracora, reg, arquivo);
    EXPECT_EQ(arquivo, LerArquivo(kEsperado));
    EXPECT_EQ("tk" + CodigoArquivo(kCliente) + ".txt", kEsperado.filename().string());
}

// The exit code stays -1 when the tool did not end by itself, for example when a signal killed it,
// so it cannot pass for 0 or 1.
struct Execucao {
    int codigo = -1;
    std::string saida, erros;  // stdout as bytes; stderr as UTF-8 text
};

// Runs the tool through the shell and collects what it left. The arguments go into the command
// line as they are, so callers must quote what the shell would interpret. Both streams are
// redirected to files in a temporary folder, which are read back before the folder is removed on
// return.
Execucao Ferramenta(const std::string& argumentos) {
    teste::PastaTemporaria tmp;
    const std::string comando = "'" + kFerramenta.string() + "' " + argumentos + " > '" +
                                (tmp / "saida").string() + "' 2> '" + (tmp / "erros").string() +
                                "'";
    // std::system returns a wait status, not the exit code, hence the macros.
    const int status = std::system(comando.c_str());
    Execucao e;
    e.codigo = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    e.saida = LerArquivo(tmp / "saida");
    e.erros = LerArquivo(tmp / "erros");
    return e;
}

// The quotes keep a path with spaces as one argument.
std::string Pasta(const std::string& nome) {
    return "'" + (teste::PastaCasos() / nome).string() + "'";
}

TEST(TracoraArquivo, WritesTheTrackingFileAndTheSelectionLines) {
    // The codes are quoted because a bare semicolon would end the shell command after 000321.
    const Execucao e = Ferramenta("--aduvix " + Pasta("dourado") +
                                  " --arquivo '000321;000654' --hoje 10/03/2024 --usuario suporte"
                                  " --computador ESCRITORIO");
    EXPECT_EQ(e.codigo, 0) << e.erros;
    // The same expected file as in the core test, but here the retention rule comes from CONFCEX
    // instead of being passed in.
    EXPECT_EQ(e.saida, LerArquivo(kEsperado));
    // The time of day is the machine's.
    const std::string linha =
        "    Usuário/Terminal: suporte/ESCRITORIO, Nenhum processo encontrado para o importador "
        "'000321;000654', às ";
    EXPECT_EQ(e.erros.substr(0, linha.size()), linha);
    // The time takes 8 bytes, the full stop and the line feed one each, which makes 10. An exact
    // size also proves that no second line follows. Both sides are UTF-8, so accented letters
    // count the same.
    EXPECT_EQ(e.erros.size(), linha.size() + 10) << e.erros;  // HH:mm:ss.\n
    EXPECT_TRUE(e.erros.ends_with(".\n")) << e.erros;
}

TEST(TracoraArquivo, TodayMovesTheRetentionCutOff) {
    // A month later 24/0101 (cleared 1 March) is still in, 23/0999 (9 February) is out.
    const Execucao e =
        Ferramenta("--aduvix " + Pasta("dourado") + " --arquivo 000321 --hoje 31/03/2024");
    EXPECT_EQ(e.codigo, 0) << e.erros;
    EXPECT_EQ(e.saida.find("23/0999|"), std::string::npos);
    // rfind with position 0 tests only the start of the text: 24/0101 must be the first process
    // written.
    EXPECT_EQ(e.saida.rfind("24/0101|", 0), 0u);
    EXPECT_EQ(e.erros, "");
}

TEST(TracoraArquivo, ConsigneeSelects) {
    // The code is in double quotes for the shell because it contains an apostrophe itself.
    const Execucao e =
        Ferramenta("--aduvix " + Pasta("casos") +
                   " --arquivo 000300 --consignatario \"O'BRIEN\" --hoje 10/03/2024 --usuario u"
                   " --computador c");
    EXPECT_EQ(e.codigo, 0) << e.erros;
    // Finding nothing is not a failure: the output is empty and the exit code is 0.
    EXPECT_EQ(e.saida, "");
    // The line names the consignee, not importer 000300, and doubles the apostrophe inside the
    // quoted code.
    EXPECT_NE(e.erros.find("para o consignatário 'O''BRIEN', às "), std::string::npos) << e.erros;
}

// Each case is built to reach one particular check. The date 30/02/2024 has the right shape, so it
// fails only as a calendar date. The unknown option carries a value because a missing value is
// reported before the option's name is looked at.
TEST(TracoraArquivo, FailuresExitWithOneAndSayWhy) {
    struct Caso {
        std::string argumentos;
        std::string motivo;
    } casos[] = {
        {"--arquivo 000321", "--aduvix e --arquivo são obrigatórios"},
        {"--aduvix " + Pasta("dourado"), "--aduvix e --arquivo são obrigatórios"},
        {"--aduvix " + Pasta("dourado") + " --arquivo 000321 --hoje 30/02/2024",
         "data inválida em --hoje"},
        {"--aduvix " + Pasta("dourado") + " --arquivo 000321 --hoje", "falta o valor de --hoje"},
        {"--aduvix " + Pasta("dourado") + " --arquivo 000321 --x 1", "opção desconhecida: --x"},
        {"--aduvix /nao/existe --arquivo 000321", "Não foi possível localizar os arquivos"},
    };
    for (const auto& c : casos) {
        const Execucao e = Ferramenta(c.argumentos);
        EXPECT_EQ(e.codigo, 1) << c.argumentos;
        EXPECT_NE(e.erros.find(c.motivo), std::string::npos) << c.argumentos << "\n" << e.erros;
        // All these cases fail before the selection starts, so nothing may have reached standard
        // output.
        EXPECT_EQ(e.saida, "") << c.argumentos;
    }
}

TEST(TracoraArquivo, ARuleOutsideOneToSixIsNamed) {
    teste::PastaTemporaria tmp;
    // The fixture is copied because the test damages a table, and the other tests read the same
    // folder.
    fs::copy(teste::PastaCasos() / "dourado", tmp / "aduvix");
    std::string confcex = LerArquivo(tmp / "aduvix" / "CONFCEX.DBF");
    // A DBF header holds its own length in bytes 8 and 9, low byte first: 0x41 and 0x01 give 65 +
    // 256 = 321. The casts keep a byte of 0x80 or more from turning negative. The first record
    // starts at that offset.
    const std::size_t cabecalho =
        static_cast<unsigned char>(confcex[8]) | static_cast<unsigned char>(confcex[9]) << 8;
    // DBF numbers are stored as text, so a digit character keeps the field readable and only its
    // value falls outside the range.
    confcex[cabecalho + 1] = '9';  // RI_CONTRFO, the first field after the deletion flag
    teste::GravarArquivo(tmp / "aduvix" / "CONFCEX.DBF", confcex);
    const Execucao e = Ferramenta("--aduvix '" + (tmp / "aduvix").string() + "' --arquivo 000321");
    EXPECT_EQ(e.codigo, 1);
    EXPECT_NE(e.erros.find("RI_CONTRFO de CONFCEX.DBF (9) não é uma regra de permanência (1 a 6)"),
              std::string::npos)
        << e.erros;
}

// The tool writes the records stored so far before it reports the failure, so a caller sees both
// partial output and exit code 1.
TEST(TracoraArquivo, AFailedSelectionWritesWhatWasStoredAndExitsWithOne) {
    const Execucao e =
        Ferramenta("--aduvix " + Pasta("sem_ultfrase") + " --arquivo 000700 --hoje 10/03/2024");
    EXPECT_EQ(e.codigo, 1);
    EXPECT_EQ(e.saida.rfind("30/0002|", 0), 0u);
    // The line break before the number proves that 30/0003 starts a record of its own.
    EXPECT_NE(e.saida.find("\r\n30/0003|"), std::string::npos);
    EXPECT_NE(e.erros.find("Erro ao ler o(s) processo(s) do importador '000700'"),
              std::string::npos)
        << e.erros;
    EXPECT_NE(e.erros.find("ULTFRASE"), std::string::npos) << e.erros;
}

}  // namespace
}  // namespace tracora
