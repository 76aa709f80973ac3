/*
 * Checks the text line that GravarRegistro writes for one record: bar-separated items at fixed
 * places, then the expense, observation and phrase groups, then CR LF. Linha builds a record with
 * a REGISTRO, lets the test fill more fields and returns the written line; Item cuts one item out
 * of it by position. Several tests compare against kLinhaVazia, the line of an otherwise empty
 * record, or against its fixed part kFixos, so a change to the fixed items has to reach those
 * constants too. Expected texts with accents are converted to Windows-1252 because the comparison
 * is by bytes.
 */
#include "transfer/arquivo_rastreamento.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "common/texto.h"

namespace tracora {
namespace {

const Esquema& E = EsquemaTracora();
// Looks a field up by name, so the tests do not depend on the order of the schema's fields.
std::size_t F(std::string_view nome) {
    return E.Indice(nome);
}
// The result is dereferenced without a check, so pass only dates that DeAmd accepts.
Data Dia(int a, int m, int d) {
    return *Data::DeAmd(a, m, d);
}

// A record with REGISTRO and whatever `preencher` sets.
std::string Linha(const std::function<void(ConjuntoTracora&, std::size_t)>& preencher = {}) {
    ConjuntoTracora t;
    const std::size_t r = t.Novo();
    // Set before `preencher` runs, so that a test can replace it with another value.
    t.DefinirTexto(r, F("REGISTRO"), "23/0001");
    // Calling an empty std::function throws, and both the default argument and the {} case in
    // Groups pass one.
    if (preencher) preencher(t, r);
    std::string saida;
    GravarRegistro(t, r, saida);
    return saida;
}

// The n-th item (1-based) of a line whose values hold no "|".
std::string Item(const std::string& linha, int n) {
    // Steps past n - 1 bars, then takes the text up to the next one. For the last item there is no
    // next bar and substr runs to the end, CR LF included. `n` must not go past the last item:
    // find would give npos, and npos + 1 wraps to 0, the start of the line.
    std::size_t inicio = 0;
    for (int i = 1; i < n; ++i) inicio = linha.find('|', inicio) + 1;
    return linha.substr(inicio, linha.find('|', inicio) - inicio);
}

// Some items are not empty even here: 18 is " - ", 27 is " -0- ", 33 is "1", 35 is "0", 41 to 48
// are "0,00" and 49 is a zero with eight decimals. The tail "|-||-|" is what the three groups give
// when their counts are not set.
const std::string kLinhaVazia =
    "23/0001|||||||||||||||||"                              // items 1 to 17
    " - |"                                                  // 18
    "|||||||| -0- |"                                        // 19 to 27
    "|||||1||0||||||"                                       // 28 to 40
    "0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00000000||"  // 41 to 50
    "|-||-|\r\n";
// The 8 bytes cut off are the six of "|-||-|" plus CR and LF, so kFixos ends with the bar after
// item 50. It has to stay below kLinhaVazia, since globals of one source file are initialised in
// the order they are written.
const std::string kFixos = kLinhaVazia.substr(0, kLinhaVazia.size() - 8);  // items 1 to 50

TEST(TrackingFile, EveryFixedItemIsPresentWhenTheRecordIsEmpty) {
    EXPECT_EQ(Linha(), kLinhaVazia);
}

TEST(TrackingFile, MarkerRecordWritesNothing) {
    ConjuntoTracora t;
    // Two kinds of marker are tried: a record whose REGISTRO is "%0%" between blanks, and one
    // appended by AcrescentarMarcador. Neither may add a byte to `saida`, not even CR LF.
    t.DefinirTexto(t.Novo(), F("REGISTRO"), " %0% ");
    t.AcrescentarMarcador();
    std::string saida;
    GravarRegistro(t, 0, saida);
    GravarRegistro(t, 1, saida);
    EXPECT_EQ(saida, "");
}

TEST(TrackingFile, FullRecordByteForByte) {
    const std::string linha = Linha([](ConjuntoTracora& t, std::size_t r) {
        t.DefinirTexto(r, F("REGISTRO"), "23/0001     ");
        t.DefinirTexto(r, F("NOMEIMPORTADOR"), ParaWindows1252("IMPORTADORA SÃO JOSÉ  "));
        t.DefinirData(r, F("DATA"), Dia(2008, 3, 5));
        // Blanks are not treated alike: REFERENCIA loses them at both ends, EXPORTADOR loses the
        // trailing ones but keeps the two inside, and VEICULO keeps those at both ends.
        t.DefinirTexto(r, F("REFERENCIA"), " REF 1 ");
        t.DefinirTexto(r, F("TIPODECL"), "01-DIRETA     ");
        t.DefinirTexto(r, F("EXPORTADOR"), "AB  &&CD  ");
        t.DefinirTexto(r, F("VIA_TRANSP"), " 1");
        t.DefinirTexto(r, F("VEICULO"), " 0123-NAVIO X ");
        t.DefinirTexto(r, F("POS_NAVIO"), "2");
        // The arrival date shares item 9 with the ship's position: this date and code "2" give
        // "12/05/2008-ESPERADO".
        t.DefinirData(r, F("CHEGADA"), Dia(2008, 5, 12));
        t.DefinirTexto(r, F("TIPO_DOCS"), "4");
        t.DefinirData(r, F("DT_LIBER"), Dia(2008, 5, 20));
        t.DefinirTexto(r, F("NUMERO"), "MSCU123");
        t.DefinirTexto(r, F("HOUSE"), "HB-9");
        t.DefinirTexto(r, F("NR_DTA"), "0801234");
        t.DefinirData(r, F("VCTO_ARM"), Dia(2008, 6, 1));
        t.DefinirTexto(r, F("TIPO_ARZE"), "ALFANDEGADO    ");
        t.DefinirTexto(r, F("PER_ARM"), "10 ");
        t.DefinirTexto(r, F("ARMAZEM"), "12 -PORTO SECO   ");
        t.DefinirTexto(r, F("NR_DI"), "08/0123456-7");
        t.DefinirData(r, F("DATA_DI"), Dia(2008, 5, 13));
        t.DefinirData(r, F("DT_DESEMB"), Dia(2008, 5, 15));
        // Date and invoice number are joined in item 26 as "20/04/2008 - 153".
        t.DefinirData(r, F("DT_FATURA"), Dia(2008, 4, 20));
        t.DefinirInteiro(r, F("NR_FATURA"), 153);
        t.DefinirTexto(r, F("NUMER_PED"), "512");
        // Written twice, as items 28 and 40.
        t.DefinirData(r, F("NUMER_SOL"), Dia(2008, 1, 2));
        t.DefinirTexto(r, F("DESCRMERC"), "PECAS");
        t.DefinirInteiro(r, F("QTDE_EMBALAGEM"), 12);
        t.DefinirTexto(r, F("EMBALAGEM"), "CAIXA");
        // Two dated discharges: item 33 gives the later slot's number, 2, item 34 its date,
        // 17/05/2008, and item 35 the sum of the quantities, 5 + 7 = 12.
        t.DefinirData(r, F("DT_DESC1"), Dia(2008, 5, 16));
        t.DefinirData(r, F("DT_DESC2"), Dia(2008, 5, 17));
        t.DefinirInteiro(r, F("QT_DESC1"), 5);
        t.DefinirInteiro(r, F("QT_DESC2"), 7);
        t.DefinirInteiro(r, F("QT_CARREG"), -3);
        t.DefinirTexto(r, F("PERDTO"), "12");
        t.DefinirTexto(r, F("CANAL"), "1");
        // A Decimal is units and a scale. 999999 with scale 3 is 999.999, which rounds to
        // "1.000,00"; -125 with scale 1 is "-12,50"; and the rate 2.123456785 is halfway at the
        // ninth decimal and goes up to "2,12345679".
        t.DefinirDecimal(r, F("FOB_REAL"), Decimal{999999, 3});
        t.DefinirDecimal(r, F("CIF_US"), Decimal{-125, 1});
        t.DefinirDecimal(r, F("TAXA_DOLAR"), Decimal{2123456785, 9});
        t.DefinirInteiro(r, F("ULT_DESP"), 2);
        // Expense texts bring their own bars and are joined with nothing between them, so
        // "FRETE|100,00|" and "SEGURO|5,00|" follow each other directly once the trailing blanks
        // are gone.
        t.DefinirTexto(r, F("DESPESA1"), "FRETE|100,00|  ");
        t.DefinirTexto(r, F("DESPESA2"), "SEGURO|5,00|");
        t.DefinirInteiro(r, F("ULT_OBS"), 2);
        t.DefinirTexto(r, F("OBS1"), "A");
        t.DefinirTexto(r, F("OBS2"), "B");
        t.DefinirInteiro(r, F("ULTFRASE"), 2);
        t.DefinirTexto(r, F("FRASE1"), "CHEGOU");
        t.DefinirTexto(r, F("FRASE2"), "LIBERADO ");
    });
    const std::string esperado = ParaWindows1252(
        "23/0001|IMPORTADORA SÃO JOSÉ|05/03/2008|REF 1|01-DIRETA|AB  &&CD|AÉREA| 0123-NAVIO X |"
        "12/05/2008-ESPERADO|B/L|20/05/2008||MSCU123||HB-9|0801234|| - |01/06/2008|ALFANDEGADO|10|"
        "12 -PORTO SECO|08/0123456-7|13/05/2008|15/05/2008|20/04/2008 - "
        "153|512,00|02/01/2008||PECAS|12|"
        "CAIXA|2|17/05/2008|12||-3|FALTAM 12 DIAS|"
        "<font color=\"#008000\" size=\"1\" face=\"Arial\"><B>VERDE</B></font>|02/01/2008|"
        "1.000,00|0,00|0,00|0,00|0,00|0,00|0,00|-12,50|2,12345679||"
        "FRETE|100,00|SEGURO|5,00|-|A|B|-|CHEGOU|LIBERADO\r\n");
    EXPECT_EQ(linha, esperado);
}

// Sets one field per case and looks at the one item it drives. Codes must be whole numbers found
// in the item's table: " 2" is accepted, "2 " and "11" give an empty item. NUMER_PED is written as
// money when its text reads as a number with a decimal comma, and otherwise as text with its
// blanks removed.
TEST(TrackingFile, CodedItems) {
    struct Caso {
        const char* campo;
        const char* valor;
        int item;
        std::string esperado;
    } casos[] = {
        {"VIA_TRANSP", "10", 7, "ENTRADA FICTA"},
        {"VIA_TRANSP", " 2", 7, "MARÍTIMA"},
        {"VIA_TRANSP", "2 ", 7, ""},  // a blank after the digits: no whole number
        {"VIA_TRANSP", "11", 7, ""},  // not in the table: empty item, later items keep their place
        {"VIA_TRANSP", "x", 7, ""},
        {"VIA_TRANSP", "  ", 7, ""},
        {"TIPO_DOCS", " 3", 10, "DSIC"},
        {"TIPO_DOCS", "0", 10, "AWB"},
        {"TIPO_DOCS", "9", 10, "TIF/DTA"},
        {"TIPO_DOCS", "-1", 10, ""},
        {"CANAL", "6", 39, ""},
        {"CANAL", "5", 39,
         "<font color=\"#000000\" size=\"1\" face=\"Arial\"><B>SELADUANA</B></font>"},
        {"CANAL", "7", 39, ""},
        {"POS_NAVIO", "2", 9, "-ESPERADO"},  // no arrival date
        {"POS_NAVIO", "3", 9, "-BARRA"},
        {"POS_NAVIO", "4", 9, ""},
        {"PERDTO", "12/", 38, "VENCIDO EM 12/"},
        {"PERDTO", "10/04", 38, "VENCIDO EM 10/04"},
        {"PERDTO", "5", 38, "FALTAM 5 DIAS"},
        {"PERDTO", " 1 2 ", 38, "FALTAM 12 DIAS"},
        {"PERDTO", "   ", 38, ""},
        {"NUMER_PED", "512", 27, "512,00"},
        {"NUMER_PED", "08/123-4", 27, "08/123-4"},
        {"NUMER_PED", "  ", 27, " -0- "},
        {"NUMER_PED", "-2,675", 27, "-2,68"},
        {"NUMER_PED", "1,5E3", 27, "1.500,00"},
        {"NUMER_PED", "1.234", 27, "1.234"},   // "." groups thousands here: not a number
        {"NUMER_PED", "12 345", 27, "12345"},  // a blank inside: no number, blanks removed
        {"NUMER_PED", " 512   ", 27, "512,00"},
        {"NUMER_PED", "0 8/12 3", 27, "08/123"},
        {"NUMER_PED", " PED 3695  ", 27, "PED3695"},  // no number: blanks removed
        {"NUMER_PED", "e5", 27, "e5"},
        {"NUMER_PED", "+", 27, "+"},
        {"NUMER_PED", ",5", 27, "0,50"},
        {"NUMER_PED", "1E", 27, "1E"},
        {"NUMER_PED", "1E309", 27,
         "1" +
             [] {
                 std::string g;
                 // 103 groups of three zeros are the 309 zeros of 1E309, a value too large for a
                 // double that must still be written in full.
                 for (int i = 0; i < 103; ++i) g += ".000";
                 return g;
             }() +
             ",00"},
        {"NUMER_PED", "1,2E4932", 27, "1,2E4932"},  // beyond an extended float: text
        {"NUMER_PED", "1E4933", 27, "1E4933"},
        {"NUMER_PED", "7E-9", 27, "0,00"},
    };
    for (const auto& c : casos) {
        const std::string linha = Linha([&](ConjuntoTracora& t, std::size_t r) {
            t.DefinirTexto(r, F(c.campo), ParaWindows1252(c.valor));
        });
        EXPECT_EQ(Item(linha, c.item), ParaWindows1252(c.esperado))
            << c.campo << " = '" << c.valor << "'";
        // The line's length may change only by the change in this item. VIA_TRANSP " 2" turns an
        // empty item into the 8 bytes of "MARÍTIMA", so the line must be exactly 8 bytes longer; a
        // lost or added bar elsewhere would show here.
        EXPECT_EQ(linha.size(), kLinhaVazia.size() - Item(kLinhaVazia, c.item).size() +
                                    Item(linha, c.item).size())
            << "every other item stays in place for " << c.campo << " = '" << c.valor << "'";
    }
}

TEST(TrackingFile, DischargesAndInvoice) {
    const std::string apenasSegunda = Linha([](ConjuntoTracora& t, std::size_t r) {
        t.DefinirData(r, F("DT_DESC2"), Dia(2008, 5, 17));
        // Quantities count even where their slot has no date: QT_DESC1 and QT_DESC4 add up to 1 +
        // 4 = 5, though only the second discharge is dated.
        t.DefinirInteiro(r, F("QT_DESC1"), 1);
        t.DefinirInteiro(r, F("QT_DESC4"), 4);
        t.DefinirData(r, F("DT_FATURA"), Dia(2008, 4, 20));
    });
    EXPECT_EQ(Item(apenasSegunda, 33), "2");
    EXPECT_EQ(Item(apenasSegunda, 34), "17/05/2008");
    EXPECT_EQ(Item(apenasSegunda, 35), "5");
    // The " - " stays when the number is missing.
    EXPECT_EQ(Item(apenasSegunda, 26), "20/04/2008 - ");  // no invoice number
    const std::string quarta = Linha([](ConjuntoTracora& t, std::size_t r) {
        t.DefinirData(r, F("DT_DESC4"), Dia(2009, 1, 1));
    });
    // Item 33 is a slot number, not a count of dates: the fourth date alone gives 4.
    EXPECT_EQ(Item(quarta, 33), "4");
    EXPECT_EQ(Item(quarta, 34), "01/01/2009");
}

// `fim` is what follows the 50 fixed items: expenses, "-|", observations, "|-|" and phrases, with
// exceptions for odd counts. An unset expense count writes a bar and a count of 0 writes nothing.
// An unset observation count gives "|-||-|", while a count of 1 with an empty slot, or a negative
// count, gives one bar less, "|-|-|".
TEST(TrackingFile, Groups) {
    struct Caso {
        const char* nome;
        std::function<void(ConjuntoTracora&, std::size_t)> preencher;
        const char* fim;
    } casos[] = {
        {"no expense count", {}, "|-||-|"},
        {"expense count 0", [](auto& t, auto r) { t.DefinirInteiro(r, F("ULT_DESP"), 0); },
         "-||-|"},
        {"observations A B",
         [](auto& t, auto r) {
             t.DefinirInteiro(r, F("ULT_OBS"), 2);
             t.DefinirTexto(r, F("OBS1"), "A");
             t.DefinirTexto(r, F("OBS2"), " B ");
         },
         "|-|A|B|-|"},
        {"one empty observation", [](auto& t, auto r) { t.DefinirInteiro(r, F("ULT_OBS"), 1); },
         "|-|-|"},
        {"two empty observations", [](auto& t, auto r) { t.DefinirInteiro(r, F("ULT_OBS"), 2); },
         "|-|||-|"},
        {"negative observation count",
         [](auto& t, auto r) { t.DefinirInteiro(r, F("ULT_OBS"), -4); }, "|-|-|"},
        {"phrases A B and an empty third",
         [](auto& t, auto r) {
             // The empty third phrase still costs its separator: "A|B|" here, against "A|B" in the
             // next case, where the count is 2.
             t.DefinirInteiro(r, F("ULTFRASE"), 3);
             t.DefinirTexto(r, F("FRASE1"), "A");
             t.DefinirTexto(r, F("FRASE2"), "B");
         },
         "|-||-|A|B|"},
        {"phrases A B",
         [](auto& t, auto r) {
             t.DefinirInteiro(r, F("ULTFRASE"), 2);
             t.DefinirTexto(r, F("FRASE1"), "A");
             t.DefinirTexto(r, F("FRASE2"), "B");
         },
         "|-||-|A|B"},
        {"phrase count 0", [](auto& t, auto r) { t.DefinirInteiro(r, F("ULTFRASE"), 0); },
         "|-||-|"},
        {"counts beyond the slots write the slots there are",
         [](auto& t, auto r) {
             // Counts of 30 and 9 are larger than the slots. Observations must end at OBS8: its
             // seven empty predecessors leave seven bars, and no ninth item follows.
             t.DefinirInteiro(r, F("ULT_DESP"), 30);
             t.DefinirTexto(r, F("DESPESA28"), "ULTIMA|");
             t.DefinirInteiro(r, F("ULT_OBS"), 9);
             t.DefinirTexto(r, F("OBS8"), "O8");
         },
         "ULTIMA|-||||||||O8|-|"},
    };
    for (const auto& c : casos) {
        const std::string linha = Linha(c.preencher);
        // An ASSERT because the next line cuts at kFixos.size(): substr would throw on a line
        // shorter than that. It also shows that the group fields leave the fixed items alone.
        ASSERT_EQ(linha.substr(0, kFixos.size()), kFixos) << c.nome;
        EXPECT_EQ(linha.substr(kFixos.size()), std::string(c.fim) + "\r\n") << c.nome;
    }
}

TEST(TrackingFile, TheLongestLineARecordCanGive) {
    // Every expense, observation and phrase slot full to its width: far more than an ordinary
    // line holds.
    std::string despesas, observacoes, frases;
    const std::string linha = Linha([&](ConjuntoTracora& t, std::size_t r) {
        t.DefinirInteiro(r, F("ULT_DESP"), kSlotsDespesa);
        t.DefinirInteiro(r, F("ULT_OBS"), kSlotsObs);
        t.DefinirInteiro(r, F("ULTFRASE"), kSlotsFrase);
        auto preencher = [&](const char* raiz, int slots, std::size_t largura,
                             std::string& esperado, bool barra) {
            for (int n = 1; n <= slots; ++n) {
                // Neighbouring slots get different letters ('B' for 1, 'Z' for 25, 'A' for 26), so
                // a skipped or swapped slot shows. The text has no blanks or bars, so trimming
                // cannot alter it.
                const std::string texto(largura, static_cast<char>('A' + n % 26));
                t.DefinirTexto(r, F(raiz + std::to_string(n)), texto);
                esperado += texto;
                // Observations and phrases have a bar between slots but none after the last;
                // expenses are passed with `barra` false, since they get no separator.
                if (barra && n < slots) esperado += '|';
            }
        };
        preencher("DESPESA", kSlotsDespesa, 150, despesas, false);
        preencher("OBS", kSlotsObs, 65, observacoes, true);
        preencher("FRASE", kSlotsFrase, 150, frases, true);
    });
    EXPECT_EQ(linha, kFixos + despesas + "-|" + observacoes + "|-|" + frases + "\r\n");
}

// The fixed values sit on edges: 2.675 and -0.005 are halfway between cents, -0.004 rounds to zero
// from below, 0.995 carries into the units and -9.9999999995 carries through all eight decimals of
// a rate. INT64_MIN has no positive counterpart in 64 bits, and scale 19 needs a power of ten that
// does not fit a signed 64-bit integer.
TEST(TrackingFile, MoneyAndRateAsTheReferenceFormatsWriteThem) {
    // The line writes values straight onto itself; FormatarMoeda and FormatarTaxa are the
    // reference, over edge values and many random ones.
    std::vector<Decimal> valores = {
        {2675, 3},       {-5, 3},        {-4, 3},        {0, 0},
        {999999, 3},     {INT64_MIN, 0}, {INT64_MAX, 0}, {INT64_MAX, 2},
        {INT64_MIN, 18}, {1, 18},        {5, 19},        {123456785, 9},
        {-125, 1},       {10, 1},        {995, 3},       {-99999999995, 10}};
    // A fixed seed, so a failing value comes back on the next run.
    std::mt19937_64 aleatorio(20240310);
    for (int i = 0; i < 3000; ++i) {
        // Drawing the number of digits first spreads the values over all sizes: 3 digits give
        // units from 0 to 999, and 0 digits give just 0. The largest limit, 10^18, still fits in
        // 64 bits.
        const int digitos = static_cast<int>(aleatorio() % 19);
        std::int64_t limite = 1;
        for (int d = 0; d < digitos; ++d) limite *= 10;
        auto unidades = static_cast<std::int64_t>(aleatorio() % static_cast<std::uint64_t>(limite));
        if (aleatorio() % 2) unidades = -unidades;
        valores.push_back({unidades, static_cast<std::int8_t>(aleatorio() % 13)});
    }
    for (const Decimal& v : valores) {
        const std::string linha = Linha([&](ConjuntoTracora& t, std::size_t r) {
            // One value goes into a money field and the rate field, so items 41 (two decimals) and
            // 49 (eight decimals) are checked on the same line.
            t.DefinirDecimal(r, F("FOB_REAL"), v);
            t.DefinirDecimal(r, F("TAXA_DOLAR"), v);
        });
        EXPECT_EQ(Item(linha, 41), FormatarMoeda(v)) << v.unidades << "e-" << int{v.escala};
        EXPECT_EQ(Item(linha, 49), FormatarTaxa(v)) << v.unidades << "e-" << int{v.escala};
    }
}

TEST(TrackingFile, FieldBytesPassThroughUnchanged) {
    // Aduvix bytes are not converted; "|", CR and LF inside a value are written as they are.
    const std::string linha = Linha([](ConjuntoTracora& t, std::size_t r) {
        t.DefinirTexto(r, F("DESCRMERC"), "A|B\r\nC\x81\xFF");
    });
    // Searched for in the whole line, since Item would stop at the bar inside the value.
    EXPECT_NE(linha.find("|A|B\r\nC\x81\xFF|"), std::string::npos);
}

}  // namespace
}  // namespace tracora
