/*
 * Builds sample Aduvix folders by running Python generators through the shell, and opens the
 * tables of such a folder for the tests. Each generator goes through Executar, so a script that
 * fails surfaces as an exception. TabelasAbertas copies, checks and opens the tables, and
 * GruposDasTabelas then reads two of them from those open copies, window by window.
 */
#include "support/aduvix_folder.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "common/texto.h"
#include "support/odbc_databases.h"
#include "transfer/arquivo_rastreamento.h"

namespace tracora::teste {

void Executar(const std::string& comando) {
    if (std::system(comando.c_str()) != 0) throw std::runtime_error("command failed: " + comando);
}

void GerarAduvix(const std::filesystem::path& pasta, const std::string& argumentos) {
    Executar("/usr/bin/python3 '" TRACORA_SCRIPTS_DIR "/gerar_aduvix.py' --pasta '" +
             pasta.string() + "' " + argumentos);
}

void GerarAduvixComPainel(const std::filesystem::path& pasta, const std::filesystem::path& sql,
                          const std::string& argumentos) {
    GerarAduvix(pasta, argumentos + " --painel-sql '" + sql.string() + "'");
    // The script must have finished by now, because it writes the SQL file that is read here.
    ExecutarSqlite(LerArquivo(sql));
}

void CriarPastaPrograma(const std::filesystem::path& pasta) {
    std::filesystem::create_directories(pasta);
    GravarArquivo(pasta / "Tracora.ini", "[ODBC]\r\nDataSource=TracoraSqlite\r\n");
}

void GerarCasos(const std::filesystem::path& raiz) {
    Executar("/usr/bin/python3 '" TRACORA_FIXTURES_DIR "/gerar_aduvix_casos.py' '" + raiz.string() +
             "'");
}

const std::filesystem::path& PastaCasos() {
    static const PastaTemporaria raiz;
    // The comma expression lets a void call initialise a static, so the scripts run once per
    // program, even with several threads calling. If GerarCasos throws, the static stays
    // uninitialised and the next call tries again.
    static const bool gerada = (GerarCasos(raiz.Caminho()), true);
    (void)gerada;
    return raiz.Caminho();
}

TabelasAbertas::TabelasAbertas(const std::filesystem::path& aduvix)
    : ajustes_([&] {
          Configuracoes c;
          c.aduvix = ParaWindows1252(aduvix.string());
          return c;
      }()),
      copias_(programa_.Caminho(), ajustes_, observador_) {
    // The order matters: the copies are made, then checked for missing tables, and opened last.
    copias_.CopiarTabelas();
    if (!copias_.VerificarTabelas())
        throw std::runtime_error("missing tables in " + aduvix.string());
    if (!copias_.AbrirTabelas())
        throw std::runtime_error("tables of " + aduvix.string() + " do not open");
}

std::unique_ptr<GruposProntos> GruposDasTabelas(const CopiasTrabalho& copias,
                                                std::size_t porJanela) {
    auto grupos = std::make_unique<GruposProntos>(GravarGruposDespesas, GravarGruposFrases);
    for (const Tabela tabela : {Tabela::RINMRO, Tabela::RIFRSE}) {
        const TabelaDbf& t = copias.Aberta(tabela);
        const auto ler = [&](const TabelaDbf& janela) {
            if (tabela == Tabela::RINMRO)
                grupos->LerDespesas(janela);
            else
                grupos->LerFrases(janela);
        };
        ler(t.Janela({}, 0));  // the header first, as it comes with the first stretch
        for (std::size_t primeira = 0; primeira < t.TotalLinhas(); primeira += porJanela) {
            // The last window may be shorter: 10 rows with porJanela 4 give windows of 4, 4 and 2.
            // porJanela must be above zero, or primeira would never advance.
            const std::size_t n = std::min(porJanela, t.TotalLinhas() - primeira);
            // The table's rows lie one after another: a window is a stretch of them.
            const char* linha = t.Bruto(primeira, 0).data() - t.Campos().front().deslocamento;
            ler(t.Janela(std::string_view(linha, n * t.TamanhoLinha()), primeira));
        }
    }
    return grupos;
}

}  // namespace tracora::teste
