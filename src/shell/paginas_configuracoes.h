// The two settings pages, "Configurações" and "E-mail". Their controls are the live settings: every
// edit goes into the program's settings at once and counts from the next step that reads it,
// saved or not; "&Gravar" writes the file.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QWidget>

#include "settings/configuracoes.h"
#include "shell/inicio_sistema.h"

namespace tracora {

class Dialogos;

class PaginasConfiguracoes final : public QObject {
    Q_OBJECT
  public:
    // `inicio`: the autostart entry behind "Iniciar com o sistema"; none leaves the box disabled.
    PaginasConfiguracoes(ConfiguracoesAtuais& ajustes, Dialogos& dialogos, QWidget* janela,
                         InicioSistema inicio = {});

    // The values of the settings file into the controls, with their case conversion; what the
    // controls then show becomes the live settings.
    void Mostrar(const Configuracoes& valores);
    // SelecionarPasta: the folder browser; a confirmed folder becomes the Aduvix folder, unsaved.
    void SelecionarPasta();
    // The settings as the controls show them.
    Configuracoes DosControles() const;

    QWidget* tbsConfiguracoes;
    QWidget* tabEmail;

    QLineEdit* edtAduvix;
    QToolButton* spdPesquisarCaminho;
    QComboBox* cboIntervalo;
    QLabel* lblPermanencia;
    QLineEdit* edtUsuario;
    QLineEdit* edtSenha;
    QLineEdit* edtServidorFTP;
    QLineEdit* edtPortaFTP;
    QCheckBox* chkPassivo;
    QCheckBox* chkFtpTls;
    QCheckBox* chkEnvioInicio;
    QCheckBox* chkIniciarSistema;  // not a key of the settings file: the autostart entry itself
    QPushButton* spdTestarConexao;
    QLineEdit* edtUsuarioFTP;
    QLineEdit* edtSenhaFTP;

    QLineEdit* edtNome;
    QLineEdit* edtEmail;
    QSpinBox* spnAlertaFalhas;  // failed cycles in a row before the address above is alerted
    QLineEdit* edtUsuarioEmail;
    QLineEdit* edtSenhaEmail;
    QLineEdit* edtSMTP;
    QLineEdit* edtSMTPPorta;
    QCheckBox* cbEmailSSL;
    QCheckBox* cbEmailTLS;
    QLineEdit* edtAssunto;
    QPlainTextEdit* memMensagem;

  private:
    void MontarConfiguracoes();
    void MontarEmail();
    void Ligar(QLineEdit* caixa, std::string Configuracoes::*valor);
    void Ligar(QCheckBox* marcacao, bool Configuracoes::*valor);
    std::vector<std::string> LinhasMensagem() const;
    void chkIniciarSistemaClick(bool marcada);

    ConfiguracoesAtuais& ajustes_;
    Dialogos& dialogos_;
    QWidget* janela_;
    InicioSistema inicio_;
};

}  // namespace tracora
