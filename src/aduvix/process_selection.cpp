/*
 * Copies the visible RIREGI rows into the selected-process set, then picks one client's processes
 * from it and has each assembled into a tracking record. CarregarProcessos must run first, since
 * ImportarDados only filters what the set already holds. Each importer code of the client makes
 * its own pass, with its own cutoff date. A loading error reaches the caller as an exception,
 * while an error during the import is reported in the result.
 */
#include "aduvix/process_selection.h"

#include <algorithm>

#include "common/text.h"
#include "transfer/transfer_log.h"

namespace tracora {

// Empty pieces between separators are kept but an empty tail is not: "A;;B;" gives "A", "" and
// "B", and an empty text gives no pieces.
std::vector<std::string> SepararTexto(std::string_view texto, char separador) {
    std::vector<std::string> partes;
    for (std::size_t pos; (pos = texto.find(separador)) != std::string_view::npos;) {
        partes.emplace_back(texto.substr(0, pos));
        texto.remove_prefix(pos + 1);
    }
    if (!texto.empty()) partes.emplace_back(texto);
    return partes;
}

void CarregarProcessos(const TabelaDbf& riregi, ConjuntoTemporario& temporario) {
    temporario.Esvaziar();
    const Esquema& campos = temporario.Campos();
    std::vector<std::size_t> origem(campos.Total());
    std::vector<bool> memo(campos.Total());
    std::size_t bytesTexto = 0;
    for (std::size_t i = 0; i < campos.Total(); ++i) {
        origem[i] = riregi.CampoObrigatorio(campos[i].nome);
        memo[i] = riregi.Campos()[origem[i]].tipo == 'M';
        // The narrower of the two widths counts, so a 40-wide column feeding a 30-wide field adds
        // 30. Memos are left out, as their column does not hold the text itself.
        if (campos[i].tipo == TipoCampo::Texto && !memo[i])
            bytesTexto += std::min<std::size_t>(campos[i].tamanho, riregi.Campos()[origem[i]].tamanho);
    }
    temporario.Reservar(riregi.LinhasVisiveis().size(), riregi.LinhasVisiveis().size() * bytesTexto);
    for (const std::uint32_t linha : riregi.LinhasVisiveis()) {
        const std::size_t reg = temporario.Novo();
        try {
            for (std::size_t i = 0; i < campos.Total(); ++i) {
                switch (campos[i].tipo) {
                    case TipoCampo::Texto:
                        // Character fields straight from the mapped row: no copy per field.
                        if (memo[i]) temporario.DefinirTexto(reg, i, riregi.LerTexto(linha, origem[i]));
                        else temporario.DefinirTexto(reg, i, riregi.Bruto(linha, origem[i]));
                        break;
                    case TipoCampo::Data:
                        // A blank value yields nothing and the field stays unset; the number cases
                        // below work the same way.
                        if (const auto d = riregi.LerData(linha, origem[i])) temporario.DefinirData(reg, i, *d);
                        break;
                    case TipoCampo::Decimal:
                        if (const auto v = riregi.LerNumero(linha, origem[i])) temporario.DefinirDecimal(reg, i, *v);
                        break;
                    case TipoCampo::Inteiro:
                        if (const auto v = riregi.LerInteiro(linha, origem[i])) temporario.DefinirInteiro(reg, i, *v);
                        break;
                }
            }
        } catch (...) {
            temporario.DescartarUltimo();  // the set keeps the rows copied whole, not half a row
            throw;
        }
        // Trims REGISTRO and IMPORTADOR, so it must follow the field copies; the filter compares
        // importer codes with the trimmed text.
        temporario.Gravar(reg);
    }
}

SelecaoProcessos::SelecaoProcessos(const ConjuntoTemporario& temporario, const MontadorProcesso& montador,
                                   Observador& observador, const Relogio& relogio, Identidade identidade)
    : temporario_(temporario),
      montador_(montador),
      observador_(observador),
      relogio_(relogio),
      identidade_(std::move(identidade)) {}

ResultadoSelecao SelecaoProcessos::ImportarDados(const LinhaCliente& cliente, const RegraPermanencia& regra,
                                                 ConjuntoTracora& tracora, const EscritaLog& log) {
    tracora.Esvaziar();
    ResultadoSelecao resultado;
    const std::string& arquivo = LinhaCliente::Texto(cliente.arquivo);
    const std::string& consignatario = LinhaCliente::Texto(cliente.consignatario);
    try {
        const std::vector<std::string> codigos = SepararTexto(arquivo, ';');
        // Without codes the set stays empty, with neither a log line nor a marker.
        if (codigos.empty()) return resultado;
        FiltroProcessos filtro;
        if (!consignatario.empty()) filtro.consignatario = consignatario;
        for (const std::string& codigo : codigos) {
            const Momento agora = relogio_.Agora();
            filtro.importador = codigo;
            // A name the record lacks is an error here, inside the try, so a rule whose campo was
            // never filled makes the import fail.
            filtro.campoPermanencia = temporario_.Campos().Indice(regra.campo);
            // With 30 days on 31 March the cutoff is 1 March: processes dated that day or later
            // pass, as do those without a date.
            filtro.corte = agora.data.MaisDias(-regra.dias);
            const std::vector<std::uint32_t> selecionados = temporario_.Filtrar(filtro);
            // An empty code between two semicolons also lands here and leaves a log line and a
            // marker of its own.
            if (selecionados.empty()) {
                log(linhas_log::NenhumProcesso(identidade_, consignatario, arquivo, relogio_.Agora()));
                tracora.AcrescentarMarcador();
                observador_.DefinirRotulo(Rotulo::Contador, "0 Processo(s)");
                continue;
            }
            for (const std::uint32_t sel : selecionados) {
                montador_.MontarProcesso(temporario_, sel, tracora);
                // Runs on across the client's codes, and is raised only after the assembly
                // returned, so a record that failed is not counted.
                ++resultado.processos;
                observador_.DefinirRotulo(Rotulo::Contador, std::to_string(resultado.processos) + " Processo(s)");
            }
        }
    } catch (const std::exception& erro) {
        // Records assembled before the error stay in tracora and in the count; falhou is what
        // tells such a partial set from a full one.
        resultado.falhou = true;
        resultado.erro = erro.what();
        log(linhas_log::ErroLeitura(identidade_, consignatario, arquivo, relogio_.Agora()));
    }
    return resultado;
}

}  // namespace tracora
