// The engine's long operations (a transfer, the support package) share the working copies, the
// log and the control-panel session, so only one of them runs at a time; a start while another
// runs does nothing.
#pragma once

#include <atomic>

namespace tracora {

enum class Operacao { Nenhuma, Envio, Suporte };

class OperacaoUnica {
  public:
    // Holds the engine for one operation while it lives; empty when another one was running.
    class Vez {
      public:
        Vez(OperacaoUnica& dono, Operacao operacao) {
            Operacao livre = Operacao::Nenhuma;
            if (dono.atual_.compare_exchange_strong(livre, operacao)) dono_ = &dono;
        }
        ~Vez() {
            if (dono_) dono_->atual_ = Operacao::Nenhuma;
        }
        Vez(const Vez&) = delete;
        Vez& operator=(const Vez&) = delete;

        explicit operator bool() const { return dono_ != nullptr; }

      private:
        OperacaoUnica* dono_ = nullptr;
    };

    Operacao Atual() const { return atual_.load(); }
    bool Ocupada() const { return Atual() != Operacao::Nenhuma; }

  private:
    std::atomic<Operacao> atual_{Operacao::Nenhuma};
};

}  // namespace tracora
