/*
 * Postar filters and queues commands from other threads; Laco takes them one by one and Executar
 * runs them on the worker thread. mutex_ guards the queue and enviando_, and is free while a
 * command runs, so posting does not wait for it. Encerrar empties the queue and requests the stop,
 * after which Laco calls Sair and emits Encerrado.
 */
#include "shell/trabalhador.h"

#include <algorithm>
#include <exception>

#include "app/programa.h"
#include "common/texto.h"
#include "shell/ponte_observador.h"

namespace tracora {

Trabalhador::Trabalhador(Programa& programa, PonteObservador& ponte, std::stop_source encerramento)
    : programa_(programa), ponte_(ponte), encerramento_(std::move(encerramento)) {
    thread_ = std::thread([this] { Laco(); });
}

Trabalhador::~Trabalhador() {
    Encerrar();
    if (thread_.joinable()) thread_.join();
}

// An Enviar is refused rather than queued behind a running one, so a second click does not start a
// second transfer.
void Trabalhador::Postar(Comando comando) {
    {
        std::lock_guard trava(mutex_);
        if (encerramento_.stop_requested()) return;
        if (comando == Comando::Enviar &&
            (enviando_ || programa_.EmCiclo() ||
             std::ranges::find(fila_, Comando::Enviar) != fila_.end()))
            return;
        if ((comando == Comando::Suporte || comando == Comando::TestarFtp) &&
            std::ranges::find(fila_, comando) != fila_.end())
            return;
        fila_.push_back(comando);
    }
    cv_.notify_all();
}

void Trabalhador::Encerrar() {
    {
        std::lock_guard trava(mutex_);
        // The wait in Laco still returns true after a stop while commands are queued, so the
        // waiting ones are dropped here instead of run.
        fila_.clear();
    }
    encerramento_.request_stop();
    cv_.notify_all();
}

void Trabalhador::Laco() {
    const std::stop_token parada = encerramento_.get_token();
    for (;;) {
        Comando comando;
        {
            std::unique_lock trava(mutex_);
            if (!cv_.wait(trava, parada, [this] { return !fila_.empty(); })) break;
            comando = fila_.front();
            fila_.pop_front();
            // Set under the same lock as the pop, so Postar finds the Enviar either in the queue
            // or marked as running. Iniciar counts for its whole length, even when its settings
            // ask for no transfer.
            enviando_ = comando == Comando::Enviar || comando == Comando::Iniciar;
        }
        Executar(comando);
        {
            std::lock_guard trava(mutex_);
            enviando_ = false;
        }
        // Emitted after enviando_ is cleared, so a slot that posts Enviar in response is not
        // refused on its account.
        emit Concluido(comando);
    }
    try {
        programa_.Sair();
    } catch (const std::exception&) {
        // Ending anyway: the next start cleans the working folder again.
    }
    emit Encerrado();
}

// The guard releases the button even when Enviar throws, and does so before Executar's handler
// shows the error box, which holds the worker until answered.
void Trabalhador::Transferir() {
    // While the transfer runs its login may enable Enviar; the button stays disabled until the end.
    struct Segurar {
        PonteObservador& ponte;
        explicit Segurar(PonteObservador& p) : ponte(p) { ponte.SegurarEnviar(true); }
        ~Segurar() { ponte.SegurarEnviar(false); }
    } segurar(ponte_);
    programa_.Enviar(encerramento_.get_token());
}

void Trabalhador::Executar(Comando comando) {
    const std::stop_token parada = encerramento_.get_token();
    try {
        switch (comando) {
            case Comando::AguardarInternet:
                if (programa_.AguardarInternet(parada)) emit Online();
                break;
            case Comando::Iniciar:
                // A false result abandons the rest of the start, but the break leaves only the
                // switch.
                if (!programa_.AguardarReinicio(parada)) break;
                ponte_.SincronizarClientes();
                if (!programa_.AlternarConexao(parada)) break;
                ponte_.SincronizarClientes();
                // A performed click: the transfer runs even when the login left Enviar disabled.
                if (programa_.Configuracao().Ler().enviarInicio && !parada.stop_requested())
                    Transferir();
                break;
            case Comando::Conectar:
                programa_.AlternarConexao(parada);
                break;
            case Comando::Enviar:
                Transferir();
                break;
            case Comando::Suporte:
                programa_.EnviarSuporte(parada);
                break;
            case Comando::TestarFtp:
                emit FtpTestado(programa_.TestarConexaoFtp());
                break;
        }
    } catch (const std::exception& erro) {
        // An error no step handled: told in the program's own box, and the program goes on.
        ponte_.Mensagem("Tracora", TextoErro(erro), Icone::Erro);
    }
    // Reached after errors and early breaks too, so the grid follows whatever the command changed
    // in the list.
    ponte_.SincronizarClientes();
}

}  // namespace tracora
