// Whether the machine is online, and the one-second waits that repeat until something holds.
#pragma once

#include <chrono>
#include <stop_token>

namespace tracora {

class VerificadorConexao {
  public:
    virtual ~VerificadorConexao() = default;
    virtual bool Conectado() = 0;
};

// Online when the system has a default route, or else an interface other than loopback that is up.
class ConexaoSistema final : public VerificadorConexao {
  public:
    bool Conectado() override;
};

// Waits `duracao`, or less when a stop is requested; false when it was stopped.
bool Aguardar(std::stop_token parada, std::chrono::milliseconds duracao = std::chrono::seconds(1));

}  // namespace tracora
