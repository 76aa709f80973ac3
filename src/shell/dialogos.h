// The message boxes and the folder browser. They never block: each one opens, and its answer
// comes back through a callback, so no nested event loop runs on the window's thread. Tests put
// a scripted stand-in in place of the real boxes.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

#include "common/observador.h"

class QDialog;
class QWidget;

namespace tracora {

class Dialogos {
  public:
    using Resposta = std::function<void(bool)>;
    using Pasta = std::function<void(const QString&)>;

    virtual ~Dialogos() = default;
    // A message box with an OK button, or Yes and No when `pergunta`. `resposta` runs once, when
    // the box closes: true for OK and Yes.
    virtual void Caixa(QWidget* pai, const QString& titulo, const QString& texto, Icone icone,
                       bool pergunta, Resposta resposta) = 0;
    // The folder browser; `escolhida` runs only when the user confirmed a folder.
    virtual void EscolherPasta(QWidget* pai, const QString& titulo, Pasta escolhida) = 0;
    // Closes what is still open, each box answered No, so that the program can end.
    virtual void FecharTodos() = 0;
};

class DialogosQt final : public Dialogos {
  public:
    void Caixa(QWidget* pai, const QString& titulo, const QString& texto, Icone icone,
               bool pergunta, Resposta resposta) override;
    void EscolherPasta(QWidget* pai, const QString& titulo, Pasta escolhida) override;
    void FecharTodos() override;

  private:
    QList<QPointer<QDialog>> abertos_;
};

}  // namespace tracora
