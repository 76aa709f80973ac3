#include "app/programa.h"

namespace tracora {

Programa::Programa(AmbientePrograma ambiente)
    : ambiente_(std::move(ambiente)),
      protecao_(ambiente_.arquivoChave.empty() ? ProtecaoSenhas::ArquivoChavePadrao() : ambiente_.arquivoChave),
      painel_([pasta = ambiente_.pastaPrograma] { return LerFonteDados(pasta); }, ambiente_.observador),
      copias_(ambiente_.pastaPrograma, ajustes_, ambiente_.observador),
      contagem_(ambiente_.observador),
      login_(painel_, ajustes_, [this] { return ReiniciarDados(); }, copias_.PastaTrabalho(), ambiente_.relogio,
             ambiente_.identidade),
      ciclo_({ajustes_, ambiente_.observador, ambiente_.conexao, ambiente_.relogio, ambiente_.identidade, painel_,
              login_, copias_, temporario_, tracora_, ambiente_.simular}) {}

std::vector<std::string> Programa::CarregarConfiguracoes() {
    ConfiguracoesCarregadas carregadas = tracora::CarregarConfiguracoes(ambiente_.pastaPrograma, protecao_);
    ajustes_.Alterar([&](Configuracoes& c) { c = std::move(carregadas.valores); });
    return carregadas.avisos;
}

std::string Programa::GravarConfiguracoes() {
    const ResultadoGravacao r = tracora::GravarConfiguracoes(ambiente_.pastaPrograma, ajustes_.Ler(), protecao_);
    return r.ok ? std::string() : r.motivo;
}

bool Programa::AguardarInternet(std::stop_token parada) {
    while (!ambiente_.conexao.Conectado())
        if (!Aguardar(parada)) return false;
    return true;
}

bool Programa::ReiniciarDados() {
    if (!painel_.Reconectar()) return false;
    temporario_.Esvaziar();
    tracora_.Esvaziar();
    ambiente_.observador.MostrarPaginaDados();
    const int minutos = ajustes_.Ler().MinutosIntervalo();
    if (minutos <= 0) return false;  // no interval entry selected
    contagem_.Reiniciar(static_cast<std::int64_t>(minutos) * 60000);
    return true;
}

bool Programa::AguardarReinicio(std::stop_token parada) {
    while (!ReiniciarDados())
        if (!Aguardar(parada)) return false;
    return true;
}

bool Programa::spdConectarClick(std::stop_token parada) { return login_.spdConectarClick(parada); }

ResultadoCiclo Programa::spdEnviarClick(std::stop_token parada) { return ciclo_.spdEnviarClick(parada); }

bool Programa::TimerBarraTimer() { return !ciclo_.EmCiclo() && contagem_.TimerBarraTimer(); }

void Programa::spdSairClick() {
    painel_.Fechar();
    copias_.FecharTabelas();
    copias_.LimparArquivosTemporarios();
}

}  // namespace tracora
