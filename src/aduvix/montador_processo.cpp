/*
 * Builds one tracking record from one selected record of the temporary set. Montar first copies
 * the fields that go across unchanged, then adds the texts found by code or process number in the
 * Aduvix tables, and last the expense, observation and phrase groups. Those groups come from
 * GruposProntos when one was given, otherwise from the RINMRO and RIFRSE rows directly.
 * MontarProcesso wraps all this so that an error leaves no partial record behind. The two prefetch
 * methods only hint at memory that a later MontarProcesso will need, keys first and rows after.
 */
#include "aduvix/montador_processo.h"

#include <algorithm>

#include "common/texto.h"

namespace tracora {

namespace {

const Esquema& Sel() {
    return EsquemaTemporario();
}
const Esquema& Trk() {
    return EsquemaTracora();
}

// Pairs the source and destination index of each name, so every name listed must exist under the
// same spelling in both schemas.
std::vector<std::pair<std::size_t, std::size_t>> Pares(
    std::initializer_list<std::string_view> nomes) {
    std::vector<std::pair<std::size_t, std::size_t>> pares;
    for (const auto nome : nomes) pares.emplace_back(Sel().Indice(nome), Trk().Indice(nome));
    return pares;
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
                  kTrkEmbalagem = Trk().Indice("EMBALAGEM"), kTrkVeiculo = Trk().Indice("VEICULO");
// Must stay below the indexes above, which these initialisers use.
const std::size_t kLarguraTipoDecl = Trk()[kTrkTipoDecl].tamanho,
                  kLarguraArmazem = Trk()[kTrkArmazem].tamanho,
                  kLarguraVeiculo = Trk()[kTrkVeiculo].tamanho,
                  kLarguraExportador = Trk()[kTrkExportador].tamanho;

}  // namespace

// `grupos` may be null, and each process's two rows are then looked up one by one. The tables and
// `grupos` are held by pointer and must outlive this object. Fields are located here once; a
// missing one raises nothing yet, only when a matched row needs it.
MontadorProcesso::MontadorProcesso(const CopiasTrabalho& copias, const BuscasAduvix& buscas,
                                   const GruposProntos* grupos)
    : buscas_(buscas),
      grupos_(grupos),
      riimpo_(&copias.Aberta(Tabela::RIIMPO)),
      ridecl_(&copias.Aberta(Tabela::RIDECL)),
      rifabr_(&copias.Aberta(Tabela::RIFABR)),
      riadic_(&copias.Aberta(Tabela::RIADIC)),
      riarze_(&copias.Aberta(Tabela::RIARZE)),
      rireg4_(&copias.Aberta(Tabela::RIREG4)),
      riemba_(&copias.Aberta(Tabela::RIEMBA)),
      rinmro_(&copias.Aberta(Tabela::RINMRO)),
      rifrse_(&copias.Aberta(Tabela::RIFRSE)),
      nomeRes_(CampoTabela::Procurar(*riimpo_, "NOME_RES")),
      declDescricao_(CampoTabela::Procurar(*ridecl_, "DESCRICAO")),
      fabrNome_(CampoTabela::Procurar(*rifabr_, "NOME")),
      export_(CampoTabela::Procurar(*riadic_, "EXPORT")),
      tipoArze_(CampoTabela::Procurar(*riarze_, "TIPO_ARZE")),
      arzeDescricao_(CampoTabela::Procurar(*riarze_, "DESCRICAO")),
      qtde_(CampoTabela::Procurar(*rireg4_, "QTDE")),
      tipoEmbalagem_(CampoTabela::Procurar(*rireg4_, "TIPO")),
      embaDescricao_(CampoTabela::Procurar(*riemba_, "DESCRICAO")),
      despesas_(*rinmro_),
      frases_(*rifrse_),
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

// The record is added before it is filled, so on any exception it must be taken out again; it is
// still the last one because Montar adds no other.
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

// Meant to run some records ahead of MontarProcesso, and before AnteciparLinhas for the same
// record, which goes through the slots requested here.
void MontadorProcesso::AnteciparChaves(const ConjuntoTemporario& temporario,
                                       std::size_t sel) const {
    const std::string_view registro = temporario.LerTexto(sel, kSelRegistro);
    buscas_.AnteciparChaves(registro);
    if (grupos_) grupos_->AnteciparChaves(registro);
}

void MontadorProcesso::AnteciparLinhas(const ConjuntoTemporario& temporario,
                                       std::size_t sel) const {
    const std::string_view registro = temporario.LerTexto(sel, kSelRegistro);
    buscas_.AnteciparLinhas(registro);
    if (grupos_) grupos_->AnteciparTextos(registro);
}

void MontadorProcesso::Montar(const ConjuntoTemporario& s, std::size_t sel, ConjuntoTracora& t,
                              std::size_t reg) const {
    // Copies: texts as held, dates only when present, numbers 0 when empty.
    for (const auto& [de, para] : textos_) t.DefinirTexto(reg, para, s.LerTexto(sel, de));
    // An absent date leaves the destination field untouched instead of storing some default.
    for (const auto& [de, para] : datas_)
        if (const auto d = s.LerData(sel, de)) t.DefinirData(reg, para, *d);
    for (const auto& [de, para] : decimais_) t.DefinirDecimal(reg, para, s.LerDecimal(sel, de));
    for (const auto& [de, para] : inteiros_) t.DefinirInteiro(reg, para, s.LerInteiro(sel, de));

    std::string memo;
    // The code is trimmed because the lookup matches it as a prefix: trailing blanks would count
    // as part of it. Without a match the importer's name stays unset.
    if (const auto linha =
            buscas_.PorCodigo(Tabela::RIIMPO, Aparar(s.LerTexto(sel, kSelImportador))))
        t.DefinirTexto(reg, kTrkNomeImportador,
                       LerCampo(*riimpo_, *linha, nomeRes_.Exigir(), memo));

    const std::string_view tipoDecl = s.LerTexto(sel, kSelTipoDecl);
    // The text is code, dash, description: "01" with "CONSUMO" gives "01-CONSUMO", cut to the
    // field's width. TIPODECL is not among the copied fields above, so a code without a row leaves
    // it unset, not filled with the bare code.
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
        // The joined text lives in a temporary that lasts until the end of this statement, so it
        // has to be stored within the same statement. Reusing `memo` is fine because the previous
        // text has already been handed to the record.
        t.DefinirTexto(
            reg, kTrkArmazem,
            (Junta(kLarguraArmazem)
             << armazem << "-" << LerCampo(*riarze_, *linha, arzeDescricao_.Exigir(), memo))
                .Texto());
    }

    // The packaging takes two steps: the process's RIREG4 row gives the quantity and a type code,
    // and that code leads to the description in RIEMBA. With several RIREG4 rows only the first
    // counts.
    if (const auto linha = buscas_.PorRegistro(Tabela::RIREG4, registro)) {
        t.DefinirInteiro(reg, kTrkQtdeEmbalagem, LerContagem(*rireg4_, *linha, qtde_.Exigir()));
        // Copied because the view may point into `memo`, which the description's read below can
        // overwrite.
        const std::string tipo(Aparar(LerCampo(*rireg4_, *linha, tipoEmbalagem_.Exigir(), memo)));
        if (const auto emb = buscas_.PorCodigo(Tabela::RIEMBA, tipo))
            t.DefinirTexto(reg, kTrkEmbalagem,
                           LerCampo(*riemba_, *emb, embaDescricao_.Exigir(), memo));
    }

    // Set for every process, with or without a vehicle: two blank parts leave just "-".
    t.DefinirTexto(reg, kTrkVeiculo,
                   (Junta(kLarguraVeiculo) << Aparar(s.LerTexto(sel, kSelCodVeic)) << "-"
                                           << Aparar(s.LerTexto(sel, kSelVeiculo)))
                       .Texto());

    // Comes last, but an error in the groups still discards everything filled above, through
    // MontarProcesso.
    Grupos(registro, t, reg);
}

// Joins the manufacturers' names of the process's RIADIC rows in file order. With a width of 15,
// "ALFA", "BETA" and "GAMA" become "ALFA", then "ALFA&&BETA", then "ALFA&&BETA&&GAM". Names are
// not compared, so two rows with the same manufacturer add it twice.
void MontadorProcesso::Exportadores(std::string_view registro, ConjuntoTracora& t,
                                    std::size_t reg) const {
    std::string memo;
    for (const std::uint32_t adicao : buscas_.AdicoesDe(registro)) {
        // An own copy, since the read of the name further down reuses `memo`.
        const std::string codigo(Aparar(LerCampo(*riadic_, adicao, export_.Exigir(), memo)));
        const auto fabricante = buscas_.PorCodigo(Tabela::RIFABR, codigo);
        // A blank or unknown code adds neither a name nor a separator.
        if (!fabricante) continue;
        const std::string_view nome = LerCampo(*rifabr_, *fabricante, fabrNome_.Exigir(), memo);
        // The stored text is read back at every row: the 15-character cut applies at each step.
        const std::string_view atual = t.LerTexto(reg, kTrkExportador);
        // The separator goes only between names, so the first one is stored alone. For later ones
        // Junta copies both parts to the stack before the field they were partly read from is
        // written again.
        if (atual.empty())
            t.DefinirTexto(reg, kTrkExportador, nome);
        else
            t.DefinirTexto(reg, kTrkExportador,
                           (Junta(kLarguraExportador) << atual << "&&" << nome).Texto());
    }
}

void MontadorProcesso::Grupos(std::string_view registro, ConjuntoTracora& t,
                              std::size_t reg) const {
    // A process without rows needs no special case here: its lookups return the text of an empty
    // record and no error.
    if (grupos_) {
        // The expenses' error before the phrases', in the order the rows are read.
        const GruposProntos::Grupo despesas = grupos_->Despesas(registro);
        if (despesas.erro) throw ErroTabela(*despesas.erro);
        const GruposProntos::Grupo frases = grupos_->Frases(registro);
        if (frases.erro) throw ErroTabela(*frases.erro);
        t.DefinirGrupos(reg, despesas.texto, frases.texto);
        return;
    }
    // Expenses come before phrases, so when both rows are faulty the same error is raised as with
    // the groups made ahead. A process without a row keeps those fields as Novo left them.
    if (const auto linha = buscas_.PorRegistro(Tabela::RINMRO, registro))
        despesas_.Montar(*rinmro_, *linha, t, reg);
    if (const auto linha = buscas_.FrasesDe(registro)) frases_.Montar(*rifrse_, *linha, t, reg);
}

}  // namespace tracora
