/*
 * Turns the code and day count held in CONFCEX into the rule the selection applies, or into a text
 * for display. LerRegraPermanencia only stores what the row holds. Whether the code is valid is
 * decided later, when Regra or Descricao looks it up.
 */
#include "aduvix/regra_permanencia.h"

namespace tracora {

namespace {

// The position is the code minus 1, in step with RegrasPermanencia; codes 2 and 3 both count from
// DT_FATURA and differ only in name.
constexpr std::array<std::string_view, 6> kCamposRegra = {"DT_DESEMB", "DT_FATURA", "DT_FATURA",
                                                          "DT_CARREG", "DATA_DI",   "ENTR_MERC"};

}  // namespace

std::optional<std::string_view> CampoDaRegra(std::int64_t riContrfo) {
    // Must come before the cast, because code 0 would turn into a huge unsigned index.
    if (riContrfo < 1 || riContrfo > 6) return std::nullopt;
    return kCamposRegra[static_cast<std::size_t>(riContrfo - 1)];
}

std::optional<std::string_view> NomeDaRegra(std::int64_t riContrfo) {
    if (riContrfo < 1 || riContrfo > 6) return std::nullopt;
    return RegrasPermanencia[static_cast<std::size_t>(riContrfo - 1)];
}

RegraLida LerRegraPermanencia(const TabelaDbf& confcex) {
    // Both columns are looked up before the check for rows, so a missing one is an error even in
    // an empty table.
    const std::size_t contrfo = confcex.CampoObrigatorio("RI_CONTRFO");
    const std::size_t diasfol = confcex.CampoObrigatorio("RI_DIASFOL");
    RegraLida lida;
    if (confcex.LinhasVisiveis().empty()) return lida;
    const std::uint32_t linha = confcex.LinhasVisiveis().front();
    lida.temLinha = true;
    lida.codigo = confcex.LerInteiro(linha, contrfo);
    lida.dias = confcex.LerInteiro(linha, diasfol);
    return lida;
}

Esperado<RegraPermanencia> RegraLida::Regra() const {
    if (!temLinha) return Falha{"CONFCEX.DBF não tem registro com a regra de permanência"_cp};
    // A blank code becomes 0, which lies outside 1 to 6 and is refused; blank days are accepted as
    // 0, which puts the cutoff on the current day.
    const auto campo = CampoDaRegra(codigo.value_or(0));
    if (!campo)
        return Falha{"RI_CONTRFO de CONFCEX.DBF (" +
                     (codigo ? std::to_string(*codigo) : std::string("vazio")) +
                     std::string(") não é uma regra de permanência (1 a 6)"_cp)};
    return RegraPermanencia{std::string(*campo), dias.value_or(0)};
}

std::string RegraLida::Descricao() const {
    const std::int64_t numero = codigo.value_or(0);
    if (const auto nome = NomeDaRegra(numero))
        return (dias ? std::to_string(*dias) : std::string()) + std::string(" dias após "_cp) +
               std::string(*nome) + ".";
    // An unknown rule keeps the previous date field; say so rather than name a rule.
    return std::string("Regra de permanência desconhecida (RI_CONTRFO "_cp) +
           std::to_string(numero) + ").";
}

}  // namespace tracora
