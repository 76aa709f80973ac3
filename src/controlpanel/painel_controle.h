// The control panel's database side: the connection to the ODBC data source the settings name,
// the broker's login query (QryDespachante) and the broker's client list (QryImportadores), and
// the login state that the caption of the Conectar button shows.
//
// One thread at a time uses an object of this class (the send cycle or a click); only the login
// state may be read from another thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/linha_cliente.h"
#include "common/observador.h"
#include "controlpanel/odbc.h"

namespace tracora {

inline constexpr std::string_view kLegendaConectar = "&Conectar";
inline constexpr std::string_view kLegendaDesconectar = "&Desconectar";

// The values go in as bound parameters, never pasted into the text: a quote, or a backslash on
// servers that treat it as an escape, cannot change what the statement does.
inline constexpr std::string_view kSqlDespachante =
    "SELECT codigo, nome FROM trc_imp_despachantes WHERE login=? AND senha=?";
inline constexpr std::string_view kSqlClientes =
    "SELECT * FROM trc_imp_despachantes_usuarios WHERE despachante =?";

enum class EstadoLogin {
    Desconectado,          // at start and after a logout
    Conectado,             // broker found and client list open: the only "&Desconectar" state
    CredenciaisRecusadas,  // the login query found no broker
    FalhaConsulta,         // the login query, or the client list right after it, failed
    SemClientes,           // the broker has no client, so the login was undone
};

// The caption of the Conectar button in a state.
constexpr std::string_view LegendaDe(EstadoLogin estado) {
    return estado == EstadoLogin::Conectado ? kLegendaDesconectar : kLegendaConectar;
}

class PainelControle {
  public:
    // `fonteDados` names the data source; it is asked at every connection, so that a changed
    // setting counts from the next reconnect on.
    PainelControle(std::function<std::string()> fonteDados, Observador& observador);
    ~PainelControle();
    PainelControle(const PainelControle&) = delete;
    PainelControle& operator=(const PainelControle&) = delete;

    // A deadline for every wait of the control panel (connecting and statements), from the next
    // connection on; none: the drivers' own limits.
    void DefinirPrazo(odbc::Prazo prazo) { prazo_ = prazo; }

    // Where a database error of the client list is written with the driver's reason (the transfer
    // log); unset, the reason is only kept in UltimoErro().
    using RegistroFalha = std::function<void(std::string_view motivo)>;
    void DefinirRegistro(RegistroFalha registro) { registro_ = std::move(registro); }

    // The reconnect of ReiniciarDados: closes the connection (and with it both queries) and opens
    // it again on the data source named now. False on any error, without a message; the reason
    // stays in UltimoErro() and ErroConexao().
    bool Reconectar() noexcept;
    // Closes QryDespachante, then QryImportadores, then the connection.
    void Fechar() noexcept;
    bool ConexaoAberta() const;

    // The login query for these credentials (Windows-1252, sent as given). Opens QryDespachante
    // and tells whether it found the broker; the first row is the broker when there are several.
    // Throws odbc::Erro when the query fails, leaving QryDespachante closed.
    bool AbrirDespachante(std::string_view usuario, std::string_view senha);
    void FecharDespachante() noexcept;
    bool DespachanteAberto() const { return despachanteAberto_; }
    // The broker row; null while QryDespachante is closed or empty.
    const Despachante* DespachanteAtual() const { return despachante_ ? &*despachante_ : nullptr; }

    // Opens the client list of the broker row. True when it holds at least one client (caption
    // "&Desconectar"). A broker without clients gets the warning box and a full logout (caption
    // "&Conectar"); a database error, or no broker row, the error box, queries and connection
    // closed and the caption as it was.
    bool AbrirClientes();
    bool ClientesAbertos() const { return clientesAbertos_; }
    // The client rows in the order the database returned them; empty while the list is closed.
    const std::vector<LinhaCliente>& Clientes() const { return clientes_; }

    EstadoLogin Estado() const { return estado_.load(); }
    std::string_view Legenda() const { return LegendaDe(Estado()); }
    bool Logado() const { return Estado() == EstadoLogin::Conectado; }
    // Changes the login state; a change of caption goes to the observer.
    void DefinirEstado(EstadoLogin estado);

    // The text of the last database error since the last good connection, for diagnostics
    // (Windows-1252); empty when there was none.
    const std::string& UltimoErro() const { return ultimoErro_; }
    // Why the last Reconectar failed; empty when it succeeded.
    const std::string& ErroConexao() const { return erroConexao_; }
    Observador& Observer() const { return observador_; }

  private:
    void FecharClientes() noexcept;

    std::function<std::string()> fonteDados_;
    Observador& observador_;
    std::unique_ptr<odbc::Ambiente> ambiente_;  // made at the first connection, not before
    std::unique_ptr<odbc::Conexao> conexao_;

    bool despachanteAberto_ = false;
    std::optional<Despachante> despachante_;
    bool clientesAbertos_ = false;
    std::vector<LinhaCliente> clientes_;

    std::atomic<EstadoLogin> estado_{EstadoLogin::Desconectado};
    std::string ultimoErro_;
    std::string erroConexao_;
    odbc::Prazo prazo_;
    RegistroFalha registro_;
};

}  // namespace tracora
