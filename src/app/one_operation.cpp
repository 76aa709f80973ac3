#include "app/one_operation.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tracora {

OperacaoUnica::Vez::Vez(OperacaoUnica& dono, Operacao operacao) {
    Operacao livre = Operacao::Nenhuma;
    if (!dono.atual_.compare_exchange_strong(livre, operacao)) return;
    if (!dono.trava_.empty()) {
        // The lock is on the folder itself, so that nothing is added to it. No working folder
        // yet (the first transfer makes it) holds no copies to protect: the operation goes on.
        fd_ = ::open(dono.trava_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
