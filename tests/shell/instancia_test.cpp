// One copy per user: the local socket, a stale socket file, and the program block of a second
// start against a running copy.
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtTest>
#include <cstring>
#include <filesystem>

#include "apoio/instalacao.h"
#include "apoio/programa_teste.h"
#include "shell/instancia_unica.h"

using namespace tracora;
using namespace tracora::teste;

namespace {

// A socket name of this process and test case, such as tracora-instancia-4321-segunda for process
// 4321, so that parallel runs and the cases of one run do not meet.
QString Nome(const char* caso) {
    return QStringLiteral("tracora-instancia-%1-%2").arg(::getpid()).arg(QLatin1String(caso));
}

// What a copy that crashed leaves behind: the socket file, with nobody listening on it.
void SocketAbandonado(const QString& nome) {
    // Qt puts a socket with a bare name in the temporary folder, so the file has to be there for
    // the claim to run into it.
    const QByteArray caminho = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + nome);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un endereco{};
    endereco.sun_family = AF_UNIX;
    // The path must leave room for its terminator, which the zeroed struct supplies.
    std::memcpy(endereco.sun_path, caminho.constData(), static_cast<std::size_t>(caminho.size()));
    // bind creates the file, and closing the descriptor does not remove it. As listen was not
    // called, a connection to it is refused.
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
    ::close(fd);
    QVERIFY(QFile::exists(QString::fromLocal8Bit(caminho)));
}

bool Vazia(const std::filesystem::path& pasta) {
    return std::filesystem::is_empty(pasta);
}

}  // namespace

class TesteInstancia : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // Hiding or closing a window during a test must not end the application the other tests
        // run in.
        qApp->setQuitOnLastWindowClosed(false);
        PrepararPainel();
    }

    void segundaCopiaPedeAtivacao() {
        // Building the objects claims nothing; the order of the Reivindicar calls decides who is
        // first.
        InstanciaUnica primeira(Nome("segunda"));
        InstanciaUnica segunda(Nome("segunda"));
        InstanciaUnica outroUsuario(Nome("outro"));
        QSignalSpy ativacao(&primeira, &InstanciaUnica::AtivacaoPedida);
        QVERIFY(primeira.Reivindicar());
        QVERIFY(!segunda.Reivindicar());
        QVERIFY(outroUsuario.Reivindicar());  // another name: another user's copy
        QVERIFY(segunda.PedirAtivacao());
        // The request is read by the first object in this same thread, so the check has to keep
        // the event loop running.
        QTRY_COMPARE(ativacao.size(), 1);
    }

    void socketAbandonadoEhRetomado() {
        const QString nome = Nome("abandonado");
        SocketAbandonado(nome);
        InstanciaUnica instancia(nome);
        QVERIFY(instancia.Reivindicar());
        // A second claim failing shows that the first one is listening, not just that the stale
        // file was removed.
        QVERIFY(!InstanciaUnica(nome).Reivindicar());
    }

    void pedidoEstranhoNaoAtiva() {
        InstanciaUnica primeira(Nome("estranho"));
        QVERIFY(primeira.Reivindicar());
        QSignalSpy ativacao(&primeira, &InstanciaUnica::AtivacaoPedida);
        QLocalSocket intruso;
        intruso.connectToServer(primeira.Nome());
        QVERIFY(intruso.waitForConnected(5000));
        intruso.write("apagar tudo\n");
        QVERIFY(intruso.waitForBytesWritten(5000));
        // The stranger's whole line is written and its connection closed before the real request,
        // so it is the earlier of the two to reach the first copy.
        intruso.disconnectFromServer();
        QVERIFY(InstanciaUnica(primeira.Nome()).PedirAtivacao());
        QTRY_COMPARE(ativacao.size(), 1);  // only the real request counted
    }

    void semPastaDeExecucaoNuncaEmTmp() {
        // A runtime folder Qt refuses (another user's): the name goes to the user's own
        // configuration folder, made private, never to /tmp where another user could take it.
        // Qt's own fallback, <temp>/runtime-<user>, taken by that other user as well.
        QTemporaryDir tmp;
        const QString alheia = tmp.path() + QStringLiteral("/runtime");
        const QString reserva = tmp.path() + QStringLiteral("/runtime-") +
                                QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name);
        for (const QString& p : {alheia, reserva}) {
            QVERIFY(QDir().mkpath(p));
            // Changing the owner needs a privileged process; without it the test stops here.
            QCOMPARE(::chown(QFile::encodeName(p).constData(), 65534, 65534), 0);
        }
        const QByteArray runtimeAntes = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray configAntes = qgetenv("XDG_CONFIG_HOME");
        const QByteArray tmpAntes = qgetenv("TMPDIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(alheia));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.path() + QStringLiteral("/config")));
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        // The environment belongs to the whole process, so it is changed for this one call and put
        // back before the first check that could leave the test early.
        const QString nome = InstanciaUnica::NomePadrao();
        qputenv("XDG_RUNTIME_DIR", runtimeAntes);
        qputenv("XDG_CONFIG_HOME", configAntes);
        // A null value means the variable was not set, which is not the same as set and empty.
        if (tmpAntes.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmpAntes);
        const QString pasta = tmp.path() + QStringLiteral("/config/tracora");
        QCOMPARE(nome, pasta + QStringLiteral("/tracora-%1").arg(::getuid()));
        // Read and write for group and others must all be off: a folder with mode 0700 gives an
        // empty set here.
        QCOMPARE(QFile::permissions(pasta) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                              QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        InstanciaUnica instancia(nome);
        QVERIFY(instancia.Reivindicar());
    }

    void blocoDoPrograma_data() {
        QTest::addColumn<bool>("primeiraMostrada");
        QTest::newRow("primeira na bandeja") << false;
        QTest::newRow("primeira com a janela aberta") << true;
    }

    void blocoDoPrograma() {
        QFETCH(bool, primeiraMostrada);
        // A name for each row, so that one row's copies do not meet the other's.
        const QString nome = Nome(primeiraMostrada ? "mostrada" : "bandeja");
        Instalacao primeiraInst;
        primeiraInst.GravarIni();
        ProgramaTeste primeira(primeiraInst, nome);
        QVERIFY(primeira.IniciarEEsperar());
        if (primeiraMostrada) primeira.J().popRestaurarClick();
        QCOMPARE(primeira.J().isVisible(), primeiraMostrada);

        Instalacao segundaInst;  // an empty program folder: the second copy must leave it so
        ProgramaTeste segunda(segundaInst, nome);
        // The scripted box is answered at once, so what the second copy does is over when Iniciar
        // returns, and the checks on it need no waiting.
        QVERIFY(!segunda.Iniciar());
        QCOMPARE(segunda.dialogos.caixas.size(), 1);
        const CaixaVista& caixa = segunda.dialogos.caixas[0];
        QCOMPARE(caixa.titulo, QString::fromUtf8("Tracora - Segurança do Sistema"));
        QCOMPARE(caixa.texto, QString::fromUtf8(
                                  "Por Segurança, não é permitido abrir a mesma sessão do programa "
                                  "duas vezes.\nA Execução anterior será ativada."));
        QCOMPARE(caixa.icone, Icone::Aviso);
        QVERIFY(segunda.eventos.contains(QStringLiteral("encerrado")));
        // The second copy stops before a window or an engine exists, which is why its folder stays
        // empty.
        QVERIFY(segunda.app->frmTracora() == nullptr);
        QVERIFY(segunda.app->Motor() == nullptr);

        // The running copy comes forward, restored.
        QTRY_VERIFY(primeira.J().isVisible());
        QVERIFY(!primeira.J().isMinimized());
        QVERIFY(primeira.J().JvTrayIcon().popMinimizar()->isEnabled());
        QVERIFY(Vazia(segundaInst.Programa()));
        QVERIFY(!std::filesystem::exists(segundaInst.Chave()));
    }
};

QTEST_MAIN(TesteInstancia)
#include "instancia_test.moc"
