// A horizontal gauge in the manner of the classic TGauge: a bordered white bar that fills with its
// colour and shows the percentage done in its middle.
#pragma once

#include <QColor>
#include <QWidget>
#include <cstdint>

namespace tracora {

class BarraProgresso : public QWidget {
    Q_OBJECT
  public:
    BarraProgresso(QColor cor, QWidget* pai = nullptr);

    void DefinirMaximo(std::int64_t maximo);
    // Kept between 0 and the maximum, as the gauge never shows more than full.
    void DefinirPosicao(std::int64_t posicao);

    std::int64_t Maximo() const { return maximo_; }
    std::int64_t Posicao() const { return posicao_; }
    int Percentual() const;
    QColor Cor() const { return cor_; }

    QSize sizeHint() const override { return {100, 17}; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QColor cor_;
    std::int64_t maximo_ = 100, posicao_ = 0;
};

}  // namespace tracora
