// Small stand-ins for what a desktop test cannot have for real: the machine's online state, the
// clock, and a person answering the boxes.
#pragma once

#include <QList>
#include <QString>
#include <atomic>
#include <deque>
#include <initializer_list>
#include <mutex>

#include "common/calendar.h"
#include "common/online.h"
#include "shell/dialogos.h"

namespace tracora::teste {

// Answers the online checks from a script, then with a fixed answer; counts the checks.
class ConexaoRoteiro final : public VerificadorConexao {
public:
    bool Conectado() override;
    void Roteiro(std::initializer_list<bool> respostas, bool depois);
    int Chamadas() const { return chamadas_.load(); }

private:
    std::mutex mutex_;
    std::deque<bool> respostas_;
    bool depois_ = true;
    std::atomic<int> chamadas_{0};
};

// 06/05/2024 07:08:09.
class RelogioFixo final : public Relogio {
public:
    Momento Agora() const override;
};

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
    void Caixa(QWidget* pai, const QString& titulo, const QString& texto, Icone icone, bool pergunta,
               Resposta resposta) override;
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
