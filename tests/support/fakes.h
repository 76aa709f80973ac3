// The two edges the platform cannot provide in a test: a clock that stands still and an online
// check that answers what the test says.
#pragma once

#include <atomic>

#include "common/calendario.h"
#include "common/verificador_conexao.h"

namespace tracora::teste {

class RelogioFixo final : public Relogio {
  public:
    explicit RelogioFixo(Momento agora) : agora_(agora) {}
    Momento Agora() const override { return agora_; }
    void Definir(Momento agora) { agora_ = agora; }

  private:
    Momento agora_;
};

// Online unless told otherwise; `offlineAntes` makes the next checks report no connection.
class ConexaoSimulada final : public VerificadorConexao {
  public:
    bool Conectado() override {
        ++consultas;
        if (offlineAntes > 0) {
            --offlineAntes;
            return false;
        }
        return online;
    }
    std::atomic<bool> online{true};
    std::atomic<int> offlineAntes{0};
    std::atomic<int> consultas{0};
};

}  // namespace tracora::teste
