/*
 * Runs an AplicativoTracora with scripted surroundings and turns its signals into text lines in
 * eventos. The waiting methods look for those lines, so their wording must agree with the
 * connections made in the constructor and in Iniciar. Call Iniciar before waiting for anything
 * from the window, as its signals are connected there.
 */
#include "apoio/programa_teste.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QtTest>

#include "app/programa.h"

namespace tracora::teste {

namespace {

// The process id separates test programs running side by side, and the counter separates instances
// within one.
QString NomeProprio() {
    static int n = 0;
    return QStringLiteral("tracora-teste-%1-%2").arg(::getpid()).arg(++n);
}

// Must produce the same text as the ComandoConcluido handler in Iniciar, or EsperarComando would
// time out.
QString Comando(Trabalhador::Comando c) {
    return QStringLiteral("comando %1").arg(static_cast<int>(c));
}

}  // namespace

ProgramaTeste::ProgramaTeste(const Instalacao& instalacao, QString nomeInstancia,
                             std::optional<bool> bandeja) {
    app = std::make_unique<AplicativoTracora>(AmbienteAplicativo{
        .pastaPrograma = instalacao.Programa(),
        .conexao = conexao,
        .relogio = relogio,
        .dialogos = dialogos,
        .arquivoChave = instalacao.Chave(),
        .nomeInstancia = nomeInstancia.isEmpty() ? NomeProprio() : nomeInstancia,
        .identidade = Identidade{"maria", "ESCRITORIO1"},
        .bandeja = bandeja,
    });
    QObject::connect(app.get(), &AplicativoTracora::Encerrado,
                     [this] { eventos.append(QStringLiteral("encerrado")); });
}

ProgramaTeste::~ProgramaTeste() {
    if (QTest::currentTestFailed()) {
        // What the window showed, to see where it went another way.
        for (const QString& e : eventos) qInfo("  %s", qPrintable(e));
        for (const CaixaVista& c : dialogos.caixas)
            qInfo("  caixa %s|%s", qPrintable(c.titulo), qPrintable(c.texto));
    }
    // Shuts down a program the test left running. Holding is switched off first so that a box
    // opened during shutdown is answered at once.
    if (app && app->frmTracora() && !eventos.contains(QStringLiteral("encerrado"))) {
        dialogos.segurar = false;
        (void)Encerrar();
    }
}

bool ProgramaTeste::Iniciar() {
    const bool primeira = app->Iniciar();
    // The window is looked up after the start, so signals emitted during app->Iniciar() itself are
    // not recorded.
    if (TfrmTracora* j = app->frmTracora()) {
        QObject::connect(j, &TfrmTracora::Preparada,
                         [this] { eventos.append(QStringLiteral("preparada")); });
        QObject::connect(j, &TfrmTracora::ComandoConcluido,
                         [this](int c) { eventos.append(QStringLiteral("comando %1").arg(c)); });
        QObject::connect(j, &TfrmTracora::RotuloDefinido, [this](int r, const QString& texto) {
            eventos.append(QStringLiteral("rotulo %1 %2").arg(r).arg(texto));
        });
        QObject::connect(&j->JvTrayIcon(), &Bandeja::BalaoPedido,
                         [this](const QString& titulo, const QString& texto, Icone icone) {
                             eventos.append(QStringLiteral("balao %1|%2|%3")
                                                .arg(titulo, texto)
                                                .arg(static_cast<int>(icone)));
                         });
    }
    return primeira;
}

bool ProgramaTeste::Esperar(const QString& evento) {
    // Matches the entire history, so an event that has already happened returns at once.
    return QTest::qWaitFor([&] { return eventos.contains(evento); }, kEsperaMs);
}

bool ProgramaTeste::EsperarInicio() {
    return Esperar(QStringLiteral("preparada")) && EsperarComando(Trabalhador::Comando::Iniciar);
}

bool ProgramaTeste::EsperarComando(Trabalhador::Comando comando, int vezes) {
    // vezes is a total to reach, not a number of further completions.
    return QTest::qWaitFor([&] { return Contar(Comando(comando)) >= vezes; }, kEsperaMs);
}

bool ProgramaTeste::Encerrar() {
    app->Encerrar();
    return Esperar(QStringLiteral("encerrado"));
}

QStringList ProgramaTeste::Rotulos(Rotulo rotulo) const {
    // The trailing space keeps label 1 from also matching "rotulo 12 ...".
    const QString prefixo = QStringLiteral("rotulo %1 ").arg(static_cast<int>(rotulo));
    QStringList textos;
    for (const QString& e : eventos)
        if (e.startsWith(prefixo)) textos.append(e.mid(prefixo.size()));
    return textos;
}

}  // namespace tracora::teste
