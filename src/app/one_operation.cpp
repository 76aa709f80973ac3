#include "app/one_operation.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tracora {

OperacaoUnica::Vez::Vez(OperacaoUnica& dono, Operacao operacao) {
    Operacao livre = Operacao::Nenhuma;
    if (!dono.atual_.compare_exchange_strong(livre, operacao)) return;
    if (!dono.trava_.empty()) {
        std::error_code ignorado;
        std::filesystem::create_directories(dono.trava_.parent_path(), ignorado);
        fd_ = ::open(dono.trava_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
        // A folder where no lock can be made holds no copies either: the operation goes on
        // and its own steps report what is missing.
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
