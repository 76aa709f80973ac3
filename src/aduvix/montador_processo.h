// MontarProcesso: one selected process becomes one tracking record, with the names behind its
// codes looked up in the Aduvix code tables, its exporters, expenses, observations and phrases.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "aduvix/buscas_aduvix.h"
#include "aduvix/conjunto_registros.h"
#include "aduvix/copias_trabalho.h"

namespace tracora {

class MontadorProcesso {
  public:
    // The tables must stay open while the assembler is used.
    MontadorProcesso(const CopiasTrabalho& copias, const BuscasAduvix& buscas);

    // Appends and stores the tracking record of selected process `sel`. A table or field the
    // assembly needs that is missing, or a value that is no number, is an ErroTabela; the record
    // begun is then dropped.
    void MontarProcesso(const ConjuntoTemporario& temporario, std::size_t sel,
                        ConjuntoTracora& tracora) const;

    // Hints for the processes to be assembled next (see BuscasAduvix::AnteciparChaves).
    void AnteciparChaves(const ConjuntoTemporario& temporario, std::size_t sel) const;
    void AnteciparLinhas(const ConjuntoTemporario& temporario, std::size_t sel) const;

    // A field of a lookup table, found when the assembler is built; a missing one raises its error
    // only when a process needs it.
    struct CampoTabela {
        std::optional<std::size_t> indice;
        std::string erro;
        std::size_t Exigir() const;
    };

  private:
    void Montar(const ConjuntoTemporario& temporario, std::size_t sel, ConjuntoTracora& tracora,
                std::size_t reg) const;
    void Exportadores(std::string_view registro, ConjuntoTracora& tracora, std::size_t reg) const;
    void DespesasObservacoes(std::string_view registro, ConjuntoTracora& tracora,
                             std::size_t reg) const;
    void Frases(std::string_view registro, ConjuntoTracora& tracora, std::size_t reg) const;

    const BuscasAduvix& buscas_;
    const TabelaDbf *riimpo_, *ridecl_, *rifabr_, *riadic_, *riarze_, *rireg4_, *riemba_, *rinmro_,
        *rifrse_;
    CampoTabela nomeRes_, declDescricao_, fabrNome_, export_, tipoArze_, arzeDescricao_, qtde_,
        tipoEmbalagem_, embaDescricao_, ultDesp_, ultObs_, ultFrase_;
    // DESPESAn, OBSn and FRASEn of the source tables, by exact name; slot n at index n - 1.
    std::vector<std::optional<std::size_t>> despesas_, obs_, frases_;
    // Fields copied as they are from the selected process: (selected, tracking) field numbers.
    std::vector<std::pair<std::size_t, std::size_t>> textos_, datas_, decimais_, inteiros_;
};

}  // namespace tracora
