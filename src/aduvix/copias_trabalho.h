// The working copies of the Aduvix tables: the program never reads the broker's files in place;
// each transfer copies the eleven tables into the working folder, checks, opens, closes and
// deletes the copies.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aduvix/tabela_dbf.h"
#include "common/observador.h"
#include "common/pasta_trabalho.h"
#include "common/texto.h"
#include "settings/configuracoes.h"

namespace tracora {

// The tables, in the order every routine works on them; the index is the table's number.
inline constexpr std::array<std::string_view, 11> TabelasAduvix = {
    "CONFCEX", "RIREGI", "RIREG4", "RIIMPO", "RIDECL", "RIFABR",
    "RIADIC",  "RIARZE", "RIEMBA", "RIFRSE", "RINMRO"};
enum class Tabela {
    CONFCEX,
    RIREGI,
    RIREG4,
    RIIMPO,
    RIDECL,
    RIFABR,
    RIADIC,
    RIARZE,
    RIEMBA,
    RIFRSE,
    RINMRO
};

// The largest stretch a working copy is read and written in: large enough that a stretch costs
// far more than handing it over, small enough that the writing of a large table starts soon after
// its reading. The tables read a stretch at a time take kBlocosTrecho stretches, each an eighth
// of the largest of those tables where that is less.
inline constexpr std::size_t kTrechoCopia = std::size_t{16} << 20;
inline constexpr std::size_t kBlocosTrecho = 4;

// A table file that could not be copied or opened, for the log and the outcome label.
struct FalhaTabela {
    std::string arquivo;  // "RIREGI.DBT"; empty when the working folder or the Aduvix folder failed
    std::string motivo;   // what failed and why, naming the file or the folder (Windows-1252)
};

class CopiasTrabalho {
  public:
    // `pastaDados` holds the working folder; the Aduvix folder is read from the live settings at
    // every step, so an edit takes effect at the next transfer, saved or not.
    CopiasTrabalho(std::filesystem::path pastaDados, const ConfiguracoesAtuais& ajustes,
                   Observador& observador);

    const std::filesystem::path& PastaTrabalho() const { return pastaTrabalho_; }

    // Closes every table and deletes the copies and the support archives.
    void LimparArquivosTemporarios();
    // The tables are copied in the files' order, except that RINMRO comes before RIFRSE.
    // `copiada`, when given, hears of each table whose files are read, in order, so that work
    // on it can start while the others are copied (its copy may still be being written; should
    // that fail, so does this call). Every copy is checked: false when one failed (FalhasCopia
    // says which and why, in the files' order; a failed copy is removed). A file the Aduvix
    // folder lacks is no failure here: VerificarTabelas finds the gap. A failure of the working
    // folder (a full disk) ends the copying; one of an Aduvix file does not. Every copy is
    // complete when this returns.
    // Each table is opened from the bytes its copy was written from (Lida), so that neither
    // AbrirTabelas nor an early load reads it again. FecharTabelas and LimparArquivosTemporarios
    // let them go.
    // A table given a reader in `leitores` is read a stretch at a time instead, and its bytes not
    // kept: the reader gets the rows of each stretch (a window of the table, TabelaDbf::Janela,
    // the first one without rows), in file order, on a thread of its own, and the table opens
    // with its header alone (TabelaDbf::Cabecalho). Where the memory for the stretches cannot be
    // had, or AbrirTabelas opens the table from its copy, the reader gets the whole table in one
    // window. An error the reader raises is the table's: it does not open, and says why. The
    // readers are kept until AbrirTabelas has given them their tables.
    using LeitorLinhas = std::function<void(const TabelaDbf& janela)>;
    bool CopiarTabelas(const std::function<void(Tabela)>& copiada = {},
                       std::vector<std::pair<Tabela, LeitorLinhas>> leitores = {});
    // The largest stretch a table read with a reader comes in: 16 MiB, at least 64 KiB (the
    // longest header). Smaller ones are for tests, whose tables are small.
    void DefinirTrecho(std::size_t bytes) { trecho_ = std::max(bytes, CortadorLinhas::kMenorTrecho); }
    // The table opened from its copy's bytes as CopiarTabelas read them; empty when it was not
    // copied in full or did not open (AbrirTabelas then says why).
    std::shared_ptr<const TabelaDbf> Lida(Tabela tabela) const {
        return lidas_[static_cast<std::size_t>(tabela)].tabela;
    }
    const std::vector<FalhaTabela>& FalhasCopia() const { return falhasCopia_; }
    // False at the first table whose working .DBF is missing; Ausente() then names it.
    bool VerificarTabelas();
    const std::string& Ausente() const { return ausente_; }
    bool AbrirTabelas();
    void FecharTabelas();

    // An open table; a closed one is an error naming it.
    const TabelaDbf& Aberta(Tabela tabela) const;
    // Where the working copy of a table's .DBF is.
    std::filesystem::path Copia(Tabela tabela) const {
        return CopiaDe(static_cast<std::size_t>(tabela), ".DBF");
    }
    // Why each table failed to open at the last AbrirTabelas, for support.
    const std::vector<std::string>& MotivosFalha() const { return motivos_; }
    // The same with the name of each table's file.
    const std::vector<FalhaTabela>& FalhasAbertura() const { return falhasAbertura_; }

  private:
    void AtualizarCaminhos();
    std::filesystem::path CopiaDe(std::size_t tabela, std::string_view extensao) const;

    std::filesystem::path pastaTrabalho_;
    std::filesystem::path caminhoAduvix_;  // CaminhoAduvix
    const ConfiguracoesAtuais& ajustes_;
    Observador& observador_;
    // A table opened while it was copied, or why it did not open.
    struct TabelaLida {
        std::shared_ptr<const TabelaDbf> tabela;
        std::optional<std::string> erro;
        std::optional<std::uint64_t> tamanho;  // of the .DBF copy when it was read
        bool emTrechos = false;                // read a stretch at a time: the header alone
        bool lidaPeloLeitor = false;           // its reader has had its rows
    };
    std::array<TabelaLida, TabelasAduvix.size()> lidas_;
    std::array<LeitorLinhas, TabelasAduvix.size()> leitores_;
    std::size_t trecho_ = kTrechoCopia;
    std::array<std::shared_ptr<const TabelaDbf>, TabelasAduvix.size()> abertas_;
    std::vector<std::string> motivos_;
    std::vector<FalhaTabela> falhasCopia_, falhasAbertura_;
    std::string ausente_;
};

}  // namespace tracora
