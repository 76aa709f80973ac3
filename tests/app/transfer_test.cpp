// Whole transfers on real parts: a generated Aduvix folder, the control panel in SQLite through
// ODBC, pyftpdlib and aiosmtpd on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "app/programa.h"
#include "common/texto.h"
#include "support/aduvix_folder.h"
#include "support/dbf_patch.h"
#include "support/fakes.h"
#include "support/ftp_server.h"
#include "support/local_settings.h"
#include "support/odbc_databases.h"
#include "support/recording_observer.h"
#include "support/smtp_server.h"
#include "support/stalled_server.h"
#include "support/temp_dir.h"
#include "support/windows1252.h"
#include "transfer/arquivo_cliente.h"
#include "transfer/estado_transferencia.h"

namespace tracora {
namespace {

namespace fs = std::filesystem;
using namespace teste;

const Momento kHoje{*Data::DeAmd(2024, 3, 10), 14, 0, 5};

class Transferencia : public ::testing::Test {
  public:
    void SetUp() override {
        OdbcTeste::Instancia();
        GerarAduvixComPainel(Aduvix(), tmp / "painel.sql",
                             "--processos 60 --clientes 8 --hoje 2024-03-10");
        CriarPastaPrograma(tmp / "programa");
        AjustarParaServidoresLocais(programa.Configuracao(), Aduvix(), ftp.Porta(), smtp.Porta());
    }

    fs::path Aduvix() const { return tmp / "aduvix"; }
    fs::path Trabalho() const { return tmp / "programa" / "TRACORA"; }
    std::string Log() const { return LerArquivo(Trabalho() / "transfer.log"); }

    // Tracking files of the working folder, by name.
    std::map<std::string, std::string> ArquivosLocais() const {
        std::map<std::string, std::string> arquivos;
        for (const auto& e : fs::directory_iterator(Trabalho()))
            if (e.path().filename().string().starts_with("tk"))
                arquivos[e.path().filename().string()] = LerArquivo(e.path());
        return arquivos;
    }
    std::map<std::string, std::string> ArquivosFtp() const {
        std::map<std::string, std::string> arquivos;
        for (const auto& e : fs::directory_iterator(ftp.Raiz()))
            arquivos[e.path().filename().string()] = LerArquivo(e.path());
        return arquivos;
    }
    std::multiset<std::string> Destinatarios() const {
        std::multiset<std::string> todos;
        for (const auto& m : smtp.Mensagens())
            for (const auto& d : m.Todos("rcpt")) todos.insert(d);
        return todos;
    }

    PastaTemporaria tmp;
    RelogioFixo relogio{kHoje};
    ConexaoSimulada conexao;
    ObservadorGravador observador;
    ServidorFtp ftp{OpcoesFtp{{kUsuarioFtpLocal}, std::nullopt, "normal"}};
    ServidorSmtp smtp{OpcoesSmtp{}};
    Programa programa{{tmp / "programa", observador, conexao, relogio,
                       Identidade{"maria", "ESCRITORIO"}, tmp / "chave"}};
};

TEST_F(Transferencia, TwoTransfersInARowPublishEveryClientAndMailOnlyChangedFiles) {
    const ResultadoCiclo primeira = programa.Enviar({});
    ASSERT_EQ(primeira.desfecho, DesfechoCiclo::Sucesso) << ParaUtf8(Log());
    EXPECT_EQ(primeira.texto, Cp("10/03/2024, às 14:00:05"));

    const auto locais = ArquivosLocais();
    EXPECT_EQ(ArquivosFtp(), locais);  // what reached the server is byte for byte what was written
    std::multiset<std::string> esperados;
    for (const LinhaCliente& c : programa.Painel().Clientes()) {
        const std::string nome =
            "tk" +
            (c.consignatario && !c.consignatario->empty() ? *c.consignatario
                                                          : RemoverSeparador(*c.arquivo, ';')) +
            ".txt";
        ASSERT_TRUE(locais.count(nome)) << nome;
        if (!locais.at(nome).empty() && c.email && !c.email->empty()) esperados.insert(*c.email);
    }
    ASSERT_FALSE(esperados.empty());
    EXPECT_EQ(Destinatarios(), esperados);  // every client with processes, once

    // Aduvix drops one process of a client between the transfers: only that client's file changes.
    const LinhaCliente alvo = *std::find_if(
        programa.Painel().Clientes().begin(), programa.Painel().Clientes().end(),
        [&](const LinhaCliente& c) {
            return !c.consignatario && c.arquivo->find(';') == std::string::npos && c.email &&
                   !c.email->empty() && !locais.at("tk" + CodigoArquivo(c) + ".txt").empty();
        });
    const std::string arquivoAlvo = "tk" + *alvo.arquivo + ".txt";
    const std::string primeiraLinha =
        locais.at(arquivoAlvo).substr(0, locais.at(arquivoAlvo).find('|'));
    ASSERT_EQ(ExcluirLinhas(Aduvix() / "RIREGI.DBF", "REGISTRO", primeiraLinha), 1);

    const std::size_t mensagensAntes = smtp.Mensagens().size();
    ASSERT_EQ(programa.Enviar({}).desfecho, DesfechoCiclo::Sucesso);
    const auto depois = ArquivosLocais();
    EXPECT_EQ(ArquivosFtp(), depois);
    for (const auto& [nome, bytes] : depois)
        if (nome != arquivoAlvo) {
            EXPECT_EQ(bytes, locais.at(nome)) << nome;
        }
    EXPECT_LT(depois.at(arquivoAlvo).size(), locais.at(arquivoAlvo).size());
    ASSERT_EQ(smtp.Mensagens().size(), mensagensAntes + 1);
    EXPECT_EQ(smtp.Mensagens().back().Todos("rcpt"), std::vector<std::string>{*alvo.email});

    // The log: one creation header, then two frames, each client line inside its frame.
    const std::string log = Log();
    EXPECT_TRUE(log.starts_with(
        Cp(">>> Arquivo criado em 10/03/2024, às 14:00:05 por maria/ESCRITORIO.\r\n") +
        std::string(107, '=') + "\r\n\r\n" +
        Cp(">>> Inicio  da Transferência - 10/03/2024 às 14:00:05.\r\n")));
    const std::string fimFrame =
        Cp("<<< Término da Transferência - às 14:00:05.\r\n") + std::string(107, '_') + "\r\n";
    const auto segundaMoldura = log.find(fimFrame);
    ASSERT_NE(segundaMoldura, std::string::npos);
    EXPECT_TRUE(log.ends_with(fimFrame));
    EXPECT_NE(log.find(Cp("    Usuário/Terminal: maria/ESCRITORIO, Arquivo: ") + arquivoAlvo +
                       ", contendo "),
              std::string::npos);
    EXPECT_NE(log.find(Cp("                      Foi enviado um e-mail para '") + *alvo.email +
                       Cp("' informando sobre a atualização.\r\n")),
              std::string::npos);
    // The working copies are gone; the tracking files and the log stay.
    EXPECT_FALSE(fs::exists(Trabalho() / "RIREGI.DBF"));
    EXPECT_EQ(observador.Eventos("balao").back(),
              "balao informacao [Tracora atualizado] 10/03/2024, às 14:00:05");
}

TEST_F(Transferencia, AFailingFtpServerFailsEveryUploadAndMailsNobody) {
    programa.Configuracao().Alterar([](Configuracoes& c) { c.senhaFtp = "errada"; });
    const ResultadoCiclo r = programa.Enviar({});
    EXPECT_EQ(r.desfecho, DesfechoCiclo::Falha);
    EXPECT_EQ(r.texto, "Erro ao transferir arquivo(s).");
    EXPECT_TRUE(smtp.Mensagens().empty());
    const auto locais = ArquivosLocais();
    EXPECT_FALSE(locais.empty());
    const std::string log = Log();
    for (const auto& [nome, bytes] : locais)
        EXPECT_NE(log.find(Cp("Arquivo: ") + nome +
                           Cp(", Erro ao conectar-se ao FTP, não pode ser enviado às 10/03/2024, "
                              "às 14:00:05.")),
                  std::string::npos)
            << nome;
    const auto eventosFtp = ftp.Eventos();
    EXPECT_EQ(std::count(eventosFtp.begin(), eventosFtp.end(), "CONNECT"), 1)
        << "no connection after the first failed upload";
    EXPECT_EQ(observador.Eventos("balao").back(),
              "balao erro [Tracora não foi atualizado] Erro ao transferir arquivo(s).");
}

// Runs tracora-transfer with the arguments; returns its exit code and keeps its output.
int Ferramenta(const std::vector<std::string>& argumentos, std::string& saida) {
    std::string comando = (fs::path(TRACORA_TOOLS_DIR) / "tracora-transfer").string();
    for (const auto& a : argumentos) comando += " '" + a + "'";
    FILE* processo = ::popen((comando + " 2>&1").c_str(), "r");
    if (!processo) return -1;
    saida.clear();
    char bloco[4096];
    for (std::size_t n; (n = std::fread(bloco, 1, sizeof bloco, processo)) > 0;)
        saida.append(bloco, n);
    const int estado = ::pclose(processo);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

// What a monitor reads: the cycle's outcome in estado.json after every cycle, the failures in a
// row, the last success kept through failures, and tracora-transfer --estado's exit code.
TEST_F(Transferencia, EveryCycleRecordsItsOutcomeForAMonitor) {
    const std::string pasta = (tmp / "programa").string();
    std::string saida;
    EXPECT_EQ(Ferramenta({"--estado", "--pasta", pasta}, saida), 2) << saida;

    // A key someone else keeps in the file stays.
    fs::create_directories(Trabalho());
    GravarArquivo(Trabalho() / "estado.json", "{\"monitor\": {\"id\": 7}}");
    const auto ciclo = [&] { return EstadoTransferencia::Ler(Trabalho()).Ciclo(); };

    EXPECT_EQ(programa.Enviar({}).desfecho, DesfechoCiclo::Sucesso);
    ASSERT_TRUE(ciclo());
    const EstadoCiclo primeiro = *ciclo();
    EXPECT_EQ(primeiro.desfecho, "sucesso");
    EXPECT_EQ(primeiro.inicio, "2024-03-10T14:00:05");
    EXPECT_EQ(primeiro.ultimoSucesso, primeiro.inicio);
    EXPECT_EQ(primeiro.texto, Cp("10/03/2024, às 14:00:05"));
    EXPECT_EQ(primeiro.falhasSeguidas, 0);
    EXPECT_EQ(primeiro.clientesExportados, static_cast<int>(ArquivosLocais().size()));
    EXPECT_EQ(primeiro.arquivosEnviados, primeiro.clientesExportados);
    EXPECT_EQ(primeiro.emailsEnviados, static_cast<int>(smtp.Mensagens().size()));
    EXPECT_GT(primeiro.emailsEnviados, 0);
    EXPECT_GE(primeiro.duracaoSegundos, 0);
    EXPECT_EQ(Ferramenta({"--estado", "--pasta", pasta}, saida), 0) << saida;
    EXPECT_NE(saida.find("\"desfecho\": \"sucesso\""), std::string::npos) << saida;

    relogio.Definir({*Data::DeAmd(2024, 3, 10), 14, 5, 0});
    programa.Configuracao().Alterar([](Configuracoes& c) { c.senhaFtp = "errada"; });
    for (int falhas = 1; falhas <= 2; ++falhas) {
        EXPECT_EQ(programa.Enviar({}).desfecho, DesfechoCiclo::Falha);
        ASSERT_TRUE(ciclo());
        EXPECT_EQ(ciclo()->desfecho, "falha");
        EXPECT_EQ(ciclo()->texto, "Erro ao transferir arquivo(s).");
        EXPECT_EQ(ciclo()->falhasSeguidas, falhas);
        EXPECT_EQ(ciclo()->inicio, "2024-03-10T14:05:00");
        EXPECT_EQ(ciclo()->ultimoSucesso, primeiro.inicio);
        EXPECT_EQ(ciclo()->arquivosEnviados, 0);
    }
    EXPECT_EQ(Ferramenta({"--estado", "--pasta", pasta}, saida), 1) << saida;
    EXPECT_NE(saida.find("\"falhasSeguidas\": 2"), std::string::npos) << saida;
    // The window and the tray: the last success stays in view, the failure is marked.
    EXPECT_EQ(observador.Eventos("situacao").back(), "situacao [10/03/2024, às 14:00:05] falha");
    ASSERT_TRUE(programa.Espera().Maximo() > 0);
    programa.Espera().Passo();
    EXPECT_NE(observador.Eventos("dica").back().find(
                  "\rÚltimo envio com sucesso: 10/03/2024, às 14:00:05"),
              std::string::npos)
        << observador.Eventos("dica").back();

    programa.Configuracao().Alterar([](Configuracoes& c) { c.senhaFtp = "segredo"; });
    EXPECT_EQ(programa.Enviar({}).desfecho, DesfechoCiclo::Sucesso);
    EXPECT_EQ(ciclo()->falhasSeguidas, 0);
    EXPECT_EQ(ciclo()->ultimoSucesso, "2024-03-10T14:05:00");
    EXPECT_EQ(observador.Eventos("situacao").back(), "situacao [10/03/2024, às 14:05:00] ok");
    // The clients' notification state and the foreign key share the file with the cycle.
    const std::string json = LerArquivo(Trabalho() / "estado.json");
    EXPECT_NE(json.find("\"monitor\""), std::string::npos);
    EXPECT_NE(json.find("\"clientes\""), std::string::npos);
    EXPECT_EQ(Ferramenta({"--estado", "--pasta", pasta}, saida), 0) << saida;
}

// A mail server that accepts and never answers would hold the cycle for its own long wait; past
// the whole cycle's limit it stops, cleans up, logs why, and the next cycle runs. The limit is
// several times what a whole cycle takes on a loaded machine under the sanitizers (up to 3 s),
// so the second cycle meets it there too.
TEST_F(Transferencia, ACyclePastItsTimeLimitStopsAsAFailureAndTheNextOneRuns) {
    ServidorParado mudo;
    Programa limitado{{.pastaPrograma = tmp / "programa",
                       .observador = observador,
                       .conexao = conexao,
                       .relogio = relogio,
                       .identidade = Identidade{"maria", "ESCRITORIO"},
                       .arquivoChave = tmp / "chave",
                       .tempoLimiteCiclo = std::chrono::seconds(10)}};
    AjustarParaServidoresLocais(limitado.Configuracao(), Aduvix(), ftp.Porta(), mudo.Porta());
    observador.Limpar();
    const ResultadoCiclo r = limitado.Enviar({});
    EXPECT_EQ(r.desfecho, DesfechoCiclo::Falha);
    EXPECT_EQ(r.texto, "Tempo limite do envio esgotado.");
    EXPECT_EQ(observador.Eventos("balao").back(),
              "balao erro [Tracora não foi atualizado] Tempo limite do envio esgotado.");
    EXPECT_NE(Log().find(Cp(", Tempo limite do envio esgotado (0 minuto(s)): a transferência foi "
                            "interrompida às 14:00:05.")),
              std::string::npos)
        << ParaUtf8(Log());
    const auto eventos = observador.Eventos();
    EXPECT_EQ(eventos.back(), "rotulo Envio: Espera para o novo envio");
    EXPECT_NE(std::find(eventos.begin(), eventos.end(), "temporizador: sim"), eventos.end());
    for (const auto& e : fs::directory_iterator(Trabalho()))
        EXPECT_NE(e.path().extension(), ".DBF") << e.path();
    EXPECT_FALSE(limitado.EmCiclo());
    ASSERT_TRUE(r.estado);
    EXPECT_EQ(r.estado->falhasSeguidas, 1);

    limitado.Configuracao().Alterar(
        [&](Configuracoes& c) { c.portaSmtp = std::to_string(smtp.Porta()); });
    EXPECT_EQ(limitado.Enviar({}).desfecho, DesfechoCiclo::Sucesso);
}

TEST_F(Transferencia, FailuresBeforeTheExportStillCleanUpAndRestartTheCountdown) {
    struct Caso {
        const char* nome;
        std::function<void(Transferencia&)> preparar;
        std::string rotulo;                  // the outcome label, or "" when the step left it alone
        std::vector<std::string> mensagens;  // the message boxes the user saw
    } casos[] = {
        {"wrong Aduvix folder",
         [](Transferencia& t) {
             t.programa.Configuracao().Alterar(
                 [&](Configuracoes& c) { c.aduvix = "/nenhuma/pasta"; });
         },
         "Não foi possível localizar os arquivos, verifique o caminho do sistema.",
         {}},
        {"damaged table",
         [](Transferencia& t) { GravarArquivo(t.Aduvix() / "RIIMPO.DBF", "not a table"); },
         "Verifique os *.DBF",
         {"mensagem erro [Atenção] Não foi possível abrir o(s) arquivo(s) : \r\rRIIMPO.DBF\r"}},
        // The login's own list finds no client and logs out; the cycle's list then finds the
        // broker closed.
        {"broker without clients",
         [](Transferencia&) { ExecutarSqlite("DELETE FROM trc_imp_despachantes_usuarios;"); },
         "",
         {"mensagem aviso [Tracora - Atenção] Nenhum cliente cadastrado!\r\rAcesse o Painel de "
          "Controle do Tracora e adicione\ralgum cliente para que o sistema funcione corretamente.",
          "mensagem erro [Tracora - Atenção] Houve um erro na abertura do cadastro de clientes!\r\r"
          "Verifique suas configurações e tente novamente."}},
        // The broker query found nobody: the cycle's list reads an empty broker code, finds no
        // client and logs out.
        {"credentials refused",
         [](Transferencia&) { ExecutarSqlite("UPDATE trc_imp_despachantes SET senha='outra';"); },
         "",
         {"mensagem erro [Tracora - Atenção] Usuário ou Senha inválidos. Verifique as "
          "configurações.",
          "mensagem aviso [Tracora - Atenção] Nenhum cliente cadastrado!\r\rAcesse o Painel de "
          "Controle do Tracora e adicione\ralgum cliente para que o sistema funcione "
          "corretamente."}},
        // Last: the test's folder keeps the file where the working folder goes.
        {"working folder that cannot be made",
         [](Transferencia& t) {
             fs::remove_all(t.Trabalho());
             GravarArquivo(t.Trabalho(), "a file where the folder goes");
         },
         "Não foi possível criar a pasta de trabalho " + Trabalho().string() +
             ": um nome do caminho é um arquivo, não uma pasta.",
         {}},
    };
    for (const auto& c : casos) {
        SetUp();
        observador.Limpar();
        c.preparar(*this);
        const ResultadoCiclo r = programa.Enviar({});
        EXPECT_EQ(r.desfecho, DesfechoCiclo::Falha) << c.nome;
        EXPECT_EQ(ParaUtf8(r.texto), c.rotulo) << c.nome;
        if (!c.mensagens.empty()) {
            EXPECT_EQ(observador.Eventos("mensagem"), c.mensagens) << c.nome;
        }
        const auto eventos = observador.Eventos();
        EXPECT_EQ(eventos.back(), "rotulo Envio: Espera para o novo envio") << c.nome;
        EXPECT_NE(std::find(eventos.begin(), eventos.end(), "temporizador: sim"), eventos.end())
            << c.nome;
        EXPECT_NE(std::find(eventos.begin(), eventos.end(), "habilitar Sair: sim"), eventos.end())
            << c.nome;
        if (fs::is_directory(Trabalho())) {
            for (const auto& e : fs::directory_iterator(Trabalho()))
                EXPECT_NE(e.path().extension(), ".DBF") << c.nome << ": " << e.path();
        }
        EXPECT_FALSE(programa.EmCiclo());
    }
}

TEST_F(Transferencia, ClientsThatGetNoFileOrKeepTheirPreviousOne) {
    ASSERT_EQ(programa.Enviar({}).desfecho, DesfechoCiclo::Sucesso);
    const auto antes = ArquivosLocais();
    const auto clientes = programa.Painel().Clientes();
    auto Nome = [](const LinhaCliente& c) { return "tk" + CodigoArquivo(c) + ".txt"; };
    // Clients with one importer code, no consignee, an e-mail and processes.
    std::vector<LinhaCliente> simples;
    for (const LinhaCliente& c : clientes)
        if (!c.consignatario && c.arquivo->find(';') == std::string::npos && c.email &&
            !c.email->empty() && !antes.at(Nome(c)).empty())
            simples.push_back(c);
    ASSERT_GE(simples.size(), 4u);
    const LinhaCliente falha = simples[0], vazio = simples[1], recusado = simples[2],
                       semCodigo = simples[3];
    // One package count of `falha` becomes unreadable, so its selection fails; `vazio` loses every
    // process; `recusado` gets a code that would leave the working folder; `semCodigo` none at all.
    const std::string registro = antes.at(Nome(falha)).substr(0, antes.at(Nome(falha)).find('|'));
    ASSERT_TRUE(SobrescreverCampo(Aduvix() / "RIREG4.DBF", "REGISTRO", registro, "QTDE", "ab"));
    ASSERT_GT(ExcluirLinhas(Aduvix() / "RIREGI.DBF", "IMPORTADOR", *vazio.arquivo), 0);
    ExecutarSqlite("UPDATE trc_imp_despachantes_usuarios SET CONSIGNATARIO='../x' WHERE NOME='" +
                   *recusado.nome +
                   "'; UPDATE trc_imp_despachantes_usuarios SET ARQUIVO=NULL WHERE NOME='" +
                   *semCodigo.nome + "';");
    fs::remove_all(ftp.Raiz());
    fs::create_directories(ftp.Raiz());
    const std::size_t mensagensAntes = smtp.Mensagens().size();

    const std::size_t logAntes = Log().size();
    const ResultadoCiclo r = programa.Enviar({});
    EXPECT_EQ(r.desfecho, DesfechoCiclo::Falha);
    EXPECT_EQ(r.texto, "Erro ao transferir arquivo(s).");
    const auto depois = ArquivosLocais();
    const auto noServidor = ArquivosFtp();
    const std::string log = Log().substr(logAntes);  // the second transfer's frame
    // The failed selection keeps the previous file here and on the server: nothing is sent.
    EXPECT_EQ(depois.at(Nome(falha)), antes.at(Nome(falha)));
    EXPECT_FALSE(noServidor.count(Nome(falha)));
    EXPECT_NE(log.find(Cp("Erro ao ler o(s) processo(s) do importador '") + *falha.arquivo + "'"),
              std::string::npos);
    // The client without processes gets an empty file, uploaded without a sent line, and one
    // e-mail because its file changed.
    EXPECT_EQ(depois.at(Nome(vazio)), "");
    EXPECT_EQ(noServidor.at(Nome(vazio)), "");
    EXPECT_EQ(log.find("Arquivo: " + Nome(vazio) + ", contendo"), std::string::npos);
    // The refused code gets one line and no file anywhere.
    EXPECT_NE(log.find(Cp("Arquivo: tk../x.txt, Nome de arquivo inválido, não pode ser gravado às "
                          "10/03/2024, às 14:00:05.")),
              std::string::npos);
    EXPECT_FALSE(fs::exists(tmp / "programa" / "x.txt"));
    // The client without a code keeps its earlier file, and nothing is sent for it.
    EXPECT_EQ(depois.at(Nome(semCodigo)), antes.at(Nome(semCodigo)));
    EXPECT_FALSE(noServidor.count(Nome(semCodigo)));
    // Every other client goes on as usual.
    for (const LinhaCliente& c : clientes)
        if (*c.nome != *falha.nome && *c.nome != *vazio.nome && *c.nome != *recusado.nome &&
            *c.nome != *semCodigo.nome) {
            EXPECT_EQ(noServidor.at(Nome(c)), antes.at(Nome(c))) << Nome(c);
        }
    std::vector<std::string> novos;
    for (std::size_t i = mensagensAntes; i < smtp.Mensagens().size(); ++i)
        for (const auto& d : smtp.Mensagens()[i].Todos("rcpt")) novos.push_back(d);
    EXPECT_EQ(novos, std::vector<std::string>{*vazio.email});
}

TEST_F(Transferencia, OfflineAttemptsAreCountedUntilTheConnectionIsBack) {
    conexao.offlineAntes = 3;
    ASSERT_EQ(programa.Enviar({}).desfecho, DesfechoCiclo::Sucesso);
    const auto rotulos = observador.Eventos("rotulo UltimaAtualizacao");
    ASSERT_GE(rotulos.size(), 4u);
    EXPECT_EQ(rotulos[0], "rotulo UltimaAtualizacao: Sem conexão (1 Tentativa(s) )");
    EXPECT_EQ(rotulos[1], "rotulo UltimaAtualizacao: Sem conexão (2 Tentativa(s) )");
    EXPECT_EQ(rotulos[2], "rotulo UltimaAtualizacao: Sem conexão (3 Tentativa(s) )");
    EXPECT_EQ(rotulos.back(), "rotulo UltimaAtualizacao: 10/03/2024, às 14:00:05");
}

TEST_F(Transferencia, AStopEndsTheOnlineWaitWithoutATransfer) {
    conexao.online = false;
    std::stop_source parada;
    std::jthread quem([&] {
        while (conexao.consultas < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        parada.request_stop();
    });
    EXPECT_EQ(programa.Enviar(parada.get_token()).desfecho, DesfechoCiclo::Interrompido);
    EXPECT_FALSE(fs::exists(Trabalho() / "transfer.log"));
}

TEST_F(Transferencia, AnErrorNoStepHandlesIsShownAfterTheCleanUp) {
    ASSERT_EQ(programa.Enviar({}).desfecho, DesfechoCiclo::Sucesso);
    // A folder where a client's tracking file goes: the new file cannot replace it.
    const std::string nome = ArquivosLocais().begin()->first;
    fs::remove(Trabalho() / nome);
    fs::create_directories(Trabalho() / nome / "x");
    observador.Limpar();
    EXPECT_EQ(programa.Enviar({}).desfecho, DesfechoCiclo::Falha);
    const auto eventos = observador.Eventos();
    const auto caixa = std::find_if(eventos.begin(), eventos.end(), [](const std::string& e) {
        return e.starts_with("mensagem erro [Tracora] ");
    });
    ASSERT_NE(caixa, eventos.end());
    EXPECT_NE(caixa->find(nome), std::string::npos) << *caixa;
    // The schedule runs and the copies are gone before the box waits for its click.
    const auto limpeza =
        std::find(eventos.begin(), eventos.end(), "rotulo Envio: Espera para o novo envio");
    EXPECT_LT(limpeza - eventos.begin(), caixa - eventos.begin());
    for (const auto& e : fs::directory_iterator(Trabalho()))
        EXPECT_NE(e.path().extension(), ".DBF") << e.path();
    EXPECT_FALSE(programa.Ocupado());
}

TEST_F(Transferencia, AnotherCopyWorkingInTheFolderIsLeftAlone) {
    // A scheduled run of the program in the same folder holds the folder's lock.
    fs::create_directories(Trabalho());
    OperacaoUnica outra(Trabalho());
    std::optional<OperacaoUnica::Vez> vez;
    vez.emplace(outra, Operacao::Envio);
    ASSERT_TRUE(*vez);
    GravarArquivo(Trabalho() / "RIREGI.DBF", "its working copy");
    EXPECT_EQ(programa.Enviar({}).desfecho, DesfechoCiclo::Ignorado);
    programa.Sair();
    EXPECT_EQ(LerArquivo(Trabalho() / "RIREGI.DBF"), "its working copy");
    EXPECT_FALSE(fs::exists(Trabalho() / "transfer.log"));
    EXPECT_FALSE(programa.Ocupado());

    vez.reset();
    EXPECT_EQ(programa.Enviar({}).desfecho, DesfechoCiclo::Sucesso);
}

TEST_F(Transferencia, RetentionRuleLabelAndPreviewMode) {
    Programa previa{{tmp / "programa", observador, conexao, relogio,
                     Identidade{"maria", "ESCRITORIO"}, tmp / "chave", true}};
    previa.Configuracao().Alterar([&](Configuracoes& c) { c = programa.Configuracao().Ler(); });
    ASSERT_EQ(previa.Enviar({}).desfecho, DesfechoCiclo::Sucesso);
    EXPECT_EQ(observador.Eventos("rotulo Permanencia"),
              std::vector<std::string>{"rotulo Permanencia: 90 dias após Desembaraço."});
    EXPECT_FALSE(fs::exists(Trabalho() / "transfer.log"));  // a preview logs nothing
    EXPECT_TRUE(ArquivosFtp().empty());                     // uploads nothing
    EXPECT_TRUE(smtp.Mensagens().empty());                  // mails nobody
    EXPECT_FALSE(fs::is_empty(Trabalho() / "simulacao"));
    // Nor does a login whose query fails.
    ExecutarSqlite("ALTER TABLE trc_imp_despachantes RENAME TO outra;");
    EXPECT_EQ(previa.Enviar({}).desfecho, DesfechoCiclo::Falha);
    EXPECT_FALSE(fs::exists(Trabalho() / "transfer.log"));
}

}  // namespace
}  // namespace tracora
