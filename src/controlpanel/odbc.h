// A small layer over the ODBC C API (unixODBC): environment, connection to a data source by name,
// prepared statements with bound parameters, and result rows read by column name.
//
// Text crosses the ODBC boundary only as wide characters (UTF-16), in both directions, so that
// every driver and server character set agrees with us; it is converted from and to
// Windows-1252 here and nowhere else. A character Windows-1252 cannot hold becomes "?".
#pragma once

#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tracora::odbc {

// A failed ODBC call. The text is Windows-1252 and carries the driver's own diagnostics.
class Erro : public std::runtime_error {
  public:
    explicit Erro(std::string_view texto) : std::runtime_error(std::string(texto)) {}
};

// The ODBC environment (ODBC 3 behaviour). One per program is enough; connections keep a
// reference to it.
class Ambiente {
  public:
    Ambiente();  // throws Erro
    ~Ambiente();
    Ambiente(const Ambiente&) = delete;
    Ambiente& operator=(const Ambiente&) = delete;

    void* Handle() const { return handle_; }

  private:
    void* handle_ = nullptr;
};

// Rows of a result, fully fetched. Every value is Windows-1252 text; an empty optional is SQL NULL.
class Resultado {
  public:
    using Linha = std::vector<std::optional<std::string>>;

    Resultado(std::vector<std::string> colunas, std::vector<Linha> linhas)
        : colunas_(std::move(colunas)), linhas_(std::move(linhas)) {}

    const std::vector<std::string>& Colunas() const { return colunas_; }
    std::size_t Tamanho() const { return linhas_.size(); }
    bool Vazio() const { return linhas_.empty(); }

    // Position of a column, matched without regard to letter case; empty when there is none.
    std::optional<std::size_t> Indice(std::string_view coluna) const;
    // The value of a column of a row; throws Erro naming the column when the result lacks it.
    const std::optional<std::string>& Valor(std::size_t linha, std::string_view coluna) const;

  private:
    std::vector<std::string> colunas_;
    std::vector<Linha> linhas_;
};

// The moment by which a wait for the database must end; none: the drivers' own limits.
using Prazo = std::optional<std::chrono::steady_clock::time_point>;

// A connection to a data source of the system's ODBC settings (odbc.ini), named directly.
//
// The connection asks for read-only access, and a SQLite data source whose file is missing is
// refused rather than created empty (the SQLite driver's NoCreat; other drivers ignore it).
class Conexao {
  public:
    explicit Conexao(const Ambiente& ambiente) : ambiente_(ambiente) {}
    ~Conexao();
    Conexao(const Conexao&) = delete;
    Conexao& operator=(const Conexao&) = delete;

    // With a deadline, connecting and every statement wait at most for what remains of it: the
    // login and query time-outs and the SQLite driver's wait for a locked file are set from it,
    // and a call made after it fails at once. Counts from the next connection on.
    void DefinirPrazo(Prazo prazo) { prazo_ = prazo; }

    // Connects to the data source `dsn` (Windows-1252). An empty name is refused: unixODBC would
    // otherwise pick a "Default" entry, which is not the one the settings name.
    void Abrir(std::string_view dsn);  // throws Erro
    void Fechar() noexcept;
    bool Aberta() const { return handle_ != nullptr; }

    // Prepares `sql` (Windows-1252, parameters as "?"), binds each parameter as text and runs
    // it; fetches at most `maxLinhas` rows and closes the statement. Throws Erro.
    Resultado Consultar(std::string_view sql, const std::vector<std::string>& parametros = {},
                        std::size_t maxLinhas = std::numeric_limits<std::size_t>::max());

  private:
    const Ambiente& ambiente_;
    void* handle_ = nullptr;
    Prazo prazo_;
};

}  // namespace tracora::odbc
