/*
 * Builds the settings page and the e-mail page and ties their controls to the shared settings
 * object. Mostrar puts stored values into the controls; the change signals, wired once by the
 * constructor, write edits back through ajustes_.Alterar, so there is no separate apply step here.
 * DosControles collects the shown state into a Configuracoes, which Mostrar uses to finish its own
 * work. Text passes through ParaCp1252 on its way to the settings and through ParaQString on its
 * way back. The autostart box stands apart: it follows inicio_, not the settings.
 */
#include "shell/paginas_configuracoes.h"

#include <QDir>
#include <QStyle>
#include <QValidator>

#include "shell/componentes.h"
#include "shell/dialogos.h"
#include "shell/texto_qt.h"

namespace tracora {

namespace {

// Turns what is typed, pasted or set into lower case, as the login and FTP boxes keep their text.
class Minusculas final : public QValidator {
  public:
    using QValidator::QValidator;
    // QLineEdit passes its text by reference, so rewriting it here changes what the box holds, and
    // textChanged then carries the converted text: "Ana" arrives as "ana". The answer is
    // Acceptable for every input, so nothing typed is refused.
    State validate(QString& texto, int&) const override {
        texto = texto.toLower();
        return Acceptable;
    }
};

// QLineEdit does not take ownership of a validator; making the box its parent deletes the two
// together.
void Minusculo(QLineEdit* caixa) {
    caixa->setValidator(new Minusculas(caixa));
}

// Shown as "*" (the group box's style sheet names the character).
void Senha(QLineEdit* caixa) {
    // Only the display is masked. text() and textChanged still give the real characters, which
    // Ligar and DosControles need.
    caixa->setEchoMode(QLineEdit::Password);
}

// The port is a string in the settings like the other boxes' values, so this changes only how it
// is drawn.
void Porta(QLineEdit* caixa) {
    caixa->setAlignment(Qt::AlignRight);
}

}  // namespace

// The object is a child of janela and is deleted with it. The same window is the parent handed to
// the dialogs opened from here.
PaginasConfiguracoes::PaginasConfiguracoes(ConfiguracoesAtuais& ajustes, Dialogos& dialogos,
                                           QWidget* janela, InicioSistema inicio)
    : QObject(janela),
      ajustes_(ajustes),
      dialogos_(dialogos),
      janela_(janela),
      inicio_(std::move(inicio)) {
    // Owned by the window until the page control takes them.
    tbsConfiguracoes = new QWidget(janela);
    tbsConfiguracoes->setObjectName(QStringLiteral("tbsConfiguracoes"));
    // A visible child without a place in a layout would appear in the window's top left corner,
    // over whatever is there, so both pages stay hidden until then.
    tbsConfiguracoes->hide();
    tabEmail = new QWidget(janela);
    tabEmail->setObjectName(QStringLiteral("tabEmail"));
    tabEmail->hide();
    // Build first, connect afterwards. Filling cboIntervalo moves its index from -1 to 0 and
    // setting a check mark emits signals too; were the slots below already connected, these
    // starting states would overwrite the live settings before Mostrar has shown them.
    MontarConfiguracoes();
    MontarEmail();

    // Every control edits the live settings as the user types.
    Ligar(edtAduvix, &Configuracoes::aduvix);
    Ligar(edtUsuario, &Configuracoes::usuario);
    Ligar(edtSenha, &Configuracoes::senha);
    Ligar(edtServidorFTP, &Configuracoes::servidorFtp);
    Ligar(edtPortaFTP, &Configuracoes::portaFtp);
    Ligar(edtUsuarioFTP, &Configuracoes::usuarioFtp);
    Ligar(edtSenhaFTP, &Configuracoes::senhaFtp);
    Ligar(chkPassivo, &Configuracoes::passivo);
    Ligar(chkFtpTls, &Configuracoes::ftpTls);
    Ligar(chkEnvioInicio, &Configuracoes::enviarInicio);
    Ligar(edtNome, &Configuracoes::nomeEmail);
    Ligar(edtEmail, &Configuracoes::contaEmail);
    Ligar(edtUsuarioEmail, &Configuracoes::usuarioEmail);
    Ligar(edtSenhaEmail, &Configuracoes::senhaEmail);
    Ligar(edtSMTP, &Configuracoes::smtp);
    Ligar(edtSMTPPorta, &Configuracoes::portaSmtp);
    Ligar(cbEmailSSL, &Configuracoes::conexaoSsl);
    Ligar(cbEmailTLS, &Configuracoes::conexaoTls);
    Ligar(edtAssunto, &Configuracoes::assunto);
    // The two Ligar overloads cover string and bool fields only, so the two int fields and the
    // message lines are connected by hand.
    connect(spnAlertaFalhas, &QSpinBox::valueChanged, this, [this](int falhas) {
        ajustes_.Alterar([falhas](Configuracoes& c) { c.alertaFalhasSeguidas = falhas; });
    });
    // The setting holds the position in the list, not the minutes. It is -1 while nothing is
    // selected.
    connect(cboIntervalo, &QComboBox::currentIndexChanged, this, [this](int posicao) {
        ajustes_.Alterar([posicao](Configuracoes& c) { c.intervalo = posicao; });
    });
    // This signal carries no text, so the whole message is read again at each change. The lines
    // are converted before Alterar is called, and the callback only moves them in. It captures a
    // local by reference, so Alterar has to run it before returning.
    connect(memMensagem, &QPlainTextEdit::textChanged, this, [this] {
        std::vector<std::string> linhas = LinhasMensagem();
        ajustes_.Alterar([&linhas](Configuracoes& c) { c.mensagem = std::move(linhas); });
    });
    connect(spdPesquisarCaminho, &QToolButton::clicked, this,
            &PaginasConfiguracoes::SelecionarPasta);
    // clicked fires for the user's own click and not for setChecked. That lets Mostrar and
    // chkIniciarSistemaClick correct the check mark without changing the autostart entry again;
    // with toggled they would.
    connect(chkIniciarSistema, &QCheckBox::clicked, this,
            &PaginasConfiguracoes::chkIniciarSistemaClick);
}

// The member pointer picks the field, so one slot serves every text setting. It listens to
// textChanged rather than textEdited because setText must reach the settings too: Mostrar and
// SelecionarPasta depend on that. A new text field needs a Ligar call in the constructor and a
// line in both Mostrar and DosControles.
void PaginasConfiguracoes::Ligar(QLineEdit* caixa, std::string Configuracoes::*valor) {
    connect(caixa, &QLineEdit::textChanged, this, [this, valor](const QString& texto) {
        std::string cp = ParaCp1252(texto);
        ajustes_.Alterar([&](Configuracoes& c) { c.*valor = std::move(cp); });
    });
}

// toggled fires for clicks and for setChecked alike, but only when the state really changes;
// Mostrar covers the unchanged case with its final hand-over.
void PaginasConfiguracoes::Ligar(QCheckBox* marcacao, bool Configuracoes::*valor) {
    connect(marcacao, &QCheckBox::toggled, this, [this, valor](bool marcada) {
        ajustes_.Alterar([&](Configuracoes& c) { c.*valor = marcada; });
    });
}

void PaginasConfiguracoes::MontarConfiguracoes() {
    QWidget* pagina = tbsConfiguracoes;

    QGroupBox* config =
        NovoGrupo(pagina, "boxConfiguracoes", QStringLiteral(" CONFIGURAÇÕES "), {5, 4, 384, 112});
    edtAduvix = NovaCaixaTexto(
        config, "edtAduvix", {10, 33, 337, 21},
        QStringLiteral("Digite ou selecione a pasta onde encontra-se o sistema Aduvix"));
    NovoRotulo(config, QStringLiteral("&Pasta do Aduvix:"), {10, 18}, edtAduvix);
#ifdef _WIN32
    // Windows' file names ignore case, and the box has always shown the folder in upper case.
    // Elsewhere the case is part of the name and is kept.
    QObject::connect(edtAduvix, &QLineEdit::textChanged, edtAduvix,
                     [caixa = edtAduvix](const QString& texto) {
                         const QString maiusculas = texto.toUpper();
                         // setText emits textChanged again from inside this slot. The second pass
                         // finds the text already in upper case and returns here, which ends the
                         // recursion.
                         if (maiusculas == texto) return;
                         // setText moves the cursor to the end, so its place is saved and put
                         // back. Without this, typing a lower-case letter in the middle of the
                         // path would throw the cursor to the end each time.
                         const int cursor = caixa->cursorPosition();
                         caixa->setText(maiusculas);
                         caixa->setCursorPosition(cursor);
                     });
#endif
    spdPesquisarCaminho = new QToolButton(config);
    spdPesquisarCaminho->setObjectName(QStringLiteral("spdPesquisarCaminho"));
    spdPesquisarCaminho->setAutoRaise(true);
    spdPesquisarCaminho->setIcon(
        spdPesquisarCaminho->style()->standardIcon(QStyle::SP_DirOpenIcon));
    spdPesquisarCaminho->setGeometry(351, 33, 23, 21);
    DefinirDica(spdPesquisarCaminho,
                QStringLiteral("Clique aqui para selecionar a pasta do sistema"));

    cboIntervalo = new QComboBox(config);
    cboIntervalo->setObjectName(QStringLiteral("cboIntervalo"));
    // Items are added in the order of kIntervalos, so an item's position equals its index there.
    // Since the settings store that position, reordering the table changes what a stored value
    // means.
    for (const int minutos : kIntervalos) cboIntervalo->addItem(QString::number(minutos));
    cboIntervalo->setGeometry(10, 75, 62, 21);
    DefinirDica(cboIntervalo,
                QStringLiteral(
                    "Intervalo de tempo de espera (em minutos) para inicio automático do envio"));
    NovoRotulo(config, QStringLiteral("&Intervalo:"), {10, 60}, cboIntervalo);
    NovoRotulo(config, QStringLiteral("Minutos"), {10, 97});

    NovoRotulo(config, QStringLiteral("Permanência:"), {92, 60});
    // Created without text, and Mostrar does not fill it either. Word wrap lets a longer text run
    // over several lines within the 282 by 32 area.
    lblPermanencia = new QLabel(config);
    lblPermanencia->setObjectName(QStringLiteral("lblPermanencia"));
    lblPermanencia->setGeometry(92, 75, 282, 32);
    lblPermanencia->setWordWrap(true);
    lblPermanencia->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont negrito;
    negrito.setBold(true);
    lblPermanencia->setFont(negrito);
    QPalette marinho = lblPermanencia->palette();
    marinho.setColor(QPalette::WindowText, CorMarinho());
    lblPermanencia->setPalette(marinho);
    DefinirDica(lblPermanencia, QStringLiteral("Regra para permanência dos processos no Tracora"));

    // Positions are absolute, so the boxes depend on each other: the one above ends at 4 + 112 =
    // 116, this one starts at 121 and ends at 121 + 98 = 219, level with the FTP box at 4 + 215.
    // Making one taller means moving the others.
    QGroupBox* painel = NovoGrupo(pagina, "boxPainelControle",
                                  QStringLiteral(" PAINEL DE CONTROLE "), {5, 121, 384, 98});
    edtUsuario = NovaCaixaTexto(painel, "edtUsuario", {10, 31, 364, 21},
                                QStringLiteral("Nome do usuário do Painel de Controle"));
    Minusculo(edtUsuario);
    NovoRotulo(painel, QStringLiteral("&Usuário:"), {10, 16}, edtUsuario);
    edtSenha = NovaCaixaTexto(painel, "edtSenha", {10, 70, 364, 21},
                              QStringLiteral("Senha de acesso do Painel de Controle"));
    // The password is lowered like the user name: "Abc1" typed here reaches the settings as
    // "abc1". The FTP password below follows the same rule, while the e-mail password on the other
    // page keeps its case.
    Minusculo(edtSenha);
    Senha(edtSenha);
    NovoRotulo(painel, QStringLiteral("Se&nha:"), {10, 55}, edtSenha);

    QGroupBox* ftp =
        NovoGrupo(pagina, "boxFTP", QStringLiteral(" ACESSO AO FTP "), {395, 4, 384, 215});
    edtServidorFTP = NovaCaixaTexto(ftp, "edtServidorFTP", {10, 33, 290, 21},
                                    QStringLiteral("Digite o servidor FTP do Tracora"));
    Minusculo(edtServidorFTP);
    NovoRotulo(ftp, QStringLiteral("Servidor &FTP:"), {10, 18}, edtServidorFTP);
    edtPortaFTP =
        NovaCaixaTexto(ftp, "edtPortaFTP", {308, 33, 66, 21},
                       QStringLiteral("Porta utilizada para a conexão FTP (Padrão é 21)"));
    Porta(edtPortaFTP);
    NovoRotulo(ftp, QStringLiteral("P&orta:"), {308, 18}, edtPortaFTP);
    const QString exemplo = QStringLiteral("usuario@") +
                            QString::fromLatin1(embutido::kSite).remove(QStringLiteral("www."));
    edtUsuarioFTP = NovaCaixaTexto(
        ftp, "edtUsuarioFTP", {10, 75, 364, 21},
        QStringLiteral("Nome do usuário para acesso ao FTP (Ex. ") + exemplo + QLatin1Char(')'));
    Minusculo(edtUsuarioFTP);
    NovoRotulo(ftp, QStringLiteral("Usuá&rio:"), {10, 60}, edtUsuarioFTP);
    edtSenhaFTP = NovaCaixaTexto(ftp, "edtSenhaFTP", {10, 117, 364, 21},
                                 QStringLiteral("Senha de acesso ao servidor FTP"));
    Minusculo(edtSenhaFTP);
    Senha(edtSenhaFTP);
    NovoRotulo(ftp, QStringLiteral("Sen&ha:"), {10, 102}, edtSenhaFTP);
    chkPassivo = NovaMarcacao(ftp, "chkPassivo", QStringLiteral("Usar F&TP Passivo"), {10, 146},
                              QStringLiteral("Marcar/Desmacar para utilizar FTP em modo passivo"));
    // Plain FTP sends the password in the clear; a server that speaks TLS can be asked to.
    chkFtpTls = NovaMarcacao(
        ftp, "chkFtpTls", QStringLiteral("Usar FTP seguro (TLS)"), {10, 166},
        QStringLiteral("Marcar/Desmarcar para proteger a senha e os arquivos com TLS (AUTH TLS)"));
    chkEnvioInicio = NovaMarcacao(
        ftp, "chkEnvioInicio", QStringLiteral("Enviar ao iniciar"), {10, 186},
        QStringLiteral("Marcar/Desmacar para enviar os processos ao inciar o programa"));
    chkIniciarSistema =
        NovaMarcacao(ftp, "chkIniciarSistema", QStringLiteral("Iniciar com o sistema"), {218, 146},
                     QStringLiteral("Marcar/Desmarcar para abrir o Tracora ao entrar no sistema"));
    // The check mark comes from the autostart entry itself, through inicio_. It is not a field of
    // Configuracoes, which is why no Ligar call and no line of DosControles mentions it.
    chkIniciarSistema->setEnabled(inicio_.Disponivel());
    chkIniciarSistema->setChecked(inicio_.Ativo());
    // Its click is not connected in this class; the window declares the slot
    // spdTestarConexaoClick.
    spdTestarConexao = new QPushButton(QStringLiteral("&Testar Conexão FTP"), ftp);
    spdTestarConexao->setObjectName(QStringLiteral("spdTestarConexao"));
    spdTestarConexao->setGeometry(218, 178, 156, 27);
    DefinirDica(spdTestarConexao, QStringLiteral("Testar a conexão ao servidor FTP"));
}

void PaginasConfiguracoes::MontarEmail() {
    QWidget* pagina = tabEmail;

    QGroupBox* conta = NovoGrupo(pagina, "boxEmail", QStringLiteral(" CONFIGURAÇÕES DE E-MAIL "),
                                 {5, 4, 384, 215});
    edtNome =
        NovaCaixaTexto(conta, "edtNome", {10, 33, 364, 21}, QStringLiteral("Nome do Usuário"));
    NovoRotulo(conta, QStringLiteral("&Nome:"), {10, 18}, edtNome);
    edtEmail =
        NovaCaixaTexto(conta, "edtEmail", {10, 73, 290, 21}, QStringLiteral("Endereço de e-mail"));
    NovoRotulo(conta, QStringLiteral("E&ndereço de e-mail:"), {10, 58}, edtEmail);
    // Beside the address it goes to, as the port beside its server.
    spnAlertaFalhas = new QSpinBox(conta);
    spnAlertaFalhas->setObjectName(QStringLiteral("spnAlertaFalhas"));
    // The spin box clamps what setValue gives it, and the clamped number is what goes back to the
    // settings: a stored 5000 is shown and kept as 1000, and -1 becomes 0, which means no warning
    // is ever sent.
    spnAlertaFalhas->setRange(0, 1000);
    spnAlertaFalhas->setAlignment(Qt::AlignRight);
    spnAlertaFalhas->setGeometry(308, 73, 66, 21);
    DefinirDica(spnAlertaFalhas,
                QStringLiteral("Envios seguidos com falha após os quais um aviso é enviado ao "
                               "endereço de e-mail (0 = nunca)"));
    NovoRotulo(conta, QStringLiteral("Fa&lhas:"), {308, 58}, spnAlertaFalhas);
    edtUsuarioEmail = NovaCaixaTexto(conta, "edtUsuarioEmail", {10, 113, 178, 21},
                                     QStringLiteral("Nome do usuário da conta de e-mail"));
    NovoRotulo(conta, QStringLiteral("&Usuário:"), {10, 98}, edtUsuarioEmail);
    edtSenhaEmail = NovaCaixaTexto(conta, "edtSenhaEmail", {196, 113, 178, 21},
                                   QStringLiteral("Senha da conta de e-mail"));
    Senha(edtSenhaEmail);
    NovoRotulo(conta, QStringLiteral("Sen&ha:"), {196, 98}, edtSenhaEmail);
    edtSMTP = NovaCaixaTexto(conta, "edtSMTP", {10, 153, 290, 21},
                             QStringLiteral("Servidor de e-mail de saída (SMTP)"));
    NovoRotulo(conta, QStringLiteral("Servidor de e-mail de Saída (SM&TP):"), {10, 138}, edtSMTP);
    edtSMTPPorta = NovaCaixaTexto(conta, "edtSMTPPorta", {308, 153, 66, 21},
                                  QStringLiteral("Porta de saída (SMTP)"));
    Porta(edtSMTPPorta);
    NovoRotulo(conta, QStringLiteral("&Porta:"), {308, 138}, edtSMTPPorta);
    // Two independent marks, each with its own flag in the settings: setting one does not clear
    // the other.
    cbEmailSSL = NovaMarcacao(conta, "cbEmailSSL", QStringLiteral("Utilizar conexão SSL"),
                              {10, 186}, QString());
    cbEmailTLS = NovaMarcacao(conta, "cbEmailTLS", QStringLiteral("Utilizar conexão TLS"),
                              {196, 186}, QString());

    QGroupBox* info =
        NovoGrupo(pagina, "boxInformacoes", QStringLiteral(" INFORMAÇÕES "), {395, 4, 384, 215});
    edtAssunto = NovaCaixaTexto(info, "edtAssunto", {10, 33, 364, 21},
                                QStringLiteral("Assunto da mensagem"));
    NovoRotulo(info, QStringLiteral("&Assunto:"), {10, 18}, edtAssunto);
    memMensagem = new QPlainTextEdit(info);
    memMensagem->setObjectName(QStringLiteral("memMensagem"));
    memMensagem->setGeometry(10, 73, 364, 132);
    // Without wrapping, each line on the screen is one entry of the stored message, because
    // LinhasMensagem splits at line breaks only.
    memMensagem->setLineWrapMode(QPlainTextEdit::NoWrap);
    DefinirDica(memMensagem, QStringLiteral("Texto da mensagem"));
    NovoRotulo(info, QStringLiteral("&Mensagem:"), {10, 58}, memMensagem);
}

// Shows v and makes it the live state. Only fields that have a control are taken from v: the final
// hand-over starts from the live settings, so a field without a control keeps its live value even
// if v holds another.
void PaginasConfiguracoes::Mostrar(const Configuracoes& v) {
    // setText runs the boxes' case conversion; the change signals then hand the converted text
    // to the live settings, so the login uses what the box shows.
    edtAduvix->setText(ParaQString(v.aduvix));
    // Valid positions run from 0 to kTotalIntervalos - 1. Anything else, such as -3, selects
    // nothing, and the resulting -1 is also what the live settings hold afterwards.
    cboIntervalo->setCurrentIndex(v.intervalo >= 0 && v.intervalo < kTotalIntervalos ? v.intervalo
                                                                                     : -1);
    edtUsuario->setText(ParaQString(v.usuario));
    edtSenha->setText(ParaQString(v.senha));
    edtServidorFTP->setText(ParaQString(v.servidorFtp));
    edtPortaFTP->setText(ParaQString(v.portaFtp));
    edtUsuarioFTP->setText(ParaQString(v.usuarioFtp));
    edtSenhaFTP->setText(ParaQString(v.senhaFtp));
    chkPassivo->setChecked(v.passivo);
    chkFtpTls->setChecked(v.ftpTls);
    chkEnvioInicio->setChecked(v.enviarInicio);
    edtNome->setText(ParaQString(v.nomeEmail));
    edtEmail->setText(ParaQString(v.contaEmail));
    spnAlertaFalhas->setValue(v.alertaFalhasSeguidas);
    edtUsuarioEmail->setText(ParaQString(v.usuarioEmail));
    edtSenhaEmail->setText(ParaQString(v.senhaEmail));
    edtSMTP->setText(ParaQString(v.smtp));
    edtSMTPPorta->setText(ParaQString(v.portaSmtp));
    cbEmailSSL->setChecked(v.conexaoSsl);
    cbEmailTLS->setChecked(v.conexaoTls);
    // Read afresh from the system entry, since it may have changed since the page was built; v has
    // no say in it.
    chkIniciarSistema->setChecked(inicio_.Ativo());
    edtAssunto->setText(ParaQString(v.assunto));
    QStringList linhas;
    for (const std::string& linha : v.mensagem) linhas.append(ParaQString(linha));
    // The lines are joined into one text and set in a single call. This is the reverse of
    // LinhasMensagem: "a" and "b" become "a\nb" and are split into the same two entries again.
    memMensagem->setPlainText(linhas.join(QLatin1Char('\n')));

    // A box whose text did not change sends no signal: hand the whole shown state over once.
    const Configuracoes mostrados = DosControles();
    // The state was collected before this call because DosControles itself calls ajustes_.Ler();
    // that way the read does not happen inside Alterar.
    ajustes_.Alterar([&](Configuracoes& c) { c = mostrados; });
}

// Returns a copy and leaves the live settings alone. Text is taken as the boxes hold it, so the
// lower-case conversion has already been applied.
Configuracoes PaginasConfiguracoes::DosControles() const {
    Configuracoes c = ajustes_.Ler();  // a value no control shows stays as it is
    c.aduvix = ParaCp1252(edtAduvix->text());
    c.intervalo = cboIntervalo->currentIndex();
    c.usuario = ParaCp1252(edtUsuario->text());
    c.senha = ParaCp1252(edtSenha->text());
    c.servidorFtp = ParaCp1252(edtServidorFTP->text());
    c.usuarioFtp = ParaCp1252(edtUsuarioFTP->text());
    c.senhaFtp = ParaCp1252(edtSenhaFTP->text());
    c.portaFtp = ParaCp1252(edtPortaFTP->text());
    c.enviarInicio = chkEnvioInicio->isChecked();
    c.passivo = chkPassivo->isChecked();
    c.ftpTls = chkFtpTls->isChecked();
    c.conexaoSsl = cbEmailSSL->isChecked();
    c.conexaoTls = cbEmailTLS->isChecked();
    c.nomeEmail = ParaCp1252(edtNome->text());
    c.contaEmail = ParaCp1252(edtEmail->text());
    c.alertaFalhasSeguidas = spnAlertaFalhas->value();
    c.usuarioEmail = ParaCp1252(edtUsuarioEmail->text());
    c.senhaEmail = ParaCp1252(edtSenhaEmail->text());
    c.smtp = ParaCp1252(edtSMTP->text());
    c.portaSmtp = ParaCp1252(edtSMTPPorta->text());
    c.assunto = ParaCp1252(edtAssunto->text());
    c.mensagem = LinhasMensagem();
    return c;
}

// Splitting keeps empty lines, so blank lines in the message survive. An empty box gives one empty
// entry, not an empty list: after Mostrar with no lines, mensagem holds a single "".
std::vector<std::string> PaginasConfiguracoes::LinhasMensagem() const {
    std::vector<std::string> linhas;
    for (const QString& linha : memMensagem->toPlainText().split(QLatin1Char('\n')))
        linhas.push_back(ParaCp1252(linha));
    return linhas;
}

void PaginasConfiguracoes::chkIniciarSistemaClick(bool marcada) {
    // The entry changes at once; the box always shows what the autostart folder holds.
    const QString motivo = inicio_.Definir(marcada);
    // Reading the entry back undoes the mark when the change failed: the user ticks the box,
    // Definir returns a reason, Ativo() is still false and the box is cleared before the message
    // appears. An empty motivo means there is nothing to report.
    chkIniciarSistema->setChecked(inicio_.Ativo());
    if (!motivo.isEmpty())
        dialogos_.Caixa(janela_, QStringLiteral("Tracora - Atenção"), motivo, Icone::Erro, false,
                        {});
}

// The folder comes back through the callback, so code placed after this call cannot count on
// having it. setText then runs the same textChanged slots as typing, and no extra step is needed
// to store the choice.
void PaginasConfiguracoes::SelecionarPasta() {
    dialogos_.EscolherPasta(janela_, QStringLiteral("Selecione a pasta"),
                            [this](const QString& pasta) {
                                // "C:\ADUVIX" as Windows writes it, not Qt's "C:/ADUVIX".
                                edtAduvix->setText(QDir::toNativeSeparators(pasta));
                            });
}

}  // namespace tracora
