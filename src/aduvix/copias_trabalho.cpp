#include "aduvix/copias_trabalho.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "common/file_io.h"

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
std::string MotivoSistema(int erro) {
    switch (erro) {
        case ENOENT:
            return std::string("não encontrado"_cp);
        case EACCES:
        case EPERM:
            return std::string("acesso negado"_cp);
        case ENOSPC:
        case EDQUOT:
            return std::string("disco cheio");
        case EFBIG:
            return std::string("arquivo maior que o limite do sistema");
        case EROFS:
            return std::string("disco somente para leitura");
        case EIO:
            return std::string("erro de leitura ou gravação no disco"_cp);
        case ENOTDIR:
            return std::string("um nome do caminho é um arquivo, não uma pasta"_cp);
        case EEXIST:
            return std::string("já existe um arquivo com esse nome"_cp);
        default:
            return std::strerror(erro);
    }
}

std::string CaminhoTexto(const fs::path& caminho) {
    return ParaWindows1252(caminho.string());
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

    std::optional<Erro> Copiar(const fs::path& origem, const fs::path& destino) {
        const std::string nome = CaminhoTexto(destino.filename());
        // Anything but a regular file is refused before it is opened: a FIFO would block the
        // open or the reads, a device could act on them.
        struct stat st {};
        if (::stat(origem.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return Erro{false,
                        nome + std::string(" na pasta do sistema não é um arquivo comum"_cp)};
        Descritor entrada(::open(origem.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (!entrada.Aberto() || ::fstat(entrada.Fd(), &st) != 0) return Leitura(nome, errno);
        if (!S_ISREG(st.st_mode))
            return Erro{false,
                        nome + std::string(" na pasta do sistema não é um arquivo comum"_cp)};

        Descritor saida(::open(destino.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!saida.Aberto()) return Gravacao(nome, errno);
        const auto tamanho = static_cast<std::uint64_t>(st.st_size);
        std::uint64_t copiados = 0;
        // In the kernel first, without a trip through this process. Where it cannot copy these
        // two files, or an error does not say which side failed, the plain loop below goes on
        // from there and finds out.
        while (copiados < tamanho) {
            const ssize_t n =
                ::copy_file_range(entrada.Fd(), nullptr, saida.Fd(), nullptr,
                                  std::min<std::uint64_t>(tamanho - copiados, kLote), 0);
            if (n > 0) {
                copiados += static_cast<std::uint64_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
                return Gravacao(nome, errno);
            break;  // 0: the file ended early, which the loop below confirms
        }
        if (copiados < tamanho && !bloco_) bloco_ = std::make_unique_for_overwrite<char[]>(kBloco);
        while (copiados < tamanho) {
            const ssize_t lidos = ::read(entrada.Fd(), bloco_.get(), kBloco);
            if (lidos < 0 && errno == EINTR) continue;
            if (lidos < 0) return Leitura(nome, errno);
            if (lidos == 0) break;
            // A file that grew meanwhile is copied as it was when opened.
            const std::size_t usar = static_cast<std::size_t>(
                std::min(static_cast<std::uint64_t>(lidos), tamanho - copiados));
            for (std::size_t feito = 0; feito < usar;) {
                const ssize_t n = ::write(saida.Fd(), bloco_.get() + feito, usar - feito);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return Gravacao(nome, n < 0 ? errno : EIO);
                feito += static_cast<std::size_t>(n);
            }
            copiados += usar;
        }
        // Fewer bytes than the size it had when opened: the file shrank while it was copied.
        if (copiados != tamanho)
            return Erro{false, nome + std::string(" mudou durante a cópia (lidos "_cp) +
                                   std::to_string(copiados) + " de " + std::to_string(tamanho) +
                                   " bytes)"};
        if (const int erro = saida.Fechar(); erro != 0) return Gravacao(nome, erro);
        return std::nullopt;
    }

  private:
    static constexpr std::size_t kBloco = std::size_t{1} << 20;
    static constexpr std::uint64_t kLote = std::uint64_t{1} << 30;

    static Erro Leitura(const std::string& nome, int erro) {
        return {false, std::string("Não foi possível ler "_cp) + nome +
                           " na pasta do sistema: " + MotivoSistema(erro)};
    }
    Erro Gravacao(const std::string& nome, int erro) const {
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
    for (std::size_t i = 0; i < TabelasAduvix.size(); ++i) {
        fs::remove(CopiaDe(i, ".DBF"), ignorado);
        fs::remove(CopiaDe(i, ".DBT"), ignorado);
        for (const char* arquivo : kArquivosSuporte) fs::remove(pastaTrabalho_ / arquivo, ignorado);
        observador_.DefinirPosicao(Medidor::Copia, static_cast<std::int64_t>(i + 1));
    }
    observador_.DefinirRotulo(Rotulo::Arquivos, "Limpeza concluída"_cp);
    observador_.DefinirPosicao(Medidor::Copia, 0);
}

bool CopiasTrabalho::CopiarTabelas(const std::function<void(Tabela)>& copiada) {
    falhasCopia_.clear();
    std::error_code semPasta;
    fs::create_directories(pastaTrabalho_, semPasta);
    if (semPasta) {
        falhasCopia_.push_back({{},
                                std::string("Não foi possível criar a pasta de trabalho "_cp) +
                                    CaminhoTexto(pastaTrabalho_) + ": " +
                                    MotivoSistema(semPasta.value())});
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
                                    ParaWindows1252(caminhoAduvix_.string()) + ": " +
                                    MotivoSistema(semAduvix.value())});
        return false;
    }
    Copiador copiador(pastaTrabalho_);
    for (std::size_t i = 0; i < TabelasAduvix.size(); ++i) {
        bool copiou = true;
        for (const std::string_view extensao : {".DBF", ".DBT"}) {
            const auto origem =
                arquivos.find(std::string(TabelasAduvix[i]) + std::string(extensao));
            if (origem == arquivos.end()) continue;  // missing: VerificarTabelas finds the gap
            const fs::path destino = CopiaDe(i, extensao);
            if (const auto erro = copiador.Copiar(origem->second, destino)) {
                // No partial or empty copy is left to be taken for the table.
                std::error_code ignorado;
                fs::remove(destino, ignorado);
                falhasCopia_.push_back(
                    {ParaWindows1252(destino.filename().string()), erro->motivo});
                copiou = false;
                if (erro->naPasta) return false;
            }
        }
        if (copiou && copiada) copiada(static_cast<Tabela>(i));
        observador_.DefinirPosicao(Medidor::Copia, static_cast<std::int64_t>(i + 1));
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
            abertas_[i] = TabelaDbf::Abrir(CopiaDe(i, ".DBF"));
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
}

const TabelaDbf& CopiasTrabalho::Aberta(Tabela tabela) const {
    const auto i = static_cast<std::size_t>(tabela);
    if (!abertas_[i])
        throw std::runtime_error(std::string(TabelasAduvix[i]) +
                                 std::string(".DBF não está aberta."_cp));
    return *abertas_[i];
}

}  // namespace tracora
