#include "aduvix/carga_antecipada.h"

namespace tracora {

void CargaAntecipada::Iniciar(std::filesystem::path dbf) {
    Comecar([dbf = std::move(dbf)] {
        return std::make_shared<const TabelaDbf>(TabelaDbf::Abrir(dbf));
    });
}

void CargaAntecipada::Iniciar(std::shared_ptr<const TabelaDbf> riregi) {
    if (riregi) Comecar([riregi = std::move(riregi)] { return riregi; });
}

void CargaAntecipada::Comecar(std::function<std::shared_ptr<const TabelaDbf>()> abrir) {
    if (thread_.joinable()) return;
    thread_ = std::jthread([this, abrir = std::move(abrir)] {
        // Its errors are caught here and raised by Concluir.
        try {
            const std::shared_ptr<const TabelaDbf> riregi = abrir();
            aberta_ = true;
            CarregarProcessos(*riregi, temporario_);
            temporario_.Indexar();  // while the calling thread still copies or indexes
        } catch (...) {
            erro_ = std::current_exception();
        }
    });
}

void CargaAntecipada::Concluir(const TabelaDbf& riregi) {
    if (thread_.joinable()) thread_.join();
    if (!aberta_) {
        CarregarProcessos(riregi, temporario_);
        return;
    }
    if (erro_) std::rethrow_exception(erro_);
}

std::unique_ptr<BuscasIndexadas> CarregarProcessosEIndices(const CopiasTrabalho& copias,
                                                           ConjuntoTemporario& temporario,
                                                           CargaAntecipada* antecipada) {
    const TabelaDbf& riregi = copias.Aberta(Tabela::RIREGI);
    std::unique_ptr<BuscasIndexadas> buscas;
    std::exception_ptr erroBuscas;
    if (antecipada) {
        // The load has been running since RIREGI was copied: the indexes take both threads.
        try {
            buscas = std::make_unique<BuscasIndexadas>(copias, true);
        } catch (...) {
            erroBuscas = std::current_exception();
        }
        antecipada->Concluir(riregi);
    } else {
        // The indexes' errors are caught on their own thread and raised here.
        std::jthread indices([&] {
            try {
                buscas = std::make_unique<BuscasIndexadas>(copias);
            } catch (...) {
                erroBuscas = std::current_exception();
            }
        });
        CarregarProcessos(riregi, temporario);  // on error the thread is joined on the way out
    }
    temporario.Indexar();
    if (erroBuscas) std::rethrow_exception(erroBuscas);
    return buscas;
}

}  // namespace tracora
