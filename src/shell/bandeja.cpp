/*
 * Ties a tray icon to its menu and to a queue of balloons. Menu choices and double clicks leave as
 * signals, so whoever connects to them decides what they do. A balloon request goes to the queue,
 * which calls back into the icon to show it. Callers report the window's visibility and transfer
 * failures, which set the menu states and the icon's picture.
 */
#include "shell/bandeja.h"

#include "shell/icones.h"

namespace tracora {

Bandeja::Bandeja(std::optional<bool> disponivel, QObject* pai)
    : QObject(pai), disponivel_(disponivel), baloes_([this](const PedidoBalao& b) {
          // icone_ is declared before baloes_, so it exists before the queue that calls this and
          // outlives it.
          icone_.showMessage(b.titulo, b.texto,
                             b.icone == Icone::Erro    ? QSystemTrayIcon::Critical
                             : b.icone == Icone::Aviso ? QSystemTrayIcon::Warning
                                                       : QSystemTrayIcon::Information,
                             FilaBaloes::kDuracaoMs);
      }) {
    icone_.setIcon(IconePrograma());
    icone_.setToolTip(QStringLiteral("Tracora"));

    popRestaurar_ = menu_.addAction(QStringLiteral("&Restaurar"));
    popRestaurar_->setObjectName(QStringLiteral("popRestaurar"));
    popMinimizar_ = menu_.addAction(QStringLiteral("&Minimizar"));
    popMinimizar_->setObjectName(QStringLiteral("popMinimizar"));
    menu_.addSeparator();
    popEnviar_ = menu_.addAction(QStringLiteral("&Enviar"));
    popEnviar_->setObjectName(QStringLiteral("popEnviar"));
    popEnviar_->setEnabled(false);  // until the login enables it
    menu_.addSeparator();
    popSair_ = menu_.addAction(QStringLiteral("&Sair"));
    popSair_->setObjectName(QStringLiteral("popSair"));
    JanelaVisivel(false);

    connect(popRestaurar_, &QAction::triggered, this, &Bandeja::Restaurar);
    connect(popMinimizar_, &QAction::triggered, this, &Bandeja::Minimizar);
    connect(popEnviar_, &QAction::triggered, this, &Bandeja::Enviar);
    connect(popSair_, &QAction::triggered, this, &Bandeja::Sair);
    icone_.setContextMenu(&menu_);
    connect(&icone_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason motivo) {
                if (motivo == QSystemTrayIcon::DoubleClick) emit DuploClique();
            });
    connect(&icone_, &QSystemTrayIcon::messageClicked, &baloes_, &FilaBaloes::Encerrado);
}

Bandeja::~Bandeja() {
    // Hidden while menu_ still exists: the icon only points at the menu, and members are destroyed
    // in reverse order, the menu first.
    icone_.hide();
}

bool Bandeja::Disponivel() const {
    return disponivel_.value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

void Bandeja::Ativar() {
    icone_.show();
}

void Bandeja::Remover() {
    baloes_.Esvaziar();
    icone_.hide();
}

void Bandeja::Balao(const QString& titulo, const QString& texto, Icone icone) {
    emit BalaoPedido(titulo, texto, icone);
    // A request made while the icon is hidden is dropped, not queued, so it does not turn up
    // later.
    if (!icone_.isVisible() || !QSystemTrayIcon::supportsMessages()) return;
    baloes_.Pedir({titulo, texto, icone});
}

void Bandeja::IndicarFalha(bool falhou) {
    // falhou_ starts false to match the plain icon set in the constructor; a repeated state leaves
    // the icon alone.
    if (falhou == falhou_) return;
    falhou_ = falhou;
    icone_.setIcon(falhou ? IconeFalha() : IconePrograma());
}

void Bandeja::DefinirDica(const QString& dica) {
    icone_.setToolTip(dica);
}

void Bandeja::JanelaVisivel(bool visivel) {
    popMinimizar_->setEnabled(visivel);
    popRestaurar_->setEnabled(!visivel);
}

}  // namespace tracora
