/*
 * Builds the engine's parts around one set of live settings and one observer, and carries out the
 * commands on them. Transfers go through ciclo_, the support e-mail through suporte_, and both
 * take their turn from operacao_, which also holds the countdown still while one runs. Login
 * changes go through login_, which calls back into ReiniciarDados to empty the record sets and
 * restart the countdown. CarregarConfiguracoes has to come first for the commands to see the
 * stored settings.
 */
#include "app/programa.h"

#include "common/texto.h"
#include "transfer/envio_ftp.h"

namespace tracora {

namespace {

constexpr std::string_view kTituloAtencao = "Tracora - Atenção"_cp;
constexpr std::string_view kTituloManutencao = "Tracora - Manutenção"_cp;
constexpr std::string_view kPerguntaSuporte =
    "Deseja compactar os arquivos e enviá-los \rpor e-mail para o Suporte Técnico da Ostrel ?"_cp;
constexpr std::string_view kSemRemetente =
    "É necessário informar o email nas configurações do programa"_cp;
constexpr std::string_view kFalhaCompactar =
    "Não foi possível compactar os arquivos para o Suporte Técnico:\r"_cp;
constexpr std::string_view kEnviandoSuporte = "Aguarde, enviando e-mail...";
constexpr std::string_view kSuporteEnviado = "E-mail enviado com sucesso!";
// Without it the label would keep saying that the e-mail is on its way.
constexpr std::string_view kSuporteNaoEnviado =
    "O e-mail para o Suporte Técnico não foi enviado."_cp;

}  // namespace

// Members are built in the order the class declares them, not the order written here. ambiente_
// comes first because the parameter is moved from and the others read the member; copias_ must
// precede login_ and operacao_, which ask it for the working folder. ciclo_ keeps references to
// its neighbours, so it is declared after them.
Programa::Programa(AmbientePrograma ambiente)
    : ambiente_(std::move(ambiente)),
      protecao_(ambiente_.arquivoChave.empty() ? ProtecaoSenhas::ArquivoChavePadrao()
                                               : ambiente_.arquivoChave),
      painel_([pasta = ambiente_.pastaPrograma] { return LerFonteDados(pasta); },
              ambiente_.observador),
      copias_(ambiente_.pastaDados.empty() ? ambiente_.pastaPrograma : ambiente_.pastaDados,
              ajustes_, ambiente_.observador),
      contagem_(ambiente_.observador),
      login_(
          painel_, ajustes_, [this] { return ReiniciarDados(); },
          ambiente_.simular ? std::filesystem::path() : copias_.PastaTrabalho(), ambiente_.relogio,
          ambiente_.identidade),
      operacao_(copias_.PastaTrabalho()),
      ciclo_({ajustes_, ambiente_.observador, ambiente_.conexao, ambiente_.relogio,
              ambiente_.identidade, painel_, login_, copias_, temporario_, tracora_, operacao_,
              ambiente_.simular, ambiente_.tempoLimiteCiclo}),
      suporte_({ajustes_, ambiente_.observador, ambiente_.conexao, ambiente_.relogio,
                ambiente_.identidade, copias_}) {}

std::vector<std::string> Programa::CarregarConfiguracoes() {
    ConfiguracoesCarregadas carregadas =
        tracora::CarregarConfiguracoes(ambiente_.pastaPrograma, protecao_);
    ajustes_.Alterar([&](Configuracoes& c) { c = std::move(carregadas.valores); });
    MostrarSituacaoGravada();  // what the last run left: the tray and the Dados page show it
    return carregadas.avisos;
}

Esperado<> Programa::GravarConfiguracoes() {
    return tracora::GravarConfiguracoes(ambiente_.pastaPrograma, ajustes_.Ler(), protecao_);
}

bool Programa::AguardarInternet(std::stop_token parada) {
    // The connection is tested before the first wait, so an online machine gets true at once, even
    // with a stop already requested.
    while (!ambiente_.conexao.Conectado())
        if (!Aguardar(parada)) return false;
    return true;
}

// Reconnecting comes first: when it fails, the record sets, the page and the countdown stay as
// they were. A missing interval is noticed only after the sets are emptied, and the countdown then
// keeps its old interval.
bool Programa::ReiniciarDados() {
    if (!painel_.Reconectar()) return false;
    temporario_.Esvaziar();
    tracora_.Esvaziar();
    ambiente_.observador.MostrarPaginaDados();
    const int minutos = ajustes_.Ler().MinutosIntervalo();
    if (minutos <= 0) return false;  // no interval entry selected
    // Widened before multiplying, so the product is computed in 64 bits; 15 minutes give 900000
    // ms.
    contagem_.Reiniciar(static_cast<std::int64_t>(minutos) * 60000);
    return true;
}

bool Programa::AguardarReinicio(std::stop_token parada) {
    return login_.AguardarReinicio(parada);  // the same wait as a click's, logged the same way
}

bool Programa::AlternarConexao(std::stop_token parada) {
    return login_.Alternar(parada);
}

ResultadoCiclo Programa::Enviar(std::stop_token parada) {
    ResultadoCiclo r = ciclo_.Enviar(parada);
    // A result without a recorded state leaves the tooltip's last success as it was. A recorded
    // state with no success yet gives an empty text, which removes that line from the tooltip.
    if (r.estado) contagem_.DefinirUltimoSucesso(TextoMomentoIso(r.estado->ultimoSucesso));
    return r;
}

void Programa::MostrarSituacaoGravada() {
    // A preview neither reads nor shows the recorded state.
    if (ambiente_.simular) return;
    const auto ciclo = EstadoTransferencia::Ler(copias_.PastaTrabalho()).Ciclo();
    if (!ciclo) return;
    const std::string sucesso = TextoMomentoIso(ciclo->ultimoSucesso);
    contagem_.DefinirUltimoSucesso(sucesso);
    ambiente_.observador.SituacaoCiclo(sucesso, ciclo->desfecho == kDesfechoFalha);
}

bool Programa::PassoContagem() {
    // The order matters: while an operation runs, Passo is not called, so no second is counted. A
    // countdown with 40 seconds left still has 40 when the operation ends.
    return !operacao_.Ocupada() && contagem_.Passo();
}

DesfechoSuporte Programa::EnviarSuporte(std::stop_token parada) {
    // The turn is held until the function returns, through packing, mailing and the login changes.
    // The archiver check and the question come before the buttons are disabled, so those early
    // returns have nothing to restore.
    const OperacaoUnica::Vez vez(operacao_, Operacao::Suporte);
    if (!vez) return DesfechoSuporte::Ignorado;
    Observador& o = ambiente_.observador;
    const std::optional<Arquivador> arquivador = LocalizarArquivador(ambiente_.caminhoBusca);
    if (!arquivador) {
        o.Mensagem(kTituloAtencao, TextoSemArquivador(), Icone::Erro);
        return DesfechoSuporte::SemArquivador;
    }
    if (!o.Pergunta(kTituloManutencao, kPerguntaSuporte)) return DesfechoSuporte::Recusado;

    for (const Controle c : {Controle::Enviar, Controle::Suporte, Controle::Sair})
        o.Habilitar(c, false);
    // Buttons, countdown and gauges come back on every path from here on.
    struct Restaurar {
        Observador& o;
        ~Restaurar() {
            o.Temporizador(true);
            for (const Controle c :
                 {Controle::Enviar, Controle::Conectar, Controle::Suporte, Controle::Sair})
                o.Habilitar(c, true);
            for (const Medidor m :
                 {Medidor::Espera, Medidor::Copia, Medidor::Preparacao, Medidor::Transferencia})
                o.DefinirPosicao(m, 0);
            o.DefinirRotulo(Rotulo::Contador, "0");
        }
    } restaurar{o};

    try {
        suporte_.CompactarArquivos(*arquivador, parada);
    } catch (const std::exception& erro) {
        o.Mensagem(kTituloAtencao, std::string(kFalhaCompactar) + TextoErro(erro), Icone::Erro);
        return DesfechoSuporte::Erro;
    }
    // A stop requested while packing ends the click here, before any log-out or e-mail.
    if (parada.stop_requested()) return DesfechoSuporte::Interrompido;
    return MandarPacoteSuporte(arquivador->tipo, parada);
}

DesfechoSuporte Programa::MandarPacoteSuporte(TipoArquivador tipo, std::stop_token parada) {
    Observador& o = ambiente_.observador;
    // Logged out while the e-mail goes out; logged in afterwards, also when logged out before.
    if (painel_.Logado() && !login_.Alternar(parada)) return DesfechoSuporte::Interrompido;
    // Stays the outcome when no archive is found; the label is then left alone, but the login
    // below still takes place.
    DesfechoSuporte desfecho = DesfechoSuporte::SemArquivo;
    std::error_code ec;
    // The error_code form does not throw: a path that cannot be examined counts as no archive. An
    // exception here would skip the login at the end, since the caller's try block covers only the
    // packing.
    if (std::filesystem::exists(suporte_.Arquivo(tipo), ec)) {
        o.DefinirRotulo(Rotulo::UltimaAtualizacao, kEnviandoSuporte);
        if (ajustes_.Ler().contaEmail.empty()) {
            o.Mensagem(kTituloAtencao, kSemRemetente, Icone::Erro);
            desfecho = DesfechoSuporte::SemRemetente;
        } else if (suporte_.EnviarEmailSuporte(tipo)) {
            o.DefinirRotulo(Rotulo::UltimaAtualizacao, kSuporteEnviado);
            o.DefinirPosicao(Medidor::Transferencia, 0);
            desfecho = DesfechoSuporte::Enviado;
        } else {
            desfecho = DesfechoSuporte::NaoEnviado;
        }
        if (desfecho != DesfechoSuporte::Enviado)
            o.DefinirRotulo(Rotulo::UltimaAtualizacao, kSuporteNaoEnviado);
    }
    // Reached after every mail outcome, failures included. When the login gives up, Interrompido
    // replaces the outcome, also for an e-mail that has already gone out.
    if (!painel_.Logado() && !login_.Alternar(parada)) return DesfechoSuporte::Interrompido;
    return desfecho;
}

bool Programa::TestarConexaoFtp() {
    // Only success or failure is kept from the test; the same flag picks both the text and the
    // icon of the box.
    const bool conectou = TestarConexaoFTP(ajustes_.Ler()).Ok();
    ambiente_.observador.Mensagem(kTituloAtencao, TextoTesteFtp(conectou),
                                  conectou ? Icone::Informacao : Icone::Erro);
    return conectou;
}

// The panel and the tables are closed whether or not the turn is free; only the deletion needs it.
// The tables are closed first so that this object no longer has them open when their files are
// deleted.
void Programa::Sair() {
    painel_.Fechar();
    copias_.FecharTabelas();
    // A copy of the program still working in the folder (a scheduled transfer) cleans up itself.
    const OperacaoUnica::Vez vez(operacao_, Operacao::Saida);
    if (vez) copias_.LimparArquivosTemporarios();
}

}  // namespace tracora
