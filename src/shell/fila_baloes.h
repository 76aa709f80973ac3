// The tray's balloons in turn: a balloon never cancels one still shown. Each stays its time or
// until it is clicked; those asked for meanwhile wait in order. What shows a balloon is given
// from outside, so the order can be seen without a tray.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>

#include "common/observador.h"

namespace tracora {

struct PedidoBalao {
    QString titulo;
    QString texto;
    Icone icone = Icone::Informacao;
};

class FilaBaloes final : public QObject {
    Q_OBJECT
  public:
    static constexpr int kDuracaoMs = 5000;

    explicit FilaBaloes(std::function<void(const PedidoBalao&)> mostrar, QObject* pai = nullptr);

    // Shows the balloon at once when none is shown, else after those before it.
    void Pedir(PedidoBalao balao);
    // The balloon shown is over (clicked, or its time has passed): the next one comes.
    void Encerrado();
    // Forgets what waits, at the end of the program.
    void Esvaziar();

    bool Mostrando() const { return duracao_.isActive(); }
    int Esperando() const { return static_cast<int>(espera_.size()); }
    // The time left to the balloon shown.
    const QTimer& Duracao() const { return duracao_; }

  private:
    void Proximo();

    std::function<void(const PedidoBalao&)> mostrar_;
    std::deque<PedidoBalao> espera_;
    QTimer duracao_;
};

}  // namespace tracora
