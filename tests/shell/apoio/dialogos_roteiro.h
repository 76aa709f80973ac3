// A person at the boxes: the stand-in for what a desktop test cannot have for real (the online
// check and the clock are in support/fakes.h).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "shell/dialogos.h"

namespace tracora::teste {

struct CaixaVista {
    QString titulo;
    QString texto;
    Icone icone;
    bool pergunta;
    bool semJanela;  // shown without the main window as its parent
};

// Writes down every box and answers it at once with OK, or keeps it open while `segurar` is set.
class DialogosRoteiro final : public Dialogos {
  public:
    void Caixa(QWidget* pai, const QString& titulo, const QString& texto, Icone icone,
               bool pergunta, Resposta resposta) override;
    void EscolherPasta(QWidget* pai, const QString& titulo, Pasta escolhida) override;
    void FecharTodos() override;
    // Answers every box kept open (OK / Yes).
    void Responder();

    QList<CaixaVista> caixas;
    bool segurar = false;
    int abertas() const { return static_cast<int>(pendentes_.size()); }
    int fechadasPeloPrograma = 0;  // boxes FecharTodos closed
    // The folder browser: its title, and the folder the "user" picks (empty: cancels).
    QStringList titulosPasta;
    QString pastaEscolhida;

  private:
    QList<Resposta> pendentes_;
};

}  // namespace tracora::teste
