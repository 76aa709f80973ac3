// Whether the machine is online, and the one-second waits that repeat until something holds.
#pragma once

#include <chrono>
#include <stop_token>

namespace tracora {

// The system's own is plataforma::ConexaoSistema.
class VerificadorConexao {
  public:
    virtual ~VerificadorConexao() = default;
    virtual bool Conectado() = 0;
};

// Waits `duracao`, or less when a stop is requested; false when it was stopped.
bool Aguardar(std::stop_token parada, std::chrono::milliseconds duracao = std::chrono::seconds(1));

}  // namespace tracora
