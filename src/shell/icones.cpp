#include "shell/icones.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace tracora {

namespace {

QPixmap DesenharIcone(int lado) {
    QPixmap imagem(lado, lado);
    imagem.fill(Qt::transparent);
    QPainter p(&imagem);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fundo(0, 0, 0, lado);
    fundo.setColorAt(0, QColor(0x1f, 0x5f, 0xbf));
    fundo.setColorAt(1, QColor(0x0a, 0x2a, 0x6e));
    const qreal margem = lado / 16.0;
    QPainterPath caixa;
    caixa.addRoundedRect(QRectF(margem, margem, lado - 2 * margem, lado - 2 * margem), lado / 5.0,
                         lado / 5.0);
    p.fillPath(caixa, fundo);
    // A "T" over a rising arrow: the tracking file going up to the web.
    QFont fonte(QStringLiteral("DejaVu Sans"));
    fonte.setBold(true);
    fonte.setPixelSize(static_cast<int>(lado * 0.72));
    p.setFont(fonte);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, lado, lado * 0.96), Qt::AlignCenter, QStringLiteral("T"));
    p.setPen(QPen(QColor(0xff, 0xd0, 0x30), lado / 12.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(lado * 0.74, lado * 0.78), QPointF(lado * 0.74, lado * 0.52));
    p.drawLine(QPointF(lado * 0.74, lado * 0.52), QPointF(lado * 0.64, lado * 0.62));
    p.drawLine(QPointF(lado * 0.74, lado * 0.52), QPointF(lado * 0.84, lado * 0.62));
    return imagem;
}

}  // namespace

QIcon IconePrograma() {
    QIcon icone;
    for (const int lado : {16, 22, 24, 32, 48, 64}) icone.addPixmap(DesenharIcone(lado));
    return icone;
}

QIcon IconeFalha() {
    QIcon icone;
    for (const int lado : {16, 22, 24, 32, 48, 64}) {
        QPixmap imagem = DesenharIcone(lado);
        QPainter p(&imagem);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal raio = lado * 0.26;
        const QPointF centro(lado - raio - lado / 32.0, raio + lado / 32.0);
        p.setPen(QPen(Qt::white, std::max(1.0, lado / 24.0)));
        p.setBrush(QColor(0xd0, 0x10, 0x10));
        p.drawEllipse(centro, raio, raio);
        p.setPen(QPen(Qt::white, std::max(1.5, lado / 10.0), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(centro + QPointF(0, -raio * 0.5), centro + QPointF(0, raio * 0.1));
        p.drawPoint(centro + QPointF(0, raio * 0.5));
        icone.addPixmap(imagem);
    }
    return icone;
}

QPixmap LogoOstrel() {
    QPixmap imagem(25, 23);
    imagem.fill(Qt::transparent);
    QPainter p(&imagem);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x00, 0x00, 0x80), 3));
    p.drawEllipse(QRectF(3.5, 2.5, 18, 18));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe0, 0x30, 0x30));
    p.drawEllipse(QRectF(9.5, 8.5, 6, 6));
    return imagem;
}

}  // namespace tracora
