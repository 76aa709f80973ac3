// "estado.json" in the working folder: what the folder remembers from one transfer to the next.
//
// A JSON object. Under "clientes", per client, keyed by the tracking file's remote name, the size
// of the file the client was last told about by e-mail and whether its last upload succeeded, so
// that a notification a failed upload, a failed e-mail or a killed run kept from going out is
// sent by the next good transfer. Other top-level keys are kept as read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/calendario.h"
#include "common/identidade.h"

namespace tracora {

inline constexpr const char* kNomeEstado = "estado.json";

struct EstadoCliente {
    std::uintmax_t tamanhoNotificado = 0;  // bytes of the file the client was last told about
    bool envioOk = false;                  // the client's last upload succeeded
    bool operator==(const EstadoCliente&) const = default;
};

// The last send cycle, for a person or a monitor: kept under "ciclo" in the same file. Times are
// local, "yyyy-mm-ddTHH:MM:SS"; texts are UTF-8 in the file and Windows-1252 here.
struct EstadoCiclo {
    std::string inicio;         // the last cycle's start
    std::string ultimoSucesso;  // the start of the last cycle that succeeded; empty when none
    std::string desfecho;       // kDesfechoSucesso, kDesfechoFalha or kDesfechoInterrompido
    std::string texto;          // the outcome text the window shows
    int falhasSeguidas = 0;     // cycles in a row whose outcome was not success
    int clientesExportados = 0;
    int arquivosEnviados = 0;
    int emailsEnviados = 0;
    double duracaoSegundos = 0;
    // The run of failed cycles the broker hears about by e-mail: the start of its first cycle
    // (empty when none runs and none is owed a word), and whether the alert about it went out.
    // An alert that went out and a last cycle that succeeded: the e-mail saying so is owed.
    std::string inicioFalhas;
    bool alertaEnviado = false;
    bool operator==(const EstadoCiclo&) const = default;
};
inline constexpr const char* kDesfechoSucesso = "sucesso";
inline constexpr const char* kDesfechoFalha = "falha";
inline constexpr const char* kDesfechoInterrompido = "interrompido";

// "yyyy-mm-ddTHH:MM:SS".
std::string MomentoIso(const Momento& momento);

class EstadoTransferencia {
  public:
    // The state of `pastaTrabalho`. A missing file is an empty state; so is one that cannot be
    // read or is damaged, and Problema() then says why. Never throws for what the file holds.
    static EstadoTransferencia Ler(const std::filesystem::path& pastaTrabalho);

    EstadoTransferencia(EstadoTransferencia&&) noexcept;
    EstadoTransferencia& operator=(EstadoTransferencia&&) noexcept;
    ~EstadoTransferencia();

    // Why the file was set aside (Windows-1252), when it was.
    const std::optional<std::string>& Problema() const { return problema_; }

    // By the remote file name ("tk" + code + ".txt", Windows-1252 bytes as the control panel
    // holds them).
    std::optional<EstadoCliente> Cliente(std::string_view nomeArquivo) const;
    void DefinirCliente(std::string_view nomeArquivo, const EstadoCliente& estado);

    // The last cycle, when one was recorded and reads as one.
    std::optional<EstadoCiclo> Ciclo() const;
    void DefinirCiclo(const EstadoCiclo& ciclo);

    // Whether the file no longer holds this state: a client changed, or the file was damaged.
    bool Alterado() const { return alterado_; }

    // Replaces the file with this state, atomically (see ArquivoSubstituto for `duravel`).
    // Errors are std::system_error.
    void Gravar(bool duravel = true);

  private:
    explicit EstadoTransferencia(std::filesystem::path caminho);

    std::filesystem::path caminho_;
    std::map<std::string, EstadoCliente> clientes_;  // by the file name in UTF-8
    std::unique_ptr<nlohmann::json> outros_;         // the other top-level keys, as read
    std::optional<std::string> problema_;
    bool alterado_ = false;
};

// The state as `tracora-transfer --estado` prints it, and its exit code: 0 when the last cycle
// succeeded, 1 when it did not, 2 when no cycle was recorded (or the file cannot be read).
struct RelatorioEstado {
    std::string texto;  // UTF-8
    int codigo = 2;
};
RelatorioEstado RelatarEstado(const std::filesystem::path& pastaTrabalho);

namespace linhas_log {

// The state file was set aside: the clients are told by the rule of the previous file's size.
std::string EstadoDescartado(const Identidade& identidade, std::string_view motivo,
                             const Momento& agora);
// The state could not be written: the next transfer may tell a client twice.
std::string EstadoNaoGravado(const Identidade& identidade, std::string_view motivo,
                             const Momento& agora);

}  // namespace linhas_log
}  // namespace tracora
