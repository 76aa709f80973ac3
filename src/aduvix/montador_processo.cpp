#include "aduvix/montador_processo.h"

#include <algorithm>
#include <cstring>

#include "common/texto.h"

namespace tracora {

namespace {

const Esquema& Sel() {
    return EsquemaTemporario();
}
const Esquema& Trk() {
    return EsquemaTracora();
}

MontadorProcesso::CampoTabela Procurar(const TabelaDbf& t, std::string_view nome) {
    MontadorProcesso::CampoTabela campo;
    try {
        campo.indice = t.CampoObrigatorio(nome);
    } catch (const ErroTabela& e) {
        campo.erro = e.what();
    }
    return campo;
}

// Fields named stem + n, compared exactly over the table's field list.
std::vector<std::optional<std::size_t>> Numerados(const TabelaDbf& t, std::string_view raiz,
                                                  int ate) {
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

std::vector<std::pair<std::size_t, std::size_t>> Pares(
    std::initializer_list<std::string_view> nomes) {
    std::vector<std::pair<std::size_t, std::size_t>> pares;
    for (const auto nome : nomes) pares.emplace_back(Sel().Indice(nome), Trk().Indice(nome));
    return pares;
}

// A text field as a program reads it: the stored bytes, read in place, or a memo's text (kept in
// `memo`).
std::string_view LerCampo(const TabelaDbf& t, std::size_t linha, std::size_t campo,
                          std::string& memo) {
    if (t.Campos()[campo].tipo != 'M') return t.Bruto(linha, campo);
    memo = t.LerMemo(linha, campo);
    return memo;
}

// A text joined from parts, of which only the first `largura` characters are ever stored: built
// on the stack, without an allocation per process.
class Junta {
  public:
    explicit Junta(std::size_t largura) : largura_(std::min(largura, sizeof dados_)) {}
    Junta& operator<<(std::string_view parte) {
        const std::size_t n = std::min(parte.size(), largura_ - tamanho_);
        std::memcpy(dados_ + tamanho_, parte.data(), n);
        tamanho_ += n;
        return *this;
    }
    std::string_view Texto() const { return {dados_, tamanho_}; }
    void Substituir(char de, char para) { std::replace(dados_, dados_ + tamanho_, de, para); }

  private:
    char dados_[160];
    std::size_t largura_, tamanho_ = 0;
};

// A count as the assembly reads it: rounded half to even; a blank count reads as 0, like every
// other empty number the record receives.
std::int32_t Contagem(const TabelaDbf& t, std::size_t linha, std::size_t campo) {
    return t.LerInteiro(linha, campo).value_or(0);
}

const std::size_t kSelRegistro = Sel().Indice("REGISTRO"),
                  kSelImportador = Sel().Indice("IMPORTADOR"),
                  kSelTipoDecl = Sel().Indice("TIPODECL"), kSelArmazem = Sel().Indice("ARMAZEM"),
                  kSelCodVeic = Sel().Indice("CODVEIC"), kSelVeiculo = Sel().Indice("VEICULO");
const std::size_t kTrkNomeImportador = Trk().Indice("NOMEIMPORTADOR"),
                  kTrkTipoDecl = Trk().Indice("TIPODECL"),
                  kTrkExportador = Trk().Indice("EXPORTADOR"),
                  kTrkArmazem = Trk().Indice("ARMAZEM"), kTrkTipoArze = Trk().Indice("TIPO_ARZE"),
                  kTrkQtdeEmbalagem = Trk().Indice("QTDE_EMBALAGEM"),
                  kTrkEmbalagem = Trk().Indice("EMBALAGEM"), kTrkVeiculo = Trk().Indice("VEICULO"),
                  kTrkUltDesp = Trk().Indice("ULT_DESP"), kTrkDespesa1 = Trk().Indice("DESPESA1"),
                  kTrkUltObs = Trk().Indice("ULT_OBS"), kTrkObs1 = Trk().Indice("OBS1"),
                  kTrkUltFrase = Trk().Indice("ULTFRASE"), kTrkFrase1 = Trk().Indice("FRASE1");
const std::size_t kLarguraTipoDecl = Trk()[kTrkTipoDecl].tamanho,
                  kLarguraArmazem = Trk()[kTrkArmazem].tamanho,
                  kLarguraVeiculo = Trk()[kTrkVeiculo].tamanho,
                  kLarguraExportador = Trk()[kTrkExportador].tamanho,
                  kLarguraDespesa = Trk()[kTrkDespesa1].tamanho;

}  // namespace

std::size_t MontadorProcesso::CampoTabela::Exigir() const {
    if (!indice) throw ErroTabela(erro);
    return *indice;
}

MontadorProcesso::MontadorProcesso(const CopiasTrabalho& copias, const BuscasAduvix& buscas)
    : buscas_(buscas),
      riimpo_(&copias.Aberta(Tabela::RIIMPO)),
      ridecl_(&copias.Aberta(Tabela::RIDECL)),
      rifabr_(&copias.Aberta(Tabela::RIFABR)),
      riadic_(&copias.Aberta(Tabela::RIADIC)),
      riarze_(&copias.Aberta(Tabela::RIARZE)),
      rireg4_(&copias.Aberta(Tabela::RIREG4)),
      riemba_(&copias.Aberta(Tabela::RIEMBA)),
      rinmro_(&copias.Aberta(Tabela::RINMRO)),
      rifrse_(&copias.Aberta(Tabela::RIFRSE)),
      nomeRes_(Procurar(*riimpo_, "NOME_RES")),
      declDescricao_(Procurar(*ridecl_, "DESCRICAO")),
      fabrNome_(Procurar(*rifabr_, "NOME")),
      export_(Procurar(*riadic_, "EXPORT")),
      tipoArze_(Procurar(*riarze_, "TIPO_ARZE")),
      arzeDescricao_(Procurar(*riarze_, "DESCRICAO")),
      qtde_(Procurar(*rireg4_, "QTDE")),
      tipoEmbalagem_(Procurar(*rireg4_, "TIPO")),
      embaDescricao_(Procurar(*riemba_, "DESCRICAO")),
      ultDesp_(Procurar(*rinmro_, "ULT_DESP")),
      ultObs_(Procurar(*rinmro_, "ULT_OBS")),
      ultFrase_(Procurar(*rifrse_, "ULTFRASE")),
      despesas_(Numerados(*rinmro_, "DESPESA", kSlotsDespesa)),
      obs_(Numerados(*rinmro_, "OBS", kSlotsObs)),
      frases_(Numerados(*rifrse_, "FRASE", kFrasesPreenchidas)),
      textos_(Pares({"REGISTRO", "REFERENCIA", "IMPORTADOR", "VIA_TRANSP", "TIPO_DOCS", "NUMERO",
                     "HOUSE", "NR_DTA", "NUMER_PED", "TIPO_ARM", "NR_DI", "DESCRMERC", "POS_NAVIO",
                     "PER_ARM", "PERDTO", "CANAL"})),
      datas_(Pares({"DATA", "CHEGADA", "EMISSAO", "DATA_DTA", "DT_DESEMB", "NUMER_SOL", "NUMER_REC",
                    "DATA_DI", "VCTO_ARM", "DT_CARREG", "DT_DESC1", "DT_DESC2", "DT_DESC3",
                    "DT_DESC4", "DEMURRAGE", "DT_LIBER", "RECEBTO", "DT_FATURA"})),
      decimais_(Pares({"FOB_REAL", "FOB_US", "FRT_REAL", "FRT_US", "SEG_REAL", "SEG_US", "CIF_REAL",
                       "CIF_US", "TAXA_DOLAR"})),
      inteiros_(Pares({"QT_CARREG", "QT_DESC1", "QT_DESC2", "QT_DESC3", "QT_DESC4", "NR_FATURA"})) {
}

void MontadorProcesso::MontarProcesso(const ConjuntoTemporario& temporario, std::size_t sel,
                                      ConjuntoTracora& tracora) const {
    const std::size_t reg = tracora.Novo();
    try {
        Montar(temporario, sel, tracora, reg);
    } catch (...) {
        tracora.DescartarUltimo();  // a half-built record is never published
        throw;
    }
}

void MontadorProcesso::AnteciparChaves(const ConjuntoTemporario& temporario,
                                       std::size_t sel) const {
    buscas_.AnteciparChaves(temporario.LerTexto(sel, kSelRegistro));
}

void MontadorProcesso::AnteciparLinhas(const ConjuntoTemporario& temporario,
                                       std::size_t sel) const {
    buscas_.AnteciparLinhas(temporario.LerTexto(sel, kSelRegistro));
}

void MontadorProcesso::Montar(const ConjuntoTemporario& s, std::size_t sel, ConjuntoTracora& t,
                              std::size_t reg) const {
    // Copies: texts as held, dates only when present, numbers 0 when empty.
    for (const auto& [de, para] : textos_) t.DefinirTexto(reg, para, s.LerTexto(sel, de));
    for (const auto& [de, para] : datas_)
        if (const auto d = s.LerData(sel, de)) t.DefinirData(reg, para, *d);
    for (const auto& [de, para] : decimais_) t.DefinirDecimal(reg, para, s.LerDecimal(sel, de));
    for (const auto& [de, para] : inteiros_) t.DefinirInteiro(reg, para, s.LerInteiro(sel, de));

    std::string memo;
    if (const auto linha =
            buscas_.PorCodigo(Tabela::RIIMPO, Aparar(s.LerTexto(sel, kSelImportador))))
        t.DefinirTexto(reg, kTrkNomeImportador,
                       LerCampo(*riimpo_, *linha, nomeRes_.Exigir(), memo));

    const std::string_view tipoDecl = s.LerTexto(sel, kSelTipoDecl);
    if (const auto linha = buscas_.PorCodigo(Tabela::RIDECL, Aparar(tipoDecl)))
        t.DefinirTexto(
            reg, kTrkTipoDecl,
            (Junta(kLarguraTipoDecl)
             << tipoDecl << "-" << LerCampo(*ridecl_, *linha, declDescricao_.Exigir(), memo))
                .Texto());

    const std::string_view registro = s.LerTexto(sel, kSelRegistro);
    Exportadores(registro, t, reg);

    const std::string_view armazem = s.LerTexto(sel, kSelArmazem);
    if (const auto linha = buscas_.PorCodigo(Tabela::RIARZE, Aparar(armazem))) {
        t.DefinirTexto(reg, kTrkTipoArze, LerCampo(*riarze_, *linha, tipoArze_.Exigir(), memo));
        t.DefinirTexto(
            reg, kTrkArmazem,
            (Junta(kLarguraArmazem)
             << armazem << "-" << LerCampo(*riarze_, *linha, arzeDescricao_.Exigir(), memo))
                .Texto());
    }

    if (const auto linha = buscas_.PorRegistro(Tabela::RIREG4, registro)) {
        t.DefinirInteiro(reg, kTrkQtdeEmbalagem, Contagem(*rireg4_, *linha, qtde_.Exigir()));
        const std::string tipo(Aparar(LerCampo(*rireg4_, *linha, tipoEmbalagem_.Exigir(), memo)));
        if (const auto emb = buscas_.PorCodigo(Tabela::RIEMBA, tipo))
            t.DefinirTexto(reg, kTrkEmbalagem,
                           LerCampo(*riemba_, *emb, embaDescricao_.Exigir(), memo));
    }

    t.DefinirTexto(reg, kTrkVeiculo,
                   (Junta(kLarguraVeiculo) << Aparar(s.LerTexto(sel, kSelCodVeic)) << "-"
                                           << Aparar(s.LerTexto(sel, kSelVeiculo)))
                       .Texto());

    DespesasObservacoes(registro, t, reg);
    Frases(registro, t, reg);
}

void MontadorProcesso::Exportadores(std::string_view registro, ConjuntoTracora& t,
                                    std::size_t reg) const {
    std::string memo;
    for (const std::uint32_t adicao : buscas_.AdicoesDe(registro)) {
        const std::string codigo(Aparar(LerCampo(*riadic_, adicao, export_.Exigir(), memo)));
        const auto fabricante = buscas_.PorCodigo(Tabela::RIFABR, codigo);
        if (!fabricante) continue;
        const std::string_view nome = LerCampo(*rifabr_, *fabricante, fabrNome_.Exigir(), memo);
        // The stored text is read back at every row: the 15-character cut applies at each step.
        const std::string_view atual = t.LerTexto(reg, kTrkExportador);
        if (atual.empty())
            t.DefinirTexto(reg, kTrkExportador, nome);
        else
            t.DefinirTexto(reg, kTrkExportador,
                           (Junta(kLarguraExportador) << atual << "&&" << nome).Texto());
    }
}

void MontadorProcesso::DespesasObservacoes(std::string_view registro, ConjuntoTracora& t,
                                           std::size_t reg) const {
    const auto linha = buscas_.PorRegistro(Tabela::RINMRO, registro);
    if (!linha) return;
    std::string memo;
    const std::int32_t despesas = Contagem(*rinmro_, *linha, ultDesp_.Exigir());
    t.DefinirInteiro(reg, kTrkUltDesp, despesas);
    // Slots past the record's own are skipped; the count stays as read.
    for (int n = 1; n <= std::min<std::int32_t>(despesas, kSlotsDespesa); ++n) {
        if (const auto campo = despesas_[static_cast<std::size_t>(n - 1)]) {
            Junta texto(kLarguraDespesa);
            texto << LerCampo(*rinmro_, *linha, *campo, memo);
            texto.Substituir('\\', '|');
            t.DefinirTexto(reg, kTrkDespesa1 + static_cast<std::size_t>(n - 1), texto.Texto());
        }
    }
    const std::int32_t observacoes = Contagem(*rinmro_, *linha, ultObs_.Exigir());
    t.DefinirInteiro(reg, kTrkUltObs, observacoes);
    for (int n = 1; n <= std::min<std::int32_t>(observacoes, kSlotsObs); ++n)
        if (const auto campo = obs_[static_cast<std::size_t>(n - 1)])
            t.DefinirTexto(reg, kTrkObs1 + static_cast<std::size_t>(n - 1),
                           LerCampo(*rinmro_, *linha, *campo, memo));
}

void MontadorProcesso::Frases(std::string_view registro, ConjuntoTracora& t,
                              std::size_t reg) const {
    const auto linha = buscas_.FrasesDe(registro);
    if (!linha) return;
    std::string memo;
    const std::int32_t frases =
        std::min<std::int32_t>(Contagem(*rifrse_, *linha, ultFrase_.Exigir()), kFrasesPreenchidas);
    t.DefinirInteiro(reg, kTrkUltFrase, frases);
    for (int n = 1; n <= frases; ++n)
        if (const auto campo = frases_[static_cast<std::size_t>(n - 1)])
            t.DefinirTexto(reg, kTrkFrase1 + static_cast<std::size_t>(n - 1),
                           LerCampo(*rifrse_, *linha, *campo, memo));
}

}  // namespace tracora
