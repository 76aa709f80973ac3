/*
 * Turns the RINMRO and RIFRSE rows of a process into the expense, observation and phrase groups of
 * its tracking record. The two step classes find their source fields once, when built, and then
 * copy one row at a time into a record. GruposProntos runs those same steps over whole tables:
 * each window of rows goes through Ler, which fills a scratch record, has the writer turn it into
 * text and files that text under the process number. Lookups then return views into the stored
 * blocks, so they stay usable only while the GruposProntos object lives. Windows must be read
 * before the lookups that depend on them.
 */
#include "aduvix/grupos_processo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/texto.h"

namespace tracora {

namespace {

const Esquema& Trk() {
    return EsquemaTracora();
}

// Slot n is written at the index of slot 1 plus n - 1, so the tracking schema has to keep each
// numbered family consecutive and in numeric order.
const std::size_t kTrkUltDesp = Trk().Indice("ULT_DESP"), kTrkDespesa1 = Trk().Indice("DESPESA1"),
                  kTrkUltObs = Trk().Indice("ULT_OBS"), kTrkObs1 = Trk().Indice("OBS1"),
                  kTrkUltFrase = Trk().Indice("ULTFRASE"), kTrkFrase1 = Trk().Indice("FRASE1");
// Initialised after kTrkDespesa1 because it uses it; constants of one source file are initialised
// in the order they are defined.
const std::size_t kLarguraDespesa = Trk()[kTrkDespesa1].tamanho;

// Fields named stem + n, compared exactly over the table's field list.
std::vector<std::optional<std::size_t>> Numerados(const TabelaDbf& t, std::string_view raiz,
                                                  int ate) {
    // An entry stays empty when the table has no field of that name, and the callers then skip the
    // slot instead of failing.
    std::vector<std::optional<std::size_t>> campos(static_cast<std::size_t>(ate));
    const auto& lista = t.Campos();
    for (int n = 1; n <= ate; ++n) {
        const std::string nome = std::string(raiz) + std::to_string(n);
        for (std::size_t i = 0; i < lista.size(); ++i)
            if (lista[i].nome == nome) {
                campos[static_cast<std::size_t>(n - 1)] = i;
                break;
            }
    }
    return campos;
}

constexpr std::size_t kBloco = std::size_t{2} << 20, kBlocoMenor = std::size_t{64} << 10;

}  // namespace

// For a memo field the view points into `memo`, so the next memo read with the same string
// invalidates it: callers store or copy the text first. For other fields `memo` is left untouched.
std::string_view LerCampo(const TabelaDbf& t, std::size_t linha, std::size_t campo,
                          std::string& memo) {
    if (t.Campos()[campo].tipo != 'M') return t.Bruto(linha, campo);
    memo = t.LerMemo(linha, campo);
    return memo;
}

std::int32_t LerContagem(const TabelaDbf& t, std::size_t linha, std::size_t campo) {
    return t.LerInteiro(linha, campo).value_or(0);
}

// Keeps the error's text instead of letting it out, so building a step never fails on a missing
// field; Exigir raises it again later.
CampoTabela CampoTabela::Procurar(const TabelaDbf& t, std::string_view nome) {
    CampoTabela campo;
    try {
        campo.indice = t.CampoObrigatorio(nome);
    } catch (const ErroTabela& e) {
        campo.erro = e.what();
    }
    return campo;
}

std::size_t CampoTabela::Exigir() const {
    if (!indice) throw ErroTabela(erro);
    return *indice;
}

// --- expenses, observations and phrases from a process's rows --------------------------------

PassoDespesas::PassoDespesas(const TabelaDbf& rinmro)
    : ultDesp_(CampoTabela::Procurar(rinmro, "ULT_DESP")),
      ultObs_(CampoTabela::Procurar(rinmro, "ULT_OBS")),
      despesas_(Numerados(rinmro, "DESPESA", kSlotsDespesa)),
      obs_(Numerados(rinmro, "OBS", kSlotsObs)) {}

// ULT_OBS is required only after the expenses are written, so an error here can leave the record
// half filled. Callers have to drop or empty the record when this throws.
void PassoDespesas::Montar(const TabelaDbf& rinmro, std::uint32_t linha, ConjuntoTracora& t,
                           std::size_t reg) const {
    std::string memo;
    const std::int32_t despesas = LerContagem(rinmro, linha, ultDesp_.Exigir());
    t.DefinirInteiro(reg, kTrkUltDesp, despesas);
    // Slots past the record's own are skipped; the count stays as read.
    for (int n = 1; n <= std::min<std::int32_t>(despesas, kSlotsDespesa); ++n) {
        // A count above the slots the source table really has is harmless to the loop: the slot
        // without a field is passed over and the next one is still tried.
        if (const auto campo = despesas_[static_cast<std::size_t>(n - 1)]) {
            // The cut to the slot's width comes before the replacement, which swaps one character
            // for another and so cannot change the length.
            Junta texto(kLarguraDespesa);
            texto << LerCampo(rinmro, linha, *campo, memo);
            texto.Substituir('\\', '|');
            t.DefinirTexto(reg, kTrkDespesa1 + static_cast<std::size_t>(n - 1), texto.Texto());
        }
    }
    const std::int32_t observacoes = LerContagem(rinmro, linha, ultObs_.Exigir());
    t.DefinirInteiro(reg, kTrkUltObs, observacoes);
    for (int n = 1; n <= std::min<std::int32_t>(observacoes, kSlotsObs); ++n)
        if (const auto campo = obs_[static_cast<std::size_t>(n - 1)])
            t.DefinirTexto(reg, kTrkObs1 + static_cast<std::size_t>(n - 1),
                           LerCampo(rinmro, linha, *campo, memo));
}

PassoFrases::PassoFrases(const TabelaDbf& rifrse)
    : ultFrase_(CampoTabela::Procurar(rifrse, "ULTFRASE")),
      frases_(Numerados(rifrse, "FRASE", kFrasesPreenchidas)) {}

void PassoFrases::Montar(const TabelaDbf& rifrse, std::uint32_t linha, ConjuntoTracora& t,
                         std::size_t reg) const {
    std::string memo;
    // Here the stored count is capped too, unlike the expense count: a row with ULTFRASE 73 is
    // recorded as 50 and fills at most 50 slots. A negative count is stored as read and fills
    // none.
    const std::int32_t frases =
        std::min<std::int32_t>(LerContagem(rifrse, linha, ultFrase_.Exigir()), kFrasesPreenchidas);
    t.DefinirInteiro(reg, kTrkUltFrase, frases);
    for (int n = 1; n <= frases; ++n)
        if (const auto campo = frases_[static_cast<std::size_t>(n - 1)])
            t.DefinirTexto(reg, kTrkFrase1 + static_cast<std::size_t>(n - 1),
                           LerCampo(rifrse, linha, *campo, memo));
}

// --- groups made ahead ---------------------------------------------------------------------

GruposProntos::GruposProntos(Escrita despesas, Escrita frases)
    : despesas_(std::move(despesas)), frases_(std::move(frases)) {}

template <class Passo>
GruposProntos::Parte<Passo>::Parte(Escrita escrita) : escrita_(std::move(escrita)) {
    // Writes an untouched record once, so that every process without a row can share this text.
    escrita_(registro_, registro_.Novo(), vazio_);
}

// Copies bytes to the end of the current block and returns a view of the copy. livre_ is the
// current block's whole size and usado_ the part taken, so their difference is the room left. With
// 100 bytes left, a text of 150 starts a new block and those 100 are never used; older blocks stay
// where they are, since earlier views point into them.
template <class Passo>
std::string_view GruposProntos::Parte<Passo>::Guardar(std::string_view bytes) {
    if (bytes.size() > livre_ - usado_) {
        // A large page at a time; short of memory for one, smaller blocks.
        livre_ = std::max(kBloco, bytes.size());
        char* bloco = static_cast<char*>(plataforma::ReservarMemoriaGrande(livre_));
        if (bloco == nullptr) {
            // The request itself can exceed the small block size, so the larger of the two is
            // asked for: a text of 70000 bytes gets 70000, not 65536.
            livre_ = std::max(kBlocoMenor, bytes.size());
            bloco = static_cast<char*>(std::malloc(livre_));
        }
        if (bloco == nullptr) throw std::bad_alloc();
        blocos_.emplace_back(bloco);
        usado_ = 0;
    }
    char* destino = blocos_.back().get() + usado_;
    if (!bytes.empty()) std::memcpy(destino, bytes.data(), bytes.size());
    usado_ += bytes.size();
    return {destino, bytes.size()};
}

template <class Passo>
void GruposProntos::Parte<Passo>::Ler(const TabelaDbf& janela) {
    if (!passo_) {
        // The first window: the header's fields. A table without its key field fails every
        // process's groups, as a lookup in it would.
        passo_.emplace(janela);
        chave_ = CampoTabela::Procurar(janela, "REGISTRO");
        // Sized from the first window only; if later windows bring more keys, the map grows by
        // itself.
        if (chave_->indice) porChave_.Reservar(janela.TotalLinhas());
    }
    // No row can be filed without the key field. Buscar answers every lookup with the saved error
    // instead.
    if (!chave_->indice) return;
    const std::size_t campo = *chave_->indice;
    const std::span<const std::uint32_t> linhas = janela.LinhasVisiveis();
    // The slots of the keys a few rows ahead start coming from memory while this row is written.
    constexpr std::size_t kAdiante = 8;
    const auto antecipar = [&](std::size_t i) {
        Antecipar(Aparar(janela.Bruto(linhas[i], campo)));
    };
    // The first eight rows are requested up front, and row i then requests row i + 8. With 20
    // rows, 0 to 7 are asked for here, row 0 asks for row 8, and row 11 asks for row 19, the last.
    for (std::size_t i = 0; i < std::min(kAdiante, linhas.size()); ++i) antecipar(i);
    for (std::size_t i = 0; i < linhas.size(); ++i) {
        if (i + kAdiante < linhas.size()) antecipar(i + kAdiante);
        const std::uint32_t linha = linhas[i];
        const std::string_view aparada = Aparar(janela.Bruto(linha, campo));
        if (!kFrases && aparada.empty()) continue;
        // Null when the key had a row before: the first row of a key counts.
        Grupo* grupo = NaChave(aparada, [&](std::string_view chave) -> Grupo* {
            const auto [novo, inserido] = porChave_.InserirGuardando(
                chave, Grupo{}, [&](std::string_view c) { return Guardar(c); });
            return inserido ? novo : nullptr;
        });
        // The pointer is valid only until the next insertion into the map. Nothing is inserted
        // between here and the writes to *grupo below, and that has to stay so.
        if (!grupo) continue;
        // Emptying first removes whatever the previous row stored, including a record left half
        // filled by an error.
        registro_.Esvaziar();
        const std::size_t reg = registro_.Novo();
        try {
            passo_->Montar(janela, linha, registro_, reg);
            texto_.clear();
            escrita_(registro_, reg, texto_);
            // texto_ is reused for the next row, so the group must view a stored copy, not the
            // scratch string.
            grupo->texto = Guardar(texto_);
        } catch (const ErroTabela& e) {
            // The error belongs to this process alone and the loop goes on. The key stays taken,
            // so a later row with the same number does not replace the failed one. A deque keeps
            // the addresses of its elements when it grows at the end, which the stored pointer
            // relies on.
            erros_.emplace_back(e.what());
            grupo->erro = &erros_.back();
        }
    }
}

template <class Passo>
GruposProntos::Grupo GruposProntos::Parte<Passo>::Buscar(std::string_view registro) const {
    // chave_ is unset until a first window is read; until then lookups fall through and give the
    // groups of an empty record.
    if (chave_ && !chave_->indice) return {{}, &chave_->erro};
    if (!kFrases && registro.empty()) return {vazio_};
    return NaChave(registro, [&](std::string_view chave) {
        const Grupo* g = porChave_.Achar(chave);
        return g ? *g : Grupo{vazio_};
    });
}

template <class Passo>
void GruposProntos::Parte<Passo>::Antecipar(std::string_view registro) const {
    NaChave(registro, [&](std::string_view chave) {
        porChave_.Antecipar(chave);
        return 0;
    });
}

template <class Passo>
void GruposProntos::Parte<Passo>::AnteciparTexto(std::string_view registro) const {
    NaChave(registro, [&](std::string_view chave) {
        // Works from the slot that Antecipar requested, without touching the key's bytes. At most
        // 256 bytes are requested, one per 64: a text of 150 bytes asks for offsets 0, 64 and 128.
        if (const Grupo* g = porChave_.Provavel(chave))
            for (std::size_t b = 0; b < std::min<std::size_t>(g->texto.size(), 256); b += 64)
                __builtin_prefetch(g->texto.data() + b);
        return 0;
    });
}

GruposProntos::Grupo GruposProntos::Despesas(std::string_view registro) const {
    return despesas_.Buscar(Aparar(registro));
}

GruposProntos::Grupo GruposProntos::Frases(std::string_view registro) const {
    return frases_.Buscar(Aparar(registro));
}

void GruposProntos::AnteciparChaves(std::string_view registro) const {
    const std::string_view chave = Aparar(registro);
    despesas_.Antecipar(chave);
    frases_.Antecipar(chave);
}

void GruposProntos::AnteciparTextos(std::string_view registro) const {
    const std::string_view chave = Aparar(registro);
    despesas_.AnteciparTexto(chave);
    frases_.AnteciparTexto(chave);
}

// The members of Parte are defined here and not in the header, so both versions must be
// instantiated here for other source files to link.
template class GruposProntos::Parte<PassoDespesas>;
template class GruposProntos::Parte<PassoFrases>;

}  // namespace tracora
