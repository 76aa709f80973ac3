#include "shell/fila_baloes.h"

namespace tracora {

FilaBaloes::FilaBaloes(std::function<void(const PedidoBalao&)> mostrar, QObject* pai)
    : QObject(pai), mostrar_(std::move(mostrar)) {
    duracao_.setSingleShot(true);
    duracao_.setInterval(kDuracaoMs);
    connect(&duracao_, &QTimer::timeout, this, &FilaBaloes::Proximo);
}

void FilaBaloes::Pedir(PedidoBalao balao) {
    espera_.push_back(std::move(balao));
    if (!Mostrando()) Proximo();
}

void FilaBaloes::Encerrado() {
    Proximo();
}

void FilaBaloes::Esvaziar() {
    espera_.clear();
    duracao_.stop();
}

void FilaBaloes::Proximo() {
    duracao_.stop();
    if (espera_.empty()) return;
    const PedidoBalao balao = std::move(espera_.front());
    espera_.pop_front();
    duracao_.start();
    if (mostrar_) mostrar_(balao);
}

}  // namespace tracora
