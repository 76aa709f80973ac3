#include "aduvix/copias_trabalho.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/arquivos.h"

namespace tracora {

namespace fs = std::filesystem;

namespace {

std::string Maiusculas(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// The Aduvix folder's files by upper-case name: a folder copied from Windows may hold riregi.dbf.
// An exact match wins over one that differs in case. `ec` tells a folder that is there but cannot
// be read from one that is not there.
std::map<std::string, fs::path> ArquivosPorNome(const fs::path& pasta, std::error_code& ec) {
    std::map<std::string, fs::path> porNome;
    ec.clear();
    if (pasta.empty())
        return porNome;  // an empty folder setting names no folder, not the current one
    for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
        const std::string nome = it->path().filename().string();
        const std::string chave = Maiusculas(nome);
        fs::path& escolhido = porNome[chave];
        const bool escolhidoExato = !escolhido.empty() && escolhido.filename() == chave;
        if (escolhido.empty() || nome == chave ||
            (!escolhidoExato && nome < escolhido.filename().string()))
            escolhido = it->path();
    }
    return porNome;
}

// The order the tables are copied in: the file order, but RINMRO before RIFRSE. The reading of
// the two may run ahead of their rows' processing by the stretches in hand, and a RINMRO row
// costs several times a RIFRSE row to turn into groups: read first, RINMRO is processed while
// RIFRSE is copied, and what remains after the last read is RIFRSE's cheaper backlog.
constexpr auto kOrdemCopia = [] {
    std::array<std::size_t, TabelasAduvix.size()> ordem{};
    for (std::size_t i = 0; i < ordem.size(); ++i) ordem[i] = i;
    std::swap(ordem[static_cast<std::size_t>(Tabela::RINMRO)],
              ordem[static_cast<std::size_t>(Tabela::RIFRSE)]);
    return ordem;
}();

// The stretch of one run of copies: an eighth of the largest table read a stretch at a time, in
// whole large pages, at most `maximo` (and at least the smallest a header needs). The blocks in
// hand then stay well under the tables they carry: fresh memory costs about as much to get as the
// bytes it holds cost to copy, and a medium broker's tables are smaller than kBlocosTrecho
// stretches of the largest size.
std::size_t TrechoPara(std::uintmax_t maiorTabela, std::size_t maximo) {
    constexpr std::uintmax_t kPagina = plataforma::kPaginaGrande;
    const std::uintmax_t oitavo = (maiorTabela / 8 + kPagina - 1) / kPagina * kPagina;
    return static_cast<std::size_t>(
        std::clamp<std::uintmax_t>(oitavo, CortadorLinhas::kMenorTrecho, maximo));
}

// The system's reason for a failed file operation, in the user's words where there are some.
std::string MotivoSistema(const std::error_code& erro) {
    using std::errc;
    if (erro == errc::no_such_file_or_directory) return std::string("não encontrado"_cp);
    if (erro == errc::permission_denied || erro == errc::operation_not_permitted)
        return std::string("acesso negado"_cp);
    if (plataforma::DiscoCheio(erro)) return std::string("disco cheio");
    if (erro == errc::file_too_large) return std::string("arquivo maior que o limite do sistema");
    if (erro == errc::read_only_file_system) return std::string("disco somente para leitura");
    if (erro == errc::io_error) return std::string("erro de leitura ou gravação no disco"_cp);
    if (erro == errc::not_a_directory)
        return std::string("um nome do caminho é um arquivo, não uma pasta"_cp);
    if (erro == errc::file_exists) return std::string("já existe um arquivo com esse nome"_cp);
    return erro.message();
}

std::string CaminhoTexto(const fs::path& caminho) {
    return TextoCaminho(caminho);
}

// A few blocks of a stretch's size, taken in turn by the stretches of the tables read a stretch
// at a time: such a table costs the memory of these blocks, whatever its size. A block comes back
// when the last holder of its stretch (the copy's writer, the rows' reader) lets it go; a new one
// is asked for only while every block is held, up to `blocos`.
class ReservaTrechos {
  public:
    ReservaTrechos(std::size_t tamanho, std::size_t blocos) : tamanho_(tamanho), blocos_(blocos) {
        todos_.reserve(blocos);
        livres_.reserve(blocos);
    }
    // Every block is back by then: the writer and the reader let their stretches go first.
    ~ReservaTrechos() {
        for (char* bloco : todos_) plataforma::LiberarMemoria{}(bloco);
    }
    ReservaTrechos(const ReservaTrechos&) = delete;
    ReservaTrechos& operator=(const ReservaTrechos&) = delete;

    std::size_t Tamanho() const { return tamanho_; }
    // Whether a block can be had: the first one is asked for now, once.
    bool Disponivel() {
        const std::lock_guard trava(mutex_);
        if (todos_.empty() && !recusada_) recusada_ = !Acrescentar();
        return !todos_.empty();
    }
    // A free block, after Disponivel; waits for one while all are held.
    std::shared_ptr<char[]> Obter() {
        std::unique_lock trava(mutex_);
        if (livres_.empty() && todos_.size() < blocos_) Acrescentar();
        devolvido_.wait(trava, [&] { return !livres_.empty(); });
        char* bloco = livres_.back();
        livres_.pop_back();
        return std::shared_ptr<char[]>(bloco, [this](char* b) {
            {
                const std::lock_guard devolucao(mutex_);
                livres_.push_back(b);
            }
            devolvido_.notify_one();
        });
    }

  private:
    bool Acrescentar() {
        char* bloco = static_cast<char*>(plataforma::ReservarMemoriaGrande(tamanho_));
        if (bloco == nullptr) return false;
        todos_.push_back(bloco);
        livres_.push_back(bloco);
        return true;
    }

    const std::size_t tamanho_, blocos_;
    bool recusada_ = false;
    std::mutex mutex_;
    std::condition_variable devolvido_;
    std::vector<char*> todos_, livres_;
};

// Copies one Aduvix file into the working folder. Every byte is checked: the size the file had
// when opened is what must reach the copy.
class Copiador {
  public:
    explicit Copiador(fs::path pasta) : pasta_(std::move(pasta)) {}

    struct Erro {
        bool naPasta = false;  // the working folder failed (a full disk): later copies would too
        std::string motivo;
    };

    // A copy's new file, written stretch by stretch as the file is read (GravadorCopias).
    struct Saida {
        plataforma::Arquivo arquivo;
        std::shared_ptr<const char[]> bytes;  // what the stretches point into, kept alive
        fs::path destino;
        std::string nome;
        std::optional<Erro> falha;  // of the writing
    };
    // Takes each stretch of a copy as it is read, in order, to be written; the last one closes
    // the copy.
    using Entrega =
        std::function<void(const std::shared_ptr<Saida>&, std::string_view trecho, bool ultimo)>;

    // `lido` receives the file's bytes. Read into memory, each stretch read goes to `entregar`,
    // and the copy is complete once every stretch is written. Otherwise (no memory for them) the
    // copy is complete on return, and mapped.
    std::optional<Erro> Copiar(const fs::path& origem, const fs::path& destino,
                               std::optional<ConteudoArquivo>& lido, const Entrega& entregar) {
        lido.reset();
        Arquivos a;
        if (auto falha = Abrir(origem, destino, a)) return falha;
        const std::string& nome = a.nome;
        const plataforma::Arquivo& entrada = a.entrada;
        plataforma::Arquivo& saida = a.saida;
        const std::uint64_t tamanho = a.tamanho;
        std::error_code erro;
        // Read into memory that the table opens from, and the copy written from there: the
        // bytes cross memory once more than a copy inside the system would, but nobody touches
        // the copy's pages again, which on a virtual machine costs more than the copy (every
        // 4 KiB page of a mapping faults into the host on its first touch; large pages of the
        // process's own memory do so a few hundred times).
        ConteudoArquivo c;
        if (tamanho <= std::numeric_limits<std::size_t>::max() &&
            c.Reservar(static_cast<std::size_t>(tamanho))) {
            const auto copia =
                std::make_shared<Saida>(Saida{std::move(saida), c.bytes, destino, nome, {}});
            std::size_t feito = 0;
            do {
                const std::size_t n = std::min(kTrecho, c.tamanho - feito);
                // A file that grew meanwhile is copied as it was when opened.
                const std::size_t lidos =
                    plataforma::LerTudo(entrada, c.bytes.get() + feito, n, erro);
                if (erro) return Leitura(nome, erro);
                if (lidos != n) return Mudou(nome, feito + lidos, tamanho);
                entregar(copia, std::string_view(c.bytes.get() + feito, n), feito + n == c.tamanho);
                feito += n;
            } while (feito < c.tamanho);
            lido = std::move(c);
            return std::nullopt;
        }
        if (auto falha = CopiarNoSistema(entrada, saida, nome, tamanho)) return falha;
        if ((erro = saida.Fechar())) return Gravacao(nome, erro);
        lido = MapearCopia(destino, tamanho);
        return std::nullopt;
    }

    // The file read a stretch at a time into `reserva`'s blocks (which must be available), none
    // of it kept: each stretch goes to `entregar` to be written, then with its block and its
    // place in the file to `receber`. The copy is complete once every stretch is written.
    using Recepcao =
        std::function<void(std::shared_ptr<const char[]> bloco, std::string_view trecho,
                           std::uint64_t desde, std::uint64_t tamanho)>;
    std::optional<Erro> CopiarEmTrechos(const fs::path& origem, const fs::path& destino,
                                        ReservaTrechos& reserva, const Entrega& entregar,
                                        const Recepcao& receber) {
        Arquivos a;
        if (auto falha = Abrir(origem, destino, a)) return falha;
        const auto copia =
            std::make_shared<Saida>(Saida{std::move(a.saida), nullptr, destino, a.nome, {}});
        std::error_code erro;
        std::uint64_t feito = 0;
        do {
            const std::shared_ptr<char[]> bloco = reserva.Obter();
            const auto n = static_cast<std::size_t>(
                std::min<std::uint64_t>(reserva.Tamanho(), a.tamanho - feito));
            // A file that grew meanwhile is copied as it was when opened.
            const std::size_t lidos = plataforma::LerTudo(a.entrada, bloco.get(), n, erro);
            if (erro) return Leitura(a.nome, erro);
            if (lidos != n) return Mudou(a.nome, feito + lidos, a.tamanho);
            const std::string_view trecho(bloco.get(), n);
            copia->bytes = bloco;  // held by the stretch while it waits to be written
            entregar(copia, trecho, feito + n == a.tamanho);
            copia->bytes = nullptr;
            receber(bloco, trecho, feito, a.tamanho);
            feito += n;
        } while (feito < a.tamanho);
        return std::nullopt;
    }

    Erro Gravacao(const std::string& nome, const std::error_code& erro) const {
        return {true, std::string("Não foi possível gravar "_cp) + nome + " na pasta de trabalho " +
                          CaminhoTexto(pasta_) + ": " + MotivoSistema(erro)};
    }

  private:
    static constexpr std::size_t kTrecho = kTrechoCopia;

    // An Aduvix file opened for reading and its copy created.
    struct Arquivos {
        std::string nome;  // the copy's, in messages
        plataforma::Arquivo entrada, saida;
        std::uint64_t tamanho = 0;
    };
    std::optional<Erro> Abrir(const fs::path& origem, const fs::path& destino, Arquivos& a) {
        a.nome = CaminhoTexto(destino.filename());
        // Anything but a regular file is refused before it is opened: a FIFO would block the
        // open or the reads, a device could act on them.
        using plataforma::Modo;
        using plataforma::Tipo;
        std::error_code erro;
        if (plataforma::Consultar(origem, erro).tipo != Tipo::Comum && !erro)
            return Erro{false,
                        a.nome + std::string(" na pasta do sistema não é um arquivo comum"_cp)};
        a.entrada = plataforma::Abrir(origem, Modo::Leitura, erro);
        if (!a.entrada.Aberto()) return Leitura(a.nome, erro);
        const plataforma::Informacoes info = plataforma::Consultar(a.entrada, erro);
        if (erro) return Leitura(a.nome, erro);
        if (info.tipo != Tipo::Comum)
            return Erro{false,
                        a.nome + std::string(" na pasta do sistema não é um arquivo comum"_cp)};
        a.tamanho = info.tamanho;

        // A new file, never the old copy emptied and rewritten: the last cycle's copy may still
        // be mapped (by a table not yet let go), and its pages must stay as they were.
        std::error_code semCopia;
        fs::remove(destino, semCopia);
        a.saida = plataforma::Abrir(destino, Modo::Gravacao, erro);
        if (!a.saida.Aberto()) return Gravacao(a.nome, erro);
        return std::nullopt;
    }

    std::optional<Erro> CopiarNoSistema(const plataforma::Arquivo& entrada,
                                        const plataforma::Arquivo& saida, const std::string& nome,
                                        std::uint64_t tamanho) {
        std::error_code erro;
        std::uint64_t copiados = 0;
        // In the system first, without a trip through this process. Where it cannot copy these
        // two files, or an error does not say which side failed, the plain loop below goes on
        // from there and finds out.
        while (copiados < tamanho) {
            const std::uint64_t n = plataforma::CopiarNoSistema(
                entrada, saida, std::min<std::uint64_t>(tamanho - copiados, kLote), erro);
            if (n > 0) {
                copiados += n;
                continue;
            }
            if (plataforma::DiscoCheio(erro) || erro == std::errc::file_too_large)
                return Gravacao(nome, erro);
            break;  // 0: the file ended early, which the loop below confirms
        }
        if (copiados < tamanho && !bloco_) bloco_ = std::make_unique_for_overwrite<char[]>(kBloco);
        while (copiados < tamanho) {
            const std::size_t lidos = plataforma::Ler(entrada, bloco_.get(), kBloco, erro);
            if (erro) return Leitura(nome, erro);
            if (lidos == 0) break;
            // A file that grew meanwhile is copied as it was when opened.
            const std::size_t usar = static_cast<std::size_t>(
                std::min(static_cast<std::uint64_t>(lidos), tamanho - copiados));
            erro = plataforma::EscreverTudo(saida, std::string_view(bloco_.get(), usar));
            if (erro) return Gravacao(nome, erro);
            copiados += usar;
        }
        // Fewer bytes than the size it had when opened: the file shrank while it was copied.
        if (copiados != tamanho) return Mudou(nome, copiados, tamanho);
        return std::nullopt;
    }

    static constexpr std::size_t kBloco = std::size_t{1} << 20;
    static constexpr std::uint64_t kLote = std::uint64_t{1} << 30;

    // Short of memory for the bytes, the copy mapped whole right after it is made, while its
    // pages are fresh in the system's cache: a mapping takes no memory of the process's own. A
    // copy is never rewritten in place (Copiar makes a new file), so the mapped pages stay. Empty
    // when the mapping fails: AbrirTabelas then opens the copy itself and says why it cannot.
    static std::optional<ConteudoArquivo> MapearCopia(const fs::path& copia,
                                                      std::uint64_t tamanho) {
        if (tamanho > std::numeric_limits<std::size_t>::max()) return std::nullopt;
        std::error_code erro;
        const plataforma::Arquivo arquivo =
            plataforma::Abrir(copia, plataforma::Modo::Leitura, erro);
        if (!arquivo.Aberto()) return std::nullopt;
        ConteudoArquivo c;
        c.tamanho = static_cast<std::size_t>(tamanho);
        c.mapa = plataforma::Mapear(arquivo, c.tamanho, erro);
        if (erro) return std::nullopt;
        return c;
    }
    static Erro Mudou(const std::string& nome, std::uint64_t copiados, std::uint64_t tamanho) {
        return {false, nome + std::string(" mudou durante a cópia (lidos "_cp) +
                           std::to_string(copiados) + " de " + std::to_string(tamanho) + " bytes)"};
    }
    static Erro Leitura(const std::string& nome, const std::error_code& erro) {
        return {false, std::string("Não foi possível ler "_cp) + nome +
                           " na pasta do sistema: " + MotivoSistema(erro)};
    }
    fs::path pasta_;
    std::unique_ptr<char[]> bloco_;
};

// Tasks done one after another, in the order given, on a thread of its own; without a thread to
// be had, each is done as it is given. The tasks still waiting when it goes are done first.
class FilaTarefas {
  public:
    FilaTarefas() {
        try {
            fio_ = std::jthread([this] { Trabalhar(); });
        } catch (const std::system_error&) {
            // No thread to be had: each task is done as it is given.
        }
    }
    ~FilaTarefas() {
        {
            const std::lock_guard trava(mutex_);
            fim_ = true;
        }
        chegou_.notify_all();
    }
    FilaTarefas(const FilaTarefas&) = delete;
    FilaTarefas& operator=(const FilaTarefas&) = delete;

    void Pedir(std::function<void()> tarefa) {
        if (!fio_.joinable()) {
            tarefa();
            return;
        }
        {
            const std::lock_guard trava(mutex_);
            fila_.push_back(std::move(tarefa));
        }
        chegou_.notify_all();
    }
    // Until every task given is done.
    void Esperar() {
        std::unique_lock trava(mutex_);
        feito_.wait(trava, [&] { return fila_.empty() && !ocupado_; });
    }

  private:
    void Trabalhar() {
        for (;;) {
            std::function<void()> tarefa;
            {
                std::unique_lock trava(mutex_);
                chegou_.wait(trava, [&] { return fim_ || !fila_.empty(); });
                if (fila_.empty()) return;
                tarefa = std::move(fila_.front());
                fila_.pop_front();
                ocupado_ = true;
            }
            tarefa();
            tarefa = nullptr;  // what it held (a stretch) goes before the wait ends
            {
                const std::lock_guard trava(mutex_);
                ocupado_ = false;
            }
            feito_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable chegou_, feito_;
    std::deque<std::function<void()>> fila_;
    bool ocupado_ = false;
    bool fim_ = false;
    std::jthread fio_;  // last: started once the rest is in place, joined before it goes
};

// Writes the working copies on a thread of its own, stretch by stretch in the order they are
// read, so that reading the next stretch and writing this one go on together. A copy whose
// writing failed is closed and removed; after a failure of the working folder (a full disk) the
// stretches still waiting are dropped and their copies removed.
class GravadorCopias {
  public:
    using Saida = Copiador::Saida;

    explicit GravadorCopias(const Copiador& copiador) : copiador_(copiador) {}

    void Gravar(const std::shared_ptr<Saida>& saida, std::string_view trecho, bool ultimo) {
        // The stretch keeps the bytes it points into until it is written.
        fila_.Pedir([this, saida, trecho, ultimo, bloco = saida->bytes] {
            Escrever(*saida, trecho, ultimo);
        });
    }

    // Until every stretch handed over is written.
    void Esperar() { fila_.Esperar(); }

    bool PastaFalhou() const { return pastaFalhou_; }

  private:
    // Lets its hold on the copy go when done: a copy written or failed in full is closed by then.
    void Escrever(Saida& saida, std::string_view trecho, bool ultimo) {
        if (!saida.arquivo.Aberto()) return;  // failed or dropped already
        std::error_code erro;
        if (!pastaFalhou_) {
            erro = plataforma::EscreverTudo(saida.arquivo, trecho);
            if (!erro && ultimo) erro = saida.arquivo.Fechar();
            if (!erro) return;
            saida.falha = copiador_.Gravacao(saida.nome, erro);
            if (saida.falha->naPasta) pastaFalhou_ = true;
        }
        // No partial or empty copy is left to be taken for the table.
        saida.arquivo = {};
        std::error_code ignorado;
        fs::remove(saida.destino, ignorado);
    }

    const Copiador& copiador_;
    std::atomic<bool> pastaFalhou_ = false;
    FilaTarefas fila_;  // last: its tasks are done before the rest goes
};

// Cuts the stretches of the tables read a stretch at a time into windows of whole rows
// (CortadorLinhas) and hands them to each table's reader, on a thread of its own, in the order
// they were read: the header first, as a window without rows, then every row once, in file order.
class LeitorTrechos {
  public:
    using Leitor = CopiasTrabalho::LeitorLinhas;
    // How a table's reading ended: its header, or why it failed (a damaged header, or an error of
    // its reader).
    struct Resultado {
        std::shared_ptr<const TabelaDbf> cabecalho;
        std::optional<std::string> erro;
    };

    // Table `tabela`'s .DBF is about to come, stretch by stretch: `copia` names it in messages,
    // `dbt` holds its memo file's bytes, when there is one.
    void Comecar(std::size_t tabela, Leitor ler, fs::path copia,
                 std::optional<ConteudoArquivo> dbt) {
        // Held apart: a request is copied, the memo's bytes (maybe a mapping) are not.
        auto memo = std::make_shared<std::optional<ConteudoArquivo>>(std::move(dbt));
        Pedir([this, tabela, ler = std::move(ler), copia = std::move(copia), memo] {
            estados_[tabela] = {CortadorLinhas(copia, std::move(*memo), ler), {}};
        });
    }
    // Bytes `desde` onwards of the table's .DBF (`tamanho` bytes in all), held by `bloco`.
    void Trecho(std::size_t tabela, std::shared_ptr<const char[]> bloco, std::string_view trecho,
                std::uint64_t desde, std::uint64_t tamanho) {
        Pedir([this, tabela, bloco = std::move(bloco), trecho, desde, tamanho] {
            Cortar(estados_[tabela], trecho, desde, tamanho);
        });
    }
    // A table read whole (when the stretches' memory could not be had) goes to its reader in one
    // window.
    void Inteira(std::size_t tabela, Leitor ler, std::shared_ptr<const TabelaDbf> lida) {
        Pedir([this, tabela, ler = std::move(ler), lida = std::move(lida)] {
            Estado& e = estados_[tabela];
            e = {};
            try {
                ler(*lida);
            } catch (const std::exception& erro) {
                e.erro = erro.what();
            }
        });
    }

    // Until everything handed over is read.
    void Esperar() { fila_.Esperar(); }
    // After Esperar.
    Resultado De(std::size_t tabela) {
        Estado& e = estados_[tabela];
        if (e.erro) return {nullptr, std::move(e.erro)};
        if (std::optional<TabelaDbf> c = e.cortador ? e.cortador->TirarCabecalho() : std::nullopt)
            return {std::make_shared<const TabelaDbf>(std::move(*c)), {}};
        return {};
    }

  private:
    struct Estado {
        std::optional<CortadorLinhas> cortador;  // none for a table read whole
        std::optional<std::string> erro;
    };

    // The rows of one stretch, to the table's reader.
    static void Cortar(Estado& e, std::string_view v, std::uint64_t desde, std::uint64_t tamanho) {
        if (e.erro || !e.cortador) return;
        try {
            e.cortador->Receber(v, desde, tamanho);
        } catch (const std::exception& erro) {
            e.erro = erro.what();
        }
    }

    void Pedir(std::function<void()> pedido) { fila_.Pedir(std::move(pedido)); }

    std::array<Estado, TabelasAduvix.size()> estados_;
    FilaTarefas fila_;  // last: its tasks are done before the rest goes
};

}  // namespace

CopiasTrabalho::CopiasTrabalho(fs::path pastaDados, const ConfiguracoesAtuais& ajustes,
                               Observador& observador)
    : pastaTrabalho_(std::move(pastaDados) / kPastaTrabalho),
      ajustes_(ajustes),
      observador_(observador) {}

void CopiasTrabalho::AtualizarCaminhos() {
    caminhoAduvix_ = fs::path(ParaUtf8(ajustes_.Ler().aduvix));
}

fs::path CopiasTrabalho::CopiaDe(std::size_t tabela, std::string_view extensao) const {
    return pastaTrabalho_ / (std::string(TabelasAduvix[tabela]) + std::string(extensao));
}

void CopiasTrabalho::LimparArquivosTemporarios() {
    leitores_ = {};
    observador_.DefinirRotulo(Rotulo::Arquivos, "Limpando arquivos temporários..."_cp);
    observador_.DefinirPosicao(Medidor::Copia, 0);
    observador_.DefinirMaximo(Medidor::Copia, TabelasAduvix.size());
    std::error_code ignorado;  // a file that cannot be deleted stays; the next cleaning tries again
    for (const char* arquivo : kArquivosSuporte) fs::remove(pastaTrabalho_ / arquivo, ignorado);

    // Each table is let go before its files are deleted (Windows deletes no mapped file). The
    // system frees a copy's cached pages then, which on large tables takes a good part of the
    // cycle's end: the tables go in two lanes of about the same size, one on a thread of its own.
    struct Item {
        std::size_t tabela;
        std::uintmax_t tamanho = 0;
        std::shared_ptr<const TabelaDbf> lida, aberta;
    };
    std::vector<Item> itens;
    for (std::size_t i = 0; i < TabelasAduvix.size(); ++i) {
        Item item{i, 0, std::exchange(lidas_[i], {}).tabela, std::exchange(abertas_[i], {})};
        for (const std::string_view extensao : {".DBF", ".DBT"}) {
            const std::uintmax_t tamanho = fs::file_size(CopiaDe(i, extensao), ignorado);
            if (!ignorado) item.tamanho += tamanho;
        }
        itens.push_back(std::move(item));
    }
    // The largest first, each to the lighter lane.
    std::stable_sort(itens.begin(), itens.end(),
                     [](const Item& a, const Item& b) { return a.tamanho > b.tamanho; });
    std::vector<Item> aqui, aoLado;
    std::uintmax_t somaAqui = 0, somaAoLado = 0;
    for (Item& item : itens) {
        const bool lado = somaAoLado < somaAqui;
        (lado ? somaAoLado : somaAqui) += item.tamanho;
        (lado ? aoLado : aqui).push_back(std::move(item));
    }
    const auto apagar = [this](Item& item) {
        item.lida.reset();  // the table first, then its files
        item.aberta.reset();
        std::error_code falhou;
        fs::remove(CopiaDe(item.tabela, ".DBF"), falhou);
        fs::remove(CopiaDe(item.tabela, ".DBT"), falhou);
    };
    std::int64_t apagadas = 0;
    {
        const auto lado = [&] {
            try {
                for (Item& item : aoLado) apagar(item);
            } catch (...) {
                // Out of memory for a path: what stays is deleted by the next cleaning.
            }
        };
        std::jthread outra;
        try {
            outra = std::jthread(lado);
        } catch (const std::system_error&) {
            lado();  // no thread to be had: one lane
        }
        for (Item& item : aqui) {
            apagar(item);
            observador_.DefinirPosicao(Medidor::Copia, ++apagadas);
        }
    }
    for (std::size_t i = 0; i < aoLado.size(); ++i)
        observador_.DefinirPosicao(Medidor::Copia, ++apagadas);
    observador_.DefinirRotulo(Rotulo::Arquivos, "Limpeza concluída"_cp);
    observador_.DefinirPosicao(Medidor::Copia, 0);
}

bool CopiasTrabalho::CopiarTabelas(const std::function<void(Tabela)>& copiada,
                                   std::vector<std::pair<Tabela, LeitorLinhas>> leitores) {
    falhasCopia_.clear();
    for (TabelaLida& lida : lidas_) lida = {};
    leitores_ = {};
    for (auto& [tabela, ler] : leitores)
        leitores_[static_cast<std::size_t>(tabela)] = std::move(ler);
    std::error_code semPasta;
    fs::create_directories(pastaTrabalho_, semPasta);
    if (semPasta) {
        falhasCopia_.push_back({{},
                                std::string("Não foi possível criar a pasta de trabalho "_cp) +
                                    CaminhoTexto(pastaTrabalho_) + ": " + MotivoSistema(semPasta)});
        return false;
    }
    observador_.DefinirRotulo(Rotulo::Arquivos, "Atualizando informações, aguarde..."_cp);
    observador_.DefinirPosicao(Medidor::Copia, 0);
    observador_.DefinirMaximo(Medidor::Copia, TabelasAduvix.size());
    AtualizarCaminhos();
    std::error_code semAduvix;
    const auto arquivos = ArquivosPorNome(caminhoAduvix_, semAduvix);
    // A folder that is not there copies nothing and VerificarTabelas says so; one that is there
    // but cannot be read is told as what it is.
    if (semAduvix && semAduvix != std::errc::no_such_file_or_directory &&
        semAduvix != std::errc::not_a_directory) {
        falhasCopia_.push_back({{},
                                std::string("Não foi possível ler a pasta do sistema "_cp) +
                                    TextoCaminho(caminhoAduvix_) + ": " +
                                    MotivoSistema(semAduvix)});
        return false;
    }
    // The largest table to be read a stretch at a time; one that cannot be measured is told by
    // its copy.
    std::uintmax_t maiorEmTrechos = 0;
    for (std::size_t i = 0; i < TabelasAduvix.size(); ++i) {
        const auto dbf = arquivos.find(std::string(TabelasAduvix[i]) + ".DBF");
        if (!leitores_[i] || dbf == arquivos.end()) continue;
        std::error_code erro;
        if (const std::uintmax_t tamanho = fs::file_size(dbf->second, erro); !erro)
            maiorEmTrechos = std::max(maiorEmTrechos, tamanho);
    }
    // Declared before the writer and the reader: the stretches they hold come back to it before
    // it goes.
    ReservaTrechos reserva(TrechoPara(maiorEmTrechos, trecho_), kBlocosTrecho);
    Copiador copiador(pastaTrabalho_);
    GravadorCopias gravador(copiador);
    LeitorTrechos leitor;
    // Failures are kept per file and told in the order of the files once every copy is written.
    using Falha = std::optional<Copiador::Erro>;
    std::array<std::array<Falha, 2>, TabelasAduvix.size()> falhas;  // of the reading
    std::array<std::array<std::shared_ptr<Copiador::Saida>, 2>, TabelasAduvix.size()> saidas;
    std::array<bool, TabelasAduvix.size()> aoLeitor{};  // the table's rows went to its reader
    bool pastaFalhou = false;                           // a full disk: nothing after it is copied
    for (std::size_t k = 0; k < kOrdemCopia.size() && !pastaFalhou; ++k) {
        const std::size_t i = kOrdemCopia[k];
        bool copiou = true, emTrechos = false;
        std::optional<ConteudoArquivo> lidos[2];  // the .DBF's and the .DBT's bytes
        // A table read a stretch at a time needs its memo file before its first row.
        const bool comLeitor = static_cast<bool>(leitores_[i]);
        for (const std::string_view extensao :
             comLeitor ? std::array<std::string_view, 2>{".DBT", ".DBF"}
                       : std::array<std::string_view, 2>{".DBF", ".DBT"}) {
            const auto origem =
                arquivos.find(std::string(TabelasAduvix[i]) + std::string(extensao));
            if (origem == arquivos.end()) continue;  // missing: VerificarTabelas finds the gap
            const fs::path destino = CopiaDe(i, extensao);
            const bool dbt = extensao == ".DBT";
            const auto entregar = [&](const std::shared_ptr<Copiador::Saida>& saida,
                                      std::string_view trecho, bool ultimo) {
                saidas[i][dbt] = saida;
                gravador.Gravar(saida, trecho, ultimo);
            };
            Falha erro;
            emTrechos = !dbt && comLeitor && copiou && reserva.Disponivel();
            if (emTrechos) {
                leitor.Comecar(i, leitores_[i], CopiaDe(i, ".DBF"), std::move(lidos[1]));
                erro = copiador.CopiarEmTrechos(
                    origem->second, destino, reserva, entregar,
                    [&](std::shared_ptr<const char[]> bloco, std::string_view trecho,
                        std::uint64_t desde, std::uint64_t tamanho) {
                        lidas_[i].tamanho = tamanho;
                        leitor.Trecho(i, std::move(bloco), trecho, desde, tamanho);
                    });
                aoLeitor[i] = true;
            } else {
                erro = copiador.Copiar(origem->second, destino, lidos[dbt], entregar);
            }
            if (erro) {
                // No partial or empty copy is left to be taken for the table; what was handed
                // over of it is written first.
                gravador.Esperar();
                if (saidas[i][dbt]) saidas[i][dbt]->arquivo = {};
                std::error_code ignorado;
                fs::remove(destino, ignorado);
                pastaFalhou = erro->naPasta;
                falhas[i][dbt] = std::move(erro);
                copiou = false;
                if (pastaFalhou) break;
            }
        }
        if (pastaFalhou || gravador.PastaFalhou()) break;
        // A memo file that was not read leaves the table to AbrirTabelas, which finds it or not.
        const bool dbtLido =
            lidos[1] || arquivos.find(std::string(TabelasAduvix[i]) + ".DBT") == arquivos.end();
        if (copiou && lidos[0] && dbtLido) {
            lidas_[i].tamanho = lidos[0]->tamanho;
            try {
                lidas_[i].tabela = std::make_shared<const TabelaDbf>(TabelaDbf::DeConteudo(
                    CopiaDe(i, ".DBF"), std::move(*lidos[0]), std::move(lidos[1])));
            } catch (const std::exception& erro) {
                lidas_[i].erro = erro.what();
            }
            // Read whole after all (no memory for the stretches): its reader gets it so.
            if (comLeitor && lidas_[i].tabela) {
                leitor.Inteira(i, leitores_[i], lidas_[i].tabela);
                aoLeitor[i] = true;
            }
        }
        lidas_[i].emTrechos = emTrechos;
        if (copiou && copiada) copiada(static_cast<Tabela>(i));
        observador_.DefinirPosicao(Medidor::Copia, static_cast<std::int64_t>(k + 1));
    }
    gravador.Esperar();
    leitor.Esperar();
    for (std::size_t i = 0; i < TabelasAduvix.size(); ++i) {
        if (!aoLeitor[i]) continue;
        LeitorTrechos::Resultado r = leitor.De(i);
        if (lidas_[i].emTrechos) lidas_[i].tabela = std::move(r.cabecalho);
        if (r.erro) {
            lidas_[i].tabela.reset();
            lidas_[i].erro = std::move(r.erro);
        }
        // A reading that came to no end leaves the table to AbrirTabelas and its reader.
        lidas_[i].lidaPeloLeitor = lidas_[i].tabela || lidas_[i].erro;
    }
    for (std::size_t i = 0; i < TabelasAduvix.size(); ++i) {
        for (std::size_t dbt = 0; dbt < 2; ++dbt) {
            // The reading's failure first: the writing stopped with it.
            const Falha& falha =
                falhas[i][dbt] || !saidas[i][dbt] ? falhas[i][dbt] : saidas[i][dbt]->falha;
            if (!falha) continue;
            falhasCopia_.push_back(
                {TextoCaminho(CopiaDe(i, dbt ? ".DBT" : ".DBF").filename()), falha->motivo});
            if (falha->naPasta) return false;
        }
    }
    if (!falhasCopia_.empty()) return false;
    observador_.DefinirRotulo(Rotulo::Arquivos, "Informações atualizadas"_cp);
    return true;
}

bool CopiasTrabalho::VerificarTabelas() {
    ausente_.clear();
    for (std::size_t i = 0; i < TabelasAduvix.size(); ++i) {
        std::error_code ec;
        if (!fs::is_regular_file(CopiaDe(i, ".DBF"), ec)) {
            ausente_ = std::string(TabelasAduvix[i]) + ".DBF";
            return false;
        }
    }
    return true;
}

bool CopiasTrabalho::AbrirTabelas() {
    std::string falhas;
    motivos_.clear();
    falhasAbertura_.clear();
    for (std::size_t i = 0; i < TabelasAduvix.size(); ++i) {
        try {
            // Opened while it was copied, from the copy's bytes read then; otherwise read from
            // its copy now.
            // A copy replaced since (another size, or gone) is read as it is now.
            // A table read a stretch at a time stays as it was read: its rows went to its reader.
            TabelaLida lida = std::exchange(lidas_[i], {});
            const bool lidaPeloLeitor = lida.lidaPeloLeitor;
            std::error_code erro;
            const plataforma::Informacoes agora = plataforma::Consultar(CopiaDe(i, ".DBF"), erro);
            if (!lida.emTrechos &&
                (erro || agora.tipo != plataforma::Tipo::Comum || lida.tamanho != agora.tamanho))
                lida = {};
            if (lida.erro) throw ErroTabela(*lida.erro);
            abertas_[i] =
                lida.tabela
                    ? std::move(lida.tabela)
                    : std::make_shared<const TabelaDbf>(TabelaDbf::Abrir(CopiaDe(i, ".DBF")));
            // Opened from its copy only now: its reader reads it whole.
            if (leitores_[i] && !lidaPeloLeitor) leitores_[i](*abertas_[i]);
        } catch (const std::exception& erro) {
            abertas_[i].reset();
            falhas += std::string(TabelasAduvix[i]) + ".DBF\r";
            motivos_.push_back(erro.what());
            falhasAbertura_.push_back({std::string(TabelasAduvix[i]) + ".DBF", erro.what()});
        }
    }
    leitores_ = {};
    if (falhas.empty()) return true;
    observador_.Mensagem("Atenção"_cp,
                         std::string("Não foi possível abrir o(s) arquivo(s) : \r\r"_cp) + falhas,
                         Icone::Erro);
    return false;
}

void CopiasTrabalho::FecharTabelas() {
    leitores_ = {};
    for (auto& tabela : abertas_) tabela.reset();
    for (TabelaLida& lida : lidas_) lida = {};
}

const TabelaDbf& CopiasTrabalho::Aberta(Tabela tabela) const {
    const auto i = static_cast<std::size_t>(tabela);
    if (!abertas_[i])
        throw std::runtime_error(std::string(TabelasAduvix[i]) +
                                 std::string(".DBF não está aberta."_cp));
    return *abertas_[i];
}

}  // namespace tracora
