/*
 * Loads, updates and rewrites the JSON state that carries client notification sizes and the last
 * cycle's result from one transfer to the next. Ler splits the document in two: client entries go
 * into a typed map, and the rest stays as JSON in outros_, which is also where the cycle lives.
 * DefinirCliente and DefinirCiclo change memory only and raise alterado_; nothing reaches the disk
 * until Gravar joins both parts again. A file that fails a check becomes an empty state with a
 * reason instead of an exception. RelatarEstado follows the reading path alone and turns the
 * result into text and an exit code.
 */
#include "transfer/estado_transferencia.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "common/texto.h"
#include "platform/arquivos.h"

namespace tracora {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Reading and writing share these keys. Changing kTamanhoNotificado or kEnvioOk would make
// LerClientes reject every existing file that lists a client.
constexpr const char* kClientes = "clientes";
constexpr const char* kVersao = "versao";
constexpr const char* kTamanhoNotificado = "tamanhoNotificado";
constexpr const char* kEnvioOk = "envioOk";
constexpr const char* kCiclo = "ciclo";
// Far above the tens of bytes a client takes: more is no state this program wrote.
constexpr std::uint64_t kMaiorEstado = 64 << 20;

// Windows-1252 names become UTF-8 keys one to one (the five codes Windows-1252 leaves undefined
// keep their own code points), so the file stays valid JSON and no two names share a key.
std::string Chave(std::string_view nomeArquivo) {
    // Cliente and DefinirCliente must both go through this conversion to meet the keys that
    // LerClientes takes unconverted from the file.
    return ParaUtf8(nomeArquivo);
}

// The reason a file is set aside, or nothing when its clients are all as written.
std::optional<std::string> LerClientes(const json& documento,
                                       std::map<std::string, EstadoCliente>& clientes) {
    if (!documento.is_object()) return std::string("não é um objeto JSON"_cp);
    const auto lista = documento.find(kClientes);
    // A file without a client list is valid, for example one holding only a cycle.
    if (lista == documento.end()) return std::nullopt;
    if (!lista->is_object()) return std::string("\"clientes\" não é um objeto"_cp);
    for (const auto& [nome, valor] : lista->items()) {
        const auto tamanho = valor.is_object() ? valor.find(kTamanhoNotificado) : valor.end();
        const auto envio = valor.is_object() ? valor.find(kEnvioOk) : valor.end();
        // One bad entry rejects the whole file. The size must parse as a non-negative integer:
        // 1200 passes, -1 and 1200.0 do not.
        if (!valor.is_object() || tamanho == valor.end() || !tamanho->is_number_unsigned() ||
            envio == valor.end() || !envio->is_boolean())
            return std::string("um cliente em \"clientes\" não tem o formato esperado"_cp);
        // Entries are stored as they are checked, so a rejection can leave the map partly filled;
        // the caller has to clear it.
        clientes[nome] = {tamanho->get<std::uintmax_t>(), envio->get<bool>()};
    }
    return std::nullopt;
}

std::string Terminal(const Identidade& id) {
    return std::string("    Usuário/Terminal: "_cp) + id.usuario + "/" + id.computador;
}

}  // namespace

// outros_ starts as an empty object, not as JSON null, and the other methods dereference it
// without a check.
EstadoTransferencia::EstadoTransferencia(fs::path caminho)
    : caminho_(std::move(caminho)), outros_(std::make_unique<json>(json::object())) {}

// The moves and the destructor are defined here because the header only forward-declares json, and
// unique_ptr needs the complete type to delete it. A moved-from state has a null outros_ and must
// not be used except to assign to it or destroy it.
EstadoTransferencia::EstadoTransferencia(EstadoTransferencia&&) noexcept = default;
EstadoTransferencia& EstadoTransferencia::operator=(EstadoTransferencia&&) noexcept = default;
EstadoTransferencia::~EstadoTransferencia() = default;

EstadoTransferencia EstadoTransferencia::Ler(const fs::path& pastaTrabalho) {
    EstadoTransferencia estado(pastaTrabalho / kNomeEstado);
    auto descartar = [&](std::string motivo) {
        // Drops whatever LerClientes stored before it met the bad entry.
        estado.clientes_.clear();
        *estado.outros_ = json::object();
        estado.problema_ = std::move(motivo);
        estado.alterado_ = true;  // rewritten whole, so it is reported once
        return std::move(estado);
    };
    auto erroSistema = [&](const std::error_code& erro) {
        return descartar(std::string("não pôde ser lido: "_cp) + ParaWindows1252(erro.message()));
    };
    std::error_code erro;
    const plataforma::Informacoes info = plataforma::Consultar(estado.caminho_, erro);
    // A missing file returns with neither problema_ nor alterado_ set, so it is not reported as a
    // problem.
    if (erro)  // none on the first run, or in an older folder
        return erro == std::errc::no_such_file_or_directory ? std::move(estado) : erroSistema(erro);
    if (info.tipo != plataforma::Tipo::Comum)
        return descartar(std::string("não é um arquivo comum"_cp));
    if (info.tamanho > kMaiorEstado) return descartar("grande demais");
    // The open never waits: something swapped in for the file since the check never holds the
    // transfer.
    const plataforma::Arquivo arquivo =
        plataforma::Abrir(estado.caminho_, plataforma::Modo::Leitura, erro);
    if (!arquivo.Aberto()) return erroSistema(erro);
    std::string bytes;
    char bloco[65536];
    for (;;) {
        const std::size_t n = plataforma::Ler(arquivo, bloco, sizeof bloco, erro);
        if (erro) return erroSistema(erro);
        if (n == 0) break;
        bytes.append(bloco, n);
        // The size is checked again while reading because the file can grow after Consultar;
        // memory use stays within one block of the limit.
        if (bytes.size() > static_cast<std::size_t>(kMaiorEstado))
            return descartar("grande demais");
    }
    json documento;
    try {
        // An empty file is no valid JSON either and is set aside here.
        documento = json::parse(bytes);
    } catch (const json::parse_error& e) {
        return descartar(std::string("JSON inválido no byte "_cp) + std::to_string(e.byte));
    }
    if (auto motivo = LerClientes(documento, estado.clientes_)) return descartar(*motivo);
    // The clients now live in clientes_. Erasing by key needs an object, which LerClientes has
    // already established.
    documento.erase(kClientes);
    *estado.outros_ = std::move(documento);
    return estado;
}

// An empty result means the client has no record, which differs from a record whose size is 0.
std::optional<EstadoCliente> EstadoTransferencia::Cliente(std::string_view nomeArquivo) const {
    const auto i = clientes_.find(Chave(nomeArquivo));
    if (i == clientes_.end()) return std::nullopt;
    return i->second;
}

void EstadoTransferencia::DefinirCliente(std::string_view nomeArquivo,
                                         const EstadoCliente& estado) {
    auto [i, novo] = clientes_.try_emplace(Chave(nomeArquivo), estado);
    // Setting the same values again leaves alterado_ as it was; a new client raises it even with
    // default values.
    if (!novo && i->second == estado) return;
    i->second = estado;
    alterado_ = true;
}

std::optional<EstadoCiclo> EstadoTransferencia::Ciclo() const {
    const auto i = outros_->find(kCiclo);
    if (i == outros_->end() || !i->is_object()) return std::nullopt;
    try {
        const json& c = *i;
        EstadoCiclo ciclo;
        const auto texto = [&](const char* chave) {
            // A missing key gives the default, while a text key holding another type, such as a
            // number, throws and ends in the catch below.
            return ParaWindows1252(c.value(chave, std::string()));
        };
        ciclo.inicio = texto("inicio");
        ciclo.ultimoSucesso = texto("ultimoSucesso");
        ciclo.desfecho = texto("desfecho");
        ciclo.texto = texto("texto");
        ciclo.falhasSeguidas = c.value("falhasSeguidas", 0);
        ciclo.clientesExportados = c.value("clientesExportados", 0);
        ciclo.arquivosEnviados = c.value("arquivosEnviados", 0);
        ciclo.emailsEnviados = c.value("emailsEnviados", 0);
        ciclo.duracaoSegundos = c.value("duracaoSegundos", 0.0);
        ciclo.inicioFalhas = texto("inicioFalhas");
        ciclo.alertaEnviado = c.value("alertaEnviado", false);
        // The outcome is the one required field: without it the object does not count as a cycle.
        if (ciclo.desfecho.empty()) return std::nullopt;
        return ciclo;
    } catch (const json::exception&) {
        return std::nullopt;  // not what this program writes: as if no cycle had run
    }
}

// The keys written here must match those in Ciclo and RelatarEstado. The duration is cut, not
// rounded: 2.7189 becomes 2.718.
void EstadoTransferencia::DefinirCiclo(const EstadoCiclo& c) {
    // Whole seconds to the millisecond: a monitor reads it, nobody needs more.
    const double duracao =
        static_cast<double>(static_cast<long long>(c.duracaoSegundos * 1000)) / 1000;
    (*outros_)[kCiclo] = {{"inicio", ParaUtf8(c.inicio)},
                          {"ultimoSucesso", ParaUtf8(c.ultimoSucesso)},
                          {"desfecho", ParaUtf8(c.desfecho)},
                          {"texto", ParaUtf8(c.texto)},
                          {"falhasSeguidas", c.falhasSeguidas},
                          {"clientesExportados", c.clientesExportados},
                          {"arquivosEnviados", c.arquivosEnviados},
                          {"emailsEnviados", c.emailsEnviados},
                          {"duracaoSegundos", duracao},
                          {"inicioFalhas", ParaUtf8(c.inicioFalhas)},
                          {"alertaEnviado", c.alertaEnviado}};
    // Raised even when the cycle equals the stored one, unlike in DefinirCliente.
    alterado_ = true;
}

void EstadoTransferencia::Gravar(bool duravel) {
    // Works on a copy, so outros_ never gains the client list.
    json documento = *outros_;
    documento[kVersao] = 1;
    json& clientes = documento[kClientes] = json::object();
    for (const auto& [nome, estado] : clientes_)
        clientes[nome] = {{kTamanhoNotificado, estado.tamanhoNotificado},
                          {kEnvioOk, estado.envioOk}};
    // CR LF like every text file of the working folder; JSON allows it between tokens, and no
    // string holds a raw line break.
    const std::string bruto = documento.dump(2);
    std::string texto;
    // An estimate of one added CR per 16 bytes plus the final CR LF: 1600 bytes reserve 1702.
    // Shorter lines only cost a reallocation.
    texto.reserve(bruto.size() + bruto.size() / 16 + 2);
    for (const char c : bruto) {
        if (c == '\n') texto += '\r';
        texto += c;
    }
    // dump ends without a line break.
    texto += "\r\n";
    plataforma::ArquivoSubstituto arquivo(caminho_, duravel);
    arquivo.Escrever(texto);
    arquivo.Concluir();
    // Reached only when nothing above threw, so after a failed write the state still counts as
    // changed. problema_ is kept.
    alterado_ = false;
}

std::string MomentoIso(const Momento& m) {
    const std::chrono::year_month_day amd = m.data.Amd();
    char texto[32];
    std::snprintf(texto, sizeof texto, "%04d-%02u-%02uT%02d:%02d:%02d",
                  static_cast<int>(amd.year()), static_cast<unsigned>(amd.month()),
                  static_cast<unsigned>(amd.day()), m.hora, m.minuto, m.segundo);
    // The fields are zero-padded, so for four-digit years text order is time order.
    return texto;
}

RelatorioEstado RelatarEstado(const fs::path& pastaTrabalho) {
    const EstadoTransferencia estado = EstadoTransferencia::Ler(pastaTrabalho);
    RelatorioEstado r;
    // This return and the next keep the default exit code 2. The file is left as it is, even when
    // damaged.
    if (estado.Problema()) {
        r.texto = "estado.json: " + ParaUtf8(*estado.Problema()) + "\n";
        return r;
    }
    const auto ciclo = estado.Ciclo();
    if (!ciclo) {
        r.texto =
            "Nenhum ciclo de envio registrado em " + (pastaTrabalho / kNomeEstado).string() + ".\n";
        return r;
    }
    // The "ciclo" object as the file keeps it, one key a line: for a person and a script alike.
    json saida = {{"inicio", ParaUtf8(ciclo->inicio)},
                  {"ultimoSucesso", ParaUtf8(ciclo->ultimoSucesso)},
                  {"desfecho", ParaUtf8(ciclo->desfecho)},
                  {"texto", ParaUtf8(ciclo->texto)},
                  {"falhasSeguidas", ciclo->falhasSeguidas},
                  {"clientesExportados", ciclo->clientesExportados},
                  {"arquivosEnviados", ciclo->arquivosEnviados},
                  {"emailsEnviados", ciclo->emailsEnviados},
                  {"duracaoSegundos", ciclo->duracaoSegundos},
                  {"inicioFalhas", ParaUtf8(ciclo->inicioFalhas)},
                  {"alertaEnviado", ciclo->alertaEnviado}};
    // json sorts object keys by name, so "alertaEnviado" is printed first, whatever the order
    // above.
    r.texto = saida.dump(2) + "\n";
    // Any outcome other than success gives 1, including an interrupted cycle or an unknown word.
    r.codigo = ciclo->desfecho == kDesfechoSucesso ? 0 : 1;
    return r;
}

namespace linhas_log {

std::string EstadoDescartado(const Identidade& identidade, std::string_view motivo,
                             const Momento& agora) {
    return Terminal(identidade) + ", Arquivo de estado " + kNomeEstado + " ignorado (" +
           std::string(motivo) +
           std::string(
               "): os avisos por e-mail seguem o tamanho anterior de cada arquivo, às "_cp) +
           FormatarHora(agora) + ".";
}

std::string EstadoNaoGravado(const Identidade& identidade, std::string_view motivo,
                             const Momento& agora) {
    return Terminal(identidade) + std::string(", Não foi possível gravar o arquivo de estado "_cp) +
           kNomeEstado + " (" + std::string(motivo) + "), às " + FormatarHora(agora) + ".";
}

}  // namespace linhas_log
}  // namespace tracora
