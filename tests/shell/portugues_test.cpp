// The standard parts Qt draws (the boxes' buttons, the folder browser, the text boxes' menu) speak
// Brazilian Portuguese once the program has started: with Qt's own translations, and with the
// program's own texts where those are missing.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "apoio/instalacao.h"
#include "apoio/programa_teste.h"
#include "shell/dialogos.h"
#include "shell/instancia_unica.h"
#include "shell/traducoes.h"

using namespace tracora;
using namespace tracora::teste;

namespace {

template <typename T>
T* Aberto() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// What the user reads: the support question's buttons, the folder browser's buttons and labels,
// the first and last entries of a text box's menu.
QStringList TextosVistos() {
    QStringList textos;
    DialogosQt dialogos;
    bool respondida = false;
    dialogos.Caixa(nullptr, QString::fromUtf8("Tracora - Manutenção"),
                   QString::fromUtf8("Deseja compactar os arquivos e enviá-los \npor e-mail para "
                                     "o Suporte Técnico da Ostrel ?"),
                   Icone::Pergunta, true, [&](bool) { respondida = true; });
    QMessageBox* caixa = Aberto<QMessageBox>();
    if (!caixa) return {QStringLiteral("sem caixa")};
    textos << caixa->button(QMessageBox::Yes)->text() << caixa->button(QMessageBox::No)->text();
    dialogos.FecharTodos();
    QCoreApplication::processEvents();

    dialogos.EscolherPasta(nullptr, QStringLiteral("Pasta do Aduvix"), [](const QString&) {});
    QFileDialog* pasta = Aberto<QFileDialog>();
    if (!pasta) return textos << QStringLiteral("sem pasta");
    auto* botoes = pasta->findChild<QDialogButtonBox*>();
    textos << botoes->button(QDialogButtonBox::Open)->text()
           << botoes->button(QDialogButtonBox::Cancel)->text()
           << pasta->findChild<QLabel*>(QStringLiteral("lookInLabel"))->text()
           << pasta->findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text();
    dialogos.FecharTodos();
    QCoreApplication::processEvents();

    QLineEdit caixaTexto;
    std::unique_ptr<QMenu> menu(caixaTexto.createStandardContextMenu());
    textos << menu->actions().first()->text().section(QLatin1Char('\t'), 0, 0)
           << menu->actions().last()->text().section(QLatin1Char('\t'), 0, 0);
    if (!respondida) textos << QStringLiteral("pergunta sem resposta");
    return textos;
}

const QStringList kPortugues = {QStringLiteral("&Sim"),         QString::fromUtf8("&Não"),
                                QStringLiteral("Es&colher"),    QStringLiteral("Cancelar"),
                                QStringLiteral("Procurar em:"), QStringLiteral("Pasta:"),
                                QStringLiteral("&Desfazer"),    QStringLiteral("Selecionar tudo")};

}  // namespace

class TestePortugues : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { qApp->setQuitOnLastWindowClosed(false); }

    void oInicioPoeOQtEmPortugues() {
        QVERIFY(TextosVistos().contains(QStringLiteral("&Yes")));  // Qt's own, untouched
        // A second copy is enough: the texts are loaded before its first box.
        const QString nome =
            QStringLiteral("tracora-portugues-%1").arg(QCoreApplication::applicationPid());
        InstanciaUnica primeira(nome);
        QVERIFY(primeira.Reivindicar());
        Instalacao inst;
        ProgramaTeste segunda(inst, nome);
        QVERIFY(!segunda.Iniciar());
        QCOMPARE(TextosVistos(), kPortugues);
    }

    void semAsTraducoesDoQtOsTextosDoPrograma() {
        QTemporaryDir vazia;
        QVERIFY(!CarregarTraducoes(vazia.path()));
        QCOMPARE(TextosVistos(), kPortugues);
        QVERIFY(CarregarTraducoes());
    }
};

QTEST_MAIN(TestePortugues)
#include "portugues_test.moc"
