/*
 * Finds rows of the Aduvix tables by code or process number, in two interchangeable ways.
 * BuscasSequenciais scans the visible rows at every call and serves as the reference;
 * BuscasIndexadas reads the tables once in its constructor and then answers from hash lookups.
 * Both must give the same answers: the first matching row in visible order, a code matched as a
 * prefix of the stored key, and the reader's error when the key field is missing. A change to one
 * matching rule therefore has to be made in both.
 */
#include "aduvix/lookups.h"

#include "common/text.h"

namespace tracora {

namespace {

// Key field of a lookup table; a table without it fails the lookup with the reader's error.
std::size_t Chave(const TabelaDbf& t, std::string_view campo) { return t.CampoObrigatorio(campo); }

std::string_view ChaveDe(Tabela tabela) {
    return tabela == Tabela::RIREG4 || tabela == Tabela::RINMRO || tabela == Tabela::RIFRSE ||
                   tabela == Tabela::RIADIC
               ? "REGISTRO"
               : "CODIGO";
}

// Folding works byte by byte, so texts of different lengths can never be equal and the loop may
// index both with i.
bool IguaisSemCaixaCp1252(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (MaiusculaCp1252(static_cast<unsigned char>(a[i])) != MaiusculaCp1252(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// --- reference scans -----------------------------------------------------------------------

std::optional<std::uint32_t> BuscasSequenciais::PorCodigo(Tabela tabela, std::string_view chave) const {
    const TabelaDbf& t = copias_.Aberta(tabela);
    // Looked up before the empty key is tested, so a table without the field raises its error even
    // for a blank code.
    const std::size_t campo = Chave(t, "CODIGO");
    // Every text starts with the empty one, so without this test a blank code would match the
    // first visible row.
    if (chave.empty()) return std::nullopt;
    // The stored field is compared with its padding: "12" matches both "12  " and "123 ",
    // whichever comes first.
    for (const std::uint32_t linha : t.LinhasVisiveis())
        if (t.Bruto(linha, campo).starts_with(chave)) return linha;
    return std::nullopt;
}

std::optional<std::uint32_t> BuscasSequenciais::PorRegistro(Tabela tabela, std::string_view registro) const {
    const TabelaDbf& t = copias_.Aberta(tabela);
    const std::size_t campo = Chave(t, "REGISTRO");
    const std::string_view chave = Aparar(registro);
    // A blank number finds nothing, even if the table holds a row with a blank key.
    if (chave.empty()) return std::nullopt;
    for (const std::uint32_t linha : t.LinhasVisiveis())
        if (Aparar(t.Bruto(linha, campo)) == chave) return linha;
    return std::nullopt;
}

std::optional<std::uint32_t> BuscasSequenciais::FrasesDe(std::string_view registro) const {
    const TabelaDbf& t = copias_.Aberta(Tabela::RIFRSE);
    const std::size_t campo = Chave(t, "REGISTRO");
    const std::string_view chave = Aparar(registro);
    // No test for a blank key here, unlike PorRegistro: a blank number matches the first row whose
    // own number is blank.
    for (const std::uint32_t linha : t.LinhasVisiveis())
        if (IguaisSemCaixaCp1252(Aparar(t.Bruto(linha, campo)), chave)) return linha;
    return std::nullopt;
}

std::span<const std::uint32_t> BuscasSequenciais::AdicoesDe(std::string_view registro) const {
    const TabelaDbf& t = copias_.Aberta(Tabela::RIADIC);
    const std::size_t campo = Chave(t, "REGISTRO");
    const std::string_view chave = Aparar(registro);
    // The result is a view of this member buffer, so the next call on the same object overwrites
    // it; callers must finish with one process's rows before asking for another's.
    adicoes_.clear();
    for (const std::uint32_t linha : t.LinhasVisiveis())
        if (Aparar(t.Bruto(linha, campo)) == chave) adicoes_.push_back(linha);
    return adicoes_;
}

// --- indexes -------------------------------------------------------------------------------

BuscasIndexadas::BuscasIndexadas(const CopiasTrabalho& copias) {
    for (const Tabela tabela : {Tabela::RIIMPO, Tabela::RIDECL, Tabela::RIFABR, Tabela::RIARZE, Tabela::RIEMBA,
                                Tabela::RIREG4, Tabela::RINMRO, Tabela::RIFRSE}) {
        Indice& indice = indices_[static_cast<int>(tabela)];
        const TabelaDbf& t = copias.Aberta(tabela);
        std::optional<std::size_t> campo;
        try {
            campo = Chave(t, ChaveDe(tabela));
        } catch (const ErroTabela& e) {
            // The failure is saved and the other tables are still indexed; De raises it only when
            // this table is asked for.
            indice.erro = e.what();
            continue;
        }
        const bool porCodigo = ChaveDe(tabela) == "CODIGO";
        // One folded key is added per visible row, so chavesFrases_[i] belongs to the i-th visible
        // row, which the second pass below relies on.
        if (tabela == Tabela::RIFRSE) chavesFrases_.reserve(t.LinhasVisiveis().size());
        for (const std::uint32_t linha : t.LinhasVisiveis()) {
            const std::string_view bruto = t.Bruto(linha, *campo);
            // If row 5 holds "0123", it claims "0", "01", "012" and "0123". A later "0145" adds
            // only "014" and "0145", because try_emplace leaves existing entries alone. Looking up
            // "01" thus gives row 5, as the scan would.
            if (porCodigo) {
                // Every prefix of the stored key leads to the first row that has it.
                for (std::size_t n = 1; n <= bruto.size(); ++n) indice.primeira.try_emplace(bruto.substr(0, n), linha);
            } else if (tabela == Tabela::RIFRSE) {
                chavesFrases_.push_back(MaiusculasCp1252(Aparar(bruto)));
            } else {
                // Keeps the first row of a repeated number. A blank key may be entered too, but
                // PorRegistro returns before it could be found.
                indice.primeira.try_emplace(Aparar(bruto), linha);
            }
        }
        if (tabela == Tabela::RIFRSE) {
            // The folded keys are stable now: point the index into them.
            const auto& linhas = t.LinhasVisiveis();
            for (std::size_t i = 0; i < linhas.size(); ++i) indice.primeira.try_emplace(chavesFrases_[i], linhas[i]);
        }
    }

    // RIADIC rows grouped by process, each group in file order, in one array.
    const TabelaDbf& adic = copias.Aberta(Tabela::RIADIC);
    std::optional<std::size_t> campo;
    try {
        campo = Chave(adic, "REGISTRO");
    } catch (const ErroTabela& e) {
        erroAdicoes_ = e.what();
        return;
    }
    // First pass: counts the rows of each process. Groups of 3 and 2 rows then get starts 0 and 3
    // in an array of 5.
    for (const std::uint32_t linha : adic.LinhasVisiveis()) ++gruposAdicoes_[Aparar(adic.Bruto(linha, *campo))].total;
    std::uint32_t inicio = 0;
    for (auto& [chave, grupo] : gruposAdicoes_) {
        grupo.inicio = inicio;
        inicio += grupo.total;
        // Reset to serve as the write position in the second pass, which counts it back up to the
        // group's size.
        grupo.total = 0;
    }
    linhasAdicoes_.resize(inicio);
    for (const std::uint32_t linha : adic.LinhasVisiveis()) {
        // Every key was already entered by the first pass, so this finds its group and adds none.
        Grupo& g = gruposAdicoes_[Aparar(adic.Bruto(linha, *campo))];
        linhasAdicoes_[g.inicio + g.total++] = linha;
    }
}

// Lookups call this before testing for a blank key, so a missing key field raises its error in the
// same cases as in the scans.
const BuscasIndexadas::Indice& BuscasIndexadas::De(Tabela tabela) const {
    const Indice& indice = indices_.at(static_cast<int>(tabela));
    if (!indice.erro.empty()) throw ErroTabela(indice.erro);
    return indice;
}

std::optional<std::uint32_t> BuscasIndexadas::PorCodigo(Tabela tabela, std::string_view chave) const {
    const Indice& indice = De(tabela);
    if (chave.empty()) return std::nullopt;
    const auto it = indice.primeira.find(chave);
    if (it == indice.primeira.end()) return std::nullopt;
    return it->second;
}

std::optional<std::uint32_t> BuscasIndexadas::PorRegistro(Tabela tabela, std::string_view registro) const {
    const Indice& indice = De(tabela);
    const std::string_view chave = Aparar(registro);
    if (chave.empty()) return std::nullopt;
    const auto it = indice.primeira.find(chave);
    if (it == indice.primeira.end()) return std::nullopt;
    return it->second;
}

std::optional<std::uint32_t> BuscasIndexadas::FrasesDe(std::string_view registro) const {
    const Indice& indice = De(Tabela::RIFRSE);
    // The number has to be folded just as the stored keys were, since the index compares bytes
    // exactly.
    const auto it = indice.primeira.find(MaiusculasCp1252(Aparar(registro)));
    if (it == indice.primeira.end()) return std::nullopt;
    return it->second;
}

std::span<const std::uint32_t> BuscasIndexadas::AdicoesDe(std::string_view registro) const {
    if (!erroAdicoes_.empty()) throw ErroTabela(erroAdicoes_);
    const auto it = gruposAdicoes_.find(Aparar(registro));
    if (it == gruposAdicoes_.end()) return {};
    // A view into the shared array, which is not changed after the constructor; unlike the scan's
    // result, it survives later calls.
    return std::span<const std::uint32_t>(linhasAdicoes_).subspan(it->second.inicio, it->second.total);
}

}  // namespace tracora
