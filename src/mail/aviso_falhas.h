// The e-mails to the broker's own address about transfers that keep failing: one when a run of
// failed cycles reaches the limit of the settings, one when a cycle succeeds again.
#pragma once

#include <string>
#include <string_view>

#include "common/calendario.h"
#include "common/identidade.h"
#include "mail/mensagem_email.h"
#include "settings/configuracoes.h"

namespace tracora {

// What the e-mails say, as the window shows it (Windows-1252): moments as "dd/mm/yyyy, às
// HH:mm:ss".
struct DadosAviso {
    std::string inicioFalhas;   // the start of the run's first failed cycle
    int falhasSeguidas = 0;     // failed cycles in a row so far
    std::string texto;          // the last cycle's outcome text; may be empty
    std::string ultimoSucesso;  // the last successful cycle's start; empty when none
    std::string linhasLog;      // the transfer log's last lines, CR LF each
    Identidade identidade;      // where the program runs
};

// The broker's own address as the E-mail page holds it, trimmed; empty: no alert can go out.
std::string EnderecoAviso(const Configuracoes& cfg);

// The alert: failures in a row since when, the last outcome and the log's last lines.
MensagemEmail MensagemAlertaFalhas(const Configuracoes& cfg, const DadosAviso& dados,
                                   const Momento& agora);
// The word that transfers work again: `dados.ultimoSucesso` is the cycle that succeeded.
MensagemEmail MensagemRecuperacao(const Configuracoes& cfg, const DadosAviso& dados,
                                  const Momento& agora);

}  // namespace tracora
