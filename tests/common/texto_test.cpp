/*
 * Checks the conversions between UTF-8 and the Windows-1252 bytes the program works in, and the
 * small helpers for trimming, quoting and removing separators. Expected bytes are written as hex
 * escapes, so they don't depend on the encoding of the source. The last test joins both sides:
 * error texts may arrive in either encoding and must leave in Windows-1252.
 */
#include "common/texto.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace tracora {
namespace {

TEST(Windows1252, LiteralsBecomeSingleBytes) {
    EXPECT_EQ("Não"_cp, std::string_view("N\xE3o"));
    EXPECT_EQ("AÉREA"_cp, std::string_view("A\xC9REA"));
    EXPECT_EQ("€ – “x”"_cp, std::string_view("\x80 \x96 \x93x\x94"));
}

TEST(Windows1252, WhatTheCodePageCannotHoldBecomesQuestionMark) {
    // One question mark stands for a whole character, though the emoji takes four bytes in UTF-8.
    EXPECT_EQ(ParaWindows1252("a\u4E2Db\U0001F600c"), "a?b?c");
    EXPECT_EQ(ParaWindows1252("x\xC3"), "x?");     // cut sequence
    // The A is written as \x41 because a plain A after \xFF would be read as another hex digit of
    // the same escape.
    EXPECT_EQ(ParaWindows1252("\xFF\x41"), "?A");  // not UTF-8
    EXPECT_EQ(ParaWindows1252("\xC3\x41"), "?A");  // lead byte without continuation
}

TEST(Windows1252, RoundTripsEveryByte) {
    std::string todos;
    // Includes the five codes Windows-1252 leaves unassigned, such as 0x81, which must survive
    // too.
    for (int b = 1; b < 256; ++b) todos += static_cast<char>(b);
    EXPECT_EQ(ParaWindows1252(ParaUtf8(todos)), todos);
}

TEST(Text, TrimRemovesCodesUpTo32Only) {
    EXPECT_EQ(Aparar(" \t\r\n\x01 abc \x1F\x20"), "abc");
    EXPECT_EQ(Aparar("\xA0x\xA0"), "\xA0x\xA0");  // a no-break space is not trimmed
    EXPECT_EQ(Aparar("   "), "");
}

TEST(Text, QuotedFormDoublesQuotes) {
    EXPECT_EQ(Aspas("O'BRIEN"), "'O''BRIEN'");
    EXPECT_EQ(Aspas(""), "''");
    // Two quotes double to four, and the enclosing pair makes six.
    EXPECT_EQ(Aspas("''"), "''''''");
}

TEST(Text, RemoverSeparadorDropsEveryOccurrence) {
    EXPECT_EQ(RemoverSeparador("000123;;000456;", ';'), "000123000456");
}

TEST(Text, ErrorTextsReachTheBoxInWindows1252) {
    // The system's text names the path in UTF-8; the program's own is Windows-1252 already.
    const std::filesystem::filesystem_error sistema(
        "open", std::filesystem::path(u8"/home/jo\u00e3o"),
        std::make_error_code(std::errc::permission_denied));
    EXPECT_NE(TextoErro(sistema).find("/home/jo\xE3o"), std::string::npos);
    // 0xC3 is the first byte of ã in UTF-8; finding it would mean the path went through
    // unconverted.
    EXPECT_EQ(TextoErro(sistema).find("\xC3"), std::string::npos);
    // Text already in Windows-1252 must not be converted a second time, which would spoil the lone
    // 0xE3 byte.
    EXPECT_EQ(TextoErro(std::runtime_error(std::string("Não há"_cp))), "N\xE3o h\xE1");
}

}  // namespace
}  // namespace tracora
