// The transfer log "transfer.log" in the working folder: the broker's record of every transfer.
//
// Every line the program writes there is built by one function below, from its values; the file
// is Windows-1252 with CR LF line ends, only ever appended to.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/calendario.h"
#include "common/identidade.h"
#include "platform/arquivos.h"

namespace tracora {

inline constexpr const char* kNomeLog = "transfer.log";
// Logs kept besides the current one after rotation: transfer.1.log (the newest) to transfer.5.log.
inline constexpr int kLogsAnteriores = 5;

// "transfer.<n>.log" in the working folder: the n-th log before the current one.
std::filesystem::path CaminhoLogAnterior(const std::filesystem::path& pastaTrabalho, int n);

// At the start of a transfer: a log larger than `limite` bytes becomes transfer.1.log (the older
// ones move one place up, the oldest beyond kLogsAnteriores is dropped), and the next AbrirLog
// begins a new log with its header. `limite` 0 never rotates. Each step is one rename, so a run
// killed at any point leaves every line in a whole file and the next run finishes the work.
// Returns whether the log was rotated; errors are std::system_error. `aposPasso`, for tests, is
// called after each rename with its number (1 for the oldest).
bool RodarLog(const std::filesystem::path& pastaTrabalho, std::uintmax_t limite,
              const std::function<void(int)>& aposPasso = {});

// An open transfer log. Lines go to the end of the file at once; errors are std::system_error.
class ArquivoLog {
  public:
    // AbrirLog: opens the working folder's log for appending. A missing log is created with its
    // header; a missing working folder is created too, so that a line written before the first
    // transfer is not lost.
    static ArquivoLog Abrir(const std::filesystem::path& pastaTrabalho, const Momento& agora,
                            const Identidade& identidade);

    ArquivoLog(ArquivoLog&& outro) noexcept;
    ArquivoLog& operator=(ArquivoLog&& outro) noexcept;
    ~ArquivoLog();

    // Writes the text, control characters other than TAB shown as "?", followed by CR LF: one
    // entry is always one line.
    void Escrever(std::string_view linha);
    void Fechar();

  private:
    explicit ArquivoLog(plataforma::Arquivo arquivo) : arquivo_(std::move(arquivo)) {}
    void EscreverCabecalho(const Momento& agora, const Identidade& identidade);
    plataforma::Arquivo arquivo_;
};

// The last `linhas` lines of the working folder's log, each with its CR LF, read from its end so
// that a log of many MiB costs a few KiB; empty when there is no log. Only the log's last 64 KiB
// are looked at: lines that far back are no longer "the last ones". Errors are
// std::system_error.
std::string UltimasLinhasLog(const std::filesystem::path& pastaTrabalho, std::size_t linhas);

// Opens the log, writes one line and closes it: the lines written outside a transfer.
void EscreverLinhaAvulsa(const std::filesystem::path& pastaTrabalho, const Momento& agora,
                         const Identidade& identidade, std::string_view linha);

namespace linhas_log {

// Creation header.
std::string Criacao(const Momento& agora, const Identidade& identidade);
std::string SeparadorCriacao();  // 107 "="

// Frame of one transfer.
std::string InicioTransferencia(const Momento& agora);
std::string FimTransferencia(const Momento& agora);
std::string SeparadorFim();  // 107 "_"

// Client lines. With a non-empty consignee the consignee form, else the importer form, which
// quotes the client's whole ARQUIVO text, trimmed.
std::string NenhumProcesso(const Identidade& identidade, std::string_view consignatario,
                           std::string_view arquivo, const Momento& agora);
std::string ErroLeitura(const Identidade& identidade, std::string_view consignatario,
                        std::string_view arquivo, const Momento& agora);
std::string Enviado(const Identidade& identidade, std::string_view arquivoRemoto,
                    std::string_view contador, const Momento& agora);
std::string ErroFtp(const Identidade& identidade, std::string_view arquivoRemoto,
                    const Momento& agora);
// A file code from the control panel that would name a file outside the working folder.
std::string ArquivoRecusado(const Identidade& identidade, std::string_view arquivoRemoto,
                            const Momento& agora);
// The FTP server refused to rename a file stored under its temporary name over the final one;
// written once per transfer, whose later files go straight to their final names.
std::string RenomearRecusado(const Identidade& identidade, std::string_view temporario,
                             std::string_view arquivoRemoto, const Momento& agora);
std::string SemInternetCliente(std::string_view email);
std::string FalhaEmailCliente(std::string_view email, std::string_view erro);
std::string EmailEnviado(std::string_view email);

// Failures of the working copies, before a transfer's frame opens. `motivo` names the file or
// the folder and the system's reason; `arquivo` is the table's file ("RIREGI.DBF").
std::string FalhaCopia(const Identidade& identidade, std::string_view motivo, const Momento& agora);
std::string TabelaNaoEncontrada(const Identidade& identidade, std::string_view arquivo,
                                std::string_view pastaAduvix, const Momento& agora);
std::string FalhaAbertura(const Identidade& identidade, std::string_view arquivo,
                          std::string_view motivo, const Momento& agora);

// Lines written outside a transfer.
std::string FalhaLogin();
// The control panel's database could not be reached, or its client list not read; each is
// followed by the line with the driver's reason.
std::string FalhaConexaoPainel();
std::string FalhaCadastroClientes();
std::string Motivo(std::string_view motivo);
std::string SemInternetSuporte(std::string_view enderecoSuporte);
// A send cycle ran past its time limit and was stopped.
std::string CicloEsgotado(const Identidade& identidade, long long minutos, const Momento& agora);
// The log could not be rotated; it goes on growing in the same file.
std::string LogNaoRodado(std::string_view motivo);
std::string FalhaEmailSuporte(std::string_view enderecoSuporte, std::string_view erro);
// The e-mail to the broker's own address about failed transfers (`recuperacao` false) or about
// the first success after them (true): it went out, or it did not and the next cycle tries again.
std::string AvisoFalhasEnviado(const Identidade& identidade, bool recuperacao,
                               std::string_view email, const Momento& agora);
std::string AvisoFalhasNaoEnviado(const Identidade& identidade, bool recuperacao,
                                  std::string_view email, std::string_view erro,
                                  const Momento& agora);

}  // namespace linhas_log
}  // namespace tracora
