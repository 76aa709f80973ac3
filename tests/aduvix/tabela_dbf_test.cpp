#include "aduvix/tabela_dbf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/texto.h"
#include "support/temp_dir.h"
#include "support/windows1252.h"

namespace tracora {
namespace {

namespace fs = std::filesystem;
using teste::GravarArquivo;
using teste::LerArquivo;
using teste::PastaTemporaria;

const fs::path kFixturas = fs::path(TRACORA_FIXTURES_DIR) / "dbf";

// Exit code of a shell command (a signal counts as failure).
int Executar(const std::string& comando) {
    const int status = std::system(comando.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Aspas1(const fs::path& p) {
    return "'" + p.string() + "'";
}

void GravarU16(std::string& b, std::size_t pos, std::uint16_t v) {
    b[pos] = static_cast<char>(v & 0xFF);
    b[pos + 1] = static_cast<char>(v >> 8);
}

void GravarU32(std::string& b, std::size_t pos, std::uint32_t v) {
    GravarU16(b, pos, static_cast<std::uint16_t>(v & 0xFFFF));
    GravarU16(b, pos + 2, static_cast<std::uint16_t>(v >> 16));
}

std::vector<std::uint32_t> Lista(std::span<const std::uint32_t> linhas) {
    return {linhas.begin(), linhas.end()};
}

ConteudoArquivo Conteudo(std::string_view bytes) {
    ConteudoArquivo c;
    if (!c.Reservar(bytes.size())) throw std::bad_alloc();
    if (!bytes.empty()) std::memcpy(c.bytes.get(), bytes.data(), bytes.size());
    return c;
}

// A table read as CopiasTrabalho reads a large one: its header from the file's first bytes (all
// of them here), then its rows `porJanela` at a time, each window a table of its own over `dbf`.
std::vector<TabelaDbf> EmJanelas(const std::string& nome, const std::string& dbf,
                                 const std::optional<std::string>& dbt, std::size_t porJanela) {
    const TabelaDbf cabecalho = TabelaDbf::Cabecalho(
        nome, dbf, dbf.size(), dbt ? std::optional(Conteudo(*dbt)) : std::nullopt);
    std::vector<TabelaDbf> janelas;
    janelas.push_back(cabecalho.Janela({}, 0));  // the header's own, without rows
    const std::size_t linha = cabecalho.TamanhoLinha();
    for (std::size_t primeira = 0; primeira < cabecalho.TotalLinhas(); primeira += porJanela) {
        const std::size_t n = std::min(porJanela, cabecalho.TotalLinhas() - primeira);
        janelas.push_back(
            cabecalho.Janela(std::string_view(dbf).substr(
                                 cabecalho.TamanhoCabecalho() + primeira * linha, n * linha),
                             primeira));
    }
    return janelas;
}

// The text python3-dbf was given for the first memo of CLIENTES (see gerar_dbf_teste.py).
std::string MemoLongo() {
    std::string s;
    for (int i = 0; i < 40; ++i) {
        char linha[64];
        std::snprintf(linha, sizeof linha, "Linha %03d do processo, ação nº %d.\r\n", i, i);
        s += Cp(linha);
    }
    return s;
}

// Tables written by python3-dbf, generated once for the whole suite into a temporary folder.
class TabelasPython : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        pasta_ = std::make_unique<PastaTemporaria>();
        const fs::path script = fs::path(TRACORA_FIXTURES_DIR) / "gerar_dbf_teste.py";
        ASSERT_EQ(Executar("/usr/bin/python3 " + Aspas1(script) + " " + Aspas1(pasta_->Caminho())),
                  0)
            << "python3-dbf could not write the test tables (scripts/setup.sh installs it)";
    }
    static void TearDownTestSuite() { pasta_.reset(); }

    static fs::path Arquivo(const std::string& nome) { return *pasta_ / nome; }

    static std::unique_ptr<PastaTemporaria> pasta_;
};

std::unique_ptr<PastaTemporaria> TabelasPython::pasta_;

TEST_F(TabelasPython, TableWithMemoGivesFieldsRowsAndEveryKindOfValue) {
    const TabelaDbf t = TabelaDbf::Abrir(Arquivo("CLIENTES.DBF"));
    EXPECT_EQ(t.Versao(), 0x83);

    struct Esperado {
        const char* nome;
        char tipo;
        int tamanho, decimais, deslocamento;
    } const campos[] = {{"CODIGO", 'C', 6, 0, 1},  {"NOME", 'C', 30, 0, 7},
                        {"VALOR", 'N', 12, 2, 37}, {"FATOR", 'N', 6, 1, 49},
                        {"DATA", 'D', 8, 0, 55},   {"ATIVO", 'L', 1, 0, 63},
                        {"OBS", 'M', 10, 0, 64}};
    ASSERT_EQ(t.Campos().size(), std::size(campos));
    for (std::size_t i = 0; i < std::size(campos); ++i) {
        SCOPED_TRACE(campos[i].nome);
        EXPECT_EQ(t.Campos()[i].nome, campos[i].nome);
        EXPECT_EQ(t.Campos()[i].tipo, campos[i].tipo);
        EXPECT_EQ(t.Campos()[i].tamanho, campos[i].tamanho);
        EXPECT_EQ(t.Campos()[i].decimais, campos[i].decimais);
        EXPECT_EQ(t.Campos()[i].deslocamento, static_cast<std::uint32_t>(campos[i].deslocamento));
    }

    EXPECT_EQ(t.TotalLinhas(), 4u);
    EXPECT_EQ(Lista(t.LinhasVisiveis()), (std::vector<std::uint32_t>{0, 2, 3}));
    EXPECT_TRUE(t.Excluida(1));
    EXPECT_FALSE(t.Excluida(2));

    const std::size_t nome = t.CampoObrigatorio("nome"), valor = t.CampoObrigatorio("Valor"),
                      fator = t.CampoObrigatorio("FATOR"), data = t.CampoObrigatorio("DATA"),
                      obs = t.CampoObrigatorio("OBS");
    // Character fields: stored bytes, Windows-1252, trailing blanks kept.
    EXPECT_EQ(t.Bruto(0, nome), Cp("Açúcar & Café \"Ltda\"          "));
    EXPECT_EQ(t.LerTexto(3, nome), Cp("Último") + std::string(24, ' '));
    EXPECT_EQ(t.Bruto(1, 0), "000999");  // a deleted row is still there by its physical number

    EXPECT_EQ(t.LerNumero(0, valor), (Decimal{123456, 2}));
    EXPECT_EQ(t.LerNumero(3, valor), (Decimal{-50, 2}));
    EXPECT_EQ(t.LerNumero(2, valor), std::nullopt);  // blank: no value, not zero
    // Integer reads round half to even.
    EXPECT_EQ(t.LerInteiro(0, fator), 2);   // 2.5
    EXPECT_EQ(t.LerInteiro(2, fator), 4);   // 3.5
    EXPECT_EQ(t.LerInteiro(3, fator), -2);  // -2.5
    EXPECT_EQ(t.LerInteiro(2, valor), std::nullopt);

    EXPECT_EQ(t.LerData(0, data), Data::DeAmd(2024, 2, 29));
    EXPECT_EQ(t.LerData(3, data), Data::DeAmd(1999, 12, 31));
    EXPECT_EQ(t.LerData(2, data), std::nullopt);

    // Memo text from the .DBT, over several 512-byte blocks; the field itself holds the block
    // number.
    const std::string longo = MemoLongo();
    ASSERT_GT(longo.size(), 1024u);
    EXPECT_EQ(t.LerMemo(0, obs), longo);
    EXPECT_EQ(t.LerTexto(0, obs), longo);
    EXPECT_EQ(t.LerMemo(2, obs), "");
    EXPECT_EQ(t.LerMemo(3, obs), "curto");
    EXPECT_EQ(Aparar(t.Bruto(0, obs)).find_first_not_of("0123456789"), std::string_view::npos);
}

TEST_F(TabelasPython, TableWithoutMemoFieldsNeedsNoMemoFile) {
    const TabelaDbf t = TabelaDbf::Abrir(Arquivo("PRODUTOS.DBF"));
    EXPECT_EQ(t.Versao(), 0x03);
    EXPECT_EQ(t.LinhasVisiveis().size(), 3u);
    EXPECT_EQ(t.LerNumero(2, t.CampoObrigatorio("PRECO")), (Decimal{99999999, 2}));
    EXPECT_EQ(t.LerTexto(1, t.CampoObrigatorio("DESCR")), "Porca       ");
}

TEST_F(TabelasPython, MissingFieldNamesFieldAndFile) {
    const TabelaDbf t = TabelaDbf::Abrir(Arquivo("CLIENTES.DBF"));
    EXPECT_EQ(t.Campo("IMPORTADOR"), std::nullopt);
    try {
        t.CampoObrigatorio("IMPORTADOR");
        FAIL() << "no error";
    } catch (const ErroTabela& e) {
        EXPECT_EQ(std::string(e.what()), Cp("Campo IMPORTADOR não encontrado em CLIENTES.DBF"));
    }
}

TEST_F(TabelasPython, MemoFileIsFoundWhateverTheLetterCaseOfItsExtension) {
    const std::string dbf = LerArquivo(Arquivo("CLIENTES.DBF")),
                      dbt = LerArquivo(Arquivo("CLIENTES.DBT"));
    const std::pair<const char*, const char*> nomes[] = {
        {"clientes.dbf", "clientes.dbt"}, {"Clientes.DBF", "Clientes.dbt"}, {"c.dbf", "c.DbT"}};
    for (const auto& [nomeDbf, nomeDbt] : nomes) {
        SCOPED_TRACE(nomeDbf);
        PastaTemporaria pasta;
        GravarArquivo(pasta / nomeDbf, dbf);
        GravarArquivo(pasta / nomeDbt, dbt);
        EXPECT_EQ(TabelaDbf::Abrir(pasta / nomeDbf).LerMemo(3, 6), "curto");
    }
}

TEST_F(TabelasPython, MemoEdgesThatAreNoError) {
    const std::string dbf = LerArquivo(Arquivo("CLIENTES.DBF")),
                      dbt = LerArquivo(Arquivo("CLIENTES.DBT"));
    const std::size_t obs = 257 + 64;  // row 0's memo field
    PastaTemporaria pasta;

    // Block 0 is the memo file's header: no memo.
    std::string zero = dbf;
    zero.replace(obs, 10, "0000000000");
    GravarArquivo(pasta / "ZERO.DBF", zero);
    GravarArquivo(pasta / "ZERO.DBT", dbt);
    EXPECT_EQ(TabelaDbf::Abrir(pasta / "ZERO.DBF").LerMemo(0, 6), "");

    // A memo file cut inside the first memo (blocks 1 to 3): the text up to the cut.
    GravarArquivo(pasta / "CORTADO.DBF", dbf);
    GravarArquivo(pasta / "CORTADO.DBT", dbt.substr(0, 512 + 100));
    EXPECT_EQ(TabelaDbf::Abrir(pasta / "CORTADO.DBF").LerMemo(0, 6), MemoLongo().substr(0, 100));
}

TEST(TabelaDbf, MissingTableIsAnErrorNamingIt) {
    PastaTemporaria pasta;
    try {
        TabelaDbf::Abrir(pasta / "RIREGI.DBF");
        FAIL() << "no error";
    } catch (const ErroTabela& e) {
        EXPECT_EQ(std::string(e.what()),
                  Cp("Não foi possível abrir RIREGI.DBF: arquivo não encontrado"));
    }
}

// A hand-damaged copy of CLIENTES: each damage is an ErroTabela whose text names the file.
struct Dano {
    const char* caso;
    std::function<void(std::string& dbf, std::string& dbt)> danificar;
    const char* trecho;      // part of the message (UTF-8 here)
    bool naLeitura = false;  // found when the rows are read, not at open
    bool semDbt = false;
};

TEST_F(TabelasPython, DamagedTablesAreErrorsNamingTheFile) {
    const std::string dbfBom = LerArquivo(Arquivo("CLIENTES.DBF"));
    const std::string dbtBom = LerArquivo(Arquivo("CLIENTES.DBT"));
    const std::size_t cabecalho = 257, registro = 74, obs = 64;  // as checked in the test above
    const auto ponteiro = [&](std::string& dbf, std::size_t linha, const char* texto10) {
        dbf.replace(cabecalho + linha * registro + obs, 10, texto10);
    };

    const Dano danos[] = {
        {"empty file", [](std::string& d, std::string&) { d.clear(); },
         "Cabeçalho de DANIFICADA.DBF não cabe no arquivo (0 bytes)"},
        {"cut inside the fixed header", [](std::string& d, std::string&) { d.resize(20); },
         "Cabeçalho de DANIFICADA.DBF não cabe no arquivo (20 bytes)"},
        {"cut inside the field table", [](std::string& d, std::string&) { d.resize(100); },
         "Cabeçalho de DANIFICADA.DBF (257 bytes) não cabe no arquivo (100 bytes)"},
        {"header length past the end",
         [](std::string& d, std::string&) { GravarU16(d, 8, 0xFFFF); },
         "Cabeçalho de DANIFICADA.DBF (65535 bytes) não cabe no arquivo (554 bytes)"},
        {"header length inside the first field",
         [](std::string& d, std::string&) { GravarU16(d, 8, 40); },
         "Tabela de campos de DANIFICADA.DBF não cabe no cabeçalho (40 bytes)"},
        {"header length drops the last field",
         [](std::string& d, std::string&) { GravarU16(d, 8, 32 + 6 * 32); },
         "Tamanho do registro de DANIFICADA.DBF (74 bytes) difere da soma dos campos (64 bytes)"},
        {"no fields",
         [](std::string& d, std::string&) {
             d[32] = 0x0D;
             GravarU16(d, 8, 33);
         },
         "DANIFICADA.DBF não tem campos"},
        {"record length one too long", [](std::string& d, std::string&) { GravarU16(d, 10, 75); },
         "Tamanho do registro de DANIFICADA.DBF (75 bytes) difere da soma dos campos (74 bytes)"},
        {"huge record count", [](std::string& d, std::string&) { GravarU32(d, 4, 0xFFFFFFFF); },
         "DANIFICADA.DBF declara 4294967295 registros, mas o arquivo só comporta 4"},
        {"rows cut off",
         [&](std::string& d, std::string&) { d.resize(cabecalho + 2 * registro + 10); },
         "DANIFICADA.DBF declara 4 registros, mas o arquivo só comporta 2"},
        {"header and one byte", [&](std::string& d, std::string&) { d.resize(cabecalho + 1); },
         "DANIFICADA.DBF declara 4 registros, mas o arquivo só comporta 0"},
        {"version 0x30 (Visual FoxPro)", [](std::string& d, std::string&) { d[0] = 0x30; },
         "DANIFICADA.DBF não é uma tabela dBase III (versão 0x30)"},
        {"version 0x8B (dBase IV memo)", [](std::string& d, std::string&) { d[0] = '\x8B'; },
         "DANIFICADA.DBF não é uma tabela dBase III (versão 0x8B)"},
        {"version 0xF5 (FoxPro memo)", [](std::string& d, std::string&) { d[0] = '\xF5'; },
         "DANIFICADA.DBF não é uma tabela dBase III (versão 0xF5)"},
        {"memo file missing", [](std::string&, std::string&) {},
         "Arquivo de memo DANIFICADA.DBT de DANIFICADA.DBF não encontrado", false, true},
        {"memo block past the memo file",
         [&](std::string& d, std::string&) { ponteiro(d, 2, "      9999"); },
         "Bloco de memo 9999 no campo OBS, registro 3 de DANIFICADA.DBF fora de DANIFICADA.DBT "
         "(3079 bytes)",
         true},
        {"memo block just past the end (the file holds blocks 0 to 6)",
         [&](std::string& d, std::string&) { ponteiro(d, 0, "         7"); },
         "Bloco de memo 7 no campo OBS, registro 1 de DANIFICADA.DBF fora de DANIFICADA.DBT", true},
        {"memo block number of ten nines",
         [&](std::string& d, std::string&) { ponteiro(d, 2, "9999999999"); },
         "Bloco de memo 9999999999 no campo OBS", true},
        {"memo file emptied", [](std::string&, std::string& m) { m.clear(); },
         "fora de DANIFICADA.DBT (0 bytes)", true},
        {"memo block number that is no number",
         [&](std::string& d, std::string&) { ponteiro(d, 0, "     1x2  "); },
         "Número de bloco de memo inválido '     1x2  ' no campo OBS, registro 1 de DANIFICADA.DBF",
         true},
    };

    for (const Dano& dano : danos) {
        SCOPED_TRACE(dano.caso);
        PastaTemporaria pasta;
        std::string dbf = dbfBom, dbt = dbtBom;
        dano.danificar(dbf, dbt);
        GravarArquivo(pasta / "DANIFICADA.DBF", dbf);
        if (!dano.semDbt) GravarArquivo(pasta / "DANIFICADA.DBT", dbt);
        try {
            const TabelaDbf t = TabelaDbf::Abrir(pasta / "DANIFICADA.DBF");
            ASSERT_TRUE(dano.naLeitura) << "opened";
            for (const std::uint32_t linha : t.LinhasVisiveis())
                for (std::size_t c = 0; c < t.Campos().size(); ++c) (void)t.LerTexto(linha, c);
            FAIL() << "no error";
        } catch (const ErroTabela& e) {
            EXPECT_NE(std::string(e.what()).find(Cp(dano.trecho)), std::string::npos) << e.what();
        }
        // Read a row at a time as the copy is made, the same error.
        try {
            for (const TabelaDbf& janela :
                 EmJanelas("DANIFICADA.DBF", dbf,
                           dano.semDbt ? std::nullopt : std::optional<std::string>(dbt), 1))
                for (const std::uint32_t linha : janela.LinhasVisiveis())
                    for (std::size_t c = 0; c < janela.Campos().size(); ++c)
                        (void)janela.LerTexto(linha, c);
            FAIL() << "no error read a row at a time";
        } catch (const ErroTabela& e) {
            EXPECT_NE(std::string(e.what()).find(Cp(dano.trecho)), std::string::npos) << e.what();
        }
    }
}

// A table written by hand, for header layouts python3-dbf does not write.
std::string MontarDbf(const std::vector<std::string>& descritores, std::uint16_t tamanhoRegistro,
                      const std::vector<std::string>& registros) {
    std::string b(32, '\0');
    b[0] = 0x03;
    GravarU32(b, 4, static_cast<std::uint32_t>(registros.size()));
    GravarU16(b, 8, static_cast<std::uint16_t>(32 + 32 * descritores.size() + 1));
    GravarU16(b, 10, tamanhoRegistro);
    for (const std::string& d : descritores) b += d;
    b += '\x0D';
    for (const std::string& r : registros) b += r;
    return b + '\x1A';
}

// name (11 bytes, NUL padded), type, length, decimals.
std::string Descritor(std::string_view nome11, char tipo, std::uint8_t tamanho,
                      std::uint8_t decimais) {
    std::string d(32, '\0');
    d.replace(0, nome11.size(), nome11);
    d[11] = tipo;
    d[16] = static_cast<char>(tamanho);
    d[17] = static_cast<char>(decimais);
    return d;
}

TEST(TabelaDbf, ClipperLongCharacterFieldOnlyWhenTheRecordLengthSaysSo) {
    PastaTemporaria pasta;
    // 300 = 44 + 256 × 1: Clipper's form, confirmed by the record length of 1 + 300 + 2.
    const std::string longo(300, 'x');
    GravarArquivo(pasta / "LONGO.DBF",
                  MontarDbf({Descritor("TEXTO", 'C', 44, 1), Descritor("N", 'N', 2, 0)}, 303,
                            {" " + longo + "12"}));
    const TabelaDbf t = TabelaDbf::Abrir(pasta / "LONGO.DBF");
    EXPECT_EQ(t.Campos()[0].tamanho, 300);
    EXPECT_EQ(t.Campos()[0].decimais, 0);
    EXPECT_EQ(t.Bruto(0, 0), longo);
    EXPECT_EQ(t.LerInteiro(0, 1), 12);

    // Decimals on a character field whose plain length already fits: left as they are.
    GravarArquivo(pasta / "CURTO.DBF", MontarDbf({Descritor("TEXTO", 'C', 4, 1)}, 5, {" abcd"}));
    const TabelaDbf c = TabelaDbf::Abrir(pasta / "CURTO.DBF");
    EXPECT_EQ(c.Campos()[0].tamanho, 4);
    EXPECT_EQ(c.Campos()[0].decimais, 1);
    EXPECT_EQ(c.Bruto(0, 0), "abcd");

    // Neither reading agrees with the record length.
    GravarArquivo(pasta / "NENHUM.DBF", MontarDbf({Descritor("TEXTO", 'C', 44, 1)}, 46, {}));
    EXPECT_THROW(TabelaDbf::Abrir(pasta / "NENHUM.DBF"), ErroTabela);
}

TEST(TabelaDbf, FieldNameEndsAtItsFirstNul) {
    PastaTemporaria pasta;
    GravarArquivo(pasta / "NOMES.DBF",
                  MontarDbf({Descritor(std::string_view("AB\0XYZ", 6), 'C', 1, 0)}, 2, {" z"}));
    const TabelaDbf t = TabelaDbf::Abrir(pasta / "NOMES.DBF");
    EXPECT_EQ(t.Campos()[0].nome, "AB");
    EXPECT_EQ(t.Campo("ab"), 0u);
}

// Real tables written by other programs: each opens, with the right counts and a few values.
struct Celula {
    std::size_t visivel;  // index into the visible rows
    const char* campo;
    std::string texto;  // LerTexto
};

struct Fixtura {
    const char* arquivo;
    std::uint8_t versao;
    std::size_t total, visiveis, campos;
    std::vector<Celula> celulas;
};

TEST(TabelaDbfFixturas, EveryTableOpensWithItsCountsAndValues) {
    const std::string blank7(7, ' ');
    const Fixtura fixturas[] = {
        {"infused_dbase_83.dbf",
         0x83,
         67,
         67,
         15,
         {{0, "ID", std::string(17, ' ') + "87"},
          {0, "PRICE", std::string(9, ' ') + "0.00"},
          {0, "TAXABLE", "T"}}},
        {"infused_dbase_03.dbf",
         0x03,
         14,
         14,
         31,
         {{0, "Point_ID", "0507121     "},
          {0, "Max_PDOP", "  5.2"},
          {1, "Std_Dev", std::string(16, ' ')}}},
        {"yortus_PYACFL.DBF",
         0x03,
         45,
         15,
         20,
         {{0, "AFACCD", "02"}, {0, "AFHRPW", "  2.92308"}, {14, "AFACCD", "05"}}},
        {"yortus_WSPMST.DBF",
         0x03,
         6802,
         6797,
         32,
         {{0, "PROCODE", "AO-81254M7     "}, {6796, "PROCODE", "GS-41L42C2     "}}},
        {"dans_d3p_cars.dbf",
         0x83,
         4,
         4,
         6,
         {{0, "NAME", "PASSAT         "},
          {3, "NAME", std::string(15, ' ')},
          {3, "DESCR", ""},
          {3, "CC", blank7},
          {3, "SEDAN", " "}}},
        {"dans_d3p_cars_del.dbf",
         0x83,
         4,
         3,
         6,
         {{0, "NAME", "PASSAT         "}, {1, "NAME", "JETTA          "}}},
        {"dans_d3p_MEMOTEST.DBF", 0x83, 4, 4, 2, {{0, "MEMO", "m"}, {1, "MEMO", ""}}},
        {"dans_clip5_MEMOTEST.DBF", 0x83, 4, 4, 2, {{0, "MEMO", "m"}, {1, "MEMO", ""}}},
        {"dans_d3p_NUMBER.DBF",
         0x03,
         10,
         10,
         5,
         {{0, "MAXDEC", "111.111111111111100"}, {9, "MAXINT", std::string(19, ' ')}}},
        {"dans_d3p_MYTABLE.DBF",
         0x83,
         3,
         3,
         5,
         {{0, "CHARFLD", "First Record        "},
          {0, "MEMOFLD",
           "This is memo line 1\r\nThis is memo line 2\r\nThis is a very long memo line that will "
           "eventually get a soft \x8D\nreturn."},
          {1, "MEMOFLD", ""},
          {2, "DATEFLD", "19991212"}}},
        {"dbfread_people.dbf", 0x03, 3, 2, 2, {{1, "NAME", "Bob             "}}},
        {"dbfread_invalid_value.dbf", 0x03, 3, 2, 2, {{0, "BIRTHDATE", "NotAYear"}}},
    };
    for (const Fixtura& f : fixturas) {
        SCOPED_TRACE(f.arquivo);
        const TabelaDbf t = TabelaDbf::Abrir(kFixturas / f.arquivo);
        EXPECT_EQ(t.Versao(), f.versao);
        EXPECT_EQ(t.TotalLinhas(), f.total);
        EXPECT_EQ(t.Campos().size(), f.campos);
        ASSERT_EQ(t.LinhasVisiveis().size(), f.visiveis);
        std::size_t excluidas = 0;
        for (std::size_t i = 0; i < t.TotalLinhas(); ++i) excluidas += t.Excluida(i);
        EXPECT_EQ(excluidas, f.total - f.visiveis);
        for (const Celula& c : f.celulas)
            EXPECT_EQ(t.LerTexto(t.LinhasVisiveis()[c.visivel], t.CampoObrigatorio(c.campo)),
                      c.texto)
                << c.campo << " of visible row " << c.visivel;
        // Every cell of every visible row reads, memos included.
        for (const std::uint32_t linha : t.LinhasVisiveis())
            for (std::size_t c = 0; c < t.Campos().size(); ++c) (void)t.LerTexto(linha, c);
    }
}

TEST(TabelaDbfFixturas, DuplicateFieldNamesGiveTheFirst) {
    const TabelaDbf t = TabelaDbf::Abrir(kFixturas / "infused_dbase_03.dbf");
    EXPECT_EQ(t.Campos().back().nome, "Point_ID");
    EXPECT_EQ(t.Campos().back().tipo, 'N');
    EXPECT_EQ(t.Campo("POINT_ID"), 0u);
    EXPECT_EQ(t.Campos()[0].tipo, 'C');
}

TEST(TabelaDbfFixturas, MemosOverSeveralBlocksWithSoftReturns) {
    for (const auto& [arquivo, longo, cheio] :
         {std::tuple{"dans_d3p_MEMOTEST.DBF", 2205u, 510u},
          std::tuple{"dans_clip5_MEMOTEST.DBF", 2203u, 509u}}) {
        SCOPED_TRACE(arquivo);
        const TabelaDbf t = TabelaDbf::Abrir(kFixturas / arquivo);
        const std::size_t memo = t.CampoObrigatorio("MEMO");
        const std::string texto = t.LerMemo(2, memo);
        EXPECT_EQ(texto.size(), longo);
        EXPECT_NE(texto.find("\x8D\n"), std::string::npos);  // dBase's soft return, kept as stored
        EXPECT_EQ(t.LerMemo(3, memo).size(), cheio);         // stops at the first 0x1A
    }
}

TEST(TabelaDbfFixturas, ValuesHoldingLineBreaksAndNoEndMarker) {
    const TabelaDbf t = TabelaDbf::Abrir(kFixturas / "yortus_WSPMST.DBF");
    const std::size_t nome = t.CampoObrigatorio("DISPNAME");
    std::size_t comQuebra = 0;
    for (const std::uint32_t linha : t.LinhasVisiveis())
        comQuebra += t.Bruto(linha, nome).find_first_of("\r\n") != std::string_view::npos;
    EXPECT_EQ(comQuebra, 56u);
}

TEST(TabelaDbfFixturas, NumbersAndDates) {
    const TabelaDbf n = TabelaDbf::Abrir(kFixturas / "dans_d3p_NUMBER.DBF");
    const std::size_t maxdec = n.CampoObrigatorio("MAXDEC"), maxint = n.CampoObrigatorio("MAXINT"),
                      mindec = n.CampoObrigatorio("MINDEC");
    EXPECT_EQ(n.LerNumero(0, maxdec), (Decimal{111111111111111100, 15}));
    EXPECT_EQ(n.LerNumero(8, maxint), (Decimal{9999999999999998, 0}));
    EXPECT_EQ(n.LerInteiro(4, mindec), 6);  // 5.5 to the even 6
    EXPECT_EQ(n.LerNumero(9, maxint), std::nullopt);
    EXPECT_EQ(n.LerInteiro(9, mindec), std::nullopt);
    // 19 digits do not fit the exact decimal; a clear error rather than a wrong value.
    EXPECT_THROW(n.LerNumero(0, maxint), ErroTabela);
    try {
        n.LerInteiro(8, maxint);
        FAIL() << "no error";
    } catch (const ErroTabela& e) {
        EXPECT_EQ(std::string(e.what()),
                  Cp("Número fora do limite de um inteiro '   9999999999999998' no campo MAXINT, "
                     "registro 9 de dans_d3p_NUMBER.DBF"));
    }

    const TabelaDbf d = TabelaDbf::Abrir(kFixturas / "dbfread_invalid_value.dbf");
    const std::size_t nasc = d.CampoObrigatorio("BIRTHDATE");
    EXPECT_EQ(d.Bruto(0, nasc), "NotAYear");
    EXPECT_EQ(d.LerData(1, nasc), Data::DeAmd(1980, 11, 12));
    try {
        d.LerData(0, nasc);
        FAIL() << "no error";
    } catch (const ErroTabela& e) {
        EXPECT_EQ(std::string(e.what()),
                  Cp("Data inválida 'NotAYear' no campo BIRTHDATE, registro 1 de "
                     "dbfread_invalid_value.dbf"));
    }

    const TabelaDbf c = TabelaDbf::Abrir(kFixturas / "dans_d3p_cars.dbf");
    EXPECT_EQ(c.LerData(3, c.CampoObrigatorio("PROD_DATE")), std::nullopt);
    EXPECT_EQ(c.LerNumero(3, c.CampoObrigatorio("YEAR")), std::nullopt);
    EXPECT_EQ(c.LerData(0, c.CampoObrigatorio("PROD_DATE")), Data::DeAmd(1977, 1, 1));
}

// Every value as the program reads it, or the error's text: two tables that give the same list
// read the same.
std::vector<std::string> Valores(const TabelaDbf& t) {
    std::vector<std::string> v;
    for (const CampoDbf& c : t.Campos())
        v.push_back(c.nome + "/" + c.tipo + "/" + std::to_string(c.tamanho) + "/" +
                    std::to_string(c.decimais));
    v.push_back(std::to_string(t.TotalLinhas()) + " rows");
    for (const std::uint32_t linha : t.LinhasVisiveis())
        for (std::size_t c = 0; c < t.Campos().size(); ++c) {
            try {
                v.push_back(t.LerTexto(linha, c));
            } catch (const ErroTabela& e) {
                v.push_back(std::string("erro: ") + e.what());
            }
        }
    return v;
}

// The memo file beside a fixture table, when it has one.
std::optional<std::string> MemoDaFixtura(const fs::path& dbf) {
    for (const auto& irmao : fs::directory_iterator(kFixturas))
        if (irmao.path().stem() == dbf.stem() &&
            IguaisSemCaixa(irmao.path().extension().string(), ".DBT"))
            return LerArquivo(irmao.path());
    return std::nullopt;
}

// The fixture tables, in name order.
std::vector<fs::path> TabelasDasFixturas() {
    std::vector<fs::path> tabelas;
    for (const auto& e : fs::directory_iterator(kFixturas))
        if (IguaisSemCaixa(e.path().extension().string(), ".DBF")) tabelas.push_back(e.path());
    std::sort(tabelas.begin(), tabelas.end());
    return tabelas;
}

// What a pass over a table in windows read, window by window as it came (a window's rows may be
// gone once the next comes): the same lists as the whole table's, when it read what that reads.
struct Colheita {
    std::vector<std::uint32_t> visiveis;
    std::vector<std::string> valores;
    std::size_t janelas = 0;

    void operator()(const TabelaDbf& janela) {
        const std::vector<std::string> v = Valores(janela);
        // Past the fields and the row count, which every window but the first repeats.
        const auto cabecalho =
            static_cast<std::ptrdiff_t>(janelas++ == 0 ? 0 : janela.Campos().size() + 1);
        valores.insert(valores.end(), v.begin() + cabecalho, v.end());
        const auto linhas = janela.LinhasVisiveis();
        visiveis.insert(visiveis.end(), linhas.begin(), linhas.end());
    }
};

// The fuzz target and any caller with bytes at hand open tables in memory: the same tables,
// values and messages as from the files.
TEST(TabelaDbfFixturas, OpeningFromMemoryReadsWhatTheFileHolds) {
    std::size_t comMemo = 0;
    for (const fs::path& caminho : TabelasDasFixturas()) {
        SCOPED_TRACE(caminho.filename().string());
        const std::optional<std::string> dbt = MemoDaFixtura(caminho);
        const TabelaDbf arquivo = TabelaDbf::Abrir(caminho);
        const TabelaDbf memoria =
            TabelaDbf::DeMemoria(caminho.filename().string(), LerArquivo(caminho), dbt);
        EXPECT_EQ(memoria.Caminho(), caminho.filename());
        EXPECT_EQ(memoria.Versao(), arquivo.Versao());
        EXPECT_EQ(Lista(memoria.LinhasVisiveis()), Lista(arquivo.LinhasVisiveis()));
        EXPECT_EQ(Valores(memoria), Valores(arquivo));
        if (dbt) ++comMemo;
    }
    EXPECT_GE(comMemo, 5u);

    // The name given stands for the file in every message.
    const std::string cars = LerArquivo(kFixturas / "dans_d3p_cars.dbf");
    for (const auto& [dbf, dbt, trecho] :
         {std::tuple{cars.substr(0, 20), std::optional<std::string_view>(),
                     "Cabeçalho de RIREGI.DBF não cabe no arquivo (20 bytes)"},
          std::tuple{cars, std::optional<std::string_view>(),
                     "Arquivo de memo RIREGI.DBT de RIREGI.DBF não encontrado"},
          std::tuple{cars, std::optional<std::string_view>(""),
                     " no campo DESCR, registro 1 de RIREGI.DBF fora de RIREGI.DBT (0 bytes)"}}) {
        try {
            const TabelaDbf t = TabelaDbf::DeMemoria("RIREGI.DBF", dbf, dbt);
            t.LerMemo(0, *t.Campo("DESCR"));
            FAIL() << "no error: " << trecho;
        } catch (const ErroTabela& e) {
            EXPECT_NE(std::string(e.what()).find(Cp(trecho)), std::string::npos) << e.what();
        }
    }
}

// A table read a stretch at a time as its copy is made (its header, then windows of rows) reads
// what the whole table reads: the same visible rows by their numbers in the file, the same values
// and the same errors, however the rows fall into windows.
TEST(TabelaDbfFixturas, ReadInWindowsOfRowsItReadsWhatTheWholeTableReads) {
    std::size_t tabelas = 0;
    for (const fs::path& caminho : TabelasDasFixturas()) {
        SCOPED_TRACE(caminho.filename().string());
        const std::optional<std::string> dbt = MemoDaFixtura(caminho);
        const std::string dbf = LerArquivo(caminho);
        const TabelaDbf inteira = TabelaDbf::DeMemoria(caminho.filename().string(), dbf, dbt);
        for (const std::size_t porJanela : {1, 2, 3, 1000}) {
            SCOPED_TRACE(porJanela);
            const std::vector<TabelaDbf> janelas =
                EmJanelas(caminho.filename().string(), dbf, dbt, porJanela);
            ASSERT_FALSE(janelas.empty());
            EXPECT_TRUE(janelas.front().LinhasVisiveis().empty());
            Colheita colhida;
            for (const TabelaDbf& janela : janelas) colhida(janela);
            EXPECT_EQ(colhida.visiveis, Lista(inteira.LinhasVisiveis()));
            EXPECT_EQ(colhida.valores, Valores(inteira));
        }
        ++tabelas;
    }
    EXPECT_GE(tabelas, 10u);

    // A window holds whole rows of the table, no more than it has.
    const std::string cars = LerArquivo(kFixturas / "dans_d3p_cars.dbf");
    const TabelaDbf cabecalho =
        TabelaDbf::Cabecalho("cars.dbf", cars, cars.size(), std::optional(Conteudo("")));
    const std::size_t linha = cabecalho.TamanhoLinha();
    const std::string_view linhas = std::string_view(cars).substr(cabecalho.TamanhoCabecalho());
    EXPECT_THROW(cabecalho.Janela(linhas.substr(0, linha + 1), 0), std::out_of_range);
    EXPECT_THROW(cabecalho.Janela(linhas.substr(0, 2 * linha), cabecalho.TotalLinhas() - 1),
                 std::out_of_range);
    const TabelaDbf ultima = cabecalho.Janela(linhas.substr(0, linha), cabecalho.TotalLinhas() - 1);
    EXPECT_THROW((void)ultima.LerTexto(0, 0), std::out_of_range);  // row 0 is not in it
}

// A table of `linhas` rows (every seventh deleted) with a 90-byte text and a number: large enough
// for a pass a stretch at a time to wrap its buffers several times.
std::string TabelaDeTeste(std::uint32_t linhas) {
    constexpr std::size_t kCabecalho = 32 + 2 * 32 + 1, kLinha = 1 + 90 + 9;
    std::string b(kCabecalho, '\0');
    b[0] = 0x03;
    GravarU32(b, 4, linhas);
    GravarU16(b, 8, kCabecalho);
    GravarU16(b, 10, kLinha);
    const auto campo = [&](std::size_t pos, const char* nome, char tipo, std::uint8_t tamanho) {
        std::memcpy(&b[pos], nome, std::strlen(nome));
        b[pos + 11] = tipo;
        b[pos + 16] = static_cast<char>(tamanho);
    };
    campo(32, "TEXTO", 'C', 90);
    campo(64, "VALOR", 'N', 9);
    b[96] = 0x0D;
    for (std::uint32_t i = 0; i < linhas; ++i) {
        char linha[kLinha + 8];  // room for what the compiler cannot rule out
        std::snprintf(linha, sizeof linha, "%c%-90.90s%9u", i % 7 == 3 ? '*' : ' ',
                      ("linha " + std::to_string(i) + std::string(i % 50, 'x')).c_str(), i);
        b.append(linha, kLinha);
    }
    b += '\x1A';
    return b;
}

// A pass a stretch at a time reads what the whole table reads, however the stretches cut the
// rows: the fixtures (memo files included), stretches of a few bytes fed to the cutter, and a
// table many stretches long read by Percorrer from its file.
TEST(TabelaDbfFixturas, ReadAStretchAtATimeItReadsWhatTheWholeTableReads) {
    for (const fs::path& caminho : TabelasDasFixturas()) {
        SCOPED_TRACE(caminho.filename().string());
        const TabelaDbf inteira = TabelaDbf::Abrir(caminho);
        Colheita percorrida;
        TabelaDbf::Percorrer(caminho, 1, std::ref(percorrida));
        EXPECT_EQ(percorrida.visiveis, Lista(inteira.LinhasVisiveis()));
        EXPECT_EQ(percorrida.valores, Valores(inteira));

        const std::optional<std::string> dbt = MemoDaFixtura(caminho);
        const std::string dbf = LerArquivo(caminho);
        for (const std::size_t pedaco : {1, 3, 37, 1000}) {
            SCOPED_TRACE(pedaco);
            Colheita cortada;
            CortadorLinhas cortador(caminho.filename(),
                                    dbt ? std::optional(Conteudo(*dbt)) : std::nullopt,
                                    std::ref(cortada));
            const std::size_t primeiro = std::min(dbf.size(), inteira.TamanhoCabecalho() + pedaco);
            cortador.Receber(std::string_view(dbf).substr(0, primeiro), 0, dbf.size());
            for (std::size_t desde = primeiro; desde < dbf.size(); desde += pedaco)
                cortador.Receber(std::string_view(dbf).substr(desde, pedaco), desde, dbf.size());
            EXPECT_EQ(cortada.visiveis, Lista(inteira.LinhasVisiveis()));
            EXPECT_EQ(cortada.valores, Valores(inteira));
        }
    }

    const PastaTemporaria pasta;
    // Ten and a bit stretches of 64 KiB; then exactly eight, the last read finding the end.
    for (const std::uint32_t linhas : {7000u, 5241u}) {
        SCOPED_TRACE(linhas);
        std::string dbf = TabelaDeTeste(linhas);
        if (linhas == 5241u) dbf.resize(8 << 16, '\x1A');
        GravarArquivo(pasta / "GRANDE.DBF", dbf);
        const TabelaDbf inteira = TabelaDbf::Abrir(pasta / "GRANDE.DBF");
        ASSERT_EQ(inteira.TotalLinhas(), linhas);
        Colheita percorrida;
        TabelaDbf::Percorrer(pasta / "GRANDE.DBF", 1 << 16, std::ref(percorrida));
        EXPECT_GT(percorrida.janelas, 8u);
        EXPECT_EQ(percorrida.visiveis, Lista(inteira.LinhasVisiveis()));
        EXPECT_EQ(percorrida.valores, Valores(inteira));
    }
}

// A pass ends at the first error with the error Abrir gives, or the reader's own, and lets its
// reading thread go (the test would hang otherwise).
TEST(TabelaDbf, APassAStretchAtATimeStopsAtTheFirstError) {
    const PastaTemporaria pasta;
    const auto erro = [](const fs::path& dbf, const std::function<void(const TabelaDbf&)>& ler) {
        try {
            TabelaDbf::Percorrer(dbf, 1 << 16, ler);
        } catch (const ErroTabela& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    const auto nada = [](const TabelaDbf&) {};
    EXPECT_EQ(erro(pasta / "FALTA.DBF", nada),
              Cp("Não foi possível abrir FALTA.DBF: arquivo não encontrado"));
    GravarArquivo(pasta / "CURTA.DBF", TabelaDeTeste(10).substr(0, 20));
    EXPECT_EQ(erro(pasta / "CURTA.DBF", nada),
              Cp("Cabeçalho de CURTA.DBF não cabe no arquivo (20 bytes)"));
    fs::copy_file(kFixturas / "dans_d3p_cars.dbf", pasta / "CARS.DBF");
    EXPECT_EQ(erro(pasta / "CARS.DBF", nada),
              Cp("Arquivo de memo CARS.DBT de CARS.DBF não encontrado"));

    GravarArquivo(pasta / "GRANDE.DBF", TabelaDeTeste(7000));
    std::size_t janelas = 0;
    EXPECT_EQ(erro(pasta / "GRANDE.DBF",
                   [&](const TabelaDbf&) {
                       if (++janelas == 3) throw ErroTabela("o leitor parou");
                   }),
              "o leitor parou");
    EXPECT_EQ(janelas, 3u);
}

// A FIFO is never opened (the open would wait for a writer), a device or a folder never read:
// only a regular file is a table. And all of it: a file that yields fewer bytes than its size
// said is an error, not a table cut short.
TEST(TabelaDbf, OnlyAWholeRegularFileIsATable) {
    PastaTemporaria pasta;
    fs::create_directory(pasta / "PASTA.DBF");
    ASSERT_EQ(::mkfifo((pasta / "FIFO.DBF").c_str(), 0600), 0);
    for (const auto& [caminho, texto] :
         {std::pair{pasta / "PASTA.DBF", "PASTA.DBF não é um arquivo comum"},
          std::pair{pasta / "FIFO.DBF", "FIFO.DBF não é um arquivo comum"},
          std::pair{fs::path("/dev/zero"), "zero não é um arquivo comum"}}) {
        try {
            TabelaDbf::Abrir(caminho);
            FAIL() << "opened " << caminho;
        } catch (const ErroTabela& e) {
            EXPECT_EQ(std::string(e.what()), Cp(texto));
        }
    }

    // The kernel's attribute files are regular files whose size (a page) is more than they hold.
    const fs::path atributo = "/sys/kernel/mm/transparent_hugepage/enabled";
    std::error_code ec;
    if (fs::file_size(atributo, ec) <= LerArquivo(atributo).size() || ec)
        GTEST_SKIP() << "no file here reads shorter than its size";
    try {
        TabelaDbf::Abrir(atributo);
        FAIL() << "opened " << atributo;
    } catch (const ErroTabela& e) {
        EXPECT_EQ(std::string(e.what()), Cp("enabled mudou durante a leitura (lidos ") +
                                             std::to_string(LerArquivo(atributo).size()) + " de " +
                                             std::to_string(fs::file_size(atributo)) + " bytes)");
    }
}

// Another run cuts the working copies short and writes them again while this one reads them:
// each open gives the whole table as it was written, or an error; never a signal, never a mix.
TEST_F(TabelasPython, ACopyCutShortUnderTheReaderIsAnErrorNeverASignal) {
    PastaTemporaria pasta;
    const fs::path dbf = pasta / "CLIENTES.DBF", dbt = pasta / "CLIENTES.DBT";
    const std::string bytesDbf = LerArquivo(Arquivo("CLIENTES.DBF"));
    const std::string bytesDbt = LerArquivo(Arquivo("CLIENTES.DBT"));
    GravarArquivo(dbf, bytesDbf);
    GravarArquivo(dbt, bytesDbt);
    const std::vector<std::string> esperados = Valores(TabelaDbf::Abrir(dbf));

    std::jthread outraExecucao([&](std::stop_token parar) {
        for (std::size_t i = 0; !parar.stop_requested(); ++i) {
            const fs::path& alvo = i % 2 ? dbt : dbf;
            const std::string& bytes = i % 2 ? bytesDbt : bytesDbf;
            fs::resize_file(alvo, bytes.size() / 3);
            fs::resize_file(alvo, 0);
            GravarArquivo(alvo, bytes);
        }
    });
    int inteiras = 0, erros = 0;
    // Until both outcomes were seen often enough, within a bound.
    for (int tentativa = 0; tentativa < 200000 && (inteiras < 50 || erros < 50); ++tentativa) {
        try {
            const TabelaDbf t = TabelaDbf::Abrir(dbf);
            const std::vector<std::string> lidos = Valores(t);
            // A memo file caught empty or cut gives its error in place of the text.
            bool memoCortado = false;
            for (const std::string& v : lidos) memoCortado |= v.starts_with("erro: ");
            if (memoCortado) {
                ++erros;
                continue;
            }
            ASSERT_EQ(lidos, esperados) << "attempt " << tentativa;
            ++inteiras;
        } catch (const ErroTabela& e) {
            const std::string texto = e.what();
            EXPECT_NE(texto.find("CLIENTES.DB"), std::string::npos) << texto;
            ++erros;
        }
    }
    outraExecucao.request_stop();
    EXPECT_GT(inteiras, 0);
    EXPECT_GT(erros, 0) << "the copies were never caught cut short";
}

// tracora-dbf, the dump tool, on a table written by python3-dbf.
TEST_F(TabelasPython, DumpToolWritesJsonLines) {
    PastaTemporaria saida;
    const fs::path ferramenta = fs::path(TRACORA_TOOLS_DIR) / "tracora-dbf";
    const std::string redirecao = " >" + Aspas1(saida / "out") + " 2>" + Aspas1(saida / "err");
    ASSERT_EQ(Executar(Aspas1(ferramenta) + " " + Aspas1(Arquivo("AGENDA.DBF")) + redirecao), 0)
        << LerArquivo(saida / "err");
    EXPECT_EQ(
        LerArquivo(saida / "out"),
        R"({"fields":[{"name":"NOME","type":"C","length":10,"decimals":0},)"
        R"({"name":"HORA","type":"N","length":5,"decimals":1},)"
        R"({"name":"DIA","type":"D","length":8,"decimals":0},)"
        R"({"name":"NOTA","type":"M","length":10,"decimals":0}],"visible":2,"deleted":1})"
        "\n"
        R"({"NOME":"Zé \"Aço\"\\ ","HORA":"  7.5","DIA":"20240310","NOTA":"Ligar às 9h\r\n€ 10,00"})"
        "\n"
        R"({"NOME":"a\tb\u0001      ","HORA":"     ","DIA":"        ","NOTA":""})"
        "\n");
    EXPECT_EQ(LerArquivo(saida / "err"), "");

    std::string danificada = LerArquivo(Arquivo("AGENDA.DBF"));
    danificada[0] = 0x30;
    GravarArquivo(saida / "RUIM.DBF", danificada);
    EXPECT_EQ(Executar(Aspas1(ferramenta) + " " + Aspas1(saida / "RUIM.DBF") + redirecao), 1);
    EXPECT_EQ(LerArquivo(saida / "out"), "");
    EXPECT_EQ(LerArquivo(saida / "err"), "RUIM.DBF não é uma tabela dBase III (versão 0x30)\n");

    EXPECT_EQ(Executar(Aspas1(ferramenta) + redirecao), 1);  // no file named
}

// Pointed at a FIFO or a device by mistake, the tool says so at once instead of waiting on it.
TEST(TabelaDbf, DumpToolRefusesWhatIsNoRegularFile) {
    PastaTemporaria pasta;
    ASSERT_EQ(::mkfifo((pasta / "FIFO.DBF").c_str(), 0600), 0);
    const fs::path ferramenta = fs::path(TRACORA_TOOLS_DIR) / "tracora-dbf";
    for (const auto& [alvo, texto] :
         {std::pair{pasta / "FIFO.DBF", "FIFO.DBF"}, std::pair{fs::path("/dev/zero"), "zero"}}) {
        // `timeout` ends a tool that waits (exit 124): that is a failure too.
        EXPECT_EQ(Executar("timeout 60 " + Aspas1(ferramenta) + " " + Aspas1(alvo) + " >" +
                           Aspas1(pasta / "out") + " 2>" + Aspas1(pasta / "err")),
                  1);
        EXPECT_EQ(LerArquivo(pasta / "out"), "");
        EXPECT_EQ(LerArquivo(pasta / "err"), std::string(texto) + " não é um arquivo comum\n");
    }
}

}  // namespace
}  // namespace tracora
