// The support package: fresh copies of the Aduvix tables and the transfer log, packed by the
// external archiver and mailed to the maker's support mailbox with a summary of the settings.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "aduvix/copias_trabalho.h"
#include "common/calendario.h"
#include "common/identidade.h"
#include "common/observador.h"
#include "common/verificador_conexao.h"
#include "mail/arquivador.h"
#include "mail/mensagem_email.h"
#include "settings/configuracoes.h"

namespace tracora {

// The settings summary: 25 lines, each ended by a bare CR. Values as typed, not trimmed; every
// password stands as eight asterisks, or as nothing when it is empty.
std::string ResumoConfiguracoes(const Configuracoes& cfg);

// The support e-mail: from the E-mail page's sender to the support mailbox, with the summary as
// its text and `arquivo` as its one attachment.
MensagemEmail MensagemSuporte(const Configuracoes& cfg, const std::filesystem::path& arquivo,
                              const Momento& agora);

// The files that go into the support archive: the table copies ("*.DB?") and the transfer log
// ("TRANSFER.*") of the working folder, those that exist. The names are the ones the program
// itself writes, so that no stray file and no letter case decide what is packed.
std::vector<std::filesystem::path> ArquivosSuporte(const std::filesystem::path& pastaTrabalho);

// The support archive's name says what it holds: "arquivos.rar" when rar makes it, "arquivos.7z"
// when 7-Zip does (7-Zip cannot write RAR), so that a support desk opening by extension can open
// it.
std::string_view NomeArquivoSuporte(TipoArquivador tipo);

// The text of the box shown when no archiver is installed.
std::string TextoSemArquivador();

struct PartesSuporte {
    const ConfiguracoesAtuais& ajustes;
    Observador& observador;
    VerificadorConexao& conexao;
    const Relogio& relogio;
    Identidade identidade;
    CopiasTrabalho& copias;
};

class PacoteSuporte {
  public:
    explicit PacoteSuporte(PartesSuporte partes) : p_(std::move(partes)) {}

    // The working folder's support archive as the archiver of type `tipo` makes it.
    std::filesystem::path Arquivo(TipoArquivador tipo) const;

    // CompactarArquivos: closes the table copies, cleans the working folder (the old archive goes
    // too), copies the tables afresh and runs the archiver on the copies and the log. True
    // whenever it returns; whether an archive came out is for the caller to see. An error of the
    // working folder (one that cannot be created, say) is thrown.
    bool CompactarArquivos(const Arquivador& arquivador, std::stop_token parada = {});

    // EnviarEmailSuporte: mails the archive made by an archiver of type `tipo`; true when the
    // e-mail went out. Offline, it writes the no-connection line and connects to nothing; a failed
    // send writes the failure line with its reason. The red gauge follows the bytes sent.
    bool EnviarEmailSuporte(TipoArquivador tipo);

  private:
    void Registrar(std::string_view linha);

    PartesSuporte p_;
};

}  // namespace tracora
