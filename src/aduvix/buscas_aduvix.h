// How the tracking-record assembly finds rows in the Aduvix tables.
//
// Each lookup is defined as a scan from the first visible row; `BuscasSequenciais` does exactly
// that and is the reference. `BuscasIndexadas` builds, once per transfer, indexes that return the
// very row the scan returns, so that a client costs what its own processes cost.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "aduvix/copias_trabalho.h"
#include "aduvix/mapa_textos.h"
#include "common/texto.h"

namespace tracora {

// RIFRSE's keys are compared without regard to letter case: f(the key folded to upper case),
// folded on the stack when short.
template <class F>
auto ComChaveDobrada(std::string_view chave, F&& f) {
    char curto[32];
    std::string longo;
    char* dobrado = curto;
    if (chave.size() > sizeof curto) {
        longo.resize(chave.size());
        dobrado = longo.data();
    }
    for (std::size_t i = 0; i < chave.size(); ++i)
        dobrado[i] = static_cast<char>(MaiusculaCp1252(static_cast<unsigned char>(chave[i])));
    return f(std::string_view(dobrado, chave.size()));
}

// Every lookup may run on several threads at once: the clients of a transfer are assembled in
// parallel.
class BuscasAduvix {
  public:
    virtual ~BuscasAduvix() = default;

    // Code tables (RIIMPO, RIDECL, RIFABR, RIARZE, RIEMBA): the first visible row in file order
    // whose stored CODIGO, trailing blanks included, begins with `chave`; case-sensitive; an empty
    // key finds nothing.
    virtual std::optional<std::uint32_t> PorCodigo(Tabela tabela, std::string_view chave) const = 0;
    // RIREG4 and RINMRO: the first visible row whose trimmed REGISTRO equals the trimmed key; an
    // empty key finds nothing. (A prefix match would hand process 23/0001 the rows of 23/00010.)
    virtual std::optional<std::uint32_t> PorRegistro(Tabela tabela,
                                                     std::string_view registro) const = 0;
    // RIFRSE: the first visible row whose trimmed REGISTRO equals the trimmed key without regard
    // to letter case.
    virtual std::optional<std::uint32_t> FrasesDe(std::string_view registro) const = 0;
    // RIADIC: every visible row whose trimmed REGISTRO equals the trimmed key, in file order;
    // valid until the same thread looks up again.
    virtual std::span<const std::uint32_t> AdicoesDe(std::string_view registro) const = 0;

    // Hints that the lookups of process `registro` come soon: an index may start fetching from
    // memory what they will read (its slots, then the rows they find), so that the misses of
    // several processes overlap. They change nothing and never fail.
    virtual void AnteciparChaves(std::string_view /*registro*/) const {}
    virtual void AnteciparLinhas(std::string_view /*registro*/) const {}
};

class BuscasSequenciais final : public BuscasAduvix {
  public:
    explicit BuscasSequenciais(const CopiasTrabalho& copias) : copias_(copias) {}

    std::optional<std::uint32_t> PorCodigo(Tabela tabela, std::string_view chave) const override;
    std::optional<std::uint32_t> PorRegistro(Tabela tabela,
                                             std::string_view registro) const override;
    std::optional<std::uint32_t> FrasesDe(std::string_view registro) const override;
    std::span<const std::uint32_t> AdicoesDe(std::string_view registro) const override;

  private:
    const CopiasTrabalho& copias_;
};

class BuscasIndexadas final : public BuscasAduvix {
  public:
    // Every lookup table open in `copias`, indexed now; `duasThreads`: half of the tables on a
    // second thread. The tables must stay open, unchanged, for the life of the indexes (they point
    // into them).
    explicit BuscasIndexadas(const CopiasTrabalho& copias, bool duasThreads = false);
    // No table indexed yet: IndexarTabela adds them one at a time, as their copies are read.
    BuscasIndexadas() = default;
    BuscasIndexadas(const BuscasIndexadas&) = delete;  // the RIFRSE index points into its own keys
    BuscasIndexadas& operator=(const BuscasIndexadas&) = delete;

    // The tables the assembly looks rows up in.
    static constexpr std::array<Tabela, 9> kTabelas = {
        Tabela::RIREG4, Tabela::RIIMPO, Tabela::RIDECL, Tabela::RIFABR, Tabela::RIADIC,
        Tabela::RIARZE, Tabela::RIEMBA, Tabela::RIFRSE, Tabela::RINMRO};

    // Builds the index of `tabela` over `dbf`, which it keeps alive. Different tables may be
    // indexed on different threads at once; nobody may look up meanwhile.
    void IndexarTabela(Tabela tabela, std::shared_ptr<const TabelaDbf> dbf);
    // Indexes every table of kTabelas whose index is not built over the table open in `copias`
    // now (not indexed yet, or opened again since), on two threads when `duasThreads`.
    void Completar(const CopiasTrabalho& copias, bool duasThreads);

    std::optional<std::uint32_t> PorCodigo(Tabela tabela, std::string_view chave) const override;
    std::optional<std::uint32_t> PorRegistro(Tabela tabela,
                                             std::string_view registro) const override;
    std::optional<std::uint32_t> FrasesDe(std::string_view registro) const override;
    std::span<const std::uint32_t> AdicoesDe(std::string_view registro) const override;
    void AnteciparChaves(std::string_view registro) const override;
    void AnteciparLinhas(std::string_view registro) const override;

  private:
    // First row by key; a table without its key field keeps the error for the lookup to raise,
    // so that it fails the client whose process needs it, as a scan would.
    struct Indice {
        MapaTextos<std::uint32_t> primeira;
        std::string erro;
    };
    const Indice& De(Tabela tabela) const;
    void Indexar(Tabela tabela, const TabelaDbf& t);
    void AgruparAdicoes(const TabelaDbf& adic);

    std::array<Indice, TabelasAduvix.size()> indices_;
    // The table each index was built over; `donos_` keeps those handed over by IndexarTabela.
    std::array<const TabelaDbf*, TabelasAduvix.size()> tabelas_{};
    std::array<std::shared_ptr<const TabelaDbf>, TabelasAduvix.size()> donos_;
    std::string chavesFrases_;  // RIFRSE keys folded to upper case, one after another
    // RIADIC rows grouped by trimmed REGISTRO, each group in file order, all in one array. The
    // group's place and its first row are in the map itself: one trip to memory fewer.
    struct Grupo {
        std::uint32_t inicio = 0, total = 0, primeira = 0;
    };
    MapaTextos<Grupo> gruposPorRegistro_;
    std::vector<std::uint32_t, plataforma::EmPaginasGrandes<std::uint32_t>> linhasAdicoes_;
    std::string erroAdicoes_;
};

}  // namespace tracora
