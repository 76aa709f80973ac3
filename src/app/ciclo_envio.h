// The send cycle: one complete transfer, from the online check to the outcome balloon, as the
// Enviar button, the tray menu, the countdown and the start-up run it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "aduvix/copias_trabalho.h"
#include "aduvix/selecao_processos.h"
#include "app/operacao_unica.h"
#include "common/calendario.h"
#include "common/identidade.h"
#include "common/observador.h"
#include "common/verificador_conexao.h"
#include "controlpanel/alternador_login.h"
#include "controlpanel/painel_controle.h"
#include "settings/configuracoes.h"
#include "transfer/estado_transferencia.h"

namespace tracora {

enum class DesfechoCiclo {
    Ignorado,      // a cycle was already running: this start did nothing
    Interrompido,  // the program is closing: the cycle stopped at a safe point
    Sucesso,       // every client exported and uploaded
    Falha,         // the outcome label says what failed
};

struct ResultadoCiclo {
    DesfechoCiclo desfecho = DesfechoCiclo::Ignorado;
    std::string texto;  // lblUltimaAtualizacao at the end (Windows-1252)
    int clientesExportados = 0, arquivosEnviados = 0, emailsEnviados = 0;
    // What the cycle recorded in the working folder's state; none for a preview, a start that
    // did nothing, or a stop during the online wait.
    std::optional<EstadoCiclo> estado = std::nullopt;
};

struct PartesCiclo {
    const ConfiguracoesAtuais& ajustes;
    Observador& observador;
    VerificadorConexao& conexao;
    const Relogio& relogio;
    Identidade identidade;
    PainelControle& painel;
    AlternadorLogin& login;
    CopiasTrabalho& copias;
    ConjuntoTemporario& temporario;
    ConjuntoTracora& tracora;
    OperacaoUnica& operacao;  // shared with the engine's other long operations
    bool simular = false;     // a preview: files to the working folder's "simulacao" folder only
    // The whole cycle's time limit; zero takes the settings' minutes (tests set a shorter one).
    std::chrono::milliseconds tempoLimite{0};
};

class CicloEnvio {
  public:
    explicit CicloEnvio(PartesCiclo partes) : p_(std::move(partes)) {}

    // One transfer. Only one cycle, and no other long operation of the engine, runs at a time;
    // a start while one runs does nothing. A stop request ends the online wait and the reconnect
    // waits at once, and the export between two clients. Every path that gets past the online
    // check ends by closing and deleting the working copies and starting the countdown again.
    ResultadoCiclo Enviar(std::stop_token parada = {});

    bool EmCiclo() const { return p_.operacao.Atual() == Operacao::Envio; }
    int Tentativas() const { return tentativas_; }
    const std::string& CampoPermanencia() const { return regra_.campo; }

  private:
    ResultadoCiclo Transferir(std::stop_token parada);
    void LerRegraPermanencia();
    void Falhar(ResultadoCiclo& r, std::string_view texto);
    // Records the cycle's outcome under "ciclo" in the working folder's state, atomically; a
    // state that cannot be written is logged and the schedule goes on.
    void RegistrarCiclo(ResultadoCiclo& r, const Momento& inicio,
                        std::chrono::steady_clock::duration duracao);
    // The e-mail to the broker's own address that the recorded cycle makes due: the alert after
    // the settings' number of failures in a row, or the word that a cycle succeeded again after
    // an alert. Sent at most once: the state records it; one that cannot go out is logged and the
    // next cycle tries again. Never changes the outcome and never throws.
    void AvisarFalhas(ResultadoCiclo& r, std::stop_token parada);

    PartesCiclo p_;
    int tentativas_ = 0;      // Tentativas
    RegraPermanencia regra_;  // CampoPermanencia and RI_DIASFOL
};

// Lines of the transfer log the failure alert quotes.
inline constexpr std::size_t kLinhasLogAviso = 30;

// The outcome label of a successful transfer: "dd/mm/yyyy, às HH:mm:ss".
std::string TextoAtualizacao(const Momento& agora);
// A recorded time ("yyyy-mm-ddTHH:MM:SS") in the same form; empty for an empty or foreign text.
std::string TextoMomentoIso(std::string_view iso);

}  // namespace tracora
