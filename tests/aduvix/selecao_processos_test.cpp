/*
 * Drives the selection of a client's processes from the case tables to the tracking records, log
 * lines and counter texts it leaves, and checks the loader that feeds it. The Selecao fixture
 * loads RIREGI into temporario and keeps one selection over it; Rodar runs that selection for one
 * client and gathers the outputs for comparison. The CarregarProcessos tests go without the
 * fixture: they alter bytes in a copied RIREGI.DBF and compare the rows and errors with fixed
 * texts, the table reader or the plain loader.
 */
#include "aduvix/selecao_processos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "aduvix/carga_antecipada.h"
#include "common/texto.h"
#include "support/aduvix_folder.h"
#include "support/fakes.h"
#include "support/recording_observer.h"

namespace tracora {
namespace {

namespace fs = std::filesystem;
using teste::GravarArquivo;
using teste::LerArquivo;

// Linha repeats this user, terminal and time as literal text, so a change to kId or kAgora has to
// be made there too.
const Identidade kId{"maria", "ESCRITORIO1"};
const Momento kAgora{*Data::DeAmd(2024, 3, 10), 14, 0, 0};
// Counted back from kAgora, 30 days reach 9 February 2024: ten days to 29 February, the leap day,
// then twenty more.
const RegraPermanencia kRegra{"DT_DESEMB", 30};

std::string Linha(std::string_view meio) {
    return "    Usuário/Terminal: maria/ESCRITORIO1, " + std::string(meio) + ", às 14:00:00.";
}

// A null pointer must not reach std::string's constructor, so nullptr in a case table becomes an
// empty optional here, while "" stays a value that is present but empty.
std::optional<std::string> Opt(const char* s) {
    return s ? std::optional<std::string>(s) : std::nullopt;
}

// Each separator closes a part, even an empty one, and what follows the last separator counts only
// if it is not empty: "A;B;" gives two parts, ";" gives one empty part and "" gives none.
TEST(SepararTexto, PartsBetweenSeparators) {
    struct Caso {
        const char* texto;
        std::vector<std::string> partes;
    } casos[] = {
        {"A;B", {"A", "B"}},
        {"A;B;", {"A", "B"}},
        {"A;;B", {"A", "", "B"}},
        {";A", {"", "A"}},
        {"", {}},
        {";", {""}},
        {"000123; 000456", {"000123", " 000456"}},  // not trimmed
        {" A ", {" A "}},
    };
    for (const auto& c : casos)
        EXPECT_EQ(SepararTexto(c.texto, ';'), c.partes) << "'" << c.texto << "'";
}

// The case folder opened and loaded, with a selection over the indexes.
class Selecao : public ::testing::Test {
  protected:
    // The default argument lets the test framework build the fixture with no arguments. This body
    // runs after the members below are built, so the tests count on selecao seeing processes
    // loaded after its own construction.
    explicit Selecao(const char* pasta = "casos") : tabelas(teste::PastaCasos() / pasta) {
        CarregarProcessos(tabelas[Tabela::RIREGI], temporario);
    }

    struct Saida {
        ResultadoSelecao resultado;
        std::vector<std::string> registros;  // in the order the records were stored
        std::vector<std::string> ordem;      // in the set's REGISTRO order
        std::vector<std::string> log;        // UTF-8
        std::vector<std::string> contador;   // lblContador, one text per update
    };

    Saida Rodar(std::optional<std::string> arquivo,
                std::optional<std::string> consignatario = std::nullopt,
                RegraPermanencia regra = kRegra) {
        // A test may run several clients on one fixture; without this the counter texts of earlier
        // runs would be gathered again below.
        observador.Limpar();
        Saida s;
        LinhaCliente cliente{std::string("CLIENTE"), std::move(arquivo), std::move(consignatario),
                             std::nullopt};
        // The selection works on Windows-1252 text, while the literals here are UTF-8.
        if (cliente.consignatario) cliente.consignatario = ParaWindows1252(*cliente.consignatario);
        // tracora is not emptied beforehand: the expected records hold across runs only if
        // ImportarDados itself drops those of the previous client.
        s.resultado = selecao.ImportarDados(cliente, regra, tracora, [&](std::string_view linha) {
            s.log.push_back(ParaUtf8(linha));
        });
        const std::size_t registro = EsquemaTracora().Indice("REGISTRO");
        for (std::size_t i = 0; i < tracora.Total(); ++i)
            s.registros.emplace_back(tracora.LerTexto(i, registro));
        // Ordem yields storage indexes, so each is read back through LerTexto: with 25/0003,
        // 25/0002, 25/0001 and %0% stored as 0 to 3, it gives 3, 2, 1, 0.
        for (const std::uint32_t i : tracora.Ordem())
            s.ordem.emplace_back(tracora.LerTexto(i, registro));
        for (const auto& e : observador.Eventos("rotulo Contador: "))
            s.contador.push_back(e.substr(17));
        return s;
    }

    // Members are built in the order declared, and later ones take earlier ones: moving a
    // declaration above what it uses would hand over an object not yet built.
    teste::TabelasAbertas tabelas;
    ConjuntoTemporario temporario;
    BuscasIndexadas buscas{tabelas.Copias()};
    MontadorProcesso montador{tabelas.Copias(), buscas};
    teste::ObservadorGravador observador;
    teste::RelogioFixo relogio{kAgora};
    SelecaoProcessos selecao{temporario, montador, observador, relogio, kId};
    ConjuntoTracora tracora;
};

TEST_F(Selecao, LoadsVisibleRowsWithTrimmedKeys) {
    ASSERT_EQ(temporario.Total(), 33u);  // 34 rows, one deleted
    const std::size_t registro = EsquemaTemporario().Indice("REGISTRO");
    const std::size_t consig = EsquemaTemporario().Indice("CONSIG");
    for (std::size_t i = 0; i < temporario.Total(); ++i)
        EXPECT_NE(temporario.LerTexto(i, registro), "24/0099");
    EXPECT_EQ(temporario.LerTexto(0, registro), "24/0001");  // trimmed: RIREGI holds it with blanks
    EXPECT_EQ(temporario.LerTexto(20, consig), "45    ");    // CONSIG keeps its blanks
}

// Records come out code by code in list order, newest REGISTRO first within a code; a code that
// finds nothing leaves a %0% record in its place and one log line. For an importer search that
// line quotes the whole list, trimmed at its ends. Thus 000600;;000123 yields two records, the
// marker for the empty middle code, then three records.
TEST_F(Selecao, CodesConsigneeAndRetention) {
    struct Caso {
        const char* nome;
        const char* arquivo;
        const char* consignatario;
        // Days counted back from kAgora. A negative count moves the first accepted day forward: -5
        // gives 15 March, and 26/0004, still kept at 0 days, falls out.
        std::int64_t dias;
        std::vector<std::string> registros;
        std::vector<std::string> log;
    };
    // A quote inside the consignee is doubled in the log line. An empty consignee applies no
    // filter and brings both 27/0002 and 27/0001, whereas 000045 narrows the same importer to
    // 27/0001.
    const std::vector<Caso> casos = {
        {"second code finds nothing",
         "000123;000456",
         nullptr,
         30,
         {"25/0003", "25/0002", "25/0001", "%0%"},
         {Linha("Nenhum processo encontrado para o importador '000123;000456'")}},
        {"blank after the separator is kept",
         "000123; 000456",
         nullptr,
         30,
         {"25/0003", "25/0002", "25/0001", "%0%"},
         {Linha("Nenhum processo encontrado para o importador '000123; 000456'")}},
        {"empty code selects nothing, not the blank importer",
         "000600;;000123",
         nullptr,
         30,
         {"29/0002", "29/0001", "%0%", "25/0003", "25/0002", "25/0001"},
         {Linha("Nenhum processo encontrado para o importador '000600;;000123'")}},
        {"leading empty code",
         ";000600",
         nullptr,
         30,
         {"%0%", "29/0002", "29/0001"},
         {Linha("Nenhum processo encontrado para o importador ';000600'")}},
        {"whole list trimmed in the line",
         " 000999 ",
         nullptr,
         30,
         {"%0%"},
         {Linha("Nenhum processo encontrado para o importador '000999'")}},
        {"two codes find nothing: two lines",
         "000456;000123;000789",
         nullptr,
         30,
         {"%0%", "25/0003", "25/0002", "25/0001", "%0%"},
         {Linha("Nenhum processo encontrado para o importador '000456;000123;000789'"),
          Linha("Nenhum processo encontrado para o importador '000456;000123;000789'")}},
        {"no codes", "", nullptr, 30, {}, {}},
        {"consignee as stored", "000300", "000045", 30, {"27/0001"}, {}},
        {"consignee without the stored blanks",
         "000300",
         "45",
         30,
         {"%0%"},
         {Linha("Nenhum processo encontrado para o consignatário '45'")}},
        {"consignee with a quote",
         "000300",
         "O'BRIEN",
         30,
         {"%0%"},
         {Linha("Nenhum processo encontrado para o consignatário 'O''BRIEN'")}},
        {"empty consignee is none", "000300", "", 30, {"27/0002", "27/0001"}, {}},
        {"30 days: from 9 February, or no date",
         "000200",
         nullptr,
         30,
         {"26/0005", "26/0004", "26/0003", "26/0001"},
         {}},
        {"0 days: from today", "000200", nullptr, 0, {"26/0005", "26/0004", "26/0003"}, {}},
        {"negative: from a future day", "000200", nullptr, -5, {"26/0005", "26/0003"}, {}},
    };
    for (const Caso& c : casos) {
        const Saida s = Rodar(std::string(c.arquivo), Opt(c.consignatario), {"DT_DESEMB", c.dias});
        EXPECT_EQ(s.registros, c.registros) << c.nome;
        EXPECT_EQ(s.log, c.log) << c.nome;
        EXPECT_FALSE(s.resultado.falhou) << c.nome;
        // Markers are stored as records but not counted as processes: for 000456;000123;000789 the
        // set holds five records and processos must be 3.
        EXPECT_EQ(s.resultado.processos, static_cast<std::size_t>(std::count_if(
                                             c.registros.begin(), c.registros.end(),
                                             [](const std::string& r) { return r != "%0%"; })))
            << c.nome;
    }
}

TEST_F(Selecao, NullCodeListSelectsNothingAndSaysNothing) {
    // Something must be in the set beforehand, or an empty result would not show that a null code
    // list still clears it.
    tracora.DefinirTexto(tracora.Novo(), 0, "previous client");
    const Saida s = Rodar(std::nullopt);
    EXPECT_TRUE(s.registros.empty());
    EXPECT_TRUE(s.log.empty());
    EXPECT_TRUE(s.contador.empty());
}

TEST_F(Selecao, AssembledNewestFirstWalkedInRegistroOrder) {
    const Saida s = Rodar(std::string("000123;000456"));
    EXPECT_EQ(s.registros, (std::vector<std::string>{"25/0003", "25/0002", "25/0001", "%0%"}));
    EXPECT_EQ(s.ordem, (std::vector<std::string>{"%0%", "25/0001", "25/0002", "25/0003"}));
}

// The count carries across codes: 000500 brings five processes, 000999 finds none and shows 0
// without resetting the total, and 000600 goes on with 6 and 7.
TEST_F(Selecao, CounterRunsOverTheCodesOfTheClient) {
    const Saida s = Rodar(std::string("000500;000999;000600"));
    EXPECT_EQ(s.contador, (std::vector<std::string>{
                              "1 Processo(s)", "2 Processo(s)", "3 Processo(s)", "4 Processo(s)",
                              "5 Processo(s)", "0 Processo(s)", "6 Processo(s)", "7 Processo(s)"}));
    EXPECT_EQ(s.resultado.processos, 7u);
}

// Process 24/0030 states 30 expenses and 9 observations, more than a record has slots for. It is
// walked first, being the newest, so a failure on it would leave the other nine unstored.
TEST_F(Selecao, CountsPastTheSlotsOrBlankDoNotCutTheFile) {
    const Saida s = Rodar(std::string("000100"));
    EXPECT_FALSE(s.resultado.falhou) << s.resultado.erro;
    EXPECT_TRUE(s.log.empty());
    EXPECT_EQ(s.resultado.processos, 10u);
    EXPECT_EQ(s.ordem.back(), "24/0030");
}

// With an empty field name the run fails before anything is stored, markers included. The log line
// is worded by the filter in use: the importer list when there is no consignee, the consignee
// otherwise.
TEST_F(Selecao, NoRetentionFieldIsAnErrorInBothForms) {
    const Saida importador = Rodar(std::string("000123;000456"), std::nullopt, {"", 30});
    EXPECT_TRUE(importador.resultado.falhou);
    EXPECT_TRUE(importador.registros.empty());
    EXPECT_EQ(importador.log, (std::vector<std::string>{Linha(
                                  "Erro ao ler o(s) processo(s) do importador '000123;000456'")}));
    const Saida consignatario = Rodar(std::string("000300"), std::string("O'BRIEN"), {"", 30});
    EXPECT_EQ(consignatario.log, (std::vector<std::string>{Linha(
                                     "Erro ao ler o(s) processo(s) do consignatário 'O''BRIEN'")}));
}

// Runs the same selection over a folder where RIFRSE has no ULTFRASE field, so assembling a
// process that has phrases throws.
class SelecaoSemUltfrase : public Selecao {
  protected:
    SelecaoSemUltfrase() : Selecao("sem_ultfrase") {}
};

// The failure does not escape ImportarDados: it comes back as falhou, with the missing field named
// in erro, while the log gets only a general line. The set, processos and the counter must agree
// on 2.
TEST_F(SelecaoSemUltfrase, MissingFieldLogsOneLineAndKeepsWhatWasStored) {
    const Saida s = Rodar(std::string("000700;000123"));
    EXPECT_TRUE(s.resultado.falhou);
    EXPECT_NE(s.resultado.erro.find("ULTFRASE"), std::string::npos) << s.resultado.erro;
    EXPECT_EQ(s.resultado.processos, 2u);
    // 30/0001, walked last, fails; the code after it is skipped, without a marker.
    EXPECT_EQ(s.registros, (std::vector<std::string>{"30/0003", "30/0002"}));
    EXPECT_EQ(s.log, (std::vector<std::string>{
                         Linha("Erro ao ler o(s) processo(s) do importador '000700;000123'")}));
    EXPECT_EQ(s.contador, (std::vector<std::string>{"1 Processo(s)", "2 Processo(s)"}));
}

// RIREGI with fields of its second row damaged: the error names the first of them in the
// record's order, whatever their kinds.
TEST(CarregarProcessos, ADamagedRowStopsTheLoadKeepingWholeRowsOnly) {
    // The second and third cases list their damages against the record's order. A loader that read
    // all dates first would name the wrong field in the second case, and one that read all numbers
    // first would do so in the third.
    struct Caso {
        std::vector<std::pair<const char*, const char*>> danos;
        const char* erro;
    } casos[] = {
        {{{"DATA", "2024XX01"}},
         "Data inválida '2024XX01' no campo DATA, registro 2 de RIREGI.DBF"},
        // An integer field ahead of a date field.
        {{{"DT_DESC1", "2024XX01"}, {"QT_CARREG", "    1X2"}},
         "Número inválido '    1X2' no campo QT_CARREG, registro 2 de RIREGI.DBF"},
        // A date field ahead of a number field.
        {{{"FOB_REAL", "         1X2.00"}, {"DATA", "2024XX01"}},
         "Data inválida '2024XX01' no campo DATA, registro 2 de RIREGI.DBF"},
    };
    for (const Caso& caso : casos) {
        teste::PastaTemporaria tmp;
        const fs::path aduvix = tmp / "aduvix";
        fs::copy(teste::PastaCasos() / "casos", aduvix);
        std::string riregi = LerArquivo(aduvix / "RIREGI.DBF");
        {
            const TabelaDbf t = TabelaDbf::Abrir(aduvix / "RIREGI.DBF");
            // REGISTRO opens the record right after the one-byte deletion flag, and deslocamento
            // counts from that flag, so the match position minus one is the base for the field
            // offsets.
            const std::size_t inicio = riregi.find("24/0002     ") - 1;  // the deletion flag
            for (const auto& [campo, valor] : caso.danos) {
                const CampoDbf& c = t.Campos()[t.CampoObrigatorio(campo)];
                // A value of another length would make replace shift all the bytes behind it and
                // damage the later rows as well.
                ASSERT_EQ(std::string_view(valor).size(), c.tamanho) << campo;
                riregi.replace(inicio + c.deslocamento, c.tamanho, valor);
            }
        }
        GravarArquivo(aduvix / "RIREGI.DBF", riregi);
        teste::TabelasAbertas tabelas(aduvix);
        ConjuntoTemporario temporario;
        try {
            CarregarProcessos(tabelas[Tabela::RIREGI], temporario);
            ADD_FAILURE() << "a damaged row was loaded: " << caso.erro;
        } catch (const ErroTabela& e) {
            // The error text is Windows-1252 and quotes the value with its blanks; the record
            // number counts from 1, so 24/0002 is record 2.
            EXPECT_EQ(ParaUtf8(e.what()), caso.erro);
        }
        ASSERT_EQ(temporario.Total(), 1u) << caso.erro;
        EXPECT_EQ(temporario.LerTexto(0, EsquemaTemporario().Indice("REGISTRO")), "24/0001");
    }
}

// Every field of every record, as text, in the set's storage order.
std::vector<std::string> Conteudo(const ConjuntoTemporario& t) {
    std::vector<std::string> linhas;
    const Esquema& e = t.Campos();
    for (std::size_t r = 0; r < t.Total(); ++r) {
        std::string linha;
        for (std::size_t c = 0; c < e.Total(); ++c) {
            // An unset field is written as <> so that it cannot pass for an empty text, which adds
            // nothing before the bar.
            if (t.Vazio(r, c)) {
                linha += "<>|";
                continue;
            }
            switch (e[c].tipo) {
                case TipoCampo::Texto:
                    linha += t.LerTexto(r, c);
                    break;
                case TipoCampo::Data:
                    linha += FormatarData(*t.LerData(r, c));
                    break;
                case TipoCampo::Decimal:
                    linha += FormatarTaxa(t.LerDecimal(r, c));
                    break;
                case TipoCampo::Inteiro:
                    linha += std::to_string(t.LerInteiro(r, c));
                    break;
            }
            linha += '|';
        }
        linhas.push_back(linha);
    }
    return linhas;
}

// RIREGI loaded from its copy on a thread of its own while the rest is copied, started or not,
// ends as CarregarProcessos alone ends: the same records, or the same error and the same rows.
TEST(CarregarProcessos, AheadOfItsTurnLoadsWhatItWouldHaveLoaded) {
    teste::PastaTemporaria tmp;
    const fs::path danificada = tmp / "danificada";
    fs::copy(teste::PastaCasos() / "casos", danificada);
    std::string riregi = LerArquivo(danificada / "RIREGI.DBF");
    {
        const TabelaDbf t = TabelaDbf::Abrir(danificada / "RIREGI.DBF");
        const std::size_t inicio = riregi.find("24/0002     ") - 1;
        riregi.replace(inicio + t.Campos()[t.CampoObrigatorio("QT_CARREG")].deslocamento, 3, "x12");
    }
    GravarArquivo(danificada / "RIREGI.DBF", riregi);
    for (const fs::path& pasta : {teste::PastaCasos() / "casos", danificada}) {
        teste::TabelasAbertas tabelas(pasta);
        const TabelaDbf& t = tabelas[Tabela::RIREGI];
        // Runs one way of loading and returns the set's content with the error text, empty if
        // there was none. The content is read after the catch, so rows stored before a failure are
        // compared too.
        auto carregar = [&](const std::function<void(ConjuntoTemporario&)>& como) {
            std::pair<std::vector<std::string>, std::string> r;
            ConjuntoTemporario temporario;
            temporario.Novo();  // what a set held before is gone either way
            try {
                como(temporario);
            } catch (const ErroTabela& e) {
                r.second = e.what();
            }
            r.first = Conteudo(temporario);
            return r;
        };
        const auto esperado = carregar([&](ConjuntoTemporario& c) { CarregarProcessos(t, c); });
        EXPECT_EQ(esperado.second.empty(), pasta != danificada);
        const auto iniciada = carregar([&](ConjuntoTemporario& c) {
            CargaAntecipada carga(c);
            carga.Iniciar(tabelas.Copias().Copia(Tabela::RIREGI));
            carga.Concluir(t);
        });
        // Without Iniciar there is no early load to take over, so Concluir has to load from the
        // table itself.
        const auto naoIniciada =
            carregar([&](ConjuntoTemporario& c) { CargaAntecipada(c).Concluir(t); });
        // This path was never created, so the early load has no file to read; Concluir must still
        // end with the table's own rows or error, not with one about the missing copy.
        const auto semCopia = carregar([&](ConjuntoTemporario& c) {
            CargaAntecipada carga(c);
            carga.Iniciar(tmp / "nenhuma" / "RIREGI.DBF");
            carga.Concluir(t);
        });
        for (const auto* obtido : {&iniciada, &naoIniciada, &semCopia}) {
            EXPECT_EQ(obtido->first, esperado.first) << pasta;
            EXPECT_EQ(obtido->second, esperado.second) << pasta;
        }
    }
}

// The loader reads the common forms of dates and numbers by a path of its own; every other form
// goes through the table reader. Both must give what the reader gives, value or error.
TEST(CarregarProcessos, OddNumbersAndDatesReadAsTheTableReaderReadsThem) {
    // No expected results are written down: the table reader is asked at run time, so odd forms
    // such as 1.5.2, or 12.5 in an integer field, only need both sides to agree.
    struct Caso {
        const char* campo;
        const char* valor;
    } casos[] = {
        {"FOB_REAL", "-0.50"},      {"FOB_REAL", "+12.5"},
        {"FOB_REAL", "12."},        {"FOB_REAL", "1.5.2"},
        {"FOB_REAL", "-"},          {"FOB_REAL", " - 5"},
        {"FOB_REAL", "\t12"},       {"FOB_REAL", "000000000000012"},
        {"FOB_REAL", ".5"},         {"QT_CARREG", "12.5"},
        {"QT_CARREG", "13.5"},      {"QT_CARREG", "-3"},
        {"QT_CARREG", "9999999"},   {"QT_CARREG", "1e3"},
        {"DATA", "20240229"},       {"DATA", "20230229"},
        {"DATA", "00010101"},       {"DATA", "00000101"},
        {"DATA", "99991231"},       {"DATA", "2024 301"},
        {"DATA", "20241301"},       {"DATA", "20240431"},
        {"DATA", "19000229"},       {"DATA", "20000229"},
        {"DATA", "        "},       {"FOB_REAL", ""},
        {"QT_CARREG", ""},          {"QT_CARREG", " "},
        {"FOB_REAL", "-.5"},        {"FOB_REAL", "."},
        {"FOB_REAL", "12.5 "},      {"FOB_REAL", "1 2"},
        {"FOB_REAL", "\x01"},       {"QT_CARREG", "- "},
        {"FOB_REAL", "98765432.1"}, {"FOB_REAL", "6972.37"},
        {"FOB_REAL", "-6972.37"},   {"FOB_REAL", "0.00"},
        {"QT_CARREG", "17"},        {"QT_CARREG", "0"},
        {"QT_CARREG", "-0"},        {"TAXA_DOLAR", "4.824144563"},
    };
    for (const auto& c : casos) {
        teste::PastaTemporaria tmp;
        const fs::path aduvix = tmp / "aduvix";
        fs::copy(teste::PastaCasos() / "casos", aduvix);
        std::string riregi = LerArquivo(aduvix / "RIREGI.DBF");
        const std::string valor = c.valor;
        {
            const TabelaDbf t = TabelaDbf::Abrir(aduvix / "RIREGI.DBF");
            const CampoDbf& campo = t.Campos()[t.CampoObrigatorio(c.campo)];
            const std::size_t inicio = riregi.find("24/0001     ") - 1;
            std::string bytes = valor;
            // Padding keeps the record's length: in QT_CARREG, 7 wide, "17" gets five blanks in
            // front. Dates are written as given, since they already fill their 8 bytes.
            if (campo.tipo == 'N')
                bytes.insert(0, campo.tamanho - bytes.size(), ' ');  // aligned right
            riregi.replace(inicio + campo.deslocamento, campo.tamanho, bytes);
        }
        GravarArquivo(aduvix / "RIREGI.DBF", riregi);
        teste::TabelasAbertas tabelas(aduvix);
        const TabelaDbf& t = tabelas[Tabela::RIREGI];
        const std::size_t origem = t.CampoObrigatorio(c.campo);
        const std::size_t campo = EsquemaTemporario().Indice(c.campo);
        const std::uint32_t linha = t.LinhasVisiveis().front();
        ConjuntoTemporario temporario;
        // Errors and values are kept apart: a side that throws leaves its value empty, just as a
        // blank field does, and only the error tells the two cases from each other.
        std::optional<std::string> erroEsperado, erro;
        std::optional<std::string> esperado, obtido;
        try {
            switch (EsquemaTemporario()[campo].tipo) {
                case TipoCampo::Data:
                    if (const auto d = t.LerData(linha, origem)) esperado = FormatarData(*d);
                    break;
                case TipoCampo::Decimal:
                    if (const auto v = t.LerNumero(linha, origem)) esperado = FormatarTaxa(*v);
                    break;
                default:
                    if (const auto v = t.LerInteiro(linha, origem)) esperado = std::to_string(*v);
            }
        } catch (const ErroTabela& e) {
            erroEsperado = e.what();
        }
        try {
            CarregarProcessos(t, temporario);
            // An unset field must match the reader's empty optional, not show up as 0.
            if (!temporario.Vazio(0, campo)) {
                switch (EsquemaTemporario()[campo].tipo) {
                    case TipoCampo::Data:
                        obtido = FormatarData(*temporario.LerData(0, campo));
                        break;
                    case TipoCampo::Decimal:
                        obtido = FormatarTaxa(temporario.LerDecimal(0, campo));
                        break;
                    default:
                        obtido = std::to_string(temporario.LerInteiro(0, campo));
                }
            }
        } catch (const ErroTabela& e) {
            erro = e.what();
        }
        EXPECT_EQ(erro, erroEsperado) << c.campo << " '" << c.valor << "'";
        EXPECT_EQ(obtido, esperado) << c.campo << " '" << c.valor << "'";
    }
}

}  // namespace
}  // namespace tracora
