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
#include "aduvix/grupos_processo.h"

namespace tracora {

class MontadorProcesso {
  public:
    // The tables must stay open while the assembler is used. With `grupos`, each process's
    // expense, observation and phrase groups come from there (RINMRO and RIFRSE then need only
    // their headers open).
    MontadorProcesso(const CopiasTrabalho& copias, const BuscasAduvix& buscas,
                     const GruposProntos* grupos = nullptr);

    // Appends and stores the tracking record of selected process `sel`. A table or field the
    // assembly needs that is missing, or a value that is no number, is an ErroTabela; the record
    // begun is then dropped.
    void MontarProcesso(const ConjuntoTemporario& temporario, std::size_t sel,
                        ConjuntoTracora& tracora) const;

    // Hints for the processes to be assembled next (see BuscasAduvix::AnteciparChaves).
    void AnteciparChaves(const ConjuntoTemporario& temporario, std::size_t sel) const;
    void AnteciparLinhas(const ConjuntoTemporario& temporario, std::size_t sel) const;

  private:
    void Montar(const ConjuntoTemporario& temporario, std::size_t sel, ConjuntoTracora& tracora,
                std::size_t reg) const;
    void Exportadores(std::string_view registro, ConjuntoTracora& tracora, std::size_t reg) const;
    // The expenses, observations and phrases, from RINMRO and RIFRSE or made ahead.
    void Grupos(std::string_view registro, ConjuntoTracora& tracora, std::size_t reg) const;

    const BuscasAduvix& buscas_;
    const GruposProntos* grupos_;
    const TabelaDbf *riimpo_, *ridecl_, *rifabr_, *riadic_, *riarze_, *rireg4_, *riemba_, *rinmro_,
        *rifrse_;
    CampoTabela nomeRes_, declDescricao_, fabrNome_, export_, tipoArze_, arzeDescricao_, qtde_,
        tipoEmbalagem_, embaDescricao_;
    PassoDespesas despesas_;
    PassoFrases frases_;
    // Fields copied as they are from the selected process: (selected, tracking) field numbers.
    std::vector<std::pair<std::size_t, std::size_t>> textos_, datas_, decimais_, inteiros_;
};

}  // namespace tracora
