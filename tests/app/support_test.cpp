// The Suporte button on real parts: a generated Aduvix folder, the control panel in SQLite through
// ODBC, the real 7-Zip, pyftpdlib and aiosmtpd on 127.0.0.1, in a program folder with blanks in
// its path.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "app/programa.h"
#include "common/texto.h"
#include "support/aduvix_folder.h"
#include "support/fakes.h"
#include "support/ftp_server.h"
#include "support/local_settings.h"
#include "support/odbc_databases.h"
#include "support/recording_observer.h"
#include "support/seven_zip.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"
#include "support/windows1252.h"

namespace tracora {
namespace {

namespace fs = std::filesystem;
using namespace teste;

// Drives Programa::EnviarSuporte from the question to the final state of the buttons, against
// local mail and FTP servers. The fixture builds one program on a generated folder; tests that
// need another archiver search path or another observer build a second one on the same folder and
// servers. Results are read from four sides: the ordered list of events the observer recorded, the
// working folder, the archive's contents and the messages the mail server received. Since a
// transfer also mails and records events, tests that run one first clear the events and count the
// messages before the click.
const Momento kHoje{*Data::DeAmd(2024, 3, 10), 14, 0, 5};
const Identidade kId{"maria", "ESCRITORIO"};

const char* const kPergunta =
    "pergunta [Tracora - Manutenção] Deseja compactar os arquivos e enviá-los \rpor e-mail para o "
    "Suporte Técnico da "
    "Ostrel ?";
const char* const kEnviando = "rotulo UltimaAtualizacao: Aguarde, enviando e-mail...";
const char* const kEnviado = "rotulo UltimaAtualizacao: E-mail enviado com sucesso!";
const char* const kNaoEnviado =
    "rotulo UltimaAtualizacao: O e-mail para o Suporte Técnico não foi enviado.";
// What every click that got past the question ends with.
const std::vector<std::string> kFinal = {"temporizador: sim",        "habilitar Enviar: sim",
                                         "habilitar Conectar: sim",  "habilitar Suporte: sim",
                                         "habilitar Sair: sim",      "posicao Espera: 0",
                                         "posicao Copia: 0",         "posicao Preparacao: 0",
                                         "posicao Transferencia: 0", "rotulo Contador: 0"};

// An event that was not recorded gets eventos.size(), which is greater than any real position. A
// chain of EXPECT_LT that ends below eventos.size() therefore proves both the order and the
// presence of each event.
std::size_t Posicao(const std::vector<std::string>& eventos, const std::string& evento) {
    return static_cast<std::size_t>(std::find(eventos.begin(), eventos.end(), evento) -
                                    eventos.begin());
}

// The size test comes first because end() - fim.size() would point before the beginning of a
// shorter list: with the 10 entries of kFinal, 8 events give false.
bool TerminaCom(const std::vector<std::string>& eventos, const std::vector<std::string>& fim) {
    return eventos.size() >= fim.size() &&
           std::equal(fim.begin(), fim.end(), eventos.end() - fim.size());
}

// Counts the attachment headers in the raw message. Each search resumes one character after the
// last hit, so a hit is never counted twice, and npos ends the loop.
std::size_t Anexos(const MensagemRecebida& m) {
    std::size_t n = 0;
    for (auto p = m.bruto.find("Content-Disposition: attachment"); p != std::string::npos;
         p = m.bruto.find("Content-Disposition: attachment", p + 1))
        ++n;
    return n;
}

class Suporte : public ::testing::Test {
  public:
    // Runs after the members are built, so programa exists before its folder and Tracora.ini do;
    // both are in place before Configurar and the first click.
    void SetUp() override {
        OdbcTeste::Instancia();
        fs::create_directories(PastaPrograma());
        GerarAduvixComPainel(Aduvix(), tmp / "painel.sql",
                             "--processos 30 --clientes 4 --hoje 2024-03-10");
        GravarArquivo(PastaPrograma() / "Tracora.ini", "[ODBC]\r\nDataSource=TracoraSqlite\r\n");
        Configurar(programa);
        observador.respostaPergunta = true;
    }

    // Takes the program as a parameter because some tests build their own, which must reach the
    // same two servers. Calling it again also puts back settings that a test changed.
    void Configurar(Programa& p) {
        AjustarParaServidoresLocais(p.Configuracao(), Aduvix(), ftp.Porta(), smtp.Porta());
    }

    fs::path Aduvix() const { return tmp / "aduvix"; }
    fs::path PastaPrograma() const { return tmp / "pasta do programa"; }
    fs::path Trabalho() const { return PastaPrograma() / "TRACORA"; }
    // 7-Zip is the archiver here: its archive is a 7z one, named so.
    fs::path Arquivo() const { return Trabalho() / "arquivos.7z"; }
    std::string Log() const { return LerArquivo(Trabalho() / "transfer.log"); }
    std::string CabecalhoLog() const {
        return Cp(">>> Arquivo criado em 10/03/2024, às 14:00:05 por maria/ESCRITORIO.\r\n") +
               std::string(107, '=') + "\r\n";
    }
    // The names of the working copies, as the Aduvix folder has the tables.
    std::vector<std::string> Copias() const {
        std::vector<std::string> nomes;
        for (const auto& e : fs::directory_iterator(Aduvix())) {
            const std::string nome = e.path().filename().string();
            if (nome.ends_with(".DBF") || nome.ends_with(".DBT")) nomes.push_back(nome);
        }
        std::sort(nomes.begin(), nomes.end());
        return nomes;
    }
    // A snapshot for comparing before and after: a file added, removed or rewritten with other
    // bytes changes the map, and folders count by name. The working folder must exist, or the
    // iterator throws.
    std::map<std::string, std::string> ConteudoTrabalho() const {
        std::map<std::string, std::string> arquivos;
        for (const auto& e : fs::recursive_directory_iterator(Trabalho()))
            arquivos[e.path().string()] = e.is_regular_file() ? LerArquivo(e.path()) : "<pasta>";
        return arquivos;
    }

    // Members are built in this order and destroyed in reverse: tmp comes first because
    // arquivadores and programa take paths inside it, and programa comes last because it is given
    // the observer, connection and clock above.
    PastaTemporaria tmp;
    const std::string arquivadores = PastaComSeteZip(tmp / "arquivador com espaço").string();
    RelogioFixo relogio{kHoje};
    ConexaoSimulada conexao;
    ObservadorGravador observador;
    ServidorFtp ftp{OpcoesFtp{{kUsuarioFtpLocal}, std::nullopt, "normal"}};
    ServidorSmtp smtp{OpcoesSmtp{}};
    // The seventh value is simular: false makes transfers and mails really go to the local
    // servers. The last one is the list of folders searched for an archiver.
    Programa programa{
        {PastaPrograma(), observador, conexao, relogio, kId, tmp / "chave", false, arquivadores}};
};

TEST_F(Suporte, AfterATransferTheCopiesAndTheLogGoToSupportLoggedOutMeanwhile) {
    // The transfer leaves what the click needs to meet: a log to pack and a login to end.
    ASSERT_EQ(programa.Enviar({}).desfecho, DesfechoCiclo::Sucesso);
    ASSERT_TRUE(programa.Painel().Logado());
    const std::size_t mensagensAntes = smtp.Mensagens().size();
    observador.Limpar();

    EXPECT_EQ(programa.EnviarSuporte({}), DesfechoSuporte::Enviado);
    const auto eventos = observador.Eventos();
    ASSERT_GE(eventos.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(eventos.begin(), eventos.begin() + 4),
              (std::vector<std::string>{kPergunta, "habilitar Enviar: nao",
                                        "habilitar Suporte: nao", "habilitar Sair: nao"}));
    // Fresh copies first, then out of the control panel, the e-mail, and in again.
    const std::size_t copiou = Posicao(eventos, "rotulo Arquivos: Informações atualizadas");
    const std::size_t saiu = Posicao(eventos, "legenda Conectar: &Conectar");
    const std::size_t enviando = Posicao(eventos, kEnviando);
    const std::size_t enviado = Posicao(eventos, kEnviado);
    const std::size_t entrou = Posicao(eventos, "legenda Conectar: &Desconectar");
    // Posicao puts a missing event at the end, so the last comparison, against eventos.size(),
    // also proves that the five were found.
    EXPECT_LT(copiou, saiu);
    EXPECT_LT(saiu, enviando);
    EXPECT_LT(enviando, enviado);
    EXPECT_LT(enviado, entrou);
    EXPECT_LT(entrou, eventos.size());
    EXPECT_TRUE(TerminaCom(eventos, kFinal));
    EXPECT_TRUE(programa.Painel().Logado());
    EXPECT_FALSE(programa.Ocupado());

    std::vector<std::string> esperados = Copias();
    // The table names are in upper case, as in RIREGI.DBF, and sort before a lower-case 't', so
    // appending the log keeps the expected list sorted.
    esperados.push_back("transfer.log");
    std::vector<std::string> nomes = ListarArquivo(Arquivo()).nomes;
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, esperados);

    const auto mensagens = smtp.Mensagens();
    ASSERT_EQ(mensagens.size(), mensagensAntes + 1);
    const MensagemRecebida& m = mensagens.back();
    EXPECT_EQ(m.Todos("rcpt"), std::vector<std::string>{"suporte@ostrel.com.br"});
    EXPECT_EQ(Anexos(m), 1u);
    EXPECT_EQ(m.anexo, LerArquivo(Arquivo()));
    EXPECT_EQ(m.corpo, ResumoConfiguracoes(programa.Configuracao().Ler()));
    EXPECT_NE(m.corpo.find("\rSenha: ********\r[ Aduvix ]"), std::string::npos);
    EXPECT_EQ(m.bruto.find("segredo"), std::string::npos);  // no password leaves the office
    // The log has no line of the support e-mail that went out; the archive and copies stay.
    EXPECT_EQ(Log().find("OSTREL"), std::string::npos);
    EXPECT_TRUE(fs::exists(Trabalho() / "RIREGI.DBF"));
}

TEST_F(Suporte, TwoSupportMailsCarryOneAttachmentEachAndTheNextNotificationNone) {
    ASSERT_FALSE(programa.Painel().Logado());
    std::vector<std::string> arquivos;
    for (int vez = 0; vez < 2; ++vez) {
        observador.Limpar();
        EXPECT_EQ(programa.EnviarSuporte({}), DesfechoSuporte::Enviado);
        // The second click writes to the same archive path, so each round's bytes are kept here
        // for the comparison with its message below.
        arquivos.push_back(LerArquivo(Arquivo()));
        // Logged out before the first click: nobody to log out then, and logged in at the end of
        // both, so the second one logs out first.
        const auto eventos = observador.Eventos();
        if (vez == 0)
            EXPECT_EQ(Posicao(eventos, "legenda Conectar: &Conectar"), eventos.size());
        else
            EXPECT_LT(Posicao(eventos, "legenda Conectar: &Conectar"), Posicao(eventos, kEnviando));
        EXPECT_LT(Posicao(eventos, kEnviado), Posicao(eventos, "legenda Conectar: &Desconectar"))
            << vez;
        EXPECT_TRUE(programa.Painel().Logado()) << vez;
        // Without a transfer there is no log: the archive holds the copies alone.
        std::vector<std::string> nomes = ListarArquivo(Arquivo()).nomes;
        std::sort(nomes.begin(), nomes.end());
        EXPECT_EQ(nomes, Copias()) << vez;
    }
    ASSERT_EQ(programa.Enviar({}).desfecho, DesfechoCiclo::Sucesso);

    const auto mensagens = smtp.Mensagens();
    // More than the two support mails must have arrived, or the branch for notifications would
    // check nothing.
    ASSERT_GT(mensagens.size(), 2u);
    // The two clicks came before the transfer, so indexes 0 and 1 are the support mails and the
    // later ones are the transfer's notifications.
    for (std::size_t i = 0; i < mensagens.size(); ++i) {
        SCOPED_TRACE(i);
        if (i < 2) {
            EXPECT_EQ(mensagens[i].Todos("rcpt"),
                      std::vector<std::string>{"suporte@ostrel.com.br"});
            EXPECT_EQ(Anexos(mensagens[i]), 1u);
            EXPECT_EQ(mensagens[i].anexo, arquivos[i]);
        } else {
            EXPECT_NE(mensagens[i].Todos("rcpt"),
                      std::vector<std::string>{"suporte@ostrel.com.br"});
            EXPECT_EQ(mensagens[i].Info("content_type"), "text/plain");
            EXPECT_EQ(Anexos(mensagens[i]), 0u);
            EXPECT_TRUE(mensagens[i].anexo.empty());
        }
    }
}

TEST_F(Suporte, TheArchiveIsNamedForTheArchiverThatMadeIt) {
    // RAR is not packaged for this platform: a stand-in "rar" writes its own bytes to the
    // archive named in its arguments ("a", "-ep", archive, files...).
    const fs::path rar = tmp / "winrar" / "rar";
    fs::create_directories(rar.parent_path());
    GravarArquivo(rar, "#!/bin/sh\nprintf 'Rar!feito pelo rar' > \"$3\"\n");
    fs::permissions(rar, fs::perms::owner_all);
    struct Caso {
        const char* nome;
        std::string busca;
        const char* arquivo;  // made, attached and named in the e-mail
        const char* outro;    // never there
    } casos[] = {
        {"only 7-Zip", arquivadores, "arquivos.7z", "arquivos.rar"},
        {"rar and 7-Zip", rar.parent_path().string() + ":" + arquivadores, "arquivos.rar",
         "arquivos.7z"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The search path is a constructor argument, so each case needs its own program.
        Programa p{
            {PastaPrograma(), observador, conexao, relogio, kId, tmp / "chave", false, c.busca}};
        Configurar(p);
        const std::size_t antes = smtp.Mensagens().size();
        ASSERT_EQ(p.EnviarSuporte({}), DesfechoSuporte::Enviado);
        const fs::path arquivo = Trabalho() / c.arquivo;
        ASSERT_TRUE(fs::exists(arquivo));
        // The cases share the working folder: in the second round the arquivos.7z made in the
        // first must be gone, not left beside arquivos.rar.
        EXPECT_FALSE(fs::exists(Trabalho() / c.outro));
        if (c.arquivo == std::string_view("arquivos.7z"))
            EXPECT_EQ(ListarArquivo(arquivo).tipo, "7z");
        else
            EXPECT_EQ(LerArquivo(arquivo), "Rar!feito pelo rar");
        const auto mensagens = smtp.Mensagens();
        ASSERT_EQ(mensagens.size(), antes + 1);
        EXPECT_EQ(mensagens.back().Info("attach_name"), c.arquivo);
        EXPECT_EQ(mensagens.back().anexo, LerArquivo(arquivo));
    }
}

TEST_F(Suporte, WithoutAnArchiverOnlyTheBoxAndNothingIsTouched) {
    Programa semArquivador{
        {PastaPrograma(), observador, conexao, relogio, kId, tmp / "chave", false, ""}};
    Configurar(semArquivador);
    EXPECT_EQ(semArquivador.EnviarSuporte({}), DesfechoSuporte::SemArquivador);
    // The list is compared whole: the question is not asked either, though the observer would
    // answer yes.
    EXPECT_EQ(observador.Eventos(),
              std::vector<std::string>{
                  "mensagem erro [Tracora - Atenção] É necessário ter instalado em seu "
                  "computador o programa WINRAR.\rPara instalá-lo, faça o download no site "
                  "www.rarlab.com"});
    EXPECT_FALSE(fs::exists(Trabalho()));  // no copy, no log
    EXPECT_TRUE(smtp.Eventos().empty());
}

TEST_F(Suporte, AnsweringNoChangesNothing) {
    ASSERT_EQ(programa.Enviar({}).desfecho, DesfechoCiclo::Sucesso);
    // Marker bytes in place of an archive: had the click packed anything despite the refusal, the
    // comparison with the snapshot taken next would fail.
    GravarArquivo(Arquivo(), "arquivo de antes");
    const auto antes = ConteudoTrabalho();
    const std::size_t mensagensAntes = smtp.Mensagens().size();
    observador.Limpar();
    observador.respostaPergunta = false;

    EXPECT_EQ(programa.EnviarSuporte({}), DesfechoSuporte::Recusado);
    // A refusal ends before the buttons are touched, so kFinal is not expected here.
    EXPECT_EQ(observador.Eventos(), std::vector<std::string>{kPergunta});
    EXPECT_EQ(ConteudoTrabalho(), antes);
    EXPECT_TRUE(programa.Painel().Logado());
    EXPECT_EQ(smtp.Mensagens().size(), mensagensAntes);
}

TEST_F(Suporte, WhenTheMailDoesNotGoOutTheLabelSaysSo) {
    const std::string recuo(22, ' ');
    struct Caso {
        const char* nome;
        std::function<void(Suporte&)> preparar;
        DesfechoSuporte desfecho;
        std::string caixa;  // the box shown, or ""
        std::string log;    // the whole log afterwards
    } casos[] = {
        {"empty sender",
         [](Suporte& t) {
             t.programa.Configuracao().Alterar([](Configuracoes& c) { c.contaEmail.clear(); });
         },
         DesfechoSuporte::SemRemetente,
         "mensagem erro [Tracora - Atenção] É necessário informar o email nas configurações do "
         "programa",
         ""},
        {"offline", [](Suporte& t) { t.conexao.online = false; }, DesfechoSuporte::NaoEnviado, "",
         CabecalhoLog() + recuo +
             Cp("Conexão com a Internet não disponível. Não foi possível enviar a mensagem para a "
                "OSTREL Informática "
                "[suporte@ostrel.com.br].\r\n")},
        {"failed send on a missing log",
         [](Suporte& t) {
             // Text that is not a number fails before any connection is opened, and the log quotes
             // it as 'porta'.
             t.programa.Configuracao().Alterar([](Configuracoes& c) { c.portaSmtp = "porta"; });
         },
         DesfechoSuporte::NaoEnviado, "",
         CabecalhoLog() + recuo +
             Cp("Problemas ao enviar a mensagem para a OSTREL Informática [suporte@ostrel.com.br] "
                "- (Erro Porta SMTP "
                "inválida: 'porta').\r\n")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // This and the next line undo the case before: an emptied sender or a lost connection
        // would otherwise decide the later cases too.
        Configurar(programa);
        conexao.online = true;
        // The whole log is compared below, creation header included, so each case starts without
        // one. Removing a file that is not there is no error.
        fs::remove(Trabalho() / "transfer.log");
        c.preparar(*this);
        observador.Limpar();

        EXPECT_EQ(programa.EnviarSuporte({}), c.desfecho);
        EXPECT_EQ(observador.Eventos("rotulo UltimaAtualizacao"),
                  (std::vector<std::string>{kEnviando, kNaoEnviado}));
        EXPECT_EQ(observador.Eventos("mensagem"),
                  c.caixa.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.caixa});
        EXPECT_EQ(Log(), c.log);
        EXPECT_TRUE(TerminaCom(observador.Eventos(), kFinal));
        EXPECT_TRUE(programa.Painel().Logado());
        EXPECT_TRUE(fs::exists(Arquivo()));  // the archive stays for the next try
    }
    EXPECT_TRUE(smtp.Mensagens().empty());
    const auto eventosSmtp = smtp.Eventos();
    // None of the three cases got as far as opening a connection to the mail server.
    EXPECT_EQ(std::count(eventosSmtp.begin(), eventosSmtp.end(), "CONNECT"), 0);
}

TEST_F(Suporte, AWorkingFolderThatCannotBeMadeIsShownAndTheButtonsComeBack) {
    fs::create_directories(PastaPrograma());
    // A regular file at the working folder's path keeps the folder from being created.
    GravarArquivo(Trabalho(), "um arquivo no lugar da pasta");
    EXPECT_EQ(programa.EnviarSuporte({}), DesfechoSuporte::Erro);
    const auto caixas = observador.Eventos("mensagem");
    ASSERT_EQ(caixas.size(), 1u);
    EXPECT_TRUE(
        caixas[0].starts_with("mensagem erro [Tracora - Atenção] Não foi possível compactar os "
                              "arquivos para o Suporte Técnico:\r"))
        << caixas[0];
    EXPECT_NE(caixas[0].find(Trabalho().string()), std::string::npos) << caixas[0];
    EXPECT_TRUE(TerminaCom(observador.Eventos(), kFinal));
    EXPECT_TRUE(observador.Eventos("legenda").empty());  // no logout, no login
    EXPECT_TRUE(smtp.Eventos().empty());
    EXPECT_FALSE(programa.Ocupado());
}

// Answers the support question only when the test lets it.
class ObservadorRetido : public ObservadorGravador {
  public:
    // Runs on the clicking thread. The question is recorded, the waiting test is woken, and the
    // thread then blocks until liberado is no longer false; the answer is no, so the click ends as
    // Recusado.
    bool Pergunta(std::string_view titulo, std::string_view texto) override {
        ObservadorGravador::Pergunta(titulo, texto);
        perguntou = true;
        perguntou.notify_all();
        liberado.wait(false);
        return false;
    }
    // A handshake between two threads: the clicking one sets perguntou, the test sets liberado.
    // The value is stored before each notify, so a wait that starts late returns at once.
    std::atomic<bool> perguntou{false}, liberado{false};
};

TEST_F(Suporte, ASupportPackageAndATransferNeverRunTogether) {
    // The support click waits in its question: no transfer starts, not even from the countdown.
    ObservadorRetido retido;
    Programa outro{
        {PastaPrograma(), retido, conexao, relogio, kId, tmp / "chave", false, arquivadores}};
    Configurar(outro);
    outro.Espera().Reiniciar(1000);
    // Starts as a value the test does not expect, so a click that never stored its result is
    // noticed.
    DesfechoSuporte desfecho = DesfechoSuporte::Ignorado;
    {
        // The jthread joins at the closing brace, so desfecho is read only after the click has
        // ended.
        std::jthread clique([&] { desfecho = outro.EnviarSuporte({}); });
        // Without this wait the checks below could run before the click had taken its turn.
        retido.perguntou.wait(false);
        EXPECT_TRUE(outro.Ocupado());
        EXPECT_EQ(outro.Enviar({}).desfecho, DesfechoCiclo::Ignorado);
        EXPECT_FALSE(outro.PassoContagem());
        // The release must come before the end of the block, or the join would wait forever.
        retido.liberado = true;
        retido.liberado.notify_all();
    }
    EXPECT_EQ(desfecho, DesfechoSuporte::Recusado);
    EXPECT_FALSE(outro.Ocupado());
    EXPECT_TRUE(outro.PassoContagem());  // the countdown was held, not lost

    // A transfer waiting to be online: the support click does nothing, not even ask.
    const int consultas = conexao.consultas;
    conexao.online = false;
    std::stop_source parada;
    std::jthread envio([&] {
        EXPECT_EQ(programa.Enviar(parada.get_token()).desfecho, DesfechoCiclo::Interrompido);
    });
    // A higher query count shows that the transfer has reached its online check and holds the
    // turn.
    while (conexao.consultas <= consultas)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(programa.EnviarSuporte({}), DesfechoSuporte::Ignorado);
    EXPECT_TRUE(observador.Eventos("pergunta").empty());
    // Ends the online wait. envio is declared after parada, so it is destroyed first and joins
    // while the stop source still exists.
    parada.request_stop();
}

}  // namespace
}  // namespace tracora
