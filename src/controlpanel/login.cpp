#include "controlpanel/login.h"

#include <exception>

#include "common/online.h"
#include "common/text.h"
#include "transfer/transfer_log.h"

namespace tracora {

namespace {

constexpr std::string_view kTituloAtencao = "Tracora - Atenção"_cp;
constexpr std::string_view kTituloErro = "Tracora";  // the box of errors no step handles
constexpr std::string_view kCredenciaisInvalidas =
    "Usuário ou Senha inválidos. Verifique as configurações."_cp;

}  // namespace

AlternadorLogin::AlternadorLogin(PainelControle& painel, const Ajustes& ajustes,
                                 std::function<bool()> reiniciarDados,
                                 std::filesystem::path pastaTrabalho, const Relogio& relogio,
                                 Identidade identidade)
    : painel_(painel),
      ajustes_(ajustes),
      reiniciarDados_(std::move(reiniciarDados)),
      pastaTrabalho_(std::move(pastaTrabalho)),
      relogio_(relogio),
      identidade_(std::move(identidade)) {}

bool AlternadorLogin::spdConectarClick(std::stop_token parada) {
    if (!AguardarReinicio(parada)) return false;
    if (painel_.Legenda() != kLegendaConectar)
        Sair();
    else
        Entrar();
    return true;
}

// Without a way out a panel that can never be reached would keep the program from closing.
bool AlternadorLogin::AguardarReinicio(std::stop_token parada) {
    for (;;) {
        if (parada.stop_requested()) return false;
        bool pronto = false;
        try {
            pronto = reiniciarDados_();
        } catch (...) {
            pronto = false;
        }
        if (pronto) return true;
        if (!Aguardar(parada)) return false;
    }
}

void AlternadorLogin::Sair() {
    Observador& observador = painel_.Observer();
    painel_.Fechar();
    observador.Temporizador(false);
    observador.DefinirPosicao(Medidor::Espera, 0);
    painel_.DefinirEstado(EstadoLogin::Desconectado);
    observador.Habilitar(Controle::Enviar, false);
    observador.Habilitar(Controle::PopEnviar, false);
}

void AlternadorLogin::Agendar(bool ativo) {
    Observador& observador = painel_.Observer();
    observador.Temporizador(ativo);
    observador.Habilitar(Controle::Enviar, ativo);
    observador.Habilitar(Controle::PopEnviar, ativo);
}

void AlternadorLogin::Entrar() {
    Observador& observador = painel_.Observer();
    const Configuracoes valores = ajustes_.Ler();
    painel_.FecharDespachante();
    try {
        if (!painel_.AbrirDespachante(valores.usuario, valores.senha)) {
            painel_.DefinirEstado(EstadoLogin::CredenciaisRecusadas);
            observador.Mensagem(kTituloAtencao, kCredenciaisInvalidas, Icone::Erro);
            // The window's Enviar and the countdown stay as they were, but the tray's Enviar
            // comes on: from the tray a transfer can be started, which logs in anew with the
            // settings as corrected meanwhile.
            observador.Habilitar(Controle::PopEnviar, true);
            return;
        }
        painel_.AbrirClientes();  // its own boxes tell what went wrong; the schedule runs anyway
        const EstadoLogin estado = painel_.Estado();
        if (estado != EstadoLogin::Conectado && estado != EstadoLogin::SemClientes)
            painel_.DefinirEstado(EstadoLogin::FalhaConsulta);
        Agendar(true);
        return;
    } catch (const std::exception&) {
    }

    const EstadoLogin estado = painel_.Estado();
    if (estado != EstadoLogin::Conectado && estado != EstadoLogin::SemClientes)
        painel_.DefinirEstado(EstadoLogin::FalhaConsulta);
    // The send cycle retries on schedule, so a log that cannot be written must not stop it.
    if (!pastaTrabalho_.empty()) {
        try {
            EscreverLinhaAvulsa(pastaTrabalho_, relogio_.Agora(), identidade_,
                                linhas_log::FalhaLogin());
        } catch (const std::exception& e) {
            observador.Mensagem(kTituloErro, TextoErro(e), Icone::Erro);
        }
    }
    Agendar(true);
}

}  // namespace tracora
