// The engine's long operations (a transfer, the support package, the clean-up on leaving) share
// the working copies, the log and the control-panel session, so only one of them runs at a time;
// a start while another runs does nothing. Other copies of the program working in the same
// folder (the desktop and a scheduled `tracora-transfer`) are kept out by a lock on the program
// folder, taken also before the working folder exists.
#pragma once

#include <atomic>
#include <filesystem>

#include "platform/plataforma.h"

namespace tracora {

enum class Operacao { Nenhuma, Envio, Suporte, Saida };

class OperacaoUnica {
  public:
    // Without a folder only this process is guarded.
    OperacaoUnica() = default;
    explicit OperacaoUnica(std::filesystem::path pastaTrabalho)
        : trava_(std::move(pastaTrabalho)) {}

    // Holds the engine for one operation while it lives; empty when another one was running,
    // here or in another process.
    class Vez {
      public:
        Vez(OperacaoUnica& dono, Operacao operacao);
        ~Vez();
        Vez(const Vez&) = delete;
        Vez& operator=(const Vez&) = delete;

        explicit operator bool() const { return dono_ != nullptr; }

      private:
        OperacaoUnica* dono_ = nullptr;
        plataforma::TravaPasta trava_;  // the program folder's, held while the operation lives
    };

    Operacao Atual() const { return atual_.load(); }
    bool Ocupada() const { return Atual() != Operacao::Nenhuma; }

  private:
    std::atomic<Operacao> atual_{Operacao::Nenhuma};
    std::filesystem::path trava_;  // the working folder; its parent carries the lock
};

}  // namespace tracora
