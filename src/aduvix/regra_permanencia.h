// The Aduvix retention rule: processes stay published `dias` days after the date in a field that
// CONFCEX names by a code. One reading of it serves the send cycle and the tools alike.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "aduvix/tabela_dbf.h"
#include "common/esperado.h"
#include "common/texto.h"

namespace tracora {

// The rule the selection applies.
struct RegraPermanencia {
    std::string campo;      // CampoPermanencia; empty until a valid rule was read
    std::int64_t dias = 0;  // RI_DIASFOL
};

// Names of the retention rules, for RI_CONTRFO 1 to 6.
inline constexpr std::array<std::string_view, 6> RegrasPermanencia = {
    "Desembaraço"_cp,  "Faturamento"_cp, "Faturamento/Carregamento"_cp,
    "Carregamento"_cp, "Registro DI"_cp, "Data de Entrega da Mercadoria"_cp};

// The date field a retention rule counts from; empty for a RI_CONTRFO outside 1 to 6.
std::optional<std::string_view> CampoDaRegra(std::int64_t riContrfo);
// The rule's name; empty for a RI_CONTRFO outside 1 to 6.
std::optional<std::string_view> NomeDaRegra(std::int64_t riContrfo);

// The rule as CONFCEX's current (first visible) row holds it. A table without that row, or with
// blank fields, reads as empty codes.
struct RegraLida {
    bool temLinha = false;
    std::optional<std::int32_t> codigo;  // RI_CONTRFO
    std::optional<std::int32_t> dias;    // RI_DIASFOL

    // The rule to select by, or why there is none (Windows-1252): no row, or a code outside 1
    // to 6.
    Esperado<RegraPermanencia> Regra() const;
    // What the Dados page shows: "30 dias após Desembaraço." or, for an unknown code, says so.
    std::string Descricao() const;
};

// Reads the rule; a CONFCEX without RI_CONTRFO or RI_DIASFOL is an ErroTabela.
RegraLida LerRegraPermanencia(const TabelaDbf& confcex);

}  // namespace tracora
