// The two settings pages on their own: case conversion, password masking, the live settings
// following every edit, loading into the controls and the folder browser.
#include <QtTest>

#include "apoio/dialogos_roteiro.h"
#include "apoio/texto_q.h"
#include "settings/configuracoes.h"
#include "shell/paginas_configuracoes.h"

using namespace tracora;
using namespace tracora::teste;

namespace {

// Fixture that each test builds afresh, so no edit carries over from one test, or one data row, to
// the next. The tests follow one path: Mostrar loads a Configuracoes into the controls, a key,
// click or setter changes a control, and ajustes.Ler() is read back to see that the live settings
// followed with no save step. The folder button answers from dialogos instead of a real browser,
// so its test can choose between cancelling and picking a folder.
struct Paginas {
    ConfiguracoesAtuais ajustes;
    DialogosRoteiro dialogos;
    QWidget janela;
    // Must stay the last member: it is built from the three above, and members are constructed in
    // declaration order and destroyed in reverse, so the pages go away before the settings,
    // dialogs and window they were given.
    PaginasConfiguracoes p{ajustes, dialogos, &janela};
};

// Types text as a keyboard would, accented letters included (QTest::keyClicks takes ASCII only).
void Digitar(QWidget* w, const QString& texto) {
    for (const QChar c : texto) {
        // Qt's key codes for A to Z and 0 to 9 equal the upper-case ASCII codes, so 'a' becomes
        // 0x41, Qt::Key_A. Everything else, such as 'ã', '.' or '@', goes as Key_unknown and is
        // inserted from the event's text alone.
        const Qt::Key tecla = c.unicode() < 0x80 && c.isLetterOrNumber()
                                  ? static_cast<Qt::Key>(c.toUpper().unicode())
                                  : Qt::Key_unknown;
        // The character travels in the event's text, so 'S' arrives as a capital although no Shift
        // is reported.
        QTest::sendKeyEvent(QTest::Click, w, tecla, QString(c), Qt::NoModifier);
    }
}

// Looks through both pages by object name and gives null when neither has the box. The caller has
// to check, because QVERIFY returns from the function it stands in and so works only in the test
// itself.
QLineEdit* Caixa(Paginas& p, const QString& nome) {
    for (QWidget* pagina : {p.p.tbsConfiguracoes, p.p.tabEmail})
        if (auto* c = pagina->findChild<QLineEdit*>(nome)) return c;
    return nullptr;
}

}  // namespace

class TestePaginas : public QObject {
    Q_OBJECT

  private slots:
    // QtTest pairs this with caixasDeTexto by the _data suffix and runs that test once for each
    // row. Column names and types must match the QFETCH lines there.
    void caixasDeTexto_data() {
        QTest::addColumn<QString>("caixa");
        QTest::addColumn<QString>("digitado");
        QTest::addColumn<QString>("mostrado");
        QTest::addColumn<bool>("senha");
        // The login, FTP server and FTP login turn to lower case; a folder keeps its case, since
        // paths here tell upper from lower case; the e-mail boxes keep what is typed.
        QTest::newRow("edtAduvix") << "edtAduvix"
                                   << "/Dados/Aduvix"
                                   << "/Dados/Aduvix" << false;
        QTest::newRow("edtUsuario") << "edtUsuario"
                                    << "João.SILVA"
                                    << "joão.silva" << false;
        // The accented capital shows that lowering reaches beyond ASCII: 'Á' must become 'á',
        // while the digit stays as it is.
        QTest::newRow("edtSenha") << "edtSenha"
                                  << "S3nhÁ"
                                  << "s3nhá" << true;
        QTest::newRow("edtServidorFTP") << "edtServidorFTP"
                                        << "FTP.Exemplo.COM"
                                        << "ftp.exemplo.com" << false;
        QTest::newRow("edtUsuarioFTP") << "edtUsuarioFTP"
                                       << "Ana@Exemplo"
                                       << "ana@exemplo" << false;
        QTest::newRow("edtSenhaFTP") << "edtSenhaFTP"
                                     << "XyZ"
                                     << "xyz" << true;
        QTest::newRow("edtPortaFTP") << "edtPortaFTP"
                                     << "2121"
                                     << "2121" << false;
        QTest::newRow("edtNome") << "edtNome"
                                 << "Ana Souza"
                                 << "Ana Souza" << false;
        QTest::newRow("edtEmail") << "edtEmail"
                                  << "Ana@Exemplo.com"
                                  << "Ana@Exemplo.com" << false;
        QTest::newRow("edtUsuarioEmail") << "edtUsuarioEmail"
                                         << "Ana"
                                         << "Ana" << false;
        // Masked yet not lowered, unlike the other two passwords: masking and case conversion are
        // separate properties of a box.
        QTest::newRow("edtSenhaEmail") << "edtSenhaEmail"
                                       << "Segredo"
                                       << "Segredo" << true;
        QTest::newRow("edtSMTP") << "edtSMTP"
                                 << "SMTP.Exemplo.com"
                                 << "SMTP.Exemplo.com" << false;
        QTest::newRow("edtSMTPPorta") << "edtSMTPPorta"
                                      << "587"
                                      << "587" << false;
        QTest::newRow("edtAssunto") << "edtAssunto"
                                    << "Processos Atualizados"
                                    << "Processos Atualizados" << false;
    }

    void caixasDeTexto() {
        QFETCH(QString, caixa);
        QFETCH(QString, digitado);
        QFETCH(QString, mostrado);
        QFETCH(bool, senha);
        Paginas p;
        p.p.Mostrar(Configuracoes{});
        QLineEdit* c = Caixa(p, caixa);
        QVERIFY(c);
        // Empties the loaded default first, otherwise the typed text would be added to it.
        c->clear();
        Digitar(c, digitado);
        QCOMPARE(c->text(), mostrado);
        QCOMPARE(c->echoMode(), senha ? QLineEdit::Password : QLineEdit::Normal);
        if (senha) {
            p.janela.show();  // the password character comes with the style of a shown window
            QVERIFY(QTest::qWaitForWindowExposed(&p.janela));
            // One asterisk for each character shown: "s3nhá" gives five.
            QCOMPARE(c->displayText(), QString(mostrado.size(), QLatin1Char('*')));
        }
        // The live settings hold what the box shows, as Windows-1252, without a save.
        QVERIFY(p.p.DosControles() == p.ajustes.Ler());
        // Kept in a named variable because the string_view below only points into its bytes; a
        // temporary would be gone before a later use. For "joão.silva" these are 11 bytes, and 10
        // once converted, since 'ã' takes one byte in Windows-1252.
        const QByteArray utf8 = mostrado.toUtf8();
        const std::string esperado =
            ParaWindows1252(std::string_view(utf8.constData(), utf8.size()));
        const Configuracoes v = p.ajustes.Ler();
        // One field for each of the fourteen data rows; a new row needs its field here too. The
        // pointers aim into v, which must outlive them.
        const std::string* campos[] = {
            &v.aduvix,     &v.usuario,  &v.senha,     &v.servidorFtp, &v.usuarioFtp,
            &v.senhaFtp,   &v.portaFtp, &v.nomeEmail, &v.contaEmail,  &v.usuarioEmail,
            &v.senhaEmail, &v.smtp,     &v.portaSmtp, &v.assunto};
        int iguais = 0;
        for (const std::string* campo : campos) iguais += *campo == esperado;
        // Exactly one field may hold the typed text: 0 means it reached none of them, 2 or more
        // that it also landed elsewhere. Sample texts must therefore differ from the defaults of
        // the other fields, which is why the ports use their own numbers.
        QCOMPARE(iguais, 1);
    }

    void marcacoesEIntervalo() {
        Paginas p;
        p.p.Mostrar(Configuracoes{});
        // Ties a check box to the setting it drives through a member pointer, so one loop can read
        // a different field each time.
        struct Caso {
            QCheckBox* caixa;
            bool Configuracoes::*valor;
        };
        for (const Caso& c : {Caso{p.p.chkPassivo, &Configuracoes::passivo},
                              Caso{p.p.chkEnvioInicio, &Configuracoes::enviarInicio},
                              Caso{p.p.chkFtpTls, &Configuracoes::ftpTls},
                              Caso{p.p.cbEmailSSL, &Configuracoes::conexaoSsl},
                              Caso{p.p.cbEmailTLS, &Configuracoes::conexaoTls}}) {
            // Must be off before the click, or the check after it would prove nothing. Earlier
            // boxes stay ticked through the loop, so this also shows that ticking one, such as
            // SSL, does not switch on a later one, such as TLS.
            QVERIFY(!(p.ajustes.Ler().*c.valor));
            c.caixa->click();
            QVERIFY2(p.ajustes.Ler().*c.valor, qPrintable(c.caixa->objectName()));
        }
        QCOMPARE(p.p.cboIntervalo->count(), 13);
        QStringList entradas;
        for (int i = 0; i < p.p.cboIntervalo->count(); ++i)
            entradas.append(p.p.cboIntervalo->itemText(i));
        QCOMPARE(entradas.join(QLatin1Char(' ')),
                 QStringLiteral("1 5 10 15 30 45 60 90 120 240 360 460 999"));
        QVERIFY(!p.p.cboIntervalo->isEditable());
        // The setting stores the position in the list, not the minutes: entry 11, counting from 0,
        // is 460. Reordering or inserting entries would change the meaning of values already
        // stored.
        p.p.cboIntervalo->setCurrentIndex(11);
        QCOMPARE(p.ajustes.Ler().intervalo, 11);
        QCOMPARE(p.ajustes.Ler().MinutosIntervalo(), 460);

        // The failures before the alert: a number from 0 (never) up, 3 unless the file says.
        QCOMPARE(p.p.spnAlertaFalhas->value(), 3);
        QCOMPARE(p.p.spnAlertaFalhas->minimum(), 0);
        // Without this the 5 would join the 3 already there.
        p.p.spnAlertaFalhas->clear();
        Digitar(p.p.spnAlertaFalhas, QStringLiteral("5"));
        QCOMPARE(p.ajustes.Ler().alertaFalhasSeguidas, 5);
        // Zero is a real value and must survive loading rather than fall back to the default of 3.
        Configuracoes desligado;
        desligado.alertaFalhasSeguidas = 0;
        p.p.Mostrar(desligado);
        QCOMPARE(p.p.spnAlertaFalhas->value(), 0);
        QCOMPARE(p.ajustes.Ler().alertaFalhasSeguidas, 0);
    }

    void mostrarOsValoresDoArquivo() {
        Paginas p;
        Configuracoes v;
        // Upper case on purpose: loading must lower the same boxes as typing does, and leave the
        // folder alone.
        v.usuario = "JOAO";
        v.senha = ParaWindows1252("SENHA Ç");
        v.servidorFtp = "FTP.OSTREL.COM.BR";
        v.aduvix = "/Dados/ADUVIX";
        v.intervalo = 6;
        v.passivo = true;
        v.mensagem = {"Linha 1", "", "Linha 3", "", "", "", "", "", ""};
        p.p.Mostrar(v);
        QCOMPARE(p.p.edtUsuario->text(), Q("joao"));
        QCOMPARE(p.p.edtSenha->text(), Q("senha ç"));
        QCOMPARE(p.p.edtServidorFTP->text(), Q("ftp.ostrel.com.br"));
        QCOMPARE(p.p.edtAduvix->text(), Q("/Dados/ADUVIX"));
        // Position 6 in the list, counting from 0, is 60 minutes.
        QCOMPARE(p.p.cboIntervalo->currentText(), Q("60"));
        QVERIFY(p.p.chkPassivo->isChecked());
        QCOMPARE(p.p.memMensagem->toPlainText(), Q("Linha 1\n\nLinha 3\n\n\n\n\n\n"));
        // What the boxes show is what the engine now reads.
        const Configuracoes vivos = p.ajustes.Ler();
        // The lowered text, not the "JOAO" that was loaded: showing the values also writes them
        // back as the boxes hold them.
        QCOMPARE(vivos.usuario, std::string("joao"));
        QCOMPARE(vivos.senha, ParaWindows1252("senha ç"));
        QCOMPARE(vivos.aduvix, std::string("/Dados/ADUVIX"));
        // Empty lines, the trailing ones included, must survive the trip through the box.
        QVERIFY(vivos.mensagem == v.mensagem);
        QCOMPARE(vivos.intervalo, 6);

        // With the defaults the message box holds the two default lines and seven empty ones,
        // each of the nine ending with a line break.
        Paginas padrao;
        // A second fixture, so the defaults are seen in pages that never held the values above.
        padrao.p.Mostrar(Configuracoes{});
        QCOMPARE(padrao.p.memMensagem->toPlainText(),
                 Q("As informações relativas aos seus processos foram\natualizadas na "
                   "internet.\n\n\n\n\n\n\n\n"));
    }

    void mensagemEditadaPorLinhas() {
        Paginas p;
        p.p.Mostrar(Configuracoes{});
        // Two lines with no final break give two entries; the list is not padded back to nine.
        p.p.memMensagem->setPlainText(Q("Prezado cliente,\nseus processos mudaram."));
        QVERIFY(p.ajustes.Ler().mensagem ==
                (std::vector<std::string>{"Prezado cliente,", "seus processos mudaram."}));
    }

    void selecionarPasta() {
        Paginas p;
        p.p.Mostrar(Configuracoes{});
        const std::string antes = p.ajustes.Ler().aduvix;
        p.p.spdPesquisarCaminho->click();  // cancelled: nothing changes
        // Checked before the second click, which opens the browser again and would add to the
        // recorded titles.
        QCOMPARE(p.dialogos.titulosPasta, QStringList({Q("Selecione a pasta")}));
        QCOMPARE(p.ajustes.Ler().aduvix, antes);

        p.dialogos.pastaEscolhida = Q("/srv/Escritório/Aduvix");
        p.p.spdPesquisarCaminho->click();
        QCOMPARE(p.p.edtAduvix->text(), Q("/srv/Escritório/Aduvix"));
        // The chosen folder reaches the live settings as typed text does, with its case kept and
        // 'ó' as a single Windows-1252 byte.
        QCOMPARE(p.ajustes.Ler().aduvix, ParaWindows1252("/srv/Escritório/Aduvix"));
    }

    void dicasNaBarraDeStatus() {
        Paginas p;
        const QList<QPair<const char*, const char*>> dicas = {
            {"edtAduvix", "Digite ou selecione a pasta onde encontra-se o sistema Aduvix"},
            {"spdPesquisarCaminho", "Clique aqui para selecionar a pasta do sistema"},
            {"cboIntervalo",
             "Intervalo de tempo de espera (em minutos) para inicio automático do envio"},
            {"lblPermanencia", "Regra para permanência dos processos no Tracora"},
            {"edtUsuario", "Nome do usuário do Painel de Controle"},
            {"edtPortaFTP", "Porta utilizada para a conexão FTP (Padrão é 21)"},
            {"chkPassivo", "Marcar/Desmacar para utilizar FTP em modo passivo"},
            {"edtUsuarioFTP", "Nome do usuário para acesso ao FTP (Ex. usuario@ostrel.com.br)"},
            {"spdTestarConexao", "Testar a conexão ao servidor FTP"},
            {"edtSMTP", "Servidor de e-mail de saída (SMTP)"},
            {"spnAlertaFalhas",
             "Envios seguidos com falha após os quais um aviso é enviado ao endereço de e-mail "
             "(0 = nunca)"},
            {"memMensagem", "Texto da mensagem"},
        };
        for (const auto& [nome, dica] : dicas) {
            // Searches the window first, then each page, so a control is found wherever it hangs
            // in the widget tree.
            QWidget* w = p.janela.findChild<QWidget*>(QLatin1String(nome));
            if (!w) w = p.p.tbsConfiguracoes->findChild<QWidget*>(QLatin1String(nome));
            if (!w) w = p.p.tabEmail->findChild<QWidget*>(QLatin1String(nome));
            QVERIFY2(w, nome);
            QCOMPARE(w->statusTip(), Q(dica));
            // The hint belongs to the status bar alone, with no pop-up repeating it.
            QVERIFY(w->toolTip().isEmpty());
        }
    }
};

// Supplies main with a QApplication, which widgets need. The .moc include below it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestePaginas)
#include "paginas_test.moc"
