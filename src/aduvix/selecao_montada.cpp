/*
 * Builds the lookups, the assembly and the selection in that order, as each needs the one before.
 */
#include "aduvix/selecao_montada.h"

#include <utility>

namespace tracora {

// The loading runs while the arguments of the delegated constructor are evaluated, so temporario
// is filled before any member is built.
SelecaoMontada::SelecaoMontada(const CopiasTrabalho& copias, ConjuntoTemporario& temporario,
                               Observador& observador, const Relogio& relogio,
                               Identidade identidade, CargaAntecipada* antecipada,
                               const GruposProntos* grupos)
    : SelecaoMontada(copias, temporario, CarregarProcessosEIndices(copias, temporario, antecipada),
                     observador, relogio, std::move(identidade), grupos) {}

// buscas must not be null. Members are built in declaration order, so buscas_ is ready when
// montador_ takes a reference to it; the parameter itself has been moved from by then.
SelecaoMontada::SelecaoMontada(const CopiasTrabalho& copias, const ConjuntoTemporario& temporario,
                               std::unique_ptr<BuscasAduvix> buscas, Observador& observador,
                               const Relogio& relogio, Identidade identidade,
                               const GruposProntos* grupos)
    : buscas_(std::move(buscas)),
      montador_(copias, *buscas_, grupos),
      selecao_(temporario, montador_, observador, relogio, std::move(identidade)) {}

}  // namespace tracora
