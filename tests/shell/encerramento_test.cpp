// A logout or a service stop (SIGTERM, SIGHUP) and Ctrl+C end the program the way Sair does.
#include <QtTest>
#include <csignal>

#include "shell/sinais_encerramento.h"

using namespace tracora;

class TesteEncerramento : public QObject {
    Q_OBJECT

  private slots:
    void sinaisPedemOEncerramento_data() {
        QTest::addColumn<int>("sinal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void sinaisPedemOEncerramento() {
        QFETCH(int, sinal);
        SinaisEncerramento sinais;
        QSignalSpy recebido(&sinais, &SinaisEncerramento::Recebido);
        QCOMPARE(::raise(sinal), 0);  // the process lives on: the handler only passes the word on
        QTRY_COMPARE(recebido.size(), 1);
    }
};

QTEST_MAIN(TesteEncerramento)
#include "encerramento_test.moc"
