/*
 * Holds a SQLite database locked from a separate sqlite3 process. The constructor spawns the
 * program with pipes on its standard streams, sends it the locking commands and blocks until the
 * marker comes back. The destructor closes the command pipe and reaps the process.
 */
#include "support/sqlite_lock.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

extern char** environ;

namespace tracora::teste {

TravaSqlite::TravaSqlite(const std::filesystem::path& banco) {
    int entrada[2], saida[2];
    if (::pipe2(entrada, O_CLOEXEC) != 0 || ::pipe2(saida, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, entrada[0], 0);
    posix_spawn_file_actions_adddup2(&acoes, saida[1], 1);
    // Stderr shares the stdout pipe, so an error message ends up in `lido` and in the exception
    // text.
    posix_spawn_file_actions_adddup2(&acoes, saida[1], 2);
    std::string programa = "sqlite3", caminho = banco.string();
    char* argv[] = {programa.data(), caminho.data(), nullptr};
    const int erro = posix_spawnp(&pid_, "sqlite3", &acoes, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&acoes);
    ::close(entrada[0]);
    ::close(saida[1]);
    if (erro != 0) {
        ::close(entrada[1]);
        ::close(saida[0]);
        throw std::system_error(erro, std::generic_category(), "cannot run sqlite3");
    }
    entrada_ = entrada[1];
    // A write inside the transaction takes the exclusive lock at once; the marker says it holds.
    const std::string comandos =
        "BEGIN EXCLUSIVE;\nCREATE TABLE trava_teste (x);\n.print TRAVADO\n";
    const bool escrito = ::write(entrada_, comandos.data(), comandos.size()) ==
                         static_cast<ssize_t>(comandos.size());
    std::string lido;
    char bloco[256];
    ssize_t n = 0;
    // Stops at the marker, or when sqlite3 exits and read returns 0.
    while (escrito && lido.find("TRAVADO") == std::string::npos &&
           (n = ::read(saida[0], bloco, sizeof(bloco))) > 0)
        lido.append(bloco, static_cast<std::size_t>(n));
    ::close(saida[0]);
    // The whole output is compared, because an error printed before the marker means that a
    // command failed even though TRAVADO still appeared.
    if (lido != "TRAVADO\n") {
        this->~TravaSqlite();
        throw std::runtime_error("sqlite3 did not lock " + caminho + ": " + lido);
    }
}

TravaSqlite::~TravaSqlite() {
    if (entrada_ >= 0) ::close(entrada_);
    entrada_ = -1;
    int estado = 0;
    // Retries when a signal interrupts the wait, so that sqlite3 has ended, and its lock is gone,
    // when the destructor returns.
    while (pid_ > 0 && ::waitpid(pid_, &estado, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

}  // namespace tracora::teste
