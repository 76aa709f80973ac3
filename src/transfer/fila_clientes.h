// FilaClientes: the clients of a transfer prepared ahead (selected, assembled, their tracking
// file's lines written into memory) on worker threads, and handed to the calling thread in
// order, so that it writes, uploads and logs one client while the next ones are being prepared.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "aduvix/conjunto_registros.h"
#include "aduvix/selecao_processos.h"
#include "common/observador.h"
#include "transfer/saidas_adiadas.h"

namespace tracora {

// One client made ready for its turn.
struct ClientePreparado {
    ResultadoSelecao selecao;
    std::size_t registros = 0;  // records in cdsTracora after the selection, markers included
    // What the selection told the log and the window, when it ran ahead on a worker thread.
    SaidasAdiadas saidas;
    // The tracking file's bytes, for a client whose file the export writes: every record's line,
    // or those before `erroLinhas`; `fins` holds where each record's line ends.
    bool linhasProntas = false;
    std::string linhas;
    std::vector<std::size_t> fins;
    // An error of the preparation, raised on the calling thread where a run on one thread would
    // have met it: in the selection, or while the lines were written.
    std::exception_ptr erroSelecao, erroLinhas;
};

// Prepares client `indice` into `tracora`, telling `observador` and `log` what the selection
// reports. Gives up early, leaving the client unfinished, once `parada` is requested: the client
// is then never handed over.
using PrepararCliente =
    std::function<void(std::size_t indice, ConjuntoTracora& tracora, Observador& observador,
                       const EscritaLog& log, std::stop_token parada, ClientePreparado& preparado)>;

// The worker threads a transfer prepares clients on by default: one per core, at most four.
unsigned ProdutoresPadrao();

class FilaClientes {
  public:
    // Clients 0 to total - 1. `produtores` threads prepare them in order, at most 16 per
    // thread past the one the calling thread works on; each thread has its own tracking set, the
    // first one `tracora`. With no threads, Proximo prepares each client itself, into `tracora`,
    // telling `observador` and `log` at once, as a run on one thread does.
    FilaClientes(std::size_t total, unsigned produtores, PrepararCliente preparar,
                 ConjuntoTracora& tracora, Observador& observador, EscritaLog log);
    // Stops the threads and waits for them; a client they were preparing is dropped.
    ~FilaClientes();
    FilaClientes(const FilaClientes&) = delete;
    FilaClientes& operator=(const FilaClientes&) = delete;

    // Client `indice`, which is the one after the previous call's (0 at first); waits until it is
    // ready. An error that stopped a worker thread itself is raised here.
    ClientePreparado Proximo(std::size_t indice);

  private:
    void Produzir(ConjuntoTracora& tracora, std::stop_token parada);

    const std::size_t total_;
    const PrepararCliente preparar_;
    ConjuntoTracora& tracora_;
    Observador& observador_;
    const EscritaLog log_;
    std::size_t adiante_ = 0;

    std::mutex mutex_;
    std::condition_variable_any vaga_;  // the calling thread moved on: a worker may take a client
    std::condition_variable pronto_;    // a client is ready
    std::size_t proximo_ = 0;           // the next client a worker takes
    std::size_t atual_ = 0;             // the client the calling thread works on
    std::vector<std::optional<ClientePreparado>> vagas_;  // client i in slot i % size
    std::exception_ptr falha_;                            // what stopped a worker thread

    std::vector<std::unique_ptr<ConjuntoTracora>> conjuntos_;  // the other threads' tracking sets
    std::vector<std::jthread> threads_;  // last: stopped and joined before the rest goes
};

}  // namespace tracora
