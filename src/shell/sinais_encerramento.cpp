/*
 * A signal handler may do very little, so AoSinal only writes a byte to a socket pair, and the
 * notifier turns it into Recebido on the event loop. The pair is global because a handler receives
 * no object, which allows one instance at a time.
 */
#include "shell/sinais_encerramento.h"

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace tracora {

namespace {

int gPar[2] = {-1, -1};

void AoSinal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(gPar[0], &byte, 1);
}

}  // namespace

SinaisEncerramento::SinaisEncerramento(QObject* pai) : QObject(pai) {
    // Without the pair no handler is installed, and the signals keep the effect they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gPar) != 0) return;
    notificador_ = std::make_unique<QSocketNotifier>(gPar[1], QSocketNotifier::Read);
    connect(notificador_.get(), &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const auto n = ::read(gPar[1], &byte, 1);
        emit Recebido();
    });
    struct sigaction acao {};
    acao.sa_handler = AoSinal;
    sigemptyset(&acao.sa_mask);
    acao.sa_flags = SA_RESTART;
    for (const int sinal : {SIGTERM, SIGINT, SIGHUP}) sigaction(sinal, &acao, nullptr);
}

SinaisEncerramento::~SinaisEncerramento() {
    struct sigaction padrao {};
    padrao.sa_handler = SIG_DFL;
    // Handlers go first, then the notifier, then the descriptors, so nothing still uses a
    // descriptor when it closes.
    for (const int sinal : {SIGTERM, SIGINT, SIGHUP}) sigaction(sinal, &padrao, nullptr);
    notificador_.reset();
    for (int& fd : gPar) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

}  // namespace tracora
