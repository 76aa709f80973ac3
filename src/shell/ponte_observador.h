// The observer the core reports to, turned into updates of the main window.
//
// The core calls it from the worker thread. Every update is queued to the window's thread in the
// order the core made it. A message box or a question holds the worker until the user has
// answered (or the program is ending), as the core expects; the window's thread never waits.
#pragma once

#include <QList>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "common/linha_cliente.h"
#include "common/observador.h"
#include "shell/grade_clientes.h"

namespace tracora {

class TfrmTracora;

class PonteObservador final : public Observador {
  public:
    // `encerramento` is the program's end: a box still open then stops holding the worker.
    explicit PonteObservador(std::stop_token encerramento);

    // The window the updates go to; null once it is going away (after the worker has ended).
    void DefinirJanela(TfrmTracora* janela);
    // The client list as the control panel holds it; read only on the worker thread, the one that
    // changes it.
    void DefinirFonteClientes(std::function<const std::vector<LinhaCliente>&()> fonte);
    // On the worker thread: sends the client list to the grid when it changed since last sent.
    void SincronizarClientes();
    // While a transfer runs, the Enviar button stays disabled even where the login inside it
    // enables the button; the last state asked for is applied when the transfer has ended.
    void SegurarEnviar(bool segurar);

    void DefinirRotulo(Rotulo rotulo, std::string_view texto) override;
    void DefinirMaximo(Medidor medidor, std::int64_t valor) override;
    void DefinirPosicao(Medidor medidor, std::int64_t valor) override;
    void Habilitar(Controle controle, bool habilitado) override;
    void DefinirLegenda(Controle controle, std::string_view texto) override;
    void Temporizador(bool ativo) override;
    void MostrarPaginaDados() override;
    void ClienteAtual(std::size_t linha) override;
    void Mensagem(std::string_view titulo, std::string_view texto, Icone icone) override;
    bool Pergunta(std::string_view titulo, std::string_view texto) override;
    void DicaBandeja(std::string_view texto) override;
    void SituacaoCiclo(std::string_view ultimoSucesso, bool falhou) override;
    void Balao(std::string_view titulo, std::string_view texto, Icone icone) override;

  private:
    void Postar(std::function<void(TfrmTracora&)> atualizacao);
    bool Caixa(std::string_view titulo, std::string_view texto, Icone icone, bool pergunta);

    std::stop_token encerramento_;
    std::mutex mutex_;
    TfrmTracora* janela_ = nullptr;
    std::function<const std::vector<LinhaCliente>&()> fonteClientes_;
    QList<LinhaGrade> clientesEnviados_;
    bool listaEnviada_ = false;
    bool segurarEnviar_ = false;
    std::optional<bool> enviarPendente_;
};

}  // namespace tracora
