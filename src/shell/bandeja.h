// The tray icon with its menu, its tooltip and its balloons: the one place that talks to the
// notification area. Without a tray (no tray host, or a platform without one) the menu still
// exists and keeps its states, and the window falls back to an ordinary minimize.
#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <optional>

#include "common/observador.h"
#include "shell/fila_baloes.h"

namespace tracora {

class Bandeja : public QObject {
    Q_OBJECT
  public:
    // `disponivel` overrides the system's answer (for tests); empty asks the system.
    explicit Bandeja(std::optional<bool> disponivel = std::nullopt, QObject* pai = nullptr);
    ~Bandeja() override;

    bool Disponivel() const;
    // Puts the icon in the tray.
    void Ativar();
    // Takes the icon out of the tray, at the end.
    void Remover();
    // A balloon of 5000 ms, after those still shown or waiting.
    void Balao(const QString& titulo, const QString& texto, Icone icone);
    void DefinirDica(const QString& dica);
    // The icon with a red mark while the last transfer failed, the plain one otherwise.
    void IndicarFalha(bool falhou);
    bool IndicandoFalha() const { return falhou_; }
    QString Dica() const { return icone_.toolTip(); }
    // Exactly one of Restaurar and Minimizar is enabled: Minimizar while the window shows.
    void JanelaVisivel(bool visivel);

    QMenu& PopupMenu() { return menu_; }
    QAction* popRestaurar() const { return popRestaurar_; }
    QAction* popMinimizar() const { return popMinimizar_; }
    QAction* popEnviar() const { return popEnviar_; }
    QAction* popSair() const { return popSair_; }

  signals:
    void Restaurar();
    void Minimizar();
    void Enviar();
    void Sair();
    // Double click on the icon.
    void DuploClique();
    // Every balloon asked for, shown or not (there may be no tray to show it).
    void BalaoPedido(const QString& titulo, const QString& texto, Icone icone);

  private:
    std::optional<bool> disponivel_;
    bool falhou_ = false;
    QSystemTrayIcon icone_;
    FilaBaloes baloes_;
    QMenu menu_;
    QAction* popRestaurar_;
    QAction* popMinimizar_;
    QAction* popEnviar_;
    QAction* popSair_;
};

}  // namespace tracora
