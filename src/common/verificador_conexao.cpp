/*
 * Waits on a condition variable that nothing notifies, so that a stop request can cut the sleep
 * short.
 */
#include "common/verificador_conexao.h"

#include <condition_variable>
#include <mutex>

namespace tracora {

bool Aguardar(std::stop_token parada, std::chrono::milliseconds duracao) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock trava(m);
    return !cv.wait_for(trava, parada, duracao, [] { return false; }) && !parada.stop_requested();
}

}  // namespace tracora
