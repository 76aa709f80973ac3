/*
 * Counts elapsed milliseconds up to an interval, one second per Passo, and mirrors each change on
 * the gauge. The interval, the progress and the last success text share one mutex. It stays locked
 * during the observer calls, so an observer must not call back into this object from them.
 */
#include "app/contagem.h"

#include <algorithm>
#include <string>

#include "common/texto.h"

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

bool Contagem::Passo() {
    std::lock_guard trava(mutex_);
    if (maximo_ <= 0) return false;  // no interval yet: nothing to count towards
    // Capped at the interval, so one of 90500 ms ends on tick 91 at 90500 rather than 91000, and
    // the tooltip then shows 90 - 90 = 0 seconds.
    progresso_ = std::min(progresso_ + 1000, maximo_);
    observador_.DefinirPosicao(Medidor::Espera, progresso_);
    std::string dica =
        "Tracora\r(Restando " + std::to_string(maximo_ / 1000 - progresso_ / 1000) + " segundo(s))";
    // Also after failures, whoever looks at the tray sees when the clients last got their files.
    if (!ultimoSucesso_.empty())
        dica += std::string("\rÚltimo envio com sucesso: "_cp) + ultimoSucesso_;
    observador_.DicaBandeja(dica);
    if (progresso_ < maximo_) return false;
    // Back to 0 before reporting the end, so the next tick starts a new round of the same
    // interval.
    progresso_ = 0;
    observador_.DefinirPosicao(Medidor::Espera, 0);
    return true;
}

void Contagem::DefinirUltimoSucesso(std::string texto) {
    std::lock_guard trava(mutex_);
    ultimoSucesso_ = std::move(texto);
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
