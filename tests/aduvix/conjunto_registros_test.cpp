/*
 * Pins how the two in-memory record sets store, read and order their rows, and the field layouts
 * they rest on. After the layout test, each test fills a set of its own: Novo gives a row number,
 * the set's schema turns a field name into a position, and typed setters and getters work on that
 * pair. Rows of the temporary set also go through Gravar before Filtrar is asked for them.
 */
#include "aduvix/conjunto_registros.h"

#include <gtest/gtest.h>

namespace tracora {
namespace {

// Positions are pinned as well as names, since rows are addressed by position. Between ULT_DESP at
// 58 and ULT_OBS at 87 lie 28 fields, so DESPESA29 must be unknown; the 8 between ULT_OBS and
// ULTFRASE at 96 rule out OBS9 likewise.
TEST(RecordSets, FieldCountsOrderAndWidths) {
    const Esquema& tracora = EsquemaTracora();
    ASSERT_EQ(tracora.Total(), 247u);
    EXPECT_EQ(tracora[0].nome, "REGISTRO");
    EXPECT_EQ(tracora[58].nome, "ULT_DESP");
    EXPECT_EQ(tracora[59].nome, "DESPESA1");
    EXPECT_EQ(tracora[87].nome, "ULT_OBS");
    EXPECT_EQ(tracora[96].nome, "ULTFRASE");
    EXPECT_EQ(tracora[246].nome, "FRASE150");
    EXPECT_EQ(tracora[tracora.Indice("EXPORTADOR")].tamanho, 15);
    // The same name is 30 wide in the temporary schema, so a width or position from one schema
    // must not be used with the other.
    EXPECT_EQ(tracora[tracora.Indice("NUMER_PED")].tamanho, 27);
    const Esquema& temp = EsquemaTemporario();
    ASSERT_EQ(temp.Total(), 55u);
    EXPECT_EQ(temp[54].nome, "ENTR_MERC");
    EXPECT_EQ(temp[temp.Indice("NUMER_PED")].tamanho, 30);
    EXPECT_THROW(tracora.Indice("DESPESA29"), std::runtime_error);
    EXPECT_THROW(tracora.Indice("OBS9"), std::runtime_error);
}

TEST(RecordSets, TextsAreCutToWidthAndKeepTheirBlanks) {
    ConjuntoTracora t;
    const std::size_t r = t.Novo();
    const std::size_t nome = EsquemaTracora().Indice("NOMEIMPORTADOR");
    const std::size_t ref = EsquemaTracora().Indice("REFERENCIA");
    t.DefinirTexto(r, nome, std::string(61, 'N'));
    t.DefinirTexto(r, ref, "REF-15-CHARS-  ");
    EXPECT_EQ(t.LerTexto(r, nome), std::string(60, 'N'));
    EXPECT_EQ(t.LerTexto(r, ref), "REF-15-CHARS-  ");
}

TEST(RecordSets, UnsetFieldsReadEmptyOrZero) {
    ConjuntoTracora t;
    const std::size_t r = t.Novo();
    const Esquema& e = EsquemaTracora();
    EXPECT_FALSE(t.LerData(r, e.Indice("DT_FATURA")).has_value());
    EXPECT_EQ(t.LerDecimal(r, e.Indice("FOB_REAL")), Decimal{});
    // An unset integer reads as 0, just like a stored 0; only Vazio tells the two apart.
    EXPECT_EQ(t.LerInteiro(r, e.Indice("ULT_DESP")), 0);
    EXPECT_TRUE(t.Vazio(r, e.Indice("ULT_DESP")));
    t.DefinirInteiro(r, e.Indice("ULT_DESP"), 0);
    EXPECT_FALSE(t.Vazio(r, e.Indice("ULT_DESP")));  // 0 is not empty
}

TEST(RecordSets, SelectedProcessTrimsKeysOnlyAndWalksNewestFirst) {
    ConjuntoTemporario s;
    const Esquema& e = EsquemaTemporario();
    for (const char* registro : {" 23/0001 ", "23/0002", "23/0003"}) {
        const std::size_t r = s.Novo();
        s.DefinirTexto(r, e.Indice("REGISTRO"), registro);
        s.DefinirTexto(r, e.Indice("IMPORTADOR"), "000123");
        s.DefinirTexto(r, e.Indice("CONSIG"), "12    ");
        s.Gravar(r);
    }
    EXPECT_EQ(s.LerTexto(0, e.Indice("REGISTRO")), "23/0001");
    EXPECT_EQ(s.LerTexto(0, e.Indice("CONSIG")), "12    ");
    // No row has a DT_DESEMB, and all three still pass the date limit. The empty consignee leaves
    // CONSIG out of the comparison.
    FiltroProcessos f{"000123", std::nullopt, e.Indice("DT_DESEMB"), *Data::DeAmd(2024, 1, 1)};
    EXPECT_EQ(s.Filtrar(f), (std::vector<std::uint32_t>{2, 1, 0}));
    f.consignatario = "12";  // the stored blanks count
    EXPECT_TRUE(s.Filtrar(f).empty());
    f.consignatario = "12    ";
    EXPECT_EQ(s.Filtrar(f).size(), 3u);
}

TEST(RecordSets, RetentionCutOffAndEmptyCode) {
    ConjuntoTemporario s;
    const Esquema& e = EsquemaTemporario();
    const std::size_t data = e.Indice("DT_DESEMB");
    const Data corte = *Data::DeAmd(2024, 2, 9);
    struct Caso {
        const char* importador;
        std::optional<Data> desembaraco;
    } casos[] = {{"A", corte}, {"A", corte.MaisDias(-1)}, {"A", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : casos) {
        const std::size_t r = s.Novo();
        s.DefinirTexto(r, e.Indice("IMPORTADOR"), c.importador);
        // Left unset for the last two cases, which is not the same as an early date.
        if (c.desembaraco) s.DefinirData(r, data, *c.desembaraco);
        s.Gravar(r);
    }
    // Row 0 falls on the cut-off day and stays, row 1 is one day older and goes, row 2 has no date
    // and stays.
    EXPECT_EQ(s.Filtrar({"A", std::nullopt, data, corte}), (std::vector<std::uint32_t>{2, 0}));
    // Row 3 has an empty code and no date, so plain equality would select it; an empty code must
    // select nothing.
    EXPECT_TRUE(s.Filtrar({"", std::nullopt, data, corte}).empty());
    EXPECT_TRUE(s.Filtrar({"a", std::nullopt, data, corte}).empty());  // case counts
}

TEST(RecordSets, DecimalsOfAnySizeReadBackAsStored) {
    // Most values are kept inside the cell, the largest apart: the edges of both.
    constexpr std::int64_t k47 = std::int64_t{1} << 47;
    // The values k47 - 1 and -k47 are the limits of a signed 48-bit number; k47 and -k47 - 1 are
    // the first ones past them.
    const std::int64_t valores[] = {0,   1,        -1,        123456,    -123456,     k47 - 1, -k47,
                                    k47, -k47 - 1, INT64_MAX, INT64_MIN, 99999999999, -5};
    ConjuntoTracora t;
    const std::size_t fob = EsquemaTracora().Indice("FOB_REAL"),
                      taxa = EsquemaTracora().Indice("TAXA_DOLAR");
    for (const std::int64_t v : valores) {
        const std::size_t r = t.Novo();
        t.DefinirDecimal(r, fob, Decimal{v, 2});
        // The complement of v is -v - 1, which swaps the two limits and, unlike negation, cannot
        // overflow for INT64_MIN.
        t.DefinirDecimal(r, taxa, Decimal{~v, 9});
    }
    for (std::size_t r = 0; r < std::size(valores); ++r) {
        EXPECT_EQ(t.LerDecimal(r, fob), (Decimal{valores[r], 2})) << valores[r];
        EXPECT_EQ(t.LerDecimal(r, taxa), (Decimal{~valores[r], 9})) << valores[r];
        EXPECT_FALSE(t.Vazio(r, fob));
    }
}

TEST(RecordSets, TrackingSetWalksInRegistroOrder) {
    ConjuntoTracora t;
    const std::size_t registro = EsquemaTracora().Indice("REGISTRO");
    t.DefinirTexto(t.Novo(), registro, "13/0002");
    t.AcrescentarMarcador();
    t.DefinirTexto(t.Novo(), registro, "12/0009");
    // Ordem lists row numbers and moves no row: the marker, row 1, comes first, then 12/0009 from
    // row 2 and 13/0002 from row 0.
    EXPECT_EQ(t.Ordem(), (std::vector<std::uint32_t>{1, 2, 0}));
    t.Esvaziar();
    EXPECT_EQ(t.Total(), 0u);
}

}  // namespace
}  // namespace tracora
