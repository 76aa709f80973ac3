// The Conectar button: a click logs the broker in when the caption reads "&Conectar" and out
// otherwise, after the connection has been reset.
#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>

#include "common/calendar.h"
#include "common/system_info.h"
#include "controlpanel/painel.h"
#include "settings/settings.h"

namespace tracora {

class AlternadorLogin {
  public:
    // `reiniciarDados` is ReiniciarDados: reconnect, reset the record sets and the countdown;
    // true when all of it worked. The login failure line goes to the log of `pastaTrabalho`;
    // an empty path (a preview) logs nothing.
    AlternadorLogin(PainelControle& painel, const Ajustes& ajustes,
                    std::function<bool()> reiniciarDados, std::filesystem::path pastaTrabalho,
                    const Relogio& relogio, Identidade identidade);

    // One click. First runs ReiniciarDados until it succeeds, once a second; a stop request
    // ends that wait and the click with false, having done nothing else. True otherwise.
    bool spdConectarClick(std::stop_token parada);

  private:
    bool AguardarReinicio(std::stop_token parada);
    void Sair();
    void Entrar();
    void Agendar(bool ativo);

    PainelControle& painel_;
    const Ajustes& ajustes_;
    std::function<bool()> reiniciarDados_;
    std::filesystem::path pastaTrabalho_;
    const Relogio& relogio_;
    Identidade identidade_;
};

}  // namespace tracora
