#include "app/ciclo_envio.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "aduvix/selecao_montada.h"
#include "common/texto.h"
#include "log/arquivo_log.h"
#include "mail/aviso_falhas.h"
#include "mail/envio_notificacoes.h"
#include "mail/envio_smtp.h"
#include "transfer/arquivo_rastreamento.h"
#include "transfer/exportacao_clientes.h"

namespace tracora {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTituloSucesso = "Tracora atualizado";
constexpr std::string_view kTituloFalha = "Tracora não foi atualizado"_cp;
// Every file reached the server, but the mail server failed and the clients due an e-mail were
// not told; the next transfer tells them.
constexpr std::string_view kErroEmails =
    "Arquivos enviados; erro ao enviar e-mail(s) aos clientes.";

// Alerts go out only with a limit set and an address to send them to.
bool AvisosLigados(const Configuracoes& cfg) {
    return cfg.alertaFalhasSeguidas > 0 && !EnderecoAviso(cfg).empty();
}

// Lines about the working copies, written before a transfer's frame opens.
void Registrar(const PartesCiclo& p, const std::vector<std::string>& linhas) {
    if (p.simular || linhas.empty()) return;  // a preview logs nothing
    try {
        ArquivoLog log =
            ArquivoLog::Abrir(p.copias.PastaTrabalho(), p.relogio.Agora(), p.identidade);
        for (const std::string& linha : linhas) log.Escrever(linha);
    } catch (const std::exception&) {
        // A log that cannot be written (the same full disk) leaves the label and the balloon.
    }
}

}  // namespace

std::string TextoAtualizacao(const Momento& agora) {
    return FormatarData(agora.data) + std::string(", às "_cp) + FormatarHora(agora);
}

std::string TextoMomentoIso(std::string_view iso) {
    if (iso.size() != 19 || iso[4] != '-' || iso[7] != '-' || iso[10] != 'T') return {};
    return std::string(iso.substr(8, 2)) + "/" + std::string(iso.substr(5, 2)) + "/" +
           std::string(iso.substr(0, 4)) + std::string(", às "_cp) + std::string(iso.substr(11));
}

void CicloEnvio::Falhar(ResultadoCiclo& r, std::string_view texto) {
    r.desfecho = DesfechoCiclo::Falha;
    r.texto = std::string(texto);
    p_.observador.DefinirRotulo(Rotulo::UltimaAtualizacao, texto);
    p_.observador.Balao(kTituloFalha, texto, Icone::Erro);
}

ResultadoCiclo CicloEnvio::Enviar(std::stop_token parada) {
    const OperacaoUnica::Vez vez(p_.operacao, Operacao::Envio);
    if (!vez) return {};

    Observador& o = p_.observador;
    // Wait, once a second, until the machine is online.
    for (;;) {
        o.DefinirRotulo(Rotulo::Envio, "Enviando");
        o.MostrarPaginaDados();
        o.Habilitar(Controle::Enviar, false);
        o.Temporizador(false);
        if (p_.conexao.Conectado()) break;
        ++tentativas_;
        o.DefinirRotulo(
            Rotulo::UltimaAtualizacao,
            std::string("Sem conexão ("_cp) + std::to_string(tentativas_) + " Tentativa(s) )");
        if (!Aguardar(parada)) return {DesfechoCiclo::Interrompido, {}};
    }
    tentativas_ = 0;
    for (const Controle c : {Controle::Conectar, Controle::Suporte, Controle::Sair})
        o.Habilitar(c, false);
    const Momento inicio = p_.relogio.Agora();
    const auto partida = std::chrono::steady_clock::now();

    // Every network step has its own time-out, but waits that repeat (the control panel) or many
    // slow steps in a row could still hold the schedule: past the cycle's limit it stops at its
    // next safe point, like a stop request, and counts as a failure.
    const std::chrono::milliseconds limite =
        p_.tempoLimite > std::chrono::milliseconds::zero()
            ? p_.tempoLimite
            : std::chrono::minutes(std::max(0, p_.ajustes.Ler().cicloTempoLimiteMin));
    std::stop_source fimCiclo;
    const std::stop_callback repassar(parada, [&] { fimCiclo.request_stop(); });
    std::atomic<bool> esgotado = false;
    std::jthread vigia;
    if (limite > std::chrono::milliseconds::zero())
        vigia = std::jthread([&fimCiclo, &esgotado, limite](std::stop_token fim) {
            std::mutex m;
            std::condition_variable_any cv;
            std::unique_lock trava(m);
            if (!cv.wait_for(trava, fim, limite, [] { return false; }) && !fim.stop_requested()) {
                esgotado = true;
                fimCiclo.request_stop();
            }
        });

    ResultadoCiclo resultado;
    bool erroNaoTratado = false;
    try {
        resultado = Transferir(fimCiclo.get_token());
    } catch (const std::exception& erro) {
        // An error no step handles ends the transfer, but never the schedule: the clean-up below
        // runs first, so the next countdown tries again even while its box waits for a click.
        resultado = {DesfechoCiclo::Falha, TextoErro(erro)};
        erroNaoTratado = true;
    }
    if (vigia.joinable()) {
        vigia.request_stop();
        vigia.join();
    }
    if (esgotado && !parada.stop_requested() && resultado.desfecho == DesfechoCiclo::Interrompido) {
        const auto minutos = std::chrono::duration_cast<std::chrono::minutes>(limite).count();
        Falhar(resultado, "Tempo limite do envio esgotado.");
        try {
            EscreverLinhaAvulsa(
                p_.copias.PastaTrabalho(), p_.relogio.Agora(), p_.identidade,
                linhas_log::CicloEsgotado(p_.identidade, minutos, p_.relogio.Agora()));
        } catch (const std::exception&) {
            // The log cannot be written: the outcome label and balloon still say it.
        }
    }

    // The end of every cycle that got this far: the schedule and the buttons back, the copies gone.
    o.Temporizador(true);
    for (const Controle c :
         {Controle::Enviar, Controle::Conectar, Controle::Suporte, Controle::Sair})
        o.Habilitar(c, true);
    p_.copias.LimparArquivosTemporarios();
    if (!p_.simular) {
        RegistrarCiclo(resultado, inicio, std::chrono::steady_clock::now() - partida);
        // The program's own stop, not the cycle's: a cycle that ran out of time is just the kind
        // the broker must hear about.
        if (resultado.estado) AvisarFalhas(resultado, parada);
    }
    o.DefinirRotulo(Rotulo::Envio, "Espera para o novo envio");
    if (erroNaoTratado) o.Mensagem("Tracora", resultado.texto, Icone::Erro);
    return resultado;
}

void CicloEnvio::RegistrarCiclo(ResultadoCiclo& r, const Momento& inicio,
                                std::chrono::steady_clock::duration duracao) {
    const fs::path pasta = p_.copias.PastaTrabalho();
    try {
        EstadoTransferencia estado = EstadoTransferencia::Ler(pasta);
        const EstadoCiclo anterior = estado.Ciclo().value_or(EstadoCiclo{});
        EstadoCiclo ciclo;
        ciclo.inicio = MomentoIso(inicio);
        ciclo.texto = r.texto;
        ciclo.clientesExportados = r.clientesExportados;
        ciclo.arquivosEnviados = r.arquivosEnviados;
        ciclo.emailsEnviados = r.emailsEnviados;
        ciclo.duracaoSegundos = std::chrono::duration<double>(duracao).count();
        ciclo.ultimoSucesso = anterior.ultimoSucesso;
        ciclo.falhasSeguidas = anterior.falhasSeguidas;
        ciclo.inicioFalhas = anterior.inicioFalhas;
        ciclo.alertaEnviado = anterior.alertaEnviado;
        switch (r.desfecho) {
            case DesfechoCiclo::Sucesso:
                ciclo.desfecho = kDesfechoSucesso;
                ciclo.ultimoSucesso = ciclo.inicio;
                ciclo.falhasSeguidas = 0;
                // The run of failures is over; only one the broker was alerted about stays, until
                // the e-mail that says so goes out.
                if (!ciclo.alertaEnviado || !AvisosLigados(p_.ajustes.Ler())) {
                    ciclo.inicioFalhas.clear();
                    ciclo.alertaEnviado = false;
                }
                break;
            case DesfechoCiclo::Interrompido:
                // Closing the program is no failure of the transfer: the count stands.
                ciclo.desfecho = kDesfechoInterrompido;
                break;
            default:
                ciclo.desfecho = kDesfechoFalha;
                ++ciclo.falhasSeguidas;
                // A failure while the word of a success after an alert is still owed goes on with
                // the run the broker knows of: no second alert, and its start stays.
                if (ciclo.inicioFalhas.empty()) ciclo.inicioFalhas = ciclo.inicio;
                break;
        }
        estado.DefinirCiclo(ciclo);
        r.estado = ciclo;
        p_.observador.SituacaoCiclo(TextoMomentoIso(ciclo.ultimoSucesso),
                                    ciclo.desfecho == kDesfechoFalha);
        estado.Gravar(true);
    } catch (const std::exception& erro) {
        try {
            EscreverLinhaAvulsa(
                pasta, p_.relogio.Agora(), p_.identidade,
                linhas_log::EstadoNaoGravado(p_.identidade, TextoErro(erro), p_.relogio.Agora()));
        } catch (const std::exception&) {
            // Neither state nor log can be written: the window's outcome still shows.
        }
    }
}

void CicloEnvio::AvisarFalhas(ResultadoCiclo& r, std::stop_token parada) {
    EstadoCiclo& ciclo = *r.estado;
    const Configuracoes cfg = p_.ajustes.Ler();
    if (!AvisosLigados(cfg) || parada.stop_requested()) return;
    const bool alerta = ciclo.desfecho == kDesfechoFalha && !ciclo.alertaEnviado &&
                        ciclo.falhasSeguidas >= cfg.alertaFalhasSeguidas;
    const bool recuperacao = ciclo.desfecho == kDesfechoSucesso && ciclo.alertaEnviado;
    if (!alerta && !recuperacao) return;

    const fs::path pasta = p_.copias.PastaTrabalho();
    const std::string endereco = EnderecoAviso(cfg);
    auto registrar = [&](std::string_view linha) {
        try {
            EscreverLinhaAvulsa(pasta, p_.relogio.Agora(), p_.identidade, linha);
        } catch (const std::exception&) {
            // No log: the state still says whether the e-mail went out.
        }
    };
    try {
        DadosAviso dados{TextoMomentoIso(ciclo.inicioFalhas),
                         ciclo.falhasSeguidas,
                         ciclo.texto,
                         TextoMomentoIso(ciclo.ultimoSucesso),
                         {},
                         p_.identidade};
        if (alerta) {
            try {
                dados.linhasLog = UltimasLinhasLog(pasta, kLinhasLogAviso);
            } catch (const std::exception& erro) {
                dados.linhasLog =
                    std::string("(o log não pôde ser lido: "_cp) + TextoErro(erro) + ")\r\n";
            }
        }
        const Momento agora = p_.relogio.Agora();
        const Esperado<void, ErroSmtp> enviado =
            EnviarMensagem(ContaNotificacao(cfg),
                           alerta ? MensagemAlertaFalhas(cfg, dados, agora)
                                  : MensagemRecuperacao(cfg, dados, agora),
                           parada);
        if (!enviado) {
            // Closing the program: the next run tries again, without a line about it.
            if (enviado.Erro().falha != FalhaSmtp::Interrompida)
                registrar(linhas_log::AvisoFalhasNaoEnviado(p_.identidade, recuperacao, endereco,
                                                            enviado.Motivo(), agora));
            return;
        }
        registrar(linhas_log::AvisoFalhasEnviado(p_.identidade, recuperacao, endereco, agora));
    } catch (const std::exception& erro) {
        registrar(linhas_log::AvisoFalhasNaoEnviado(p_.identidade, recuperacao, endereco,
                                                    TextoErro(erro), p_.relogio.Agora()));
        return;
    }

    ciclo.alertaEnviado = alerta;
    if (recuperacao) ciclo.inicioFalhas.clear();
    try {
        // Killed before this write, the e-mail goes out once more: twice is better than never.
        EstadoTransferencia estado = EstadoTransferencia::Ler(pasta);
        estado.DefinirCiclo(ciclo);
        estado.Gravar(true);
    } catch (const std::exception& erro) {
        registrar(linhas_log::EstadoNaoGravado(p_.identidade, TextoErro(erro), p_.relogio.Agora()));
    }
}

ResultadoCiclo CicloEnvio::Transferir(std::stop_token parada) {
    Observador& o = p_.observador;
    ResultadoCiclo r;
    // Log out and in again, so that the client list is the control panel's current one.
    if (p_.painel.Logado() && !p_.login.Alternar(parada)) return {DesfechoCiclo::Interrompido, {}};
    if (!p_.painel.Logado() && !p_.login.Alternar(parada)) return {DesfechoCiclo::Interrompido, {}};
    o.Temporizador(false);

    // The client list, whatever the login did: after refused credentials the list is empty and logs
    // out, after a login undone for want of clients the broker is closed; the list's box says
    // which.
    if (!p_.painel.AbrirClientes()) return {DesfechoCiclo::Falha, {}};
    // A stop that came while the control panel was answering ends the cycle before any copy.
    if (parada.stop_requested()) return {DesfechoCiclo::Interrompido, {}};

    p_.copias.LimparArquivosTemporarios();
    // RIREGI starts loading, and each lookup table its index, as soon as its copy is read,
    // while the other tables are copied. RINMRO and RIFRSE are read a stretch at a time, each
    // process's groups written from them as they come, and not kept.
    CargaAntecipada carga(p_.temporario);
    GruposProntos grupos(GravarGruposDespesas, GravarGruposFrases);
    const bool copiadas = p_.copias.CopiarTabelas(
        [&](Tabela t) { carga.Copiada(t, p_.copias.Lida(t)); },
        {{Tabela::RINMRO, [&](const TabelaDbf& linhas) { grupos.LerDespesas(linhas); }},
         {Tabela::RIFRSE, [&](const TabelaDbf& linhas) { grupos.LerFrases(linhas); }}});
    // Each failure of the copies gets a log line; the label names the first.
    const Momento agora = p_.relogio.Agora();
    if (!copiadas) {
        std::vector<std::string> linhas;
        for (const FalhaTabela& f : p_.copias.FalhasCopia())
            linhas.push_back(linhas_log::FalhaCopia(p_.identidade, f.motivo, agora));
        Registrar(p_, linhas);
        Falhar(r, p_.copias.FalhasCopia().front().motivo + ".");
        return r;
    }
    if (!p_.copias.VerificarTabelas()) {
        Registrar(p_, {linhas_log::TabelaNaoEncontrada(p_.identidade, p_.copias.Ausente(),
                                                       p_.ajustes.Ler().aduvix, agora)});
        Falhar(r, "Não foi possível localizar os arquivos, verifique o caminho do sistema."_cp);
        return r;
    }
    if (!p_.copias.AbrirTabelas()) {
        std::vector<std::string> linhas;
        for (const FalhaTabela& f : p_.copias.FalhasAbertura())
            linhas.push_back(linhas_log::FalhaAbertura(p_.identidade, f.arquivo, f.motivo, agora));
        Registrar(p_, linhas);
        Falhar(r, "Verifique os *.DBF");
        return r;
    }
    LerRegraPermanencia();

    SelecaoMontada montada(p_.copias, p_.temporario, o, p_.relogio, p_.identidade, &carga, &grupos);
    ExportacaoClientes exportacao({p_.ajustes, o, p_.conexao, p_.relogio, p_.identidade,
                                   p_.copias.PastaTrabalho(), p_.simular},
                                  montada.Selecao(), p_.tracora);
    const Despachante* despachante = p_.painel.DespachanteAtual();
    const ResultadoExportacao exportado = exportacao.PrepararArquivo(
        p_.painel.Clientes(), despachante ? *despachante : Despachante{}, regra_, parada);
    r.clientesExportados = exportado.clientesExportados;
    r.arquivosEnviados = exportado.arquivosEnviados;
    r.emailsEnviados = exportado.emailsEnviados;

    // The outcome: label, balloon and gauges.
    if (exportado.interrompida) {
        r.desfecho = DesfechoCiclo::Interrompido;
    } else if (exportado.Sucesso()) {
        r.desfecho = DesfechoCiclo::Sucesso;
        r.texto = TextoAtualizacao(p_.relogio.Agora());
        o.DefinirRotulo(Rotulo::UltimaAtualizacao, r.texto);
        o.Balao(kTituloSucesso, r.texto, Icone::Informacao);
    } else if (exportado.transferenciaOk && !exportado.clientesComFalha) {
        Falhar(r, kErroEmails);
    } else {
        Falhar(r, "Erro ao transferir arquivo(s).");
    }
    for (const Medidor m :
         {Medidor::Espera, Medidor::Copia, Medidor::Preparacao, Medidor::Transferencia})
        o.DefinirPosicao(m, 0);
    o.DefinirRotulo(Rotulo::Contador, "0");
    return r;
}

void CicloEnvio::LerRegraPermanencia() {
    const RegraLida lida = tracora::LerRegraPermanencia(p_.copias.Aberta(Tabela::CONFCEX));
    // An unknown rule keeps the previous date field, as the rule's last good reading.
    if (const Esperado<RegraPermanencia> regra = lida.Regra()) regra_.campo = regra->campo;
    regra_.dias = lida.dias.value_or(0);
    p_.observador.DefinirRotulo(Rotulo::Permanencia, lida.Descricao());
}

}  // namespace tracora
