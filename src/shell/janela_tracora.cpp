#include "shell/janela_tracora.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QScreen>
#include <QStyle>
#include <QUrl>
#include <exception>

#include "app/programa.h"
#include "common/identidade.h"
#include "common/texto.h"
#include "shell/componentes.h"
#include "shell/icones.h"
#include "shell/ponte_observador.h"
#include "shell/texto_qt.h"

namespace tracora {

namespace {

constexpr std::string_view kTituloAtencao = "Tracora - Atenção"_cp;

QPushButton* Botao(QWidget* pai, const char* nome, const QString& legenda,
                   QStyle::StandardPixmap figura, QRect geometria, const QString& dica) {
    auto* botao = new QPushButton(legenda, pai);
    botao->setObjectName(QString::fromLatin1(nome));
    botao->setIcon(botao->style()->standardIcon(figura));
    botao->setGeometry(geometria);
    botao->setAutoDefault(false);
    DefinirDica(botao, dica);
    return botao;
}

}  // namespace

template <class F>
void TfrmTracora::Protegido(F&& f) {
    try {
        f();
    } catch (const std::exception& erro) {
        MostrarCaixa(QStringLiteral("Tracora"), ParaTela(erro.what()), Icone::Erro, false, {});
    }
}

TfrmTracora::TfrmTracora(PartesJanela partes)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint),
      programa_(partes.programa),
      ponte_(partes.ponte),
      dialogos_(partes.dialogos),
      encerramento_(partes.encerramento),
      bandeja_(partes.bandeja) {
    setObjectName(QStringLiteral("frmTracora"));
    setWindowTitle(QStringLiteral("Tracora"));
    setWindowIcon(IconePrograma());
    setFont(FonteBase());
    setFixedSize(800, 310);

    auto* centro = new QWidget(this);
    setCentralWidget(centro);
    pgcTracora = new QTabWidget(centro);
    pgcTracora->setObjectName(QStringLiteral("pgcTracora"));
    pgcTracora->setGeometry(0, 0, 800, 254);
    dados_ = new PaginaDados;
    configuracoes_ = new PaginasConfiguracoes(programa_.Configuracao(), dialogos_, this,
                                              std::move(partes.inicioSistema));
    // Where this copy keeps its files: an installed one uses the user's folders, not its own.
    DefinirDica(
        dados_,
        QStringLiteral("Configurações em %1; pasta de trabalho em %2")
            .arg(QFile::decodeName(QByteArray::fromStdString(
                     (programa_.PastaPrograma() / kNomeArquivoConfiguracoes).string())),
                 QFile::decodeName(QByteArray::fromStdString(programa_.PastaTrabalho().string()))));
    pgcTracora->addTab(dados_, QStringLiteral("Dados"));
    pgcTracora->addTab(configuracoes_->tbsConfiguracoes, QStringLiteral("Configurações"));
    pgcTracora->addTab(configuracoes_->tabEmail, QStringLiteral("E-mail"));
    MontarBotoes(centro);

    BarraEstatus = new QStatusBar(this);
    BarraEstatus->setObjectName(QStringLiteral("BarraEstatus"));
    BarraEstatus->setSizeGripEnabled(false);
    BarraEstatus->setFixedHeight(19);
    setStatusBar(BarraEstatus);

    timerBarra_.setObjectName(QStringLiteral("TimerBarra"));
    timerBarra_.setInterval(1000);
    connect(&timerBarra_, &QTimer::timeout, this, &TfrmTracora::TimerBarraTimer);

    connect(&bandeja_, &Bandeja::Restaurar, this, &TfrmTracora::popRestaurarClick);
    connect(&bandeja_, &Bandeja::Minimizar, this, &TfrmTracora::popMinimizarClick);
    connect(&bandeja_, &Bandeja::Enviar, this, &TfrmTracora::spdEnviarClick);
    connect(&bandeja_, &Bandeja::Sair, this, &TfrmTracora::Encerrar);
    connect(&bandeja_, &Bandeja::DuploClique, this, &TfrmTracora::JvTrayIconDblClick);
    connect(configuracoes_->spdTestarConexao, &QPushButton::clicked, this,
            &TfrmTracora::spdTestarConexaoClick);

    trabalhador_ = std::make_unique<Trabalhador>(programa_, ponte_, encerramento_);
    connect(trabalhador_.get(), &Trabalhador::Online, this, &TfrmTracora::AoFicarOnline,
            Qt::QueuedConnection);
    connect(
        trabalhador_.get(), &Trabalhador::Concluido, this,
        [this](Trabalhador::Comando c) { emit ComandoConcluido(static_cast<int>(c)); },
        Qt::QueuedConnection);
    connect(trabalhador_.get(), &Trabalhador::FtpTestado, this, &TfrmTracora::TesteFtpConcluido,
            Qt::QueuedConnection);
    connect(trabalhador_.get(), &Trabalhador::Encerrado, this, &TfrmTracora::AoEncerrar,
            Qt::QueuedConnection);
}

TfrmTracora::~TfrmTracora() {
    // Asks the end and waits for it: nothing reports to the window after this.
    trabalhador_.reset();
    ponte_.DefinirJanela(nullptr);
    bandeja_.Remover();
}

void TfrmTracora::MontarBotoes(QWidget* centro) {
    constexpr int y = 259, altura = 27, largura = 137;
    spdConectar = Botao(centro, "spdConectar", QStringLiteral("&Conectar"), QStyle::SP_DriveNetIcon,
                        {5, y, largura, altura},
                        QStringLiteral("Conectar/Desconectar ao servidor do Tracora"));
    spdEnviar = Botao(centro, "spdEnviar", QStringLiteral("&Enviar"), QStyle::SP_ArrowUp,
                      {146, y, largura, altura},
                      QStringLiteral("Enviar os processos para o Tracora na internet"));
    spdEnviar->setEnabled(false);  // until the login enables it
    spdSuporte = Botao(centro, "spdSuporte", QStringLiteral("Supor&te"),
                       QStyle::SP_MessageBoxQuestion, {287, y, largura, altura},
                       QStringLiteral("Enviar arquivos para o Suporte Técnico da Ostrel"));
    spdGravar =
        Botao(centro, "spdGravar", QStringLiteral("&Gravar"), QStyle::SP_DialogSaveButton,
              {428, y, largura, altura}, QStringLiteral("Gravar as alterações das configurações"));

    imgOstrel = new QLabel(centro);
    imgOstrel->setObjectName(QStringLiteral("imgOstrel"));
    imgOstrel->setPixmap(LogoOstrel());
    imgOstrel->setGeometry(569, y + 2, 25, 23);

    Label13 = new QLabel(QStringLiteral("Desenvolvido por"), centro);
    Label13->setObjectName(QStringLiteral("Label13"));
    QFont pequena;
    pequena.setPointSize(7);
    Label13->setFont(pequena);
    Label13->setGeometry(597, y, 100, 12);

    lblSite = new QLabel(QString::fromLatin1(embutido::kSite), centro);
    lblSite->setObjectName(QStringLiteral("lblSite"));
    QFont negrito;
    negrito.setBold(true);
    lblSite->setFont(negrito);
    QPalette marinho = lblSite->palette();
    marinho.setColor(QPalette::WindowText, CorMarinho());
    lblSite->setPalette(marinho);
    lblSite->setCursor(Qt::PointingHandCursor);
    lblSite->setGeometry(597, y + 12, 108, 15);
    DefinirDica(lblSite, QStringLiteral("Clique aqui para visitar o site da OSTREL"));
    lblSite->installEventFilter(this);

    spdSair = Botao(centro, "spdSair", QStringLiteral("&Sair"), QStyle::SP_DialogCloseButton,
                    {706, y, 90, altura}, QStringLiteral("Sair do programa"));

    connect(spdConectar, &QPushButton::clicked, this, &TfrmTracora::spdConectarClick);
    connect(spdEnviar, &QPushButton::clicked, this, &TfrmTracora::spdEnviarClick);
    connect(spdSuporte, &QPushButton::clicked, this, &TfrmTracora::spdSuporteClick);
    connect(spdGravar, &QPushButton::clicked, this, &TfrmTracora::spdGravarClick);
    connect(spdSair, &QPushButton::clicked, this, &TfrmTracora::spdSairClick);
}

// --- start and end ---------------------------------------------------------------------------

void TfrmTracora::FormCreate() {
    trabalhador_->Postar(Trabalhador::Comando::AguardarInternet);
}

void TfrmTracora::AoFicarOnline() {
    if (encerrando_) return;
    setWindowTitle(ParaQString("Tracora - Módulo de transferência automática - Versão "_cp) +
                   ParaQString(VersaoPrograma()));
    CarregarConfiguracoes();
    // The date format is the core's own ("dd/mm/yyyy"), whatever the desktop's locale says.
    bandeja_.Ativar();
    MostrarBalao(ParaQString("Tracora - Versão "_cp) + ParaQString(VersaoPrograma()),
                 QStringLiteral("Sistema iniciado."), Icone::Informacao);
    popMinimizarClick();
    iniciado_ = true;
    trabalhador_->Postar(Trabalhador::Comando::Iniciar);
    emit Preparada();
}

void TfrmTracora::CarregarConfiguracoes() {
    Protegido([this] {
        const std::vector<std::string> avisos = programa_.CarregarConfiguracoes();
        configuracoes_->Mostrar(programa_.Configuracao().Ler());
        for (const std::string& aviso : avisos)
            MostrarCaixa(ParaQString(kTituloAtencao), ParaTela(aviso), Icone::Aviso, false, {});
    });
}

void TfrmTracora::Encerrar() {
    if (encerrando_) return;
    encerrando_ = true;
    timerBarra_.stop();
    bandeja_.popSair()->setEnabled(false);
    spdSair->setEnabled(false);
    // An open box would hold the worker; answered now, it lets the worker reach its end.
    dialogos_.FecharTodos();
    trabalhador_->Encerrar();
}

void TfrmTracora::AoEncerrar() {
    bandeja_.Remover();
    podeFechar_ = true;
    close();
    emit Encerrado();
}

void TfrmTracora::Ativar() {
    // During the online wait nothing is on screen, and nothing comes forward either.
    if (!iniciado_ || encerrando_) return;
    popRestaurarClick();
}

// --- buttons ---------------------------------------------------------------------------------

void TfrmTracora::spdConectarClick() {
    trabalhador_->Postar(Trabalhador::Comando::Conectar);
}

void TfrmTracora::spdEnviarClick() {
    trabalhador_->Postar(Trabalhador::Comando::Enviar);
}

void TfrmTracora::spdSuporteClick() {
    // The question, the boxes and the progress come back through the observer.
    trabalhador_->Postar(Trabalhador::Comando::Suporte);
}

void TfrmTracora::spdGravarClick() {
    Protegido([this] {
        const Esperado<> gravadas = programa_.GravarConfiguracoes();
        if (!gravadas)
            MostrarCaixa(ParaQString(kTituloAtencao), ParaTela(gravadas.Motivo()), Icone::Erro,
                         false, {});
    });
}

void TfrmTracora::spdSairClick() {
    Encerrar();
}

void TfrmTracora::spdTestarConexaoClick() {
    // On the engine's thread like every command: the window stays alive for the seconds the
    // server may take.
    trabalhador_->Postar(Trabalhador::Comando::TestarFtp);
}

void TfrmTracora::lblSiteClick() {
    QDesktopServices::openUrl(
        QUrl(QStringLiteral("http://") + QString::fromLatin1(embutido::kSite)));
}

bool TfrmTracora::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == lblSite && evento->type() == QEvent::MouseButtonRelease) {
        lblSiteClick();
        return true;
    }
    return QMainWindow::eventFilter(objeto, evento);
}

void TfrmTracora::TimerBarraTimer() {
    Protegido([this] {
        if (programa_.PassoContagem()) spdEnviarClick();
    });
}

// --- window and tray -------------------------------------------------------------------------

void TfrmTracora::popRestaurarClick() {
    if (!posicionada_) {
        // Centred on the screen at its first showing.
        if (const QScreen* tela = screen())
            move(tela->availableGeometry().center() - rect().center());
        posicionada_ = true;
    }
    showNormal();
    raise();
    activateWindow();
    AtualizarMenu();
}

void TfrmTracora::popMinimizarClick() {
    if (bandeja_.Disponivel())
        hide();
    else
        showMinimized();  // no tray to come back from: the taskbar keeps the window
    AtualizarMenu();
}

void TfrmTracora::JvTrayIconDblClick() {
    popRestaurarClick();
}

void TfrmTracora::AtualizarMenu() {
    bandeja_.JanelaVisivel(isVisible() && !isMinimized());
}

void TfrmTracora::showEvent(QShowEvent* evento) {
    QMainWindow::showEvent(evento);
    AtualizarMenu();
}

void TfrmTracora::hideEvent(QHideEvent* evento) {
    QMainWindow::hideEvent(evento);
    AtualizarMenu();
}

void TfrmTracora::changeEvent(QEvent* evento) {
    QMainWindow::changeEvent(evento);
    if (evento->type() != QEvent::WindowStateChange) return;
    if (isMinimized() && bandeja_.Disponivel()) {
        // The title bar's minimize puts the window in the tray, as Minimizar does.
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            hide();
            AtualizarMenu();
        });
    }
    AtualizarMenu();
}

void TfrmTracora::closeEvent(QCloseEvent* evento) {
    if (podeFechar_) {
        evento->accept();
        return;
    }
    // The close box ends the program the same safe way as Sair.
    evento->ignore();
    Encerrar();
}

// --- what the engine reports -----------------------------------------------------------------

BarraProgresso* TfrmTracora::Barra(Medidor medidor) const {
    switch (medidor) {
        case Medidor::Espera:
            return dados_->pgbEspera;
        case Medidor::Copia:
            return dados_->pgbCopia;
        case Medidor::Preparacao:
            return dados_->pgbPreparacao;
        case Medidor::Transferencia:
            return dados_->pgbTransferencia;
    }
    return nullptr;
}

void TfrmTracora::MostrarRotulo(Rotulo rotulo, const QString& texto) {
    QLabel* alvo = nullptr;
    switch (rotulo) {
        case Rotulo::Envio:
            alvo = dados_->lblEnvio;
            break;
        case Rotulo::Arquivos:
            alvo = dados_->lblArquivos;
            break;
        case Rotulo::Contador:
            alvo = dados_->lblContador;
            break;
        case Rotulo::UltimaAtualizacao:
            alvo = dados_->lblUltimaAtualizacao;
            break;
        case Rotulo::Permanencia:
            alvo = configuracoes_->lblPermanencia;
            break;
    }
    if (alvo) alvo->setText(texto);
    emit RotuloDefinido(static_cast<int>(rotulo), texto);
}

void TfrmTracora::MostrarMaximo(Medidor medidor, qint64 valor) {
    if (BarraProgresso* b = Barra(medidor)) b->DefinirMaximo(valor);
}

void TfrmTracora::MostrarPosicao(Medidor medidor, qint64 valor) {
    if (BarraProgresso* b = Barra(medidor)) b->DefinirPosicao(valor);
}

void TfrmTracora::MostrarHabilitado(Controle controle, bool habilitado) {
    switch (controle) {
        case Controle::Conectar:
            spdConectar->setEnabled(habilitado);
            break;
        case Controle::Enviar:
            spdEnviar->setEnabled(habilitado);
            break;
        case Controle::Suporte:
            spdSuporte->setEnabled(habilitado);
            break;
        case Controle::Sair:
            spdSair->setEnabled(habilitado && !encerrando_);
            break;
        case Controle::PopEnviar:
            bandeja_.popEnviar()->setEnabled(habilitado);
            break;
    }
}

void TfrmTracora::MostrarLegenda(Controle controle, const QString& texto) {
    if (controle == Controle::Conectar) spdConectar->setText(texto);
}

void TfrmTracora::LigarTemporizador(bool ativo) {
    if (ativo && !encerrando_)
        timerBarra_.start();
    else
        timerBarra_.stop();
}

void TfrmTracora::MostrarPaginaDados() {
    pgcTracora->setCurrentIndex(0);
}

void TfrmTracora::MostrarClientes(const QList<LinhaGrade>& linhas) {
    dados_->dbgClientes->Definir(linhas);
}

void TfrmTracora::MostrarClienteAtual(int linha) {
    dados_->dbgClientes->SelecionarLinha(linha);
}

void TfrmTracora::MostrarCaixa(const QString& titulo, const QString& texto, Icone icone,
                               bool pergunta, Dialogos::Resposta resposta) {
    if (encerrando_) {
        // Nobody is left to answer: the program is ending.
        if (resposta) resposta(false);
        return;
    }
    // A hidden window cannot carry a box: it then stands on its own.
    dialogos_.Caixa(isVisible() ? this : nullptr, titulo, texto, icone, pergunta,
                    std::move(resposta));
}

void TfrmTracora::MostrarDica(const QString& dica) {
    bandeja_.DefinirDica(dica);
}

void TfrmTracora::MostrarSituacao(const QString& ultimoSucesso, bool falhou) {
    dados_->MostrarUltimoSucesso(ultimoSucesso, falhou);
    bandeja_.IndicarFalha(falhou);
}

void TfrmTracora::MostrarBalao(const QString& titulo, const QString& texto, Icone icone) {
    bandeja_.Balao(titulo, texto, icone);
}

}  // namespace tracora
