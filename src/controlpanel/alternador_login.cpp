#include "controlpanel/alternador_login.h"

#include <exception>

#include "common/texto.h"
#include "common/verificador_conexao.h"
#include "log/arquivo_log.h"

namespace tracora {

namespace {

constexpr std::string_view kTituloAtencao = "Tracora - Atenção"_cp;
constexpr std::string_view kTituloErro = "Tracora";  // the box of errors no step handles
constexpr std::string_view kCredenciaisInvalidas =
    "Usuário ou Senha inválidos. Verifique as configurações."_cp;

}  // namespace

AlternadorLogin::AlternadorLogin(PainelControle& painel, const ConfiguracoesAtuais& ajustes,
                                 std::function<bool()> reiniciarDados,
                                 std::filesystem::path pastaTrabalho, const Relogio& relogio,
                                 Identidade identidade)
    : painel_(painel),
      ajustes_(ajustes),
      reiniciarDados_(std::move(reiniciarDados)),
      pastaTrabalho_(std::move(pastaTrabalho)),
      relogio_(relogio),
      identidade_(std::move(identidade)) {
    painel_.DefinirRegistro([this](std::string_view motivo) {
        Registrar({linhas_log::FalhaCadastroClientes(), linhas_log::Motivo(motivo)});
    });
}

AlternadorLogin::~AlternadorLogin() {
    painel_.DefinirRegistro({});
}

// The schedule goes on whatever happens to the log, so a log that cannot be written is told in a
// box and nothing more.
void AlternadorLogin::Registrar(const std::vector<std::string>& linhas) {
    if (pastaTrabalho_.empty()) return;
    try {
        ArquivoLog log = ArquivoLog::Abrir(pastaTrabalho_, relogio_.Agora(), identidade_);
        for (const std::string& linha : linhas) log.Escrever(linha);
        log.Fechar();
    } catch (const std::exception& e) {
        painel_.Observer().Mensagem(kTituloErro, TextoErro(e), Icone::Erro);
    }
}

bool AlternadorLogin::Alternar(std::stop_token parada) {
    if (!AguardarReinicio(parada)) return false;
    // The button reads "&Desconectar" only while logged in: it logs out then, in otherwise.
    if (painel_.Logado())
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
        if (pronto) {
            falhaRegistrada_.clear();
            return true;
        }
        // One line per outage, not one a second.
        const std::string& motivo = painel_.ErroConexao();
        if (!motivo.empty() && motivo != falhaRegistrada_) {
            Registrar({linhas_log::FalhaConexaoPainel(), linhas_log::Motivo(motivo)});
            falhaRegistrada_ = motivo;
        }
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
    // The line the broker knows, then the driver's own reason.
    std::vector<std::string> linhas = {linhas_log::FalhaLogin()};
    if (!painel_.UltimoErro().empty()) linhas.push_back(linhas_log::Motivo(painel_.UltimoErro()));
    Registrar(linhas);
    Agendar(true);
}

}  // namespace tracora
