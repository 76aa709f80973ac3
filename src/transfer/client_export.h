// PrepararArquivo: one transfer's per-client export. For every client of the list the client's
// processes are selected, its tracking file rewritten and uploaded, the client e-mailed when the
// file changed size, and every step written to the transfer log.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stop_token>
#include <vector>

#include "aduvix/process_selection.h"
#include "common/calendar.h"
#include "common/observer.h"
#include "common/online.h"
#include "common/system_info.h"
#include "controlpanel/client_row.h"
#include "settings/settings.h"
#include "transfer/client_queue.h"

namespace tracora {

inline constexpr const char* kPastaSimulacao = "simulacao";

struct ResultadoExportacao {
    bool transferenciaOk = true;  // TransferenciaOk: every upload of the transfer succeeded
    // A client kept its previous file because its selection failed, or got no file because its
    // file code would name a file outside the working folder.
    bool clientesComFalha = false;
    bool interrompida = false;  // a stop request ended the loop between two clients
    bool Sucesso() const { return transferenciaOk && !clientesComFalha && !interrompida; }
};

struct ContextoExportacao {
    const Ajustes& ajustes;
    Observador& observador;
    VerificadorConexao& conexao;
    const Relogio& relogio;
    Identidade identidade;
    std::filesystem::path pastaTrabalho;
    // A preview: the files go to the working folder's "simulacao" folder; nothing is uploaded,
    // mailed or logged.
    bool simular = false;
    // Worker threads that select, assemble and write the lines of the next clients while the
    // calling thread writes, uploads and logs the current one. 0: each client is prepared on the
    // calling thread at its turn.
    unsigned produtores = ProdutoresPadrao();
};

class ExportacaoClientes {
  public:
    ExportacaoClientes(ContextoExportacao contexto, SelecaoProcessos& selecao,
                       ConjuntoTracora& tracora);

    // PrepararArquivo. Errors of the log or of a tracking file leave with both files closed.
    //
    // The log, the files, the uploads and every call of the observer happen on the calling
    // thread, in the order of a run on one thread; the selection's log lines and process counter
    // of a client prepared ahead reach them at the client's turn. `tracora` is the first worker's
    // tracking set.
    ResultadoExportacao PrepararArquivo(const std::vector<LinhaCliente>& clientes,
                                        const Despachante& despachante,
                                        const RegraPermanencia& regra, std::stop_token parada = {});

  private:
    // Where the tracking files go: the working folder, or its preview folder.
    std::filesystem::path PastaArquivos() const;
    // Selects and assembles the client and, when the export will write its file, its lines.
    void Preparar(const LinhaCliente& cliente, const RegraPermanencia& regra,
                  ConjuntoTracora& tracora, Observador& observador, const EscritaLog& log,
                  std::stop_token parada, ClientePreparado& preparado) const;
    void ExportarCliente(const LinhaCliente& cliente, const Despachante& despachante,
                         ClientePreparado& preparado, class ArquivoLog* log,
                         ResultadoExportacao& resultado);
    void Escrever(class ArquivoLog* log, std::string_view linha);

    ContextoExportacao c_;
    SelecaoProcessos& selecao_;
    ConjuntoTracora& tracora_;
};

}  // namespace tracora
