#include "app/operacao_unica.h"

#include <system_error>

namespace tracora {

OperacaoUnica::Vez::Vez(OperacaoUnica& dono, Operacao operacao) {
    Operacao livre = Operacao::Nenhuma;
    if (!dono.atual_.compare_exchange_strong(livre, operacao)) return;
    if (!dono.trava_.empty()) {
        // The lock sits on the folder that holds the working folder: it is there before the first
        // transfer makes the working folder, so two runs started together on a fresh installation
        // still meet. A program folder that is not there yet is made, as the transfer would make
        // it.
        std::filesystem::path pasta = dono.trava_.parent_path();
        if (pasta.empty()) pasta = ".";
        std::error_code ignorado;
        std::filesystem::create_directories(pasta, ignorado);
        // A program folder that cannot be opened (nor made) cannot hold working copies either:
        // the operation goes on unguarded and fails at its own first step with its own message.
        trava_ = plataforma::TravaPasta::Tentar(pasta);
        if (trava_.Situacao() == plataforma::TravaPasta::Estado::Ocupada) {
            dono.atual_ = Operacao::Nenhuma;  // another process works in the folder
            return;
        }
    }
    dono_ = &dono;
}

OperacaoUnica::Vez::~Vez() {
    trava_ = {};  // released before another operation may start here
    if (dono_) dono_->atual_ = Operacao::Nenhuma;
}

}  // namespace tracora
