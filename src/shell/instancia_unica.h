// Only one copy of the program per user: the first copy listens on a local socket named after the
// user; a later copy finds it there and asks it to show its window.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace tracora {

class InstanciaUnica : public QObject {
    Q_OBJECT
  public:
    // "tracora-<uid>" in the user's runtime folder: one name per user, so that two users of one
    // machine each run their copy.
    static QString NomePadrao();

    explicit InstanciaUnica(QString nome, QObject* pai = nullptr);
    ~InstanciaUnica() override;

    // True when this copy is the first: it now listens. False when another copy answers. A socket
    // file that nobody answers on (left by a copy that crashed) is removed and taken over.
    bool Reivindicar();
    // From a later copy: asks the first copy to show its window. False when no copy answered.
    bool PedirAtivacao();

    const QString& Nome() const { return nome_; }

  signals:
    // A later copy asked this one to show itself.
    void AtivacaoPedida();

  private:
    bool OutraCopiaResponde() const;
    void AoConectar();

    QString nome_;
    QLocalServer servidor_;
};

}  // namespace tracora
