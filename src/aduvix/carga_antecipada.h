// What a transfer's selection needs before the first client: every RIREGI row loaded and the
// lookup indexes built, spread over two threads and started as early as the copies allow.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "aduvix/buscas_aduvix.h"
#include "aduvix/copias_trabalho.h"
#include "aduvix/selecao_processos.h"

namespace tracora {

// The selection's preparation ahead of its turn, while the other tables are still being copied:
// RIREGI loaded (CarregarProcessos) on a thread of its own as soon as its copy is read, from the
// table opened from the copy's bytes (or from the copy's file), and each lookup table indexed on a
// second thread as soon as its own copy is read. Nothing of it shows before Concluir and
// ConcluirIndices, where the set, the error and the indexes are what the work done at that point
// gives. The set must not be used by anyone else in between.
class CargaAntecipada {
  public:
    explicit CargaAntecipada(ConjuntoTemporario& temporario) : temporario_(temporario) {}
    // Waits for both threads: a transfer that ends before them drops what they made.
    ~CargaAntecipada();
    CargaAntecipada(const CargaAntecipada&) = delete;
    CargaAntecipada& operator=(const CargaAntecipada&) = delete;

    // The copy of `tabela` is read and `lida` opened from its bytes (CopiasTrabalho::Lida):
    // RIREGI starts loading, a lookup table is queued for indexing. An empty one starts nothing.
    void Copiada(Tabela tabela, std::shared_ptr<const TabelaDbf> lida);
    // Starts loading RIREGI's copy at `dbf` (its memo file beside it); a second start of the load
    // does nothing.
    void Iniciar(std::filesystem::path dbf);
    // Waits for the load. When it did not run, or its copy did not open, `riregi` is loaded here.
    void Concluir(const TabelaDbf& riregi);
    // Waits for the indexing, then indexes every lookup table that is not indexed over the table
    // open in `copias` now (not read yet, or opened again since), on two threads. An error of the
    // indexing thread is raised here.
    std::unique_ptr<BuscasIndexadas> ConcluirIndices(const CopiasTrabalho& copias);

  private:
    void Comecar(std::function<std::shared_ptr<const TabelaDbf>()> abrir);
    void Indexar();

    ConjuntoTemporario& temporario_;
    bool aberta_ = false;  // the thread opened its copy: the outcome is its load's
    std::exception_ptr erro_;

    // The indexing thread's queue: tables in the order their copies were read.
    std::unique_ptr<BuscasIndexadas> buscas_ = std::make_unique<BuscasIndexadas>();
    std::mutex mutex_;
    std::condition_variable chegou_;
    std::deque<std::pair<Tabela, std::shared_ptr<const TabelaDbf>>> fila_;
    bool fim_ = false;
    std::exception_ptr erroIndices_;

    std::jthread thread_, indexacao_;  // last: joined before the rest goes
};

// CarregarProcessos into `temporario` (or the end of `antecipada`, when given) and
// BuscasIndexadas, on two threads, then the set's index by importer. The set and the error are
// what CarregarProcessos alone gives; an error of the indexes is raised only when the load
// succeeded. The tables must stay open while the indexes are used.
std::unique_ptr<BuscasIndexadas> CarregarProcessosEIndices(const CopiasTrabalho& copias,
                                                           ConjuntoTemporario& temporario,
                                                           CargaAntecipada* antecipada = nullptr);

}  // namespace tracora
