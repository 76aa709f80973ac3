// TfrmTracora: the main window. It owns the pages, the button row, the status bar, the countdown
// timer, the tray icon and the worker that runs the engine's commands; it shows what the engine
// reports through the observer bridge.
#pragma once

#include <QLabel>
#include <QList>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <memory>
#include <optional>
#include <stop_token>

#include "common/observador.h"
#include "shell/bandeja.h"
#include "shell/dialogos.h"
#include "shell/grade_clientes.h"
#include "shell/pagina_dados.h"
#include "shell/paginas_configuracoes.h"
#include "shell/trabalhador.h"

namespace tracora {

class Programa;
class PonteObservador;

struct PartesJanela {
    Programa& programa;
    PonteObservador& ponte;
    Dialogos& dialogos;
    std::stop_source encerramento;     // the program's end, shared with the bridge and the worker
    std::optional<bool> bandeja;       // whether there is a tray; empty asks the system
    InicioSistema inicioSistema = {};  // the autostart entry of "Iniciar com o sistema"
};

class TfrmTracora final : public QMainWindow {
    Q_OBJECT
  public:
    explicit TfrmTracora(PartesJanela partes);
    ~TfrmTracora() override;

    // FormCreate: waits (invisible) until the machine is online, then prepares the window, puts
    // the program in the tray and has the worker reconnect, log in and, when so set, send.
    void FormCreate();
    // Ends the program: a running transfer stops at its next safe point and closes what it
    // opened, the waits end at once, then the connection and the working copies are closed and
    // Encerrado() follows. Nothing is closed under a running step.
    void Encerrar();
    bool Encerrando() const { return encerrando_; }
    bool Iniciado() const { return iniciado_; }
    // Another copy asked this one to come forward.
    void Ativar();

    // What the engine reports, on the window's thread (from the observer bridge).
    void MostrarRotulo(Rotulo rotulo, const QString& texto);
    void MostrarMaximo(Medidor medidor, qint64 valor);
    void MostrarPosicao(Medidor medidor, qint64 valor);
    void MostrarHabilitado(Controle controle, bool habilitado);
    void MostrarLegenda(Controle controle, const QString& texto);
    void LigarTemporizador(bool ativo);
    void MostrarPaginaDados();
    void MostrarClientes(const QList<LinhaGrade>& linhas);
    void MostrarClienteAtual(int linha);
    void MostrarCaixa(const QString& titulo, const QString& texto, Icone icone, bool pergunta,
                      Dialogos::Resposta resposta);
    void MostrarDica(const QString& dica);
    void MostrarSituacao(const QString& ultimoSucesso, bool falhou);
    void MostrarBalao(const QString& titulo, const QString& texto, Icone icone);

    Bandeja& JvTrayIcon() { return bandeja_; }
    QTimer& TimerBarra() { return timerBarra_; }
    PaginaDados& Dados() { return *dados_; }
    PaginasConfiguracoes& Paginas() { return *configuracoes_; }

    QTabWidget* pgcTracora;
    QPushButton* spdConectar;
    QPushButton* spdEnviar;
    QPushButton* spdSuporte;
    QPushButton* spdGravar;
    QLabel* imgOstrel;
    QLabel* Label13;
    QLabel* lblSite;
    QPushButton* spdSair;
    QStatusBar* BarraEstatus;

  public slots:
    void spdConectarClick();
    void spdEnviarClick();
    void spdSuporteClick();
    void spdGravarClick();
    void spdSairClick();
    void spdTestarConexaoClick();
    void popRestaurarClick();
    void popMinimizarClick();
    void JvTrayIconDblClick();
    void lblSiteClick();
    void TimerBarraTimer();

  signals:
    // The start is past the online wait: the window is ready and the program is in the tray.
    void Preparada();
    // The worker finished a command (a Trabalhador::Comando).
    void ComandoConcluido(int comando);
    // The end: everything is closed; the application may quit.
    void Encerrado();
    // A label the engine wrote (a Rotulo), as shown.
    void RotuloDefinido(int rotulo, const QString& texto);
    // The FTP test has told its outcome.
    void TesteFtpConcluido(bool conectou);

  protected:
    void showEvent(QShowEvent* evento) override;
    void hideEvent(QHideEvent* evento) override;
    void changeEvent(QEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

  private:
    void MontarBotoes(QWidget* centro);
    void AoFicarOnline();
    void CarregarConfiguracoes();
    void AoEncerrar();
    void AtualizarMenu();
    // Runs a handler of the window's own thread; an error it did not handle goes to the box
    // titled "Tracora" and the program goes on.
    template <class F>
    void Protegido(F&& f);
    BarraProgresso* Barra(Medidor medidor) const;

    Programa& programa_;
    PonteObservador& ponte_;
    Dialogos& dialogos_;
    std::stop_source encerramento_;
    Bandeja bandeja_;
    QTimer timerBarra_;
    PaginaDados* dados_;
    PaginasConfiguracoes* configuracoes_;
    bool iniciado_ = false;
    bool encerrando_ = false;
    bool podeFechar_ = false;
    bool posicionada_ = false;
    std::unique_ptr<Trabalhador> trabalhador_;  // last: it ends before anything it reports to
};

}  // namespace tracora
