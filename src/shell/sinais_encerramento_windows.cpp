// Windows has no signals for a window program: the end of the user's session reaches it as a
// window message, which Qt turns into commitDataRequest. The program then ends the same safe way
// as Sair.
#include <QGuiApplication>
#include <QSessionManager>

#include "shell/sinais_encerramento.h"

namespace tracora {

SinaisEncerramento::SinaisEncerramento(QObject* pai) : QObject(pai) {
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { emit Recebido(); });
}

SinaisEncerramento::~SinaisEncerramento() = default;

}  // namespace tracora
