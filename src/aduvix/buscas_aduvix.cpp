/*
 * Finds rows of the open Aduvix tables by code or by process, either with plain scans or with
 * indexes built beforehand. The scans walk the visible rows on each call and serve as the
 * reference the indexes must agree with, down to which row wins among duplicates. Indexes are
 * built by IndexarTabela, table by table, or by Completar for those still lacking one, and lookups
 * then only read them. A table without its key field does not stop the building: the error text is
 * kept and thrown at the lookup. AnteciparChaves and then AnteciparLinhas may run ahead of the
 * lookups to warm the cache.
 */
#include "aduvix/buscas_aduvix.h"

#include <exception>
#include <thread>

#include "common/texto.h"

namespace tracora {

namespace {

// Key field of a lookup table; a table without it fails the lookup with the reader's error.
std::size_t Chave(const TabelaDbf& t, std::string_view campo) {
    return t.CampoObrigatorio(campo);
}

// The answer also chooses the kind of index: CODIGO tables are matched by prefix on the raw field,
// REGISTRO tables by the whole trimmed value.
std::string_view ChaveDe(Tabela tabela) {
    return tabela == Tabela::RIREG4 || tabela == Tabela::RINMRO || tabela == Tabela::RIFRSE ||
                   tabela == Tabela::RIADIC
               ? "REGISTRO"
               : "CODIGO";
}

// Windows-1252 has one byte per character, so folding never changes a length and different sizes
// settle the answer at once.
bool IguaisSemCaixaCp1252(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (MaiusculaCp1252(static_cast<unsigned char>(a[i])) !=
            MaiusculaCp1252(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// --- reference scans -----------------------------------------------------------------------

std::optional<std::uint32_t> BuscasSequenciais::PorCodigo(Tabela tabela,
                                                          std::string_view chave) const {
    const TabelaDbf& t = copias_.Aberta(tabela);
    // The field is resolved before the empty key is turned away, so a table without it fails even
    // for an empty key. The indexed lookups keep this order by calling De first.
    const std::size_t campo = Chave(t, "CODIGO");
    if (chave.empty()) return std::nullopt;
    // A prefix is enough: key "12" finds a stored "1234", and the first such row in visible order
    // wins. The key is not trimmed, so "12 " would not match that row.
    for (const std::uint32_t linha : t.LinhasVisiveis())
        if (t.Bruto(linha, campo).starts_with(chave)) return linha;
    return std::nullopt;
}

std::optional<std::uint32_t> BuscasSequenciais::PorRegistro(Tabela tabela,
                                                            std::string_view registro) const {
    const TabelaDbf& t = copias_.Aberta(tabela);
    const std::size_t campo = Chave(t, "REGISTRO");
    const std::string_view chave = Aparar(registro);
    // Without this test a blank process number would match the first row whose REGISTRO is blank.
    if (chave.empty()) return std::nullopt;
    for (const std::uint32_t linha : t.LinhasVisiveis())
        if (Aparar(t.Bruto(linha, campo)) == chave) return linha;
    return std::nullopt;
}

std::optional<std::uint32_t> BuscasSequenciais::FrasesDe(std::string_view registro) const {
    const TabelaDbf& t = copias_.Aberta(Tabela::RIFRSE);
    const std::size_t campo = Chave(t, "REGISTRO");
    // Unlike PorRegistro, a blank key is not turned away here and matches the first row with a
    // blank REGISTRO.
    const std::string_view chave = Aparar(registro);
    for (const std::uint32_t linha : t.LinhasVisiveis())
        if (IguaisSemCaixaCp1252(Aparar(t.Bruto(linha, campo)), chave)) return linha;
    return std::nullopt;
}

std::span<const std::uint32_t> BuscasSequenciais::AdicoesDe(std::string_view registro) const {
    const TabelaDbf& t = copias_.Aberta(Tabela::RIADIC);
    const std::size_t campo = Chave(t, "REGISTRO");
    const std::string_view chave = Aparar(registro);
    // One list per thread: the scan is shared by the threads that assemble clients.
    thread_local std::vector<std::uint32_t> adicoes;
    // The returned span views this list, so it holds only until the next call on the same thread,
    // even through another instance.
    adicoes.clear();
    for (const std::uint32_t linha : t.LinhasVisiveis())
        if (Aparar(t.Bruto(linha, campo)) == chave) adicoes.push_back(linha);
    return adicoes;
}

// --- indexes -------------------------------------------------------------------------------

BuscasIndexadas::BuscasIndexadas(const CopiasTrabalho& copias, bool duasThreads) {
    Completar(copias, duasThreads);
}

void BuscasIndexadas::IndexarTabela(Tabela tabela, std::shared_ptr<const TabelaDbf> dbf) {
    Indexar(tabela, *dbf);
    // The index points into the table's rows, so the table must live as long as the index. The
    // previous owner is let go only after Indexar has replaced the index that used it.
    donos_[static_cast<std::size_t>(tabela)] = std::move(dbf);
}

void BuscasIndexadas::Completar(const CopiasTrabalho& copias, bool duasThreads) {
    std::vector<std::pair<Tabela, const TabelaDbf*>> faltam;
    for (const Tabela tabela : kTabelas) {
        const TabelaDbf& aberta = copias.Aberta(tabela);
        // Compared by address: an index built from another object holding the same table is
        // rebuilt, so that afterwards every index refers to the open table.
        if (tabelas_[static_cast<std::size_t>(tabela)] != &aberta)
            faltam.emplace_back(tabela, &aberta);
    }
    // Each part fills members of its own tables only. RIADIC's groups weigh about as much as all
    // the others together.
    const auto parte = [&](bool adicoes) {
        for (const auto& [tabela, t] : faltam)
            if ((tabela == Tabela::RIADIC) == adicoes) {
                Indexar(tabela, *t);
                donos_[static_cast<std::size_t>(tabela)].reset();  // the open table's, now
            }
    };
    if (!duasThreads) {
        parte(false);
        parte(true);
        return;
    }
    // Written by the other thread and read only after the block's end has joined it, so it needs
    // no lock. If both parts fail, the calling thread's exception is the one that gets out.
    std::exception_ptr erro;
    {
        std::jthread outra([&] {
            try {
                parte(true);
            } catch (...) {
                erro = std::current_exception();
            }
        });
        parte(false);  // on an error here the other part is waited for on the way out
    }
    if (erro) std::rethrow_exception(erro);
}

void BuscasIndexadas::Indexar(Tabela tabela, const TabelaDbf& t) {
    tabelas_[static_cast<std::size_t>(tabela)] = &t;
    if (tabela == Tabela::RIADIC) {
        AgruparAdicoes(t);
        return;
    }
    Indice& indice = indices_[static_cast<std::size_t>(tabela)];
    indice = {};
    std::optional<std::size_t> campo;
    try {
        campo = Chave(t, ChaveDe(tabela));
    } catch (const ErroTabela& e) {
        // Kept instead of thrown, so that a table without its key field fails only the lookups
        // that use it, as with the scans.
        indice.erro = e.what();
        return;
    }
    const auto& linhas = t.LinhasVisiveis();
    if (ChaveDe(tabela) == "CODIGO") {
        // Every prefix of the stored key leads to the first row that has it.
        for (const std::uint32_t linha : linhas) {
            const std::string_view bruto = t.Bruto(linha, *campo);
            // A stored "0123" is entered as "0", "01", "012" and "0123", so one exact search does
            // the work of starts_with. Prefixes already present keep their earlier row.
            for (std::size_t n = 1; n <= bruto.size(); ++n)
                indice.primeira.Inserir(bruto.substr(0, n), linha);
        }
    } else if (tabela == Tabela::RIFRSE) {
        // The folded keys go into one arena first, so that the views into it stay put.
        chavesFrases_.clear();
        // End offset of each key in the arena: "AB" followed by "C" gives 2 and 3, hence the views
        // [0, 2) and [2, 3).
        std::vector<std::uint32_t> fim(linhas.size());
        for (std::size_t i = 0; i < linhas.size(); ++i) {
            for (const char c : Aparar(t.Bruto(linhas[i], *campo)))
                chavesFrases_ += static_cast<char>(MaiusculaCp1252(static_cast<unsigned char>(c)));
            fim[i] = static_cast<std::uint32_t>(chavesFrases_.size());
        }
        indice.primeira.Reservar(linhas.size());
        for (std::size_t i = 0, inicio = 0; i < linhas.size(); inicio = fim[i++])
            indice.primeira.Inserir(std::string_view(chavesFrases_).substr(inicio, fim[i] - inicio),
                                    linhas[i]);
    } else {
        indice.primeira.Reservar(linhas.size());
        for (const std::uint32_t linha : linhas)
            indice.primeira.Inserir(Aparar(t.Bruto(linha, *campo)), linha);
    }
}

void BuscasIndexadas::AgruparAdicoes(const TabelaDbf& adic) {
    // RIADIC rows grouped by process: a group number per row, then a stable counting sort, so
    // that each group keeps the rows' file order.
    gruposPorRegistro_.Limpar();
    linhasAdicoes_.clear();
    erroAdicoes_.clear();
    std::optional<std::size_t> campo;
    try {
        campo = Chave(adic, "REGISTRO");
    } catch (const ErroTabela& e) {
        erroAdicoes_ = e.what();
        return;
    }
    const auto& linhas = adic.LinhasVisiveis();
    // A process's rows usually follow one another: room for as many groups as runs of rows.
    std::size_t corridas = 0;
    // Counts the runs of equal neighbours, an upper bound on the groups: rows A A B A make 3 runs
    // but 2 groups.
    for (std::size_t i = 0; i < linhas.size(); ++i)
        corridas += i == 0 || Aparar(adic.Bruto(linhas[i], *campo)) !=
                                  Aparar(adic.Bruto(linhas[i - 1], *campo));
    gruposPorRegistro_.Reservar(corridas);
    std::vector<Grupo, plataforma::EmPaginasGrandes<Grupo>> grupos;
    grupos.reserve(corridas);
    std::vector<std::uint32_t, plataforma::EmPaginasGrandes<std::uint32_t>> grupoDa(linhas.size());
    for (std::size_t i = 0; i < linhas.size(); ++i) {
        Grupo novoGrupo;
        novoGrupo.inicio =
            static_cast<std::uint32_t>(grupos.size());  // the group's number, for now
        // For a process already present the entry stays as it was, so grupo->inicio is the number
        // given at its first row.
        const auto [grupo, novo] =
            gruposPorRegistro_.Inserir(Aparar(adic.Bruto(linhas[i], *campo)), novoGrupo);
        if (novo) grupos.push_back({0, 0, linhas[i]});
        grupoDa[i] = grupo->inicio;
        ++grupos[grupo->inicio].total;
    }
    std::uint32_t inicio = 0;
    // Turns the counts into starting positions: totals 2, 1, 3 give starts 0, 2, 3. The total goes
    // back to zero to serve as the fill cursor below, which brings it up to the count again.
    for (Grupo& g : grupos) {
        g.inicio = inicio;
        inicio += g.total;
        g.total = 0;
    }
    linhasAdicoes_.resize(linhas.size());
    for (std::size_t i = 0; i < linhas.size(); ++i) {
        Grupo& g = grupos[grupoDa[i]];
        // Rows 10, 11, 12, 13 of processes A, B, A, A end up as 10, 12, 13, 11, with A starting at
        // 0 and B at 3.
        linhasAdicoes_[g.inicio + g.total++] = linhas[i];
    }
    // Until here each entry's inicio is a group number; now it becomes the position in
    // linhasAdicoes_. This must come last, since the number is what finds the finished group.
    gruposPorRegistro_.ParaCada([&](Grupo& g) { g = grupos[g.inicio]; });
}

const BuscasIndexadas::Indice& BuscasIndexadas::De(Tabela tabela) const {
    const Indice& indice = indices_[static_cast<std::size_t>(tabela)];
    if (!indice.erro.empty()) throw ErroTabela(indice.erro);
    return indice;
}

std::optional<std::uint32_t> BuscasIndexadas::PorCodigo(Tabela tabela,
                                                        std::string_view chave) const {
    const Indice& indice = De(tabela);
    if (chave.empty()) return std::nullopt;
    if (const std::uint32_t* linha = indice.primeira.Achar(chave)) return *linha;
    return std::nullopt;
}

std::optional<std::uint32_t> BuscasIndexadas::PorRegistro(Tabela tabela,
                                                          std::string_view registro) const {
    const Indice& indice = De(tabela);
    const std::string_view chave = Aparar(registro);
    if (chave.empty()) return std::nullopt;
    if (const std::uint32_t* linha = indice.primeira.Achar(chave)) return *linha;
    return std::nullopt;
}

std::optional<std::uint32_t> BuscasIndexadas::FrasesDe(std::string_view registro) const {
    const Indice& indice = De(Tabela::RIFRSE);
    // The index holds upper-cased keys, so the process number is folded before the search to match
    // whatever its case.
    return ComChaveDobrada(Aparar(registro),
                           [&](std::string_view chave) -> std::optional<std::uint32_t> {
                               if (const std::uint32_t* linha = indice.primeira.Achar(chave))
                                   return *linha;
                               return std::nullopt;
                           });
}

std::span<const std::uint32_t> BuscasIndexadas::AdicoesDe(std::string_view registro) const {
    // RIADIC has groups instead of an entry in indices_, so its error is kept apart and De is not
    // used.
    if (!erroAdicoes_.empty()) throw ErroTabela(erroAdicoes_);
    const Grupo* g = gruposPorRegistro_.Achar(Aparar(registro));
    if (!g) return {};
    // The span views the index's own storage: it outlasts further lookups, but not a new indexing
    // of RIADIC.
    return std::span<const std::uint32_t>(linhasAdicoes_).subspan(g->inicio, g->total);
}

namespace {

// The first cache lines of a row: its key, its counts and the first lines of its groups.
void AnteciparLinha(const TabelaDbf* t, std::uint32_t linha, int linhasCache = 2) {
    const char* inicio = t->Bruto(linha, 0).data();
    // Steps of 64 bytes, one cache line each. A prefetch is only a hint and does not fault, even
    // when the last steps run past the table's end.
    for (int i = 0; i < linhasCache; ++i) __builtin_prefetch(inicio + 64 * i);
}

}  // namespace

// First of two steps: fetches the index slots only, since reaching for the rows now would mean
// waiting for those slots.
void BuscasIndexadas::AnteciparChaves(std::string_view registro) const {
    const std::string_view chave = Aparar(registro);
    for (const Tabela tabela : {Tabela::RIREG4, Tabela::RINMRO})
        indices_[static_cast<std::size_t>(tabela)].primeira.Antecipar(chave);
    ComChaveDobrada(chave, [&](std::string_view dobrada) {
        indices_[static_cast<std::size_t>(Tabela::RIFRSE)].primeira.Antecipar(dobrada);
        return 0;
    });
    gruposPorRegistro_.Antecipar(chave);
}

// The slots were fetched by AnteciparChaves; the keys they point to are in the rows about to be
// fetched, so they are not compared here.
void BuscasIndexadas::AnteciparLinhas(std::string_view registro) const {
    const std::string_view chave = Aparar(registro);
    // Provavel may give another process's row. That costs a useless prefetch and nothing more,
    // because the real lookup compares the key.
    for (const Tabela tabela : {Tabela::RIREG4, Tabela::RINMRO})
        if (const std::uint32_t* linha =
                indices_[static_cast<std::size_t>(tabela)].primeira.Provavel(chave))
            AnteciparLinha(tabelas_[static_cast<std::size_t>(tabela)], *linha,
                           tabela == Tabela::RINMRO ? 6 : 2);
    ComChaveDobrada(chave, [&](std::string_view dobrada) {
        if (const std::uint32_t* linha =
                indices_[static_cast<std::size_t>(Tabela::RIFRSE)].primeira.Provavel(dobrada))
            AnteciparLinha(tabelas_[static_cast<std::size_t>(Tabela::RIFRSE)], *linha, 8);
        return 0;
    });
    if (const Grupo* g = gruposPorRegistro_.Provavel(chave)) {
        // A group exists only if it has at least one row, so its start is a valid position in the
        // list.
        __builtin_prefetch(&linhasAdicoes_[g->inicio]);
        AnteciparLinha(tabelas_[static_cast<std::size_t>(Tabela::RIADIC)], g->primeira);
    }
}

}  // namespace tracora
