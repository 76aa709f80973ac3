// The program block: refuses a second copy, then creates the engine and the main window and
// starts them. The parts the platform provides (online check, clock, boxes, tray) come in from
// outside, so that a test can put its own in.
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>

#include "common/calendario.h"
#include "common/identidade.h"
#include "common/verificador_conexao.h"
#include "platform/plataforma.h"
#include "shell/inicio_sistema.h"
#include "shell/instancia_unica.h"

namespace tracora {

class Dialogos;
class PonteObservador;
class Programa;
class TfrmTracora;

struct AmbienteAplicativo {
    std::filesystem::path pastaPrograma;    // Tracora.ini (and TRACORA, unless pastaDados says)
    std::filesystem::path pastaDados = {};  // the folder of TRACORA; empty: pastaPrograma
    VerificadorConexao& conexao;
    const Relogio& relogio;
    Dialogos& dialogos;
    std::filesystem::path arquivoChave;  // the user's password key
    QString nomeInstancia = InstanciaUnica::NomePadrao();
    Identidade identidade = plataforma::IdentidadeDoSistema();
    std::optional<bool> bandeja = std::nullopt;  // whether there is a tray; empty asks the system
    InicioSistema inicioSistema = {};            // "Iniciar com o sistema"; none: box disabled
};

class AplicativoTracora final : public QObject {
    Q_OBJECT
  public:
    explicit AplicativoTracora(AmbienteAplicativo ambiente);
    ~AplicativoTracora() override;

    // True when this is the only copy: the window starts (FormCreate). False when another copy
    // runs: the security box is shown and, once it is closed, the other copy is asked to come
    // forward and Encerrado() follows; nothing else is created.
    bool Iniciar();
    // Ends the program (Sair); Encerrado() follows.
    void Encerrar();

    TfrmTracora* frmTracora() const { return janela_.get(); }
    Programa* Motor() const { return programa_.get(); }
    PonteObservador* Ponte() const { return ponte_.get(); }

  signals:
    void Encerrado();

  private:
    AmbienteAplicativo ambiente_;
    InstanciaUnica instancia_;
    std::stop_source encerramento_;
    std::unique_ptr<PonteObservador> ponte_;
    std::unique_ptr<Programa> programa_;
    std::unique_ptr<TfrmTracora> janela_;
};

}  // namespace tracora
