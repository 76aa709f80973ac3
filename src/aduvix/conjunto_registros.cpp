/*
 * Stores records as fixed-width rows of cells and describes the columns of the two sets built on
 * them. A schema maps field names to column indexes. The base set appends rows with Novo and
 * empties itself while keeping its memory, so it tracks which cells may hold old contents. The
 * temporary set groups its rows by importer on first demand, and Filtrar walks only the importer's
 * group. Gravar and Esvaziar drop that grouping by clearing an atomic flag. The Tracora set yields
 * a sorted order without moving its rows.
 */
#include "aduvix/conjunto_registros.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>

#include "common/texto.h"

namespace tracora {

namespace {

DefinicaoCampo T(std::string nome, std::uint16_t tamanho) {
    return {std::move(nome), TipoCampo::Texto, tamanho};
}
DefinicaoCampo D(std::string nome) {
    return {std::move(nome), TipoCampo::Data, 0};
}
DefinicaoCampo N(std::string nome) {
    return {std::move(nome), TipoCampo::Decimal, 0};
}
DefinicaoCampo I(std::string nome) {
    return {std::move(nome), TipoCampo::Inteiro, 0};
}

// Slot names count from 1 without padding: raiz "OBS" with 3 slots gives OBS1, OBS2, OBS3.
void Grupo(std::vector<DefinicaoCampo>& campos, const std::string& raiz, int slots,
           std::uint16_t tamanho) {
    for (int n = 1; n <= slots; ++n) campos.push_back(T(raiz + std::to_string(n), tamanho));
}

}  // namespace

Esquema::Esquema(std::vector<DefinicaoCampo> campos) : campos_(std::move(campos)) {
    for (std::size_t i = 0; i < campos_.size(); ++i) {
        porNome_.emplace(campos_[i].nome, i);
    }
}

// Builds a std::string on each call, so loops over records should keep the index, as the constants
// further down do.
std::optional<std::size_t> Esquema::Procurar(std::string_view nome) const {
    const auto it = porNome_.find(std::string(nome));
    if (it == porNome_.end()) return std::nullopt;
    return it->second;
}

std::size_t Esquema::Indice(std::string_view nome) const {
    if (const auto i = Procurar(nome)) return *i;
    throw std::runtime_error(std::string("Campo ") + std::string(nome) +
                             std::string(" não encontrado no registro."_cp));
}

// A field's index is its position in this list. The indexes of the two schemas are not
// interchangeable: 5 is DT_DESEMB here but DATA in EsquemaTracora.
const Esquema& EsquemaTemporario() {
    static const Esquema esquema({
        T("REGISTRO", 12),  T("REFERENCIA", 50), T("IMPORTADOR", 6), T("CONSIG", 6),
        T("TIPODECL", 2),   D("DT_DESEMB"),      D("DATA"),          D("CHEGADA"),
        T("VIA_TRANSP", 2), T("ARMAZEM", 3),     N("FOB_REAL"),      N("FOB_US"),
        N("FRT_REAL"),      N("FRT_US"),         N("SEG_REAL"),      N("SEG_US"),
        N("CIF_REAL"),      N("CIF_US"),         T("CODVEIC", 4),    T("TIPO_DOCS", 2),
        T("NUMERO", 18),    T("HOUSE", 18),      D("EMISSAO"),       T("NR_DTA", 13),
        D("DATA_DTA"),      T("NUMER_PED", 30),  D("NUMER_SOL"),     D("NUMER_REC"),
        T("TIPO_ARM", 1),   T("NR_DI", 12),      D("DATA_DI"),       T("DESCRMERC", 30),
        D("VCTO_ARM"),      T("POS_NAVIO", 1),   T("PER_ARM", 3),    D("DT_CARREG"),
        I("QT_CARREG"),     D("DT_DESC1"),       D("DT_DESC2"),      D("DT_DESC3"),
        D("DT_DESC4"),      I("QT_DESC1"),       I("QT_DESC2"),      I("QT_DESC3"),
        I("QT_DESC4"),      T("PERDTO", 5),      T("CANAL", 1),      D("DEMURRAGE"),
        D("DT_LIBER"),      D("RECEBTO"),        D("DT_FATURA"),     I("NR_FATURA"),
        N("TAXA_DOLAR"),    T("VEICULO", 30),    D("ENTR_MERC"),
    });
    return esquema;
}

// Shared names may differ in width from EsquemaTemporario: TIPODECL has 63 here against 2,
// NUMER_PED 27 against 30. The numbered groups are appended by a lambda so that the static is
// still built once, complete.
const Esquema& EsquemaTracora() {
    static const Esquema esquema([] {
        std::vector<DefinicaoCampo> c = {
            T("REGISTRO", 12),   T("REFERENCIA", 50), T("IMPORTADOR", 6),  T("NOMEIMPORTADOR", 60),
            T("TIPODECL", 63),   D("DATA"),           D("CHEGADA"),        T("VIA_TRANSP", 2),
            T("ARMAZEM", 64),    N("FOB_REAL"),       N("FOB_US"),         N("FRT_REAL"),
            N("FRT_US"),         N("SEG_REAL"),       N("SEG_US"),         N("CIF_REAL"),
            N("CIF_US"),         T("CODVEIC", 4),     T("VEICULO", 30),    T("TIPO_DOCS", 2),
            T("NUMERO", 18),     T("HOUSE", 18),      D("EMISSAO"),        T("NR_DTA", 13),
            D("DATA_DTA"),       D("DT_DESEMB"),      T("NUMER_PED", 27),  D("NUMER_SOL"),
            D("NUMER_REC"),      T("TIPO_ARM", 1),    T("NR_DI", 12),      D("DATA_DI"),
            T("DESCRMERC", 30),  D("VCTO_ARM"),       T("POS_NAVIO", 1),   T("PER_ARM", 3),
            D("DT_CARREG"),      I("QT_CARREG"),      D("DT_DESC1"),       D("DT_DESC2"),
            D("DT_DESC3"),       D("DT_DESC4"),       I("QT_DESC1"),       I("QT_DESC2"),
            I("QT_DESC3"),       I("QT_DESC4"),       T("PERDTO", 5),      T("CANAL", 1),
            D("DEMURRAGE"),      D("DT_LIBER"),       D("RECEBTO"),        D("DT_FATURA"),
            I("NR_FATURA"),      N("TAXA_DOLAR"),     T("EXPORTADOR", 15), T("TIPO_ARZE", 15),
            I("QTDE_EMBALAGEM"), T("EMBALAGEM", 60),  I("ULT_DESP"),
        };
        Grupo(c, "DESPESA", kSlotsDespesa, 150);
        c.push_back(I("ULT_OBS"));
        Grupo(c, "OBS", kSlotsObs, 65);
        c.push_back(I("ULTFRASE"));
        Grupo(c, "FRASE", kSlotsFrase, 150);
        return c;
    }());
    return esquema;
}

// --- ConjuntoRegistros ---------------------------------------------------------------------

void ConjuntoRegistros::Esvaziar() {
    // usadasAte_ is left alone on purpose: the cleared cells stay in the block with their old
    // contents, and Novo needs the mark to know it must zero them.
    total_ = 0;
    celulas_.clear();
    textos_.clear();
    decimais_.clear();
}

void ConjuntoRegistros::Reservar(std::size_t registros, std::size_t bytesTexto) {
    const std::size_t capacidade = celulas_.capacity();
    celulas_.reserve(registros * largura_);
    if (celulas_.capacity() != capacidade) usadasAte_ = celulas_.size();  // a new, zeroed block
    textos_.reserve(bytesTexto);
}

// Returns the new record's number, with all its cells zero. usadasAte_ marks the end of the cells
// that may have been written in the current block; beyond it they are still zero. With 10 cells
// per record, three records put it at 30; after DescartarUltimo the next Novo starts at 20 and
// zeroes cells 20 to 29. A fourth record in the same block starts at 30 and needs no clearing.
std::size_t ConjuntoRegistros::Novo() {
    const std::size_t inicio = celulas_.size(), fim = inicio + largura_;
    const std::size_t capacidade = celulas_.capacity();
    celulas_.resize(fim);
    if (celulas_.capacity() != capacidade) usadasAte_ = inicio;  // a new, zeroed block
    if (inicio < usadasAte_)
        std::memset(static_cast<void*>(celulas_.data() + inicio), 0,
                    (std::min(fim, usadasAte_) - inicio) * sizeof(Cel));
    usadasAte_ = std::max(usadasAte_, fim);
    return total_++;
}

// Does nothing on an empty set. Only the cells go: text and decimals already stored for the record
// stay until Esvaziar.
void ConjuntoRegistros::DescartarUltimo() {
    if (total_ == 0) return;
    --total_;
    celulas_.resize(total_ * largura_);
}

// Trims without touching the stored bytes: the cell's offset moves past the leading blanks and its
// length shrinks. " 12 " at offset 100 becomes offset 101, length 2.
void ConjuntoRegistros::ApararTexto(std::size_t reg, std::size_t campo) {
    const std::string_view texto = LerTexto(reg, campo);
    const std::string_view aparado = Aparar(texto);
    Cel& c = Celula(reg, campo);
    c.valor += static_cast<std::uint32_t>(aparado.data() - texto.data());
    c.tamanho = static_cast<std::uint16_t>(aparado.size());
}

// --- ConjuntoTemporario --------------------------------------------------------------------

namespace {
// Resolved once, during static initialization; a name missing from the schema would make Indice
// throw there and end the program.
const std::size_t kRegistroTemp = EsquemaTemporario().Indice("REGISTRO");
const std::size_t kImportadorTemp = EsquemaTemporario().Indice("IMPORTADOR");
const std::size_t kConsigTemp = EsquemaTemporario().Indice("CONSIG");
}  // namespace

void ConjuntoTemporario::Gravar(std::size_t reg) {
    // cdsTemporarioBeforePost: the keys are compared trimmed everywhere downstream.
    ApararTexto(reg, kRegistroTemp);
    ApararTexto(reg, kImportadorTemp);
    // The importer may have changed, so the grouping is stale; the next Filtrar rebuilds it.
    indexado_.store(false, std::memory_order_relaxed);
}

void ConjuntoTemporario::Esvaziar() {
    ConjuntoRegistros::Esvaziar();
    porImportador_.Limpar();
    indexado_.store(false, std::memory_order_relaxed);
}

// Groups the records by importer in two passes: count each list, then place the records. Importers
// A, B, A give listaDe 0, 1, 0, totals 2 and 1, starts 0 and 2, and registros_ 2, 0, 1. The mutex
// lets concurrent callers in one at a time, and the second finds the flag set and returns.
void ConjuntoTemporario::Indexar() const {
    const std::lock_guard trava(indexacao_);
    if (indexado_.load(std::memory_order_relaxed)) return;
    porImportador_.Limpar();
    listas_.clear();
    std::vector<std::uint32_t, plataforma::EmPaginasGrandes<std::uint32_t>> listaDe(Total());
    for (std::size_t i = 0; i < Total(); ++i) {
        const auto [lista, nova] = porImportador_.Inserir(
            LerTexto(i, kImportadorTemp), static_cast<std::uint32_t>(listas_.size()));
        // The value offered to the map was the next list number, so a new key must add its list at
        // once to keep both in step.
        if (nova) listas_.emplace_back(0, 0);
        listaDe[i] = *lista;
        ++listas_[*lista].second;
    }
    std::uint32_t inicio = 0;
    for (auto& [comeco, total] : listas_) {
        comeco = inicio;
        inicio += total;
        // Zeroed to serve as the fill position in the next loop, which brings it back to the same
        // count.
        total = 0;
    }
    // Walked in the set's order (newest first), so that each list is already in that order.
    registros_.resize(Total());
    for (std::size_t i = Total(); i-- > 0;) {
        auto& [comeco, total] = listas_[listaDe[i]];
        registros_[comeco + total++] = static_cast<std::uint32_t>(i);
    }
    // Set last, with release: a thread whose acquire load in Filtrar sees true also sees the
    // finished lists, without taking the mutex.
    indexado_.store(true, std::memory_order_release);
}

// Gives one record the same test Filtrar applies; an empty importer matches nothing, not
// everything. The filter's importer must come trimmed, since Gravar trims the stored one.
bool ConjuntoTemporario::Passa(std::size_t reg, const FiltroProcessos& f) const {
    if (f.importador.empty() || LerTexto(reg, kImportadorTemp) != f.importador) return false;
    return PassaConsignatarioEPermanencia(reg, f);
}

bool ConjuntoTemporario::PassaConsignatarioEPermanencia(std::size_t reg,
                                                        const FiltroProcessos& f) const {
    // Without a consignee in the filter, any record passes this check.
    if (f.consignatario && LerTexto(reg, kConsigTemp) != *f.consignatario) return false;
    const std::optional<Data> data = LerData(reg, f.campoPermanencia);
    // A record with no date in the chosen field passes, and so does one dated exactly on the
    // cut-off.
    return !data || *data >= f.corte;
}

// Returns record numbers from the highest down, the order Indexar left in the list. An empty or
// unknown importer gives an empty result.
std::vector<std::uint32_t> ConjuntoTemporario::Filtrar(const FiltroProcessos& filtro) const {
    std::vector<std::uint32_t> selecionados;
    if (filtro.importador.empty()) return selecionados;
    if (!indexado_.load(std::memory_order_acquire)) Indexar();
    const std::uint32_t* lista = porImportador_.Achar(filtro.importador);
    if (!lista) return selecionados;
    const auto [comeco, total] = listas_[*lista];
    for (std::uint32_t i = comeco; i < comeco + total; ++i)
        if (PassaConsignatarioEPermanencia(registros_[i], filtro))
            selecionados.push_back(registros_[i]);
    return selecionados;
}

// --- ConjuntoTracora -----------------------------------------------------------------------

void ConjuntoTracora::AcrescentarMarcador() {
    // Every other field of the marker record stays zero, as Novo leaves it.
    DefinirTexto(Novo(), EsquemaTracora().Indice("REGISTRO"), kMarcador);
}

// Returns record numbers sorted by REGISTRO. The comparison is by bytes, not by numeric value, so
// "10" comes before "9". The stable sort keeps records with equal REGISTRO in the order they were
// added.
std::vector<std::uint32_t> ConjuntoTracora::Ordem() const {
    static const std::size_t kRegistro = EsquemaTracora().Indice("REGISTRO");
    std::vector<std::uint32_t> ordem(Total());
    std::iota(ordem.begin(), ordem.end(), 0u);
    std::stable_sort(ordem.begin(), ordem.end(), [this](std::uint32_t a, std::uint32_t b) {
        return LerTexto(a, kRegistro) < LerTexto(b, kRegistro);
    });
    return ordem;
}

}  // namespace tracora
