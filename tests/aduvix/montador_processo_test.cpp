#include "aduvix/montador_processo.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

#include "aduvix/selecao_processos.h"
#include "support/aduvix_folder.h"

namespace tracora {
namespace {

namespace fs = std::filesystem;

std::string B(std::string_view texto, std::size_t largura) {
    std::string s(texto);
    s.resize(largura, ' ');
    return s;
}

// A tracking field as text: dates dd/mm/yyyy, decimals with eight places; empty optional when
// the field was never set.
std::optional<std::string> Ler(const ConjuntoTracora& t, std::size_t reg, std::string_view nome) {
    const std::size_t c = EsquemaTracora().Indice(nome);
    if (t.Vazio(reg, c)) return std::nullopt;
    switch (EsquemaTracora()[c].tipo) {
        case TipoCampo::Texto:
            return std::string(t.LerTexto(reg, c));
        case TipoCampo::Data:
            return FormatarData(*t.LerData(reg, c));
        case TipoCampo::Decimal:
            return FormatarTaxa(t.LerDecimal(reg, c));
        case TipoCampo::Inteiro:
            return std::to_string(t.LerInteiro(reg, c));
    }
    return std::nullopt;
}

// One folder opened, its processes loaded, and an assembler over the lookups under test.
struct Bancada {
    Bancada(const std::string& pasta, bool indexadas)
        : tabelas(teste::PastaCasos() / pasta),
          buscas(indexadas
                     ? std::unique_ptr<BuscasAduvix>(new BuscasIndexadas(tabelas.Copias()))
                     : std::unique_ptr<BuscasAduvix>(new BuscasSequenciais(tabelas.Copias()))),
          montador(tabelas.Copias(), *buscas) {
        CarregarProcessos(tabelas[Tabela::RIREGI], temporario);
    }

    std::size_t Selecionado(std::string_view registro) const {
        const std::size_t campo = EsquemaTemporario().Indice("REGISTRO");
        for (std::size_t i = 0; i < temporario.Total(); ++i)
            if (temporario.LerTexto(i, campo) == registro) return i;
        throw std::runtime_error("no process " + std::string(registro));
    }

    teste::TabelasAbertas tabelas;
    std::unique_ptr<BuscasAduvix> buscas;
    MontadorProcesso montador;
    ConjuntoTemporario temporario;
};

// Both the reference scans and the indexes: every case holds for each.
class Montagem : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Buscas, Montagem, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Indexadas" : "Sequenciais"; });

TEST_P(Montagem, FieldsOfEachCase) {
    struct Caso {
        const char* pasta;
        const char* registro;
        const char* campo;
        std::optional<std::string> esperado;  // empty: never set
    };
    const std::vector<Caso> casos = {
        // Code tables: prefix lookups in file order, the selected code untrimmed before "-".
        {"casos", "24/0001", "TIPODECL", B("01-REGIME DEZ", 63)},  // row 010 stands before row 01
        {"dourado", "24/0101", "TIPODECL", B("01-DIRETA", 63)},  // description's blanks, cut at 63
        {"casos", "24/0002", "TIPODECL", std::nullopt},          // no row: not even the bare code
        {"casos", "24/0001", "ARMAZEM", B("12 -PORTO SECO", 64)},  // selected 12 with its blank
        {"casos", "24/0001", "TIPO_ARZE", B("PORTO SECO", 15)},
        {"casos", "24/0002", "ARMAZEM", std::nullopt},  // blank warehouse: empty key finds nothing
        {"casos", "24/0002", "TIPO_ARZE", std::nullopt},
        {"casos", "24/0001", "NOMEIMPORTADOR",
         B("IMPORTADORA CASOS LTDA", 60)},                      // deleted row hidden
        {"casos", "AB/0001", "NOMEIMPORTADOR", std::nullopt},   // RIIMPO holds abc123: case counts
        {"casos", "24/0005", "EMBALAGEM", B("ENGRADADO", 40)},  // 150 before 15
        // Vehicle.
        {"casos", "24/0001", "VEICULO", "0123-NAVIO X"},
        {"casos", "24/0002", "VEICULO", "-"},
        {"casos", "24/0001", "CODVEIC", std::nullopt},
        // Copies: an empty number is 0, an empty date stays empty.
        {"casos", "24/0001", "FOB_REAL", "100,50000000"},
        {"casos", "24/0001", "FOB_US", "0,00000000"},
        {"casos", "24/0001", "DT_LIBER", std::nullopt},
        {"casos", "24/0001", "DATA", "01/03/2024"},
        {"casos", "24/0001", "QT_CARREG", "0"},
        // Exporters in RIADIC file order, each join cut to 15 and read back at the next row.
        {"casos", "24/0001", "EXPORTADOR", std::nullopt},
        {"casos", "24/0004", "EXPORTADOR", "AB  &&CD  "},
        {"casos", "24/0003", "EXPORTADOR", "AB  &&CD  &&EF "},    // 24/00030's row is not its own
        {"dourado", "24/0101", "EXPORTADOR", "HAMBURG MASCHIN"},  // two names of 40
        // Packages, expenses, observations: whole REGISTRO, first visible row.
        {"casos", "24/0005", "QTDE_EMBALAGEM", "7"},
        {"casos", "24/0005", "ULT_DESP", "2"},
        {"casos", "24/0005", "DESPESA1", B("FRETE|100,00|", 150)},
        {"casos", "24/0005", "DESPESA2", B("SDA|5,00|", 60)},
        {"casos", "24/0005", "DESPESA3", std::nullopt},
        {"casos", "24/0005", "ULT_OBS", "2"},
        {"casos", "24/0005", "OBS1", B("A", 65)},
        {"casos", "24/0005", "OBS2", B("B", 65)},
        {"casos", "23/0001", "QTDE_EMBALAGEM", std::nullopt},  // not 23/00010's rows
        {"casos", "23/0001", "EMBALAGEM", std::nullopt},
        {"casos", "23/0001", "ULT_DESP", std::nullopt},
        {"casos", "23/0001", "ULT_OBS", std::nullopt},
        {"casos", "23/00010", "QTDE_EMBALAGEM", "9"},
        {"casos", "23/00010", "EMBALAGEM", B("CAIXA", 40)},
        {"casos", "23/00010", "DESPESA1", B("DESP 00010", 150)},
        {"casos", "", "QTDE_EMBALAGEM", std::nullopt},  // an empty number finds no row
        {"casos", "", "ULT_DESP", std::nullopt},
        {"casos", "24/0006", "ULT_DESP", "0"},  // count 0: no slot
        {"casos", "24/0006", "DESPESA1", std::nullopt},
        {"casos", "24/0007", "ULT_DESP", std::nullopt},  // no row: empty, not 0
        {"casos", "24/0007", "ULT_OBS", std::nullopt},
        {"casos", "24/0007", "QTDE_EMBALAGEM", std::nullopt},
        // Blank counts read 0.
        {"casos", "24/0006", "QTDE_EMBALAGEM", "0"},
        {"casos", "24/0006", "EMBALAGEM", std::nullopt},
        {"casos", "24/0006", "ULT_OBS", "0"},
        {"casos", "24/0006", "ULTFRASE", "0"},
        // Counts past the record's slots: the slots it has are filled, the count kept.
        {"casos", "24/0030", "ULT_DESP", "30"},
        {"casos", "24/0030", "DESPESA28", B("D28", 60)},
        {"casos", "24/0030", "ULT_OBS", "9"},
        {"casos", "24/0030", "OBS8", B("O8", 65)},
        // Phrases: capped at 50, found without regard to letter case.
        {"casos", "24/0005", "ULTFRASE", "50"},
        {"casos", "24/0005", "FRASE1", B("FRASE 1", 60)},
        {"casos", "24/0005", "FRASE50", B("FRASE 50", 60)},
        {"casos", "24/0005", "FRASE51", std::nullopt},
        {"casos", "AB/0001", "ULTFRASE", "1"},  // stored as ab/0001
        {"casos", "AB/0001", "FRASE1", B("MINUSCULA", 60)},
        {"casos", "24/0007", "ULTFRASE", std::nullopt},
    };
    std::map<std::string, std::unique_ptr<Bancada>> bancadas;
    for (const Caso& c : casos) {
        auto& bancada = bancadas[c.pasta];
        if (!bancada) bancada = std::make_unique<Bancada>(c.pasta, GetParam());
        ConjuntoTracora tracora;
        bancada->montador.MontarProcesso(bancada->temporario, bancada->Selecionado(c.registro),
                                         tracora);
        ASSERT_EQ(tracora.Total(), 1u);
        EXPECT_EQ(Ler(tracora, 0, c.campo), c.esperado)
            << c.pasta << " " << c.registro << " " << c.campo;
    }
}

TEST_P(Montagem, EachProcessStartsFromAnEmptyRecord) {
    Bancada b("casos", GetParam());
    ConjuntoTracora tracora;
    b.montador.MontarProcesso(b.temporario, b.Selecionado("24/0003"), tracora);
    b.montador.MontarProcesso(b.temporario, b.Selecionado("24/0001"), tracora);
    EXPECT_EQ(Ler(tracora, 1, "EXPORTADOR"), std::nullopt);
    EXPECT_EQ(Ler(tracora, 1, "REGISTRO"), "24/0001");
}

TEST_P(Montagem, AMissingCountFieldFailsAndDropsTheRecordBegun) {
    Bancada b("sem_ultfrase", GetParam());
    ConjuntoTracora tracora;
    b.montador.MontarProcesso(b.temporario, b.Selecionado("30/0003"), tracora);  // no phrases: fine
    try {
        b.montador.MontarProcesso(b.temporario, b.Selecionado("30/0001"), tracora);
        FAIL() << "no error for RIFRSE without ULTFRASE";
    } catch (const ErroTabela& e) {
        EXPECT_NE(std::string(e.what()).find("ULTFRASE"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("RIFRSE.DBF"), std::string::npos) << e.what();
    }
    EXPECT_EQ(tracora.Total(), 1u);
}

}  // namespace
}  // namespace tracora
