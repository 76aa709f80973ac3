/*
 * Runs a repeating countdown: Reiniciar sets the interval, each TimerBarraTimer call adds a
 * second, and the call that reaches the interval returns true and starts over. One mutex guards
 * both numbers and is held while the observer is told, so the gauge follows the order of the
 * changes.
 */
#include "app/countdown.h"

#include <algorithm>
#include <string>

namespace tracora {

void Contagem::Reiniciar(std::int64_t maximoMs) {
    std::lock_guard trava(mutex_);
    maximo_ = maximoMs;
    progresso_ = 0;
    observador_.DefinirMaximo(Medidor::Espera, maximo_);
    observador_.DefinirPosicao(Medidor::Espera, 0);
}

void Contagem::Zerar() {
    std::lock_guard trava(mutex_);
    progresso_ = 0;
    observador_.DefinirPosicao(Medidor::Espera, 0);
}

bool Contagem::TimerBarraTimer() {
    std::lock_guard trava(mutex_);
    if (maximo_ <= 0) return false;  // no interval yet: nothing to count towards
    // With 60000 ms the first tick leaves 59 seconds in the tooltip and the sixtieth leaves 0 and
    // returns true.
    progresso_ = std::min(progresso_ + 1000, maximo_);
    observador_.DefinirPosicao(Medidor::Espera, progresso_);
    observador_.DicaBandeja("Tracora\r(Restando " +
                            std::to_string(maximo_ / 1000 - progresso_ / 1000) + " segundo(s))");
    if (progresso_ < maximo_) return false;
    progresso_ = 0;
    observador_.DefinirPosicao(Medidor::Espera, 0);
    return true;
}

std::int64_t Contagem::Maximo() const {
    std::lock_guard trava(mutex_);
    return maximo_;
}

std::int64_t Contagem::Progresso() const {
    std::lock_guard trava(mutex_);
    return progresso_;
}

}  // namespace tracora
