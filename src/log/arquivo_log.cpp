/*
 * Keeps the transfer log of a work folder: moves a log that has grown too large aside, appends
 * entries, reads back its tail and builds the text of the entries. RodarLog works on paths alone
 * and, when it rotates, leaves no current log behind, so it belongs before ArquivoLog::Abrir,
 * which creates the next one with its header. The functions of linhas_log only return text without
 * a line end; Escrever adds CR LF and replaces control bytes. Errors of opening and writing are
 * thrown as std::system_error, while a failed close is ignored.
 */
#include "log/arquivo_log.h"

#include <system_error>

#include "common/texto.h"

namespace tracora {

namespace fs = std::filesystem;

fs::path CaminhoLogAnterior(const fs::path& pastaTrabalho, int n) {
    return pastaTrabalho / ("transfer." + std::to_string(n) + ".log");
}

// Returns true only when the current log was moved. A limit of 0 turns the rotation off, and a log
// that is missing or cannot be queried is left alone. A rename that fails throws, and the renames
// already made stay as they are.
bool RodarLog(const fs::path& pastaTrabalho, std::uintmax_t limite,
              const std::function<void(int)>& aposPasso) {
    if (limite == 0) return false;
    const fs::path atual = pastaTrabalho / kNomeLog;
    std::error_code erro;
    const plataforma::Informacoes log = plataforma::Consultar(atual, erro);
    // The limit itself is still allowed: with a limit of 1000, a log of 1000 bytes stays and one
    // of 1001 is moved.
    if (erro || log.tamanho <= limite) return false;
    // Each log moves one place up into the first free place, oldest first, so that no rename
    // lands on a log still to be moved; with no place free transfer.5.log is dropped. A run killed
    // half-way left a free place where it stopped, and the next run fills exactly that one.
    int livre = kLogsAnteriores;
    // The last place needs no check: when all the lower ones are taken it is the target whether it
    // is free or not, since the rename replaces an existing file.
    for (int n = 1; n < kLogsAnteriores; ++n) {
        std::error_code ignorado;
        if (!fs::exists(CaminhoLogAnterior(pastaTrabalho, n), ignorado)) {
            livre = n;
            break;
        }
    }
    int passo = 0;
    // With transfer.1.log and transfer.2.log present and 3 free, 2 becomes 3, 1 becomes 2 and the
    // current log becomes 1; aposPasso, when set, gets 1, 2 and 3, each after its rename.
    for (int n = livre; n >= 1; --n) {
        const fs::path origem = n == 1 ? atual : CaminhoLogAnterior(pastaTrabalho, n - 1);
        fs::rename(origem, CaminhoLogAnterior(pastaTrabalho, n), erro);
        if (erro) throw std::system_error(erro, origem.string());
        if (aposPasso) aposPasso(++passo);
    }
    // The renames reach the disk before the new log is begun.
    plataforma::SincronizarPasta(pastaTrabalho);
    return true;
}

// Appends to the log if it exists, else tries to create it, and if another writer created it
// between the two attempts, appends after all. Throws when none of these attempts gives an open
// file.
ArquivoLog ArquivoLog::Abrir(const fs::path& pastaTrabalho, const Momento& agora,
                             const Identidade& identidade) {
    fs::create_directories(pastaTrabalho);
    const fs::path caminho = pastaTrabalho / kNomeLog;
    using plataforma::Modo;
    std::error_code erro;
    plataforma::Arquivo arquivo = plataforma::Abrir(caminho, Modo::Acrescimo, erro);
    if (arquivo.Aberto()) {
        // An empty log is one whose creation was cut short (a full disk): it gets its header.
        std::error_code ignorado;
        // The left side runs first and fills ignorado before the right side reads it. A query that
        // failed does not count as empty, so no header lands in the middle of a log.
        const bool vazio = plataforma::Consultar(arquivo, ignorado).tamanho == 0 && !ignorado;
        ArquivoLog log(std::move(arquivo));
        if (vazio) log.EscreverCabecalho(agora, identidade);
        return log;
    }
    if (erro != std::errc::no_such_file_or_directory)
        throw std::system_error(erro, caminho.string());
    // Only the writer that really creates the file writes its header.
    arquivo = plataforma::Abrir(caminho, Modo::NovoAcrescimo, erro);
    if (arquivo.Aberto()) {
        ArquivoLog log(std::move(arquivo));
        log.EscreverCabecalho(agora, identidade);
        return log;
    }
    if (erro == std::errc::file_exists) arquivo = plataforma::Abrir(caminho, Modo::Acrescimo, erro);
    if (!arquivo.Aberto()) throw std::system_error(erro, caminho.string());
    return ArquivoLog(std::move(arquivo));
}

ArquivoLog::ArquivoLog(ArquivoLog&& outro) noexcept = default;

ArquivoLog& ArquivoLog::operator=(ArquivoLog&& outro) noexcept = default;

ArquivoLog::~ArquivoLog() = default;

void ArquivoLog::Escrever(std::string_view linha) {
    if (!arquivo_.Aberto())
        throw std::system_error(std::make_error_code(std::errc::bad_file_descriptor), kNomeLog);
    std::string bytes;
    bytes.reserve(linha.size() + 2);
    // Values from the panel or a server may hold control characters; a CR or LF among them
    // would split the entry or forge another, so every such byte is shown as "?".
    for (const char c : linha) {
        // Without the unsigned type, where char is signed, accented letters would be negative and
        // so below 32: the byte 0xE7 must read as 231 to be kept.
        const auto b = static_cast<unsigned char>(c);
        bytes.push_back((b < 32 && c != '\t') || b == 127 ? '?' : c);
    }
    bytes.append("\r\n");
    if (const std::error_code erro = plataforma::EscreverTudo(arquivo_, bytes))
        throw std::system_error(erro, kNomeLog);
}

void ArquivoLog::EscreverCabecalho(const Momento& agora, const Identidade& identidade) {
    Escrever(linhas_log::Criacao(agora, identidade));
    Escrever(linhas_log::SeparadorCriacao());
}

void ArquivoLog::Fechar() {
    (void)arquivo_.Fechar();  // a late error of a log already written is not worth a failure
}

// Returns the end of the log as raw bytes, CR LF included. Only the last 64 KB are read, so long
// lines may give fewer than were asked for; a missing log, or one that is no regular file, gives
// empty text.
std::string UltimasLinhasLog(const fs::path& pastaTrabalho, std::size_t linhas) {
    constexpr std::uint64_t kJanela = 64 << 10;
    const fs::path caminho = pastaTrabalho / kNomeLog;
    std::error_code erro;
    const plataforma::Arquivo arquivo = plataforma::Abrir(caminho, plataforma::Modo::Leitura, erro);
    if (erro == std::errc::no_such_file_or_directory) return {};
    if (erro) throw std::system_error(erro, caminho.string());
    const plataforma::Informacoes info = plataforma::Consultar(arquivo, erro);
    if (erro) throw std::system_error(erro, caminho.string());
    if (info.tipo != plataforma::Tipo::Comum) return {};
    // A log of 100000 bytes is read from 34464 on, a log of 65536 or less from 0.
    const std::uint64_t inicio = info.tamanho > kJanela ? info.tamanho - kJanela : 0;
    std::string bytes(static_cast<std::size_t>(info.tamanho - inicio), '\0');
    // A file that shrank meanwhile gives what is left.
    bytes.resize(plataforma::LerEm(arquivo, inicio, bytes.data(), bytes.size(), erro));
    if (erro) throw std::system_error(erro, caminho.string());
    // A window that starts inside a line drops that piece of a line.
    std::size_t primeiro = 0;
    if (inicio > 0) {
        const std::size_t quebra = bytes.find('\n');
        // A window without a line end lies wholly inside one line, so nothing of it is kept.
        primeiro = quebra == std::string::npos ? bytes.size() : quebra + 1;
    }
    // The count below is at least 1 when compared, so 0 would never match and the whole window
    // would come back.
    if (linhas == 0) return {};
    // Back from the end over `linhas` line ends; the log's own last CR LF ends the last line.
    std::size_t pos = bytes.size();
    // The final line end closes the last line; counted, it would cost the caller one line.
    if (pos > primeiro && bytes[pos - 1] == '\n') --pos;
    // For "a", "b" and "c", each with CR LF, and linhas 2: pos starts at 8, the first search finds
    // the end of "b" at 5, the second that of "a" at 2, and the result starts at 3, with "b".
    for (std::size_t contadas = 0; pos > primeiro;) {
        const std::size_t quebra = bytes.rfind('\n', pos - 1);
        if (quebra == std::string::npos || quebra < primeiro) {
            pos = primeiro;
            break;
        }
        if (++contadas == linhas) {
            pos = quebra + 1;
            break;
        }
        pos = quebra;
    }
    return bytes.substr(pos);
}

// For a single entry without a log kept open: opens, writes and closes each time. Folder, log and
// header are created when missing, and a failure to open or write reaches the caller as an
// exception.
void EscreverLinhaAvulsa(const fs::path& pastaTrabalho, const Momento& agora,
                         const Identidade& identidade, std::string_view linha) {
    ArquivoLog log = ArquivoLog::Abrir(pastaTrabalho, agora, identidade);
    log.Escrever(linha);
    log.Fechar();
}

namespace linhas_log {

namespace {

constexpr std::string_view kRecuo =
    "                      ";  // 22 blanks: under the client line's text

// Literals with accented letters carry _cp to become Windows-1252, like the log's other text;
// plain ASCII has the same bytes there and goes without.
std::string Terminal(const Identidade& id) {
    return std::string("    Usuário/Terminal: "_cp) + id.usuario + "/" + id.computador;
}

}  // namespace

std::string Criacao(const Momento& agora, const Identidade& id) {
    return std::string(">>> Arquivo criado em ") + FormatarData(agora.data) +
           std::string(", às "_cp) + FormatarHora(agora) + " por " + id.usuario + "/" +
           id.computador + ".";
}

std::string SeparadorCriacao() {
    return std::string(107, '=');
}

// The two blanks after "Inicio" make up for its missing letter against "Término", so the opening
// and closing lines of the frame align.
std::string InicioTransferencia(const Momento& agora) {
    return std::string(">>> Inicio  da Transferência - "_cp) + FormatarData(agora.data) +
           std::string(" às "_cp) + FormatarHora(agora) + ".";
}

std::string FimTransferencia(const Momento& agora) {
    return std::string("<<< Término da Transferência - às "_cp) + FormatarHora(agora) + ".";
}

std::string SeparadorFim() {
    return std::string(107, '_');
}

// The selection lines name the consignee when the client has one, else its whole code list.
static std::string LinhaSelecao(const Identidade& id, std::string_view inicio,
                                std::string_view consignatario, std::string_view arquivo,
                                const Momento& agora) {
    std::string s = Terminal(id) + ", " + std::string(inicio);
    // A client with both values is named by the consignee only. The code list is trimmed, while
    // the consignee is quoted as it comes.
    if (!consignatario.empty())
        s += std::string("consignatário "_cp) + Aspas(consignatario);
    else
        s += "importador " + Aspas(Aparar(arquivo));
    return s + std::string(", às "_cp) + FormatarHora(agora) + ".";
}

// The opening has to end in the article, since LinhaSelecao goes straight on with the noun; "o"
// suits both consignatário and importador.
std::string NenhumProcesso(const Identidade& id, std::string_view consignatario,
                           std::string_view arquivo, const Momento& agora) {
    return LinhaSelecao(id, "Nenhum processo encontrado para o ", consignatario, arquivo, agora);
}

std::string ErroLeitura(const Identidade& id, std::string_view consignatario,
                        std::string_view arquivo, const Momento& agora) {
    return LinhaSelecao(id, "Erro ao ler o(s) processo(s) do ", consignatario, arquivo, agora);
}

std::string Enviado(const Identidade& id, std::string_view arquivoRemoto, std::string_view contador,
                    const Momento& agora) {
    return Terminal(id) + ", Arquivo: " + std::string(arquivoRemoto) + ", contendo " +
           std::string(contador) + std::string(" , enviado às "_cp) + FormatarHora(agora) + ".";
}

std::string ErroFtp(const Identidade& id, std::string_view arquivoRemoto, const Momento& agora) {
    return Terminal(id) + ", Arquivo: " + std::string(arquivoRemoto) +
           std::string(", Erro ao conectar-se ao FTP, não pode ser enviado às "_cp) +
           FormatarData(agora.data) + std::string(", às "_cp) + FormatarHora(agora) + ".";
}

std::string ArquivoRecusado(const Identidade& id, std::string_view arquivoRemoto,
                            const Momento& agora) {
    return Terminal(id) + ", Arquivo: " + std::string(arquivoRemoto) +
           std::string(", Nome de arquivo inválido, não pode ser gravado às "_cp) +
           FormatarData(agora.data) + std::string(", às "_cp) + FormatarHora(agora) + ".";
}

// Date and time end these lines: they stand outside a transfer's frame, which would give the date.
static std::string Quando(const Momento& agora) {
    return std::string(", às "_cp) + FormatarData(agora.data) + std::string(", às "_cp) +
           FormatarHora(agora) + ".";
}

// The reason may hold line breaks; Escrever turns them into "?", so the entry stays one line.
std::string FalhaCopia(const Identidade& id, std::string_view motivo, const Momento& agora) {
    return Terminal(id) + ", Erro ao copiar as tabelas: " + std::string(motivo) + Quando(agora);
}

std::string TabelaNaoEncontrada(const Identidade& id, std::string_view arquivo,
                                std::string_view pastaAduvix, const Momento& agora) {
    return Terminal(id) + ", Arquivo: " + std::string(arquivo) +
           std::string(", Tabela não encontrada na pasta do sistema "_cp) + Aspas(pastaAduvix) +
           Quando(agora);
}

std::string FalhaAbertura(const Identidade& id, std::string_view arquivo, std::string_view motivo,
                          const Momento& agora) {
    return Terminal(id) + ", Arquivo: " + std::string(arquivo) + ", Erro ao abrir a tabela (" +
           std::string(motivo) + ")" + Quando(agora);
}

// The text announces direct sending for the rest of the transfer, so it fits only where the caller
// really switches to that.
std::string RenomearRecusado(const Identidade& id, std::string_view temporario,
                             std::string_view arquivoRemoto, const Momento& agora) {
    return Terminal(id) + std::string(", O servidor FTP recusou renomear "_cp) + Aspas(temporario) +
           " para " + Aspas(arquivoRemoto) +
           std::string(
               "; nesta transferência os arquivos são enviados direto com o nome final, às "_cp) +
           FormatarHora(agora) + ".";
}

std::string CicloEsgotado(const Identidade& id, long long minutos, const Momento& agora) {
    return Terminal(id) + std::string(", Tempo limite do envio esgotado ("_cp) +
           std::to_string(minutos) +
           std::string(" minuto(s)): a transferência foi interrompida às "_cp) +
           FormatarHora(agora) + ".";
}

// The name transfer.1.log is written out here, so a change in CaminhoLogAnterior has to be
// repeated in this text.
std::string LogNaoRodado(std::string_view motivo) {
    return std::string(
               "Não foi possível arquivar o log como transfer.1.log; ele continua neste arquivo ("_cp) +
           std::string(motivo) + ").";
}

// Has neither user nor time: the indent places it under the client's line, which has to be written
// just before.
std::string SemInternetCliente(std::string_view email) {
    return std::string(kRecuo) +
           std::string(
               "Conexão com a Internet não disponível. Não foi possível enviar a mensagem para "_cp) +
           Aspas(email) + ".";
}

std::string FalhaEmailCliente(std::string_view email, std::string_view erro) {
    return std::string(kRecuo) + "Problemas ao enviar a mensagem para " + Aspas(email) + " (Erro " +
           std::string(erro) + ").";
}

std::string EmailEnviado(std::string_view email) {
    return std::string(kRecuo) + "Foi enviado um e-mail para " + Aspas(email) +
           std::string(" informando sobre a atualização."_cp);
}

std::string FalhaLogin() {
    return std::string("Não foi possível conetar-se. Verifique as configurações."_cp);
}

std::string FalhaConexaoPainel() {
    return std::string("Não foi possível conectar-se ao Painel de Controle."_cp);
}

std::string FalhaCadastroClientes() {
    return std::string("Houve um erro na abertura do cadastro de clientes."_cp);
}

std::string Motivo(std::string_view motivo) {
    return "    Motivo: " + std::string(motivo);
}

std::string SemInternetSuporte(std::string_view enderecoSuporte) {
    return std::string(kRecuo) +
           std::string(
               "Conexão com a Internet não disponível. Não foi possível enviar a mensagem para a OSTREL Informática ["_cp) +
           std::string(enderecoSuporte) + "].";
}

static std::string_view AssuntoAviso(bool recuperacao) {
    return recuperacao ? "Aviso de envios normalizados"
                       : std::string_view("Aviso de falhas nos envios");
}

std::string AvisoFalhasEnviado(const Identidade& id, bool recuperacao, std::string_view email,
                               const Momento& agora) {
    return Terminal(id) + ", " + std::string(AssuntoAviso(recuperacao)) + " enviado para " +
           Aspas(email) + Quando(agora);
}

// Announces another try, so the caller has to keep the notice pending after writing this.
std::string AvisoFalhasNaoEnviado(const Identidade& id, bool recuperacao, std::string_view email,
                                  std::string_view erro, const Momento& agora) {
    return Terminal(id) + ", " + std::string(AssuntoAviso(recuperacao)) +
           std::string(" não enviado para "_cp) + Aspas(email) + " (Erro " + std::string(erro) +
           std::string("); nova tentativa no próximo envio"_cp) + Quando(agora);
}

std::string FalhaEmailSuporte(std::string_view enderecoSuporte, std::string_view erro) {
    return std::string(kRecuo) +
           std::string("Problemas ao enviar a mensagem para a OSTREL Informática ["_cp) +
           std::string(enderecoSuporte) + "] - (Erro " + std::string(erro) + ").";
}

}  // namespace linhas_log
}  // namespace tracora
