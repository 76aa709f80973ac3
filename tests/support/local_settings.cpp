/*
 * Points a live configuration at servers on the loopback address, changing the fields together in
 * one Alterar call.
 */
#include "support/local_settings.h"

#include <string>

namespace tracora::teste {

void AjustarParaServidoresLocais(ConfiguracoesAtuais& ajustes, const std::filesystem::path& aduvix,
                                 int portaFtp, int portaSmtp) {
    ajustes.Alterar([&](Configuracoes& c) {
        c.aduvix = aduvix.string();
        c.usuario = "demo";
        c.senha = "demo";
        c.servidorFtp = "127.0.0.1";
        c.portaFtp = std::to_string(portaFtp);
        // This login has to match the name and password in kUsuarioFtpLocal; a server started with
        // that entry knows no other user.
        c.usuarioFtp = "tracora";
        c.senhaFtp = "segredo";
        c.passivo = true;
        c.smtp = "127.0.0.1";
        c.portaSmtp = std::to_string(portaSmtp);
        c.contaEmail = "despachante@exemplo.com.br";
        c.nomeEmail = "Despachos Modelo";
    });
}

}  // namespace tracora::teste
