// The indexes against the reference scans, on a generated broker whose keys trip lookups: codes
// that are prefixes of codes ahead of them, unpadded process numbers (24/1, 24/10), the same key
// twice, deleted rows everywhere, keys with blanks around them, lower-case copies.
#include "aduvix/buscas_aduvix.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "aduvix/carga_antecipada.h"
#include "aduvix/montador_processo.h"
#include "aduvix/selecao_processos.h"
#include "support/aduvix_folder.h"
#include "support/clients_json.h"
#include "support/fakes.h"
#include "support/temp_dir.h"
#include "transfer/arquivo_rastreamento.h"

namespace tracora {
namespace {

namespace fs = std::filesystem;

const fs::path& Pasta() {
    static const teste::PastaTemporaria tmp;
    static const bool gerada =
        (teste::GerarAduvix(tmp / "aduvix",
                            "--processos 600 --clientes 40 --colisoes --escritor bruto"
                            " --hoje 2024-03-10 --semente 7"),
         true);
    (void)gerada;
    static const fs::path pasta = tmp / "aduvix";
    return pasta;
}

// A table handed over without its ownership: the fixture outlives the indexes.
std::shared_ptr<const TabelaDbf> Emprestada(const TabelaDbf& t) {
    return std::shared_ptr<const TabelaDbf>(std::shared_ptr<const void>(), &t);
}

class Colisoes : public ::testing::Test {
  protected:
    // As a transfer builds them: most tables indexed as their copies are read, RIADIC not read
    // ahead, and RIREG4 and RIFRSE read ahead from another folder, as when a copy was replaced
    // before the tables were opened: those must be indexed again over the tables open at the end.
    std::unique_ptr<BuscasIndexadas> Antecipadas() {
        ConjuntoTemporario temporario;
        CargaAntecipada carga(temporario);
        for (const Tabela t : BuscasIndexadas::kTabelas) {
            if (t == Tabela::RIREG4 || t == Tabela::RIFRSE)
                carga.Copiada(t, Emprestada(outras[t]));
            else if (t != Tabela::RIADIC)
                carga.Copiada(t, Emprestada(tabelas[t]));
        }
        return carga.ConcluirIndices(tabelas.Copias());
    }

    teste::TabelasAbertas tabelas{Pasta()};
    teste::TabelasAbertas outras{teste::PastaCasos() / "dourado"};
    BuscasSequenciais sequenciais{tabelas.Copias()};
    BuscasIndexadas indexadas{tabelas.Copias()};
    BuscasIndexadas emDuasThreads{tabelas.Copias(), true};
    std::unique_ptr<BuscasIndexadas> antecipadas = Antecipadas();
};

// Every key the assembly could ask: each prefix of each stored code, each stored process number
// as stored, trimmed, in other letter case, and each of those cut by one character.
TEST_F(Colisoes, EachLookupFindsTheRowTheScanFinds) {
    std::size_t consultas = 0, achadas = 0;
    auto conferir = [&](auto consulta, std::string_view chave, const char* oque) {
        const auto esperado = consulta(sequenciais, chave);
        const auto obtido = consulta(indexadas, chave);
        ++consultas;
        achadas += esperado.has_value();
        EXPECT_EQ(obtido, esperado) << oque << " '" << chave << "'";
        EXPECT_EQ(consulta(emDuasThreads, chave), esperado)
            << oque << " '" << chave << "' (two threads)";
        EXPECT_EQ(consulta(*antecipadas, chave), esperado)
            << oque << " '" << chave << "' (built ahead)";
    };
    for (const Tabela tabela :
         {Tabela::RIIMPO, Tabela::RIDECL, Tabela::RIFABR, Tabela::RIARZE, Tabela::RIEMBA}) {
        const TabelaDbf& t = tabelas[tabela];
        const std::size_t codigo = t.CampoObrigatorio("CODIGO");
        std::set<std::string> chaves = {"", "9", "zz"};
        for (std::uint32_t linha = 0; linha < t.TotalLinhas(); ++linha) {  // deleted rows' keys too
            const std::string_view bruto = t.Bruto(linha, codigo);
            for (std::size_t n = 1; n <= bruto.size(); ++n) chaves.emplace(bruto.substr(0, n));
            chaves.emplace(MaiusculasCp1252(bruto));
        }
        for (const std::string& chave : chaves)
            conferir(
                [&](const BuscasAduvix& b, std::string_view k) { return b.PorCodigo(tabela, k); },
                chave, std::string(TabelasAduvix[static_cast<std::size_t>(tabela)]).c_str());
    }
    std::set<std::string> registros = {"", " ", "x"};
    for (const Tabela tabela :
         {Tabela::RIREGI, Tabela::RIREG4, Tabela::RINMRO, Tabela::RIFRSE, Tabela::RIADIC}) {
        const TabelaDbf& t = tabelas[tabela];
        const std::size_t campo = t.CampoObrigatorio("REGISTRO");
        for (std::uint32_t linha = 0; linha < t.TotalLinhas(); ++linha) {
            const std::string bruto(t.Bruto(linha, campo));
            const std::string aparado(Aparar(bruto));
            for (const std::string& r : {bruto, aparado, MaiusculasCp1252(aparado),
                                         aparado.substr(0, aparado.size() / 2 + 1)})
                registros.insert(r);
        }
    }
    for (const std::string& r : registros) {
        for (const Tabela tabela : {Tabela::RIREG4, Tabela::RINMRO})
            conferir(
                [&](const BuscasAduvix& b, std::string_view k) { return b.PorRegistro(tabela, k); },
                r, tabela == Tabela::RIREG4 ? "RIREG4" : "RINMRO");
        conferir([](const BuscasAduvix& b, std::string_view k) { return b.FrasesDe(k); }, r,
                 "RIFRSE");
        const auto esperadas = sequenciais.AdicoesDe(r);
        const std::vector<std::uint32_t> copia(esperadas.begin(), esperadas.end());
        const auto obtidas = indexadas.AdicoesDe(r);
        EXPECT_EQ(std::vector<std::uint32_t>(obtidas.begin(), obtidas.end()), copia)
            << "RIADIC '" << r << "'";
        const auto emDuas = emDuasThreads.AdicoesDe(r);
        EXPECT_EQ(std::vector<std::uint32_t>(emDuas.begin(), emDuas.end()), copia)
            << "RIADIC '" << r << "' (two threads)";
        const auto adiante = antecipadas->AdicoesDe(r);
        EXPECT_EQ(std::vector<std::uint32_t>(adiante.begin(), adiante.end()), copia)
            << "RIADIC '" << r << "' (built ahead)";
    }
    // The folder must really hold what it is meant to: many keys found, many not.
    EXPECT_GT(achadas, consultas / 4);
    EXPECT_LT(achadas, consultas);
}

TEST_F(Colisoes, IdenticalTrackingFilesForEveryClient) {
    ConjuntoTemporario temporario;
    CarregarProcessos(tabelas[Tabela::RIREGI], temporario);
    const MontadorProcesso porIndice(tabelas.Copias(), indexadas);
    const MontadorProcesso porVarredura(tabelas.Copias(), sequenciais);
    // As a transfer assembles: the groups made ahead as RINMRO and RIFRSE were read, in windows
    // of a few rows each.
    const std::unique_ptr<GruposProntos> grupos = teste::GruposDasTabelas(tabelas.Copias(), 7);
    const MontadorProcesso comGrupos(tabelas.Copias(), indexadas, grupos.get());
    Observador observador;
    const teste::RelogioFixo relogio({*Data::DeAmd(2024, 3, 10), 10, 0, 0});
    const Identidade id{"u", "c"};
    SelecaoProcessos rapida(temporario, porIndice, observador, relogio, id);
    SelecaoProcessos referencia(temporario, porVarredura, observador, relogio, id);
    SelecaoProcessos adiantada(temporario, comGrupos, observador, relogio, id);
    const TabelaDbf& confcex = tabelas[Tabela::CONFCEX];
    const RegraPermanencia regra{"DT_DESEMB",
                                 *confcex.LerInteiro(confcex.LinhasVisiveis().front(),
                                                     confcex.CampoObrigatorio("RI_DIASFOL"))};

    struct Arquivo {
        ResultadoSelecao resultado;
        std::vector<std::string> log;
        std::string bytes;
    };
    auto gerar = [&](SelecaoProcessos& selecao, const LinhaCliente& cliente) {
        Arquivo a;
        ConjuntoTracora tracora;
        a.resultado = selecao.ImportarDados(cliente, regra, tracora,
                                            [&](std::string_view l) { a.log.emplace_back(l); });
        for (const std::uint32_t reg : tracora.Ordem()) GravarRegistro(tracora, reg, a.bytes);
        return a;
    };
    const auto clientes = teste::LerClientes(Pasta() / "clientes.json");
    ASSERT_EQ(clientes.size(), 40u);
    std::size_t processos = 0, linhas = 0;
    for (const LinhaCliente& cliente : clientes) {
        const Arquivo esperado = gerar(referencia, cliente);
        const std::string nome = *cliente.nome;
        for (SelecaoProcessos* selecao : {&rapida, &adiantada}) {
            const Arquivo obtido = gerar(*selecao, cliente);
            const char* como = selecao == &rapida ? " (indexes)" : " (groups made ahead)";
            EXPECT_EQ(obtido.bytes, esperado.bytes) << nome << como;
            EXPECT_EQ(obtido.log, esperado.log) << nome << como;
            EXPECT_EQ(obtido.resultado.falhou, esperado.resultado.falhou) << nome << como;
            EXPECT_EQ(obtido.resultado.processos, esperado.resultado.processos) << nome << como;
        }
        EXPECT_FALSE(esperado.resultado.falhou) << nome << ": " << esperado.resultado.erro;
        processos += esperado.resultado.processos;
        linhas += esperado.log.size();
    }
    EXPECT_GT(processos, 200u);
    EXPECT_GT(linhas, 0u);  // codes that find nothing (";;" in some lists)
}

// The steps' errors come from the groups made ahead as from the steps themselves: a RIFRSE
// without ULTFRASE fails the client at its first process with a phrase row, and a RINMRO without
// its key field at its first process, with the same log line and reason.
TEST(GruposProntos, RaiseTheErrorsTheStepsRaise) {
    teste::PastaTemporaria tmp;
    fs::copy(teste::PastaCasos() / "sem_ultfrase", tmp / "sem_ultfrase");
    fs::copy(teste::PastaCasos() / "casos", tmp / "sem_registro");
    std::string rinmro = teste::LerArquivo(tmp / "sem_registro" / "RINMRO.DBF");
    rinmro.replace(rinmro.find("REGISTRO"), 8, "REGISTRX");  // the first field's name
    teste::GravarArquivo(tmp / "sem_registro" / "RINMRO.DBF", rinmro);

    for (const auto& [pasta, codigos, motivo] :
         {std::tuple{"sem_ultfrase", "000700;000123", "ULTFRASE"},
          std::tuple{"sem_registro", "000100", "Campo REGISTRO"}}) {
        SCOPED_TRACE(pasta);
        const teste::TabelasAbertas tabelas(tmp / pasta);
        ConjuntoTemporario temporario;
        CarregarProcessos(tabelas[Tabela::RIREGI], temporario);
        const BuscasIndexadas buscas(tabelas.Copias());
        const std::unique_ptr<GruposProntos> grupos = teste::GruposDasTabelas(tabelas.Copias(), 1);
        Observador observador;
        const teste::RelogioFixo relogio({*Data::DeAmd(2024, 3, 10), 10, 0, 0});
        const LinhaCliente cliente{std::string("C"), std::string(codigos), std::nullopt,
                                   std::nullopt};
        struct Saida {
            ResultadoSelecao resultado;
            std::vector<std::string> log;
            std::size_t registros = 0;
        };
        const auto rodar = [&](const GruposProntos* g) {
            const MontadorProcesso montador(tabelas.Copias(), buscas, g);
            const SelecaoProcessos selecao(temporario, montador, observador, relogio, {"u", "c"});
            Saida s;
            ConjuntoTracora tracora;
            s.resultado = selecao.ImportarDados(cliente, {"DT_DESEMB", 30}, tracora,
                                                [&](std::string_view l) { s.log.emplace_back(l); });
            s.registros = tracora.Total();
            return s;
        };
        const Saida esperada = rodar(nullptr), obtida = rodar(grupos.get());
        ASSERT_TRUE(esperada.resultado.falhou);
        EXPECT_NE(esperada.resultado.erro.find(motivo), std::string::npos)
            << esperada.resultado.erro;
        EXPECT_TRUE(obtida.resultado.falhou);
        EXPECT_EQ(obtida.resultado.erro, esperada.resultado.erro);
        EXPECT_EQ(obtida.resultado.processos, esperada.resultado.processos);
        EXPECT_EQ(obtida.registros, esperada.registros);
        EXPECT_EQ(obtida.log, esperada.log);
    }
}

}  // namespace
}  // namespace tracora
