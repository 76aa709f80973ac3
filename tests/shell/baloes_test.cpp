// The tray's balloons in turn: a second balloon waits for the first instead of cancelling it.
#include <QtTest>

#include "shell/fila_baloes.h"

using namespace tracora;

class TesteBaloes : public QObject {
    Q_OBJECT

  private slots:
    void doisBaloesSeguidosSaoAmbosMostrados() {
        QStringList mostrados;
        FilaBaloes fila([&](const PedidoBalao& b) {
            mostrados
                << QStringLiteral("%1|%2|%3").arg(b.titulo, b.texto).arg(static_cast<int>(b.icone));
        });
        const QString sucesso = QStringLiteral("Tracora atualizado|10/03/2024, às 14:00:05|%1")
                                    .arg(static_cast<int>(Icone::Informacao));
        const QString falha =
            QString::fromUtf8("Tracora não foi atualizado|Erro ao transferir arquivo(s).|%1")
                .arg(static_cast<int>(Icone::Erro));

        fila.Pedir({QStringLiteral("Tracora atualizado"), QStringLiteral("10/03/2024, às 14:00:05"),
                    Icone::Informacao});
        fila.Pedir({QString::fromUtf8("Tracora não foi atualizado"),
                    QStringLiteral("Erro ao transferir arquivo(s)."), Icone::Erro});
        // The first stays its 5000 ms; the second waits.
        QCOMPARE(mostrados, QStringList{sucesso});
        QVERIFY(fila.Mostrando());
        QVERIFY(fila.Duracao().isSingleShot());
        QCOMPARE(fila.Duracao().interval(), 5000);
        QCOMPARE(fila.Esperando(), 1);

        fila.Encerrado();  // clicked, or its time over
        QCOMPARE(mostrados, (QStringList{sucesso, falha}));
        QVERIFY(fila.Mostrando());
        QCOMPARE(fila.Esperando(), 0);

        // With nothing shown, the next one comes at once.
        fila.Encerrado();
        QVERIFY(!fila.Mostrando());
        fila.Pedir({QStringLiteral("Tracora"), QStringLiteral("terceiro"), Icone::Informacao});
        QCOMPARE(mostrados.size(), 3);
        QVERIFY(fila.Mostrando());

        // At the end, what waits is dropped.
        fila.Pedir({QStringLiteral("Tracora"), QStringLiteral("quarto"), Icone::Informacao});
        fila.Esvaziar();
        fila.Encerrado();
        QCOMPARE(mostrados.size(), 3);
    }
};

QTEST_MAIN(TesteBaloes)
#include "baloes_test.moc"
