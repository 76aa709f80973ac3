// Text as this program handles it: Windows-1252 bytes.
//
// Aduvix values are bytes and stay bytes; the program's own texts are written as Windows-1252.
// Source files are UTF-8, so every literal that reaches a file, a log line or the user goes
// through `_cp`, which converts it once, at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

namespace tracora {

// Windows-1252 byte for a Unicode code point, or '?' when the code page cannot hold it.
constexpr char ParaCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    // Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D are unassigned; Windows maps them to the same C1
    // points.
    if (cp == 0x81 || cp == 0x8D || cp == 0x8F || cp == 0x90 || cp == 0x9D)
        return static_cast<char>(cp);
    constexpr std::array<char32_t, 32> kAlto = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    for (std::size_t i = 0; i < kAlto.size(); ++i)
        if (kAlto[i] == cp) return static_cast<char>(0x80 + i);
    return '?';
}

// Unicode code point of a Windows-1252 byte.
char32_t DeCp1252(unsigned char byte);

// Windows-1252 bytes of UTF-8 text, handed one at a time to `saida`; a character the code page
// cannot hold, or a malformed UTF-8 sequence, becomes "?". Kept free of std::string so that
// `_cp` also evaluates at compile time under clang with libstdc++ (the fuzzing build).
template <class Saida>
constexpr void ConverterCp1252(std::string_view utf8, Saida&& saida) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        std::size_t extra = 0;
        char32_t cp = b;
        if (b >= 0x80) {
            if ((b & 0xE0) == 0xC0)
                extra = 1, cp = b & 0x1F;
            else if ((b & 0xF0) == 0xE0)
                extra = 2, cp = b & 0x0F;
            else if ((b & 0xF8) == 0xF0)
                extra = 3, cp = b & 0x07;
            else
                extra = 99;
        }
        bool valido = extra == 0 || (extra < 99 && i + extra < utf8.size());
        for (std::size_t k = 1; valido && k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(utf8[i + k]);
            valido = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!valido) {
            saida('?');
            ++i;
            continue;
        }
        saida(ParaCp1252(cp));
        i += extra + 1;
    }
}

// UTF-8 text to Windows-1252 bytes (see ConverterCp1252).
constexpr std::string ParaWindows1252(std::string_view utf8) {
    std::string saida;
    saida.reserve(utf8.size());
    ConverterCp1252(utf8, [&saida](char c) { saida += c; });
    return saida;
}

// A path as Windows-1252 text, for messages and the log. Taken as UTF-8 on every system: on
// Windows a path's plain string() is in the system's ANSI code page instead.
std::string TextoCaminho(const std::filesystem::path& caminho);

// Windows-1252 bytes to UTF-8 (for the desktop, JSON dumps and file names).
std::string ParaUtf8(std::string_view cp1252);

// A literal converted at compile time; `Texto` keeps it in static storage.
template <std::size_t N>
struct LiteralUtf8 {
    char dados[N]{};
    consteval LiteralUtf8(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) dados[i] = s[i];
    }
};

template <LiteralUtf8 S>
struct Texto {
    static constexpr std::string_view kUtf8{S.dados, sizeof(S.dados) - 1};
    static constexpr std::size_t kTamanho = [] {
        std::size_t n = 0;
        ConverterCp1252(kUtf8, [&n](char) { ++n; });
        return n;
    }();
    static constexpr std::array<char, kTamanho + 1> kBytes = [] {
        std::array<char, kTamanho + 1> a{};
        std::size_t n = 0;
        ConverterCp1252(kUtf8, [&](char c) { a[n++] = c; });
        return a;
    }();
};

// "Não"_cp is the Windows-1252 text of the literal, as a view into static storage.
template <LiteralUtf8 S>
consteval std::string_view operator""_cp() {
    return std::string_view(Texto<S>::kBytes.data(), Texto<S>::kTamanho);
}

// Leading and trailing characters of codes 0 to 32 removed.
constexpr std::string_view Aparar(std::string_view s) {
    std::size_t i = 0, f = s.size();
    while (i < f && static_cast<unsigned char>(s[i]) <= 32) ++i;
    while (f > i && static_cast<unsigned char>(s[f - 1]) <= 32) --f;
    return s.substr(i, f - i);
}

// The quoted form: enclosed in single quotes, every single quote inside doubled.
std::string Aspas(std::string_view valor);

// The text with every occurrence of `separador` removed.
std::string RemoverSeparador(std::string_view texto, char separador);

// Upper case of a Windows-1252 byte, for comparing texts without regard to letter case the way
// the Brazilian Portuguese locale does (é and É are the same letter).
constexpr unsigned char MaiusculaCp1252(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<unsigned char>(c - 32);
    if (c == 0x9A || c == 0x9C || c == 0x9E) return static_cast<unsigned char>(c - 0x10);  // š œ ž
    if (c == 0xFF) return 0x9F;                                                            // ÿ
    return c;
}
std::string MaiusculasCp1252(std::string_view texto);

// ASCII-only case folding (dBase field names, settings keys).
bool IguaisSemCaixa(std::string_view a, std::string_view b);

// The text of an error as Windows-1252, for a box or a log line: the program's own errors are
// written in it already; the system's (file and folder errors) come in UTF-8, paths included.
std::string TextoErro(const std::exception& erro);

}  // namespace tracora
