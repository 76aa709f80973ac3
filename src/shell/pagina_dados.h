// tbsDados: the client grid, the four gauges of a transfer and the outcome of the last one.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QWidget>

#include "shell/barra_progresso.h"
#include "shell/grade_clientes.h"

namespace tracora {

class PaginaDados final : public QWidget {
    Q_OBJECT
  public:
    explicit PaginaDados(QWidget* pai = nullptr);

    GradeClientes* dbgClientes;
    QLabel* lblEnvio;
    BarraProgresso* pgbEspera;
    QLabel* lblArquivos;
    BarraProgresso* pgbCopia;
    QLabel* lblPreparacao;
    QLabel* lblContador;
    BarraProgresso* pgbPreparacao;
    QLabel* lblTransferencia;
    BarraProgresso* pgbTransferencia;
    QLabel* lblUltimaAtualizacao;
    QGroupBox* boxUltimaAtualizacao;
    // After a failure the box's title names the last successful transfer, while the label shows
    // what failed.
    void MostrarUltimoSucesso(const QString& ultimoSucesso, bool falhou);
};

}  // namespace tracora
