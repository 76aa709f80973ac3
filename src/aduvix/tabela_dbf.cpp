#include "aduvix/tabela_dbf.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <semaphore>
#include <system_error>
#include <thread>

#include "common/texto.h"
#include "platform/arquivos.h"

namespace tracora {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCabecalho = 32;  // fixed part of the header; field descriptors follow
constexpr std::size_t kDescritor = 32;
constexpr char kFimDescritores = 0x0D;
constexpr std::size_t kBlocoMemo = 512;
constexpr char kFimMemo = 0x1A;

std::uint16_t U16(const char* p) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) |
                                      static_cast<unsigned char>(p[1]) << 8);
}

std::uint32_t U32(const char* p) {
    return static_cast<std::uint32_t>(U16(p)) | static_cast<std::uint32_t>(U16(p + 2)) << 16;
}

// File names in messages: the name alone, in Windows-1252 like every core text.
std::string Nome(const fs::path& caminho) {
    return TextoCaminho(caminho.filename());
}

std::string Num(std::size_t n) {
    return std::to_string(n);
}

// A message is a row of Windows-1252 pieces: literals (`_cp`), names, numbers.
template <class... Partes>
[[noreturn]] void Falhar(const Partes&... partes) {
    std::string texto;
    ((texto += std::string_view(partes)), ...);
    throw ErroTabela(texto);
}

// Where a value sits: " no campo X, registro N de TABELA.DBF", N counted from 1 as dBase does.
std::string Local(const CampoDbf& c, std::size_t linha, std::string_view nome) {
    std::string s;  // not built from the literal directly: clang 14 crashes on that form
    s += " no campo "_cp;
    s += c.nome;
    s += ", registro "_cp;
    s += Num(linha + 1);
    s += " de "_cp;
    s += nome;
    return s;
}

// Rows and fields come from the caller's own loops; a wrong one is a program error.
void ConferirPosicao(bool temLinha, std::size_t campo, std::size_t campos) {
    if (!temLinha || campo >= campos) throw std::out_of_range("TabelaDbf: row or field");
}

// The reason a file could not be opened, in the words the user reads elsewhere.
std::string Motivo(const std::error_code& erro) {
    if (erro == std::errc::no_such_file_or_directory)
        return std::string("arquivo não encontrado"_cp);
    if (erro == std::errc::permission_denied || erro == std::errc::operation_not_permitted)
        return std::string("acesso negado"_cp);
    return erro.message();
}

// A whole file read into memory. The bytes are the program's own from then on: a file that is
// truncated or rewritten afterwards (another run cleaning the working folder) changes nothing,
// where a mapping would fault on the missing pages.
using Conteudo = ConteudoArquivo;

Conteudo Copiar(std::string_view bytes) {
    Conteudo c;
    if (!c.Reservar(bytes.size())) throw std::bad_alloc();
    if (!bytes.empty()) std::memcpy(c.bytes.get(), bytes.data(), bytes.size());
    return c;
}

// A table's file, open, and what the system said of it then.
struct Aberto {
    plataforma::Arquivo arquivo;
    plataforma::Informacoes info;
};

// No lock and no write access: the owner of the file may go on using it. Anything but a regular
// file is refused before it is opened (a device may act on an open), and the open itself does
// not wait (a FIFO put there after the check).
Aberto AbrirComum(const fs::path& caminho) {
    using plataforma::Tipo;
    std::error_code erro;
    if (plataforma::Consultar(caminho, erro).tipo != Tipo::Comum && !erro)
        Falhar(Nome(caminho), " não é um arquivo comum"_cp);
    Aberto a{plataforma::Abrir(caminho, plataforma::Modo::Leitura, erro), {}};
    if (!a.arquivo.Aberto())
        Falhar("Não foi possível abrir "_cp, Nome(caminho), ": ", Motivo(erro));
    a.info = plataforma::Consultar(a.arquivo, erro);
    if (erro || a.info.tipo != Tipo::Comum) Falhar(Nome(caminho), " não é um arquivo comum"_cp);
    return a;
}

// After `lidos` bytes of a file opened by AbrirComum, the last of them: fewer bytes than the size
// it had then, the file shrank while it was read; all of them, yet cut and written again
// meanwhile, a read that overlapped the cut may hold zeros where the table had data.
void ConferirLeitura(const fs::path& caminho, const Aberto& a, std::uint64_t lidos) {
    if (lidos != a.info.tamanho)
        Falhar(Nome(caminho), " mudou durante a leitura (lidos "_cp, Num(lidos), " de ",
               Num(a.info.tamanho), " bytes)");
    std::error_code erro;
    const plataforma::Informacoes depois = plataforma::Consultar(a.arquivo, erro);
    if (erro || depois.alteracao != a.info.alteracao || depois.tamanho != a.info.tamanho)
        Falhar(Nome(caminho), " mudou durante a leitura"_cp);
}

Conteudo Ler(const fs::path& caminho) {
    const Aberto a = AbrirComum(caminho);
    Conteudo c;
    if (!c.Reservar(static_cast<std::size_t>(a.info.tamanho)))
        Falhar("Memória insuficiente para ler "_cp, Nome(caminho), " (", Num(a.info.tamanho),
               " bytes)");
    std::error_code erro;
    const std::size_t lidos = plataforma::LerTudo(a.arquivo, c.bytes.get(), c.tamanho, erro);
    if (erro) Falhar("Não foi possível ler "_cp, Nome(caminho), ": ", Motivo(erro));
    ConferirLeitura(caminho, a, lidos);
    return c;
}

// The memo file beside the table: same base name, ".DBT" in any letter case. The case pattern of
// the table's own extension is tried first, then the folder is searched.
std::optional<fs::path> AcharDbt(const fs::path& dbf) {
    const std::string ext = dbf.extension().string();
    std::string preferida = ".DBT";
    if (ext.size() == 4) {
        preferida = ext;
        preferida[3] = (ext[3] >= 'a' && ext[3] <= 'z') ? 't' : 'T';
    }
    std::error_code ec;
    fs::path candidata = dbf;
    candidata.replace_extension(preferida);
    if (fs::is_regular_file(candidata, ec)) return candidata;

    const std::string base = dbf.stem().string();
    const fs::path pasta = dbf.has_parent_path() ? dbf.parent_path() : fs::path(".");
    std::optional<fs::path> achada;
    for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.stem().string() != base || !IguaisSemCaixa(p.extension().string(), ".DBT")) continue;
        std::error_code ec2;
        if (!it->is_regular_file(ec2)) continue;
        if (!achada || p < *achada) achada = p;  // the same choice on every run
    }
    return achada;
}

}  // namespace

struct TabelaDbf::Arquivos {
    Conteudo dbf;
    Conteudo dbt;
    std::string nomeDbt;  // the memo file's name in messages
};

TabelaDbf::TabelaDbf(TabelaDbf&&) noexcept = default;
TabelaDbf& TabelaDbf::operator=(TabelaDbf&&) noexcept = default;
TabelaDbf::~TabelaDbf() = default;

// The header and field table, from the file's first bytes `b` (the header at least, unless the
// file is shorter than its header); the rows and the memo file come after.
TabelaDbf TabelaDbf::Montar(const fs::path& caminho, std::string_view b, std::uint64_t tamanho,
                            std::shared_ptr<Arquivos> arquivos) {
    TabelaDbf t;
    t.caminho_ = caminho;
    t.nome_ = Nome(caminho);
    t.arquivos_ = std::move(arquivos);
    const std::string& nome = t.nome_;

    if (tamanho < kCabecalho || b.size() < kCabecalho)
        Falhar("Cabeçalho de "_cp, nome, " não cabe no arquivo ("_cp, Num(tamanho), " bytes)");
    t.versao_ = static_cast<std::uint8_t>(b[0]);
    if (t.versao_ != 0x03 && t.versao_ != 0x83) {
        constexpr char kHex[] = "0123456789ABCDEF";
        const char versao[] = {kHex[t.versao_ >> 4], kHex[t.versao_ & 15], 0};
        Falhar(nome, " não é uma tabela dBase III (versão 0x"_cp, versao, ")");
    }
    const std::uint32_t linhas = U32(b.data() + 4);
    const std::size_t tamCabecalho = U16(b.data() + 8);
    const std::size_t tamLinha = U16(b.data() + 10);
    if (tamCabecalho > tamanho || tamCabecalho > b.size())
        Falhar("Cabeçalho de "_cp, nome, " (", Num(tamCabecalho),
               " bytes) não cabe no arquivo ("_cp, Num(tamanho), " bytes)");

    // Field descriptors run up to the 0x0D terminator; writers differ in what they leave after it
    // (dBase nothing, Clipper one byte), so the header length only bounds the search.
    std::size_t p = kCabecalho;
    while (p + kDescritor <= tamCabecalho && b[p] != kFimDescritores) {
        const char* d = b.data() + p;
        CampoDbf c;
        c.nome.assign(d, strnlen(d, 11));
        c.tipo = d[11];
        c.tamanho = static_cast<unsigned char>(d[16]);
        c.decimais = static_cast<unsigned char>(d[17]);
        t.campos_.push_back(std::move(c));
        p += kDescritor;
    }
    if (p < tamCabecalho && b[p] != kFimDescritores)
        Falhar("Tabela de campos de "_cp, nome, " não cabe no cabeçalho ("_cp, Num(tamCabecalho),
               " bytes)");
    if (t.campos_.empty()) Falhar(nome, " não tem campos"_cp);

    // Record length = deletion flag + the fields. Clipper stores a character field longer than 255
    // as length + 256 × decimals; that reading is taken only when the plain one disagrees with the
    // record length and it agrees.
    std::size_t soma = 1, somaClipper = 1;
    for (const CampoDbf& c : t.campos_) {
        soma += c.tamanho;
        somaClipper += c.tipo == 'C' ? c.tamanho + 256u * c.decimais : c.tamanho;
    }
    if (soma != tamLinha && somaClipper == tamLinha) {
        for (CampoDbf& c : t.campos_) {
            if (c.tipo != 'C') continue;
            c.tamanho = static_cast<std::uint16_t>(c.tamanho + 256u * c.decimais);
            c.decimais = 0;
        }
        soma = somaClipper;
    }
    if (soma != tamLinha)
        Falhar("Tamanho do registro de "_cp, nome, " (", Num(tamLinha),
               " bytes) difere da soma dos campos ("_cp, Num(soma), " bytes)");
    std::uint32_t deslocamento = 1;
    for (CampoDbf& c : t.campos_) {
        c.deslocamento = deslocamento;
        deslocamento += c.tamanho;
    }

    const std::uint64_t cabem = (tamanho - tamCabecalho) / tamLinha;
    if (linhas > cabem)
        Falhar(nome, " declara "_cp, Num(linhas), " registros, mas o arquivo só comporta "_cp,
               Num(cabem));
    t.tamanhoLinha_ = tamLinha;
    t.cabecalho_ = tamCabecalho;
    t.totalLinhas_ = linhas;
    return t;
}

void TabelaDbf::LerLinhasDoArquivo() {
    dados_ = arquivos_->dbf.Bytes().data() + cabecalho_;
    primeira_ = 0;
    linhasLidas_ = totalLinhas_;
    ListarVisiveis();
}

void TabelaDbf::DefinirMemo(std::optional<ConteudoArquivo> dbt) {
    if (!TemMemo()) return;
    if (!dbt) FaltaMemo();
    arquivos_->dbt = std::move(*dbt);
    fs::path caminhoDbt = caminho_;
    caminhoDbt.replace_extension(".DBT");
    arquivos_->nomeDbt = Nome(caminhoDbt);
}

bool TabelaDbf::TemMemo() const {
    return std::any_of(campos_.begin(), campos_.end(),
                       [](const CampoDbf& c) { return c.tipo == 'M'; });
}

void TabelaDbf::ListarVisiveis() {
    visiveis_.clear();
    visiveis_.reserve(linhasLidas_);
    for (std::size_t i = 0; i < linhasLidas_; ++i)
        if (dados_[i * tamanhoLinha_] != '*')
            visiveis_.push_back(static_cast<std::uint32_t>(primeira_ + i));
}

[[noreturn]] void TabelaDbf::FaltaMemo() const {
    fs::path esperado = caminho_;
    esperado.replace_extension(".DBT");
    Falhar("Arquivo de memo "_cp, Nome(esperado), " de "_cp, nome_, " não encontrado"_cp);
}

TabelaDbf TabelaDbf::Abrir(const fs::path& dbf) {
    auto arquivos = std::make_shared<Arquivos>();
    arquivos->dbf = Ler(dbf);
    const std::string_view b = arquivos->dbf.Bytes();
    TabelaDbf t = Montar(dbf, b, b.size(), std::move(arquivos));
    if (t.TemMemo()) {
        const std::optional<fs::path> dbt = AcharDbt(dbf);
        if (!dbt) t.FaltaMemo();
        t.arquivos_->dbt = Ler(*dbt);
        t.arquivos_->nomeDbt = Nome(*dbt);
    }
    t.LerLinhasDoArquivo();
    return t;
}

TabelaDbf TabelaDbf::DeMemoria(std::string_view nome, std::string_view dbf,
                               std::optional<std::string_view> dbt) {
    auto arquivos = std::make_shared<Arquivos>();
    arquivos->dbf = Copiar(dbf);
    TabelaDbf t = Montar(fs::path(nome), arquivos->dbf.Bytes(), dbf.size(), arquivos);
    if (t.TemMemo()) t.DefinirMemo(dbt ? std::optional(Copiar(*dbt)) : std::nullopt);
    t.LerLinhasDoArquivo();
    return t;
}

TabelaDbf TabelaDbf::DeConteudo(const fs::path& dbf, ConteudoArquivo bytes,
                                std::optional<ConteudoArquivo> dbt) {
    auto arquivos = std::make_shared<Arquivos>();
    arquivos->dbf = std::move(bytes);
    const std::string_view b = arquivos->dbf.Bytes();
    TabelaDbf t = Montar(dbf, b, b.size(), std::move(arquivos));
    t.DefinirMemo(std::move(dbt));
    t.LerLinhasDoArquivo();
    return t;
}

TabelaDbf TabelaDbf::Cabecalho(const fs::path& dbf, std::string_view inicio, std::uint64_t tamanho,
                               std::optional<ConteudoArquivo> dbt) {
    TabelaDbf t = Montar(dbf, inicio, tamanho, std::make_shared<Arquivos>());
    t.DefinirMemo(std::move(dbt));
    return t;
}

TabelaDbf TabelaDbf::Janela(std::string_view linhas, std::size_t primeira) const {
    const std::size_t n = linhas.size() / tamanhoLinha_;
    if (linhas.size() % tamanhoLinha_ != 0 || primeira > totalLinhas_ ||
        n > totalLinhas_ - primeira)
        throw std::out_of_range("TabelaDbf: window");
    TabelaDbf t;
    t.arquivos_ = arquivos_;
    t.caminho_ = caminho_;
    t.nome_ = nome_;
    t.campos_ = campos_;
    t.dados_ = linhas.data();
    t.primeira_ = primeira;
    t.linhasLidas_ = n;
    t.tamanhoLinha_ = tamanhoLinha_;
    t.cabecalho_ = cabecalho_;
    t.totalLinhas_ = totalLinhas_;
    t.versao_ = versao_;
    t.ListarVisiveis();
    return t;
}

std::optional<ConteudoArquivo> TabelaDbf::LerMemoDe(const fs::path& dbf, std::string_view inicio,
                                                    std::uint64_t tamanho) {
    const TabelaDbf t = Montar(dbf, inicio, tamanho, std::make_shared<Arquivos>());
    if (!t.TemMemo()) return std::nullopt;
    const std::optional<fs::path> dbt = AcharDbt(dbf);
    if (!dbt) t.FaltaMemo();
    return Ler(*dbt);
}

void TabelaDbf::Percorrer(const fs::path& dbf, std::size_t trecho,
                          const std::function<void(const TabelaDbf&)>& ler) {
    constexpr std::size_t kBuffers = 3;
    trecho = std::max(trecho, CortadorLinhas::kMenorTrecho);
    const Aberto a = AbrirComum(dbf);
    std::array<std::unique_ptr<char[]>, kBuffers> buffers;
    for (auto& b : buffers) b.reset(new char[trecho]);

    // Stretch i goes into buffer i % 3. The reading thread takes a free buffer, fills it and
    // passes it on; an empty stretch, or an error, ends the file.
    struct Lido {
        std::size_t bytes = 0;
        std::error_code erro;
    };
    std::array<Lido, kBuffers> lidos;
    std::counting_semaphore<> livres(kBuffers), prontos(0);
    std::atomic<bool> parar = false;
    std::thread leitor([&] {
        for (std::size_t i = 0;; ++i) {
            livres.acquire();
            Lido& l = lidos[i % kBuffers];
            l = {};
            if (!parar)
                l.bytes =
                    plataforma::LerTudo(a.arquivo, buffers[i % kBuffers].get(), trecho, l.erro);
            prontos.release();
            if (l.bytes < trecho || l.erro) return;
        }
    });
    // However the pass ends, the reading thread is let go first.
    struct Fim {
        std::thread& t;
        std::atomic<bool>& parar;
        std::counting_semaphore<>& livres;
        ~Fim() {
            parar = true;
            livres.release(kBuffers);
            t.join();
        }
    } fim{leitor, parar, livres};

    std::optional<CortadorLinhas> cortador;
    std::uint64_t desde = 0;
    for (std::size_t i = 0;; ++i) {
        prontos.acquire();
        const Lido l = lidos[i % kBuffers];  // a copy: the buffer is refilled once let go
        if (l.erro) Falhar("Não foi possível ler "_cp, Nome(dbf), ": ", Motivo(l.erro));
        const std::string_view v(buffers[i % kBuffers].get(), l.bytes);
        if (!cortador) cortador.emplace(dbf, LerMemoDe(dbf, v, a.info.tamanho), ler);
        cortador->Receber(v, desde, a.info.tamanho);
        desde += v.size();
        livres.release();
        if (l.bytes < trecho) break;
    }
    ConferirLeitura(dbf, a, desde);
}

void CortadorLinhas::Receber(std::string_view v, std::uint64_t desde, std::uint64_t tamanho) {
    if (!cabecalho_) {
        cabecalho_ = TabelaDbf::Cabecalho(dbf_, v, tamanho, std::move(dbt_));
        ler_(cabecalho_->Janela({}, 0));
    }
    const TabelaDbf& t = *cabecalho_;
    const std::size_t linha = t.TamanhoLinha(), total = t.TotalLinhas();
    if (desde < t.TamanhoCabecalho()) {
        const auto cabecalho = static_cast<std::size_t>(t.TamanhoCabecalho() - desde);
        v.remove_prefix(std::min(cabecalho, v.size()));
    }
    if (!resto_.empty()) {
        const std::size_t falta = std::min(linha - resto_.size(), v.size());
        resto_.append(v.substr(0, falta));
        v.remove_prefix(falta);
        if (resto_.size() < linha) return;
        ler_(t.Janela(resto_, proxima_++));
        resto_.clear();
    }
    const std::size_t inteiras = std::min(total - proxima_, v.size() / linha);
    if (inteiras > 0) {
        ler_(t.Janela(v.substr(0, inteiras * linha), proxima_));
        proxima_ += inteiras;
        v.remove_prefix(inteiras * linha);
    }
    // What follows the last row (an end-of-file mark) is no row.
    if (proxima_ < total) resto_.assign(v);
}

const fs::path& TabelaDbf::Caminho() const {
    return caminho_;
}
std::uint8_t TabelaDbf::Versao() const {
    return versao_;
}
const std::vector<CampoDbf>& TabelaDbf::Campos() const {
    return campos_;
}

std::optional<std::size_t> TabelaDbf::Campo(std::string_view nome) const {
    for (std::size_t i = 0; i < campos_.size(); ++i)
        if (IguaisSemCaixa(campos_[i].nome, nome)) return i;
    return std::nullopt;
}

std::size_t TabelaDbf::CampoObrigatorio(std::string_view nome) const {
    if (const auto i = Campo(nome)) return *i;
    Falhar("Campo "_cp, nome, " não encontrado em "_cp, nome_);
}

std::size_t TabelaDbf::TotalLinhas() const {
    return totalLinhas_;
}

bool TabelaDbf::Excluida(std::size_t linha) const {
    if (!Tem(linha)) throw std::out_of_range("TabelaDbf: row");
    return dados_[(linha - primeira_) * tamanhoLinha_] == '*';
}

std::string TabelaDbf::LerTexto(std::size_t linha, std::size_t campo) const {
    ConferirPosicao(Tem(linha), campo, campos_.size());
    if (campos_[campo].tipo == 'M') return LerMemo(linha, campo);
    return std::string(Bruto(linha, campo));
}

std::optional<Data> TabelaDbf::LerData(std::size_t linha, std::size_t campo) const {
    ConferirPosicao(Tem(linha), campo, campos_.size());
    const std::string_view v = Bruto(linha, campo);
    if (const auto d = Data::DeAaaammdd(v)) return d;
    if (EmBranco(v)) return std::nullopt;
    Falhar("Data inválida "_cp, Aspas(v), Local(campos_[campo], linha, nome_));
}

std::optional<Decimal> TabelaDbf::LerNumero(std::size_t linha, std::size_t campo) const {
    ConferirPosicao(Tem(linha), campo, campos_.size());
    const std::string_view v = Bruto(linha, campo);
    if (const auto n = LerDecimalDbf(v)) return n;
    if (EmBranco(v)) return std::nullopt;
    Falhar("Número inválido "_cp, Aspas(v), Local(campos_[campo], linha, nome_));
}

std::optional<std::int32_t> TabelaDbf::LerInteiro(std::size_t linha, std::size_t campo) const {
    const auto n = LerNumero(linha, campo);
    if (!n) return std::nullopt;
    const std::int64_t v = ArredondarPar(*n);
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        Falhar("Número fora do limite de um inteiro "_cp, Aspas(Bruto(linha, campo)),
               Local(campos_[campo], linha, nome_));
    return static_cast<std::int32_t>(v);
}

std::string TabelaDbf::LerMemo(std::size_t linha, std::size_t campo) const {
    ConferirPosicao(Tem(linha), campo, campos_.size());
    const CampoDbf& c = campos_[campo];
    if (c.tipo != 'M') Falhar("O campo "_cp, c.nome, " de "_cp, nome_, " não é memo"_cp);
    const std::string_view ponteiro = Aparar(Bruto(linha, campo));
    if (ponteiro.empty()) return {};

    // The block number is decimal text. Anything from the block count on is outside the file, so
    // the digits stop counting there (no overflow on a long run of digits).
    const std::string_view dbt = arquivos_->dbt.Bytes();
    const std::size_t blocos = (dbt.size() + kBlocoMemo - 1) / kBlocoMemo;
    std::size_t bloco = 0;
    for (const char d : ponteiro) {
        if (d < '0' || d > '9')
            Falhar("Número de bloco de memo inválido "_cp, Aspas(Bruto(linha, campo)),
                   Local(c, linha, nome_));
        if (bloco <= blocos) bloco = bloco * 10 + static_cast<std::size_t>(d - '0');
    }
    // Block 0 is the memo file's own header: some writers put it in a field that has no memo.
    if (bloco == 0) return {};
    if (bloco >= blocos)
        Falhar("Bloco de memo "_cp, ponteiro, Local(c, linha, nome_), " fora de "_cp,
               arquivos_->nomeDbt, " (", Num(dbt.size()), " bytes)");

    // The text runs to the first 0x1A; a memo cut off by the end of the file keeps what is there.
    const std::string_view resto = dbt.substr(bloco * kBlocoMemo);
    return std::string(resto.substr(0, resto.find(kFimMemo)));
}

}  // namespace tracora
