#include "shell/grade_clientes.h"

#include <QHeaderView>

namespace tracora {

namespace {

struct Coluna {
    const char* titulo;
    Qt::Alignment alinhamento;
    int largura;
};

const Coluna kColunas[] = {
    {"IMPORTADOR", Qt::AlignLeft | Qt::AlignVCenter, 166},
    {"CÓDIGO IMPORTADOR", Qt::AlignCenter, 217},
    {"CONSIGNATÁRIO", Qt::AlignCenter, 92},
};

}  // namespace

void ModeloClientes::Definir(QList<LinhaGrade> linhas) {
    beginResetModel();
    linhas_ = std::move(linhas);
    endResetModel();
}

int ModeloClientes::rowCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : static_cast<int>(linhas_.size());
}

int ModeloClientes::columnCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : 3;
}

QVariant ModeloClientes::data(const QModelIndex& indice, int papel) const {
    if (!indice.isValid() || indice.row() >= linhas_.size()) return {};
    const LinhaGrade& linha = linhas_[indice.row()];
    if (papel == Qt::DisplayRole) {
        switch (indice.column()) {
            case 0:
                return linha.importador;
            case 1:
                return linha.codigo;
            case 2:
                return linha.consignatario;
        }
    }
    if (papel == Qt::TextAlignmentRole)
        return QVariant::fromValue(kColunas[indice.column()].alinhamento);
    return {};
}

QVariant ModeloClientes::headerData(int secao, Qt::Orientation orientacao, int papel) const {
    if (orientacao != Qt::Horizontal || secao < 0 || secao > 2) return {};
    if (papel == Qt::DisplayRole) return QString::fromUtf8(kColunas[secao].titulo);
    if (papel == Qt::TextAlignmentRole) return QVariant::fromValue(kColunas[secao].alinhamento);
    return {};
}

GradeClientes::GradeClientes(QWidget* pai) : QTableView(pai), modelo_(this) {
    setObjectName(QStringLiteral("dbgClientes"));
    setModel(&modelo_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(17);
    // Within the group box's style sheet a plain setFont does not hold; a rule does.
    horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView { font-size: 7pt; }"));
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    for (int i = 0; i < 3; ++i) setColumnWidth(i, kColunas[i].largura);
}

void GradeClientes::Definir(QList<LinhaGrade> linhas) {
    modelo_.Definir(std::move(linhas));
    if (modelo_.rowCount() > 0) SelecionarLinha(0);
}

void GradeClientes::SelecionarLinha(int linha) {
    if (linha < 0 || linha >= modelo_.rowCount()) return;
    selectRow(linha);
    scrollTo(modelo_.index(linha, 0));
}

int GradeClientes::LinhaAtual() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

}  // namespace tracora
