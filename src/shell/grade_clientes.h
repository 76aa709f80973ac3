// dbgClientes: the broker's client list on the Dados page, read-only, with the row of the client
// the transfer works on selected.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QTableView>

namespace tracora {

// One client as the grid shows it; a NULL column shows as an empty cell.
struct LinhaGrade {
    QString importador;     // NOME
    QString codigo;         // ARQUIVO
    QString consignatario;  // CONSIGNATARIO
    bool operator==(const LinhaGrade&) const = default;
};

class ModeloClientes final : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;

    void Definir(QList<LinhaGrade> linhas);
    const QList<LinhaGrade>& Linhas() const { return linhas_; }

    int rowCount(const QModelIndex& pai = {}) const override;
    int columnCount(const QModelIndex& pai = {}) const override;
    QVariant data(const QModelIndex& indice, int papel) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel) const override;

  private:
    QList<LinhaGrade> linhas_;
};

class GradeClientes final : public QTableView {
    Q_OBJECT
  public:
    explicit GradeClientes(QWidget* pai = nullptr);

    // A new list: its first row is the current one, as when the query opens.
    void Definir(QList<LinhaGrade> linhas);
    // The row the transfer works on.
    void SelecionarLinha(int linha);
    int LinhaAtual() const;
    const ModeloClientes& Modelo() const { return modelo_; }

  private:
    ModeloClientes modelo_;
};

}  // namespace tracora
