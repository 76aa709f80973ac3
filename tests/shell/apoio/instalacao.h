// One installation of the desktop program for a test: a program folder with its Tracora.ini, the
// user's key file, the control panel on the SQLite data source, a generated Aduvix folder and a
// real FTP server, all in temporary folders.
#pragma once

#include <QString>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "support/ftp_server.h"
#include "support/temp_dir.h"

namespace tracora::teste {

// The panel's tables on the SQLite data source: broker "joao"/"s3nha" (code 01) with the three
// clients of the generated Aduvix folder, and "vazio"/"v" (code 03) without clients.
void PrepararPainel();
inline constexpr const char* kUsuarioFtp = "tracora";
inline constexpr const char* kSenhaFtp = "segredo";

// The Aduvix folder shared by the tests of one program (generated once).
const std::filesystem::path& PastaAduvix();

// The FTP server shared by the tests of one program.
ServidorFtp& Ftp();

class Instalacao {
  public:
    Instalacao();

    std::filesystem::path Programa() const { return pasta_ / "programa"; }
    std::filesystem::path Chave() const { return pasta_ / "chave"; }
    std::filesystem::path Trabalho() const { return Programa() / "TRACORA"; }

    // Tracora.ini from sections and keys (UTF-8 values written as Windows-1252, CR LF lines):
    // a working set-up (panel login, Aduvix folder, FTP server, interval 999) with `mudancas`
    // over it, "SECAO/Chave" -> value.
    void GravarIni(const std::map<std::string, std::string>& mudancas = {});
    std::string LerIni() const;

  private:
    PastaTemporaria pasta_;
};

}  // namespace tracora::teste
