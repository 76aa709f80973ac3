// PrepararArquivo: one transfer's per-client export. For every client of the list the client's
// processes are selected, its tracking file rewritten and uploaded, the client e-mailed when the
// uploaded file's size differs from the one it was last told about, and every step written to
// the transfer log.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <stop_token>
#include <vector>

#include "aduvix/selecao_processos.h"
#include "common/calendario.h"
#include "common/identidade.h"
#include "common/linha_cliente.h"
#include "common/observador.h"
#include "common/verificador_conexao.h"
#include "mail/envio_smtp.h"
#include "settings/configuracoes.h"
#include "transfer/fila_clientes.h"

namespace tracora {

inline constexpr const char* kPastaSimulacao = "simulacao";

struct ResultadoExportacao {
    bool transferenciaOk = true;  // TransferenciaOk: every upload of the transfer succeeded
    // A client kept its previous file because its selection failed, or got no file because its
    // file code would name a file outside the working folder.
    bool clientesComFalha = false;
    bool interrompida = false;  // a stop request ended the transfer before its end
    // No notification found the mail server failing (the later ones were then not attempted).
    bool emailOk = true;
    int clientesExportados = 0;  // tracking files written
    int arquivosEnviados = 0;    // uploads that succeeded
    int emailsEnviados = 0;      // notifications that went out
    bool Sucesso() const {
        return transferenciaOk && !clientesComFalha && !interrompida && emailOk;
    }
};

struct ContextoExportacao {
    const ConfiguracoesAtuais& ajustes;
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
    // How long the mail server may take to let a notification in.
    std::chrono::milliseconds esperaConexaoSmtp = kEsperaConexaoSmtp;
};

class ExportacaoClientes {
  public:
    ExportacaoClientes(ContextoExportacao contexto, SelecaoProcessos& selecao,
                       ConjuntoTracora& tracora);

    // PrepararArquivo. Errors of the log or of a tracking file leave with both files closed.
    // Each client's notification state lives in the working folder's "estado.json" (not read or
    // written by a preview); where it has no record of a client, the size of the file the
    // transfer replaces stands for the size the client was last told about. A stop request ends
    // the loop between two clients and a waiting e-mail exchange at once.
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
    struct Andamento;
    void ExportarCliente(const LinhaCliente& cliente, const Despachante& despachante,
                         ClientePreparado& preparado, Andamento& andamento,
                         ResultadoExportacao& resultado);
    void Escrever(class ArquivoLog* log, std::string_view linha);
    // Writes the notification state; a failure is logged once per transfer and otherwise left:
    // at worst the next transfer tells a client twice.
    void GravarEstado(Andamento& andamento, bool duravel);

    ContextoExportacao c_;
    SelecaoProcessos& selecao_;
    ConjuntoTracora& tracora_;
};

}  // namespace tracora
