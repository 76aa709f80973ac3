/*
 * Two translators are installed on the application: a small one that looks texts up in kTextos,
 * and Qt's own loaded from a folder. Both are children of qApp under fixed object names, by which
 * a later call finds and replaces them. The application object must therefore exist before
 * CarregarTraducoes is called.
 */
#include "shell/traducoes.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace tracora {

namespace {

const QString kQt = QStringLiteral("tracoraTraducaoQt");
const QString kPropria = QStringLiteral("tracoraTraducaoPropria");

// The standard texts of the program's own boxes and folder browser, as Qt's Brazilian
// Portuguese translation has them.
struct TextoProprio {
    const char* contexto;
    const char* original;
    const char* portugues;  // UTF-8
};
// Context and source text must match exactly, "&" included: "&Yes" is found, "Yes" is not.
constexpr TextoProprio kTextos[] = {
    {"QPlatformTheme", "OK", "OK"},
    {"QPlatformTheme", "&Yes", "&Sim"},
    {"QPlatformTheme", "&No", "&Não"},
    {"QPlatformTheme", "Cancel", "Cancelar"},
    {"QFileDialog", "Look in:", "Procurar em:"},
    {"QFileDialog", "Directory:", "Pasta:"},
    {"QFileDialog", "&Choose", "Es&colher"},
    {"QFileDialog", "Files of type:", "Arquivos do tipo:"},
    {"QFileDialog", "Back", "Voltar"},
    {"QFileDialog", "Forward", "Avançar"},
    {"QFileDialog", "Parent Directory", "Pasta superior"},
    {"QFileDialog", "List View", "Exibição em lista"},
    {"QFileDialog", "Detail View", "Exibição detalhada"},
    {"QLineEdit", "&Undo", "&Desfazer"},
    {"QLineEdit", "&Redo", "&Refazer"},
    {"QLineEdit", "Cu&t", "Recor&tar"},
    {"QLineEdit", "&Copy", "&Copiar"},
    {"QLineEdit", "&Paste", "C&olar"},
    {"QLineEdit", "Delete", "Excluir"},
    {"QLineEdit", "Select All", "Selecionar tudo"},
};

class TraducaoPropria final : public QTranslator {
  public:
    using QTranslator::QTranslator;
    // The base class, with no file loaded, would report itself as empty although the table has
    // texts.
    bool isEmpty() const override { return false; }
    QString translate(const char* contexto, const char* original, const char*, int) const override {
        if (!contexto || !original) return {};
        for (const TextoProprio& t : kTextos)
            if (qstrcmp(contexto, t.contexto) == 0 && qstrcmp(original, t.original) == 0)
                return QString::fromUtf8(t.portugues);
        // A null string means "not known here", and Qt goes on to the next translator or the
        // source text.
        return {};
    }
};

// Does nothing when no such translator exists, as on the first call.
void Remover(const QString& nome) {
    if (auto* anterior = qApp->findChild<QTranslator*>(nome, Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(anterior);
        delete anterior;
    }
}

}  // namespace

bool CarregarTraducoes(const QString& pasta) {
    Remover(kQt);
    Remover(kPropria);
    // Qt asks the translator installed last first: the program's own texts go in first, so that
    // they answer only what Qt's translations leave open.
    auto* propria = new TraducaoPropria(qApp);
    propria->setObjectName(kPropria);
    QCoreApplication::installTranslator(propria);
    auto* qt = new QTranslator(qApp);
    qt->setObjectName(kQt);
    // Looks for names such as qtbase_pt_BR, then less specific ones such as qtbase_pt.
    if (!qt->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"),
                  QStringLiteral("_"), pasta)) {
        // Only Qt's translator is discarded; the program's own stays installed although the result
        // is false.
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    return true;
}

}  // namespace tracora
