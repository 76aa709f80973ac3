#include "shell/instancia_unica.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>

#include "settings/protecao_senhas.h"

namespace tracora {

namespace {

constexpr int kEsperaMs = 2000;
const QByteArray kPedidoMostrar = QByteArrayLiteral("mostrar\n");

}  // namespace

QString InstanciaUnica::NomePadrao() {
#ifdef _WIN32
    // A named pipe of the user's session: UserAccessOption lets only the same user open it.
    return QStringLiteral("tracora-") + qEnvironmentVariable("USERNAME");
#else
    // In the user's own runtime folder, which nobody else can write to, so that no other user can
    // take the name first; the uid in the name keeps users apart where that folder is shared.
    QString pasta = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (pasta.isEmpty()) {
        // No runtime folder (XDG_RUNTIME_DIR unset, as after su): never a bare name, which would
        // land in /tmp, but the user's own configuration folder, made private to the user.
        pasta = QString::fromStdString(ProtecaoSenhas::ArquivoChavePadrao().parent_path().string());
        QDir().mkpath(pasta);
        QFile::setPermissions(
            pasta, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QString nome = QStringLiteral("tracora-%1").arg(static_cast<qulonglong>(::getuid()));
    return pasta + QLatin1Char('/') + nome;
#endif
}

InstanciaUnica::InstanciaUnica(QString nome, QObject* pai) : QObject(pai), nome_(std::move(nome)) {
    // Only the same user may knock.
    servidor_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&servidor_, &QLocalServer::newConnection, this, &InstanciaUnica::AoConectar);
}

InstanciaUnica::~InstanciaUnica() {
    servidor_.close();
}

bool InstanciaUnica::OutraCopiaResponde() const {
    QLocalSocket socket;
    socket.connectToServer(nome_);
    const bool responde = socket.waitForConnected(kEsperaMs);
    socket.abort();
    return responde;
}

bool InstanciaUnica::Reivindicar() {
    if (servidor_.isListening()) return true;
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
        if (OutraCopiaResponde()) return false;
        QLocalServer::removeServer(nome_);  // a socket file nobody answers on
        if (servidor_.listen(nome_)) return true;
        // Another copy may have started between the check and the listen: ask again.
    }
    return false;
}

bool InstanciaUnica::PedirAtivacao() {
    QLocalSocket socket;
    socket.connectToServer(nome_);
    if (!socket.waitForConnected(kEsperaMs)) return false;
    socket.write(kPedidoMostrar);
    const bool enviado = socket.waitForBytesWritten(kEsperaMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kEsperaMs);
    return enviado;
}

void InstanciaUnica::AoConectar() {
    while (QLocalSocket* socket = servidor_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Whatever else a caller sends is read and dropped; only the one request counts.
            while (socket->canReadLine())
                if (socket->readLine() == kPedidoMostrar) emit AtivacaoPedida();
            if (socket->bytesAvailable() > 64) socket->abort();
        });
    }
}

}  // namespace tracora
