// One run of the desktop program in a test: the real program block, window, worker and engine,
// with the stand-ins for the online check, the clock and the boxes, and a log of what the window
// showed, in order.
#pragma once

#include <QStringList>
#include <memory>
#include <optional>

#include "apoio/dialogos_roteiro.h"
#include "apoio/instalacao.h"
#include "shell/aplicativo.h"
#include "shell/janela_tracora.h"
#include "shell/trabalhador.h"
#include "support/fakes.h"

namespace tracora::teste {

inline constexpr int kEsperaMs = 120000;  // generous: the sanitizers make the engine slow

class ProgramaTeste {
  public:
    // `nomeInstancia` empty: one of its own, so that tests do not see each other.
    explicit ProgramaTeste(const Instalacao& instalacao, QString nomeInstancia = {},
                           std::optional<bool> bandeja = true);
    ~ProgramaTeste();

    bool Iniciar();
    // Waits for the window to be prepared and the start's login (and first transfer) to end.
    [[nodiscard]] bool EsperarInicio();
    // Iniciar, then EsperarInicio: the start most tests need.
    [[nodiscard]] bool IniciarEEsperar() { return Iniciar() && EsperarInicio(); }
    [[nodiscard]] bool EsperarComando(Trabalhador::Comando comando, int vezes = 1);
    [[nodiscard]] bool Esperar(const QString& evento);
    // Sair, and waits for the end.
    [[nodiscard]] bool Encerrar();

    TfrmTracora& J() const { return *app->frmTracora(); }
    Programa& P() const { return *app->Motor(); }
    // The texts a label was given, in order.
    QStringList Rotulos(Rotulo rotulo) const;
    int Contar(const QString& evento) const { return static_cast<int>(eventos.count(evento)); }

    DialogosRoteiro dialogos;
    ConexaoSimulada conexao;
    RelogioFixo relogio{Momento{*Data::DeAmd(2024, 5, 6), 7, 8, 9}};
    // "preparada", "comando N", "encerrado", "rotulo N texto", "balao titulo|texto|icone".
    QStringList eventos;
    std::unique_ptr<AplicativoTracora> app;  // last: it goes first, before what it uses
};

}  // namespace tracora::teste
