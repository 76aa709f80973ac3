// Exact decimal numbers as dBase stores them, and their Brazilian Portuguese rendering.
//
// Money and rates are rounded on the decimal value as the table holds it, never on a binary
// approximation: 2.675 is written 2,68.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tracora {

// unidades × 10^-escala.
struct Decimal {
    std::int64_t unidades = 0;
    std::int8_t escala = 0;

    friend bool operator==(const Decimal&, const Decimal&) = default;
};

// Reads a dBase numeric text: blanks around an optional sign, digits and one "." decimal point.
// Empty for a blank text and for anything else that is not such a number (or does not fit 18
// digits); the caller tells the two apart with `EmBranco`.
std::optional<Decimal> LerDecimalDbf(std::string_view texto);
bool EmBranco(std::string_view texto);

// The nearest whole number, a half going to the even neighbour.
std::int64_t ArredondarPar(Decimal valor);

// Renders sign, integer digits and fraction digits with `casas` decimals, rounded half away
// from zero, the integer part grouped in threes by "." and at least one integer digit; the
// decimal separator is ",". A value that rounds to zero has no sign.
std::string FormatarNumeroDigitos(bool negativo, std::string_view inteiros, std::string_view fracao,
                                  int casas);

// Money: "###,###,###0.00" under Brazilian settings (1.000,00).
std::string FormatarMoeda(Decimal valor);
// Exchange rate: "#,##0.00000000" under Brazilian settings (2,10000000).
std::string FormatarTaxa(Decimal valor);

}  // namespace tracora
