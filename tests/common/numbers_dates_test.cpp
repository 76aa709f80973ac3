/*
 * Follows decimal text from a DBF field into a Decimal, then into money, rate or integer form, and
 * eight-digit date text into a Data that is shifted and printed. Valid number text goes through D,
 * while text that must be refused goes straight to LerDecimalDbf so that the empty result can be
 * checked. Printed numbers use a dot between thousands and a comma before the decimals. Money and
 * rates round halves away from zero, but the integer read rounds them to even.
 */
#include <gtest/gtest.h>

#include "common/calendario.h"
#include "common/decimal.h"

namespace tracora {
namespace {

// Dereferences the optional unchecked, so the text must be a valid number.
Decimal D(const char* texto) {
    return *LerDecimalDbf(texto);
}

// 2.675 held in a binary double lies just under the half and would print 2,67; kept as a decimal
// it is an exact tie and gives 2,68. A result of zero loses its sign, as -0.004 shows.
TEST(Money, RoundsHalfAwayFromZeroOnTheStoredDecimal) {
    struct Caso {
        const char* armazenado;
        const char* moeda;
    } casos[] = {
        {"999.999", "1.000,00"}, {"0", "0,00"},
        {"-12.5", "-12,50"},     {"2.675", "2,68"},
        {"-2.675", "-2,68"},     {"1234567.89", "1.234.567,89"},
        {"-0.004", "0,00"},      {"999999999999.995", "1.000.000.000.000,00"},
        {".5", "0,50"},          {"  -1.005", "-1,01"},
        {"100", "100,00"},
    };
    for (const auto& c : casos) EXPECT_EQ(FormatarMoeda(D(c.armazenado)), c.moeda) << c.armazenado;
}

TEST(Rate, EightDecimals) {
    EXPECT_EQ(FormatarTaxa(D("2.1")), "2,10000000");
    EXPECT_EQ(FormatarTaxa(D("0.1")), "0,10000000");
    // The ninth decimal is a 5 after an even 8, so rounding half to even would give 2,12345678
    // instead.
    EXPECT_EQ(FormatarTaxa(D("2.123456785")), "2,12345679");
    EXPECT_EQ(FormatarTaxa(D("1234.5")), "1.234,50000000");
}

TEST(DbfNumber, BlankAndGarbageAreNoNumber) {
    EXPECT_FALSE(LerDecimalDbf("      ").has_value());
    EXPECT_TRUE(EmBranco("      "));
    EXPECT_FALSE(LerDecimalDbf("12a").has_value());
    EXPECT_FALSE(LerDecimalDbf("1.2.3").has_value());
    EXPECT_FALSE(LerDecimalDbf("-").has_value());
    EXPECT_FALSE(LerDecimalDbf("1234567890123456789").has_value());  // more than 18 digits
    // Leading blanks and zeros vanish but the trailing zero counts: 150 hundredths, not 15 tenths.
    EXPECT_EQ(D("  -001.50"), (Decimal{-150, 2}));
}

TEST(DbfNumber, IntegerReadRoundsHalfToEven) {
    EXPECT_EQ(ArredondarPar(D("2.5")), 2);
    EXPECT_EQ(ArredondarPar(D("3.5")), 4);
    EXPECT_EQ(ArredondarPar(D("-2.5")), -2);
    EXPECT_EQ(ArredondarPar(D("-2.51")), -3);
    EXPECT_EQ(ArredondarPar(D("7")), 7);
    EXPECT_EQ(ArredondarPar(D("0.5")), 0);
}

TEST(Dates, StoredFormAndShortDateFormat) {
    EXPECT_EQ(FormatarData(*Data::DeAaaammdd("20080305")), "05/03/2008");
    EXPECT_FALSE(Data::DeAaaammdd("20230230").has_value());
    EXPECT_FALSE(Data::DeAaaammdd("NotAYear").has_value());
    EXPECT_FALSE(Data::DeAaaammdd("00000101").has_value());
    const Data d = *Data::DeAmd(2024, 3, 10);
    // Crosses a leap day: ten days back is 29 February, twenty more is the 9th.
    EXPECT_EQ(FormatarData(d.MaisDias(-30)), "09/02/2024");
    EXPECT_EQ(FormatarData(d.MaisDias(-10'000'000'000LL)), "01/01/0001");  // saturates
    EXPECT_EQ(FormatarHora(Momento{d, 9, 5, 7}), "09:05:07");
}

}  // namespace
}  // namespace tracora
