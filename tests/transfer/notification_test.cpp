// Which clients a transfer e-mails, across transfers that fail, stall or die half-way: a real FTP
// server (pyftpdlib), a real SMTP server (aiosmtpd) or one that stalls, all on 127.0.0.1, and a
// working folder kept from one transfer to the next.
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

#include "aduvix/buscas_aduvix.h"
#include "aduvix/carga_antecipada.h"
#include "aduvix/montador_processo.h"
#include "common/texto.h"
#include "log/arquivo_log.h"
#include "mail/envio_notificacoes.h"
#include "support/aduvix_folder.h"
#include "support/clients_json.h"
#include "support/dbf_patch.h"
#include "support/fakes.h"
#include "support/ftp_server.h"
#include "support/local_settings.h"
#include "support/smtp_server.h"
#include "support/stalled_server.h"
#include "support/temp_dir.h"
#include "support/windows1252.h"
#include "transfer/arquivo_cliente.h"
#include "transfer/estado_transferencia.h"
#include "transfer/exportacao_clientes.h"

namespace tracora {
namespace {

namespace fs = std::filesystem;
using namespace teste;

const Momento kAgora{*Data::DeAmd(2024, 3, 10), 14, 0, 5};
const Identidade kId{"maria", "ESCRITORIO"};

class Notificacoes : public ::testing::Test {
  public:
    static void SetUpTestSuite() {
        pasta_ = new PastaTemporaria();
        GerarAduvix(*pasta_ / "aduvix", "--processos 60 --clientes 8 --hoje 2024-03-10");
        clientes_ =
            new std::vector<LinhaCliente>(LerClientes(*pasta_ / "aduvix" / "clientes.json"));
        tabelas_ = new TabelasAbertas(*pasta_ / "aduvix");
    }
    static void TearDownTestSuite() {
        delete tabelas_;
        delete clientes_;
        delete pasta_;
    }

    void SetUp() override {
        AjustarParaServidoresLocais(ajustes, *pasta_ / "aduvix", ftp.Porta(), smtp.Porta());
    }

    struct Opcoes {
        std::stop_token parada;
        std::chrono::milliseconds esperaSmtp = kEsperaConexaoSmtp;
        bool simular = false;
        const TabelasAbertas* tabelas = nullptr;  // the suite's folder unless given
    };

    // One transfer into the test's working folder; returns its result, and keeps the log lines
    // it added and the addresses it e-mailed.
    ResultadoExportacao Exportar(const Opcoes& o) {
        const TabelasAbertas& tabelas = o.tabelas ? *o.tabelas : *tabelas_;
        ConjuntoTemporario temporario;
        const std::unique_ptr<BuscasIndexadas> buscas =
            CarregarProcessosEIndices(tabelas.Copias(), temporario);
        const MontadorProcesso montador(tabelas.Copias(), *buscas);
        Observador observador;
        const RelogioFixo relogio(kAgora);
        SelecaoProcessos selecao(temporario, montador, observador, relogio, kId);
        ConjuntoTracora tracora;
        ConexaoSimulada conexao;
        ContextoExportacao contexto{ajustes, observador,         conexao,  relogio,
                                    kId,     trabalho.Caminho(), o.simular};
        contexto.esperaConexaoSmtp = o.esperaSmtp;
        ExportacaoClientes exportacao(contexto, selecao, tracora);
        const std::size_t logAntes = LerArquivo(trabalho / kNomeLog).size();
        const std::size_t mensagensAntes = smtp.Mensagens().size();
        const ResultadoExportacao r = exportacao.PrepararArquivo(
            *clientes_, Despachante{"1", "DESPACHOS"}, {"DT_DESEMB", 90}, o.parada);
        const std::string depois = LerArquivo(trabalho / kNomeLog);
        log = depois.size() >= logAntes ? depois.substr(logAntes) : depois;  // rotated: all new
        avisados.clear();
        const auto mensagens = smtp.Mensagens();
        for (std::size_t i = mensagensAntes; i < mensagens.size(); ++i)
            for (const auto& d : mensagens[i].Todos("rcpt")) avisados.insert(d);
        return r;
    }
    ResultadoExportacao Exportar() { return Exportar(Opcoes{}); }

    // The addresses of the clients whose tracking file in the working folder has content: on a
    // folder's first transfer, those due an e-mail.
    std::multiset<std::string> ComConteudo() const {
        std::multiset<std::string> enderecos;
        for (const LinhaCliente& c : *clientes_) {
            const fs::path arquivo = trabalho / ("tk" + CodigoArquivo(c) + ".txt");
            if (c.email && !c.email->empty() && fs::exists(arquivo) && fs::file_size(arquivo) > 0)
                enderecos.insert(*c.email);
        }
        return enderecos;
    }

    // A client with an address and a file with content, one importer code and no consignee.
    const LinhaCliente& Alvo() const {
        for (const LinhaCliente& c : *clientes_)
            if (!c.consignatario && c.arquivo && c.arquivo->find(';') == std::string::npos &&
                c.email && !c.email->empty() && !LerArquivo(Arquivo(c)).empty())
                return c;
        throw std::runtime_error("no simple client");
    }
    fs::path Arquivo(const LinhaCliente& c) const {
        return trabalho / ("tk" + CodigoArquivo(c) + ".txt");
    }

    static PastaTemporaria* pasta_;
    static std::vector<LinhaCliente>* clientes_;
    static TabelasAbertas* tabelas_;

    PastaTemporaria trabalho;
    ServidorFtp ftp{OpcoesFtp{{kUsuarioFtpLocal}, std::nullopt, "normal"}};
    ServidorSmtp smtp{OpcoesSmtp{}};
    ConfiguracoesAtuais ajustes;
    std::string log;                      // what the last transfer wrote to the log
    std::multiset<std::string> avisados;  // whom the last transfer e-mailed
};

PastaTemporaria* Notificacoes::pasta_ = nullptr;
std::vector<LinhaCliente>* Notificacoes::clientes_ = nullptr;
TabelasAbertas* Notificacoes::tabelas_ = nullptr;

TEST_F(Notificacoes, WhatAFailedUploadOrEMailKeptBackTheNextGoodTransferSends) {
    const struct {
        const char* nome;
        void (*falhar)(Configuracoes&, int portaFechada);
        bool uploadsOk;
    } casos[] = {
        {"FTP down", [](Configuracoes& c, int porta) { c.portaFtp = std::to_string(porta); },
         false},
        {"SMTP down", [](Configuracoes& c, int porta) { c.portaSmtp = std::to_string(porta); },
         true},
    };
    int fechada = 0;
    {
        ServidorParado passageiro;  // a port nobody listens on once it is gone
        fechada = passageiro.Porta();
    }
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        fs::remove_all(trabalho.Caminho());
        fs::create_directories(trabalho.Caminho());
        const Configuracoes boas = ajustes.Ler();
        ajustes.Alterar([&](Configuracoes& c) { caso.falhar(c, fechada); });
        const ResultadoExportacao falha = Exportar();
        EXPECT_FALSE(falha.Sucesso());
        EXPECT_EQ(falha.transferenciaOk, caso.uploadsOk);
        EXPECT_EQ(falha.emailOk, !caso.uploadsOk);  // no e-mail is tried after a failed upload
        EXPECT_TRUE(avisados.empty());
        const std::multiset<std::string> devidos = ComConteudo();
        ASSERT_GE(devidos.size(), 3u);

        ajustes.Alterar([&](Configuracoes& c) { c = boas; });
        EXPECT_TRUE(Exportar().Sucesso());
        EXPECT_EQ(avisados, devidos);
        // Told once: the transfer after it has nothing new to tell.
        EXPECT_TRUE(Exportar().Sucesso());
        EXPECT_TRUE(avisados.empty());
    }
}

// The log says why the first upload failed (later ones are not tried), and says once per
// transfer that the server refused to rename over a file.
TEST_F(Notificacoes, TheLogGivesTheUploadsReasonAndARefusedRenameOncePerTransfer) {
    const auto contar = [](const std::string& texto, std::string_view parte) {
        std::size_t n = 0;
        for (auto i = texto.find(parte); i != std::string::npos; i = texto.find(parte, i + 1)) ++n;
        return n;
    };
    {
        SCOPED_TRACE("size differs");
        ServidorFtp curto{OpcoesFtp{{kUsuarioFtpLocal}, std::nullopt, "short"}};
        ajustes.Alterar([&](Configuracoes& c) { c.portaFtp = std::to_string(curto.Porta()); });
        EXPECT_FALSE(Exportar().transferenciaOk);
        const std::string erro = Cp(", Erro ao conectar-se ao FTP, não pode ser enviado às ");
        EXPECT_GE(contar(log, erro), 3u);
        EXPECT_EQ(contar(log, "    Motivo: "), 1u) << ParaUtf8(log);
        const auto motivo = log.find(Cp(" às 14:00:05.\r\n    Motivo: O servidor FTP tem "));
        EXPECT_NE(motivo, std::string::npos) << ParaUtf8(log);
    }
    {
        SCOPED_TRACE("rename over a file refused");
        ServidorFtp iis{OpcoesFtp{{kUsuarioFtpLocal}, std::nullopt, "normal", 0, true}};
        ajustes.Alterar([&](Configuracoes& c) { c.portaFtp = std::to_string(iis.Porta()); });
        EXPECT_TRUE(Exportar().Sucesso());  // nothing on the server yet: every rename goes through
        EXPECT_EQ(contar(log, Cp("recusou renomear")), 0u);
        EXPECT_TRUE(Exportar().Sucesso());
        EXPECT_EQ(contar(log, Cp("O servidor FTP recusou renomear '.tk")), 1u) << ParaUtf8(log);
        for (const LinhaCliente& c : *clientes_) {
            if (!fs::exists(Arquivo(c))) continue;
            EXPECT_EQ(LerArquivo(iis.Raiz() / Arquivo(c).filename()), LerArquivo(Arquivo(c)));
        }
    }
}

TEST_F(Notificacoes, ATransferStartsANewLogOnceTheOldOnePassesTheLimit) {
    ajustes.Alterar([](Configuracoes& c) { c.logTamanhoMaximoMb = 1; });
    const std::string cheio = std::string((1 << 20) + 1, 'x') + "\r\n";
    GravarArquivo(trabalho / kNomeLog, cheio);
    EXPECT_TRUE(Exportar().Sucesso());
    EXPECT_EQ(LerArquivo(CaminhoLogAnterior(trabalho.Caminho(), 1)), cheio);
    const std::string novo = LerArquivo(trabalho / kNomeLog);
    EXPECT_EQ(novo.rfind(Cp(">>> Arquivo criado em 10/03/2024, às 14:00:05 por maria/ESCRITORIO.")),
              0u);
    EXPECT_NE(novo.find(Cp(">>> Inicio  da Transferência - 10/03/2024")), std::string::npos);
    // Under the limit now: the next transfer appends.
    EXPECT_TRUE(Exportar().Sucesso());
    EXPECT_EQ(LerArquivo(trabalho / kNomeLog).rfind(novo, 0), 0u);
    EXPECT_EQ(LerArquivo(CaminhoLogAnterior(trabalho.Caminho(), 1)), cheio);
}

TEST_F(Notificacoes, AClientWhoseFileChangedInARunThatDiedBeforeTheUploadIsToldNextTime) {
    ASSERT_TRUE(Exportar().Sucesso());
    const LinhaCliente& alvo = Alvo();
    const std::string antes = LerArquivo(Arquivo(alvo));
    ASSERT_FALSE(antes.empty());
    // Aduvix drops one of the client's processes.
    PastaTemporaria copia;
    fs::copy(*pasta_ / "aduvix", copia.Caminho(), fs::copy_options::recursive);
    ASSERT_EQ(ExcluirLinhas(copia / "RIREGI.DBF", "REGISTRO", antes.substr(0, antes.find('|'))), 1);
    const TabelasAbertas alteradas(copia.Caminho());
    // The run that dies: it rewrites the client's file and is killed before its upload, so the
    // state file is the one the run found. (Here the upload fails and the state is put back as
    // it was, which leaves the folder as the kill does.)
    const std::string estado = LerArquivo(trabalho / kNomeEstado);
    ajustes.Alterar([](Configuracoes& c) { c.senhaFtp = "errada"; });
    Opcoes morta;
    morta.tabelas = &alteradas;
    Exportar(morta);
    GravarArquivo(trabalho / kNomeEstado, estado);
    ASSERT_LT(LerArquivo(Arquivo(alvo)).size(), antes.size());

    ajustes.Alterar([](Configuracoes& c) { c.senhaFtp = "segredo"; });
    Opcoes boa;
    boa.tabelas = &alteradas;
    EXPECT_TRUE(Exportar(boa).Sucesso());
    EXPECT_EQ(avisados, std::multiset<std::string>{*alvo.email});
    EXPECT_NE(log.find(Cp("Foi enviado um e-mail para '") + *alvo.email + "'"), std::string::npos);
}

TEST_F(Notificacoes, WithoutAUsableStateTheReplacedFilesSizeDecides) {
    const struct {
        const char* nome;
        std::optional<std::string> estado;  // what stands in the state file's place; none: missing
    } casos[] = {
        {"an older folder without the state file", std::nullopt},
        {"a damaged state file", std::string("{\"clientes\": {\"tk1.txt\": ")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        fs::remove_all(trabalho.Caminho());
        fs::create_directories(trabalho.Caminho());
        ASSERT_TRUE(Exportar().Sucesso());
        // The folder as an older version, or a damaged file, leaves it: only one client's file
        // there differs in size from what this transfer writes.
        const LinhaCliente& alvo = Alvo();
        fs::remove(trabalho / kNomeEstado);
        if (caso.estado) GravarArquivo(trabalho / kNomeEstado, *caso.estado);
        GravarArquivo(Arquivo(alvo), LerArquivo(Arquivo(alvo)) + "x");

        EXPECT_TRUE(Exportar().Sucesso());
        EXPECT_EQ(avisados, std::multiset<std::string>{*alvo.email});
        const std::string linha =
            Cp("    Usuário/Terminal: maria/ESCRITORIO, Arquivo de estado estado.json ignorado (");
        EXPECT_EQ(log.find(linha) != std::string::npos, caso.estado.has_value()) << log;
        // The state is whole again: reported once, and nothing more to tell.
        EXPECT_TRUE(Exportar().Sucesso());
        EXPECT_TRUE(avisados.empty());
        EXPECT_EQ(log.find(linha), std::string::npos);
    }
}

TEST_F(Notificacoes, AStateThatCannotBeWrittenIsLoggedOnceAndTheTransferGoesOn) {
    fs::create_directories(trabalho / kNomeEstado / "x");
    EXPECT_TRUE(Exportar().Sucesso());
    EXPECT_EQ(avisados, ComConteudo());
    const auto vezes = [&](const std::string& texto) {
        std::size_t n = 0;
        for (auto p = log.find(texto); p != std::string::npos; p = log.find(texto, p + 1)) ++n;
        return n;
    };
    EXPECT_EQ(vezes(Cp("Arquivo de estado estado.json ignorado (não é um arquivo comum)")), 1u)
        << log;
    EXPECT_EQ(vezes(Cp("Não foi possível gravar o arquivo de estado estado.json (")), 1u) << log;
}

TEST_F(Notificacoes, AStalledMailServerIsWaitedForOnceAndTheRestAreNotTried) {
    for (const char* saudacao : {"", "220 pronto\r\n"}) {
        SCOPED_TRACE(saudacao[0] ? "greets and stalls" : "accepts and never answers");
        fs::remove_all(trabalho.Caminho());
        fs::create_directories(trabalho.Caminho());
        ServidorParado parado(saudacao);
        const std::string portaBoa = ajustes.Ler().portaSmtp;
        ajustes.Alterar([&](Configuracoes& c) { c.portaSmtp = std::to_string(parado.Porta()); });
        Opcoes o;
        o.esperaSmtp = std::chrono::milliseconds(1500);
        const ResultadoExportacao r = Exportar(o);
        EXPECT_TRUE(r.transferenciaOk);
        EXPECT_FALSE(r.emailOk);
        EXPECT_FALSE(r.Sucesso());
        EXPECT_EQ(parado.Conexoes(), 1);
        // Every client due an e-mail has its failure line: the first with the server's time-out,
        // the others saying they were not tried.
        const std::multiset<std::string> devidos = ComConteudo();
        ASSERT_GE(devidos.size(), 3u);
        std::size_t naoTentados = 0;
        for (const std::string& email : devidos) {
            const std::string inicio =
                std::string(22, ' ') + "Problemas ao enviar a mensagem para '" + email + "' (Erro ";
            const auto p = log.find(inicio);
            ASSERT_NE(p, std::string::npos) << email << "\n" << log;
            if (log.compare(p + inicio.size(), kMotivoNaoTentado.size(), kMotivoNaoTentado) == 0)
                ++naoTentados;
        }
        EXPECT_EQ(naoTentados, devidos.size() - 1);

        ajustes.Alterar([&](Configuracoes& c) { c.portaSmtp = portaBoa; });
        EXPECT_TRUE(Exportar().Sucesso());
        EXPECT_EQ(avisados, devidos);
    }
}

TEST_F(Notificacoes, AStopEndsAWaitingNotificationAtOnce) {
    ServidorParado parado("220 pronto\r\n");
    ajustes.Alterar([&](Configuracoes& c) { c.portaSmtp = std::to_string(parado.Porta()); });
    std::stop_source parada;
    Opcoes o;
    o.parada = parada.get_token();  // the full wait for the server
    const auto inicio = std::chrono::steady_clock::now();
    auto exportacao = std::async(std::launch::async, [&] { return Exportar(o); });
    while (parado.Conexoes() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    parada.request_stop();
    const ResultadoExportacao r = exportacao.get();
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, kEsperaConexaoSmtp / 2);
    EXPECT_TRUE(r.interrompida);
    EXPECT_EQ(parado.Conexoes(), 1);
    EXPECT_NE(log.find("(Erro Envio interrompido)."), std::string::npos) << log;
}

TEST_F(Notificacoes, APreviewNeitherReadsNorWritesTheStateNorDoesTheCleanUpRemoveIt) {
    const std::string danificado = "{ damaged";
    GravarArquivo(trabalho / kNomeEstado, danificado);
    Opcoes previa;
    previa.simular = true;
    EXPECT_TRUE(Exportar(previa).Sucesso());
    EXPECT_EQ(LerArquivo(trabalho / kNomeEstado), danificado);
    EXPECT_FALSE(fs::exists(trabalho / kNomeLog));
    EXPECT_TRUE(avisados.empty());

    // The clean-up of the working copies around every transfer.
    PastaTemporaria programa;
    Observador observador;
    CopiasTrabalho copias(programa.Caminho(), ajustes, observador);
    fs::create_directories(copias.PastaTrabalho());
    GravarArquivo(copias.PastaTrabalho() / kNomeEstado, danificado);
    copias.LimparArquivosTemporarios();
    EXPECT_EQ(LerArquivo(copias.PastaTrabalho() / kNomeEstado), danificado);
}

}  // namespace
}  // namespace tracora
