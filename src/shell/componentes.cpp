#include "shell/componentes.h"

#include <QFontDatabase>

namespace tracora {

QFont FonteBase() {
    QFont base;
    if (QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
        base.setFamilies({QStringLiteral("Tahoma")});
    else
        base.setFamilies({QStringLiteral("DejaVu Sans Condensed"),
                          QStringLiteral("Liberation Sans Narrow"), QStringLiteral("DejaVu Sans")});
    base.setPointSize(8);
    return base;
}

QColor CorMarinho() {
    return QColor(0x00, 0x00, 0x80);
}

void DefinirDica(QWidget* controle, const QString& dica) {
    controle->setStatusTip(dica);
}

QGroupBox* NovoGrupo(QWidget* pai, const char* nome, const QString& titulo, QRect geometria) {
    auto* grupo = new QGroupBox(titulo, pai);
    grupo->setObjectName(QString::fromLatin1(nome));
    // A style sheet reaches the caption only: its font and colour are not handed down to children.
    grupo->setStyleSheet(QStringLiteral(
        "QGroupBox { color: #000080; font-weight: bold; font-size: 7pt;"
        " border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 7px; "
        "padding: 0px; }"
        // A password box shows "*" for each character. The rule must live here: a box's own style
        // sheet under this one does not reach the password character.
        "QLineEdit { lineedit-password-character: 42; }"));
    grupo->setGeometry(geometria);
    return grupo;
}

QLabel* NovoRotulo(QWidget* pai, const QString& texto, QPoint posicao, QWidget* parceiro) {
    auto* rotulo = new QLabel(texto, pai);
    if (parceiro) rotulo->setBuddy(parceiro);
    rotulo->adjustSize();
    rotulo->move(posicao);
    return rotulo;
}

QLineEdit* NovaCaixaTexto(QWidget* pai, const char* nome, QRect geometria, const QString& dica) {
    auto* caixa = new QLineEdit(pai);
    caixa->setObjectName(QString::fromLatin1(nome));
    caixa->setGeometry(geometria);
    DefinirDica(caixa, dica);
    return caixa;
}

QCheckBox* NovaMarcacao(QWidget* pai, const char* nome, const QString& texto, QPoint posicao,
                        const QString& dica) {
    auto* marcacao = new QCheckBox(texto, pai);
    marcacao->setObjectName(QString::fromLatin1(nome));
    marcacao->adjustSize();
    marcacao->move(posicao);
    DefinirDica(marcacao, dica);
    return marcacao;
}

}  // namespace tracora
