// The Conectar button: a click logs the broker in when the caption reads "&Conectar" and out
// otherwise, after the connection has been reset.
#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "common/calendario.h"
#include "common/identidade.h"
#include "controlpanel/painel_controle.h"
#include "settings/configuracoes.h"

namespace tracora {

class AlternadorLogin {
  public:
    // `reiniciarDados` is ReiniciarDados: reconnect, reset the record sets and the countdown;
    // true when all of it worked. The login failure line goes to the log of `pastaTrabalho`;
    // an empty path (a preview) logs nothing. The panel's database errors go to the same log, each
    // with the driver's reason: the client list's through the panel, set up here.
    AlternadorLogin(PainelControle& painel, const ConfiguracoesAtuais& ajustes,
                    std::function<bool()> reiniciarDados, std::filesystem::path pastaTrabalho,
                    const Relogio& relogio, Identidade identidade);
    ~AlternadorLogin();
    AlternadorLogin(const AlternadorLogin&) = delete;
    AlternadorLogin& operator=(const AlternadorLogin&) = delete;

    // What the Conectar button does. First runs ReiniciarDados until it succeeds, once a second;
    // a stop request ends that wait and the click with false, having done nothing else. True
    // otherwise.
    bool Alternar(std::stop_token parada);

    // ReiniciarDados until it succeeds, once a second; false when stopped. A connection that
    // fails is logged with its reason once, until it works or the reason changes.
    bool AguardarReinicio(std::stop_token parada);

  private:
    void Registrar(const std::vector<std::string>& linhas);
    void Sair();
    void Entrar();
    void Agendar(bool ativo);

    PainelControle& painel_;
    const ConfiguracoesAtuais& ajustes_;
    std::function<bool()> reiniciarDados_;
    std::filesystem::path pastaTrabalho_;
    const Relogio& relogio_;
    Identidade identidade_;
    std::string falhaRegistrada_;  // the connection failure last logged
};

}  // namespace tracora
