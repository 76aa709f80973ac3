// The program's engine: everything the desktop window and the headless command share. It owns
// the live settings, the control-panel session, the working copies, the record sets, the
// countdown and the send cycle, and runs the commands of the main window's buttons.
//
// The commands block; the desktop runs them one at a time on a worker thread and receives
// progress through the observer.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "aduvix/conjunto_registros.h"
#include "aduvix/copias_trabalho.h"
#include "app/ciclo_envio.h"
#include "app/contagem.h"
#include "app/operacao_unica.h"
#include "common/calendario.h"
#include "common/identidade.h"
#include "common/observador.h"
#include "common/verificador_conexao.h"
#include "controlpanel/alternador_login.h"
#include "controlpanel/painel_controle.h"
#include "mail/arquivador.h"
#include "mail/pacote_suporte.h"
#include "platform/plataforma.h"
#include "settings/arquivo_ajustes.h"
#include "settings/configuracoes.h"
#include "settings/protecao_senhas.h"

namespace tracora {

struct AmbientePrograma {
    std::filesystem::path pastaPrograma;  // Tracora.ini (and TRACORA, unless pastaDados says)
    Observador& observador;
    VerificadorConexao& conexao;
    const Relogio& relogio;
    Identidade identidade = plataforma::IdentidadeDoSistema();
    // The per-user password key; empty: the user's default.
    std::filesystem::path arquivoChave = {};
    bool simular = false;
    std::string caminhoBusca = CaminhoBuscaSistema();  // folders searched for the archiver, as PATH
    // The folder of the working folder TRACORA when it is not pastaPrograma (an installed program
    // keeps it in the user's data folder, Tracora.ini in the configuration folder).
    std::filesystem::path pastaDados = {};
    // The send cycle's time limit; zero takes the settings' minutes.
    std::chrono::milliseconds tempoLimiteCiclo{0};
};

enum class DesfechoSuporte {
    Ignorado,       // another operation was running: this click did nothing
    SemArquivador,  // no archiver installed: the box said so, nothing else happened
    Recusado,       // the user answered No
    Erro,           // the working folder failed while packing: the box said why
    Interrompido,   // the program is closing
    SemArquivo,     // the archiver made no archive: nothing to send
    SemRemetente,   // no sender address in the settings: the box said so
    NaoEnviado,     // offline or the server failed: the log says why
    Enviado,
};

class Programa {
  public:
    explicit Programa(AmbientePrograma ambiente);

    ConfiguracoesAtuais& Configuracao() { return ajustes_; }
    const std::filesystem::path& PastaPrograma() const { return ambiente_.pastaPrograma; }
    std::filesystem::path PastaTrabalho() const { return copias_.PastaTrabalho(); }

    // CarregarConfiguracoes: the settings file into the live settings; the warnings (a password
    // that must be typed again) are for the user.
    std::vector<std::string> CarregarConfiguracoes();
    // GravarConfiguracoes: the live settings into Tracora.ini; a failure's reason is for the user.
    Esperado<> GravarConfiguracoes();

    // Waits once a second until the machine is online; false when stopped.
    bool AguardarInternet(std::stop_token parada);
    // ReiniciarDados: reconnects to the control panel, empties both record sets, shows the Dados
    // page and restarts the countdown from the interval; false on any error, without a message.
    bool ReiniciarDados();
    // ReiniciarDados once a second until it succeeds; false when stopped.
    bool AguardarReinicio(std::stop_token parada);

    // What the Conectar button does: logs in when logged out, out otherwise.
    bool AlternarConexao(std::stop_token parada);
    // One transfer, as the Enviar button, the tray menu and the end of the countdown start it.
    ResultadoCiclo Enviar(std::stop_token parada);
    bool EmCiclo() const { return ciclo_.EmCiclo(); }
    // Tells the observer and the countdown the last cycle recorded in the working folder.
    void MostrarSituacaoGravada();
    // What the Suporte button does: packs fresh table copies and the log and mails them to
    // support, logged out meanwhile; ends logged in, with the buttons and the countdown back.
    DesfechoSuporte EnviarSuporte(std::stop_token parada);
    // What the FTP page's test button does: connects to the FTP server with the settings as they
    // stand (also unsaved) and says in a box whether it could; true when it could.
    bool TestarConexaoFtp();
    // A transfer or the support package is running.
    bool Ocupado() const { return operacao_.Ocupada(); }
    // A second of the countdown (the window's TimerBarra): true when the countdown is over and a
    // transfer must start.
    bool PassoContagem();
    // The end of the program (the Sair button): closes the connection, closes and deletes the
    // working copies.
    void Sair();

    PainelControle& Painel() { return painel_; }
    CopiasTrabalho& Copias() { return copias_; }
    Contagem& Espera() { return contagem_; }

  private:
    // Steps of the support click after packing: log out, mail the archive, log in again.
    DesfechoSuporte MandarPacoteSuporte(TipoArquivador tipo, std::stop_token parada);

    AmbientePrograma ambiente_;
    ConfiguracoesAtuais ajustes_;
    ProtecaoSenhas protecao_;
    PainelControle painel_;
    ConjuntoTemporario temporario_;
    ConjuntoTracora tracora_;
    CopiasTrabalho copias_;
    Contagem contagem_;
    AlternadorLogin login_;
    OperacaoUnica operacao_;
    CicloEnvio ciclo_;
    PacoteSuporte suporte_;
};

}  // namespace tracora
