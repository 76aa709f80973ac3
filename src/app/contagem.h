// The countdown to the next automatic transfer: the yellow gauge pgbEspera and the ticks of the
// timer TimerBarra.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "common/observador.h"

namespace tracora {

class Contagem {
  public:
    explicit Contagem(Observador& observador) : observador_(observador) {}

    // The interval in milliseconds; the progress goes back to 0.
    void Reiniciar(std::int64_t maximoMs);
    // Progress back to 0, the interval kept.
    void Zerar();

    // Once a second while the window's TimerBarra runs: advances the gauge, updates the tray
    // tooltip and tells whether the interval is over (the caller then starts a transfer).
    bool Passo();

    // The last successful transfer as the tooltip names it; empty when none is recorded.
    void DefinirUltimoSucesso(std::string texto);

    std::int64_t Maximo() const;
    std::int64_t Progresso() const;

  private:
    Observador& observador_;
    mutable std::mutex mutex_;
    std::int64_t maximo_ = 0, progresso_ = 0;
    std::string ultimoSucesso_;
};

}  // namespace tracora
