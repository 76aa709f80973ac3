// PrepararArquivo with clients prepared ahead on worker threads against the same export on one
// thread: the same files, the same log and the same calls of the observer, in the same order and
// all from the calling thread, including when a stop request or an error ends the loop.
#include "transfer/exportacao_clientes.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>

#include "aduvix/buscas_aduvix.h"
#include "aduvix/carga_antecipada.h"
#include "aduvix/montador_processo.h"
#include "common/texto.h"
#include "log/arquivo_log.h"
#include "support/aduvix_folder.h"
#include "support/clients_json.h"
#include "support/dbf_patch.h"
#include "support/fakes.h"
#include "support/recording_observer.h"
#include "support/temp_dir.h"
#include "transfer/arquivo_cliente.h"
#include "transfer/arquivo_rastreamento.h"
#include "transfer/estado_transferencia.h"
#include "transfer/saidas_adiadas.h"

namespace tracora {
namespace {

namespace fs = std::filesystem;
using namespace teste;

const Momento kAgora{*Data::DeAmd(2024, 3, 10), 14, 0, 5};
const Identidade kId{"maria", "ESCRITORIO"};

// Writes down what the export tells the window, and whether any of it came from another thread.
class Observado final : public ObservadorGravador {
  public:
    void DefinirRotulo(Rotulo r, std::string_view t) override {
        Conferir(), ObservadorGravador::DefinirRotulo(r, t);
    }
    void DefinirMaximo(Medidor m, std::int64_t v) override {
        Conferir(), ObservadorGravador::DefinirMaximo(m, v);
    }
    void DefinirPosicao(Medidor m, std::int64_t v) override {
        Conferir(), ObservadorGravador::DefinirPosicao(m, v);
    }
    void ClienteAtual(std::size_t i) override {
        Conferir();
        ObservadorGravador::ClienteAtual(i);
        if (pararEm && i == *pararEm) parada.request_stop();
    }
    void Conferir() {
        if (std::this_thread::get_id() != chamador) deOutraThread = true;
    }

    std::thread::id chamador = std::this_thread::get_id();
    bool deOutraThread = false;
    std::optional<std::size_t> pararEm;  // a stop is requested when this client's turn comes
    std::stop_source parada;
};

// The indexes, except that the RIREG4 lookup of one process fails with something that is no
// std::exception, which the selection does not handle.
class BuscasComFalha final : public BuscasAduvix {
  public:
    struct Falha {};
    BuscasComFalha(const BuscasAduvix& buscas, std::string registro)
        : b_(buscas), registro_(std::move(registro)) {}
    std::optional<std::uint32_t> PorCodigo(Tabela t, std::string_view chave) const override {
        return b_.PorCodigo(t, chave);
    }
    std::optional<std::uint32_t> PorRegistro(Tabela t, std::string_view registro) const override {
        if (t == Tabela::RIREG4 && Aparar(registro) == registro_) throw Falha{};
        return b_.PorRegistro(t, registro);
    }
    std::optional<std::uint32_t> FrasesDe(std::string_view registro) const override {
        return b_.FrasesDe(registro);
    }
    std::span<const std::uint32_t> AdicoesDe(std::string_view registro) const override {
        return b_.AdicoesDe(registro);
    }

  private:
    const BuscasAduvix& b_;
    std::string registro_;
};

struct Execucao {
    ResultadoExportacao resultado;
    std::vector<std::string> eventos;
    std::string log;
    std::map<std::string, std::string> arquivos;  // everything left in the working folder
    std::string erro;                             // what ended PrepararArquivo, if anything did
    bool deOutraThread = false;
    bool fechados = true;  // no file descriptor left open by the export
};

std::size_t DescritoresAbertos() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

class Exportacao : public ::testing::Test {
  public:
    static void SetUpTestSuite() {
        pasta_ = new PastaTemporaria();
        GerarAduvix(*pasta_ / "aduvix",
                    "--processos 90 --clientes 12 --colisoes --hoje 2024-03-10");
        clientes_ =
            new std::vector<LinhaCliente>(LerClientes(*pasta_ / "aduvix" / "clientes.json"));
        tabelas_ = new TabelasAbertas(*pasta_ / "aduvix");
    }
    static void TearDownTestSuite() {
        delete tabelas_;
        delete clientes_;
        delete pasta_;
    }

    // The clients of the folder with, among the first ones, those the export treats apart: codes
    // without processes, no code at all, a file code that would leave the working folder.
    static std::vector<LinhaCliente> Clientes() {
        std::vector<LinhaCliente> c = *clientes_;
        c.insert(c.begin() + 1, {std::string("SEM PROCESSOS"), std::string("999991;999992"),
                                 std::nullopt, std::string("a@b.c")});
        c.insert(c.begin() + 3,
                 {std::string("SEM CODIGO"), std::nullopt, std::nullopt, std::nullopt});
        c.insert(c.begin() + 5, {std::string("RECUSADO"), clientes_->front().arquivo,
                                 std::string("../x"), std::nullopt});
        return c;
    }

    // The first client from `desde` on whose file of a whole run has processes, and those.
    static std::pair<std::size_t, std::vector<std::string>> ComProcesso(
        const Execucao& e, const std::vector<LinhaCliente>& clientes, std::size_t desde) {
        for (std::size_t i = desde; i < clientes.size(); ++i) {
            const auto arquivo = e.arquivos.find("tk" + CodigoArquivo(clientes[i]) + ".txt");
            if (arquivo == e.arquivos.end() || arquivo->second.empty()) continue;
            std::vector<std::string> processos;
            for (std::size_t p = 0; p < arquivo->second.size();
                 p = arquivo->second.find("\r\n", p) + 2)
                processos.push_back(arquivo->second.substr(p, arquivo->second.find('|', p) - p));
            return {i, processos};
        }
        throw std::runtime_error("no client with processes");
    }

    Execucao Exportar(unsigned produtores, const std::vector<LinhaCliente>& clientes,
                      std::optional<std::size_t> pararEm = std::nullopt,
                      const std::string& falhaEm = "",
                      const std::function<void(const fs::path&)>& preparar = {}) {
        PastaTemporaria trabalho;
        if (preparar) preparar(trabalho.Caminho());
        ConjuntoTemporario temporario;
        const std::unique_ptr<BuscasIndexadas> indexadas =
            CarregarProcessosEIndices(tabelas_->Copias(), temporario);
        const BuscasComFalha comFalha(*indexadas, falhaEm);
        const MontadorProcesso montador(tabelas_->Copias(), comFalha);
        Observado observador;
        observador.pararEm = pararEm;
        const RelogioFixo relogio(kAgora);
        SelecaoProcessos selecao(temporario, montador, observador, relogio, kId);
        ConjuntoTracora tracora;
        ConfiguracoesAtuais
            ajustes;  // no FTP server: the first upload fails at once, the rest are not tried
        ConexaoSimulada conexao;
        ExportacaoClientes exportacao(
            {ajustes, observador, conexao, relogio, kId, trabalho.Caminho(), false, produtores},
            selecao, tracora);
        Execucao e;
        const std::size_t abertos = DescritoresAbertos();
        try {
            e.resultado =
                exportacao.PrepararArquivo(clientes, Despachante{"1", "DESPACHOS"},
                                           {"DT_DESEMB", 90}, observador.parada.get_token());
        } catch (const std::exception& erro) {
            e.erro = erro.what();
            if (const auto p = e.erro.find(trabalho.Caminho().string()); p != std::string::npos)
                e.erro.replace(p, trabalho.Caminho().string().size(), "TRABALHO");
        } catch (const BuscasComFalha::Falha&) {
            e.erro = "Falha";
        }
        e.fechados = DescritoresAbertos() == abertos;
        e.eventos = observador.Eventos();
        e.deOutraThread = observador.deOutraThread;
        for (const auto& f : fs::directory_iterator(trabalho.Caminho()))
            if (f.is_regular_file())
                e.arquivos[f.path().filename().string()] = LerArquivo(f.path());
        e.log = e.arquivos[kNomeLog];
        return e;
    }

    // The same run on one thread and with one, two and three workers.
    void Comparar(const std::vector<LinhaCliente>& clientes,
                  std::optional<std::size_t> pararEm = std::nullopt,
                  const std::string& falhaEm = "",
                  const std::function<void(const fs::path&)>& preparar = {},
                  Execucao* referencia = nullptr) {
        const Execucao sozinho = Exportar(0, clientes, pararEm, falhaEm, preparar);
        EXPECT_TRUE(sozinho.fechados);
        for (const unsigned produtores : {1u, 2u, 3u}) {
            SCOPED_TRACE(produtores);
            const Execucao e = Exportar(produtores, clientes, pararEm, falhaEm, preparar);
            EXPECT_EQ(e.erro, sozinho.erro);
            EXPECT_EQ(e.eventos, sozinho.eventos);
            EXPECT_EQ(e.log, sozinho.log);
            EXPECT_EQ(e.arquivos, sozinho.arquivos);
            EXPECT_EQ(e.resultado.transferenciaOk, sozinho.resultado.transferenciaOk);
            EXPECT_EQ(e.resultado.clientesComFalha, sozinho.resultado.clientesComFalha);
            EXPECT_EQ(e.resultado.interrompida, sozinho.resultado.interrompida);
            EXPECT_FALSE(e.deOutraThread);
            EXPECT_TRUE(e.fechados);
        }
        if (referencia) *referencia = sozinho;
    }

    static PastaTemporaria* pasta_;
    static std::vector<LinhaCliente>* clientes_;
    static TabelasAbertas* tabelas_;
};

PastaTemporaria* Exportacao::pasta_ = nullptr;
std::vector<LinhaCliente>* Exportacao::clientes_ = nullptr;
TabelasAbertas* Exportacao::tabelas_ = nullptr;

TEST_F(Exportacao, WorkersAheadChangeNothingTheLogTheFilesOrTheWindowSee) {
    Execucao e;
    Comparar(Clientes(), std::nullopt, "", {}, &e);
    // The run covered what it is meant to: files, a code without processes, a refused code.
    EXPECT_GE(e.arquivos.size(), 10u);
    EXPECT_NE(e.log.find("Nenhum processo encontrado"), std::string::npos);
    EXPECT_NE(e.log.find(ParaWindows1252("Nome de arquivo inválido")), std::string::npos);
    EXPECT_EQ(e.erro, "");
}

TEST_F(Exportacao, WhatAKilledTransferLeftHalfWrittenIsRemoved) {
    const std::string abandonado = ".tk000100.txt.4321.7.0a1b2c3d.novo";
    const Execucao e = Exportar(0, {clientes_->front()}, std::nullopt, "", [&](const fs::path& p) {
        GravarArquivo(p / abandonado, "half a file");
        GravarArquivo(p / ".outro", "not ours");
    });
    EXPECT_EQ(e.erro, "");
    EXPECT_FALSE(e.arquivos.count(abandonado));
    EXPECT_EQ(e.arquivos.at(".outro"), "not ours");
    EXPECT_TRUE(e.arquivos.count("tk" + CodigoArquivo(clientes_->front()) + ".txt"));
}

TEST_F(Exportacao, AFileNameUpToTheSystemsLimitIsWrittenALongerOneRefused) {
    const std::string limite(255 - 6, 'A');  // "tk" + code + ".txt": 255 bytes
    const std::vector<LinhaCliente> clientes = {
        {std::string("NO LIMITE"), clientes_->front().arquivo, limite, std::nullopt},
        {std::string("LONGO DEMAIS"), clientes_->front().arquivo, limite + "B", std::nullopt},
        clientes_->front()};
    Execucao e;
    Comparar(clientes, std::nullopt, "", {}, &e);
    EXPECT_EQ(e.erro, "");
    EXPECT_TRUE(e.arquivos.count("tk" + limite + ".txt"));
    EXPECT_FALSE(e.arquivos.count("tk" + limite + "B.txt"));
    EXPECT_NE(e.log.find("Arquivo: tk" + limite + "B.txt, " +
                         ParaWindows1252("Nome de arquivo inválido")),
              std::string::npos);
    EXPECT_TRUE(e.resultado.clientesComFalha);
    EXPECT_TRUE(e.arquivos.count("tk" + CodigoArquivo(clientes_->front()) + ".txt"));  // goes on
}

TEST_F(Exportacao, AFailedSelectionIsLoggedAtTheClientsTurn) {
    const std::vector<LinhaCliente> clientes = Clientes();
    const Execucao inteira = Exportar(0, clientes);
    // The RIREG4 rows of one process, or of every process, of one of the clients from the fifth
    // on get a package count that is no number: the selection fails after storing some records,
    // or before storing any. Either way the client is a failure and gets no file.
    for (const bool todos : {false, true}) {
        SCOPED_TRACE(todos ? "every process" : "one process");
        std::optional<PastaTemporaria> copia;
        std::optional<std::size_t> cliente;
        for (std::size_t desde = 4; !cliente && desde < clientes.size();) {
            copia.emplace();
            fs::copy(*pasta_ / "aduvix", copia->Caminho(), fs::copy_options::recursive);
            const auto [i, processos] = ComProcesso(inteira, clientes, desde);
            std::size_t alterados = 0;
            for (const std::string& processo : processos)
                if (SobrescreverCampo(*copia / "RIREG4.DBF", "REGISTRO", processo, "QTDE", "ab") &&
                    (++alterados, !todos))
                    break;
            if (todos ? alterados == processos.size() : alterados > 0) cliente = i;
            desde = i + 1;
        }
        ASSERT_TRUE(cliente);
        TabelasAbertas* originais = tabelas_;
        TabelasAbertas alteradas(copia->Caminho());
        tabelas_ = &alteradas;
        Execucao e;
        Comparar({clientes[*cliente]}, std::nullopt, "", {}, &e);  // alone: its own outcome
        tabelas_ = originais;
        EXPECT_NE(e.log.find("Erro ao ler o(s) processo(s)"), std::string::npos);
        EXPECT_TRUE(e.resultado.clientesComFalha);
        EXPECT_FALSE(e.arquivos.count("tk" + CodigoArquivo(clientes[*cliente]) + ".txt"));
    }
}

TEST_F(Exportacao, AStopEndsTheLoopBetweenClients) {
    Execucao e;
    Comparar(Clientes(), 6, "", {}, &e);
    EXPECT_TRUE(e.resultado.interrompida);
    // The client whose turn had come when the stop arrived is done; the next one never starts.
    EXPECT_EQ(e.eventos.back(), "posicao Transferencia: 7");
    EXPECT_EQ(std::find(e.eventos.begin(), e.eventos.end(), "cliente: 7"), e.eventos.end());
    EXPECT_TRUE(e.log.ends_with(linhas_log::FimTransferencia(kAgora) + "\r\n" +
                                linhas_log::SeparadorFim() + "\r\n"));
}

TEST_F(Exportacao, ErrorsEndTheExportWithTheFilesClosed) {
    const std::vector<LinhaCliente> clientes = Clientes();
    const Execucao inteira = Exportar(0, clientes);
    // An error the selection does not handle, on a worker thread, reaches the caller at the
    // client's turn.
    const auto [falha, processos] = ComProcesso(inteira, clientes, 6);
    Execucao e;
    Comparar(clientes, std::nullopt, processos.front(), {}, &e);
    EXPECT_EQ(e.erro, "Falha");
    EXPECT_EQ(
        std::find(e.eventos.begin(), e.eventos.end(), "cliente: " + std::to_string(falha + 1)),
        e.eventos.end());
    // A tracking file that cannot be read on the calling thread, while workers are ahead.
    const auto [ilegivel, _] = ComProcesso(inteira, clientes, 2);
    const std::string nome = "tk" + CodigoArquivo(clientes[ilegivel]) + ".txt";
    Comparar(
        clientes, std::nullopt, "",
        [&](const fs::path& trabalho) { fs::create_directory(trabalho / nome); }, &e);
    EXPECT_NE(e.erro.find(nome), std::string::npos) << e.erro;
    EXPECT_EQ(
        std::find(e.eventos.begin(), e.eventos.end(), "cliente: " + std::to_string(ilegivel + 1)),
        e.eventos.end());
    // Nothing half-written is left beside the tracking files, the log and the state.
    for (const auto& [arquivo, bytes] : e.arquivos)
        EXPECT_TRUE(arquivo.starts_with("tk") || arquivo == kNomeLog || arquivo == kNomeEstado)
            << arquivo;
}

TEST_F(Exportacao, AFileOfMoreThanAMegabyteIsWrittenWhole) {
    // One client with thousands of processes: its file goes out in pieces.
    PastaTemporaria grande;
    GerarAduvix(grande / "aduvix",
                "--processos 6000 --clientes 1 --escritor bruto --hoje 2024-03-10");
    TabelasAbertas tabelas(grande / "aduvix");
    TabelasAbertas* originais = tabelas_;
    tabelas_ = &tabelas;
    const std::vector<LinhaCliente> clientes = LerClientes(grande / "aduvix" / "clientes.json");
    Execucao e;
    Comparar(clientes, std::nullopt, "", {}, &e);
    tabelas_ = originais;

    // The file is the lines of the client's records, one after another.
    ConjuntoTemporario temporario;
    CarregarProcessos(tabelas[Tabela::RIREGI], temporario);
    const BuscasIndexadas buscas(tabelas.Copias());
    const MontadorProcesso montador(tabelas.Copias(), buscas);
    Observador observador;
    const RelogioFixo relogio(kAgora);
    const SelecaoProcessos selecao(temporario, montador, observador, relogio, kId);
    ConjuntoTracora tracora;
    selecao.ImportarDados(clientes.front(), {"DT_DESEMB", 90}, tracora, [](std::string_view) {});
    std::string esperado;
    for (const std::uint32_t reg : tracora.Ordem()) GravarRegistro(tracora, reg, esperado);
    ASSERT_GT(esperado.size(), 3u << 19);
    EXPECT_EQ(e.arquivos.at("tk" + CodigoArquivo(clientes.front()) + ".txt"), esperado);
    EXPECT_NE(std::find(e.eventos.begin(), e.eventos.end(),
                        "posicao Preparacao: " + std::to_string(tracora.Total())),
              e.eventos.end());
}

// Every kind of call a preparation may make comes back in order, with its texts.
TEST(SaidasAdiadas, ReplaysEveryCallInOrder) {
    auto enviar = [](Observador& o, auto linha) {
        o.DefinirRotulo(Rotulo::Contador, "1 Processo(s)");
        linha("primeira linha");
        o.DefinirMaximo(Medidor::Preparacao, 7);
        o.DefinirPosicao(Medidor::Transferencia, 3);
        o.Habilitar(Controle::Sair, false);
        o.DefinirLegenda(Controle::Conectar, "Desconectar");
        o.Temporizador(true);
        o.MostrarPaginaDados();
        o.ClienteAtual(4);
        linha("");
        o.Mensagem("Atenção", "texto da caixa", Icone::Aviso);
        o.DicaBandeja("dica");
        o.Balao("título", "texto do balão", Icone::Erro);
        linha("última linha");
    };
    ObservadorGravador direto, reproduzido;
    std::vector<std::string> linhasDiretas, linhasReproduzidas;
    enviar(direto, [&](std::string_view l) { linhasDiretas.emplace_back(l); });
    SaidasAdiadas adiadas;
    enviar(adiadas, [&](std::string_view l) { adiadas.Linha(l); });
    EXPECT_TRUE(reproduzido.Eventos().empty());
    adiadas.Reproduzir(reproduzido,
                       [&](std::string_view l) { linhasReproduzidas.emplace_back(l); });
    EXPECT_EQ(reproduzido.Eventos(), direto.Eventos());
    EXPECT_EQ(linhasReproduzidas, linhasDiretas);
    EXPECT_THROW(adiadas.Pergunta("t", "p"), std::logic_error);  // cannot wait for an answer
}

}  // namespace
}  // namespace tracora
