// The FTP side of a transfer: storing a tracking file on the web tracking server, and the
// connection test of the settings page.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings/ajustes.h"

namespace tracora {

// Why a remote file name is refused: one that is empty, "." or "..", or holds "/", "\" or a
// control character could change the command or the folder. Empty when the name is fine.
std::optional<std::string> ProblemaNomeRemoto(std::string_view nome);

// The name a file is stored under before it is renamed over `nomeRemoto`: hidden by its leading
// "." and kept apart by its suffix, so the web service never reads a file still arriving.
std::string NomeTemporarioFtp(std::string_view nomeRemoto);

// EnviarArquivoFTP: stores the local file in the login folder under `nomeRemoto`, replacing a
// file of that name. With `transferenciaOk` false (an upload of this transfer already failed)
// it returns false at once, without connecting; otherwise it sets `transferenciaOk` to the
// outcome. Server, port, user, password, passive mode, TLS and the temporary name come from
// `cfg` as they are now.
//
// With the temporary name on, the file is stored under NomeTemporarioFtp, its size on the server
// checked (SIZE) and then renamed over the final name; a size that differs is a failure. A
// server that refuses the rename gets the file under its final name, and `renomearRecusado`
// (kept by the caller for the rest of the transfer) turns true, so that the next uploads go
// straight to their final names.
// Nothing is shown or logged here; `motivo`, when given, receives the reason of a failure.
bool EnviarArquivoFTP(const Configuracoes& cfg, const std::filesystem::path& local,
                      std::string_view nomeRemoto, bool& transferenciaOk,
                      std::string* motivo = nullptr, bool* renomearRecusado = nullptr);

// TestarConexaoFTP: connects and logs in with the settings of `cfg`, then disconnects.
bool TestarConexaoFTP(const Configuracoes& cfg, std::string* motivo = nullptr);

// The texts the settings page shows after the test.
std::string_view TextoTesteFtp(bool conectou);

}  // namespace tracora
