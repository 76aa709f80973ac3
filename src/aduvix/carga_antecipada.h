// What a transfer's selection needs before the first client: every RIREGI row loaded and the
// lookup indexes built, spread over two threads and started as early as the copies allow.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "aduvix/buscas_aduvix.h"
#include "aduvix/copias_trabalho.h"
#include "aduvix/selecao_processos.h"

namespace tracora {

// CarregarProcessos ahead of its turn: RIREGI loaded from its working copy, or from the table
// opened from the copy's bytes as they were read, on a thread of its own as soon as the copy is
// complete, while the other tables are still being copied. Nothing of it shows before Concluir,
// where the set, or the error, is what CarregarProcessos gives at that point. The set must not be
// used by anyone else in between.
class CargaAntecipada {
  public:
    explicit CargaAntecipada(ConjuntoTemporario& temporario) : temporario_(temporario) {}
    // Waits for the thread: a transfer that ends before the load drops what it loaded.
    ~CargaAntecipada() = default;
    CargaAntecipada(const CargaAntecipada&) = delete;
    CargaAntecipada& operator=(const CargaAntecipada&) = delete;

    // Starts loading the copy at `dbf` (its memo file beside it); a second call does nothing.
    void Iniciar(std::filesystem::path dbf);
    // The same from the table opened already (CopiasTrabalho::Lida); an empty one starts nothing.
    void Iniciar(std::shared_ptr<const TabelaDbf> riregi);
    // Waits for the load. When it did not run, or its copy did not open, `riregi` is loaded here.
    void Concluir(const TabelaDbf& riregi);

  private:
    void Comecar(std::function<std::shared_ptr<const TabelaDbf>()> abrir);

    ConjuntoTemporario& temporario_;
    bool aberta_ = false;  // the thread opened its copy: the outcome is its load's
    std::exception_ptr erro_;
    std::jthread thread_;  // last: joined before the rest goes
};

// CarregarProcessos into `temporario` (or the end of `antecipada`, when given) and
// BuscasIndexadas, on two threads, then the set's index by importer. The set and the error are
// what CarregarProcessos alone gives; an error of the indexes is raised only when the load
// succeeded. The tables must stay open while the indexes are used.
std::unique_ptr<BuscasIndexadas> CarregarProcessosEIndices(const CopiasTrabalho& copias,
                                                           ConjuntoTemporario& temporario,
                                                           CargaAntecipada* antecipada = nullptr);

}  // namespace tracora
