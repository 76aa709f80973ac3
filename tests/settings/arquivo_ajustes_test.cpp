/*
 * Checks the loading and saving of Tracora.ini: defaults, value syntax, preserved foreign content,
 * protected passwords and failed saves. The fixture gives each test its own program folder and a
 * separate place for the password key, and most tests write the file, load it and compare, or save
 * settings and look at the bytes. Clear passwords are accepted when loading but saved protected,
 * and the key is created only when there is something to protect. A second fixture starts from a
 * saved file and checks that a failed save leaves it as it was, running some saves in a child
 * process.
 */
#include "settings/arquivo_ajustes.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <set>

#include "common/texto.h"
#include "support/temp_dir.h"
#include "support/windows1252.h"

namespace tracora {

// Readable failures: the settings as the file would show them.
void PrintTo(const Configuracoes& c, std::ostream* os) {
    *os << "{aduvix=" << ParaUtf8(c.aduvix) << " intervalo=" << c.intervalo
        << " usuario=" << ParaUtf8(c.usuario) << " senha=" << ParaUtf8(c.senha)
        << " servidorFtp=" << c.servidorFtp << " usuarioFtp=" << ParaUtf8(c.usuarioFtp)
        << " senhaFtp=" << ParaUtf8(c.senhaFtp) << " portaFtp=" << c.portaFtp
        << " enviarInicio=" << c.enviarInicio << " passivo=" << c.passivo << " ftpTls=" << c.ftpTls
        << " ssl=" << c.conexaoSsl << " tls=" << c.conexaoTls
        << " nomeEmail=" << ParaUtf8(c.nomeEmail) << " contaEmail=" << c.contaEmail
        << " usuarioEmail=" << c.usuarioEmail << " senhaEmail=" << ParaUtf8(c.senhaEmail)
        << " smtp=" << c.smtp << " portaSmtp=" << c.portaSmtp << " assunto=" << ParaUtf8(c.assunto)
        << " mensagem=[";
    // The angle brackets make blanks at the ends of a line, and empty lines, visible in a failure
    // message.
    for (const auto& linha : c.mensagem) *os << "<" << ParaUtf8(linha) << ">";
    *os << "]}";
}

namespace {

namespace fs = std::filesystem;
using teste::GravarArquivo;
using teste::LerArquivo;
using teste::PastaTemporaria;

// A set, because the order of a directory listing is unspecified and the comparison must not
// depend on it.
std::set<std::string> Conteudo(const fs::path& pasta) {
    std::set<std::string> nomes;
    for (const auto& e : fs::directory_iterator(pasta)) nomes.insert(e.path().filename().string());
    return nomes;
}

// GoogleTest builds a new fixture for every test, so no settings or key pass from one test to
// another. SetUp creates the program folder but not the folder of the key, which lets tests check
// that nothing created the key needlessly.
class ArquivoConfiguracoes : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directory(programa); }

    ConfiguracoesCarregadas Carregar() { return CarregarConfiguracoes(programa, protecao); }
    // For files that should load without complaint. The front() in the message is evaluated only
    // when the expectation fails, which means there is at least one warning, so it never touches
    // an empty list.
    Configuracoes CarregarSemAvisos() {
        ConfiguracoesCarregadas c = Carregar();
        EXPECT_TRUE(c.avisos.empty()) << ParaUtf8(c.avisos.front());
        return c.valores;
    }
    // ASSERT_TRUE leaves only this helper, not the test that called it: after a failed save the
    // test goes on and reports its later failures too.
    void Gravar(const Configuracoes& valores) {
        const Esperado<> r = GravarConfiguracoes(programa, valores, protecao);
        ASSERT_TRUE(r) << ParaUtf8(r.Motivo());
    }
    // The file as an older version or another program left it: UTF-8 here, Windows-1252 on disk.
    void Escrever(std::string_view utf8) { GravarArquivo(ini, Cp(utf8)); }
    // The raw bytes as stored, in Windows-1252. Text with accents must pass through Cp before
    // being searched for here.
    std::string Bytes() { return LerArquivo(ini); }

    // The order of these members matters: the paths are built from tmp, and protecao from chave,
    // while the fixture is being constructed. A member moved above the one it uses would read it
    // before it exists.
    PastaTemporaria tmp;
    fs::path programa = tmp / "programa";
    fs::path ini = programa / "Tracora.ini";
    // Outside the program folder, so a copy of that folder does not carry the key along, and tests
    // can list the folder without meeting it.
    fs::path chave = tmp / "usuario" / "tracora" / "chave";
    ProtecaoSenhas protecao{chave};
};

TEST_F(ArquivoConfiguracoes, WithoutAFileLoadingGivesTheDefaultsAndCreatesNothing) {
    const Configuracoes c = CarregarSemAvisos();
    EXPECT_EQ(c.aduvix, "C:\\Ostrel\\Aduvix");
    EXPECT_EQ(c.intervalo, 0);
    // The setting holds a position in the list of intervals, not minutes: position 0 stands for 1
    // minute.
    EXPECT_EQ(c.MinutosIntervalo(), 1);
    EXPECT_EQ(c.usuario, "");
    EXPECT_EQ(c.senha, "");
    // Compared with the built-in constant, so this check follows a change of server. The expected
    // text of a new file further down spells the name out and does not.
    EXPECT_EQ(c.servidorFtp, embutido::kServidorFtp);
    EXPECT_EQ(c.portaFtp, "21");
    EXPECT_FALSE(c.enviarInicio || c.passivo || c.ftpTls || c.conexaoSsl || c.conexaoTls);
    EXPECT_TRUE(c.ftpNomeTemporario);
    EXPECT_EQ(c.alertaFalhasSeguidas, 3);
    EXPECT_EQ(c.portaSmtp, "25");
    EXPECT_EQ(c.assunto, "Tracora Atualizado");
    // Nine lines, each ending with a line break: the text's last piece is empty.
    const std::vector<std::string> mensagem = {
        Cp("As informações relativas aos seus processos foram"),
        "atualizadas na internet.",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        ""};
    EXPECT_EQ(c.mensagem, mensagem);
    EXPECT_EQ(c.TextoMensagem(), Cp("As informações relativas aos seus processos foram\r\n"
                                    "atualizadas na internet.\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"));
    // The data source is not part of Configuracoes: it has a reader of its own, which also falls
    // back to a default when there is no file.
    EXPECT_EQ(LerFonteDados(programa), "Tracora");

    EXPECT_FALSE(fs::exists(ini));
    EXPECT_FALSE(fs::exists(chave));
    EXPECT_TRUE(fs::is_empty(programa));
}

TEST_F(ArquivoConfiguracoes, EachMissingKeyTakesItsOwnDefault) {
    Escrever("[EMAIL]\r\nMensagem1=segunda\r\nMensagem4=quinta\r\n[FTP]\r\nPortaFTP=2121\r\n");
    Configuracoes esperado;
    esperado.portaFtp = "2121";
    // The number in the key is the index in the list. Mensagem0, 2 and 3 are absent and keep their
    // own default lines, instead of the present lines moving up.
    esperado.mensagem[1] = "segunda";
    esperado.mensagem[4] = "quinta";
    EXPECT_EQ(CarregarSemAvisos(), esperado);

    Escrever("");
    EXPECT_EQ(CarregarSemAvisos(), Configuracoes{});
}

TEST_F(ArquivoConfiguracoes, IntervalIsTheListPositionAndAnythingElseIsTheFirstEntry) {
    // Positions run from 0 to 12. A leading plus sign and surrounding blanks are accepted, but a
    // trailing letter, a fraction, two signs or a number too large for an int all give position 0
    // and no warning.
    const struct {
        const char* armazenado;
        int posicao;
        int minutos;
    } casos[] = {
        {"6", 6, 60},   {"11", 11, 460}, {"0", 0, 1},   {"12", 12, 999}, {"+3", 3, 15},
        {" 7 ", 7, 90}, {"13", 0, 1},    {"-1", 0, 1},  {"999", 0, 1},   {"abc", 0, 1},
        {"", 0, 1},     {"7x", 0, 1},    {"6.0", 0, 1}, {"+-2", 0, 1},   {"99999999999", 0, 1},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string("Intervalo=") + c.armazenado);
        Escrever(std::string("[CONFIGURACOES]\r\nIntervalo=") + c.armazenado + "\r\n");
        const Configuracoes lido = CarregarSemAvisos();
        EXPECT_EQ(lido.intervalo, c.posicao);
        EXPECT_EQ(lido.MinutosIntervalo(), c.minutos);
    }
}

TEST_F(ArquivoConfiguracoes, OnlyTheExactSimTicksABox) {
    // Blanks around the value and one pair of quotes are removed before the comparison, so those
    // two cases still count as Sim. Case and a trailing full stop are not forgiven.
    const struct {
        const char* armazenado;
        bool marcado;
    } casos[] = {{"Sim", true},     {"sim", false}, {"SIM", false}, {"S", false},
                 {"Não", false},    {"1", false},   {"", false},    {"Sim.", false},
                 {"\"Sim\"", true}, {" Sim ", true}};
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string("valor ") + c.armazenado);
        const std::string v = c.armazenado;
        // One value goes to all six boxes. ConexaoTLS stands in both sections, so the two must be
        // read separately.
        Escrever("[FTP]\r\nEnviarInicio=" + v + "\r\nPassivo=" + v + "\r\nConexaoTLS=" + v +
                 "\r\nNomeTemporario=" + v + "\r\n[EMAIL]\r\nConexaoSSL=" + v +
                 "\r\nConexaoTLS=" + v + "\r\n");
        const Configuracoes lido = CarregarSemAvisos();
        EXPECT_EQ(lido.enviarInicio, c.marcado);
        EXPECT_EQ(lido.passivo, c.marcado);
        EXPECT_EQ(lido.ftpTls, c.marcado);
        // This box is ticked by default, yet an empty or unknown value unticks it: the default is
        // for a missing key, not for a value that is not Sim.
        EXPECT_EQ(lido.ftpNomeTemporario, c.marcado);
        EXPECT_EQ(lido.conexaoSsl, c.marcado);
        EXPECT_EQ(lido.conexaoTls, c.marcado);
    }
}

TEST_F(ArquivoConfiguracoes, NewFileHasEveryKeyInOrderWithCrLfAndMinusOneWithoutInterval) {
    Configuracoes c;
    c.intervalo = -1;  // no entry selected in the list
    c.usuario = "despachante";
    c.usuarioFtp = "cliente@ostrel.com.br";
    c.passivo = true;
    c.ftpTls = true;
    c.conexaoTls = true;
    c.nomeEmail = Cp("Comissária");
    c.contaEmail = "envio@exemplo.com.br";
    c.smtp = "smtp.exemplo.com.br";
    c.portaSmtp = "587";
    Gravar(c);

    // The whole file is compared byte for byte, so a new setting, another order of keys or a
    // different default makes this text fail and has to be entered here as well.
    const std::string esperado =
        Cp("[CONFIGURACOES]\r\n"
           "Aduvix=C:\\Ostrel\\Aduvix\r\n"
           "Intervalo=-1\r\n"
           "\r\n"
           "[PAINELCONTROLE]\r\n"
           "Usuario=despachante\r\n"
           "Senha=\r\n"
           "\r\n"
           "[FTP]\r\n"
           "ServidorFTP=ftp.ostrel.com.br\r\n"
           "UsuarioFTP=cliente@ostrel.com.br\r\n"
           "SenhaFTP=\r\n"
           "PortaFTP=21\r\n"
           "EnviarInicio=Não\r\n"
           "Passivo=Sim\r\n"
           "ConexaoTLS=Sim\r\n"
           "NomeTemporario=Sim\r\n"
           "\r\n"
           "[EMAIL]\r\n"
           "NomeEmail=Comissária\r\n"
           "ContaEmail=envio@exemplo.com.br\r\n"
           "UsuarioEmail=\r\n"
           "SenhaEmail=\r\n"
           "SMTP=smtp.exemplo.com.br\r\n"
           "PortaSMTP=587\r\n"
           "ConexaoSSL=Não\r\n"
           "ConexaoTLS=Sim\r\n"
           "Assunto=Tracora Atualizado\r\n"
           "Mensagem0=As informações relativas aos seus processos foram\r\n"
           "Mensagem1=atualizadas na internet.\r\n"
           "Mensagem2=\r\n"
           "Mensagem3=\r\n"
           "Mensagem4=\r\n"
           "Mensagem5=\r\n"
           "Mensagem6=\r\n"
           "Mensagem7=\r\n"
           "Mensagem8=\r\n"
           "\r\n"
           "[LOG]\r\n"
           "TamanhoMaximoMB=10\r\n"
           "\r\n"
           "[TRANSFERENCIA]\r\n"
           "TempoLimiteMinutos=30\r\n"
           "\r\n"
           "[ALERTA]\r\n"
           "FalhasSeguidas=3\r\n");
    EXPECT_EQ(Bytes(), esperado);
    // Empty passwords need no key.
    EXPECT_FALSE(fs::exists(chave));
    // The file does not say which data source to use: the default stands.
    EXPECT_EQ(Bytes().find("ODBC"), std::string::npos);
    // Saving must not add a data source of its own, or the default would be frozen into the file
    // from then on.
    EXPECT_EQ(LerFonteDados(programa), "Tracora");
    // A stored -1 comes back as the first entry.
    EXPECT_EQ(CarregarSemAvisos().intervalo, 0);
}

TEST_F(ArquivoConfiguracoes, ANumberOutsideItsBoundsOrNotANumberKeepsTheDefault) {
    // The accepted range is 0 to 100000, both included. Anything else gives the default of 10:
    // 100001 is not lowered to the limit and "12x" is not read as 12.
    const struct {
        const char* armazenado;
        int lido;
    } casos[] = {{"25", 25}, {" 7 ", 7},  {"0", 0},    {"100000", 100000}, {"100001", 10},
                 {"-1", 10}, {"1.5", 10}, {"dez", 10}, {"", 10},           {"12x", 10}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.armazenado);
        Escrever(std::string("[LOG]\r\nTamanhoMaximoMB=") + c.armazenado + "\r\n");
        EXPECT_EQ(CarregarSemAvisos().logTamanhoMaximoMb, c.lido);
    }
}

TEST_F(ArquivoConfiguracoes, MessageKeepsNineLines) {
    // First the number of lines given to the save, then what a later load returns. There are
    // always ten pieces: the nine stored lines and an empty one, because the ninth line also ends
    // with a break.
    const struct {
        int linhas;
        std::vector<std::string> depois;
    } casos[] = {
        {12,
         {"linha 1", "linha 2", "linha 3", "linha 4", "linha 5", "linha 6", "linha 7", "linha 8",
          "linha 9", ""}},
        {3, {"linha 1", "linha 2", "linha 3", "", "", "", "", "", "", ""}},
        {0, {"", "", "", "", "", "", "", "", "", ""}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.linhas) + " lines");
        Configuracoes valores;
        // The default message already has lines, which would otherwise stay in front of the ones
        // added here.
        valores.mensagem.clear();
        for (int i = 1; i <= c.linhas; ++i)
            valores.mensagem.push_back("linha " + std::to_string(i));
        Gravar(valores);

        const std::string bytes = Bytes();
        for (int i = 0; i < 9; ++i) {
            const std::string linha = "Mensagem" + std::to_string(i) + "=" + c.depois[i] + "\r\n";
            EXPECT_NE(bytes.find(linha), std::string::npos) << linha;
        }
        // The tenth piece only marks the final line break and is never stored. Of the 12 lines in
        // the first case, the last three are dropped without an error.
        EXPECT_EQ(bytes.find("Mensagem9"), std::string::npos);
        EXPECT_EQ(bytes.find("linha 10"), std::string::npos);
        EXPECT_EQ(CarregarSemAvisos().mensagem, c.depois);
    }
}

TEST_F(ArquivoConfiguracoes, TextValuesRoundTripAsWindows1252BytesWithTheirBlanks) {
    Configuracoes c;
    c.aduvix = Cp("D:\\SISTEMAS\\ADUVIX ÇÃO");
    c.intervalo = 12;
    c.usuario = Cp("joão");
    c.senha = Cp("pão-de-açúcar");
    // The length is given because the text ends in a NUL, which would otherwise end the string one
    // byte early: 13 characters, CR LF, 9 characters and the NUL make 25.
    c.senhaFtp = std::string(" com brancos \r\n e quebra\0", 25);  // any byte: it is encrypted
    c.senhaEmail = "\"entre aspas\"";
    c.enviarInicio = true;
    c.conexaoSsl = true;
    c.alertaFalhasSeguidas = 0;  // alerts off: a zero is kept, not taken for a missing key
    c.nomeEmail = Cp("Despachos São José – Matriz");  // the dash is a Windows-1252 byte too
    c.assunto = Cp("Atualização € ");
    c.mensagem = {Cp("Prezado(a) cliente,"),
                  Cp("   recuo no início"),
                  Cp("brancos no fim   "),
                  "\"entre aspas\"",
                  "\"",
                  "a=b; c # d",
                  Cp("[não é seção]"),
                  "",
                  "\t",
                  ""};  // the ninth line ends with a break, as in a loaded box
    Gravar(c);

    const std::string bytes = Bytes();
    // In Windows-1252 each accented letter is one byte, E3 and E9 here, and the dash is 96. The
    // pair C3 A3 searched for below would be the UTF-8 form of the first letter.
    EXPECT_NE(bytes.find("NomeEmail=Despachos S\xE3o Jos\xE9 \x96 Matriz\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("Usuario=jo\xE3o\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("\xC3\xA3"), std::string::npos) << "no UTF-8 in the file";
    // Blanks at either end would be lost by the INI syntax: such a value is written in quotes.
    EXPECT_NE(bytes.find(Cp("Mensagem1=\"   recuo no início\"\r\n")), std::string::npos);
    // Reading removes one pair of quotes, so a value that has its own pair is written with a
    // second one around it. Without it, the user's quotes would be lost at the next load.
    EXPECT_NE(bytes.find("Mensagem3=\"\"entre aspas\"\"\r\n"), std::string::npos);
    // A single quote mark is not a pair, so reading leaves it alone and it needs no quotes around
    // it.
    EXPECT_NE(bytes.find("Mensagem4=\"\r\n"), std::string::npos);

    // Compares every setting at once, the three passwords included, which have been encrypted and
    // decrypted on the way.
    EXPECT_EQ(CarregarSemAvisos(), c);
}

TEST_F(ArquivoConfiguracoes, ValuesAreReadAsTheWindowsIniRoutinesReadThem) {
    // The rules in order: a bare LF ends a line, quotes keep inner blanks, case is ignored in
    // names, blanks around names are dropped, the first of two equal keys wins, and a semicolon
    // starts a comment only at the beginning of a line.
    const struct {
        const char* arquivo;
        // A pointer to member, so one table can check different settings. The comparison below
        // applies it to the settings just loaded.
        std::string Configuracoes::*campo;
        const char* esperado;
    } casos[] = {
        {"[EMAIL]\nAssunto=  aparado  \n", &Configuracoes::assunto, "aparado"},
        {"[EMAIL]\r\nAssunto=\"  entre aspas  \"\r\n", &Configuracoes::assunto, "  entre aspas  "},
        {"[email]\r\nassunto=caixa\r\n", &Configuracoes::assunto, "caixa"},
        {"[ FTP ]\r\n PortaFTP = 2121\r\n", &Configuracoes::portaFtp, "2121"},
        {"[FTP]\r\nPortaFTP=2121\r\nPortaFTP=21\r\n", &Configuracoes::portaFtp, "2121"},
        {"[FTP]\r\n;PortaFTP=2121\r\n", &Configuracoes::portaFtp, "21"},
        {"[FTP]\r\nServidorFTP=ftp.exemplo.com.br ; comentário?\r\n", &Configuracoes::servidorFtp,
         "ftp.exemplo.com.br ; comentário?"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.arquivo);
        Escrever(c.arquivo);
        // The expected text is converted as well, because loaded values stay in Windows-1252 and
        // the question mark case has an accent.
        EXPECT_EQ(CarregarSemAvisos().*c.campo, Cp(c.esperado));
    }
}

TEST_F(ArquivoConfiguracoes, SavingKeepsForeignSectionsKeysAndTheOdbcSection) {
    Escrever(
        "; gerado pelo instalador\r\n"
        "\r\n"
        "[CONFIGURACOES]\r\n"
        "Aduvix=C:\\ANTIGO\r\n"
        "Versao=3.1 – não mexer\r\n"
        "\r\n"
        "[ODBC]\r\n"
        "DataSource=PainelRemoto\r\n"
        "Driver={MySQL ODBC}\r\n"
        "\r\n"
        "[Impressão]\r\n"
        "; papel\r\n"
        "Papel=A4\r\n"
        "Margem=\"  10  \"\r\n");
    Configuracoes c;
    c.aduvix = "D:\\ADUVIX";
    Gravar(c);

    const std::string bytes = Bytes();
    EXPECT_NE(bytes.find(Cp("; gerado pelo instalador\r\n")), std::string::npos);
    // The known key is replaced where it stood. Intervalo was missing, so it goes to the end of
    // its section, after the foreign key and before the blank line that closes the section.
    EXPECT_NE(bytes.find(Cp("[CONFIGURACOES]\r\nAduvix=D:\\ADUVIX\r\nVersao=3.1 – não mexer\r\n"
                            "Intervalo=0\r\n")),
              std::string::npos)
        << "a foreign key stays in its section, in its place";
    EXPECT_NE(bytes.find("[ODBC]\r\nDataSource=PainelRemoto\r\nDriver={MySQL ODBC}\r\n"),
              std::string::npos);
    EXPECT_NE(bytes.find(Cp("[Impressão]\r\n")), std::string::npos);
    EXPECT_NE(bytes.find("; papel\r\nPapel=A4\r\n"), std::string::npos);
    // Foreign values are copied as they were written, quotes included. Reading and rewriting them
    // would lose the quotes that protect the blanks.
    EXPECT_NE(bytes.find("Margem=\"  10  \"\r\n"), std::string::npos);
    // The old value must be gone: a second Aduvix line left behind could win over the new one,
    // since the first of two equal keys is the one read.
    EXPECT_EQ(bytes.find("C:\\ANTIGO"), std::string::npos);
    // Every line ends in CR LF, kept lines included.
    for (std::size_t i = 0; (i = bytes.find('\n', i)) != std::string::npos; ++i)
        ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at " << i;

    EXPECT_EQ(LerFonteDados(programa), "PainelRemoto");
    // The foreign lines neither change a setting nor cause a warning when the file is loaded
    // again.
    EXPECT_EQ(CarregarSemAvisos(), c);
}

TEST_F(ArquivoConfiguracoes, DataSourceIsReadAnewAtEveryCall) {
    const struct {
        const char* arquivo;  // nullptr: no file
        // An empty DataSource is a value and comes back empty. Only a missing file, section or key
        // gives the default.
        const char* fonte;
    } casos[] = {
        {nullptr, "Tracora"},
        {"[CONFIGURACOES]\r\nAduvix=C:\\X\r\n", "Tracora"},
        {"[ODBC]\r\nDataSource=Painel\r\n", "Painel"},
        {"[odbc]\r\ndatasource=  Painel Local  \r\n", "Painel Local"},
        {"[ODBC]\r\nDataSource=\r\n", ""},
        {"[ODBC]\r\nOutra=1\r\n", "Tracora"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.arquivo ? c.arquivo : "(no file)");
        if (c.arquivo)
            Escrever(c.arquivo);
        else
            fs::remove(ini);
        EXPECT_EQ(LerFonteDados(programa), c.fonte);
    }
}

TEST_F(ArquivoConfiguracoes, ClearPasswordsOfAnOlderFileAreUsedAndProtectedAtTheNextSave) {
    Escrever(
        "[PAINELCONTROLE]\r\nUsuario=despachante\r\nSenha=o'brien\r\n"
        "[FTP]\r\nSenhaFTP=ftp-segredo-42\r\n"
        "[EMAIL]\r\nSenhaEmail=açaí&pão\r\n");
    // A value without the protected prefix is taken as the password itself, and no warning is
    // given for it.
    const Configuracoes lido = CarregarSemAvisos();
    EXPECT_EQ(lido.senha, "o'brien");
    EXPECT_EQ(lido.senhaFtp, "ftp-segredo-42");
    EXPECT_EQ(lido.senhaEmail, Cp("açaí&pão"));
    EXPECT_FALSE(fs::exists(chave)) << "loading never creates the key";

    Gravar(lido);
    const std::string bytes = Bytes();
    // Fragments are searched for too, so a password split or quoted in some other way would still
    // be noticed.
    for (const char* senha : {"o'brien", "ftp-segredo-42", "segredo", "brien"})
        EXPECT_EQ(bytes.find(senha), std::string::npos) << senha;
    EXPECT_EQ(bytes.find(Cp("açaí")), std::string::npos);
    for (const char* linha :
         {"\r\nSenha=tracora:v2:", "\r\nSenhaFTP=tracora:v2:", "\r\nSenhaEmail=tracora:v2:"})
        EXPECT_NE(bytes.find(linha), std::string::npos) << linha;
    EXPECT_TRUE(fs::exists(chave));

    // Loading what was just saved gives the same passwords, so moving from clear to protected
    // values changes nothing for the user.
    EXPECT_EQ(CarregarSemAvisos(), lido);
}

TEST_F(ArquivoConfiguracoes, LostKeyGivesEmptyPasswordsAndWarningsAndLeavesTheFile) {
    Configuracoes c;
    c.senha = "painel";
    c.senhaFtp = "ftp";
    c.senhaEmail = "email";
    c.usuario = "despachante";
    Gravar(c);
    // Kept to show that loading does not write: the unreadable passwords must stay in the file,
    // since the key may come back.
    const std::string antes = Bytes();
    fs::remove(chave);

    const ConfiguracoesCarregadas lido = Carregar();
    EXPECT_EQ(lido.valores.senha, "");
    EXPECT_EQ(lido.valores.senhaFtp, "");
    EXPECT_EQ(lido.valores.senhaEmail, "");
    // Only the passwords depend on the key. Every other setting is loaded as usual.
    EXPECT_EQ(lido.valores.usuario, "despachante");
    // One warning for each password, because the user has to type each of them again in a
    // different place.
    ASSERT_EQ(lido.avisos.size(), 3u);
    for (const char* dono : {"do Painel de Controle", "do FTP", "da conta de e-mail"}) {
        const bool citado = std::any_of(lido.avisos.begin(), lido.avisos.end(), [&](auto& a) {
            return a.find(dono) != std::string::npos &&
                   a.find("Digite a senha novamente") != std::string::npos;
        });
        EXPECT_TRUE(citado) << dono;
    }
    EXPECT_EQ(Bytes(), antes) << "the file keeps its values until the user saves";
    EXPECT_FALSE(fs::exists(chave));

    // The user types the passwords again and saves: a new key, and they read back.
    Gravar(c);
    // The new save encrypted all three passwords again, so none of them still depends on the key
    // that was removed.
    EXPECT_EQ(CarregarSemAvisos(), c);
}

TEST_F(ArquivoConfiguracoes, KeyOthersCanReadGivesEmptyPasswordsWithTheReason) {
    Configuracoes c;
    c.senhaFtp = "ftp";
    Gravar(c);
    // The value and the key are both intact. Read permission for the group and others is the only
    // thing wrong, and it is enough for the key to be refused.
    ASSERT_EQ(::chmod(chave.c_str(), 0644), 0);

    const ConfiguracoesCarregadas lido = Carregar();
    EXPECT_EQ(lido.valores.senhaFtp, "");
    ASSERT_EQ(lido.avisos.size(), 1u);
    // The warning gives the actual reason, so the user can tell a key with wrong permissions from
    // a lost one.
    EXPECT_NE(lido.avisos[0].find(ParaWindows1252("não pôde ser lida: a chave de proteção das "
                                                  "senhas pode ser acessada por outros usuários")),
              std::string::npos)
        << ParaUtf8(lido.avisos[0]);
}

TEST_F(ArquivoConfiguracoes, AProtectedPasswordReadsOnlyUnderItsOwnKey) {
    Configuracoes c;
    c.senha = "senha-do-painel";
    c.senhaFtp = "ftp";
    Gravar(c);
    // Someone who can write the file, not read the key, moves the panel's password to the FTP
    // key (to have it sent to an FTP server of theirs): it does not decrypt there.
    std::string bytes = Bytes();
    // Skips the 8 characters of the line break and "Senha=". Starting the search at the line break
    // ties it to the beginning of a line, and the value runs up to the next CR LF.
    const std::size_t inicio = bytes.find("\r\nSenha=") + 8, fim = bytes.find("\r\n", inicio);
    const std::string painel = bytes.substr(inicio, fim - inicio);
    const std::size_t ftp = bytes.find("SenhaFTP=") + 9;
    // The length replaced is that of the old FTP value, from behind the 9 characters of its key up
    // to the line break, so the rest of the file stays the same.
    bytes.replace(ftp, bytes.find("\r\n", ftp) - ftp, painel);
    GravarArquivo(ini, bytes);
    const ConfiguracoesCarregadas lido = Carregar();
    // The panel's password still reads in its own place: the copy spoils only the key it was moved
    // to.
    EXPECT_EQ(lido.valores.senha, "senha-do-painel");
    EXPECT_EQ(lido.valores.senhaFtp, "");
    ASSERT_EQ(lido.avisos.size(), 1u);
    EXPECT_NE(lido.avisos[0].find("do FTP"), std::string::npos) << lido.avisos[0];

    // A value of the first protected form, bound to no key, is still read, and saved anew in
    // the current form.
    std::string v1 = ProtecaoSenhas(chave).Proteger("antiga");
    // Builds a value of the older form: it was protected without naming an owner, and only the
    // prefix differs. Swapping the prefix of a value bound to a key would not give one that reads
    // back.
    v1.replace(0, kPrefixoSenhaProtegida.size(), kPrefixoSenhaSemDono);
    GravarArquivo(ini, "[FTP]\r\nSenhaFTP=" + v1 + "\r\n");
    const Configuracoes antigo = CarregarSemAvisos();
    EXPECT_EQ(antigo.senhaFtp, "antiga");
    Gravar(antigo);
    EXPECT_NE(Bytes().find("SenhaFTP=tracora:v2:"), std::string::npos);
    EXPECT_EQ(CarregarSemAvisos().senhaFtp, "antiga");
}

TEST_F(ArquivoConfiguracoes, DamagedPasswordValueWarnsForThatPasswordOnly) {
    Configuracoes c;
    c.senha = "painel";
    c.senhaFtp = "senha-longa-do-ftp";
    c.senhaEmail = "email";
    Gravar(c);
    std::string bytes = Bytes();
    const std::size_t pos = bytes.find("SenhaFTP=tracora:v2:");
    ASSERT_NE(pos, std::string::npos);
    // A character well inside the protected value, past the prefix. Damaging the prefix instead
    // would make the whole value pass for a clear password.
    char& letra = bytes[pos + std::string("SenhaFTP=tracora:v2:").size() + 20];
    // Picks a letter that certainly differs from the one there. Always writing Q would change
    // nothing when the value already has a Q at that place.
    letra = letra == 'Q' ? 'R' : 'Q';
    GravarArquivo(ini, bytes);

    const ConfiguracoesCarregadas lido = Carregar();
    EXPECT_EQ(lido.valores.senha, "painel");
    EXPECT_EQ(lido.valores.senhaFtp, "");
    // Each password is protected on its own, so the ones before and after the damaged value still
    // read.
    EXPECT_EQ(lido.valores.senhaEmail, "email");
    ASSERT_EQ(lido.avisos.size(), 1u);
    EXPECT_NE(lido.avisos[0].find("do FTP"), std::string::npos) << ParaUtf8(lido.avisos[0]);
}

TEST_F(ArquivoConfiguracoes, SettingsFileThatCannotBeReadGivesDefaultsAndIsNotOverwritten) {
    // A folder by that name cannot be read as a file by any user, root included, which permissions
    // alone would not ensure.
    fs::create_directory(ini);  // something that is not a readable file
    const ConfiguracoesCarregadas lido = Carregar();
    // Defaults are loaded with a warning that names the file. A missing file, by contrast, gives
    // the same defaults silently.
    EXPECT_EQ(lido.valores, Configuracoes{});
    ASSERT_EQ(lido.avisos.size(), 1u);
    EXPECT_NE(lido.avisos[0].find(ini.string()), std::string::npos) << ParaUtf8(lido.avisos[0]);
    EXPECT_EQ(LerFonteDados(programa), "Tracora");

    // Saving needs the present contents to keep the foreign sections. When they cannot be read it
    // fails, instead of replacing them with a file of defaults.
    const Esperado<> r = GravarConfiguracoes(programa, Configuracoes{}, protecao);
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.Motivo().empty());
    EXPECT_TRUE(fs::is_directory(ini));
}

// Failed saves: the reason comes back and the old file is untouched, with nothing left beside it.
class GravacaoFalha : public ArquivoConfiguracoes {
  protected:
    // The base SetUp must run first, because it creates the folder Gravar writes to. The old
    // settings have no password, so no key exists when a test starts.
    void SetUp() override {
        ArquivoConfiguracoes::SetUp();
        antigo.aduvix = "C:\\ANTIGO";
        Gravar(antigo);
        bytesAntigos = Bytes();
        novo.aduvix = "D:\\NOVO";
    }
    void ConferirArquivoAntigo() {
        EXPECT_EQ(Bytes(), bytesAntigos);
        // The exact set of names also catches a temporary file left behind by the failed save.
        EXPECT_EQ(Conteudo(programa), std::set<std::string>{"Tracora.ini"});
    }

    Configuracoes antigo, novo;
    std::string bytesAntigos;
};

TEST_F(GravacaoFalha, LineBreakInAValueIsRefused) {
    // The first text would start a new section in the file, the second would cut the value short,
    // and the third has a NUL in the middle, hence its explicit length of 5.
    for (const std::string& ruim :
         std::vector<std::string>{"um\r\n[ODBC]", "dois\nlinhas", std::string("nul\0x", 5)}) {
        Configuracoes c = novo;
        c.mensagem[3] = ruim;
        const Esperado<> r = GravarConfiguracoes(programa, c, protecao);
        ASSERT_FALSE(r);
        // The reason names the key, so the user can find the offending line among the nine.
        EXPECT_NE(r.Motivo().find("Mensagem3"), std::string::npos) << ParaUtf8(r.Motivo());
        ConferirArquivoAntigo();
    }
}

TEST_F(GravacaoFalha, PasswordThatCannotBeProtectedIsNotWrittenInTheClear) {
    // Creates the key: the fixture's save had no password and made none, so the chmod below would
    // have no file to work on.
    ASSERT_EQ(protecao.Proteger("primeira").rfind("tracora:v2:", 0), 0u);
    ASSERT_EQ(::chmod(chave.c_str(), 0644), 0);
    novo.senhaFtp = "segredo";
    const Esperado<> r = GravarConfiguracoes(programa, novo, protecao);
    ASSERT_FALSE(r);
    // With the key refused, the save as a whole fails. Writing the other settings and leaving the
    // password out, or in clear, would both be wrong.
    EXPECT_NE(r.Motivo().find(ini.string()), std::string::npos) << ParaUtf8(r.Motivo());
    ConferirArquivoAntigo();
}

TEST_F(GravacaoFalha, MissingProgramFolder) {
    const fs::path outra = tmp / "nao-existe";
    const Esperado<> r = GravarConfiguracoes(outra, novo, protecao);
    ASSERT_FALSE(r);
    EXPECT_NE(r.Motivo().find((outra / "Tracora.ini").string()), std::string::npos);
    // Saving creates the file but never the program folder, so a wrong path leaves nothing behind.
    EXPECT_FALSE(fs::exists(outra));
}

// Runs the save in a child process, which may drop its privileges or limit its file size
// without touching the test process; gives back "ok" or the reason.
std::string GravarNoFilho(const std::function<void()>& preparar, const fs::path& programa,
                          const Configuracoes& valores, const ProtecaoSenhas& protecao) {
    // Carries the answer back, since nothing the child changes in its own memory is seen by the
    // parent.
    int canal[2];
    if (::pipe(canal) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    // The child leaves through _exit and never returns into the test. Returning would run the rest
    // of the test, and the fixture's destructors, a second time.
    if (pid == 0) {
        ::close(canal[0]);
        // Runs after the fork, so dropped privileges and limits last only as long as the child
        // does.
        preparar();
        const Esperado<> r = GravarConfiguracoes(programa, valores, protecao);
        const std::string saida = r ? "ok" : r.Motivo();
        [[maybe_unused]] const ssize_t n = ::write(canal[1], saida.data(), saida.size());
        ::_exit(0);
    }
    ::close(canal[1]);
    // The parent has closed its writing end by now. With it open, the loop below would never see
    // the end of the data and would wait forever.
    std::string resposta;
    char buffer[512];
    for (ssize_t n; (n = ::read(canal[0], buffer, sizeof buffer)) > 0;)
        resposta.append(buffer, static_cast<std::size_t>(n));
    ::close(canal[0]);
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    // A preparation that fails leaves with code 3, which is reported here. Otherwise its empty
    // answer could pass for a failed save in a check that only wants something other than "ok".
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
    return resposta;
}

TEST_F(GravacaoFalha, FolderTheUserCannotWriteTo) {
    // Root writes anywhere: the save then runs as an unprivileged user in a child process.
    const bool root = ::geteuid() == 0;
    // The unprivileged user must be able to pass through the temporary folder. If it could not,
    // the save would fail there and not at the program folder under test.
    fs::permissions(tmp.Caminho(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    // Readable and searchable but writable by nobody, the owner included, so the old file can be
    // read while no new one can be created beside it.
    fs::permissions(programa, fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    const std::string resposta = GravarNoFilho(
        [root] {
            // The order counts: supplementary groups first, then the group, and the user last,
            // because after setuid the process may no longer change its groups.
            if (root &&
                (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(3);
        },
        programa, novo, protecao);
    // Gives the owner write permission back before any check, so the folder's contents can be
    // removed when the test ends, even if it fails.
    fs::permissions(programa, fs::perms::owner_all);
    EXPECT_NE(resposta, "ok");
    EXPECT_NE(resposta.find(ini.string()), std::string::npos) << ParaUtf8(resposta);
    // The system's own text for the error must be part of the reason, not just the statement that
    // saving failed.
    EXPECT_NE(resposta.find(std::generic_category().message(EACCES)), std::string::npos)
        << ParaUtf8(resposta);
    ConferirArquivoAntigo();
}

TEST_F(GravacaoFalha, WriteThatFailsHalfwayLeavesNoPartialFile) {
    // A file size limit below the file's size: the write stops part of the way, like a full disk.
    const std::string resposta = GravarNoFilho(
        [] {
            ::signal(SIGXFSZ, SIG_IGN);
            // 100 bytes as both soft and hard limit, far less than a full settings file. With
            // SIGXFSZ ignored, a write beyond it fails with EFBIG instead of killing the child.
            // The limit is for files, so the pipe still takes the answer.
            const rlimit limite{100, 100};
            if (::setrlimit(RLIMIT_FSIZE, &limite) != 0) ::_exit(3);
        },
        programa, novo, protecao);
    EXPECT_NE(resposta, "ok");
    EXPECT_NE(resposta.find(std::generic_category().message(EFBIG)), std::string::npos)
        << ParaUtf8(resposta);
    // The bytes that did fit must not reach Tracora.ini, nor stay beside it under another name.
    ConferirArquivoAntigo();
}

}  // namespace
}  // namespace tracora
