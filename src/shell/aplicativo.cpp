#include "shell/aplicativo.h"

#include <QApplication>

#include "app/programa.h"
#include "common/texto.h"
#include "shell/componentes.h"
#include "shell/dialogos.h"
#include "shell/janela_tracora.h"
#include "shell/ponte_observador.h"
#include "shell/texto_qt.h"
#include "shell/traducoes.h"

namespace tracora {

namespace {

constexpr std::string_view kTituloSeguranca = "Tracora - Segurança do Sistema"_cp;
constexpr std::string_view kOutraCopia =
    "Por Segurança, não é permitido abrir a mesma sessão do programa duas vezes.\rA Execução anterior será ativada."_cp;

}  // namespace

AplicativoTracora::AplicativoTracora(AmbienteAplicativo ambiente)
    : ambiente_(std::move(ambiente)), instancia_(ambiente_.nomeInstancia) {}

AplicativoTracora::~AplicativoTracora() {
    janela_.reset();  // its worker ends first; then the engine it drove
    programa_.reset();
}

bool AplicativoTracora::Iniciar() {
    QApplication::setApplicationName(QStringLiteral("Tracora"));
    CarregarTraducoes();  // before the first box: the second copy's has a button too
    // The program lives in the tray: closing a box while the window is hidden must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // The whole program in one type, the boxes too; the group boxes' style sheets take it from
    // here, not from the window.
    QApplication::setFont(FonteBase());
    if (!instancia_.Reivindicar()) {
        ambiente_.dialogos.Caixa(nullptr, ParaQString(kTituloSeguranca), ParaTela(kOutraCopia),
                                 Icone::Aviso, false, [this](bool) {
                                     instancia_.PedirAtivacao();
                                     emit Encerrado();
                                 });
        return false;
    }
    ponte_ = std::make_unique<PonteObservador>(encerramento_.get_token());
    programa_ =
        std::make_unique<Programa>(AmbientePrograma{.pastaPrograma = ambiente_.pastaPrograma,
                                                    .observador = *ponte_,
                                                    .conexao = ambiente_.conexao,
                                                    .relogio = ambiente_.relogio,
                                                    .identidade = ambiente_.identidade,
                                                    .arquivoChave = ambiente_.arquivoChave,
                                                    .pastaDados = ambiente_.pastaDados});
    janela_ = std::make_unique<TfrmTracora>(PartesJanela{*programa_, *ponte_, ambiente_.dialogos,
                                                         encerramento_, ambiente_.bandeja,
                                                         ambiente_.inicioSistema});
    ponte_->DefinirJanela(janela_.get());
    Programa* programa = programa_.get();
    ponte_->DefinirFonteClientes(
        [programa]() -> const std::vector<LinhaCliente>& { return programa->Painel().Clientes(); });
    connect(&instancia_, &InstanciaUnica::AtivacaoPedida, janela_.get(), &TfrmTracora::Ativar);
    connect(janela_.get(), &TfrmTracora::Encerrado, this, &AplicativoTracora::Encerrado);
    janela_->FormCreate();
    return true;
}

void AplicativoTracora::Encerrar() {
    if (janela_)
        janela_->Encerrar();
    else
        emit Encerrado();
}

}  // namespace tracora
