#include "aduvix/copias_trabalho.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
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

// Copies one Aduvix file into the working folder. Every byte is checked: the size the file had
// when opened is what must reach the copy.
class Copiador {
  public:
    explicit Copiador(fs::path pasta) : pasta_(std::move(pasta)) {}

    struct Erro {
        bool naPasta = false;  // the working folder failed (a full disk): later copies would too
        std::string motivo;
    };

    // A copy whose bytes are in memory and whose new file is open, still to be written.
    struct Pendente {
        plataforma::Arquivo saida;
        std::shared_ptr<const char[]> bytes;  // kept alive even if the table will not open
        std::string_view conteudo;
        std::string nome;
    };

    // `lido` receives the file's bytes. Read into memory, they are still to be written:
    // `pendente` holds the open copy for Gravar. Otherwise the copy is complete and mapped.
    std::optional<Erro> Copiar(const fs::path& origem, const fs::path& destino,
                               std::optional<ConteudoArquivo>& lido, Pendente& pendente) {
        lido.reset();
        const std::string nome = CaminhoTexto(destino.filename());
        // Anything but a regular file is refused before it is opened: a FIFO would block the
        // open or the reads, a device could act on them.
        using plataforma::Modo;
        using plataforma::Tipo;
        std::error_code erro;
        if (plataforma::Consultar(origem, erro).tipo != Tipo::Comum && !erro)
            return Erro{false,
                        nome + std::string(" na pasta do sistema não é um arquivo comum"_cp)};
        const plataforma::Arquivo entrada = plataforma::Abrir(origem, Modo::Leitura, erro);
        if (!entrada.Aberto()) return Leitura(nome, erro);
        const plataforma::Informacoes info = plataforma::Consultar(entrada, erro);
        if (erro) return Leitura(nome, erro);
        if (info.tipo != Tipo::Comum)
            return Erro{false,
                        nome + std::string(" na pasta do sistema não é um arquivo comum"_cp)};

        // A new file, never the old copy emptied and rewritten: the last cycle's copy may still
        // be mapped (by a table not yet let go), and its pages must stay as they were.
        std::error_code semCopia;
        fs::remove(destino, semCopia);
        plataforma::Arquivo saida = plataforma::Abrir(destino, Modo::Gravacao, erro);
        if (!saida.Aberto()) return Gravacao(nome, erro);
        const std::uint64_t tamanho = info.tamanho;
        if (auto falha = LerParaMemoria(entrada, nome, tamanho, lido)) return falha;
        if (lido) {
            pendente = {std::move(saida), lido->bytes, lido->Bytes(), nome};
            return std::nullopt;
        }
        if (auto falha = CopiarNoSistema(entrada, saida, nome, tamanho)) return falha;
        if ((erro = saida.Fechar())) return Gravacao(nome, erro);
        lido = MapearCopia(destino, tamanho);
        return std::nullopt;
    }

    // Writes and closes a copy that Copiar left pending; safe on another thread while this
    // Copiador copies the next file.
    std::optional<Erro> Gravar(Pendente& pendente) const {
        std::error_code erro = plataforma::EscreverTudo(pendente.saida, pendente.conteudo);
        if (!erro) erro = pendente.saida.Fechar();
        pendente.bytes.reset();
        if (erro) return Gravacao(pendente.nome, erro);
        return std::nullopt;
    }

  private:
    // The file read whole into memory that the table opens from, and the copy written from
    // there: the bytes cross memory once more than a copy inside the system would, but nobody
    // touches the copy's pages again, which on a virtual machine costs more than the copy (every
    // 4 KiB page of a mapping faults into the host on its first touch; large pages of the
    // process's own memory do so a few hundred times). Leaves `lido` empty when that memory is
    // not there: the copy is then made in the system and mapped.
    std::optional<Erro> LerParaMemoria(const plataforma::Arquivo& entrada, const std::string& nome,
                                       std::uint64_t tamanho,
                                       std::optional<ConteudoArquivo>& lido) {
        if (tamanho > std::numeric_limits<std::size_t>::max()) return std::nullopt;
        ConteudoArquivo c;
        if (!c.Reservar(static_cast<std::size_t>(tamanho))) return std::nullopt;
        std::error_code erro;
        // A file that grew meanwhile is copied as it was when opened.
        const std::size_t lidos = plataforma::LerTudo(entrada, c.bytes.get(), c.tamanho, erro);
        if (erro) return Leitura(nome, erro);
        if (lidos != c.tamanho) return Mudou(nome, lidos, tamanho);
        lido = std::move(c);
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
    Erro Gravacao(const std::string& nome, const std::error_code& erro) const {
        return {true, std::string("Não foi possível gravar "_cp) + nome + " na pasta de trabalho " +
                          CaminhoTexto(pasta_) + ": " + MotivoSistema(erro)};
    }
    fs::path pasta_;
    std::unique_ptr<char[]> bloco_;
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

bool CopiasTrabalho::CopiarTabelas(const std::function<void(Tabela)>& copiada) {
    falhasCopia_.clear();
    for (TabelaLida& lida : lidas_) lida = {};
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
    Copiador copiador(pastaTrabalho_);
    // Each file's copy is written on a thread of its own while the next file is read, one at a
    // time. Failures are kept per file and told in the order of the files once all are written.
    using Falha = std::optional<Copiador::Erro>;
    std::array<std::array<Falha, 2>, TabelasAduvix.size()> falhas;
    std::atomic<bool> pastaFalhou = false;  // a full disk: nothing after it is copied
    // No partial or empty copy is left to be taken for the table.
    const auto falhou = [&](Falha& falha, Copiador::Erro erro, const fs::path& destino) {
        std::error_code ignorado;
        fs::remove(destino, ignorado);
        if (erro.naPasta) pastaFalhou = true;
        falha = std::move(erro);
    };
    struct Gravacao {
        Copiador::Pendente pendente;
        fs::path destino;
        Falha* falha = nullptr;
    } atual;  // the copy being written, replaced only once its thread is joined
    const auto gravar = [&] {
        if (auto erro = copiador.Gravar(atual.pendente))
            falhou(*atual.falha, std::move(*erro), atual.destino);
    };
    std::jthread gravacao;  // last: joined before anything it uses goes
    const auto esperarGravacao = [&] {
        if (gravacao.joinable()) gravacao.join();
    };
    for (std::size_t i = 0; i < TabelasAduvix.size() && !pastaFalhou; ++i) {
        bool copiou = true;
        std::optional<ConteudoArquivo> lidos[2];  // the .DBF's and the .DBT's bytes
        for (const std::string_view extensao : {".DBF", ".DBT"}) {
            const auto origem =
                arquivos.find(std::string(TabelasAduvix[i]) + std::string(extensao));
            if (origem == arquivos.end()) continue;  // missing: VerificarTabelas finds the gap
            const fs::path destino = CopiaDe(i, extensao);
            const bool dbt = extensao == ".DBT";
            Copiador::Pendente pendente;
            if (auto erro = copiador.Copiar(origem->second, destino, lidos[dbt], pendente)) {
                esperarGravacao();
                falhou(falhas[i][dbt], std::move(*erro), destino);
                copiou = false;
                if (pastaFalhou) break;
                continue;
            }
            esperarGravacao();
            if (pastaFalhou) {
                std::error_code ignorado;
                fs::remove(destino, ignorado);
                break;
            }
            if (!pendente.saida.Aberto()) continue;  // copied and closed already
            atual = {std::move(pendente), destino, &falhas[i][dbt]};
            try {
                gravacao = std::jthread(gravar);
            } catch (const std::system_error&) {
                gravar();  // no thread to be had: written here
            }
        }
        if (pastaFalhou) break;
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
        }
        if (copiou && copiada) copiada(static_cast<Tabela>(i));
        observador_.DefinirPosicao(Medidor::Copia, static_cast<std::int64_t>(i + 1));
    }
    esperarGravacao();
    for (std::size_t i = 0; i < TabelasAduvix.size(); ++i)
        for (std::size_t dbt = 0; dbt < 2; ++dbt)
            if (Falha& falha = falhas[i][dbt]) {
                falhasCopia_.push_back(
                    {TextoCaminho(CopiaDe(i, dbt ? ".DBT" : ".DBF").filename()), falha->motivo});
                if (falha->naPasta) return false;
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
            TabelaLida lida = std::exchange(lidas_[i], {});
            std::error_code erro;
            const plataforma::Informacoes agora = plataforma::Consultar(CopiaDe(i, ".DBF"), erro);
            if (erro || agora.tipo != plataforma::Tipo::Comum || lida.tamanho != agora.tamanho)
                lida = {};
            if (lida.erro) throw ErroTabela(*lida.erro);
            abertas_[i] =
                lida.tabela
                    ? std::move(lida.tabela)
                    : std::make_shared<const TabelaDbf>(TabelaDbf::Abrir(CopiaDe(i, ".DBF")));
        } catch (const std::exception& erro) {
            abertas_[i].reset();
            falhas += std::string(TabelasAduvix[i]) + ".DBF\r";
            motivos_.push_back(erro.what());
            falhasAbertura_.push_back({std::string(TabelasAduvix[i]) + ".DBF", erro.what()});
        }
    }
    if (falhas.empty()) return true;
    observador_.Mensagem("Atenção"_cp,
                         std::string("Não foi possível abrir o(s) arquivo(s) : \r\r"_cp) + falhas,
                         Icone::Erro);
    return false;
}

void CopiasTrabalho::FecharTabelas() {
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
