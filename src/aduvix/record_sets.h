// The two in-memory record sets that carry a client's processes from the Aduvix tables to the
// tracking file: the selected-process set `cdsTemporario` and the tracking set `cdsTracora`.
//
// Both keep every record in one flat array of small cells with the texts in a shared arena, so
// that hundreds of thousands of records cost a few hundred bytes each and no allocation apiece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/calendar.h"
#include "common/decimal.h"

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
    explicit ConjuntoRegistros(const Esquema& esquema) : esquema_(&esquema) {}

    const Esquema& Campos() const { return *esquema_; }
    std::size_t Total() const { return total_; }
    // All records removed; the fields stay.
    void Esvaziar();

    // Begins a new record with every field unset and returns its number.
    std::size_t Novo();
    // Drops the last record begun (a record whose assembly failed).
    void DescartarUltimo();

    // Stores the text cut to the field's width; trailing blanks stay.
    void DefinirTexto(std::size_t reg, std::size_t campo, std::string_view texto);
    void DefinirData(std::size_t reg, std::size_t campo, Data data);
    void DefinirDecimal(std::size_t reg, std::size_t campo, Decimal valor);
    void DefinirInteiro(std::size_t reg, std::size_t campo, std::int32_t valor);
    // Removes leading and trailing characters of codes 0 to 32 from a stored text.
    void ApararTexto(std::size_t reg, std::size_t campo);

    bool Vazio(std::size_t reg, std::size_t campo) const { return !Celula(reg, campo).definido; }
    std::string_view LerTexto(std::size_t reg, std::size_t campo) const;
    std::optional<Data> LerData(std::size_t reg, std::size_t campo) const;
    Decimal LerDecimal(std::size_t reg, std::size_t campo) const;
    std::int32_t LerInteiro(std::size_t reg, std::size_t campo) const;

private:
    struct Cel {
        std::uint32_t valor = 0;  // text: arena offset; date: days; integer: value; decimal: index
        std::uint16_t tamanho = 0;
        bool definido = false;
        std::int8_t escala = 0;
    };
    const Cel& Celula(std::size_t reg, std::size_t campo) const { return celulas_[reg * esquema_->Total() + campo]; }
    Cel& Celula(std::size_t reg, std::size_t campo) { return celulas_[reg * esquema_->Total() + campo]; }

    const Esquema* esquema_;
    std::size_t total_ = 0;
    std::vector<Cel> celulas_;
    std::string textos_;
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
    // nothing (a blank code in a client's list is no code, not "every blank importer").
    std::vector<std::uint32_t> Filtrar(const FiltroProcessos& filtro) const;
    bool Passa(std::size_t reg, const FiltroProcessos& filtro) const;

private:
    void Indexar() const;

    // Records by trimmed IMPORTADOR, each list in the set's order; built on the first filter.
    mutable std::unordered_map<std::string_view, std::vector<std::uint32_t>> porImportador_;
    mutable bool indexado_ = false;
};

// cdsTracora: the tracking records of the client being exported, walked in REGISTRO order.
class ConjuntoTracora : public ConjuntoRegistros {
public:
    ConjuntoTracora() : ConjuntoRegistros(EsquemaTracora()) {}

    // Adds the marker record of an importer code that selected nothing.
    void AcrescentarMarcador();
    // Record numbers in ascending REGISTRO order (byte order; equal keys keep the order stored).
    std::vector<std::uint32_t> Ordem() const;
};

}  // namespace tracora
