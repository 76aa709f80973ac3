#include "controlpanel/odbc.h"

#ifdef _WIN32
#include <windows.h>  // Windows' ODBC headers rely on its types
#endif
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/texto.h"

namespace tracora::odbc {

static_assert(sizeof(SQLWCHAR) == 2,
              "the driver manager is expected to use UTF-16 wide characters");

namespace {

constexpr SQLULEN kSegundosLogin = 20;     // a server that does not answer must not hold a click
constexpr SQLULEN kSegundosConsulta = 60;  // nor a statement that never ends

constexpr std::string_view kPrazoEsgotado = "o tempo de espera pelo banco de dados terminou";

using Largo = std::vector<SQLWCHAR>;
using Milissegundos = std::chrono::milliseconds;

// What remains of the deadline, never below zero; nothing without a deadline.
std::optional<Milissegundos> Restante(const Prazo& prazo) {
    if (!prazo) return std::nullopt;
    const auto falta = std::chrono::ceil<Milissegundos>(*prazo - std::chrono::steady_clock::now());
    return std::max(falta, Milissegundos(0));
}

// An ODBC time-out in whole seconds: the fixed limit, or what remains when that is less; never 0,
// which means no time-out at all.
SQLULEN Segundos(SQLULEN limite, const std::optional<Milissegundos>& restante) {
    if (!restante) return limite;
    const auto segundos = static_cast<SQLULEN>((restante->count() + 999) / 1000);
    return std::clamp<SQLULEN>(segundos, 1, limite);
}

void DefinirAtributo(SQLHDBC dbc, SQLINTEGER atributo, SQLULEN valor) {
    SQLSetConnectAttr(dbc, atributo, reinterpret_cast<SQLPOINTER>(valor), 0);
}

// Windows-1252 bytes to UTF-16. Every Windows-1252 character lies in the Basic Multilingual Plane.
Largo ParaUtf16(std::string_view cp1252) {
    Largo saida;
    saida.reserve(cp1252.size() + 1);
    for (const char c : cp1252)
        saida.push_back(static_cast<SQLWCHAR>(DeCp1252(static_cast<unsigned char>(c))));
    return saida;
}

// UTF-16 to Windows-1252 bytes: one "?" for each character the code page cannot hold, a
// surrogate pair counting as one character, and a lone surrogate as one "?".
std::string DeUtf16(const SQLWCHAR* texto, std::size_t n) {
    std::string saida;
    saida.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t u = texto[i];
        if (u >= 0xD800 && u <= 0xDFFF) {
            if (u <= 0xDBFF && i + 1 < n && texto[i + 1] >= 0xDC00 && texto[i + 1] <= 0xDFFF) ++i;
            saida += '?';  // every code point outside the BMP is outside Windows-1252 too
            continue;
        }
        saida += ParaCp1252(u);
    }
    return saida;
}

// The diagnostic records of a handle, as "message [SQLSTATE]" joined by "; ".
std::string Diagnostico(SQLSMALLINT tipo, SQLHANDLE handle) {
    std::string texto;
    for (SQLSMALLINT registro = 1; registro <= 10; ++registro) {
        SQLWCHAR estado[6] = {};
        SQLINTEGER nativo = 0;
        SQLSMALLINT tamanho = 0;
        Largo mensagem(1024);
        SQLRETURN r = SQLGetDiagRecW(tipo, handle, registro, estado, &nativo, mensagem.data(),
                                     static_cast<SQLSMALLINT>(mensagem.size()), &tamanho);
        if (r == SQL_SUCCESS_WITH_INFO && tamanho >= static_cast<SQLSMALLINT>(mensagem.size())) {
            mensagem.resize(static_cast<std::size_t>(tamanho) + 1);
            r = SQLGetDiagRecW(tipo, handle, registro, estado, &nativo, mensagem.data(),
                               static_cast<SQLSMALLINT>(mensagem.size()), &tamanho);
        }
        if (!SQL_SUCCEEDED(r)) break;
        const auto usados = std::min<std::size_t>(
            static_cast<std::size_t>(std::max<SQLSMALLINT>(tamanho, 0)), mensagem.size() - 1);
        if (!texto.empty()) texto += "; ";
        texto += DeUtf16(mensagem.data(), usados) + " [" + DeUtf16(estado, 5) + "]";
    }
    return texto.empty() ? std::string("sem diagnóstico do driver"_cp) : texto;
}

[[noreturn]] void Falhar(std::string_view contexto, SQLSMALLINT tipo, SQLHANDLE handle) {
    throw Erro(std::string(contexto) + ": " + Diagnostico(tipo, handle));
}

// A statement handle freed on every way out.
class Comando {
  public:
    explicit Comando(SQLHDBC conexao) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, conexao, &handle_)))
            odbc::Falhar("Erro ao preparar o comando SQL", SQL_HANDLE_DBC, conexao);
    }
    ~Comando() { SQLFreeHandle(SQL_HANDLE_STMT, handle_); }
    Comando(const Comando&) = delete;
    Comando& operator=(const Comando&) = delete;

    SQLHSTMT Handle() const { return handle_; }
    [[noreturn]] void Falhar(std::string_view contexto) const {
        odbc::Falhar(contexto, SQL_HANDLE_STMT, handle_);
    }

  private:
    SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

std::string NomeColuna(const Comando& comando, SQLUSMALLINT coluna) {
    Largo nome(256);
    for (;;) {
        SQLSMALLINT tamanho = 0, tipo = 0, decimais = 0, anulavel = 0;
        SQLULEN largura = 0;
        const SQLRETURN r = SQLDescribeColW(comando.Handle(), coluna, nome.data(),
                                            static_cast<SQLSMALLINT>(nome.size()), &tamanho, &tipo,
                                            &largura, &decimais, &anulavel);
        if (!SQL_SUCCEEDED(r)) comando.Falhar("Erro ao ler as colunas do resultado");
        if (tamanho >= 0 && static_cast<std::size_t>(tamanho) < nome.size())
            return DeUtf16(nome.data(), static_cast<std::size_t>(tamanho));
        nome.resize(static_cast<std::size_t>(tamanho) + 1);
    }
}

// One value of the current row, read in pieces so that no length limit applies.
std::optional<std::string> LerValor(const Comando& comando, SQLUSMALLINT coluna) {
    Largo valor;
    SQLWCHAR pedaco[2048];
    // The driver ends each piece with a null character.
    constexpr SQLLEN kCabe = sizeof(pedaco) - sizeof(SQLWCHAR);
    for (;;) {
        SQLLEN indicador = 0;
        const SQLRETURN r =
            SQLGetData(comando.Handle(), coluna, SQL_C_WCHAR, pedaco, sizeof(pedaco), &indicador);
        if (r == SQL_NO_DATA) break;  // the previous piece was the last
        if (!SQL_SUCCEEDED(r)) comando.Falhar("Erro ao ler um valor do resultado");
        if (indicador == SQL_NULL_DATA) return std::nullopt;
        const bool cortado =
            r == SQL_SUCCESS_WITH_INFO && (indicador == SQL_NO_TOTAL || indicador > kCabe);
        const SQLLEN bytes = cortado ? kCabe : std::clamp<SQLLEN>(indicador, 0, kCabe);
        valor.insert(valor.end(), pedaco, pedaco + bytes / static_cast<SQLLEN>(sizeof(SQLWCHAR)));
        if (!cortado) break;
    }
    return DeUtf16(valor.data(), valor.size());
}

}  // namespace

Ambiente::Ambiente() {
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        throw Erro("Não foi possível iniciar o ODBC."_cp);
    if (!SQL_SUCCEEDED(SQLSetEnvAttr(
            env, SQL_ATTR_ODBC_VERSION,
            reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(SQL_OV_ODBC3)), 0))) {
        const std::string texto = Diagnostico(SQL_HANDLE_ENV, env);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        throw Erro(std::string("Não foi possível iniciar o ODBC: "_cp) + texto);
    }
    handle_ = env;
}

Ambiente::~Ambiente() {
    SQLFreeHandle(SQL_HANDLE_ENV, handle_);
}

std::optional<std::size_t> Resultado::Indice(std::string_view coluna) const {
    for (std::size_t i = 0; i < colunas_.size(); ++i)
        if (IguaisSemCaixa(colunas_[i], coluna)) return i;
    return std::nullopt;
}

const std::optional<std::string>& Resultado::Valor(std::size_t linha,
                                                   std::string_view coluna) const {
    const auto indice = Indice(coluna);
    if (!indice)
        throw Erro(std::string("Coluna ") + Aspas(coluna) +
                   std::string(" não encontrada no resultado."_cp));
    return linhas_.at(linha).at(*indice);
}

Conexao::~Conexao() {
    Fechar();
}

// The connection string names the data source and adds what only some drivers know; a driver
// ignores the keywords it does not know.
//  - NoCreat: the SQLite driver refuses a missing database file instead of creating it empty.
//  - Timeout: how long the SQLite driver waits for a file another program holds locked, in
//    milliseconds, once for the whole connection. Opening and each statement may meet the lock
//    and wait that long, so it is half of what remains: opening goes on after its wait, and the
//    statement is the one that reports the lock, in the driver's words, by the deadline.
std::string TextoConexao(std::string_view dsn, const std::optional<Milissegundos>& restante) {
    std::string texto = "DSN=" + std::string(dsn) + ";NoCreat=1";
    if (restante)
        texto += ";Timeout=" + std::to_string(std::max<std::int64_t>(restante->count() / 2, 1));
    return texto;
}

void Conexao::Abrir(std::string_view dsn) {
    Fechar();
    if (dsn.empty()) throw Erro("Nenhuma fonte de dados ODBC foi informada."_cp);
    const std::string contexto =
        std::string("Erro ao conectar-se à fonte de dados "_cp) + Aspas(dsn);
    if (ParaUtf16(dsn).size() > SQL_MAX_DSN_LENGTH) throw Erro(contexto + ": nome longo demais.");
    // Names that would end the connection string's value early; ODBC does not allow them either.
    if (dsn.find_first_of(";{}") != std::string_view::npos)
        throw Erro(contexto + std::string(": o nome não pode conter \";\", \"{\" nem \"}\"."_cp));
    const std::optional<Milissegundos> restante = Restante(prazo_);
    if (restante && restante->count() == 0)
        throw Erro(contexto + ": " + std::string(kPrazoEsgotado) + ".");

    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, ambiente_.Handle(), &dbc)))
        Falhar(contexto, SQL_HANDLE_ENV, ambiente_.Handle());
    DefinirAtributo(dbc, SQL_ATTR_LOGIN_TIMEOUT, Segundos(kSegundosLogin, restante));
    // A server that stops answering mid-statement ends it instead of holding the transfer and
    // the program's end; drivers without this time-out keep their default.
    DefinirAtributo(dbc, SQL_ATTR_CONNECTION_TIMEOUT, Segundos(kSegundosConsulta, restante));
    // The program only reads the panel; drivers that do not know the mode ignore it.
    DefinirAtributo(dbc, SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_ONLY);
    Largo texto = ParaUtf16(TextoConexao(dsn, restante));
    const SQLRETURN r =
        SQLDriverConnectW(dbc, nullptr, texto.data(), static_cast<SQLSMALLINT>(texto.size()),
                          nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(r)) {
        const std::string diagnostico = Diagnostico(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        throw Erro(contexto + ": " + diagnostico);
    }
    handle_ = dbc;
    if (Restante(prazo_) == Milissegundos(0)) {
        Fechar();
        throw Erro(contexto + ": " + std::string(kPrazoEsgotado) + ".");
    }
}

void Conexao::Fechar() noexcept {
    if (!handle_) return;
    SQLDisconnect(handle_);
    SQLFreeHandle(SQL_HANDLE_DBC, handle_);
    handle_ = nullptr;
}

Resultado Conexao::Consultar(std::string_view sql, const std::vector<std::string>& parametros,
                             std::size_t maxLinhas) {
    if (!handle_) throw Erro("A conexão com o banco de dados não está aberta."_cp);
    const std::optional<Milissegundos> restante = Restante(prazo_);
    if (restante && restante->count() == 0)
        throw Erro("Erro ao executar o comando SQL: " + std::string(kPrazoEsgotado) + ".");
    Comando comando(handle_);
    // Not every driver knows a query time-out; those that do not simply keep their default.
    SQLSetStmtAttr(comando.Handle(), SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(Segundos(kSegundosConsulta, restante)), 0);

    Largo texto = ParaUtf16(sql);
    if (!SQL_SUCCEEDED(
            SQLPrepareW(comando.Handle(), texto.data(), static_cast<SQLINTEGER>(texto.size()))))
        comando.Falhar("Erro ao preparar o comando SQL");

    // The bound buffers must stay where they are until the statement has run.
    std::vector<Largo> valores;
    std::vector<SQLLEN> tamanhos(parametros.size());
    valores.reserve(parametros.size());
    for (std::size_t i = 0; i < parametros.size(); ++i) {
        valores.push_back(ParaUtf16(parametros[i]));
        const SQLULEN caracteres =
            std::max<std::size_t>(valores[i].size(), 1);  // 0 is no valid size
        tamanhos[i] = static_cast<SQLLEN>(valores[i].size() * sizeof(SQLWCHAR));
        valores[i].push_back(0);
        const SQLSMALLINT tipoSql = caracteres > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        if (!SQL_SUCCEEDED(SQLBindParameter(
                comando.Handle(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR,
                tipoSql, caracteres, 0, valores[i].data(),
                tamanhos[i] + static_cast<SQLLEN>(sizeof(SQLWCHAR)), &tamanhos[i])))
            comando.Falhar("Erro ao passar um valor ao comando SQL");
    }

    const SQLRETURN r = SQLExecute(comando.Handle());
    if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) comando.Falhar("Erro ao executar o comando SQL");

    SQLSMALLINT totalColunas = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(comando.Handle(), &totalColunas)))
        comando.Falhar("Erro ao ler as colunas do resultado");
    std::vector<std::string> colunas;
    for (SQLSMALLINT c = 1; c <= totalColunas; ++c)
        colunas.push_back(NomeColuna(comando, static_cast<SQLUSMALLINT>(c)));

    std::vector<Resultado::Linha> linhas;
    while (totalColunas > 0 && linhas.size() < maxLinhas) {
        const SQLRETURN f = SQLFetch(comando.Handle());
        if (f == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(f)) comando.Falhar("Erro ao ler as linhas do resultado");
        Resultado::Linha linha;
        linha.reserve(colunas.size());
        for (SQLSMALLINT c = 1; c <= totalColunas; ++c)
            linha.push_back(LerValor(comando, static_cast<SQLUSMALLINT>(c)));
        linhas.push_back(std::move(linha));
    }
    return Resultado(std::move(colunas), std::move(linhas));
}

}  // namespace tracora::odbc
