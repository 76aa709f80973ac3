#include "aduvix/selection_setup.h"

#include <exception>
#include <thread>

namespace tracora {

std::unique_ptr<BuscasIndexadas> CarregarProcessosEIndices(const CopiasTrabalho& copias,
                                                           ConjuntoTemporario& temporario) {
    const TabelaDbf& riregi = copias.Aberta(Tabela::RIREGI);
    std::unique_ptr<BuscasIndexadas> buscas;
    std::exception_ptr erroBuscas;
    {
        // The indexes' errors are caught on their own thread and raised here.
        std::jthread indices([&] {
            try {
                buscas = std::make_unique<BuscasIndexadas>(copias);
            } catch (...) {
                erroBuscas = std::current_exception();
            }
        });
        CarregarProcessos(riregi, temporario);  // on error the thread is joined on the way out
        temporario.Indexar();
    }
    if (erroBuscas) std::rethrow_exception(erroBuscas);
    return buscas;
}

}  // namespace tracora
