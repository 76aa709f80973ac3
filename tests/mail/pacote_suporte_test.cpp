// The support package on its own: the archiver lookup and run, the archive made by the real 7-Zip,
// and the support e-mail received by aiosmtpd on 127.0.0.1.
#include "mail/pacote_suporte.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "common/texto.h"
#include "support/fakes.h"
#include "support/recording_observer.h"
#include "support/seven_zip.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"
#include "support/windows1252.h"

namespace tracora {
namespace {

namespace fs = std::filesystem;
using namespace teste;

// Appears as 10/03/2024 and 14:05:09 in the heading expected of a newly created log.
const Momento kAgora{*Data::DeAmd(2024, 3, 10), 14, 5, 9};
// Both texts appear in that same heading, joined by a slash.
const Identidade kId{"maria", "ESCRITORIO"};

// An executable shell script.
void GravarScript(const fs::path& caminho, const std::string& texto) {
    // Creates the parent folders first, so a test can name a script in a folder that does not
    // exist yet.
    fs::create_directories(caminho.parent_path());
    GravarArquivo(caminho, "#!/bin/sh\n" + texto);
    fs::permissions(caminho, fs::perms::owner_all);
}

// Splits at LF, so a final line break adds no empty entry, whereas an empty line in the middle is
// kept.
std::vector<std::string> Linhas(const std::string& texto) {
    std::istringstream entrada(texto);
    std::vector<std::string> linhas;
    for (std::string linha; std::getline(entrada, linha);) linhas.push_back(linha);
    return linhas;
}

// --- the archiver -------------------------------------------------------------------------------

TEST(Arquivador, RarComesFirstThen7ZipAndOnlyAbsoluteFoldersCount) {
    PastaTemporaria tmp;
    GravarScript(tmp / "rar" / "rar", "exit 0\n");
    GravarScript(tmp / "7z" / "7z", "exit 0\n");
    GravarScript(tmp / "7zz" / "7zz", "exit 0\n");
    fs::create_directories(tmp / "inerte");
    GravarArquivo(tmp / "inerte" / "rar",
                  "not executable");  // a file that cannot be run is no archiver
    // Readable but without execute permission, so that finding the name alone is not enough to
    // choose it.
    fs::permissions(tmp / "inerte" / "rar", fs::perms::owner_read);
    const std::string rar = (tmp / "rar").string(), seteZ = (tmp / "7z").string(),
                      seteZz = (tmp / "7zz").string();
    // Names the folder that really holds a working rar, so the search can fail for one reason
    // only: the path is relative.
    const std::string relativa = fs::relative(tmp / "rar", fs::current_path()).string();

    struct Caso {
        std::string busca;
        std::optional<fs::path> esperado;
        // Ignored in the rows that expect nothing, where it is left at its zero value.
        TipoArquivador tipo;
    } casos[] = {
        {"", std::nullopt, {}},
        {"::", std::nullopt, {}},
        {relativa, std::nullopt, {}},  // a folder relative to wherever the program happens to run
        {seteZz + ":" + seteZ + ":" + rar, tmp / "rar" / "rar", TipoArquivador::Rar},
        {(tmp / "inerte").string() + ":" + seteZz + ":" + seteZ, tmp / "7z" / "7z",
         TipoArquivador::SeteZip},
        {"::" + seteZz, tmp / "7zz" / "7zz", TipoArquivador::SeteZip},
    };
    // The kind of archiver outranks the folder order. With 7zz, 7z and rar listed in that order,
    // rar still wins from the last place; without a usable rar, 7z wins over the 7zz listed before
    // it.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.busca);
        const auto achado = LocalizarArquivador(c.busca);
        ASSERT_EQ(achado.has_value(), c.esperado.has_value());
        if (achado) {
            EXPECT_EQ(achado->programa, *c.esperado);
            EXPECT_EQ(achado->tipo, c.tipo);
        }
    }
}

// The script records what it was really given, so the test compares the received arguments and not
// a command line built from them.
TEST(Arquivador, RunsWithoutAShellInItsOwnFolderAndWaitsForTheEnd) {
    PastaTemporaria tmp;
    const fs::path programa = tmp / "arquivador com espaço" / "rar";
    // Writes its folder, what it reads from its input and each argument on a line of its own.
    GravarScript(programa, "{ pwd; cat; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                               (tmp / "registro").string() + "'\nexit 7\n");
    // A shell would alter each of the last four: merge the blanks, strip the quotes and expand the
    // variable, expand the mask, or run a second command. They must arrive unchanged.
    const std::vector<std::string> args = {"a", "dois  blancos", "\"aspas\" e $HOME", "*.DB?",
                                           "; rm -rf x"};
    EXPECT_TRUE(ExecutarEAguardar(programa, args));  // its exit code is not what counts
    // The folder comes first because the script prints it first. Nothing may stand between it and
    // the arguments, which also shows that the program's input was empty, since cat would have
    // copied it there.
    std::vector<std::string> esperado = {programa.parent_path().string()};
    esperado.insert(esperado.end(), args.begin(), args.end());
    EXPECT_EQ(Linhas(LerArquivo(tmp / "registro")), esperado);

    // False is kept for a program that could not be started: first one that does not exist, then a
    // file written without GravarScript and so never made executable.
    EXPECT_FALSE(ExecutarEAguardar(tmp / "nenhum" / "7z", {"a"}));
    GravarArquivo(tmp / "inerte", "#!/bin/sh\n");
    EXPECT_FALSE(ExecutarEAguardar(tmp / "inerte", {"a"}));
}

TEST(Arquivador, AStopEndsAnArchiverThatDoesNotFinish) {
    PastaTemporaria tmp;
    // The marker file tells the test that the script is running. exec then replaces the shell with
    // sleep, so no child process is left behind when the archiver is ended.
    GravarScript(tmp / "7z", ": > '" + (tmp / "comecou").string() + "'\nexec sleep 300\n");
    std::stop_source parada;
    // Waits for the marker before asking for the stop, so the request reaches a running program
    // and not one still to be started. Being declared after the stop source, the thread is joined
    // before the source is destroyed.
    std::jthread quem([&] {
        while (!fs::exists(tmp / "comecou"))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        parada.request_stop();
    });
    // An archiver that was started and then stopped still counts as run. Without the stop, this
    // call would last the 300 seconds of the sleep.
    EXPECT_TRUE(ExecutarEAguardar(tmp / "7z", {}, parada.get_token()));
}

// --- packing and mailing ------------------------------------------------------------------------

// A program folder with blanks in its path, an Aduvix folder of raw bytes (the archiver does not
// read tables) and 7-Zip as the only archiver.
class PacoteSuporteTeste : public ::testing::Test {
  protected:
    PacoteSuporteTeste() {
        // Done in the constructor body, when the members already exist; the working copies hold
        // the same settings object and so see this folder.
        ajustes.Alterar([&](Configuracoes& c) { c.aduvix = Aduvix().string(); });
        fs::create_directories(Aduvix());
    }

    fs::path Aduvix() const { return tmp / "aduvix"; }
    // Not created by the fixture. Tests that put files there before packing create it themselves.
    fs::path Trabalho() const { return tmp / "pasta do programa" / "TRACORA"; }
    std::string Log() const { return LerArquivo(Trabalho() / "transfer.log"); }

    void Compactar() {
        // The archiver is given directly instead of being searched for, so these tests do not
        // depend on what the machine has installed in its folders.
        const Arquivador seteZip{PastaComSeteZip(tmp / "arquivador com espaço") / "7z",
                                 TipoArquivador::SeteZip};
        EXPECT_TRUE(pacote.CompactarArquivos(seteZip));
    }

    // Must be declared first: the members below build their paths from it, and members are
    // destroyed in reverse order, so the folder outlives them.
    PastaTemporaria tmp;
    ConfiguracoesAtuais ajustes;
    ObservadorGravador observador;
    ConexaoSimulada conexao;
    RelogioFixo relogio{kAgora};
    CopiasTrabalho copias{tmp / "pasta do programa", ajustes, observador};
    // Comes last because it is built from all the objects above except the folder, which it
    // reaches through the copies.
    PacoteSuporte pacote{{ajustes, observador, conexao, relogio, kId, copias}};
};

TEST_F(PacoteSuporteTeste, TheArchiveHoldsExactlyTheTableCopiesAndTheLog) {
    // Three tables with memo files, one without; files Aduvix keeps beside them are not copies.
    for (const char* nome : {"CONFCEX.DBF", "RIREGI.DBF", "RIREGI.DBT", "RIFRSE.DBF", "RIFRSE.DBT",
                             "RINMRO.DBF", "RINMRO.DBT", "RIREGI.NTX", "OUTRA.DBF"})
        GravarArquivo(Aduvix() / nome, std::string("bytes de ") + nome);
    // The working folder holds an old archive that is no archive at all, tracking files, a stray
    // table and other files whose names the archiver's masks would also have taken.
    fs::create_directories(Trabalho());
    // None of these may reach the archive. They show that the files are chosen by exact name and
    // that tables left in the working folder are not mistaken for fresh copies.
    for (const char* nome : {"arquivos.rar", "arquivos.7z", "tk0001.txt", "EXTRA.DBF", "ANTIGO.DBX",
                             "TRANSFER.BAK", "RIIMPO.DBT.txt"})
        GravarArquivo(Trabalho() / nome, "antigo");
    GravarArquivo(Trabalho() / "transfer.log", "linha do log\r\n");
    // The log before the current one goes too; older ones stay home.
    GravarArquivo(Trabalho() / "transfer.1.log", "log anterior\r\n");
    // Expected to be absent from the listing below, which holds just the current log and the one
    // numbered 1.
    GravarArquivo(Trabalho() / "transfer.2.log", "log mais antigo\r\n");

    Compactar();
    // 7-Zip writes no RAR: its archive is named for what it is, and the old one of rar is gone.
    EXPECT_FALSE(fs::exists(Trabalho() / "arquivos.rar"));
    const ListagemArquivo conteudo = ListarArquivo(Trabalho() / "arquivos.7z");
    EXPECT_EQ(conteudo.tipo, "7z");
    std::vector<std::string> nomes = conteudo.nomes;
    // Sorted because the order inside the archive does not matter; the comparison is still exact,
    // so a missing or an extra file fails.
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, (std::vector<std::string>{"CONFCEX.DBF", "RIFRSE.DBF", "RIFRSE.DBT",
                                               "RINMRO.DBF", "RINMRO.DBT", "RIREGI.DBF",
                                               "RIREGI.DBT", "transfer.1.log", "transfer.log"}));
}

TEST_F(PacoteSuporteTeste, WithoutTheLogOnlyTheCopiesAndWithNothingNoArchive) {
    GravarArquivo(Aduvix() / "RIREGI.DBF", "tabela");
    Compactar();
    EXPECT_EQ(ListarArquivo(Trabalho() / "arquivos.7z").nomes,
              std::vector<std::string>{"RIREGI.DBF"});

    // An empty Aduvix folder and no log: the archiver is not run at all, since without names it
    // would pack its own folder.
    fs::remove(Aduvix() / "RIREGI.DBF");
    // Compactar also expects success here: having nothing to pack is not a failure. The archive
    // from the first run has to disappear, or old tables could be mailed as if they were current.
    Compactar();
    EXPECT_FALSE(fs::exists(Trabalho() / "arquivos.7z"));
    EXPECT_FALSE(fs::exists(tmp / "arquivador com espaço" / "arquivos.7z"));
}

TEST_F(PacoteSuporteTeste, TheArchiverGetsEachFileAsOneArgumentWhateverTheBlanks) {
    GravarArquivo(Aduvix() / "RIREGI.DBF", "tabela");
    GravarArquivo(Aduvix() / "RIREGI.DBT", "memo");
    // RAR is not packaged for this platform: a script in its place writes down its folder and
    // arguments.
    const fs::path rar = tmp / "winrar com espaço" / "rar";
    // Prints one argument per line, so a path broken at a blank would show up as additional lines.
    GravarScript(rar, "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                          (tmp / "registro").string() + "'\n");
    // Succeeds although the script makes no archive, so the result says that the archiver ran, not
    // that a file was produced.
    EXPECT_TRUE(pacote.CompactarArquivos(Arquivador{rar, TipoArquivador::Rar}));
    const std::string t = Trabalho().string();
    EXPECT_EQ(Linhas(LerArquivo(tmp / "registro")),
              (std::vector<std::string>{rar.parent_path().string(), "a", "-ep", t + "/arquivos.rar",
                                        t + "/RIREGI.DBF", t + "/RIREGI.DBT"}));
}

// The summary's text for the settings below, with or without passwords.
struct CasoResumo {
    const char* nome;
    bool senhas;
    std::string esperado;
};

// Two opposite sets of settings, so that each yes or no, and each filled or empty password, is
// seen both ways in the summary.
Configuracoes AjustesResumo(bool senhas, int portaSmtp) {
    Configuracoes c;
    c.usuario = "despachante";
    // The blanks around this value, the name and the account are deliberate: the summary must show
    // them as typed, while the message header has them trimmed.
    c.servidorFtp = " ftp.exemplo.com.br ";
    c.portaFtp = "2121";
    c.usuarioFtp = "tracora";
    c.aduvix = "C:\\OSTREL\\ADUVIX";
    c.nomeEmail = Cp(" Despachos São João ");
    c.contaEmail = " despacho@exemplo.com.br ";
    c.smtp = "127.0.0.1";
    c.portaSmtp = std::to_string(portaSmtp);
    // Sets the third line of the message text only. The two lines before it in the expected
    // summary come from the defaults.
    c.mensagem[2] = Cp("Atenciosamente, João");
    if (senhas) {
        c.senha = "x";
        c.senhaFtp = " ";  // a blank is a password too
        c.senhaEmail = "segredo de 16 letras";
        c.usuarioEmail = "conta";
        c.passivo = true;
        // An index into the list of intervals, not a number of minutes: the summary shows entry 6
        // as 60, and -1 as nothing.
        c.intervalo = 6;
    } else {
        c.enviarInicio = true;
        c.intervalo = -1;  // no entry selected
    }
    return c;
}

std::string ResumoEsperado(bool senhas, int portaSmtp) {
    const std::string porta = std::to_string(portaSmtp);
    // Always eight asterisks, whether the password is one letter, one blank or twenty characters,
    // so the mail reveals neither its text nor its length. Without a password the field stays
    // empty.
    const std::string mascara = senhas ? "********" : "";
    // Fields end in a lone CR, while the lines inside the message text end in CR LF. The two must
    // not be evened out, as the body is compared byte for byte.
    return Cp("Dados:\r\r[ Painel de Controle ]\rUsuário: despachante\rSenha: ") + mascara +
           "\r[ Painel do FTP ]\rServidor:  ftp.exemplo.com.br \rPorta: 2121\r" +
           (senhas ? Cp("Passivo: Sim\rEnviar ao iniciar: Não\r")
                   : Cp("Passivo: Não\rEnviar ao iniciar: Sim\r")) +
           Cp("Usuário: tracora\rSenha: ") + mascara +
           "\r[ Aduvix ]\rCaminho: C:\\OSTREL\\ADUVIX\r[ Outros ]\r" +
           (senhas ? "Intervalo: 60\r" : "Intervalo: \r") +
           Cp("[ E-mail ]\rNome:  Despachos São João \r") +
           Cp("Endereço:  despacho@exemplo.com.br \rUsuário: ") + (senhas ? "conta" : "") +
           "\rSenha: " + mascara + "\rSMTP: 127.0.0.1\rPorta: " + porta +
           "\rAssunto: Tracora Atualizado\r" +
           Cp("Mensagem: As informações relativas aos seus processos foram\r\natualizadas na "
              "internet.\r\n") +
           Cp("Atenciosamente, João\r\n") + "\r\n\r\n\r\n\r\n\r\n\r\n\r";
}

TEST_F(PacoteSuporteTeste, TheMessageCarriesTheArchiveOnceAndTheSummaryByteForByte) {
    GravarArquivo(Aduvix() / "RIREGI.DBF", std::string(5000, 'R'));
    GravarArquivo(Aduvix() / "RIREGI.DBT", "memo");
    Compactar();
    const std::string arquivo = LerArquivo(Trabalho() / "arquivos.7z");
    ASSERT_FALSE(arquivo.empty());

    for (const bool senhas : {false, true}) {
        SCOPED_TRACE(senhas ? "with passwords" : "without passwords");
        OpcoesSmtp opcoes;
        // With this entry the server knows one account, and the login it records is compared
        // further down; the other turn expects no login.
        if (senhas) opcoes.usuarios = {"conta:segredo de 16 letras"};
        // A new server for each turn, so exactly one message can be expected. Its port is known
        // only now, which is why the settings are made afterwards.
        ServidorSmtp smtp(opcoes);
        // The archive is made; the Aduvix folder of the summary is only a text now.
        ajustes.Alterar([&](Configuracoes& c) { c = AjustesResumo(senhas, smtp.Porta()); });
        const Configuracoes cfg = ajustes.Ler();
        // Drops the events left by packing or by the previous turn, so that index 0 is the gauge's
        // maximum.
        observador.Limpar();

        ASSERT_TRUE(pacote.EnviarEmailSuporte(TipoArquivador::SeteZip));
        const auto recebidas = smtp.Mensagens();
        ASSERT_EQ(recebidas.size(), 1u);
        const MensagemRecebida& m = recebidas[0];
        EXPECT_EQ(m.corpo, ResumoEsperado(senhas, smtp.Porta()));
        // The same text is checked at its source and as received, which separates a wrong summary
        // from one damaged on the way.
        EXPECT_EQ(ResumoConfiguracoes(cfg), ResumoEsperado(senhas, smtp.Porta()));
        EXPECT_EQ(m.anexo, arquivo);
        EXPECT_EQ(m.Info("attach_name"), "arquivos.7z");
        std::size_t partes = 0;
        // Counts the attachment headers in the raw message, since the parsed attachment alone
        // would not reveal a second copy.
        for (auto p = m.bruto.find("Content-Disposition: attachment"); p != std::string::npos;
             p = m.bruto.find("Content-Disposition: attachment", p + 1))
            ++partes;
        EXPECT_EQ(partes, 1u);
        EXPECT_EQ(m.Info("subject"), "Tracora - Arquivos para análise");
        EXPECT_EQ(m.Todos("rcpt"), std::vector<std::string>{"suporte@ostrel.com.br"});
        EXPECT_EQ(m.Info("from_addr"), "despacho@exemplo.com.br");
        EXPECT_EQ(m.Info("from_name"), "Despachos São João");
        EXPECT_EQ(m.Info("auth_user"), senhas ? "conta" : "");
        EXPECT_EQ(m.Info("defects"), "0");

        // The red gauge: a third more than the archive, the bytes sent, held at full, then 0.
        const auto maximo = static_cast<std::int64_t>(arquivo.size() + arquivo.size() / 3);
        const auto eventos = observador.Eventos();
        ASSERT_GE(eventos.size(), 3u);
        EXPECT_EQ(eventos[0], "maximo Transferencia: " + std::to_string(maximo));
        EXPECT_EQ(eventos[1], "posicao Transferencia: 0");
        EXPECT_EQ(eventos.back(), "posicao Transferencia: 0");
        std::int64_t anterior = 0;
        // Skips the maximum and first zero at the start and the reset at the end. In between the
        // position may stand still but never go back.
        for (std::size_t i = 2; i + 1 < eventos.size(); ++i) {
            ASSERT_TRUE(eventos[i].starts_with("posicao Transferencia: ")) << eventos[i];
            // 23 is the length of the prefix checked just above, so the number starts there.
            const std::int64_t posicao = std::stoll(eventos[i].substr(23));
            EXPECT_GE(posicao, anterior);
            anterior = posicao;
        }
        EXPECT_EQ(anterior, maximo);  // the message is longer than the gauge allows for
        // A successful send leaves no line behind, and the log is not created just by packing or
        // mailing.
        EXPECT_FALSE(fs::exists(Trabalho() / "transfer.log"));
    }
}

TEST_F(PacoteSuporteTeste, OfflineOrAFailedSendWritesItsLineInALogCreatedForIt) {
    GravarArquivo(Aduvix() / "RIREGI.DBF", "tabela");
    OpcoesSmtp opcoes;
    opcoes.recusados = {"suporte@ostrel.com.br"};
    ServidorSmtp smtp(opcoes);
    // What a new log starts with, ahead of its first entry: who created it and when, then a ruler
    // of 107 characters.
    const std::string cabecalho =
        Cp(">>> Arquivo criado em 10/03/2024, às 14:05:09 por maria/ESCRITORIO.\r\n") +
        std::string(107, '=') + "\r\n";
    // The entry is indented by 22 blanks in the expected log.
    const std::string recuo(22, ' ');
    struct Caso {
        const char* nome;
        bool online;
        std::string porta;
        std::string inicio,
            fim;  // the line written, or its start and end around the server's words
    } casos[] = {
        {"offline", false, std::to_string(smtp.Porta()),
         Cp("Conexão com a Internet não disponível. Não foi possível enviar a mensagem para a "
            "OSTREL Informática "
            "[suporte@ostrel.com.br]."),
         ""},
        {"recipient refused", true, std::to_string(smtp.Porta()),
         Cp("Problemas ao enviar a mensagem para a OSTREL Informática [suporte@ostrel.com.br] - "
            "(Erro "),
         ")."},
        {"port that is no number", true, "25a",
         Cp("Problemas ao enviar a mensagem para a OSTREL Informática [suporte@ostrel.com.br] - "
            "(Erro Porta SMTP "
            "inválida: '25a')."),
         ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Removes the log of the previous case, so each failure has to create the file again,
        // heading included.
        fs::remove_all(Trabalho());
        Compactar();
        ASSERT_TRUE(fs::exists(Trabalho() / "arquivos.7z"));
        ASSERT_FALSE(fs::exists(Trabalho() / "transfer.log"));
        conexao.online = c.online;
        ajustes.Alterar([&](Configuracoes& cfg) {
            cfg.smtp = "127.0.0.1";
            cfg.portaSmtp = c.porta;
            cfg.contaEmail = "despacho@exemplo.com.br";
        });
        // The server is shared by the cases, so its connections are counted before and after, and
        // only the difference is judged.
        const auto antes = smtp.Eventos();
        const auto conexoes = std::count(antes.begin(), antes.end(), "CONNECT");

        EXPECT_FALSE(pacote.EnviarEmailSuporte(TipoArquivador::SeteZip));
        const std::string log = Log();
        ASSERT_TRUE(log.starts_with(cabecalho)) << ParaUtf8(log);
        const std::string linha = log.substr(cabecalho.size());
        if (c.fim.empty()) {
            EXPECT_EQ(linha, recuo + c.inicio + "\r\n");
        } else {
            EXPECT_TRUE(linha.starts_with(recuo + c.inicio)) << ParaUtf8(linha);
            // 550 is the SMTP reply for a refused mailbox; finding it shows that the server's own
            // answer reaches the log.
            EXPECT_NE(linha.find("550"), std::string::npos) << ParaUtf8(linha);
            EXPECT_TRUE(linha.ends_with(c.fim + "\r\n")) << ParaUtf8(linha);
            // The whole entry must stay on one line, whatever the server's reply contains.
            EXPECT_EQ(std::count(linha.begin(), linha.end(), '\n'), 1);
        }
        const auto eventos = smtp.Eventos();
        // The condition adds 1 or 0. Only the refused recipient gets as far as connecting:
        // offline, no attempt is made, and a port such as 25a is rejected beforehand.
        EXPECT_EQ(std::count(eventos.begin(), eventos.end(), "CONNECT"),
                  conexoes + (c.online && c.porta != "25a"));
        EXPECT_TRUE(smtp.Mensagens().empty());
    }
}

TEST(TextoSemArquivador, NamesTheArchiverAndWhereToGetIt) {
    // The two sentences are separated by a lone CR, as in the settings summary.
    EXPECT_EQ(TextoSemArquivador(),
              Cp("É necessário ter instalado em seu computador o programa WINRAR.\rPara "
                 "instalá-lo, faça o download no site www.rarlab.com"));
}

}  // namespace
}  // namespace tracora
