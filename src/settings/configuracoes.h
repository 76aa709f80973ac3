// The live settings: one value per key of Tracora.ini, edited by the settings pages as the user
// types and read by every step at the moment it uses them.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/texto.h"

namespace tracora {

// The interval list of the settings page, in minutes; the file stores the position, not the
// minutes.
inline constexpr int kIntervalos[] = {1, 5, 10, 15, 30, 45, 60, 90, 120, 240, 360, 460, 999};
inline constexpr int kTotalIntervalos = sizeof(kIntervalos) / sizeof(kIntervalos[0]);

// Values built into the program: the maker's servers and addresses. No password or key lives here.
namespace embutido {
inline constexpr const char* kServidorFtp = "ftp.ostrel.com.br";
inline constexpr const char* kEmailSuporte = "suporte@ostrel.com.br";
inline constexpr const char* kSite = "www.ostrel.com.br";
inline constexpr const char* kSiteArquivador = "www.rarlab.com";
}  // namespace embutido

// The control-panel data source when Tracora.ini names none ([ODBC] DataSource, read at every
// connection and never kept here).
inline constexpr const char* kFonteDadosPadrao = "Tracora";

// Lines of the notification text kept in the file (Mensagem0 to Mensagem8).
inline constexpr std::size_t kLinhasMensagem = 9;

// Every text is Windows-1252 bytes, as the file and the controls hold it.
struct Configuracoes {
    // CONFIGURACOES
    std::string aduvix = "C:\\Ostrel\\Aduvix";
    int intervalo = 0;  // position in kIntervalos; -1 when no entry is selected
    // PAINELCONTROLE
    std::string usuario, senha;
    // FTP
    std::string servidorFtp = embutido::kServidorFtp;
    std::string usuarioFtp, senhaFtp;
    std::string portaFtp = "21";
    bool enviarInicio = false;
    bool passivo = false;
    bool ftpTls =
        false;  // FTP over explicit TLS (AUTH TLS); plain FTP sends the password in the clear
    // Each file is stored under a hidden temporary name and renamed over the final one, so that
    // the web service never reads a file still arriving. Off for servers that must not see it.
    bool ftpNomeTemporario = true;
    // EMAIL
    bool conexaoSsl = false;
    bool conexaoTls = false;
    std::string nomeEmail, contaEmail, usuarioEmail, senhaEmail, smtp;
    std::string portaSmtp = "25";
    std::string assunto = "Tracora Atualizado";
    // LOG: the transfer log is rotated at the start of a transfer once it passes this many MiB
    // (0: never).
    int logTamanhoMaximoMb = 10;
    // TRANSFERENCIA: a send cycle still running after this many minutes stops at its next safe
    // point, as a failure (0: no limit).
    int cicloTempoLimiteMin = 30;
    // ALERTA: after this many failed cycles in a row the broker's own address (contaEmail) gets
    // one e-mail, and another when a cycle succeeds again (0: never; no contaEmail: never).
    int alertaFalhasSeguidas = 3;

    // The text of the message box split at its line breaks; the file keeps its first nine lines
    // (Mensagem0 to Mensagem8). Loaded, the box holds nine lines each ending with a break, so the
    // text splits into a tenth, empty piece; a text the user ends without a break has none.
    std::vector<std::string> mensagem = {
        std::string("As informações relativas aos seus processos foram"_cp),
        "atualizadas na internet.",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        ""};

    // The text of the message box, as the e-mails carry it: the pieces joined by CR LF.
    std::string TextoMensagem() const {
        std::string texto;
        for (std::size_t i = 0; i < mensagem.size(); ++i) {
            if (i > 0) texto += "\r\n";
            texto += mensagem[i];
        }
        return texto;
    }

    bool operator==(const Configuracoes&) const = default;

    // Minutes of the selected interval entry; -1 when no valid entry is selected.
    int MinutosIntervalo() const {
        return intervalo >= 0 && intervalo < kTotalIntervalos ? kIntervalos[intervalo] : -1;
    }
};

// The settings as they stand now, shared between the desktop (which edits them) and the transfer
// (which reads them): Ler() gives one Configuracoes, a snapshot that no later edit changes.
class ConfiguracoesAtuais {
  public:
    ConfiguracoesAtuais() = default;
    explicit ConfiguracoesAtuais(Configuracoes inicial) : valores_(std::move(inicial)) {}

    Configuracoes Ler() const {
        std::lock_guard trava(mutex_);
        return valores_;
    }
    void Alterar(const std::function<void(Configuracoes&)>& alteracao) {
        std::lock_guard trava(mutex_);
        alteracao(valores_);
    }

  private:
    mutable std::mutex mutex_;
    Configuracoes valores_;
};

}  // namespace tracora
