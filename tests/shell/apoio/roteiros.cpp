/*
 * Answers the online check from a queue, returns a constant time, and records boxes and folder
 * requests, replying to a box at once or holding its reply until Responder or FecharTodos gives
 * it.
 */
#include "apoio/roteiros.h"

namespace tracora::teste {

bool ConexaoRoteiro::Conectado() {
    ++chamadas_;
    // The lock lets a test set a new script while another thread is checking; {false, true} with
    // `depois` false answers false, true, then false from then on.
    std::lock_guard trava(mutex_);
    if (respostas_.empty()) return depois_;
    const bool r = respostas_.front();
    respostas_.pop_front();
    return r;
}

void ConexaoRoteiro::Roteiro(std::initializer_list<bool> respostas, bool depois) {
    std::lock_guard trava(mutex_);
    respostas_.assign(respostas.begin(), respostas.end());
    depois_ = depois;
}

Momento RelogioFixo::Agora() const {
    return {*Data::DeAmd(2024, 5, 6), 7, 8, 9};
}

void DialogosRoteiro::Caixa(QWidget* pai, const QString& titulo, const QString& texto, Icone icone, bool pergunta,
                            Resposta resposta) {
    caixas.append({titulo, texto, icone, pergunta, pai == nullptr});
    if (segurar) {
        pendentes_.append(std::move(resposta));
        return;
    }
    if (resposta) resposta(true);
}

void DialogosRoteiro::EscolherPasta(QWidget*, const QString& titulo, Pasta escolhida) {
    titulosPasta.append(titulo);
    if (!pastaEscolhida.isEmpty() && escolhida) escolhida(pastaEscolhida);
}

void DialogosRoteiro::FecharTodos() {
    // Emptied before the replies run, so a box opened from a reply joins a fresh list.
    const QList<Resposta> pendentes = std::exchange(pendentes_, {});
    for (const Resposta& r : pendentes) {
        ++fechadasPeloPrograma;
        if (r) r(false);
    }
}

void DialogosRoteiro::Responder() {
    const QList<Resposta> pendentes = std::exchange(pendentes_, {});
    for (const Resposta& r : pendentes)
        if (r) r(true);
}

}  // namespace tracora::teste
