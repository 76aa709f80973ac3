/*
 * Opens message boxes and a folder browser without waiting for them; the answer arrives later
 * through the caller's callback. Each dialog deletes itself when closed, so abertos_ holds guarded
 * pointers that turn null by themselves. Both openers drop the null entries before adding their
 * own, and FecharTodos ends whatever is left.
 */
#include "shell/dialogos.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QToolButton>

namespace tracora {

namespace {

QMessageBox::Icon IconeCaixa(Icone icone) {
    switch (icone) {
        case Icone::Informacao:
            return QMessageBox::Information;
        case Icone::Aviso:
            return QMessageBox::Warning;
        case Icone::Erro:
            return QMessageBox::Critical;
        case Icone::Pergunta:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void DialogosQt::Caixa(QWidget* pai, const QString& titulo, const QString& texto, Icone icone,
                       bool pergunta, Resposta resposta) {
    auto* caixa =
        new QMessageBox(IconeCaixa(icone), titulo, texto,
                        pergunta ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, pai);
    caixa->setAttribute(Qt::WA_DeleteOnClose);
    caixa->setWindowModality(Qt::ApplicationModal);
    // Otherwise Qt guesses the format, and text that looks like HTML would be rendered as markup.
    caixa->setTextFormat(Qt::PlainText);
    // finished also fires on Escape, which Qt maps to No in a Yes/No box and to OK when that is
    // the only button.
    QObject::connect(caixa, &QMessageBox::finished, caixa,
                     [resposta = std::move(resposta)](int botao) {
                         if (resposta)
                             resposta(botao == QMessageBox::Ok || botao == QMessageBox::Yes);
                     });
    abertos_.removeAll(nullptr);
    abertos_.append(caixa);
    caixa->open();
    caixa->raise();
    caixa->activateWindow();
}

void DialogosQt::EscolherPasta(QWidget* pai, const QString& titulo, Pasta escolhida) {
    auto* dialogo = new QFileDialog(pai, titulo);
    dialogo->setAttribute(Qt::WA_DeleteOnClose);
    dialogo->setWindowModality(Qt::ApplicationModal);
    dialogo->setFileMode(QFileDialog::Directory);
    // Folders of the file system only, and no way to make a new one from here.
    dialogo->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog |
                        QFileDialog::ReadOnly);
    // The lookup relies on Qt's own dialog, selected by DontUseNativeDialog, and on its internal
    // widget name; without a match nothing is hidden.
    if (auto* novaPasta = dialogo->findChild<QToolButton*>(QStringLiteral("newFolderButton")))
        novaPasta->hide();
    const QString inicio = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    dialogo->setDirectory(QDir(inicio).exists() ? inicio : QDir::homePath());
    QObject::connect(dialogo, &QFileDialog::fileSelected, dialogo,
                     [escolhida = std::move(escolhida)](const QString& pasta) {
                         if (!pasta.isEmpty() && escolhida)
                             escolhida(QDir::toNativeSeparators(pasta));
                     });
    abertos_.removeAll(nullptr);
    abertos_.append(dialogo);
    dialogo->open();
}

void DialogosQt::FecharTodos() {
    // done() runs the answer callbacks at once, and these may open another dialog; looping over a
    // copy stays valid while abertos_ changes.
    const QList<QPointer<QDialog>> abertos = abertos_;
    abertos_.clear();
    // No is neither OK nor Yes, so even an OK-only box answers false here; a rejected browser
    // calls nothing.
    for (const QPointer<QDialog>& d : abertos)
        if (d)
            d->done(qobject_cast<QMessageBox*>(d.data()) ? int{QMessageBox::No}
                                                         : int{QDialog::Rejected});
}

}  // namespace tracora
