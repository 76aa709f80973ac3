// The operating system as the core uses it. Every call the core makes to the system goes through
// this folder: the files (platform/arquivos.h), the folder lock, the programs it starts, the stop
// requests of a tool, the user's and the computer's names, the online check and the per-user
// folders. One source per system implements it (plataforma_posix.cpp); nothing here names a type
// of one system.
#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "common/esperado.h"
#include "common/identidade.h"
#include "common/pastas_tracora.h"
#include "common/verificador_conexao.h"
#include "platform/arquivos.h"

namespace tracora::plataforma {

// An exclusive lock on a folder, asked for by every copy of the program that works in it and held
// until it is dropped. On POSIX systems nothing is added to the folder for it; Windows cannot lock
// a folder, and locks the hidden file "Tracora.trava" in it instead.
class TravaPasta {
  public:
    enum class Estado {
        Livre,     // no lock held
        Travada,   // held by this one
        Ocupada,   // another holder has it (another process, or another lock of this one)
        SemTrava,  // the folder could not be opened: nobody can lock it
    };

    TravaPasta() = default;
    // Tries once, without waiting.
    static TravaPasta Tentar(const std::filesystem::path& pasta);

    Estado Situacao() const { return estado_; }

  private:
    Arquivo pasta_;
    Estado estado_ = Estado::Livre;
};

// The folders the system searches for programs (PATH); the system's standard list when unset. On
// Windows, where the archivers install outside PATH, their standard folders under the program
// files come first.
std::string CaminhoBuscaSistema();

// What separates the folders of a search path: ':' on POSIX systems, ';' on Windows.
char SeparadorBusca();

// The file name of the program called `nome` on this system: "7z", or "7z.exe" on Windows.
std::string NomePrograma(std::string_view nome);

// Standard output carries bytes as they are given: a tool whose output is a file's bytes (a
// tracking file, a table's dump) needs that on Windows, which would turn each "\n" into "\r\n".
void SaidaBinaria();

// A file this user may run.
bool Executavel(const std::filesystem::path& caminho);

// Runs `programa` with `argumentos` (one element each, no shell in between) in the folder
// `pasta`, with standard input and output on the null device, nothing else inherited, and the
// terminal's interrupt kept from it; waits for its end. Failure: it could not be started. Its exit
// code is not looked at. A stop request ends the program and the wait.
Esperado<> ExecutarEAguardar(const std::filesystem::path& programa,
                             const std::vector<std::string>& argumentos,
                             const std::filesystem::path& pasta, std::stop_token parada = {});

// While it lives, the system's requests to end the program (Ctrl+C, a service manager's stop)
// become a stop request of `parada` instead of ending the process at once. Made before any other
// thread starts, and only one at a time.
class SinaisDeParada {
  public:
    explicit SinaisDeParada(std::stop_source parada);
    ~SinaisDeParada();
    SinaisDeParada(const SinaisDeParada&) = delete;
    SinaisDeParada& operator=(const SinaisDeParada&) = delete;

  private:
    struct Espera;
    std::unique_ptr<Espera> espera_;
};

// The login name of the process's user as Windows-1252 text; "Desconhecido" when it cannot be read.
std::string NomeUsuario();

// The host name as Windows-1252 text; empty when it cannot be read.
std::string NomeComputador();

inline Identidade IdentidadeDoSistema() {
    return {NomeUsuario(), NomeComputador()};
}

// Online when the system has a default route, or else an interface other than loopback that is up.
class ConexaoSistema final : public VerificadorConexao {
  public:
    bool Conectado() override;
};

// The folder of the running executable.
std::filesystem::path PastaExecutavel();

// The situation of `pastaExecutavel` and the user running this process.
SituacaoPastas SituacaoDoSistema(const std::filesystem::path& pastaExecutavel);

// DecidirPastas(SituacaoDoSistema(pastaExecutavel)).
PastasTracora PastasDoPrograma(const std::filesystem::path& pastaExecutavel);

// Makes the user's folders that the choice names, readable only by the user (they hold the
// clients' data and the settings); a portable or chosen folder is left as it is. Throws
// std::filesystem::filesystem_error.
void PrepararPastas(const PastasTracora& pastas);

// ${XDG_CONFIG_HOME:-$HOME/.config}: the user's configuration folder, where the password key and
// the autostart entries live too. Throws std::runtime_error when the home folder is unknown.
std::filesystem::path PastaConfiguracoesUsuario();

}  // namespace tracora::plataforma
