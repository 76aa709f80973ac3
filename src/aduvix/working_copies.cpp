/*
 * Keeps working copies of the Aduvix tables in a folder of its own and opens the tables from
 * there. Cleaning comes first, then copying, checking and opening; Aberta then hands out the
 * tables held in abertas_. Cleaning must precede copying because the check only looks for
 * existence and would accept a copy left by an earlier pass. A file that fails to copy raises no
 * error at that point, so the check and the opening are where failures come to light.
 */
#include "aduvix/working_copies.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <system_error>

namespace tracora {

namespace fs = std::filesystem;

namespace {

// Indexed by rule number minus one: rule 4 reads index 3, DT_CARREG. Rules 2 and 3 share
// DT_FATURA.
constexpr std::array<std::string_view, 6> kCamposRegra = {"DT_DESEMB", "DT_FATURA", "DT_FATURA",
                                                          "DT_CARREG", "DATA_DI",   "ENTR_MERC"};

// Changes ASCII letters only, whatever the locale; accented bytes pass through unchanged.
std::string Maiusculas(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// The Aduvix folder's files by upper-case name: a folder copied from Windows may hold riregi.dbf.
// An exact match wins over one that differs in case.
std::map<std::string, fs::path> ArquivosPorNome(const fs::path& pasta) {
    std::map<std::string, fs::path> porNome;
    if (pasta.empty())
        return porNome;  // an empty folder setting names no folder, not the current one
    std::error_code ec;
    // The error_code overloads keep a folder that cannot be listed from throwing: the loop ends
    // and the map holds what was found so far, possibly nothing.
    for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
        const std::string nome = it->path().filename().string();
        const std::string chave = Maiusculas(nome);
        fs::path& escolhido = porNome[chave];
        // Among names differing only in case, the exact upper-case one wins, otherwise the
        // smallest in byte order, so the listing order does not matter. With riregi.dbf and
        // Riregi.dbf, the second is kept, since 'R' sorts before 'r'.
        const bool escolhidoExato = !escolhido.empty() && escolhido.filename() == chave;
        if (escolhido.empty() || nome == chave ||
            (!escolhidoExato && nome < escolhido.filename().string()))
            escolhido = it->path();
    }
    return porNome;
}

}  // namespace

std::optional<std::string_view> CampoDaRegra(std::int64_t riContrfo) {
    // The range is checked before the cast, so 0, 7 or a negative number gives no field instead of
    // an index outside the array.
    if (riContrfo < 1 || riContrfo > 6) return std::nullopt;
    return kCamposRegra[static_cast<std::size_t>(riContrfo - 1)];
}

std::optional<std::string_view> NomeDaRegra(std::int64_t riContrfo) {
    if (riContrfo < 1 || riContrfo > 6) return std::nullopt;
    return RegrasPermanencia[static_cast<std::size_t>(riContrfo - 1)];
}

CopiasTrabalho::CopiasTrabalho(fs::path pastaDados, const Ajustes& ajustes, Observador& observador)
    : pastaTrabalho_(std::move(pastaDados) / kPastaTrabalho),
      ajustes_(ajustes),
      observador_(observador) {}

// Reads the setting afresh for each copy, so a changed folder counts from the next CopiarTabelas
// on.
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
        fs::remove(pastaTrabalho_ / kArquivoSuporte, ignorado);
        observador_.DefinirPosicao(Medidor::Copia, static_cast<std::int64_t>(i + 1));
    }
    observador_.DefinirRotulo(Rotulo::Arquivos, "Limpeza concluída"_cp);
    observador_.DefinirPosicao(Medidor::Copia, 0);
}

void CopiasTrabalho::CopiarTabelas(const std::function<void(Tabela)>& copiada) {
    // A folder that cannot be made fails every copy, and VerificarTabelas tells the user.
    std::error_code semPasta;
    fs::create_directories(pastaTrabalho_, semPasta);
    observador_.DefinirRotulo(Rotulo::Arquivos, "Atualizando informações, aguarde..."_cp);
    observador_.DefinirPosicao(Medidor::Copia, 0);
    observador_.DefinirMaximo(Medidor::Copia, TabelasAduvix.size());
    AtualizarCaminhos();
    const auto arquivos = ArquivosPorNome(caminhoAduvix_);
    for (std::size_t i = 0; i < TabelasAduvix.size(); ++i) {
        for (const std::string_view extensao : {".DBF", ".DBT"}) {
            const auto origem =
                arquivos.find(std::string(TabelasAduvix[i]) + std::string(extensao));
            if (origem == arquivos.end()) continue;  // missing: VerificarTabelas finds the gap
            std::error_code ignorado;
            fs::copy_file(origem->second, CopiaDe(i, extensao),
                          fs::copy_options::overwrite_existing, ignorado);
        }
        // Called once both files of the table were tried, even when one was missing or failed to
        // copy: the callback cannot take the copy for granted.
        if (copiada) copiada(static_cast<Tabela>(i));
        observador_.DefinirPosicao(Medidor::Copia, static_cast<std::int64_t>(i + 1));
    }
    observador_.DefinirRotulo(Rotulo::Arquivos, "Informações atualizadas"_cp);
}

bool CopiasTrabalho::VerificarTabelas() {
    for (std::size_t i = 0; i < TabelasAduvix.size(); ++i) {
        std::error_code ec;
        // Only the .DBF is required here; a missing .DBT matters just for tables with memo fields,
        // and Abrir reports it. An error while checking counts as missing.
        if (!fs::is_regular_file(CopiaDe(i, ".DBF"), ec)) return false;
    }
    return true;
}

bool CopiasTrabalho::AbrirTabelas() {
    std::string falhas;
    motivos_.clear();
    for (std::size_t i = 0; i < TabelasAduvix.size(); ++i) {
        try {
            abertas_[i] = TabelaDbf::Abrir(CopiaDe(i, ".DBF"));
        } catch (const std::exception& erro) {
            // Empties the slot so that Aberta throws instead of returning a table from an earlier
            // opening. The loop goes on, so one message names every table that failed, and those
            // that opened stay open.
            abertas_[i].reset();
            falhas += std::string(TabelasAduvix[i]) + ".DBF\r";
            motivos_.push_back(erro.what());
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

// The reference points into abertas_: it holds only until FecharTabelas or the next AbrirTabelas.
const TabelaDbf& CopiasTrabalho::Aberta(Tabela tabela) const {
    const auto i = static_cast<std::size_t>(tabela);
    if (!abertas_[i])
        throw std::runtime_error(std::string(TabelasAduvix[i]) +
                                 std::string(".DBF não está aberta."_cp));
    return *abertas_[i];
}

}  // namespace tracora
