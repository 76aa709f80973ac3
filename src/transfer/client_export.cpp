#include "transfer/client_export.h"

#include <stdexcept>

#include "common/file_io.h"
#include "mail/client_notification.h"
#include "transfer/client_file.h"
#include "transfer/ftp_upload.h"
#include "transfer/tracking_file.h"
#include "transfer/transfer_log.h"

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
    RemoverSubstitutosAbandonados(PastaArquivos());  // what a killed transfer left half-written

    std::optional<ArquivoLog> log;
    if (!c_.simular) {
        log = ArquivoLog::Abrir(c_.pastaTrabalho, c_.relogio.Agora(), c_.identidade);
        log->Escrever("");
        log->Escrever(linhas_log::InicioTransferencia(c_.relogio.Agora()));
    }
    ArquivoLog* saidaLog = log ? &*log : nullptr;
    {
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
            ExportarCliente(clientes[i], despachante, preparado, saidaLog, resultado);
            c_.observador.DefinirPosicao(Medidor::Transferencia, static_cast<std::int64_t>(i + 1));
        }
    }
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
                                         ArquivoLog* log, ResultadoExportacao& resultado) {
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
        ArquivoSubstituto arquivo(local, false);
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
    const std::uintmax_t tamanhoNovo = TamanhoArquivo(local);
    if (c_.simular) return;

    const Configuracoes cfg = c_.ajustes.Ler();
    if (!EnviarArquivoFTP(cfg, local, nomeRemoto, resultado.transferenciaOk)) {
        Escrever(log, linhas_log::ErroFtp(c_.identidade, nomeRemoto, c_.relogio.Agora()));
        return;
    }
    if (tamanhoNovo > 0)
        Escrever(log, linhas_log::Enviado(c_.identidade, nomeRemoto,
                                          std::to_string(selecao.processos) + " Processo(s)",
                                          c_.relogio.Agora()));
    const std::string& email = LinhaCliente::Texto(cliente.email);
    if (tamanhoNovo != tamanhoAnterior && !email.empty() && !cfg.contaEmail.empty() && log &&
        EnviarEmailCliente(cfg, cliente, despachante.nome, *log, c_.conexao, c_.relogio))
        Escrever(log, linhas_log::EmailEnviado(email));
}

}  // namespace tracora
