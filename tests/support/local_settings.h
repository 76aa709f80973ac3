// The live settings of a test installation: the generated Aduvix folder, the panel's demo login,
// and the FTP and SMTP servers the test runs on 127.0.0.1 (user "tracora", password "segredo").
#pragma once

#include <filesystem>

#include "settings/configuracoes.h"

namespace tracora::teste {

inline constexpr const char* kUsuarioFtpLocal = "tracora:segredo:elradfmw";

void AjustarParaServidoresLocais(ConfiguracoesAtuais& ajustes, const std::filesystem::path& aduvix,
                                 int portaFtp, int portaSmtp);

}  // namespace tracora::teste
