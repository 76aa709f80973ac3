// What the core tells the person at the desk: labels, gauges, buttons, boxes and balloons.
//
// The core decides every text the user sees; the desktop program only shows it. All texts are
// Windows-1252 bytes. Every method has a neutral default so that a headless caller or a test
// overrides only what it looks at. Calls may come from the thread that runs a transfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tracora {

// The labels of the main window that the core writes.
enum class Rotulo {
    Envio,              // lblEnvio, above the countdown gauge
    Arquivos,           // lblArquivos, above the copy gauge
    Contador,           // lblContador, the process counter of the current client
    UltimaAtualizacao,  // lblUltimaAtualizacao, the outcome of the last transfer
    Permanencia,        // lblPermanencia, the retention rule on the settings page
};

// The four gauges of the Dados page.
enum class Medidor {
    Espera,         // pgbEspera, yellow: the countdown
    Copia,          // pgbCopia, green: copying and cleaning the working copies
    Preparacao,     // pgbPreparacao, blue: records written to the current tracking file
    Transferencia,  // pgbTransferencia, red: clients done, or support e-mail bytes sent
};

// Commands whose enabled state or caption the core changes.
enum class Controle {
    Conectar,   // spdConectar; its caption is the login state
    Enviar,     // spdEnviar
    Suporte,    // spdSuporte
    Sair,       // spdSair
    PopEnviar,  // the tray menu's Enviar
};

enum class Icone { Informacao, Aviso, Erro, Pergunta };

class Observador {
  public:
    virtual ~Observador() = default;

    virtual void DefinirRotulo(Rotulo, std::string_view /*texto*/) {}
    virtual void DefinirMaximo(Medidor, std::int64_t) {}
    virtual void DefinirPosicao(Medidor, std::int64_t) {}
    virtual void Habilitar(Controle, bool) {}
    virtual void DefinirLegenda(Controle, std::string_view) {}
    // Starts or stops the countdown timer TimerBarra.
    virtual void Temporizador(bool /*ativo*/) {}
    // Brings the Dados page to the front.
    virtual void MostrarPaginaDados() {}
    // The client row the transfer works on (0-based), for the grid to follow.
    virtual void ClienteAtual(std::size_t) {}
    // A message box; returns when the user has closed it.
    virtual void Mensagem(std::string_view /*titulo*/, std::string_view /*texto*/, Icone) {}
    // A Yes/No question; true for Yes. Headless callers answer No.
    virtual bool Pergunta(std::string_view /*titulo*/, std::string_view /*texto*/) { return false; }
    // The tray icon's tooltip.
    virtual void DicaBandeja(std::string_view /*texto*/) {}
    // After each cycle: when the last successful transfer was ("dd/mm/yyyy, às HH:mm:ss", empty
    // when none is recorded) and whether the cycle just ended failed.
    virtual void SituacaoCiclo(std::string_view /*ultimoSucesso*/, bool /*falhou*/) {}
    // A tray balloon shown for 5000 ms.
    virtual void Balao(std::string_view /*titulo*/, std::string_view /*texto*/, Icone) {}
};

}  // namespace tracora
