// The two in-memory record sets that carry a client's processes from the Aduvix tables to the
// tracking file: the selected-process set `cdsTemporario` and the tracking set `cdsTracora`.
//
// Both keep every record in one flat array of small cells with the texts in a shared arena, so
// that hundreds of thousands of records cost a few hundred bytes each and no allocation apiece.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "aduvix/mapa_textos.h"
#include "common/calendario.h"
#include "common/decimal.h"
#include "platform/arquivos.h"

namespace tracora {

enum class TipoCampo : std::uint8_t { Texto, Data, Decimal, Inteiro };

struct DefinicaoCampo {
    std::string nome;
    TipoCampo tipo = TipoCampo::Texto;
    std::uint16_t tamanho = 0;  // text fields: the width a stored text is cut to
};

// The fields of a record type, in order, reachable by name.
class Esquema {
  public:
    explicit Esquema(std::vector<DefinicaoCampo> campos);

    std::size_t Total() const { return campos_.size(); }
    const DefinicaoCampo& operator[](std::size_t i) const { return campos_[i]; }
    std::optional<std::size_t> Procurar(std::string_view nome) const;
    // A name the record does not have is an error of the calling operation.
    std::size_t Indice(std::string_view nome) const;

  private:
    std::vector<DefinicaoCampo> campos_;
    std::unordered_map<std::string, std::size_t> porNome_;
};

// Selected-process record: 55 fields copied from RIREGI.
const Esquema& EsquemaTemporario();
// Tracking record: 247 fields.
const Esquema& EsquemaTracora();

inline constexpr std::string_view kMarcador = "%0%";
inline constexpr int kSlotsDespesa = 28;
inline constexpr int kSlotsObs = 8;
inline constexpr int kSlotsFrase = 150;
inline constexpr int kFrasesPreenchidas = 50;

// Records of one type. Fields never set read as empty text, 0 as a number and no date.
class ConjuntoRegistros {
  public:
    explicit ConjuntoRegistros(const Esquema& esquema)
        : esquema_(&esquema), largura_(esquema.Total()) {}

    const Esquema& Campos() const { return *esquema_; }
    std::size_t Total() const { return total_; }
    // All records removed; the fields stay.
    void Esvaziar();

    // Room for `registros` records holding `bytesTexto` bytes of text in all, without growing.
    void Reservar(std::size_t registros, std::size_t bytesTexto);

    // Begins a new record with every field unset and returns its number.
    std::size_t Novo();
    // Drops the last record begun (a record whose assembly failed).
    void DescartarUltimo();

    // Stores the text cut to the field's width; trailing blanks stay. The accessors are inline:
    // the assembly and the writer call them for every field of every record.
    void DefinirTexto(std::size_t reg, std::size_t campo, std::string_view texto) {
        texto = texto.substr(0, (*esquema_)[campo].tamanho);
        if (textos_.size() + texto.size() > UINT32_MAX)
            throw std::length_error("record set texts exceed 4 GiB");
        const std::size_t posicao = textos_.size();
        textos_.resize(posicao + texto.size());
        if (!texto.empty()) std::memcpy(textos_.data() + posicao, texto.data(), texto.size());
        MarcarTexto(reg, campo, static_cast<std::uint32_t>(posicao), texto.size());
    }
    // Room for `n` bytes at the end of the set's texts, for a record whose texts are copied there
    // directly (DefinirTextoEm): the texts grow once per record rather than once per field.
    // Returns where the room begins, and the room to write into, valid until the texts grow again.
    std::pair<std::uint32_t, char*> ReservarTextos(std::size_t n) {
        if (textos_.size() + n > UINT32_MAX)
            throw std::length_error("record set texts exceed 4 GiB");
        const auto inicio = static_cast<std::uint32_t>(textos_.size());
        textos_.resize(textos_.size() + n);
        return {inicio, textos_.data() + inicio};
    }
    // The field holds the `tamanho` bytes written at `posicao` of that room: at most the field's
    // width.
    void DefinirTextoEm(std::size_t reg, std::size_t campo, std::uint32_t posicao,
                        std::size_t tamanho) {
        MarcarTexto(reg, campo, posicao, tamanho);
    }
    void DefinirData(std::size_t reg, std::size_t campo, Data data) {
        Cel& c = Celula(reg, campo);
        c.valor = static_cast<std::uint32_t>(data.Dias());
        c.definido = kDefinido;
    }
    void DefinirDecimal(std::size_t reg, std::size_t campo, Decimal valor) {
        Cel& c = Celula(reg, campo);
        c.escala = valor.escala;
        if (valor.unidades >= -kLimiteNaCelula && valor.unidades < kLimiteNaCelula) {
            // In the cell itself: 48 bits, the low 32 in `valor`, the high 16 in `tamanho`.
            const auto u = static_cast<std::uint64_t>(valor.unidades);
            c.valor = static_cast<std::uint32_t>(u);
            c.tamanho = static_cast<std::uint16_t>(u >> 32);
            c.definido = kDefinido;
        } else {
            c.valor = static_cast<std::uint32_t>(decimais_.size());
            c.definido = kDecimalAParte;
            decimais_.push_back(valor.unidades);
        }
    }
    void DefinirInteiro(std::size_t reg, std::size_t campo, std::int32_t valor) {
        Cel& c = Celula(reg, campo);
        c.valor = static_cast<std::uint32_t>(valor);
        c.definido = kDefinido;
    }
    // Removes leading and trailing characters of codes 0 to 32 from a stored text.
    void ApararTexto(std::size_t reg, std::size_t campo);

    // Hints that record `reg` is read soon: its cells, or (once its cells are at hand) its texts.
    void AnteciparCelulas(std::size_t reg) const {
        const char* inicio = reinterpret_cast<const char*>(&celulas_[reg * largura_]);
        const std::size_t bytes = largura_ * sizeof(Cel);
        for (std::size_t b = 0; b < bytes; b += 64) __builtin_prefetch(inicio + b);
    }
    void AnteciparTextos(std::size_t reg) const {
        const Cel& c = Celula(reg, 0);
        if (!c.definido) return;
        for (std::size_t b = 0; b < 256; b += 64) __builtin_prefetch(textos_.data() + c.valor + b);
    }

    bool Vazio(std::size_t reg, std::size_t campo) const { return !Celula(reg, campo).definido; }
    std::string_view LerTexto(std::size_t reg, std::size_t campo) const {
        const Cel& c = Celula(reg, campo);
        if (!c.definido) return {};
        return {textos_.data() + c.valor, c.tamanho};
    }
    std::optional<Data> LerData(std::size_t reg, std::size_t campo) const {
        const Cel& c = Celula(reg, campo);
        if (!c.definido) return std::nullopt;
        return Data::DeDias(static_cast<std::int32_t>(c.valor));
    }
    Decimal LerDecimal(std::size_t reg, std::size_t campo) const {
        const Cel& c = Celula(reg, campo);
        if (!c.definido) return {};
        if (c.definido == kDecimalAParte) return Decimal{decimais_[c.valor], c.escala};
        // Sign-extended from 48 bits.
        const auto u = static_cast<std::int64_t>((std::uint64_t{c.tamanho} << 48) |
                                                 (std::uint64_t{c.valor} << 16));
        return Decimal{u >> 16, c.escala};
    }
    std::int32_t LerInteiro(std::size_t reg, std::size_t campo) const {
        const Cel& c = Celula(reg, campo);
        return c.definido ? static_cast<std::int32_t>(c.valor) : 0;
    }

  private:
    // Trivial, so that a new record's cells are zeroed in one go: all zero is "unset".
    struct Cel {
        std::uint32_t valor;  // text: arena offset; date: days; integer: value; decimal: see below
        std::uint16_t tamanho;
        std::uint8_t definido;  // 0: unset
        std::int8_t escala;
    };
    static constexpr std::uint8_t kDefinido = 1;
    // A decimal beyond 48 bits is kept in `decimais_`, its index in `valor`; the others, nearly
    // all, in the cell, saving a trip to memory elsewhere.
    static constexpr std::uint8_t kDecimalAParte = 2;
    static constexpr std::int64_t kLimiteNaCelula = std::int64_t{1} << 47;
    const Cel& Celula(std::size_t reg, std::size_t campo) const {
        return celulas_[reg * largura_ + campo];
    }
    Cel& Celula(std::size_t reg, std::size_t campo) { return celulas_[reg * largura_ + campo]; }
    // The field holds the `tamanho` bytes of the texts at `posicao`.
    void MarcarTexto(std::size_t reg, std::size_t campo, std::uint32_t posicao,
                     std::size_t tamanho) {
        Cel& c = Celula(reg, campo);
        c.valor = posicao;
        c.tamanho = static_cast<std::uint16_t>(tamanho);
        c.definido = kDefinido;
    }
    // Memory that comes zeroed (a large block straight from the system, in its large pages, is
    // not cleared again) and elements that are never initialised, so that cells and texts are
    // written once: all zero is "unset", and Novo clears only cells an earlier record used.
    template <class T>
    struct Zerada : std::allocator<T> {
        using value_type = T;
        template <class U>
        struct rebind {
            using other = Zerada<U>;
        };
        Zerada() = default;
        template <class U>
        Zerada(const Zerada<U>&) noexcept {}
        T* allocate(std::size_t n) {
            if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
            void* p = plataforma::ReservarMemoriaZerada(n * sizeof(T));
            if (p == nullptr) throw std::bad_alloc();
            return static_cast<T*>(p);
        }
        void deallocate(T* p, std::size_t n) noexcept {
            plataforma::LiberarMemoriaZerada(p, n * sizeof(T));
        }
        template <class U>
        void construct(U* p) noexcept {
            ::new (static_cast<void*>(p)) U;
        }
    };

    const Esquema* esquema_;
    std::size_t largura_;  // fields per record
    std::size_t total_ = 0;
    std::vector<Cel, Zerada<Cel>> celulas_;
    std::size_t usadasAte_ = 0;  // cells past this one are still zero in celulas_'s block
    std::vector<char, Zerada<char>> textos_;
    std::vector<std::int64_t> decimais_;
};

// The condition one importer code of a client sets on the selected processes.
struct FiltroProcessos {
    std::string importador;                    // compared with the trimmed IMPORTADOR, exactly
    std::optional<std::string> consignatario;  // compared with CONSIG as stored, blanks included
    std::size_t campoPermanencia = 0;          // the retention date field
    Data corte;                                // that date on or after this day, or empty
};

// cdsTemporario: the visible RIREGI rows, walked in reverse file order (each new record goes
// ahead of the current one), filtered per importer code of a client.
class ConjuntoTemporario : public ConjuntoRegistros {
  public:
    ConjuntoTemporario() : ConjuntoRegistros(EsquemaTemporario()) {}

    // Stores the record begun last: REGISTRO and IMPORTADOR are trimmed first.
    void Gravar(std::size_t reg);
    void Esvaziar();

    // The records of the set in its order that meet the filter. An empty importer code selects
    // nothing (a blank code in a client's list is no code, not "every blank importer"). Several
    // threads may filter at once while nobody changes the set.
    std::vector<std::uint32_t> Filtrar(const FiltroProcessos& filtro) const;
    bool Passa(std::size_t reg, const FiltroProcessos& filtro) const;
    // Builds the index by importer now rather than at the first filter.
    void Indexar() const;

  private:
    // The rest of the filter, for a record already known to be of the importer.
    bool PassaConsignatarioEPermanencia(std::size_t reg, const FiltroProcessos& filtro) const;

    // Records by trimmed IMPORTADOR, built on the first filter: a list number per importer, the
    // lists one after another in `registros_`, each in the set's order.
    mutable MapaTextos<std::uint32_t> porImportador_;
    mutable std::vector<std::pair<std::uint32_t, std::uint32_t>> listas_;  // start, count
    mutable std::vector<std::uint32_t, plataforma::EmPaginasGrandes<std::uint32_t>> registros_;
    mutable std::mutex indexacao_;  // one thread builds the index, the others wait for it
    mutable std::atomic<bool> indexado_ = false;
};

// cdsTracora: the tracking records of the client being exported, walked in REGISTRO order.
class ConjuntoTracora : public ConjuntoRegistros {
  public:
    ConjuntoTracora() : ConjuntoRegistros(EsquemaTracora()) {}

    void Esvaziar() {
        ConjuntoRegistros::Esvaziar();
        grupos_.clear();
    }
    void DescartarUltimo() {
        ConjuntoRegistros::DescartarUltimo();
        if (grupos_.size() > Total()) grupos_.resize(Total());
    }

    // Adds the marker record of an importer code that selected nothing.
    void AcrescentarMarcador();
    // Record numbers in ascending REGISTRO order (byte order; equal keys keep the order stored).
    std::vector<std::uint32_t> Ordem() const;

    // A record's groups made ahead (GruposProntos): the texts its line ends with, written as
    // they are in place of its expense, observation and phrase fields, which stay unset. The
    // texts must outlive the record.
    struct Grupos {
        std::string_view despesas, frases;
        bool prontos = false;
    };
    void DefinirGrupos(std::size_t reg, std::string_view despesas, std::string_view frases) {
        if (grupos_.size() <= reg) grupos_.resize(reg + 1);
        grupos_[reg] = {despesas, frases, true};
    }
    // Null when the record's groups are its fields'.
    const Grupos* GruposDe(std::size_t reg) const {
        return reg < grupos_.size() && grupos_[reg].prontos ? &grupos_[reg] : nullptr;
    }

  private:
    std::vector<Grupos> grupos_;  // by record number; records past its end have none
};

}  // namespace tracora
