// The groups at the end of a process's tracking line: its expenses and observations, read from
// its RINMRO row (PassoDespesas), and its phrases, read from its RIFRSE row (PassoFrases), as the
// assembly of a process fills them in; and the same made ahead for every process while those two
// tables are read (GruposProntos).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "aduvix/buscas_aduvix.h"
#include "aduvix/conjunto_registros.h"
#include "aduvix/mapa_textos.h"
#include "aduvix/tabela_dbf.h"

namespace tracora {

// What every step of the assembly reads and joins.

// A text field as the assembly reads it: the stored bytes, read in place, or a memo's text (kept
// in `memo`).
std::string_view LerCampo(const TabelaDbf& t, std::size_t linha, std::size_t campo,
                          std::string& memo);

// A count as the assembly reads it: rounded half to even; a blank count reads as 0, like every
// other empty number the record receives.
std::int32_t LerContagem(const TabelaDbf& t, std::size_t linha, std::size_t campo);

// A text joined from parts, of which only the first `largura` characters are ever stored: built
// on the stack, without an allocation per process.
class Junta {
  public:
    explicit Junta(std::size_t largura) : largura_(std::min(largura, sizeof dados_)) {}
    Junta& operator<<(std::string_view parte) {
        const std::size_t n = std::min(parte.size(), largura_ - tamanho_);
        std::memcpy(dados_ + tamanho_, parte.data(), n);
        tamanho_ += n;
        return *this;
    }
    std::string_view Texto() const { return {dados_, tamanho_}; }
    void Substituir(char de, char para) { std::replace(dados_, dados_ + tamanho_, de, para); }

  private:
    char dados_[160];
    std::size_t largura_, tamanho_ = 0;
};

// A field of an Aduvix table, found in its header once; a missing one raises its error only when
// a row needs it, as a read field by field would.
struct CampoTabela {
    std::optional<std::size_t> indice;
    std::string erro;

    static CampoTabela Procurar(const TabelaDbf& t, std::string_view nome);
    std::size_t Exigir() const;
};

// Fills a tracking record's expenses and observations from its process's RINMRO row: the counts
// ULT_DESP and ULT_OBS and the expense (with "|" for "\") and observation slots up to them. Built
// from the table's header; the rows may come from any table with that header (a window of it, say).
class PassoDespesas {
  public:
    explicit PassoDespesas(const TabelaDbf& rinmro);
    void Montar(const TabelaDbf& rinmro, std::uint32_t linha, ConjuntoTracora& t,
                std::size_t reg) const;

  private:
    CampoTabela ultDesp_, ultObs_;
    // DESPESAn and OBSn by exact name; slot n at index n - 1.
    std::vector<std::optional<std::size_t>> despesas_, obs_;
};

// Fills a tracking record's phrases from its process's RIFRSE row: ULTFRASE, capped at 50, and
// the phrase slots up to it.
class PassoFrases {
  public:
    explicit PassoFrases(const TabelaDbf& rifrse);
    void Montar(const TabelaDbf& rifrse, std::uint32_t linha, ConjuntoTracora& t,
                std::size_t reg) const;

  private:
    CampoTabela ultFrase_;
    std::vector<std::optional<std::size_t>> frases_;  // FRASEn by exact name, slot n at n - 1
};

// The expenses, observations and phrases filled in ahead, once per transfer, over every row of
// RINMRO and RIFRSE in file order as their copies are read, each process's groups written then
// as its tracking line ends with them. The assembly takes a process's groups by its number
// instead of looking its two rows up: on a large broker those rows lie anywhere in several
// hundred megabytes, and the tables need not stay in memory for the whole transfer.
class GruposProntos {
  public:
    // Writes record `reg`'s groups, where only PassoDespesas (PassoFrases) stored anything, as the
    // tracking line ends with them: the tracking file's own writer.
    using Escrita = std::function<void(const ConjuntoTracora&, std::size_t reg, std::string&)>;
    GruposProntos(Escrita despesas, Escrita frases);
    GruposProntos(const GruposProntos&) = delete;  // the maps point into their own keys
    GruposProntos& operator=(const GruposProntos&) = delete;

    // The visible rows of the next window of RINMRO (RIFRSE): each window follows the last in the
    // file. The first row of each process number, the one PorRegistro (FrasesDe) finds, gets its
    // groups. The two tables may be read on two threads at once.
    void LerDespesas(const TabelaDbf& janela) { despesas_.Ler(janela); }
    void LerFrases(const TabelaDbf& janela) { frases_.Ler(janela); }

    // Process `registro`'s expense and observation groups (its phrase group), as text: a process
    // without a row gets the groups of a record without them. `erro`: the error reading its row
    // raises instead (a missing field, a count that is no number).
    struct Grupo {
        std::string_view texto;
        const std::string* erro = nullptr;
    };
    Grupo Despesas(std::string_view registro) const;
    Grupo Frases(std::string_view registro) const;
    // Starts fetching the slots of process `registro`'s groups, then (once those are at hand)
    // their texts, for an assembly soon after; changes nothing.
    void AnteciparChaves(std::string_view registro) const;
    void AnteciparTextos(std::string_view registro) const;

  private:
    // One table's part: its rows' groups by process number.
    template <class Passo>
    class Parte {
      public:
        explicit Parte(Escrita escrita);
        void Ler(const TabelaDbf& janela);
        // The groups of the process whose number, trimmed, is `registro`.
        Grupo Buscar(std::string_view registro) const;
        void Antecipar(std::string_view registro) const;
        void AnteciparTexto(std::string_view registro) const;

      private:
        // RIFRSE's process numbers are compared without regard to letter case, and a blank one
        // is a key like any other; RINMRO's are compared as stored, and a blank one finds no row.
        static constexpr bool kFrases = std::is_same_v<Passo, PassoFrases>;
        // f(the key, as the part stores it, of the process whose trimmed number is `registro`).
        template <class F>
        static auto NaChave(std::string_view registro, F&& f) {
            if constexpr (kFrases)
                return ComChaveDobrada(registro, f);
            else
                return f(registro);
        }
        std::string_view Guardar(std::string_view bytes);

        Escrita escrita_;
        std::string vazio_;  // the groups of a record without the row
        std::optional<Passo> passo_;
        std::optional<CampoTabela> chave_;
        ConjuntoTracora registro_;  // one record at a time, filled by the step
        std::string texto_;
        MapaTextos<GruposProntos::Grupo> porChave_;
        // Keys and texts in blocks that never move, so that the views into them stay put; in
        // large pages, where the system has them.
        std::vector<std::unique_ptr<char[], plataforma::LiberarMemoria>> blocos_;
        std::size_t livre_ = 0, usado_ = 0;
        std::deque<std::string> erros_;
    };
    Parte<PassoDespesas> despesas_;
    Parte<PassoFrases> frases_;
};

}  // namespace tracora
