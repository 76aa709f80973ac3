/*
 * Draws a bar from two counters, a position and a maximum. The setters keep the position between 0
 * and the maximum and request a repaint, which derives the fill and the percentage from both. Set
 * the maximum first, since a position is cut to the maximum in force.
 */
#include "shell/barra_progresso.h"

#include <QPainter>
#include <algorithm>

namespace tracora {

BarraProgresso::BarraProgresso(QColor cor, QWidget* pai) : QWidget(pai), cor_(cor) {
    // Qt no longer clears the background, so paintEvent must cover every pixel; its white fill
    // does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BarraProgresso::DefinirMaximo(std::int64_t maximo) {
    maximo_ = std::max<std::int64_t>(maximo, 0);
    posicao_ = std::min(posicao_, maximo_);
    update();
}

void BarraProgresso::DefinirPosicao(std::int64_t posicao) {
    posicao_ = std::clamp<std::int64_t>(posicao, 0, maximo_);
    update();
}

int BarraProgresso::Percentual() const {
    if (maximo_ <= 0) return 0;
    // Rounds down: 199 of 200 gives 99, so 100 appears only when full.
    return static_cast<int>(posicao_ * 100 / maximo_);
}

void BarraProgresso::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect borda = rect().adjusted(0, 0, -1, -1);
    const QRect area = rect().adjusted(1, 1, -1, -1);
    p.fillRect(rect(), Qt::white);
    const int cheio = maximo_ > 0 ? static_cast<int>(area.width() * posicao_ / maximo_) : 0;
    const QRect preenchido(area.left(), area.top(), cheio, area.height());
    p.fillRect(preenchido, cor_);
    p.setPen(Qt::black);
    p.drawRect(borda);

    // The text reads in black on the empty part and in a contrasting colour over the filled part.
    const QString texto = QString::number(Percentual()) + QLatin1Char('%');
    p.setFont(font());
    // The text is drawn twice in the same place under complementary clips, so a digit crossing the
    // fill's edge changes colour there.
    p.setClipRect(area.adjusted(cheio, 0, 0, 0));
    p.drawText(area, Qt::AlignCenter, texto);
    const bool escuro = qGray(cor_.rgb()) < 128;
    p.setClipRect(preenchido);
    p.setPen(escuro ? Qt::white : Qt::black);
    p.drawText(area, Qt::AlignCenter, texto);
}

}  // namespace tracora
