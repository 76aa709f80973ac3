// The one thread that runs the engine's commands, one at a time, so that the window never waits
// for the network, the database or the tables.
//
// The commands are the buttons of the main window and the start of the program. A stop request
// (the program is ending) ends the waits for the Internet and the control panel at once and a
// transfer at its next safe point; the engine itself closes what the transfer opened. Only then
// does the thread close the connection and the working copies, and say it has ended.
#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>

namespace tracora {

class Programa;
class PonteObservador;

class Trabalhador : public QObject {
    Q_OBJECT
  public:
    enum class Comando {
        AguardarInternet,  // the start: waits until the machine is online, then Online()
        Iniciar,           // the start after the window is ready: reconnect, Conectar, Enviar
        Conectar,          // spdConectarClick
        Enviar,            // spdEnviarClick
        Suporte,           // spdSuporteClick: the support package
        TestarFtp,         // spdTestarConexaoClick: a connection to the FTP server
    };
    Q_ENUM(Comando)

    Trabalhador(Programa& programa, PonteObservador& ponte, std::stop_source encerramento);
    ~Trabalhador() override;

    // Queues a command. An Enviar while a transfer runs or another Enviar waits does nothing; nor
    // does a Suporte or a TestarFtp while another of the same waits (the engine itself refuses a
    // Suporte during a transfer). A TestarFtp posted during a transfer runs after it.
    void Postar(Comando comando);
    // Ends the program's work: see the top of this file. Encerrado() follows.
    void Encerrar();
    bool Encerrando() const { return encerramento_.stop_requested(); }

  signals:
    // From the worker thread (so connect with a queued or automatic connection).
    void Online();
    void Concluido(tracora::Trabalhador::Comando comando);
    void FtpTestado(bool conectou);
    void Encerrado();

  private:
    void Laco();
    void Executar(Comando comando);
    void Transferir();

    Programa& programa_;
    PonteObservador& ponte_;
    std::stop_source encerramento_;
    std::mutex mutex_;
    std::condition_variable_any cv_;
    std::deque<Comando> fila_;
    bool enviando_ = false;  // an Enviar (or the start's first transfer) is running
    std::thread thread_;
};

}  // namespace tracora
