// The outcome of a whole transfer whose uploads all succeed while the mail server fails: real
// parts (a generated Aduvix folder, the SQLite control panel through ODBC, pyftpdlib, aiosmtpd).
#include <gtest/gtest.h>

#include "app/programa.h"
#include "common/texto.h"
#include "support/aduvix_folder.h"
#include "support/fakes.h"
#include "support/ftp_server.h"
#include "support/local_settings.h"
#include "support/odbc_databases.h"
#include "support/recording_observer.h"
#include "support/smtp_server.h"
#include "support/stalled_server.h"
#include "support/temp_dir.h"

namespace tracora {
namespace {

namespace fs = std::filesystem;
using namespace teste;

TEST(DesfechoEmail, AFailedMailServerFailsTheCycleWithItsOwnTextAndTheNextOneTellsTheClients) {
    OdbcTeste::Instancia();
    PastaTemporaria tmp;
    GerarAduvixComPainel(tmp / "aduvix", tmp / "painel.sql",
                         "--processos 40 --clientes 6 --hoje 2024-03-10");
    CriarPastaPrograma(tmp / "programa");
    RelogioFixo relogio{{*Data::DeAmd(2024, 3, 10), 14, 0, 5}};
    ConexaoSimulada conexao;
    ObservadorGravador observador;
    ServidorFtp ftp{OpcoesFtp{{kUsuarioFtpLocal}, std::nullopt, "normal"}};
    ServidorSmtp smtp{OpcoesSmtp{}};
    Programa programa{{tmp / "programa", observador, conexao, relogio,
                       Identidade{"maria", "ESCRITORIO"}, tmp / "chave"}};
    int fechada = 0;
    {
        ServidorParado passageiro;  // a port nobody listens on once it is gone
        fechada = passageiro.Porta();
    }
    AjustarParaServidoresLocais(programa.Configuracao(), tmp / "aduvix", ftp.Porta(), fechada);

    const ResultadoCiclo falha = programa.Enviar({});
    EXPECT_EQ(falha.desfecho, DesfechoCiclo::Falha);
    EXPECT_EQ(falha.texto, "Arquivos enviados; erro ao enviar e-mail(s) aos clientes.");
    EXPECT_EQ(observador.Eventos("balao").back(),
              "balao erro [Tracora não foi atualizado] Arquivos enviados; erro ao enviar "
              "e-mail(s) aos clientes.");
    EXPECT_FALSE(fs::is_empty(ftp.Raiz()));

    programa.Configuracao().Alterar(
        [&](Configuracoes& c) { c.portaSmtp = std::to_string(smtp.Porta()); });
    EXPECT_EQ(programa.Enviar({}).desfecho, DesfechoCiclo::Sucesso);
    EXPECT_FALSE(smtp.Mensagens().empty());
}

}  // namespace
}  // namespace tracora
