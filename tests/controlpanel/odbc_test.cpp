// The ODBC layer on both real databases: bound parameters, wide-character text, NULL against
// empty, columns by name, and the driver's own error texts.
#include "controlpanel/odbc.h"

#include <gtest/gtest.h>

#include "controlpanel/panel_fixture.h"

namespace tracora::teste {
namespace {

// Runs each test against both SQLite and MariaDB, over a connection opened anew on freshly loaded
// panel tables. The tests send statements through Consultar and check the Resultado by row and
// column name, or the odbc::Erro raised when a statement or a lookup fails.
template <class Banco>
class Odbc : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { Banco::Preparar(); }
    void SetUp() override {
        Banco::Executar(DadosPainel());
        conexao.Abrir(Banco::Dsn());
    }

    // The connection is built on the environment, so this order matters: ambiente is created first
    // and destroyed last.
    odbc::Ambiente ambiente;
    odbc::Conexao conexao{ambiente};
};

TYPED_TEST_SUITE(Odbc, Bancos, NomesBancos);

// The password matches row 08 only if the Windows-1252 parameter is converted correctly on its way
// in. The euro sign tells that code page from Latin-1, which lacks it.
TYPED_TEST(Odbc, ParametersAndValuesCrossAsWindows1252) {
    const odbc::Resultado r = this->conexao.Consultar(
        "SELECT login, nome FROM trc_imp_despachantes WHERE senha = ?", {Cp("ção€")});
    ASSERT_EQ(r.Tamanho(), 1u);
    EXPECT_EQ(r.Colunas(), (std::vector<std::string>{"login", "nome"}));
    EXPECT_EQ(r.Valor(0, "LOGIN"), Cp("josé"));
    EXPECT_EQ(r.Valor(0, "Nome"), Cp("Acentuação"));
}

TYPED_TEST(Odbc, EmptyParameterMatchesEmptyAndNotNull) {
    const odbc::Resultado r = this->conexao.Consultar(
        "SELECT nome, consignatario, email FROM trc_imp_despachantes_usuarios WHERE consignatario "
        "= ?",
        {""});
    // Only Beta holds an empty consignatario. The NULL ones don't match, since NULL = '' is not
    // true in SQL.
    ASSERT_EQ(r.Tamanho(), 1u);
    EXPECT_EQ(r.Valor(0, "nome"), "Beta");
    EXPECT_EQ(r.Valor(0, "consignatario"), "");
    EXPECT_EQ(r.Valor(0, "email"), std::nullopt);
}

TYPED_TEST(Odbc, ColumnsAreFoundWithoutCaseAndAMissingOneIsNamed) {
    const odbc::Resultado r = this->conexao.Consultar(
        "SELECT * FROM trc_imp_despachantes_usuarios WHERE despachante = ?", {"02"});
    ASSERT_EQ(r.Tamanho(), 1u);
    // Indice returns an empty optional for an unknown column, whereas Valor throws an error naming
    // it.
    EXPECT_EQ(r.Indice("ARQUIVO"), r.Indice("arquivo"));
    EXPECT_EQ(r.Valor(0, "ARQUIVO"), "111");
    EXPECT_FALSE(r.Indice("FONE").has_value());
    try {
        (void)r.Valor(0, "FONE");
        ADD_FAILURE() << "a missing column must not read as a value";
    } catch (const odbc::Erro& e) {
        EXPECT_NE(std::string(e.what()).find("'FONE'"), std::string::npos) << e.what();
    }
}

TYPED_TEST(Odbc, RowLimitKeepsTheFirstRows) {
    // Two rows share this login, 06 and 07 in insertion order. The limit of 1 must leave 06.
    const odbc::Resultado r = this->conexao.Consultar(
        "SELECT codigo FROM trc_imp_despachantes WHERE login = ?", {"dup"}, 1);
    ASSERT_EQ(r.Tamanho(), 1u);
    EXPECT_EQ(r.Valor(0, "codigo"), "06");
}

TYPED_TEST(Odbc, ErrorsCarryTheDriversDiagnostics) {
    try {
        this->conexao.Consultar("SELEC codigo FROM trc_imp_despachantes");
        ADD_FAILURE() << "a malformed statement must fail";
    } catch (const odbc::Erro& e) {
        // Both databases use this word in their own message for a malformed statement.
        EXPECT_NE(std::string(e.what()).find("syntax"), std::string::npos) << e.what();
    }
    this->conexao.Fechar();
    EXPECT_FALSE(this->conexao.Aberta());
    EXPECT_THROW(this->conexao.Consultar("SELECT 1"), odbc::Erro);
}

}  // namespace
}  // namespace tracora::teste
