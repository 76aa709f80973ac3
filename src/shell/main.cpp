// tracora: the desktop program. Everything it does lives in tracora_shell and the core; this file
// only supplies what the real machine provides.
#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "common/calendario.h"
#include "common/pastas_tracora.h"
#include "common/verificador_conexao.h"
#include "platform/plataforma.h"
#include "settings/protecao_senhas.h"
#include "shell/aplicativo.h"
#include "shell/dialogos.h"
#include "shell/icones.h"
#include "shell/inicio_sistema.h"
#include "shell/sinais_encerramento.h"
#include "shell/texto_qt.h"

int main(int argc, char** argv) {
    using namespace tracora;
    // Built outside the try block, so it is still alive when the catch below opens its message
    // box; Qt widgets need a QApplication.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tracora"));
    QApplication::setWindowIcon(IconePrograma());

    try {
        // These three are declared before tracora, so they are destroyed after it and stay valid
        // for its whole life.
        plataforma::ConexaoSistema conexao;
        RelogioSistema relogio;
        DialogosQt dialogos;
        // Beside the executable for a portable copy, the user's folders for an installed one.
        const PastasTracora pastas =
            plataforma::PastasDoPrograma(CaminhoDeQt(QCoreApplication::applicationDirPath()));
        plataforma::PrepararPastas(pastas);
        AplicativoTracora tracora(
            {.pastaPrograma = pastas.configuracoes,
             .pastaDados = pastas.dados,
             .conexao = conexao,
             .relogio = relogio,
             .dialogos = dialogos,
             .arquivoChave = ProtecaoSenhas::ArquivoChavePadrao(),
             .inicioSistema = InicioSistema(InicioSistema::EntradaPadrao(),
                                            CaminhoDeQt(QCoreApplication::applicationFilePath()))});
        // The queued connection makes quit run from the event loop. If Encerrado comes before
        // app.exec() has started, the call waits in the queue; a direct quit at that moment would
        // have no effect.
        QObject::connect(&tracora, &AplicativoTracora::Encerrado, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        SinaisEncerramento sinais;
        QObject::connect(&sinais, &SinaisEncerramento::Recebido, &tracora,
                         &AplicativoTracora::Encerrar);
        tracora.Iniciar();
        return app.exec();
    } catch (const std::exception& erro) {
        // Stack unwinding has already destroyed whatever the try block built, so the box has no
        // parent window. The process then ends with code 1, while a normal end returns what exec()
        // gives.
        QMessageBox::critical(nullptr, QStringLiteral("Tracora"), ParaTela(erro.what()));
        return 1;
    }
}
