#include "transfer/exportacao_clientes.h"

#include <algorithm>
#include <stdexcept>

#include "log/arquivo_log.h"
#include "mail/envio_notificacoes.h"
#include "platform/arquivos.h"
#include "transfer/arquivo_cliente.h"
#include "transfer/arquivo_rastreamento.h"
#include "transfer/envio_ftp.h"
#include "transfer/estado_transferencia.h"

namespace tracora {

namespace fs = std::filesystem;

namespace {

// A file code from the control panel becomes part of a local path and of an FTP command: one
// that holds a separator or a control character could reach outside the working folder, and
// "tk" + code + ".txt" must fit the 255 bytes of a file name (many importer codes joined).
bool CodigoSeguro(std::string_view codigo) {
    constexpr std::size_t kMaiorNome = 255;
    if (codigo.size() > kMaiorNome - std::string_view("tk.txt").size()) return false;
    for (const char c : codigo) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || b < 32 || b == 127) return false;
    }
    return true;
}

}  // namespace

// What the clients of one transfer share besides the tracking set.
struct ExportacaoClientes::Andamento {
    ArquivoLog* log = nullptr;                  // none in a preview
    std::optional<EstadoTransferencia> estado;  // none in a preview
    EnvioNotificacoes envio;
    bool estadoNaoGravado = false;  // a failed write of the state was logged
    EnviosFtp ftp;  // TransferenciaOk and a refused rename, for every upload of the transfer
    std::chrono::steady_clock::time_point gravado = std::chrono::steady_clock::now();
};

ExportacaoClientes::ExportacaoClientes(ContextoExportacao contexto, SelecaoProcessos& selecao,
                                       ConjuntoTracora& tracora)
    : c_(std::move(contexto)), selecao_(selecao), tracora_(tracora) {}

void ExportacaoClientes::Escrever(ArquivoLog* log, std::string_view linha) {
    if (log) log->Escrever(linha);
}

fs::path ExportacaoClientes::PastaArquivos() const {
    return c_.simular ? c_.pastaTrabalho / kPastaSimulacao : c_.pastaTrabalho;
}

ResultadoExportacao ExportacaoClientes::PrepararArquivo(const std::vector<LinhaCliente>& clientes,
                                                        const Despachante& despachante,
                                                        const RegraPermanencia& regra,
                                                        std::stop_token parada) {
    ResultadoExportacao resultado;
    if (parada.stop_requested()) {  // stopped before the first client: no empty log section
        resultado.interrompida = true;
        return resultado;
    }
    c_.observador.DefinirMaximo(Medidor::Transferencia, static_cast<std::int64_t>(clientes.size()));
    c_.observador.DefinirPosicao(Medidor::Transferencia, 0);
    if (c_.simular) fs::create_directories(PastaArquivos());
    // What a killed transfer left half-written.
    plataforma::RemoverSubstitutosAbandonados(PastaArquivos());

    Andamento andamento;
    andamento.envio.parada = parada;
    andamento.envio.esperaConexao = c_.esperaConexaoSmtp;
    std::optional<ArquivoLog> log;
    if (!c_.simular) {
        andamento.estado = EstadoTransferencia::Ler(c_.pastaTrabalho);
        // A log that cannot be rotated goes on in the same file: the transfer matters more.
        std::optional<std::string> naoRodado;
        try {
            const auto limite =
                static_cast<std::uintmax_t>(std::max(0, c_.ajustes.Ler().logTamanhoMaximoMb));
            RodarLog(c_.pastaTrabalho, limite << 20);
        } catch (const std::exception& erro) {
            naoRodado = TextoErro(erro);
        }
        log = ArquivoLog::Abrir(c_.pastaTrabalho, c_.relogio.Agora(), c_.identidade);
        log->Escrever("");
        log->Escrever(linhas_log::InicioTransferencia(c_.relogio.Agora()));
        if (naoRodado) log->Escrever(linhas_log::LogNaoRodado(*naoRodado));
        if (const auto& problema = andamento.estado->Problema())
            log->Escrever(
                linhas_log::EstadoDescartado(c_.identidade, *problema, c_.relogio.Agora()));
    }
    ArquivoLog* saidaLog = log ? &*log : nullptr;
    andamento.log = saidaLog;
    try {
        // Declared after the log: on every way out the workers stop before the log closes.
        FilaClientes fila(
            clientes.size(), c_.produtores,
            [&](std::size_t i, ConjuntoTracora& tracora, Observador& observador,
                const EscritaLog& escrita, std::stop_token paradaPreparo,
                ClientePreparado& preparado) {
                Preparar(clientes[i], regra, tracora, observador, escrita, paradaPreparo,
                         preparado);
            },
            tracora_, c_.observador, [&](std::string_view linha) { Escrever(saidaLog, linha); });
        for (std::size_t i = 0; i < clientes.size(); ++i) {
            if (parada.stop_requested()) {
                resultado.interrompida = true;
                break;
            }
            c_.observador.ClienteAtual(i);
            ClientePreparado preparado = fila.Proximo(i);
            ExportarCliente(clientes[i], despachante, preparado, andamento, resultado);
            c_.observador.DefinirPosicao(Medidor::Transferencia, static_cast<std::int64_t>(i + 1));
        }
    } catch (...) {
        // What the clients done so far changed is kept, so that no notification sent is sent
        // again; the error itself goes on.
        try {
            GravarEstado(andamento, true);
        } catch (...) {
        }
        throw;
    }
    GravarEstado(andamento, true);
    resultado.emailOk = andamento.envio.servidorOk;
    // Also a stop that ended the last client's e-mail.
    if (parada.stop_requested()) resultado.interrompida = true;
    if (log) {
        log->Escrever(linhas_log::FimTransferencia(c_.relogio.Agora()));
        log->Escrever(linhas_log::SeparadorFim());
        log->Fechar();
    }
    return resultado;
}

void ExportacaoClientes::Preparar(const LinhaCliente& cliente, const RegraPermanencia& regra,
                                  ConjuntoTracora& tracora, Observador& observador,
                                  const EscritaLog& log, std::stop_token parada,
                                  ClientePreparado& p) const {
    try {
        p.selecao = selecao_.ImportarDados(cliente, regra, tracora, log, observador);
        p.registros = tracora.Total();
    } catch (...) {
        p.erroSelecao = std::current_exception();
        return;
    }
    try {
        // Lines only for a client whose file ExportarCliente writes.
        if (p.registros == 0 || p.selecao.falhou || !CodigoSeguro(CodigoArquivo(cliente))) return;
        const std::vector<std::uint32_t> ordem = tracora.Ordem();
        p.fins.reserve(ordem.size());
        for (const std::uint32_t reg : ordem) {
            if (p.fins.size() % 256 == 0 && parada.stop_requested()) return;
            GravarRegistro(tracora, reg, p.linhas);
            p.fins.push_back(p.linhas.size());
        }
        p.linhasProntas = true;
    } catch (...) {
        p.erroLinhas = std::current_exception();
    }
}

void ExportacaoClientes::ExportarCliente(const LinhaCliente& cliente,
                                         const Despachante& despachante, ClientePreparado& p,
                                         Andamento& andamento, ResultadoExportacao& resultado) {
    ArquivoLog* const log = andamento.log;
    p.saidas.Reproduzir(c_.observador, [&](std::string_view linha) { Escrever(log, linha); });
    if (p.erroSelecao) std::rethrow_exception(p.erroSelecao);
    const ResultadoSelecao& selecao = p.selecao;
    c_.observador.DefinirPosicao(Medidor::Preparacao, 0);
    c_.observador.DefinirMaximo(Medidor::Preparacao, static_cast<std::int64_t>(p.registros));
    if (selecao.falhou) {
        // A partial file published as complete would hide the client's other processes: the
        // previous file stays, here and on the server, until a transfer reads them all again.
        // Also when the failure came before any record was stored.
        resultado.clientesComFalha = true;
        return;
    }
    if (p.registros == 0) return;  // no importer code: no file, no upload, no line
    const std::string codigo = CodigoArquivo(cliente);
    const std::string nomeRemoto = "tk" + codigo + ".txt";
    if (!CodigoSeguro(codigo)) {
        Escrever(log, linhas_log::ArquivoRecusado(c_.identidade, nomeRemoto, c_.relogio.Agora()));
        resultado.clientesComFalha = true;
        return;
    }
    const fs::path local = PastaArquivos() / nomeRemoto;
    const std::uintmax_t tamanhoAnterior = fs::exists(local) ? TamanhoArquivo(local) : 0;
    {
        // Written whole beside the old file and renamed over it: the previous tracking file stays
        // intact if the disk fills up half-way. No wait for the disk: the next transfer writes the
        // file anew.
        // The lines go out a megabyte at a time, the gauge moves once a record.
        plataforma::ArquivoSubstituto arquivo(local, false);
        const std::string_view linhas = p.linhas;
        std::size_t escritos = 0;
        for (std::size_t k = 0; k < p.fins.size(); ++k) {
            if (p.fins[k] - escritos >= (1u << 20)) {
                arquivo.Escrever(linhas.substr(escritos, p.fins[k] - escritos));
                escritos = p.fins[k];
            }
            c_.observador.DefinirPosicao(Medidor::Preparacao, static_cast<std::int64_t>(k + 1));
        }
        if (p.erroLinhas) std::rethrow_exception(p.erroLinhas);
        if (!p.linhasProntas) throw std::logic_error("tracking lines handed over unfinished");
        arquivo.Escrever(linhas.substr(escritos));
        arquivo.Concluir();
    }
    ++resultado.clientesExportados;
    const std::uintmax_t tamanhoNovo = TamanhoArquivo(local);
    if (c_.simular) return;

    // What the client was last told about: the state's record or, where there is none yet, the
    // file this transfer replaced.
    EstadoCliente registro =
        andamento.estado->Cliente(nomeRemoto).value_or(EstadoCliente{tamanhoAnterior, false});
    const Configuracoes cfg = c_.ajustes.Ler();
    const bool tentou = andamento.ftp.transferenciaOk;
    const bool renomeava = andamento.ftp.renomearRecusado;
    const Esperado<> enviado = EnviarArquivoFTP(cfg, local, nomeRemoto, andamento.ftp);
    resultado.transferenciaOk = andamento.ftp.transferenciaOk;
    registro.envioOk = enviado.Ok();
    if (andamento.ftp.renomearRecusado && !renomeava)
        Escrever(log, linhas_log::RenomearRecusado(c_.identidade, NomeTemporarioFtp(nomeRemoto),
                                                   nomeRemoto, c_.relogio.Agora()));
    if (!registro.envioOk) {
        Escrever(log, linhas_log::ErroFtp(c_.identidade, nomeRemoto, c_.relogio.Agora()));
        // The reason of the upload that failed; the later ones of the transfer were not tried.
        if (tentou) Escrever(log, linhas_log::Motivo(enviado.Motivo()));
        andamento.estado->DefinirCliente(nomeRemoto, registro);
        return;
    }
    ++resultado.arquivosEnviados;
    if (tamanhoNovo > 0)
        Escrever(log, linhas_log::Enviado(c_.identidade, nomeRemoto,
                                          std::to_string(selecao.processos) + " Processo(s)",
                                          c_.relogio.Agora()));
    const std::string& email = LinhaCliente::Texto(cliente.email);
    if (tamanhoNovo != registro.tamanhoNotificado) {
        if (email.empty() || cfg.contaEmail.empty()) {
            registro.tamanhoNotificado = tamanhoNovo;  // nobody to tell: nothing owed either
        } else if (EnviarEmailCliente(cfg, cliente, despachante.nome, *log, c_.conexao, c_.relogio,
                                      andamento.envio)) {
            Escrever(log, linhas_log::EmailEnviado(email));
            ++resultado.emailsEnviados;
            registro.tamanhoNotificado = tamanhoNovo;
            // Kept soon, so that a run killed later tells few clients twice; at most once a
            // second, since a whole state is written each time.
            andamento.estado->DefinirCliente(nomeRemoto, registro);
            if (std::chrono::steady_clock::now() - andamento.gravado >= std::chrono::seconds(1))
                GravarEstado(andamento, false);
        }
    }
    andamento.estado->DefinirCliente(nomeRemoto, registro);
}

void ExportacaoClientes::GravarEstado(Andamento& andamento, bool duravel) {
    if (!andamento.estado || !andamento.estado->Alterado()) return;
    andamento.gravado = std::chrono::steady_clock::now();
    try {
        andamento.estado->Gravar(duravel);
    } catch (const std::exception& erro) {
        if (andamento.estadoNaoGravado) return;
        andamento.estadoNaoGravado = true;
        Escrever(andamento.log,
                 linhas_log::EstadoNaoGravado(c_.identidade, TextoErro(erro), c_.relogio.Agora()));
    }
}

}  // namespace tracora
