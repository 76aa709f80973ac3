/*
 * Takes the broker's login through three stages: Reconectar opens the connection, AbrirDespachante
 * looks up the broker row, and AbrirClientes uses that row's code to load the clients and settle
 * the login state. The rows are copied into members, so readers need no open statement. When
 * AbrirClientes returns false, both queries and the connection are closed, so another try starts
 * again from Reconectar. Fechar leaves the login state alone; DefinirEstado changes it.
 */
#include "controlpanel/painel_controle.h"

#include <exception>

#include "common/texto.h"

namespace tracora {

namespace {

constexpr std::string_view kTituloAtencao = "Tracora - Atenção"_cp;
constexpr std::string_view kNenhumCliente =
    "Nenhum cliente cadastrado!\r\rAcesse o Painel de Controle do Tracora e adicione\ralgum "
    "cliente "
    "para que o sistema funcione corretamente."_cp;
constexpr std::string_view kErroClientes =
    "Houve um erro na abertura do cadastro de clientes!\r\rVerifique suas configurações e tente "
    "novamente."_cp;

}  // namespace

PainelControle::PainelControle(std::function<std::string()> fonteDados, Observador& observador)
    : fonteDados_(std::move(fonteDados)), observador_(observador) {}

PainelControle::~PainelControle() {
    Fechar();
}

bool PainelControle::Reconectar() noexcept {
    try {
        Fechar();
        // The environment comes first because the connection keeps a reference to it. Both objects
        // then survive later reconnects, and only the link is closed and reopened.
        if (!ambiente_) ambiente_ = std::make_unique<odbc::Ambiente>();
        if (!conexao_) conexao_ = std::make_unique<odbc::Conexao>(*ambiente_);
        // Abrir computes its time-outs from the deadline, so the deadline has to be in place
        // before it.
        conexao_->DefinirPrazo(prazo_);
        conexao_->Abrir(fonteDados_());
        ultimoErro_.clear();
        erroConexao_.clear();
        return true;
    } catch (const std::exception& e) {
        ultimoErro_ = e.what();
    } catch (...) {
        ultimoErro_ = "Erro desconhecido ao conectar-se ao painel de controle.";
    }
    // A separate copy, because a later query failure overwrites ultimoErro_ while the reason for
    // the failed connection has to remain.
    erroConexao_ = ultimoErro_;
    return false;
}

void PainelControle::Fechar() noexcept {
    FecharDespachante();
    FecharClientes();
    if (conexao_) conexao_->Fechar();
}

bool PainelControle::ConexaoAberta() const {
    return conexao_ && conexao_->Aberta();
}

bool PainelControle::AbrirDespachante(std::string_view usuario, std::string_view senha) {
    FecharDespachante();
    try {
        if (!conexao_) throw odbc::Erro("A conexão com o banco de dados não está aberta."_cp);
        const odbc::Resultado r =
            conexao_->Consultar(kSqlDespachante, {std::string(usuario), std::string(senha)}, 1);
        if (!r.Vazio())
            despachante_ = Despachante{LinhaCliente::Texto(r.Valor(0, "codigo")),
                                       LinhaCliente::Texto(r.Valor(0, "nome"))};
    } catch (const std::exception& e) {
        ultimoErro_ = e.what();
        throw;
    }
    // Set only after the query has run, so refused credentials show as open without a row, and a
    // failed query as closed.
    despachanteAberto_ = true;
    return despachante_.has_value();
}

void PainelControle::FecharDespachante() noexcept {
    despachanteAberto_ = false;
    despachante_.reset();
}

void PainelControle::FecharClientes() noexcept {
    clientesAbertos_ = false;
    clientes_.clear();
}

bool PainelControle::AbrirClientes() {
    // Without the broker row (a logout, or a login that failed and said why) there is nothing to
    // ask the database: the box alone, and the reason of that failure stays.
    if (!despachanteAberto_ || !conexao_) {
        Fechar();
        observador_.Mensagem(kTituloAtencao, kErroClientes, Icone::Erro);
        return false;
    }
    try {
        FecharClientes();
        // A broker query that found nobody (credentials refused) is open but empty: its code
        // reads as empty text, which names no client.
        const std::string codigo = despachante_ ? despachante_->codigo : std::string();
        const odbc::Resultado r = conexao_->Consultar(kSqlClientes, {codigo});
        std::vector<LinhaCliente> linhas;
        linhas.reserve(r.Tamanho());
        for (std::size_t i = 0; i < r.Tamanho(); ++i)
            linhas.push_back(LinhaCliente{r.Valor(i, "NOME"), r.Valor(i, "ARQUIVO"),
                                          r.Valor(i, "CONSIGNATARIO"), r.Valor(i, "EMAIL")});
        // Stored only once every row is built: a missing column throws in Valor and leaves the
        // list empty and closed.
        clientes_ = std::move(linhas);
        clientesAbertos_ = true;

        if (clientes_.empty()) {
            observador_.Mensagem(kTituloAtencao, kNenhumCliente, Icone::Aviso);
            Fechar();
            observador_.DefinirPosicao(Medidor::Espera, 0);
            DefinirEstado(EstadoLogin::SemClientes);
            return false;
        }
        DefinirEstado(EstadoLogin::Conectado);
        return true;
    } catch (const std::exception& e) {
        ultimoErro_ = e.what();
    }
    // Reached only from the catch above. The login state stays as it is, so the caption does not
    // change here.
    Fechar();
    if (registro_) registro_(ultimoErro_);
    observador_.Mensagem(kTituloAtencao, kErroClientes, Icone::Erro);
    return false;
}

void PainelControle::DefinirEstado(EstadoLogin estado) {
    const EstadoLogin anterior = estado_.exchange(estado);
    // Captions are compared, not states: Desconectado to CredenciaisRecusadas sends nothing, since
    // both read "&Conectar", while Conectado to SemClientes sends the new caption.
    if (LegendaDe(anterior) != LegendaDe(estado))
        observador_.DefinirLegenda(Controle::Conectar, LegendaDe(estado));
}

}  // namespace tracora
