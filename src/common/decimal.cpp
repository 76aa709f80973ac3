/*
 * Reads dBase numeric text into an integer with a decimal scale, then rounds or writes it with
 * integers and digit strings, without binary floating point. Money and rates both go through
 * FormatarDecimal, which splits the magnitude into integer and fraction digits for
 * FormatarNumeroDigitos to round and group. The two roundings differ on a half: ArredondarPar
 * turns 2.5 into 2, while the text rendering without decimals gives 3.
 */
#include "common/decimal.h"

#include <limits>

#include "common/texto.h"

namespace tracora {

bool EmBranco(std::string_view texto) {
    return Aparar(texto).empty();
}

std::optional<Decimal> LerDecimalDbf(std::string_view texto) {
    std::string_view t = texto;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    if (t.empty()) return std::nullopt;
    bool negativo = false;
    if (t.front() == '-' || t.front() == '+') {
        negativo = t.front() == '-';
        t.remove_prefix(1);
    }
    std::uint64_t unidades = 0;
    // An escala of -1 means that no point has been seen; a second point therefore falls through to
    // the digit test and is refused.
    int escala = -1, digitos = 0;
    for (const char c : t) {
        if (c == '.' && escala < 0) {
            escala = 0;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        // Leading zeros are not counted. With at most 18 significant digits unidades stays below
        // 10^18, which fits the signed 64-bit result.
        if (unidades != 0 || c != '0') ++digitos;
        if (digitos > 18) return std::nullopt;
        unidades = unidades * 10 + static_cast<unsigned>(c - '0');
        if (escala >= 0) ++escala;
    }
    // Catches a lone sign, a lone point and a sign followed by just a point.
    if (t.empty() || t == ".") return std::nullopt;
    // Zeros after the point add to the scale without counting as digits, so a long run of them
    // could outgrow the int8 field.
    if (escala > std::numeric_limits<std::int8_t>::max()) return std::nullopt;
    const auto v = static_cast<std::int64_t>(unidades);
    return Decimal{negativo ? -v : v, static_cast<std::int8_t>(escala < 0 ? 0 : escala)};
}

std::int64_t ArredondarPar(Decimal valor) {
    if (valor.escala <= 0) return valor.unidades;  // the reader never gives a negative scale
    if (valor.escala > 19) return 0;               // |value| < 0.1
    // A scale of 19 needs 10^19, which is more than a signed 64-bit integer holds.
    __int128 potencia = 1;
    for (int i = 0; i < valor.escala; ++i) potencia *= 10;
    const __int128 u = valor.unidades;
    const __int128 magnitude = u < 0 ? -u : u;
    __int128 inteiro = magnitude / potencia;
    const __int128 dobroResto = (magnitude % potencia) * 2;
    // For 2.5 the quotient is 2 and the doubled remainder 10 equals the power, so the even 2
    // stays; 3.5 goes up to 4. The sign returns afterwards, so -2.5 gives -2.
    if (dobroResto > potencia || (dobroResto == potencia && inteiro % 2 != 0)) ++inteiro;
    return static_cast<std::int64_t>(u < 0 ? -inteiro : inteiro);
}

std::string FormatarNumeroDigitos(bool negativo, std::string_view inteiros, std::string_view fracao,
                                  int casas) {
    // Digits of the magnitude scaled to `casas` decimals, rounded half away from zero.
    std::string d(inteiros);
    d.append(fracao.substr(0, std::min<std::size_t>(fracao.size(), casas)));
    for (std::size_t i = fracao.size(); i < static_cast<std::size_t>(casas); ++i) d += '0';
    // The first dropped digit alone decides. With two decimals 2.675 goes from "267" to "268";
    // 9.995 carries through "999" to "000" and gains a leading 1, giving 10,00.
    if (fracao.size() > static_cast<std::size_t>(casas) && fracao[casas] >= '5') {
        std::size_t i = d.size();
        while (i > 0 && d[i - 1] == '9') d[--i] = '0';
        if (i == 0)
            d.insert(d.begin(), '1');
        else
            ++d[i - 1];
    }
    while (d.size() < static_cast<std::size_t>(casas) + 1) d.insert(d.begin(), '0');
    // Trimming stops at casas + 1 digits, so "005" with two decimals still becomes 0,05.
    std::size_t zeros = 0;
    while (zeros + casas + 1 < d.size() && d[zeros] == '0') ++zeros;
    d.erase(0, zeros);

    const std::size_t nInteiros = d.size() - casas;
    std::string s;
    s.reserve(d.size() + d.size() / 3 + 2);
    // Tested on the rounded digits, so -0.004 with two decimals comes out as 0,00.
    if (negativo && d.find_first_not_of('0') != std::string::npos) s += '-';
    for (std::size_t i = 0; i < nInteiros; ++i) {
        if (i > 0 && (nInteiros - i) % 3 == 0) s += '.';
        s += d[i];
    }
    if (casas > 0) {
        s += ',';
        s.append(d, nInteiros, casas);
    }
    return s;
}

static std::string FormatarDecimal(Decimal v, int casas) {
    const bool negativo = v.unidades < 0;
    // The magnitude as digits; unsigned so that the smallest int64 has a magnitude too.
    std::uint64_t m = negativo ? 0 - static_cast<std::uint64_t>(v.unidades)
                               : static_cast<std::uint64_t>(v.unidades);
    std::string digitos = std::to_string(m);
    const int escala = v.escala;
    if (escala <= 0) {
        if (m != 0) digitos.append(static_cast<std::size_t>(-escala), '0');
        return FormatarNumeroDigitos(negativo, digitos, "", casas);
    }
    // Pads so that at least one integer digit is left before the cut: 5 with scale 3 becomes
    // "0005", split into "0" and "005".
    if (digitos.size() <= static_cast<std::size_t>(escala))
        digitos.insert(0, static_cast<std::size_t>(escala) - digitos.size() + 1, '0');
    const std::size_t corte = digitos.size() - static_cast<std::size_t>(escala);
    return FormatarNumeroDigitos(negativo, std::string_view(digitos).substr(0, corte),
                                 std::string_view(digitos).substr(corte), casas);
}

std::string FormatarMoeda(Decimal valor) {
    return FormatarDecimal(valor, 2);
}
std::string FormatarTaxa(Decimal valor) {
    return FormatarDecimal(valor, 8);
}

}  // namespace tracora
