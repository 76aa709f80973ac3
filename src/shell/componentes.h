// Small builders for the fixed layout of the main window: every control has its place and size,
// as on a classic form, and shows its hint in the status bar only.
#pragma once

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QString>

namespace tracora {

// A group box whose caption is navy, bold and small; its contents keep the window's font.
QGroupBox* NovoGrupo(QWidget* pai, const char* nome, const QString& titulo, QRect geometria);

// A label; with a buddy, its accelerator ("&Usuário:") moves the focus there.
QLabel* NovoRotulo(QWidget* pai, const QString& texto, QPoint posicao, QWidget* parceiro = nullptr);

QLineEdit* NovaCaixaTexto(QWidget* pai, const char* nome, QRect geometria, const QString& dica);

QCheckBox* NovaMarcacao(QWidget* pai, const char* nome, const QString& texto, QPoint posicao,
                        const QString& dica);

// The hint of a control: in the status bar, never as a pop-up tip.
void DefinirDica(QWidget* controle, const QString& dica);

QColor CorMarinho();

// The program's type: Tahoma 8 where it exists; elsewhere a condensed sans of about its width, so
// that the texts keep to the places the layout gives them.
QFont FonteBase();

}  // namespace tracora
