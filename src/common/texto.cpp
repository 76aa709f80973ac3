/*
 * Converts between Windows-1252 and UTF-8 and holds small byte-wise text helpers. ParaUtf8 looks
 * up each byte with DeCp1252, while TextoCaminho and TextoErro go the other way through the
 * header's ParaWindows1252. No function keeps state between calls.
 */
#include "common/texto.h"

#include <system_error>

namespace tracora {

char32_t DeCp1252(unsigned char byte) {
    static constexpr char32_t kAlto[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Only 0x80 to 0x9F need the table; any other byte is its own code point. Byte 0x80 gives
    // 0x20AC, the euro sign.
    return byte >= 0x80 && byte < 0xA0 ? kAlto[byte - 0x80] : char32_t{byte};
}

std::string ParaUtf8(std::string_view cp1252) {
    std::string saida;
    saida.reserve(cp1252.size() + cp1252.size() / 4);
    for (const char c : cp1252) {
        const char32_t cp = DeCp1252(static_cast<unsigned char>(c));
        if (cp < 0x80) {
            saida += static_cast<char>(cp);
        } else if (cp < 0x800) {
            // Two bytes: é, 0xE9, becomes 0xC3 0xA9.
            saida += static_cast<char>(0xC0 | (cp >> 6));
            saida += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // Three bytes are enough, as the table goes no higher than 0x2122.
            saida += static_cast<char>(0xE0 | (cp >> 12));
            saida += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            saida += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return saida;
}

std::string Aspas(std::string_view valor) {
    std::string saida;
    saida.reserve(valor.size() + 2);
    saida += '\'';
    for (const char c : valor) {
        // A quote goes out twice, so d'agua becomes 'd''agua'.
        if (c == '\'') saida += '\'';
        saida += c;
    }
    saida += '\'';
    return saida;
}

std::string RemoverSeparador(std::string_view texto, char separador) {
    std::string saida;
    saida.reserve(texto.size());
    for (const char c : texto)
        if (c != separador) saida += c;
    return saida;
}

std::string MaiusculasCp1252(std::string_view texto) {
    std::string saida(texto);
    for (char& c : saida) c = static_cast<char>(MaiusculaCp1252(static_cast<unsigned char>(c)));
    return saida;
}

bool IguaisSemCaixa(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Only a to z are folded, so é and É stay different here, unlike in MaiusculasCp1252.
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

std::string TextoCaminho(const std::filesystem::path& caminho) {
    const std::u8string utf8 = caminho.u8string();
    return ParaWindows1252(
        std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

std::string TextoErro(const std::exception& erro) {
    // Converting the program's own texts a second time could turn their accented bytes into "?",
    // so only system errors are converted.
    if (dynamic_cast<const std::system_error*>(&erro)) return ParaWindows1252(erro.what());
    return erro.what();
}

}  // namespace tracora
