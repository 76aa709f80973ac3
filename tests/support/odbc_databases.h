// Real databases behind ODBC for the tests: a SQLite file through Debian's SQLite ODBC driver and
// a MariaDB server of the test program's own, each reached through a DSN of a test-local odbc.ini.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace tracora::teste {

// The ODBC settings of one test program: odbcinst.ini (drivers "SQLite3" and "MariaDB") and
// odbc.ini (one DSN per database) in a temporary folder, with ODBCSYSINI and ODBCINI pointing at
// them. unixODBC reads these files once per process, so every DSN is written at the first call,
// which must come before the first ODBC call of the program.
class OdbcTeste {
  public:
    static constexpr const char* kDsnSqlite = "TracoraSqlite";
    static constexpr const char* kDsnMariaDb = "TracoraMariaDb";

    static OdbcTeste& Instancia();

    const std::filesystem::path& Pasta() const { return pasta_.Caminho(); }
    std::filesystem::path BancoSqlite() const { return pasta_ / "painel.sqlite"; }
    // The 127.0.0.1 port of the MariaDB DSN, chosen free when the files were written.
    int PortaMariaDb() const { return portaMariaDb_; }

  private:
    OdbcTeste();
    PastaTemporaria pasta_;
    int portaMariaDb_ = 0;
};

// SQL (UTF-8) run by the sqlite3 program on the DSN's database file; throws with the program's
// output when it fails. Consultar returns the rows, one a line, columns separated by "|".
void ExecutarSqlite(std::string_view sql);
std::string ConsultarSqlite(std::string_view sql);

// A MariaDB server in a temporary folder, listening on a Unix socket and on 127.0.0.1 at the port
// of the DSN, with the database "painel" and the DSN's user. Started at the first call and shared
// by every test of the program; stopped at exit. A watchdog kills it when the test program dies
// and after 15 minutes at most, and then removes its data.
class ServidorMariaDb {
  public:
    static ServidorMariaDb& Compartilhado();
    ~ServidorMariaDb();
    ServidorMariaDb(const ServidorMariaDb&) = delete;
    ServidorMariaDb& operator=(const ServidorMariaDb&) = delete;

    // SQL (UTF-8) run by the mariadb client as root on the database "painel". A backslash in a
    // literal is an ordinary character here (NO_BACKSLASH_ESCAPES), as in standard SQL.
    void Executar(std::string_view sql) const;
    // Rows one a line, columns separated by tabs.
    std::string Consultar(std::string_view sql) const;

  private:
    ServidorMariaDb();
    std::string Cliente(std::string_view sql, bool comBanco) const;
    void Parar() noexcept;

    std::filesystem::path pasta_;
    std::filesystem::path socket_;
    pid_t vigia_ = -1;  // the shell that runs the server and removes its data afterwards
    int fimVida_ = -1;  // write end of the watchdog's stdin: closing it stops the server
};

}  // namespace tracora::teste
