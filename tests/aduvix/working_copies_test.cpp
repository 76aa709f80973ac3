/*
 * Drives the working copies of the Aduvix tables through a whole life: copied from the folder
 * named in the settings, checked, opened, closed and cleaned away. Progress and errors are read
 * back from a recording observer, while the copies themselves are looked up on disk. The fixture
 * generates a fresh source folder per test, and a test then damages either that source or the
 * copies, depending on which step should notice. Retention rules are tested apart, without a
 * fixture, since they are plain lookups by number.
 */
#include "aduvix/working_copies.h"

#include <gtest/gtest.h>

#include "support/aduvix_folder.h"
#include "support/recording_observer.h"
#include "support/temp_dir.h"

namespace tracora {
namespace {

namespace fs = std::filesystem;
using teste::GravarArquivo;
using teste::ObservadorGravador;
using teste::PastaTemporaria;

// Member order matters: copias is built from tmp, ajustes and observador, so it is declared after
// them and destroyed before them.
class WorkingCopies : public ::testing::Test {
  protected:
    void SetUp() override {
        teste::GerarAduvix(tmp / "aduvix", "--processos 5 --clientes 2");
        UsarPasta((tmp / "aduvix").string());
    }
    void UsarPasta(const std::string& pasta) {
        // The folder goes into the settings as Windows-1252, so the path is converted here and not
        // in the tests.
        ajustes.Alterar([&](Configuracoes& c) { c.aduvix = ParaWindows1252(pasta); });
    }
    fs::path Trabalho() const { return tmp / "programa" / "TRACORA"; }

    PastaTemporaria tmp;
    Ajustes ajustes;
    ObservadorGravador observador;
    CopiasTrabalho copias{tmp / "programa", ajustes, observador};
};

TEST_F(WorkingCopies, CopyCheckOpenCloseAndCleanWithProgress) {
    copias.CopiarTabelas();
    // The full list is compared, so an extra, missing or reordered event fails. The gauge goes to
    // 0 before its maximum of 11 is set, then climbs one step at a time up to 11.
    EXPECT_EQ(observador.Eventos(),
              (std::vector<std::string>{
                  "rotulo Arquivos: Atualizando informações, aguarde...", "posicao Copia: 0",
                  "maximo Copia: 11", "posicao Copia: 1", "posicao Copia: 2", "posicao Copia: 3",
                  "posicao Copia: 4", "posicao Copia: 5", "posicao Copia: 6", "posicao Copia: 7",
                  "posicao Copia: 8", "posicao Copia: 9", "posicao Copia: 10", "posicao Copia: 11",
                  "rotulo Arquivos: Informações atualizadas"}));
    EXPECT_TRUE(fs::exists(Trabalho() / "RIREGI.DBT"));
    ASSERT_TRUE(copias.VerificarTabelas());
    ASSERT_TRUE(copias.AbrirTabelas());
    EXPECT_GT(copias.Aberta(Tabela::RIREGI).LinhasVisiveis().size(), 0u);
    copias.FecharTabelas();
    // After closing, asking for a table throws; a caller never gets a stale one.
    EXPECT_THROW(copias.Aberta(Tabela::RIREGI), std::runtime_error);

    GravarArquivo(Trabalho() / "arquivos.rar", "old support archive made by rar");
    GravarArquivo(Trabalho() / "arquivos.7z", "old support archive made by 7-Zip");
    GravarArquivo(Trabalho() / "transfer.log", "log");
    GravarArquivo(Trabalho() / "tk000100.txt", "tracking file");
    GravarArquivo(Trabalho() / "OUTRA.DBF", "not ours");
    observador.Limpar();
    copias.LimparArquivosTemporarios();
    std::vector<std::string> restantes;
    for (const auto& e : fs::directory_iterator(Trabalho()))
        restantes.push_back(e.path().filename().string());
    // Directory iteration has no fixed order. Sorting by byte puts upper case first, hence
    // OUTRA.DBF ahead of the two lower-case names.
    std::sort(restantes.begin(), restantes.end());
    EXPECT_EQ(restantes, (std::vector<std::string>{"OUTRA.DBF", "tk000100.txt", "transfer.log"}));
    const auto eventos = observador.Eventos();
    EXPECT_EQ(eventos.front(), "rotulo Arquivos: Limpando arquivos temporários...");
    // The closing label comes second to last because the gauge is set back to 0 after it.
    EXPECT_EQ(eventos[eventos.size() - 2], "rotulo Arquivos: Limpeza concluída");
    EXPECT_EQ(eventos.back(), "posicao Copia: 0");
}

TEST_F(WorkingCopies, AMissingTableStopsTheCheckAtItsPlace) {
    fs::remove(tmp / "aduvix" / "RINMRO.DBF");
    copias.CopiarTabelas();
    // One absent table does not keep RIFRSE.DBF from being copied; the gap is reported by the
    // check instead.
    EXPECT_TRUE(fs::exists(Trabalho() / "RIFRSE.DBF"));
    EXPECT_FALSE(copias.VerificarTabelas());
}

TEST_F(WorkingCopies, FolderSpellingsThatStillReachTheTables) {
    for (const auto& e :
         fs::directory_iterator(tmp / "aduvix")) {  // as copied from Windows: lower case
        std::string nome = e.path().filename().string();
        for (char& c : nome) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // If the iteration meets an already renamed entry again, its name is lower case by then
        // and renaming it to itself changes nothing.
        fs::rename(e.path(), tmp / "aduvix" / nome);
    }
    UsarPasta((tmp / "aduvix").string() + "/");
    copias.CopiarTabelas();
    EXPECT_TRUE(copias.VerificarTabelas());
    EXPECT_TRUE(fs::exists(Trabalho() / "RIREGI.DBT"));
}

TEST_F(WorkingCopies, WrongOrEmptyFolderCopiesNothing) {
    for (const std::string& pasta : {std::string(""), (tmp / "nowhere").string()}) {
        UsarPasta(pasta);
        copias.CopiarTabelas();
        EXPECT_FALSE(copias.VerificarTabelas()) << pasta;
    }
}

TEST_F(WorkingCopies, DamagedTablesAreNamedInOneMessage) {
    copias.CopiarTabelas();
    // Both files are spoiled after copying, so the copy step succeeds and the trouble first shows
    // on opening.
    GravarArquivo(Trabalho() / "RIIMPO.DBF", "this is no table");
    GravarArquivo(Trabalho() / "RIEMBA.DBF", std::string(40, '\x03'));
    EXPECT_FALSE(copias.AbrirTabelas());
    // A single event lists both names, separated by a bare \r, instead of one message per table.
    EXPECT_EQ(observador.Eventos("mensagem"),
              (std::vector<std::string>{"mensagem erro [Atenção] Não foi possível abrir o(s) "
                                        "arquivo(s) : \r\rRIIMPO.DBF\rRIEMBA.DBF\r"}));
    EXPECT_EQ(copias.MotivosFalha().size(), 2u);
    EXPECT_NO_THROW(copias.Aberta(Tabela::RIREGI));  // the others stay open
}

TEST_F(WorkingCopies, CleaningAMissingWorkingFolderOnlyMovesTheGauge) {
    copias.LimparArquivosTemporarios();
    EXPECT_FALSE(fs::exists(Trabalho()));
}

TEST(RetentionRules, NamesAndDateFields) {
    EXPECT_EQ(CampoDaRegra(1), "DT_DESEMB");
    EXPECT_EQ(CampoDaRegra(3), "DT_FATURA");
    EXPECT_EQ(NomeDaRegra(3), "Faturamento/Carregamento");
    EXPECT_EQ(NomeDaRegra(1), "Desembaraço"_cp);
    EXPECT_EQ(CampoDaRegra(6), "ENTR_MERC");
    // 0 and 7 lie just outside 1 and 6, which do have fields; 1LL << 40 does not fit in 32 bits.
    for (const std::int64_t fora : {0LL, 7LL, -1LL, 1LL << 40}) {
        EXPECT_FALSE(CampoDaRegra(fora).has_value());
        EXPECT_FALSE(NomeDaRegra(fora).has_value());
    }
}

}  // namespace
}  // namespace tracora
