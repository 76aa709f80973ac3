// The main window driving the real engine: start, login outcomes, countdown, send cycle, settings
// edits, tray menu and the end of the program. The control panel is the SQLite data source, the
// Aduvix folder a generated one and the FTP server a real one on 127.0.0.1.
#include <QCoreApplication>
#include <QDesktopServices>
#include <QHeaderView>
#include <QtTest>
#include <atomic>
#include <filesystem>
#include <thread>

#include "apoio/instalacao.h"
#include "apoio/programa_teste.h"
#include "apoio/texto_q.h"
#include "app/programa.h"
#include "common/identidade.h"
#include "shell/ponte_observador.h"
#include "shell/texto_qt.h"
#include "support/odbc_databases.h"
#include "support/temp_dir.h"

using namespace tracora;
using namespace tracora::teste;
using Comando = Trabalhador::Comando;

namespace {

const QString kCredenciais = Q("Usuário ou Senha inválidos. Verifique as configurações.");
const QString kSemClientes =
    Q("Nenhum cliente cadastrado!\n\nAcesse o Painel de Controle do Tracora e adicione\nalgum "
      "cliente para que o "
      "sistema funcione corretamente.");
const QString kAtencao = Q("Tracora - Atenção");

// Builds the line ProgramaTeste logs for a balloon, so a whole balloon is looked up in `eventos`
// as one string: title, text and the number of the icon's enumerator, split by bars.
QString Balao(const QString& titulo, const QString& texto, Icone icone) {
    return QStringLiteral("balao %1|%2|%3").arg(titulo, texto).arg(static_cast<int>(icone));
}

// Tells whether table copies were left in the folder. A folder that does not exist counts as
// having none; subfolders are not searched, and the extension has to be all upper or all lower
// case.
bool TemTabelas(const std::filesystem::path& pasta) {
    if (!std::filesystem::exists(pasta)) return false;
    for (const auto& e : std::filesystem::directory_iterator(pasta))
        if (e.path().extension() == ".DBF" || e.path().extension() == ".dbf") return true;
    return false;
}

}  // namespace

// Receives the addresses the program asks the desktop to open.
class Destino : public QObject {
    Q_OBJECT
  public slots:
    // setUrlHandler calls this by its name through the meta-object system, so it must stay a slot
    // called Abrir that takes a QUrl.
    void Abrir(const QUrl& endereco) { url = endereco; }

  public:
    QUrl url;
};

// A test makes its own Instalacao, starts the program on it, usually waits for the start to end,
// then acts through the window's controls. Results are read from the controls, from the boxes in
// `dialogos` and from the ordered log in `eventos`. The engine's work runs on a worker, so a check
// on its outcome first waits for the command to end.
class TesteJanela : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        qApp->setQuitOnLastWindowClosed(false);
        PrepararPainel();
        // Called for their effect: the generated tables and the FTP server are there before the
        // first test. Later calls to Ftp() reach the same server, whose folder shows what a cycle
        // sent.
        PastaAduvix();
        Ftp();
    }
    // Runs before each test and each data row. Some of them drop a table or empty the users, and
    // the fresh panel keeps that from reaching the next one.
    void init() { PrepararPainel(); }

    void inicio() {
        Instalacao inst;
        // Intervalo holds the position in the list of intervals, not minutes: 0 is the one-minute
        // entry, 60000 ms below, and position 1 is five minutes.
        inst.GravarIni({{"PAINELCONTROLE/Usuario", "JOAO"}, {"CONFIGURACOES/Intervalo", "0"}});
        const std::string ini = inst.LerIni();
        ProgramaTeste p(inst);
        QVERIFY(p.IniciarEEsperar());
        TfrmTracora& j = p.J();

        const QString versao = ParaQString(VersaoPrograma());
        QCOMPARE(j.windowTitle(),
                 Q("Tracora - Módulo de transferência automática - Versão ") + versao);
        // value(0) gives an empty string when no balloon was logged, so a missing balloon fails
        // the comparison instead of reading past the list.
        QCOMPARE(p.eventos.filter(QStringLiteral("balao")).value(0),
                 Balao(Q("Tracora - Versão ") + versao, Q("Sistema iniciado."), Icone::Informacao));
        // Hidden in the tray, logged in, the countdown running on the interval of the file.
        QVERIFY(!j.isVisible());
        QVERIFY(j.JvTrayIcon().popRestaurar()->isEnabled());
        QVERIFY(!j.JvTrayIcon().popMinimizar()->isEnabled());
        QCOMPARE(j.spdConectar->text(), Q("&Desconectar"));
        QVERIFY(j.spdEnviar->isEnabled());
        QVERIFY(j.JvTrayIcon().popEnviar()->isEnabled());
        QVERIFY(j.TimerBarra().isActive());
        // One tick a second against a maximum of 60000 ms makes sixty ticks to a cycle.
        QCOMPARE(j.TimerBarra().interval(), 1000);
        QCOMPARE(j.Dados().pgbEspera->Maximo(), 60000);
        QCOMPARE(j.pgcTracora->currentIndex(), 0);
        QCOMPARE(j.Dados().lblEnvio->text(), Q("Espera para novo envio:"));
        // The login box converts what the file holds to lower case, and the login used that.
        QCOMPARE(j.Paginas().edtUsuario->text(), Q("joao"));
        QCOMPARE(p.P().Configuracao().Ler().usuario, std::string("joao"));
        // The client list in the grid, NULL shown empty.
        const QList<LinhaGrade> esperadas = {{Q("Importação Cem"), Q("000100"), Q("000100")},
                                             {Q("Cento e Um"), Q("000101"), QString()},
                                             {Q("Cento e Dois"), Q("000102"), QString()}};
        QCOMPARE(j.Dados().dbgClientes->Modelo().Linhas(), esperadas);
        QCOMPARE(j.Dados().dbgClientes->LinhaAtual(), 0);
        QVERIFY(p.dialogos.caixas.isEmpty());
        QCOMPARE(inst.LerIni(), ini);  // loading never writes the file
        QVERIFY(!TemTabelas(inst.Trabalho()));
    }

    // An empty `caixa` means no box is expected, and * means the text comes from the error itself
    // and is checked only in part. `agenda` and `bandeja` are separate columns because a refused
    // login turns off the window's Enviar and the countdown but leaves the tray's Enviar enabled.
    void resultadoDoLogin_data() {
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("senha");
        QTest::addColumn<bool>("semTabela");
        QTest::addColumn<bool>("semLog");  // the working folder's name taken by a file
        QTest::addColumn<QString>("legenda");
        QTest::addColumn<bool>("agenda");   // Enviar and the countdown
        QTest::addColumn<bool>("bandeja");  // the tray's Enviar
        QTest::addColumn<QString>("caixa");
        QTest::addColumn<int>("icone");
        QTest::newRow("aceito") << "joao"
                                << "s3nha" << false << false << Q("&Desconectar") << true << true
                                << QString() << 0;
        QTest::newRow("recusado") << "joao"
                                  << "errada" << false << false << Q("&Conectar") << false << true
                                  << kCredenciais << static_cast<int>(Icone::Erro);
        QTest::newRow("sem clientes") << "vazio"
                                      << "v" << false << false << Q("&Conectar") << true << true
                                      << kSemClientes << static_cast<int>(Icone::Aviso);
        // With the table gone the login fails without a box: the message goes to the transfer log,
        // and Enviar and the countdown stay on.
        QTest::newRow("consulta falha")
            << "joao"
            << "s3nha" << true << false << Q("&Conectar") << true << true << QString() << 0;
        // An error no step handles: its own text in the box titled "Tracora", and the schedule
        // runs.
        QTest::newRow("consulta e log falham")
            << "joao"
            << "s3nha" << true << true << Q("&Conectar") << true << true << QStringLiteral("*")
            << static_cast<int>(Icone::Erro);
    }

    void resultadoDoLogin() {
        QFETCH(QString, usuario);
        QFETCH(QString, senha);
        QFETCH(bool, semTabela);
        QFETCH(bool, semLog);
        QFETCH(QString, legenda);
        QFETCH(bool, agenda);
        QFETCH(bool, bandeja);
        QFETCH(QString, caixa);
        QFETCH(int, icone);
        // Done before the program starts, so that the start's own login meets the missing table.
        if (semTabela) ExecutarSqlite("DROP TABLE trc_imp_despachantes;");
        Instalacao inst;
        inst.GravarIni({{"PAINELCONTROLE/Usuario", usuario.toStdString()},
                        {"PAINELCONTROLE/Senha", senha.toStdString()}});
        // A file under the folder's name leaves no place for the log. Together with the failed
        // query this gives the error that no step handles.
        if (semLog) GravarArquivo(inst.Trabalho(), "um arquivo onde a pasta deveria estar");
        ProgramaTeste p(inst);
        QVERIFY(p.IniciarEEsperar());
        TfrmTracora& j = p.J();

        QCOMPARE(j.spdConectar->text(), legenda);
        QCOMPARE(j.spdEnviar->isEnabled(), agenda);
        QCOMPARE(j.JvTrayIcon().popEnviar()->isEnabled(), bandeja);
        QCOMPARE(j.TimerBarra().isActive(), agenda);
        if (caixa.isEmpty()) {
            QVERIFY(p.dialogos.caixas.isEmpty());
        } else if (semLog) {
            QCOMPARE(p.dialogos.caixas.size(), 1);
            QCOMPARE(p.dialogos.caixas[0].titulo, Q("Tracora"));
            QVERIFY(p.dialogos.caixas[0].texto.contains(QStringLiteral("TRACORA")));
        } else {
            QCOMPARE(p.dialogos.caixas.size(), 1);
            QCOMPARE(p.dialogos.caixas[0].titulo, kAtencao);
            QCOMPARE(p.dialogos.caixas[0].texto, caixa);
            QCOMPARE(static_cast<int>(p.dialogos.caixas[0].icone), icone);
            QVERIFY(p.dialogos.caixas[0].semJanela);  // the window is in the tray
        }
        if (semTabela && !semLog)  // the failed query is told in the transfer log only
            QVERIFY(QString::fromStdString(ParaUtf8(LerArquivo(inst.Trabalho() / "transfer.log")))
                        .contains(Q("Não foi possível conetar-se. Verifique as configurações.")));
    }

    void contagemIniciaCicloNoSexagesimoTique() {
        Instalacao inst;
        inst.GravarIni({{"CONFIGURACOES/Intervalo", "0"}});
        ProgramaTeste p(inst);
        QVERIFY(p.IniciarEEsperar());
        TfrmTracora& j = p.J();
        j.TimerBarra().stop();  // the ticks come from the test, not from the clock
        QCOMPARE(j.Dados().pgbEspera->Maximo(), 60000);

        // Each call stands for one second: 60000 minus 1000 leaves 59 seconds after the first, and
        // 59 calls leave 1. The event loop is then run so that anything queued is delivered before
        // the hint is read.
        j.TimerBarraTimer();
        QCoreApplication::processEvents();
        QCOMPARE(j.JvTrayIcon().Dica(), Q("Tracora\n(Restando 59 segundo(s))"));
        QCOMPARE(j.Dados().pgbEspera->Posicao(), 1000);
        for (int tique = 2; tique <= 59; ++tique) j.TimerBarraTimer();
        QCoreApplication::processEvents();
        QCOMPARE(j.JvTrayIcon().Dica(), Q("Tracora\n(Restando 1 segundo(s))"));
        QVERIFY(p.Rotulos(Rotulo::Envio).isEmpty());

        j.TimerBarraTimer();  // the 60th
        QVERIFY(p.EsperarComando(Comando::Enviar));
        QCOMPARE(p.Rotulos(Rotulo::Envio),
                 QStringList({Q("Enviando"), Q("Espera para o novo envio")}));

        // A whole transfer: every client's file on the server, the outcome with the clock's time.
        const QString quando = Q("06/05/2024, às 07:08:09");
        QCOMPARE(j.Dados().lblUltimaAtualizacao->text(), quando);
        QVERIFY(p.eventos.contains(Balao(Q("Tracora atualizado"), quando, Icone::Informacao)));
        for (const char* arquivo : {"tk000100.txt", "tk000101.txt", "tk000102.txt"})
            QVERIFY2(std::filesystem::exists(Ftp().Raiz() / arquivo), arquivo);
        QCOMPARE(j.Dados().dbgClientes->LinhaAtual(), 2);  // the grid followed the export
        // The bars go back to zero after a cycle, the waiting bar included, which restarts the
        // countdown from its full minute.
        for (BarraProgresso* b : {j.Dados().pgbEspera, j.Dados().pgbCopia, j.Dados().pgbPreparacao,
                                  j.Dados().pgbTransferencia})
            QCOMPARE(b->Posicao(), 0);
        QCOMPARE(j.Dados().lblContador->text(), Q("0"));
        QVERIFY(j.TimerBarra().isActive());
        QVERIFY(j.spdEnviar->isEnabled());
        QVERIFY(!TemTabelas(inst.Trabalho()));

        // The last success stays in view: in the tooltip, and in the box's title after a failure,
        // while the tray icon carries a mark.
        QVERIFY(!j.JvTrayIcon().IndicandoFalha());
        QCOMPARE(j.Dados().boxUltimaAtualizacao->title(), Q(" ÚLTIMA ATUALIZAÇÃO "));
        // The bar restarted at zero, so one tick leaves 59 seconds again; now that a send has
        // succeeded, the hint has a third line with its time.
        j.TimerBarraTimer();
        QCoreApplication::processEvents();
        QCOMPARE(j.JvTrayIcon().Dica(),
                 Q("Tracora\n(Restando 59 segundo(s))\nÚltimo envio com sucesso: ") + quando);
        // Called directly with the same time and just the failure flag turned on, then off: the
        // time shown stays that of the last success, while the flag decides the mark and the
        // title.
        j.MostrarSituacao(quando, true);
        QVERIFY(j.JvTrayIcon().IndicandoFalha());
        QCOMPARE(j.Dados().boxUltimaAtualizacao->title(), Q(" ÚLTIMO SUCESSO: ") + quando + Q(" "));
        j.MostrarSituacao(quando, false);
        QVERIFY(!j.JvTrayIcon().IndicandoFalha());
        QCOMPARE(j.Dados().boxUltimaAtualizacao->title(), Q(" ÚLTIMA ATUALIZAÇÃO "));
    }

    void suporteAsksFirstAndAnswerNoChangesNothing() {
        Instalacao inst;
        inst.GravarIni();
        ProgramaTeste p(inst);
        QVERIFY(p.IniciarEEsperar());
        TfrmTracora& j = p.J();
        // Holding the box keeps the worker waiting inside the command, so the question can be
        // examined before it is answered.
        p.dialogos.segurar = true;
        const int antes = static_cast<int>(p.dialogos.caixas.size());
        j.spdSuporte->click();
        QTRY_VERIFY_WITH_TIMEOUT(p.dialogos.abertas() == 1, kEsperaMs);
        const CaixaVista& pergunta = p.dialogos.caixas.last();
        QCOMPARE(p.dialogos.caixas.size(), antes + 1);
        QVERIFY(pergunta.pergunta);
        QCOMPARE(pergunta.titulo, Q("Tracora - Manutenção"));
        QVERIFY(pergunta.texto.startsWith(Q("Deseja compactar os arquivos e enviá-los")));
        p.dialogos.FecharTodos();  // No
        // With No the command still ends, but no archive is made and the buttons and the login
        // stay as they were.
        QVERIFY(p.EsperarComando(Comando::Suporte));
        for (QPushButton* b : {j.spdEnviar, j.spdConectar, j.spdSuporte, j.spdSair})
            QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(!std::filesystem::exists(inst.Trabalho() / "arquivos.rar"));
        QCOMPARE(j.spdConectar->text(), Q("&Desconectar"));
    }

    void estadosAntesDuranteEDepoisDoCiclo() {
        Instalacao inst;
        inst.GravarIni();
        ProgramaTeste p(inst);
        QVERIFY(p.IniciarEEsperar());
        TfrmTracora& j = p.J();
        const QList<QPushButton*> botoes = {j.spdEnviar, j.spdConectar, j.spdSuporte, j.spdSair};
        for (QPushButton* b : botoes) QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(j.TimerBarra().isActive());

        // A table copy that does not open: its box comes after the login inside the cycle, which
        // has enabled Enviar and started the countdown by then.
        PastaTemporaria danificada;
        // The damage is done to a copy, because the generated folder is shared by the other tests.
        std::filesystem::copy(PastaAduvix(), danificada.Caminho(),
                              std::filesystem::copy_options::recursive);
        GravarArquivo(danificada / "RIFABR.DBF", "isto não é uma tabela");
        j.Paginas().edtAduvix->setText(QString::fromStdString(danificada.Caminho().string()));
        // Set before the click: the box then holds the cycle halfway, and the states of a running
        // transfer can be read without racing it.
        p.dialogos.segurar = true;
        j.spdEnviar->click();
        QTRY_VERIFY_WITH_TIMEOUT(p.dialogos.abertas() == 1, kEsperaMs);
        QVERIFY(p.dialogos.caixas.last().texto.contains(QStringLiteral("RIFABR")));
        for (QPushButton* b : botoes) QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(!j.TimerBarra().isActive());
        QCOMPARE(j.Dados().lblEnvio->text(), Q("Enviando"));
        QCOMPARE(j.spdConectar->text(), Q("&Desconectar"));
        // The handler is called itself, since click() does nothing on a disabled button and would
        // not reach the handler's own check.
        j.spdEnviarClick();  // a start during the transfer does nothing

        // Turned off first, so that a box opened after the answer is answered at once and does not
        // hold the cycle again.
        p.dialogos.segurar = false;
        p.dialogos.Responder();
        QVERIFY(p.EsperarComando(Comando::Enviar));
        QCOMPARE(p.Rotulos(Rotulo::UltimaAtualizacao).last(), Q("Verifique os *.DBF"));
        QVERIFY(p.eventos.contains(
            Balao(Q("Tracora não foi atualizado"), Q("Verifique os *.DBF"), Icone::Erro)));
        for (QPushButton* b : botoes) QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(j.TimerBarra().isActive());
        QCOMPARE(j.Dados().lblEnvio->text(), Q("Espera para o novo envio"));
        QVERIFY(!TemTabelas(inst.Trabalho()));

        // The worker runs in order: had the second start been queued, it would have run by now.
        j.spdConectarClick();
        QVERIFY(p.EsperarComando(Comando::Conectar));
        // One Enviar ended although two were asked for, and the label below went through Enviando
        // once.
        QCOMPARE(p.Contar(QStringLiteral("comando %1").arg(static_cast<int>(Comando::Enviar))), 1);
        QCOMPARE(p.Rotulos(Rotulo::Envio).count(Q("Enviando")), 1);
    }

    void semConexaoContaAsTentativas() {
        Instalacao inst;
        inst.GravarIni();
        ProgramaTeste p(inst);
        QVERIFY(p.IniciarEEsperar());
        TfrmTracora& j = p.J();
        // The start has already made checks of its own, so only the difference counts.
        const int antes = p.conexao.consultas;

        // Three checks answer offline and the fourth online, which gives the three numbered labels
        // and the difference of 4. The missing folder then ends the cycle with its own message.
        p.conexao.offlineAntes = 3;
        j.Paginas().edtAduvix->setText(
            QStringLiteral("/nao/existe"));  // unsaved: used by this cycle
        j.spdEnviar->click();
        QVERIFY(p.EsperarComando(Comando::Enviar));

        const QString falta =
            Q("Não foi possível localizar os arquivos, verifique o caminho do sistema.");
        QCOMPARE(
            p.Rotulos(Rotulo::UltimaAtualizacao),
            QStringList({Q("Sem conexão (1 Tentativa(s) )"), Q("Sem conexão (2 Tentativa(s) )"),
                         Q("Sem conexão (3 Tentativa(s) )"), falta}));
        QCOMPARE(p.conexao.consultas - antes, 4);
        QVERIFY(p.eventos.contains(Balao(Q("Tracora não foi atualizado"), falta, Icone::Erro)));
        QVERIFY(j.spdEnviar->isEnabled());
        QVERIFY(j.TimerBarra().isActive());
    }

    void ajustesValemSemGravar() {
        Instalacao inst;
        // A wrong password makes the start's login fail, so a later success can come only from the
        // edit.
        inst.GravarIni({{"PAINELCONTROLE/Senha", "errada"}});
        const std::string ini = inst.LerIni();
        ProgramaTeste p(inst);
        QVERIFY(p.IniciarEEsperar());
        TfrmTracora& j = p.J();
        QCOMPARE(j.spdConectar->text(), Q("&Conectar"));
        j.popRestaurarClick();
        j.pgcTracora->setCurrentIndex(1);

        QLineEdit* senha = j.Paginas().edtSenha;
        senha->clear();
        // Typed in capitals: the box turns them to lower case, and the settings in memory follow
        // without a save.
        QTest::keyClicks(senha, QStringLiteral("S3NHA"));
        QCOMPARE(senha->text(), Q("s3nha"));
        QCOMPARE(p.P().Configuracao().Ler().senha, std::string("s3nha"));
        j.Paginas().cboIntervalo->setCurrentIndex(1);  // "5"

        j.spdConectar->click();
        QVERIFY(p.EsperarComando(Comando::Conectar));
        QCOMPARE(j.spdConectar->text(), Q("&Desconectar"));
        // Position 1 stands for 5 minutes: 5 times 60000 is 300000 ms. The edit is in force though
        // the file below is unchanged.
        QCOMPARE(j.Dados().pgbEspera->Maximo(), 5 * 60000);
        QCOMPARE(inst.LerIni(), ini);
    }

    void gravarEscreveOArquivoOuDizPorQueNao() {
        Instalacao inst;
        inst.GravarIni({{"PAINELCONTROLE/Usuario", "JOAO"}});
        ProgramaTeste p(inst);
        QVERIFY(p.IniciarEEsperar());
        TfrmTracora& j = p.J();

        j.spdGravar->click();
        const QString ini = QString::fromStdString(ParaUtf8(inst.LerIni()));
        QVERIFY(ini.contains(QStringLiteral("Usuario=joao")));
        // The password is kept in a prefixed form, and the plain text must not appear anywhere in
        // the file.
        QVERIFY(ini.contains(QStringLiteral("Senha=tracora:v2:")));
        QVERIFY(!ini.contains(QStringLiteral("s3nha")));
        QVERIFY(p.dialogos.caixas.isEmpty());

        // A folder where the file should be: the save fails and says so.
        std::filesystem::remove(inst.Programa() / "Tracora.ini");
        // create_directories needs the name free, hence the removal before it. The inner folder
        // keeps Tracora.ini from being empty, so it cannot be deleted or replaced the way an empty
        // one could.
        std::filesystem::create_directories(inst.Programa() / "Tracora.ini" / "ocupado");
        j.spdGravar->click();
        QCOMPARE(p.dialogos.caixas.size(), 1);
        QCOMPARE(p.dialogos.caixas[0].titulo, kAtencao);
        QCOMPARE(p.dialogos.caixas[0].icone, Icone::Erro);
        QVERIFY(!p.dialogos.caixas[0].texto.isEmpty());
    }

    void restaurarEMinimizarSeRevezam() {
        Instalacao inst;
        inst.GravarIni();
        ProgramaTeste p(inst);
        QVERIFY(p.IniciarEEsperar());
        TfrmTracora& j = p.J();
        QAction* restaurar = j.JvTrayIcon().popRestaurar();
        QAction* minimizar = j.JvTrayIcon().popMinimizar();
        // Shown: visible and not minimized, Minimizar enabled; in the tray: hidden, Restaurar
        // enabled.
        auto estado = [&](bool mostrada) {
            // The two menu actions must be opposite to each other as well, so a state with both or
            // neither enabled fails.
            const bool janela = mostrada ? j.isVisible() && !j.isMinimized() : !j.isVisible();
            return janela && minimizar->isEnabled() == mostrada &&
                   restaurar->isEnabled() == !mostrada;
        };
        QVERIFY(estado(false));
        restaurar->trigger();
        QVERIFY(estado(true));
        j.JvTrayIconDblClick();  // already shown: stays shown
        QVERIFY(estado(true));
        minimizar->trigger();
        QVERIFY(estado(false));
        j.JvTrayIconDblClick();
        QVERIFY(estado(true));
        // The window reacts to this change through events, so the state is awaited here, while the
        // menu actions above act at once.
        j.setWindowState(Qt::WindowMinimized);  // the title bar's minimize goes to the tray too
        QTRY_VERIFY(estado(false));
        restaurar->trigger();
        QVERIFY(estado(true));
    }

    void semBandejaMinimizaNaBarraDeTarefas() {
        Instalacao inst;
        inst.GravarIni();
        ProgramaTeste p(inst, {}, false);
        QVERIFY(p.IniciarEEsperar());
        TfrmTracora& j = p.J();
        QAction* restaurar = j.JvTrayIcon().popRestaurar();
        QAction* minimizar = j.JvTrayIcon().popMinimizar();
        // Nothing to come back from in a tray: the window waits minimized instead of hidden.
        QVERIFY(j.isMinimized());
        QVERIFY(restaurar->isEnabled() && !minimizar->isEnabled());
        restaurar->trigger();
        QVERIFY(j.isVisible() && !j.isMinimized());
        QVERIFY(!restaurar->isEnabled() && minimizar->isEnabled());
        minimizar->trigger();
        QVERIFY(j.isMinimized());
        QVERIFY(restaurar->isEnabled() && !minimizar->isEnabled());
    }

    void sairDuranteATransferenciaEsperaOFimDoCiclo() {
        Instalacao inst;
        inst.GravarIni();
        ProgramaTeste p(inst);
        QVERIFY(p.IniciarEEsperar());
        TfrmTracora& j = p.J();
        // Emptied after the start's login, so the start is normal and the cycle runs into a box.
        // Holding that box keeps the cycle unfinished while the program is told to end.
        ExecutarSqlite("DELETE FROM trc_imp_despachantes_usuarios;");
        p.dialogos.segurar = true;
        j.spdEnviar->click();
        QTRY_VERIFY_WITH_TIMEOUT(p.dialogos.abertas() == 1, kEsperaMs);
        QVERIFY(!j.spdSair->isEnabled());

        // The window's Sair is disabled during a transfer, but the tray's still works and has to
        // close the held box, or the worker would wait forever for its answer.
        j.JvTrayIcon().popSair()->trigger();
        QVERIFY(p.Esperar(QStringLiteral("encerrado")));
        QCOMPARE(p.dialogos.fechadasPeloPrograma, 1);
        // The cycle ended by its own last step before the program closed anything.
        const int fimCiclo = static_cast<int>(
            p.eventos.indexOf(QStringLiteral("rotulo 0 Espera para o novo envio")));
        // indexOf gives -1 for a missing entry, which would pass the order check below on its own.
        QVERIFY(fimCiclo >= 0);
        QVERIFY(fimCiclo < p.eventos.indexOf(QStringLiteral("encerrado")));
        QVERIFY(!p.P().Painel().ConexaoAberta());
        QVERIFY(!TemTabelas(inst.Trabalho()));
        QVERIFY(!j.TimerBarra().isActive());
    }

    void sairDuranteAEsperaPelaInternet() {
        Instalacao inst;
        inst.GravarIni();
        ProgramaTeste p(inst);
        // Iniciar is used alone here: while every check answers offline the start cannot finish,
        // and waiting for it would run out the time limit.
        p.conexao.online = false;
        QVERIFY(p.Iniciar());
        // Two checks show that the wait repeats and that the exit comes in the middle of it.
        QTRY_VERIFY_WITH_TIMEOUT(p.conexao.consultas >= 2, kEsperaMs);
        // Nothing shows while the machine is offline.
        QVERIFY(!p.eventos.contains(QStringLiteral("preparada")));
        QVERIFY(p.eventos.filter(QStringLiteral("balao")).isEmpty());
        QVERIFY(!p.J().isVisible());
        QCOMPARE(p.J().windowTitle(), Q("Tracora"));
        QVERIFY(p.Encerrar());
        // Leaving the wait must not let the start go on: the window is still not prepared after
        // the end.
        QVERIFY(!p.eventos.contains(QStringLiteral("preparada")));
    }

    void sairDuranteAReconexao() {
        Instalacao inst;
        // A data source that does not exist keeps the login from succeeding. Only the window's
        // preparation is awaited, so the exit can arrive before the login has ended.
        inst.GravarIni({{"ODBC/DataSource", "Inexistente"}});
        ProgramaTeste p(inst);
        QVERIFY(p.Iniciar());
        QVERIFY(p.Esperar(QStringLiteral("preparada")));
        p.J().JvTrayIcon().popSair()->trigger();
        QVERIFY(p.Esperar(QStringLiteral("encerrado")));
        QCOMPARE(p.J().spdConectar->text(), Q("&Conectar"));
        QVERIFY(p.dialogos.caixas.isEmpty());
    }

    void enviarAoIniciarMesmoComLoginRecusado() {
        Instalacao inst;
        // EnviarInicio asks for a cycle at the start; the wrong password has the login refused
        // before it.
        inst.GravarIni({{"FTP/EnviarInicio", "Sim"}, {"PAINELCONTROLE/Senha", "errada"}});
        ProgramaTeste p(inst);
        QVERIFY(p.IniciarEEsperar());
        TfrmTracora& j = p.J();
        // The start's click on the disabled Enviar still runs the cycle, which logs in again.
        QCOMPARE(p.Rotulos(Rotulo::Envio),
                 QStringList({Q("Enviando"), Q("Espera para o novo envio")}));
        QStringList textos;
        for (const CaixaVista& c : p.dialogos.caixas) textos.append(c.texto);
        // One box per refused login, then the cycle's client list, which finds no client for an
        // empty broker code and logs out.
        QCOMPARE(textos, QStringList({kCredenciais, kCredenciais, kSemClientes}));
        // The refusal had turned Enviar off. The empty client list turns it on again, as in the
        // row "sem clientes" of resultadoDoLogin, while the program stays logged out.
        QVERIFY(j.spdEnviar->isEnabled());
        QCOMPARE(j.spdConectar->text(), Q("&Conectar"));
    }

    void perguntaEsperaAResposta() {
        Instalacao inst;
        inst.GravarIni();
        ProgramaTeste p(inst);
        QVERIFY(p.IniciarEEsperar());
        PonteObservador& ponte = *p.app->Ponte();

        // From another thread, as the engine asks: the answer comes back only once given.
        p.dialogos.segurar = true;
        // -1 stands for no answer yet; the answer itself arrives as 0 or 1.
        std::atomic<int> resposta{-1};
        // Pergunta blocks its caller until the box is answered. It has to run on another thread,
        // because this one must stay free to show the box and answer it.
        std::thread engine(
            [&] { resposta = ponte.Pergunta("Tracora - Manutenção"_cp, "Enviar?"); });
        QTRY_VERIFY_WITH_TIMEOUT(p.dialogos.abertas() == 1, kEsperaMs);
        QCOMPARE(resposta.load(), -1);
        QCOMPARE(p.dialogos.caixas[0].titulo, Q("Tracora - Manutenção"));
        QVERIFY(p.dialogos.caixas[0].pergunta);
        QCOMPARE(p.dialogos.caixas[0].icone, Icone::Pergunta);
        p.dialogos.Responder();
        engine.join();
        QCOMPARE(resposta.load(), 1);

        // The program ending closes the box with No, and the engine goes on.
        std::thread outra([&] { resposta = ponte.Pergunta("Tracora - Manutenção"_cp, "Enviar?"); });
        QTRY_VERIFY_WITH_TIMEOUT(p.dialogos.abertas() == 1, kEsperaMs);
        // Ending comes before the join: it is what answers the box, and the other order would wait
        // forever.
        QVERIFY(p.Encerrar());
        outra.join();
        QCOMPARE(resposta.load(), 0);
    }

    // The port is known only once the server is running, so it is read when the rows are made. A
    // port that is not a number gives the same message as a refused password.
    void testeDoFtp_data() {
        QTest::addColumn<QString>("senha");
        QTest::addColumn<QString>("porta");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("icone");
        const QString porta = QString::number(Ftp().Porta());
        QTest::newRow("aceito") << QString::fromLatin1(kSenhaFtp) << porta
                                << Q("Conexão efetuada com sucesso.")
                                << static_cast<int>(Icone::Informacao);
        QTest::newRow("senha recusada")
            << "errada" << porta << Q("Não foi possível conectar ao FTP.")
            << static_cast<int>(Icone::Erro);
        QTest::newRow("porta com letras")
            << QString::fromLatin1(kSenhaFtp) << "vinte e um"
            << Q("Não foi possível conectar ao FTP.") << static_cast<int>(Icone::Erro);
    }

    void testeDoFtp() {
        QFETCH(QString, senha);
        QFETCH(QString, porta);
        QFETCH(QString, texto);
        QFETCH(int, icone);
        Instalacao inst;
        inst.GravarIni();
        ProgramaTeste p(inst);
        QVERIFY(p.IniciarEEsperar());
        TfrmTracora& j = p.J();
        // Set in the fields and not saved: the connection test has to use what the page shows.
        j.Paginas().edtSenhaFTP->setText(senha);
        j.Paginas().edtPortaFTP->setText(porta);
        // Connected before the click so that the signal cannot be missed. The box is counted after
        // it, when the result has been shown.
        QSignalSpy concluido(&j, &TfrmTracora::TesteFtpConcluido);
        j.Paginas().spdTestarConexao->click();
        QVERIFY(concluido.wait(kEsperaMs));
        QCOMPARE(p.dialogos.caixas.size(), 1);
        QCOMPARE(p.dialogos.caixas[0].titulo, kAtencao);
        QCOMPARE(p.dialogos.caixas[0].texto, texto);
        QCOMPARE(static_cast<int>(p.dialogos.caixas[0].icone), icone);
    }

    void aparencia() {
        Instalacao inst;
        inst.GravarIni();
        ProgramaTeste p(inst);
        QVERIFY(p.IniciarEEsperar());
        TfrmTracora& j = p.J();
        // Shown first, so that sizes and column widths are those of the laid-out window.
        j.popRestaurarClick();

        QCOMPARE(j.size(), QSize(800, 310));
        QCOMPARE(j.minimumSize(), j.maximumSize());
        QVERIFY(!(j.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(j.windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(j.pgcTracora->count(), 3);
        QCOMPARE(j.pgcTracora->tabText(0), Q("Dados"));
        QCOMPARE(j.pgcTracora->tabText(1), Q("Configurações"));
        QCOMPARE(j.pgcTracora->tabText(2), Q("E-mail"));

        // Caption and width of a button, checked in one loop; spdConectar reads Desconectar
        // because the start logged in.
        struct Botao {
            QPushButton* botao;
            const char* legenda;
            int largura;
        };
        for (const Botao& b :
             {Botao{j.spdConectar, "&Desconectar", 137}, Botao{j.spdEnviar, "&Enviar", 137},
              Botao{j.spdSuporte, "Supor&te", 137}, Botao{j.spdGravar, "&Gravar", 137},
              Botao{j.spdSair, "&Sair", 90}}) {
            QCOMPARE(b.botao->text(), Q(b.legenda));
            QCOMPARE(b.botao->width(), b.largura);
            QCOMPARE(b.botao->height(), 27);
        }
        QCOMPARE(j.lblSite->text(), QString::fromLatin1(embutido::kSite));
        QCOMPARE(j.BarraEstatus->height(), 19);

        const PaginaDados& d = j.Dados();
        QCOMPARE(d.pgbEspera->Cor(), QColor(Qt::yellow));
        QCOMPARE(d.pgbCopia->Cor(), QColor(0x00, 0x80, 0x00));
        QCOMPARE(d.pgbPreparacao->Cor(), QColor(Qt::blue));
        QCOMPARE(d.pgbTransferencia->Cor(), QColor(Qt::red));
        const QStringList titulos = {Q("IMPORTADOR"), Q("CÓDIGO IMPORTADOR"), Q("CONSIGNATÁRIO")};
        const int larguras[] = {166, 217, 92};
        const Qt::Alignment alinhamentos[] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter,
                                              Qt::AlignCenter};
        // The three arrays run parallel to the columns. Row 0 has to exist for the alignment to be
        // read, which the logged-in client list provides.
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(d.dbgClientes->model()->headerData(c, Qt::Horizontal).toString(), titulos[c]);
            QCOMPARE(d.dbgClientes->columnWidth(c), larguras[c]);
            QCOMPARE(d.dbgClientes->model()
                         ->index(0, c)
                         .data(Qt::TextAlignmentRole)
                         .value<Qt::Alignment>(),
                     alinhamentos[c]);
        }

        // The maker's site opens in the browser.
        Destino destino;
        // The handler takes over http addresses, so no browser opens. It is removed right after
        // the click and before the comparison, which may return early, because `destino` lives
        // only in this function.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &destino, "Abrir");
        QTest::mouseClick(j.lblSite, Qt::LeftButton);
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QCOMPARE(destino.url, QUrl(QStringLiteral("http://www.ostrel.com.br")));

        // Hints go to the status bar only: no control has a pop-up tip.
        for (QWidget* w : j.findChildren<QWidget*>())
            QVERIFY2(w->toolTip().isEmpty(), qPrintable(w->objectName()));
        // No pointer rests on the button in a test, so the event Qt would send is built by hand
        // and sent to the window, which shows it in the status bar.
        QStatusTipEvent dica(j.spdEnviar->statusTip());
        QCoreApplication::sendEvent(&j, &dica);
        QCOMPARE(j.BarraEstatus->currentMessage(),
                 Q("Enviar os processos para o Tracora na internet"));
    }
};

// Provides main with a QApplication. The moc file is included because both classes with Q_OBJECT
// are defined in this source file.
QTEST_MAIN(TesteJanela)
#include "janela_test.moc"
