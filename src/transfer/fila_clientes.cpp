#include "transfer/fila_clientes.h"

#include <algorithm>

namespace tracora {

namespace {
constexpr std::size_t kClientesPorProdutor = 16;
}  // namespace

unsigned ProdutoresPadrao() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

FilaClientes::FilaClientes(std::size_t total, unsigned produtores, PrepararCliente preparar,
                           ConjuntoTracora& tracora, Observador& observador, EscritaLog log)
    : total_(total),
      preparar_(std::move(preparar)),
      tracora_(tracora),
      observador_(observador),
      log_(std::move(log)) {
    const auto threads = static_cast<unsigned>(std::min<std::size_t>(produtores, total));
    if (threads == 0) return;
    // Clients differ in size: with a short window the workers would wait for the calling thread
    // after every large client and again when it moved on. A prepared client is its file's bytes,
    // tens of kilobytes, so a long window costs little memory.
    adiante_ = kClientesPorProdutor * produtores;
    vagas_.resize(adiante_ + 1);  // clients atual_ to atual_ + adiante_
    for (unsigned k = 1; k < threads; ++k)
        conjuntos_.push_back(std::make_unique<ConjuntoTracora>());
    threads_.reserve(threads);
    for (unsigned k = 0; k < threads; ++k) {
        ConjuntoTracora& conjunto = k == 0 ? tracora_ : *conjuntos_[k - 1];
        threads_.emplace_back(
            [this, &conjunto](std::stop_token parada) { Produzir(conjunto, parada); });
    }
}

FilaClientes::~FilaClientes() {
    for (std::jthread& t : threads_) t.request_stop();
    for (std::jthread& t : threads_) t.join();
}

void FilaClientes::Produzir(ConjuntoTracora& tracora, std::stop_token parada) {
    // Nothing leaves this thread: a client's own errors travel with it, anything else stops the
    // queue and reaches the calling thread through Proximo.
    try {
        for (;;) {
            std::size_t indice = 0;
            {
                std::unique_lock trava(mutex_);
                if (!vaga_.wait(trava, parada, [&] {
                        return proximo_ >= total_ || proximo_ <= atual_ + adiante_;
                    }))
                    return;
                if (proximo_ >= total_) return;
                indice = proximo_++;
            }
            ClientePreparado preparado;
            try {
                preparar_(
                    indice, tracora, preparado.saidas,
                    [&preparado](std::string_view linha) { preparado.saidas.Linha(linha); }, parada,
                    preparado);
            } catch (...) {
                if (!preparado.erroSelecao && !preparado.erroLinhas)
                    preparado.erroSelecao = std::current_exception();
            }
            if (parada.stop_requested()) return;  // maybe unfinished, and nobody waits for it
            {
                const std::lock_guard trava(mutex_);
                vagas_[indice % vagas_.size()].emplace(std::move(preparado));
            }
            pronto_.notify_all();
        }
    } catch (...) {
        {
            const std::lock_guard trava(mutex_);
            if (!falha_) falha_ = std::current_exception();
        }
        pronto_.notify_all();
    }
}

ClientePreparado FilaClientes::Proximo(std::size_t indice) {
    if (threads_.empty()) {
        ClientePreparado preparado;
        preparar_(indice, tracora_, observador_, log_, {}, preparado);
        return preparado;
    }
    std::unique_lock trava(mutex_);
    atual_ = indice;
    vaga_.notify_all();
    std::optional<ClientePreparado>& vaga = vagas_[indice % vagas_.size()];
    pronto_.wait(trava, [&] { return vaga.has_value() || falha_; });
    if (!vaga) std::rethrow_exception(falha_);
    ClientePreparado preparado = std::move(*vaga);
    vaga.reset();
    return preparado;
}

}  // namespace tracora
