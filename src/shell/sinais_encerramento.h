// SIGTERM, SIGINT and SIGHUP (a logout, a service stop, Ctrl+C) end the program the same safe way
// as Sair. The handler only writes a byte to a pipe; the event loop reads it.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace tracora {

class SinaisEncerramento final : public QObject {
    Q_OBJECT
  public:
    explicit SinaisEncerramento(QObject* pai = nullptr);
    ~SinaisEncerramento() override;

  signals:
    void Recebido();

  private:
    std::unique_ptr<QSocketNotifier> notificador_;
};

}  // namespace tracora
