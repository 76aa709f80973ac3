/*
 * Each box is recorded and its callback either runs at once with true or is parked, until
 * Responder answers true or FecharTodos answers false.
 */
#include "apoio/dialogos_roteiro.h"

namespace tracora::teste {

void DialogosRoteiro::Caixa(QWidget* pai, const QString& titulo, const QString& texto, Icone icone,
                            bool pergunta, Resposta resposta) {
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
    // Emptying the list first lets a callback open another held box without changing the list
    // being walked; that box stays pending.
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
