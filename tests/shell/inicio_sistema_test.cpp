// "Iniciar com o sistema" writes and removes the user's autostart entry, and the window tells
// where the program keeps its files.
#include "shell/inicio_sistema.h"

#include <QtTest>
#include <filesystem>

#include "apoio/dialogos_roteiro.h"
#include "apoio/instalacao.h"
#include "apoio/programa_teste.h"
#include "settings/configuracoes.h"
#include "shell/paginas_configuracoes.h"
#include "support/temp_dir.h"

using namespace tracora;
using namespace tracora::teste;
namespace fs = std::filesystem;

namespace {

// The settings pages over an autostart entry chosen by the test. `p` is declared last because its
// initializer uses the three members above it: members are built in declaration order and
// destroyed in reverse.
struct Paginas {
    explicit Paginas(InicioSistema inicio) : p{ajustes, dialogos, &janela, std::move(inicio)} {}
    ConfiguracoesAtuais ajustes;
    DialogosRoteiro dialogos;
    QWidget janela;
    PaginasConfiguracoes p;
};

}  // namespace

class TesteInicioSistema : public QObject {
    Q_OBJECT

  private slots:
    void marcarEscreveEDesmarcarRemove() {
        PastaTemporaria tmp;
        // Neither folder of this path is made by the test, so the click has to write the entry
        // without them being there first.
        const fs::path entrada = tmp / "config/autostart/tracora.desktop";
        Paginas p(InicioSistema(entrada, "/opt/Meu Tracora/tracora"));
        QCheckBox* caixa = p.p.chkIniciarSistema;
        QVERIFY(caixa->isEnabled());
        QVERIFY(!caixa->isChecked());

        caixa->click();
        QVERIFY(caixa->isChecked());
        const std::string texto = LerArquivo(entrada);
        QVERIFY(texto.starts_with("[Desktop Entry]\n"));
        // The newline on each side ties the match to a whole line; the quotes keep the space in
        // the folder name from splitting the command.
        QVERIFY(texto.find("\nExec=\"/opt/Meu Tracora/tracora\"\n") != std::string::npos);
        QVERIFY(texto.find("\nType=Application\n") != std::string::npos);
        // Loading the settings shows the entry as it is, whatever the file says.
        p.p.Mostrar(Configuracoes{});
        QVERIFY(caixa->isChecked());

        caixa->click();
        QVERIFY(!caixa->isChecked());
        QVERIFY(!fs::exists(entrada));
        QVERIFY(p.dialogos.caixas.isEmpty());
    }

    void entradaDesligadaPeloDesktopNaoContaComoMarcada() {
        PastaTemporaria tmp;
        const fs::path entrada = tmp / "tracora.desktop";
        // A complete entry apart from the last line, so `Hidden=true` alone is what keeps the box
        // clear at the start.
        GravarArquivo(entrada, *InicioSistema::TextoEntrada("/usr/bin/tracora") + "Hidden=true\n");
        Paginas desligada(InicioSistema(entrada, "/usr/bin/tracora"));
        QVERIFY(!desligada.p.chkIniciarSistema->isChecked());
        // Ticking it writes a fresh entry that counts again.
        desligada.p.chkIniciarSistema->click();
        QVERIFY(desligada.p.chkIniciarSistema->isChecked());
        // The old text must be replaced: with a line merely added to it, `Hidden` would still be
        // found.
        QVERIFY(LerArquivo(entrada).find("Hidden") == std::string::npos);
    }

    void falhaAoGravarAvisaEDeixaDesmarcada() {
        PastaTemporaria tmp;
        // A plain file holds the folder's name, so the entry's path cannot be created, even by a
        // user whom permissions would not stop.
        GravarArquivo(tmp / "autostart", "um arquivo onde a pasta deveria estar");
        const fs::path entrada = tmp / "autostart" / "tracora.desktop";
        Paginas p(InicioSistema(entrada, "/usr/bin/tracora"));
        p.p.chkIniciarSistema->click();
        QVERIFY(!p.p.chkIniciarSistema->isChecked());
        QCOMPARE(p.dialogos.caixas.size(), 1);
        QCOMPARE(p.dialogos.caixas[0].titulo, QString::fromUtf8("Tracora - Atenção"));
        QVERIFY2(p.dialogos.caixas[0].texto.contains(QString::fromStdString(entrada.string())),
                 qPrintable(p.dialogos.caixas[0].texto));
    }

    void semEntradaACaixaFicaDesabilitada() {
        // Braces, because with parentheses this line would declare a function; an InicioSistema
        // made without arguments has no entry to write.
        Paginas p{InicioSistema()};
        QVERIFY(!p.p.chkIniciarSistema->isEnabled());
        QVERIFY(!p.p.chkIniciarSistema->isChecked());
    }

    void linhaExec_data() {
        QTest::addColumn<QString>("programa");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/tracora"
                               << "Exec=\"/usr/bin/tracora\"";
        QTest::newRow("space") << "/opt/Meu Tracora/tracora"
                               << "Exec=\"/opt/Meu Tracora/tracora\"";
        // Inside the quotes ", `, $ and \ take a backslash, and the key's own escaping doubles
        // every backslash; % is the field-code marker.
        QTest::newRow("quote") << "/opt/\"x\"/tracora"
                               << "Exec=\"/opt/\\\\\"x\\\\\"/tracora\"";
        QTest::newRow("dollar") << "/opt/$HOME/tracora"
                                << "Exec=\"/opt/\\\\$HOME/tracora\"";
        // Traced: the path a\b becomes a\\b for the quotes, then a\\\\b for the key, which is
        // eight backslashes in this C++ literal.
        QTest::newRow("backslash") << "/opt/a\\b/tracora"
                                   << "Exec=\"/opt/a\\\\\\\\b/tracora\"";
        // A single % would start a field code, so 50% is written 50%%.
        QTest::newRow("percent") << "/opt/50%/tracora"
                                 << "Exec=\"/opt/50%%/tracora\"";
    }

    void linhaExec() {
        QFETCH(QString, programa);
        QFETCH(QString, exec);
        const std::optional<std::string> texto =
            InicioSistema::TextoEntrada(programa.toStdString());
        QVERIFY(texto);
        // Searched with a newline on each side, so extra or missing characters at either end of
        // the line fail the row.
        QVERIFY2(texto->find("\n" + exec.toStdString() + "\n") != std::string::npos,
                 texto->c_str());
    }

    void quebraDeLinhaNoCaminhoERecusada() {
        // The newline would start a second Exec line in the entry, so no text is returned at all.
        QVERIFY(!InicioSistema::TextoEntrada("/opt/a\nExec=rm/tracora"));
        PastaTemporaria tmp;
        Paginas p(InicioSistema(tmp / "tracora.desktop", "/opt/a\nb/tracora"));
        p.p.chkIniciarSistema->click();
        QVERIFY(!fs::exists(tmp / "tracora.desktop"));
        // The refusal reaches the user as one box, as a failed write does.
        QCOMPARE(p.dialogos.caixas.size(), 1);
    }

    void paginaDadosDizOndeEstaoOsArquivos() {
        Instalacao inst;
        ProgramaTeste t(inst);
        QVERIFY(t.Iniciar());
        // Iniciar alone is enough here: the hint is read without waiting for the login.
        const QString dica = t.J().Dados().statusTip();
        QVERIFY2(dica.contains(QString::fromStdString((inst.Programa() / "Tracora.ini").string())),
                 qPrintable(dica));
        QVERIFY2(dica.contains(QString::fromStdString(inst.Trabalho().string())), qPrintable(dica));
    }
};

QTEST_MAIN(TesteInicioSistema)
#include "inicio_sistema_test.moc"
