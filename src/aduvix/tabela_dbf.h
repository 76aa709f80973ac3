// A dBase III table (.DBF, with its .DBT memo file) opened read-only.
//
// Stands in for the table components the Aduvix tables were read with: rows marked deleted are
// hidden, visible rows are walked in file order, fields are reached by name and read as stored
// bytes (character fields keep their trailing blanks; no code-page conversion). The files are
// read whole into memory when the table opens, never written or locked: whatever happens to them
// afterwards, the table reads what was there. A large table may also be read a stretch at a time:
// its header alone, then windows of its rows, each a table of its own (Cabecalho, Janela; the
// stretches cut into windows by CortadorLinhas, a whole pass made so by Percorrer). Every
// malformed input is an ErroTabela whose text names the file; nothing is read outside the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/calendario.h"
#include "common/decimal.h"
#include "platform/arquivos.h"

namespace tracora {

class ErroTabela : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct CampoDbf {
    std::string nome;  // as in the header, up to the first NUL
    char tipo = 'C';   // C, N, D, L, M, F ...
    // A Clipper character field longer than 255 stores length + 256 × decimals; it is read that
    // way (decimals 0) only when the record length confirms it.
    std::uint16_t tamanho = 0;
    std::uint8_t decimais = 0;
    std::uint32_t deslocamento = 0;  // from the start of the record (the deletion flag is byte 0)
};

// A whole file's bytes, owned: what a table reads from, handed over without a copy. Read into
// memory, or mapped where the file is one nobody rewrites (a working copy, when memory for it
// could not be had).
struct ConteudoArquivo {
    // Shared: a working copy is written from the bytes its table already reads.
    std::shared_ptr<char[]> bytes;
    plataforma::Mapa mapa;
    std::size_t tamanho = 0;

    // Room for `n` bytes in `bytes`, in large pages where the system has them; false when memory
    // is exhausted.
    bool Reservar(std::size_t n) {
        char* bloco = static_cast<char*>(plataforma::ReservarMemoriaGrande(n));
        if (bloco == nullptr) return false;
        bytes = std::shared_ptr<char[]>(bloco, plataforma::LiberarMemoria{});
        tamanho = n;
        return true;
    }

    std::string_view Bytes() const { return {mapa ? mapa.Dados() : bytes.get(), tamanho}; }
};

class TabelaDbf {
  public:
    // Opens a version 0x03 table, or a version 0x83 table with the .DBT beside it (same base
    // name, extension found without regard to letter case). The .DBT is needed, and opened, only
    // when the table has memo fields. Anything but a regular file is refused without waiting on
    // it (a FIFO, a device); a file that shrinks while it is read is an error. Throws ErroTabela.
    static TabelaDbf Abrir(const std::filesystem::path& dbf);
    // The same from bytes already in memory, which are copied: `nome` stands for the file in
    // messages and Caminho() ("RIREGI.DBF"); `dbt` holds the memo file's bytes, when there is
    // one. Throws ErroTabela as Abrir does.
    static TabelaDbf DeMemoria(std::string_view nome, std::string_view dbf,
                               std::optional<std::string_view> dbt = std::nullopt);
    // The same from a file's bytes read already, which the table takes over: `dbf` is the file
    // they were read from (its name in messages, Caminho()), `dbt` the memo file's bytes, when
    // there is one; they are kept only when the table has memo fields.
    static TabelaDbf DeConteudo(const std::filesystem::path& dbf, ConteudoArquivo bytes,
                                std::optional<ConteudoArquivo> dbt = std::nullopt);
    // The header of a table whose rows are read apart, a stretch at a time (as CopiasTrabalho
    // reads a large table while its copy is made): `inicio` holds the file's first bytes, the
    // header at least, `tamanho` is the whole file's, `dbt` the memo file's bytes, when there is
    // one. Checks what Abrir checks; keeps no row (LinhasVisiveis is empty): Janela reads them.
    static TabelaDbf Cabecalho(const std::filesystem::path& dbf, std::string_view inicio,
                               std::uint64_t tamanho, std::optional<ConteudoArquivo> dbt);
    // Rows `primeira` onwards of this table, as a table of their own: `linhas` holds whole rows,
    // read in place (they must outlive the window), with this table's fields and memo file. Rows
    // keep their numbers in the file, in LinhasVisiveis and in messages alike.
    TabelaDbf Janela(std::string_view linhas, std::size_t primeira) const;
    // A pass over a table too large to hold: its header, as a window without rows, then every
    // row once, in file order, in windows, to `ler`. The file is read `trecho` bytes at a time
    // on a second thread while `ler` goes over the stretch before, into three buffers used over
    // and over: the pass holds three stretches however large the table, and costs little more
    // than reading the file once. The .DBT is read whole, as Abrir reads it. Throws ErroTabela
    // as Abrir does, and whatever `ler` throws.
    static void Percorrer(const std::filesystem::path& dbf, std::size_t trecho,
                          const std::function<void(const TabelaDbf&)>& ler);

    TabelaDbf(TabelaDbf&&) noexcept;
    TabelaDbf& operator=(TabelaDbf&&) noexcept;
    ~TabelaDbf();

    const std::filesystem::path& Caminho() const;
    std::uint8_t Versao() const;
    const std::vector<CampoDbf>& Campos() const;

    // The first field of that name, letter case ignored; empty when the table has none.
    std::optional<std::size_t> Campo(std::string_view nome) const;
    // As Campo, but a missing field is an ErroTabela naming the field and the file.
    std::size_t CampoObrigatorio(std::string_view nome) const;

    // Where row 0 begins in the file, and each row's length (deletion flag included).
    std::size_t TamanhoCabecalho() const { return cabecalho_; }
    std::size_t TamanhoLinha() const { return tamanhoLinha_; }
    // Rows as the header counts them, deleted ones included.
    std::size_t TotalLinhas() const;
    bool Excluida(std::size_t linha) const;
    // Physical row numbers of the visible rows, in file order (a window's own).
    std::span<const std::uint32_t> LinhasVisiveis() const { return visiveis_; }

    // The field's stored bytes (a memo field gives its block number text). Inline and unchecked:
    // the hot path of every index build and of the assembly; `linha` is a physical row number
    // the table holds (below TotalLinhas(), within a window's rows) and `campo` an index into
    // Campos(). The other readers check both (std::out_of_range).
    std::string_view Bruto(std::size_t linha, std::size_t campo) const {
        const CampoDbf& c = campos_[campo];
        return {dados_ + (linha - primeira_) * tamanhoLinha_ + c.deslocamento, c.tamanho};
    }
    // Text as a program reads it: stored bytes, or the memo's text for a memo field.
    std::string LerTexto(std::size_t linha, std::size_t campo) const;
    // Blank date: empty. A date that is not a real day: ErroTabela.
    std::optional<Data> LerData(std::size_t linha, std::size_t campo) const;
    // Blank number: empty. A text that is no number: ErroTabela.
    std::optional<Decimal> LerNumero(std::size_t linha, std::size_t campo) const;
    // As LerNumero, rounded half to even; a value outside 32 bits is an ErroTabela.
    std::optional<std::int32_t> LerInteiro(std::size_t linha, std::size_t campo) const;
    // The memo's text up to its first 0x1A (or the end of the .DBT); empty for a blank block
    // number or block 0 (the .DBT's own header). A block outside the .DBT, a block number that is
    // not digits, or a field that is no memo: ErroTabela.
    std::string LerMemo(std::size_t linha, std::size_t campo) const;

  private:
    struct Arquivos;  // the .DBF's and .DBT's bytes, owned; shared with the table's windows
    TabelaDbf() = default;
    // The memo file a table whose header is in `inicio` needs, read whole; none when it has no
    // memo field.
    static std::optional<ConteudoArquivo> LerMemoDe(const std::filesystem::path& dbf,
                                                    std::string_view inicio, std::uint64_t tamanho);
    // The header from `cabecalho` (the file's first bytes, `tamanho` in all); no row held yet.
    static TabelaDbf Montar(const std::filesystem::path& caminho, std::string_view cabecalho,
                            std::uint64_t tamanho, std::shared_ptr<Arquivos> arquivos);
    // The rows of the whole file, in arquivos_'s .DBF bytes.
    void LerLinhasDoArquivo();
    // The memo file, when the table has memo fields.
    void DefinirMemo(std::optional<ConteudoArquivo> dbt);
    bool TemMemo() const;
    [[noreturn]] void FaltaMemo() const;
    void ListarVisiveis();
    bool Tem(std::size_t linha) const { return linha - primeira_ < linhasLidas_; }

    std::shared_ptr<Arquivos> arquivos_;
    std::filesystem::path caminho_;
    std::string nome_;  // the file's name in messages (Windows-1252)
    std::vector<CampoDbf> campos_;
    std::vector<std::uint32_t, plataforma::EmPaginasGrandes<std::uint32_t>> visiveis_;
    const char* dados_ = nullptr;  // row `primeira_`
    std::size_t primeira_ = 0;     // the first row held: 0 but in a window
    std::size_t linhasLidas_ = 0;  // rows held from primeira_ on
    std::size_t tamanhoLinha_ = 0;
    std::size_t cabecalho_ = 0;  // the header's length, where row 0 begins
    std::size_t totalLinhas_ = 0;
    std::uint8_t versao_ = 0;
};

// Cuts a table's bytes, arriving in file order a stretch at a time, into windows of whole rows
// for `ler`: the header first, as a window without rows, then every row once; a row split
// between two stretches is carried over and handed on as a window of its own. The first stretch
// must hold the header whole (any stretch longer than the largest header, 65,535 bytes, does).
class CortadorLinhas {
  public:
    // The smallest stretch that always holds the header whole.
    static constexpr std::size_t kMenorTrecho = std::size_t{64} << 10;
    using Leitor = std::function<void(const TabelaDbf&)>;
    // `dbf` names the table in messages; `dbt` holds its memo file's bytes, when there is one.
    CortadorLinhas(std::filesystem::path dbf, std::optional<ConteudoArquivo> dbt, Leitor ler)
        : dbf_(std::move(dbf)), dbt_(std::move(dbt)), ler_(std::move(ler)) {}
    // Bytes `desde` onwards of the .DBF, `tamanho` bytes in all. Throws ErroTabela for a damaged
    // header, and whatever `ler` throws.
    void Receber(std::string_view trecho, std::uint64_t desde, std::uint64_t tamanho);
    // The header, handed over once the first stretch came (no stretch takes it afterwards).
    std::optional<TabelaDbf> TirarCabecalho() { return std::exchange(cabecalho_, std::nullopt); }

  private:
    std::filesystem::path dbf_;
    std::optional<ConteudoArquivo> dbt_;
    Leitor ler_;
    std::optional<TabelaDbf> cabecalho_;
    std::size_t proxima_ = 0;  // the next row
    std::string resto_;        // the first bytes of row `proxima_`, when it began in a stretch
};

}  // namespace tracora
