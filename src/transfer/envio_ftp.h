// The FTP side of a transfer: storing a tracking file on the web tracking server, and the
// connection test of the settings page.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/esperado.h"
#include "settings/configuracoes.h"

namespace tracora {

// A remote file name that is empty, "." or "..", or holds "/", "\" or a control character could
// change the command or the folder: refused, with the reason.
Esperado<> VerificarNomeRemoto(std::string_view nome);

// The name a file is stored under before it is renamed over `nomeRemoto`: hidden by its leading
// "." and kept apart by its suffix, so the web service never reads a file still arriving.
std::string NomeTemporarioFtp(std::string_view nomeRemoto);

// What the uploads of one transfer share.
struct EnviosFtp {
    bool transferenciaOk = true;    // TransferenciaOk: every upload so far succeeded
    bool renomearRecusado = false;  // the server refused a rename over an existing file
};

// EnviarArquivoFTP: stores the local file in the login folder under `nomeRemoto`, replacing a
// file of that name. After a failed upload of the same transfer (`envios.transferenciaOk` false)
// it fails at once, without connecting; otherwise it sets `envios.transferenciaOk` to the
// outcome. Server, port, user, password, passive mode, TLS and the temporary name come from
// `cfg` as they are now.
//
// With the temporary name on, the file is stored under NomeTemporarioFtp, its size on the server
// checked (SIZE) and then renamed over the final name; a size that differs is a failure. A
// server that refuses the rename gets the file under its final name, and
// `envios.renomearRecusado` turns true, so that the next uploads of the transfer go straight to
// their final names.
// Nothing is shown or logged here; a failure carries its reason.
Esperado<> EnviarArquivoFTP(const Configuracoes& cfg, const std::filesystem::path& local,
                            std::string_view nomeRemoto, EnviosFtp& envios);

// TestarConexaoFTP: connects and logs in with the settings of `cfg`, then disconnects.
Esperado<> TestarConexaoFTP(const Configuracoes& cfg);

// The texts the settings page shows after the test.
std::string_view TextoTesteFtp(bool conectou);

}  // namespace tracora
