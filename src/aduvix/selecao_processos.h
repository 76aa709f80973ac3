// Which import processes a client sees on the web: every RIREGI row is loaded once per transfer,
// then each client's importer codes, consignee and the retention rule select from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "aduvix/conjunto_registros.h"
#include "aduvix/montador_processo.h"
#include "aduvix/regra_permanencia.h"
#include "common/calendario.h"
#include "common/identidade.h"
#include "common/linha_cliente.h"
#include "common/observador.h"

namespace tracora {

// SepararTexto: the parts between separators, in order, untrimmed; an empty last part is dropped
// ("A;B;" gives A and B, ";A" gives an empty part and A, "" gives nothing).
std::vector<std::string> SepararTexto(std::string_view texto, char separador);

// CarregarProcessos: every visible RIREGI row, converted to the selected-process fields. A field
// RIREGI lacks, or a value that does not convert, is an ErroTabela; the set keeps the rows loaded
// so far.
void CarregarProcessos(const TabelaDbf& riregi, ConjuntoTemporario& temporario);

struct ResultadoSelecao {
    bool falhou = false;        // the "Erro ao ler" line was written; the records are partial
    std::size_t processos = 0;  // tracking records assembled over every code of the client
    std::string erro;           // why it failed, for support (the log line does not say)
};

// Where the selection writes its log lines.
using EscritaLog = std::function<void(std::string_view linha)>;

class SelecaoProcessos {
  public:
    SelecaoProcessos(const ConjuntoTemporario& temporario, const MontadorProcesso& montador,
                     Observador& observador, const Relogio& relogio, Identidade identidade);

    // ImportarDados: refills `tracora` for one client. Errors after emptying the set are written
    // as one log line and end the client's selection; they never leave this function.
    ResultadoSelecao ImportarDados(const LinhaCliente& cliente, const RegraPermanencia& regra,
                                   ConjuntoTracora& tracora, const EscritaLog& log) const;
    // The same, with the process counter going to `observador`. Several clients may be selected
    // at once on different threads, each into its own `tracora`.
    ResultadoSelecao ImportarDados(const LinhaCliente& cliente, const RegraPermanencia& regra,
                                   ConjuntoTracora& tracora, const EscritaLog& log,
                                   Observador& observador) const;

  private:
    const ConjuntoTemporario& temporario_;
    const MontadorProcesso& montador_;
    Observador& observador_;
    const Relogio& relogio_;
    Identidade identidade_;
};

}  // namespace tracora
