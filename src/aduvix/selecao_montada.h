// The selection of one transfer, wired in one place for the send cycle, the tools and the
// benchmarks: RIREGI loaded into the temporary set, the lookups the assembly uses, the assembly
// over them and the selection over the assembly.
#pragma once

#include <memory>

#include "aduvix/buscas_aduvix.h"
#include "aduvix/carga_antecipada.h"
#include "aduvix/copias_trabalho.h"
#include "aduvix/grupos_processo.h"
#include "aduvix/montador_processo.h"
#include "aduvix/selecao_processos.h"
#include "common/calendario.h"
#include "common/identidade.h"
#include "common/observador.h"

namespace tracora {

class SelecaoMontada {
  public:
    // RIREGI loaded and the lookups indexed (CarregarProcessosEIndices), ending `antecipada`
    // when given. The tables must stay open while the selection is used. Errors are ErroTabela.
    // With `grupos` (made as RINMRO and RIFRSE were read), the assembly takes each process's
    // groups from there.
    SelecaoMontada(const CopiasTrabalho& copias, ConjuntoTemporario& temporario,
                   Observador& observador, const Relogio& relogio, Identidade identidade,
                   CargaAntecipada* antecipada = nullptr, const GruposProntos* grupos = nullptr);
    // Over lookups the caller made, with RIREGI already loaded (the sequential reference of the
    // benchmarks).
    SelecaoMontada(const CopiasTrabalho& copias, const ConjuntoTemporario& temporario,
                   std::unique_ptr<BuscasAduvix> buscas, Observador& observador,
                   const Relogio& relogio, Identidade identidade,
                   const GruposProntos* grupos = nullptr);

    SelecaoProcessos& Selecao() { return selecao_; }

  private:
    std::unique_ptr<BuscasAduvix> buscas_;
    MontadorProcesso montador_;
    SelecaoProcessos selecao_;
};

}  // namespace tracora
