#include "aduvix/carga_antecipada.h"

#include <algorithm>
#include <system_error>

namespace tracora {

CargaAntecipada::~CargaAntecipada() {
    {
        const std::lock_guard trava(mutex_);
        fim_ = true;
        fila_.clear();  // nobody waits for the tables still queued
    }
    chegou_.notify_all();
}

void CargaAntecipada::Copiada(Tabela tabela, std::shared_ptr<const TabelaDbf> lida) {
    if (!lida) return;
    if (tabela == Tabela::RIREGI) {
        Comecar([riregi = std::move(lida)] { return riregi; });
        return;
    }
    if (std::find(BuscasIndexadas::kTabelas.begin(), BuscasIndexadas::kTabelas.end(), tabela) ==
        BuscasIndexadas::kTabelas.end())
        return;
    {
        const std::lock_guard trava(mutex_);
        if (fim_) return;
        fila_.emplace_back(tabela, std::move(lida));
    }
    chegou_.notify_all();
    if (indexacao_.joinable()) return;
    try {
        indexacao_ = std::jthread([this] { Indexar(); });
    } catch (const std::system_error&) {
        // No thread to be had: ConcluirIndices indexes every table.
        const std::lock_guard trava(mutex_);
        fila_.clear();
        fim_ = true;
    }
}

void CargaAntecipada::Indexar() {
    // Its errors are caught here and raised by ConcluirIndices; the tables after one are left to
    // it.
    for (;;) {
        std::pair<Tabela, std::shared_ptr<const TabelaDbf>> proxima;
        {
            std::unique_lock trava(mutex_);
            chegou_.wait(trava, [&] { return fim_ || !fila_.empty(); });
            if (fila_.empty() || erroIndices_) return;
            proxima = std::move(fila_.front());
            fila_.pop_front();
        }
        try {
            buscas_->IndexarTabela(proxima.first, std::move(proxima.second));
        } catch (...) {
            const std::lock_guard trava(mutex_);
            erroIndices_ = std::current_exception();
        }
    }
}

void CargaAntecipada::Iniciar(std::filesystem::path dbf) {
    Comecar([dbf = std::move(dbf)] {
        return std::make_shared<const TabelaDbf>(TabelaDbf::Abrir(dbf));
    });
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

std::unique_ptr<BuscasIndexadas> CargaAntecipada::ConcluirIndices(const CopiasTrabalho& copias) {
    {
        const std::lock_guard trava(mutex_);
        fim_ = true;  // the queue is worked off first
    }
    chegou_.notify_all();
    if (indexacao_.joinable()) indexacao_.join();
    if (erroIndices_) std::rethrow_exception(erroIndices_);
    buscas_->Completar(copias, true);
    return std::move(buscas_);
}

std::unique_ptr<BuscasIndexadas> CarregarProcessosEIndices(const CopiasTrabalho& copias,
                                                           ConjuntoTemporario& temporario,
                                                           CargaAntecipada* antecipada) {
    const TabelaDbf& riregi = copias.Aberta(Tabela::RIREGI);
    std::unique_ptr<BuscasIndexadas> buscas;
    std::exception_ptr erroBuscas;
    if (antecipada) {
        // The load has been running since RIREGI was copied, the indexing since the first lookup
        // table was: what is left of the indexes takes both threads.
        try {
            buscas = antecipada->ConcluirIndices(copias);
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
