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
};

class ExportacaoClientes {
public:
    ExportacaoClientes(ContextoExportacao contexto, SelecaoProcessos& selecao, ConjuntoTracora& tracora);

    // PrepararArquivo. Errors of the log or of a tracking file leave with both files closed.
    ResultadoExportacao PrepararArquivo(const std::vector<LinhaCliente>& clientes, const Despachante& despachante,
                                        const RegraPermanencia& regra, std::stop_token parada = {});

private:
    void ExportarCliente(std::size_t indice, const LinhaCliente& cliente, const Despachante& despachante,
                         const RegraPermanencia& regra, class ArquivoLog* log, ResultadoExportacao& resultado);
    std::filesystem::path GravarArquivo(const std::filesystem::path& destino);
    void Escrever(class ArquivoLog* log, std::string_view linha);

    ContextoExportacao c_;
    SelecaoProcessos& selecao_;
    ConjuntoTracora& tracora_;
};

}  // namespace tracora
