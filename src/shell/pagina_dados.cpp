/*
 * Builds the data page with fixed geometry: the client grid on the left, a box of four label and
 * gauge pairs on the right and, under it, the box for the last outcome. The constructor creates
 * the controls once and leaves them in public pointers, through which other code can set texts and
 * gauge values. After that, the only step here is MostrarUltimoSucesso, which rewrites a box
 * title.
 */
#include "shell/pagina_dados.h"

#include "shell/componentes.h"

namespace tracora {

namespace {

QLabel* Rotulo(QWidget* pai, const char* nome, const QString& texto, QRect geometria) {
    auto* rotulo = new QLabel(texto, pai);
    rotulo->setObjectName(QString::fromLatin1(nome));
    rotulo->setGeometry(geometria);
    return rotulo;
}

BarraProgresso* Barra(QWidget* pai, const char* nome, QColor cor, QRect geometria) {
    auto* barra = new BarraProgresso(cor, pai);
    barra->setObjectName(QString::fromLatin1(nome));
    barra->setGeometry(geometria);
    return barra;
}

}  // namespace

PaginaDados::PaginaDados(QWidget* pai) : QWidget(pai) {
    setObjectName(QStringLiteral("tbsDados"));

    QGroupBox* clientes =
        NovoGrupo(this, "boxClientes", QStringLiteral(" RELAÇÃO DOS CLIENTES CADASTRADOS "),
                  {5, 4, 517, 215});
    dbgClientes = new GradeClientes(clientes);
    dbgClientes->setGeometry(8, 18, 501, 189);

    QGroupBox* envio =
        NovoGrupo(this, "boxTransferencia", QStringLiteral(" TRANSFERÊNCIA P/ O TRACORA "),
                  {529, 4, 250, 171});
    // Each row is a label with its gauge 15 pixels below, and rows repeat every 37: labels at 17,
    // 54, 91 and 128, gauges at 32, 69, 106 and 143. A new row needs a taller box.
    constexpr int x = 10, largura = 230, alturaBarra = 17;
    lblEnvio =
        Rotulo(envio, "lblEnvio", QStringLiteral("Espera para novo envio:"), {x, 17, largura, 14});
    pgbEspera = Barra(envio, "pgbEspera", QColor(Qt::yellow), {x, 32, largura, alturaBarra});
    lblArquivos = Rotulo(envio, "lblArquivos", QStringLiteral("Atualização das Informações:"),
                         {x, 54, largura, 14});
    pgbCopia = Barra(envio, "pgbCopia", QColor(0x00, 0x80, 0x00), {x, 69, largura, alturaBarra});
    lblPreparacao =
        Rotulo(envio, "lblPreparacao", QStringLiteral("Preparação do arquivo:"), {x, 91, 160, 14});
    // Shares the row with the label before it: it starts at 10 + 160 = 170 and is 70 wide, so its
    // right-aligned text ends at 240, flush with the gauges.
    lblContador =
        Rotulo(envio, "lblContador", QStringLiteral("0"), {x + 160, 91, largura - 160, 14});
    lblContador->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pgbPreparacao = Barra(envio, "pgbPreparacao", QColor(Qt::blue), {x, 106, largura, alturaBarra});
    lblTransferencia = Rotulo(envio, "lblTransferencia",
                              QStringLiteral("Transferência do arquivo:"), {x, 128, largura, 14});
    pgbTransferencia =
        Barra(envio, "pgbTransferencia", QColor(Qt::red), {x, 143, largura, alturaBarra});

    QGroupBox* ultima = boxUltimaAtualizacao = NovoGrupo(
        this, "boxUltimaAtualizacao", QStringLiteral(" ÚLTIMA ATUALIZAÇÃO "), {529, 176, 250, 43});
    lblUltimaAtualizacao = Rotulo(ultima, "lblUltimaAtualizacao", QString(), {4, 12, 242, 29});
    lblUltimaAtualizacao->setAlignment(Qt::AlignCenter);
    lblUltimaAtualizacao->setWordWrap(true);  // the longer failure texts take two lines
    QFont destaque;
    destaque.setBold(true);
    destaque.setPointSize(10);
    lblUltimaAtualizacao->setFont(destaque);
    QPalette azul = lblUltimaAtualizacao->palette();
    azul.setColor(QPalette::WindowText, Qt::blue);
    lblUltimaAtualizacao->setPalette(azul);
}

void PaginaDados::MostrarUltimoSucesso(const QString& ultimoSucesso, bool falhou) {
    // A failure with no earlier success to name keeps the neutral title. With falhou true and
    // "14:30" the title is " ÚLTIMO SUCESSO: 14:30 "; a later call with falhou false restores the
    // neutral one. The label's text is left to the caller.
    boxUltimaAtualizacao->setTitle(falhou && !ultimoSucesso.isEmpty()
                                       ? QStringLiteral(" ÚLTIMO SUCESSO: ") + ultimoSucesso +
                                             QLatin1Char(' ')
                                       : QStringLiteral(" ÚLTIMA ATUALIZAÇÃO "));
}

}  // namespace tracora
