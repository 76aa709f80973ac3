/*
 * Each report becomes a closure that Postar queues to the window's thread, so updates reach the
 * window in the order they were made. Text is converted before queuing, because a string_view may
 * not outlive the call that passed it. mutex_ guards the window pointer, the client list's source
 * and last sent copy, and the held state of Enviar. It is not recursive, so methods let go of it
 * before calling Postar, which locks it again. Caixa is the one path that waits for a reply.
 */
#include "shell/ponte_observador.h"

#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <memory>

#include "shell/janela_tracora.h"
#include "shell/texto_qt.h"

namespace tracora {

PonteObservador::PonteObservador(std::stop_token encerramento)
    : encerramento_(std::move(encerramento)) {}

// After null is set, Postar drops new updates and Caixa answers false without waiting.
void PonteObservador::DefinirJanela(TfrmTracora* janela) {
    std::lock_guard trava(mutex_);
    janela_ = janela;
}

// The source runs while mutex_ is held, so it must not call back into this object. Changing it
// leaves the last sent copy in place: a new source with the same rows sends nothing.
void PonteObservador::DefinirFonteClientes(
    std::function<const std::vector<LinhaCliente>&()> fonte) {
    std::lock_guard trava(mutex_);
    fonteClientes_ = std::move(fonte);
}

void PonteObservador::Postar(std::function<void(TfrmTracora&)> atualizacao) {
    TfrmTracora* janela = nullptr;
    {
        std::lock_guard trava(mutex_);
        janela = janela_;
    }
    // Without a window the update is lost, not kept for a later one.
    if (!janela) return;
    // Queued with the window as context: an update still waiting when the window goes is dropped.
    QMetaObject::invokeMethod(
        janela, [janela, atualizacao = std::move(atualizacao)] { atualizacao(*janela); },
        Qt::QueuedConnection);
}

// Builds the rows in full and compares them with the last sent copy, so frequent calls cost the
// window nothing while the list stands still.
void PonteObservador::SincronizarClientes() {
    QList<LinhaGrade> linhas;
    {
        std::lock_guard trava(mutex_);
        if (!fonteClientes_) return;
        for (const LinhaCliente& c : fonteClientes_())
            linhas.append({ParaQString(LinhaCliente::Texto(c.nome)),
                           ParaQString(LinhaCliente::Texto(c.arquivo)),
                           ParaQString(LinhaCliente::Texto(c.consignatario))});
        // The flag matters for a first list with no rows: it equals the initial empty copy and
        // would otherwise not be sent.
        if (listaEnviada_ && linhas == clientesEnviados_) return;
        clientesEnviados_ = linhas;
        listaEnviada_ = true;
    }
    Postar([linhas](TfrmTracora& j) { j.MostrarClientes(linhas); });
}

void PonteObservador::SegurarEnviar(bool segurar) {
    std::optional<bool> pendente;
    {
        std::lock_guard trava(mutex_);
        segurarEnviar_ = segurar;
        // Taking the pending state also clears it, so a later release does not apply it a second
        // time.
        if (!segurar) pendente = std::exchange(enviarPendente_, std::nullopt);
    }
    if (pendente)
        Postar([v = *pendente](TfrmTracora& j) { j.MostrarHabilitado(Controle::Enviar, v); });
}

void PonteObservador::DefinirRotulo(Rotulo rotulo, std::string_view texto) {
    Postar([rotulo, t = ParaQString(texto)](TfrmTracora& j) { j.MostrarRotulo(rotulo, t); });
}

void PonteObservador::DefinirMaximo(Medidor medidor, std::int64_t valor) {
    Postar([medidor, valor](TfrmTracora& j) { j.MostrarMaximo(medidor, valor); });
}

void PonteObservador::DefinirPosicao(Medidor medidor, std::int64_t valor) {
    Postar([medidor, valor](TfrmTracora& j) { j.MostrarPosicao(medidor, valor); });
}

// While Enviar is held, a request to enable is only stored, but a request to disable is stored and
// also shown at once. For example, true then false during a transfer leaves false pending, and the
// release keeps the button disabled.
void PonteObservador::Habilitar(Controle controle, bool habilitado) {
    if (controle == Controle::Enviar) {
        std::lock_guard trava(mutex_);
        if (segurarEnviar_) {
            enviarPendente_ = habilitado;
            if (habilitado) return;
        }
    }
    Postar([controle, habilitado](TfrmTracora& j) { j.MostrarHabilitado(controle, habilitado); });
}

void PonteObservador::DefinirLegenda(Controle controle, std::string_view texto) {
    // The caption of Conectar changes with the login, and with it the client list.
    if (controle == Controle::Conectar) SincronizarClientes();
    Postar([controle, t = ParaQString(texto)](TfrmTracora& j) { j.MostrarLegenda(controle, t); });
}

void PonteObservador::Temporizador(bool ativo) {
    Postar([ativo](TfrmTracora& j) { j.LigarTemporizador(ativo); });
}

void PonteObservador::MostrarPaginaDados() {
    // Said right after every reconnect, which closes the client list.
    SincronizarClientes();
    Postar([](TfrmTracora& j) { j.MostrarPaginaDados(); });
}

void PonteObservador::ClienteAtual(std::size_t linha) {
    // The rows are queued before the selection, so the row number meets a grid that already holds
    // the current list.
    SincronizarClientes();
    Postar([linha](TfrmTracora& j) { j.MostrarClienteAtual(static_cast<int>(linha)); });
}

// Shows a box and blocks the calling thread for the answer. False stands for No, but also for no
// window, a program that is ending, or a call from the window's own thread.
bool PonteObservador::Caixa(std::string_view titulo, std::string_view texto, Icone icone,
                            bool pergunta) {
    const QString t = ParaQString(titulo);
    const QString m = ParaTela(texto);
    TfrmTracora* janela = nullptr;
    {
        std::lock_guard trava(mutex_);
        janela = janela_;
    }
    if (!janela || encerramento_.stop_requested()) return false;
    // Waiting here would deadlock, since this same thread has to run the box.
    if (QThread::currentThread() == janela->thread()) {
        // Not from the worker: shown, but nobody can wait here for the answer.
        janela->MostrarCaixa(t, m, icone, pergunta, {});
        return false;
    }

    struct Resposta {
        std::mutex mutex;
        std::condition_variable_any cv;
        bool pronta = false, sim = false;
    };
    // Shared with the box's callback: the worker may leave on a stop while the box is still open,
    // and a late answer must still find this memory alive.
    auto resposta = std::make_shared<Resposta>();
    Postar([=](TfrmTracora& j) {
        j.MostrarCaixa(t, m, icone, pergunta, [resposta](bool sim) {
            std::lock_guard trava(resposta->mutex);
            resposta->pronta = true;
            resposta->sim = sim;
            resposta->cv.notify_all();
        });
    });
    std::unique_lock trava(resposta->mutex);
    // Wakes on the answer or on the stop. After a stop without an answer pronta is still false,
    // and the result is false.
    resposta->cv.wait(trava, encerramento_, [&] { return resposta->pronta; });
    return resposta->pronta && resposta->sim;
}

void PonteObservador::Mensagem(std::string_view titulo, std::string_view texto, Icone icone) {
    Caixa(titulo, texto, icone, false);
}

bool PonteObservador::Pergunta(std::string_view titulo, std::string_view texto) {
    return Caixa(titulo, texto, Icone::Pergunta, true);
}

void PonteObservador::DicaBandeja(std::string_view texto) {
    Postar([t = ParaTela(texto)](TfrmTracora& j) { j.MostrarDica(t); });
}

void PonteObservador::SituacaoCiclo(std::string_view ultimoSucesso, bool falhou) {
    Postar(
        [s = ParaQString(ultimoSucesso), falhou](TfrmTracora& j) { j.MostrarSituacao(s, falhou); });
}

void PonteObservador::Balao(std::string_view titulo, std::string_view texto, Icone icone) {
    Postar([ti = ParaQString(titulo), t = ParaTela(texto), icone](TfrmTracora& j) {
        j.MostrarBalao(ti, t, icone);
    });
}

}  // namespace tracora
