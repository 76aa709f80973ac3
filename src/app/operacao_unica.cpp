#include "app/operacao_unica.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <system_error>

namespace tracora {

namespace {

// The lock sits on the folder that holds the working folder: it is there before the first
// transfer makes the working folder, so two runs started together on a fresh installation still
// meet. Nothing is added to either folder for it.
int AbrirTrava(const std::filesystem::path& pastaTrabalho) {
    std::filesystem::path dono = pastaTrabalho.parent_path();
    if (dono.empty()) dono = ".";
    // A program folder that is not there yet is made, as the transfer would make it.
    std::error_code ignorado;
    std::filesystem::create_directories(dono, ignorado);
    return ::open(dono.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

OperacaoUnica::Vez::Vez(OperacaoUnica& dono, Operacao operacao) {
    Operacao livre = Operacao::Nenhuma;
    if (!dono.atual_.compare_exchange_strong(livre, operacao)) return;
    if (!dono.trava_.empty()) {
        // A program folder that cannot be opened (nor made) cannot hold working copies either:
        // the operation goes on unguarded and fails at its own first step with its own message.
        fd_ = AbrirTrava(dono.trava_);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd_);
            fd_ = -1;
            dono.atual_ = Operacao::Nenhuma;  // another process works in the folder
            return;
        }
    }
    dono_ = &dono;
}

OperacaoUnica::Vez::~Vez() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    if (dono_) dono_->atual_ = Operacao::Nenhuma;
}

}  // namespace tracora
