/*
 * Checks how e-mail text becomes the bytes that are sent. A typed recipient list is split into
 * mailboxes, each mailbox is parsed into name and address, the message is verified, and
 * FonteMensagem hands out the finished text in blocks while announcing its size beforehand. Most
 * message tests start from the same valid message and change one thing, so a refusal can be traced
 * to that change. The encoders for body text, header words and dates are also tested alone, with
 * exact expected bytes. Attachments are real files in a temporary folder, because the source reads
 * them from disk.
 */
#include "mail/mensagem_email.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <sstream>

#include "common/texto.h"
#include "support/esperado_teste.h"
#include "support/temp_dir.h"

namespace tracora {
namespace {

using teste::GravarArquivo;
using teste::PastaTemporaria;

// A Sunday. The date test expects exactly this day and time in its text, so changing the value
// means changing that expectation too. It has to be a real date because the result is dereferenced
// at once.
const Momento kAgora{*Data::DeAmd(2024, 3, 10), 14, 5, 9};

// Must stay a message that VerificarMensagem accepts: the refusal test relies on its one
// alteration being the sole reason for a failure.
MensagemEmail Mensagem() {
    MensagemEmail m;
    m.remetente = "despacho@exemplo.com.br";
    m.nomeRemetente = "Despacho";
    m.destinatarios = {"cliente@exemplo.com.br"};
    m.assunto = "Tracora Atualizado";
    m.corpo = "texto";
    m.data = kAgora;
    return m;
}

// Drains the source through a buffer of passo bytes until Ler returns 0. Just the n bytes reported
// are appended, since a block may come back shorter than the buffer and the rest of it is left
// over from the previous read.
std::string Tudo(FonteMensagem& fonte, std::size_t passo) {
    std::string saida, bloco(passo, '\0');
    while (const std::size_t n = fonte.Ler(bloco.data(), passo)) saida.append(bloco, 0, n);
    return saida;
}

// Splitting does not validate. It keeps quotes, backslash escapes and comments as typed, so the
// pieces can go on to LerCaixaPostal, which decides whether each one is a mailbox.
TEST(SmtpMessage, AddressListsSplitOnCommaAndSemicolonOutsideNamesAndAreTrimmed) {
    using V = std::vector<std::string>;
    const struct {
        const char* lista;
        V caixas;
    } casos[] = {
        {"a@x.com", {"a@x.com"}},
        {"  a@x.com , b@y.com;c@z.com ;", {"a@x.com", "b@y.com", "c@z.com"}},
        {" ;, ", {}},
        {"\"Silva, J.\" <j@x.com.br>, k@y.com.br", {"\"Silva, J.\" <j@x.com.br>", "k@y.com.br"}},
        {"Cliente Cem <c@e.com.br>;\"A; B\" <ab@x.com>",
         {"Cliente Cem <c@e.com.br>", "\"A; B\" <ab@x.com>"}},
        {"\"Escape \\\", ainda\" <e@x.com>, f@y.com",
         {"\"Escape \\\", ainda\" <e@x.com>", "f@y.com"}},
        {"j@x.com (Silva, J.), k@y.com", {"j@x.com (Silva, J.)", "k@y.com"}},
        // Left open, a quote or an angle bracket keeps the rest in one mailbox, refused whole.
        {"\"aberta, k@y.com", {"\"aberta, k@y.com"}},
        {"<a@x.com, b@y.com>", {"<a@x.com, b@y.com>"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.lista);
        EXPECT_EQ(SepararEnderecos(c.lista), c.caixas);
    }
}

TEST(SmtpMessage, MailboxesGiveTheirNameAndBareAddressOrNothingWhenMalformed) {
    const struct {
        const char* texto;  // UTF-8, read as Windows-1252
        std::optional<CaixaPostal> esperado;
    } casos[] = {
        {"cliente@empresa.com.br", CaixaPostal{"", "cliente@empresa.com.br"}},
        {"Cliente Cem <cliente@empresa.com.br>",
         CaixaPostal{"Cliente Cem", "cliente@empresa.com.br"}},
        {"\"Silva, J.\" <j@x.com.br>", CaixaPostal{"Silva, J.", "j@x.com.br"}},
        {"<k@y.com.br>", CaixaPostal{"", "k@y.com.br"}},
        {" \tCliente   Cem  <  c@e.com.br >  ", CaixaPostal{"Cliente Cem", "c@e.com.br"}},
        {"João da Silva <joao@z.com.br>", CaixaPostal{"João da Silva", "joao@z.com.br"}},
        {"\"O \\\"Rei\\\" do Café\" <rei@cafe.com.br>",
         CaixaPostal{"O \"Rei\" do Café", "rei@cafe.com.br"}},
        {"J. Silva (financeiro) <j@x.com.br>", CaixaPostal{"J. Silva", "j@x.com.br"}},
        {"j@x.com.br (Silva, J.)", CaixaPostal{"", "j@x.com.br"}},
        {"o'cliente@exemplo.com.br", CaixaPostal{"", "o'cliente@exemplo.com.br"}},
        {"\"joao silva\"@x.com", CaixaPostal{"", "\"joao silva\"@x.com"}},
        {"a@[127.0.0.1]", CaixaPostal{"", "a@[127.0.0.1]"}},
        {"", std::nullopt},
        {"cliente", std::nullopt},
        {"Silva", std::nullopt},  // what an unquoted comma leaves of "Silva, J. <j@x.com.br>"
        {"a b@y.com", std::nullopt},
        {"Nome a@x.com", std::nullopt},
        {"Nome <a@x.com", std::nullopt},
        {"Nome a@x.com>", std::nullopt},
        {"\"Silva <j@x.com.br>", std::nullopt},
        {"<a@x.com> <b@y.com>", std::nullopt},
        {"a@x.com <b@y.com>", std::nullopt},
        {"<a@x.com> fim", std::nullopt},
        {"a@x.com\r\nRCPT TO:<b@y.com>", std::nullopt},
        {"Nome\r\nBcc: b@y.com <a@x.com>", std::nullopt},
        {"a@@x.com", std::nullopt},
        {"@x.com", std::nullopt},
        {"a@", std::nullopt},
        {"a@x..com", std::nullopt},
        {"a@.x.com", std::nullopt},
        {"a@x.com.", std::nullopt},
        {"joão@x.com.br", std::nullopt},  // SMTP carries no Windows-1252 in an address
        {"a@x.com (aberto", std::nullopt},
        {"a@[1.2.3.4", std::nullopt},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        // The table is UTF-8 but the parser works on Windows-1252, where a letter such as ã is one
        // byte, so the input and the expected name are both converted before comparing.
        const auto lida = LerCaixaPostal(ParaWindows1252(c.texto));
        // An assertion rather than an expectation, because the lines below dereference both
        // optionals.
        ASSERT_EQ(lida.has_value(), c.esperado.has_value());
        if (!lida) continue;
        EXPECT_EQ(lida->nome, ParaWindows1252(c.esperado->nome));
        // Compared without conversion: the expected addresses are plain ASCII, and one with an
        // accented letter is refused.
        EXPECT_EQ(lida->endereco, c.esperado->endereco);
    }
}

TEST(SmtpMessage, NamesStayInTheHeaderAndBareAddressesGoToTheEnvelope) {
    MensagemEmail m = Mensagem();
    // Mixes both separators with a comma inside a quoted name, so four mailboxes must come out,
    // not five.
    m.destinatarios = SepararEnderecos(ParaWindows1252(
        "Cliente Cem <cliente@empresa.com.br>, \"Silva, J.\" <j@x.com.br>; k@y.com.br, "
        "João da Silva <joao@z.com.br>"));
    ASSERT_TRUE(Ok(VerificarMensagem(m)));
    FonteMensagem fonte(m);
    EXPECT_EQ(fonte.Envelope(), (std::vector<std::string>{"cliente@empresa.com.br", "j@x.com.br",
                                                          "k@y.com.br", "joao@z.com.br"}));
    const std::string texto = Tudo(fonte, 4096);
    // The header puts one mailbox on each line, and every following line starts with a blank,
    // which marks it as a continuation. A plain name gains quotes, while the accented one becomes
    // an encoded word: ã is byte E3, written =E3, and blanks become underscores.
    EXPECT_NE(texto.find("\r\nTo: \"Cliente Cem\" <cliente@empresa.com.br>,\r\n"
                         " \"Silva, J.\" <j@x.com.br>,\r\n k@y.com.br,\r\n"
                         " =?windows-1252?Q?Jo=E3o_da_Silva?= <joao@z.com.br>\r\n"),
              std::string::npos)
        << texto;

    // One mailbox that is no mailbox stops the whole message, naming it.
    m.destinatarios.push_back("Silva");
    EXPECT_EQ(VerificarMensagem(m).Motivo(),
              ParaWindows1252("Endereço do destinatário inválido: 'Silva'"));
    // The braces matter: with parentheses, the statement would declare a new variable called m
    // instead of building a source from the message.
    EXPECT_THROW(FonteMensagem{m}, std::runtime_error);
}

TEST(SmtpMessage, HeaderValuesThatWouldBreakTheMessageAreRefused) {
    struct Caso {
        const char* nome;
        // A plain function pointer is enough because the lambdas capture nothing; each receives
        // the message it has to spoil.
        void (*alterar)(MensagemEmail&);
    } casos[] = {
        {"CR LF in the subject", [](MensagemEmail& m) { m.assunto = "Oi\r\nBcc: outro@x.com"; }},
        {"LF in the subject", [](MensagemEmail& m) { m.assunto = "Oi\nBcc: outro@x.com"; }},
        {"CR in the sender name", [](MensagemEmail& m) { m.nomeRemetente = "Nome\rX"; }},
        {"LF in the sender address",
         [](MensagemEmail& m) { m.remetente = "a@x.com\nRCPT TO:<b@y>"; }},
        {"CR LF in a recipient",
         [](MensagemEmail& m) { m.destinatarios.push_back("b@y.com\r\nDATA"); }},
        {"blank inside a recipient", [](MensagemEmail& m) { m.destinatarios = {"a b@y.com"}; }},
        {"angle bracket in the sender", [](MensagemEmail& m) { m.remetente = "a@x.com> SIZE=1"; }},
        {"empty sender", [](MensagemEmail& m) { m.remetente.clear(); }},
        {"no recipient", [](MensagemEmail& m) { m.destinatarios.clear(); }},
    };
    // Shows that the unaltered message passes, without which the refusals below would prove
    // nothing.
    EXPECT_TRUE(Ok(VerificarMensagem(Mensagem())));
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        MensagemEmail m = Mensagem();
        caso.alterar(m);
        EXPECT_FALSE(VerificarMensagem(m));
        // The constructor must refuse too, so a caller that skips VerificarMensagem still cannot
        // obtain text with an injected header line.
        EXPECT_THROW(FonteMensagem{m}, std::runtime_error);
    }
}

TEST(SmtpMessage, QuotedPrintableKeepsLinesShortAndEndsWithALineBreak) {
    const std::string longa(200, 'a');
    // Covers three cases at once: a run of 200 letters that needs soft breaks, a blank before a
    // line break, and an equals sign with a tab at the end of a line.
    const std::string codificado = CodificarQuotedPrintable(longa + " \r\n=x\t\r\n");
    std::istringstream linhas(codificado);
    for (std::string linha; std::getline(linhas, linha);) {
        ASSERT_FALSE(linha.empty());
        EXPECT_EQ(linha.back(), '\r');
        // getline removes the LF but leaves the CR, which is not counted towards the 76 characters
        // allowed.
        EXPECT_LE(linha.size() - 1, 76u);
        // No line of the encoded text ends in a blank that a server may strip.
        if (linha.size() > 1) {
            EXPECT_NE(linha[linha.size() - 2], ' ');
        }
    }
    EXPECT_NE(codificado.find("=20\r\n"), std::string::npos);
    EXPECT_NE(codificado.find("=3Dx=09\r\n"), std::string::npos);
    // Text without a final line break gets a soft one, an equals sign before CR LF, which a
    // decoder drops. The encoded part ends its line without adding anything to the text.
    EXPECT_EQ(CodificarQuotedPrintable("fim."), "fim.=\r\n");
    // Just the CR LF pair counts as a line break; a CR or LF standing alone is encoded as data.
    EXPECT_EQ(CodificarQuotedPrintable("a\rb\n"), "a=0Db=0A=\r\n");
}

TEST(SmtpMessage, EncodedWordsStayWithinTheirLimit) {
    // 30 + 13 + 60 = 103 bytes, too many for one encoded word of 75 characters, so the text has to
    // be split.
    const std::string assunto =
        ParaWindows1252(std::string(30, 'x') + " informações " + std::string(60, 'y'));
    const std::string codificado = CodificarPalavras(assunto);
    std::istringstream palavras(codificado);
    for (std::string palavra; std::getline(palavras, palavra);) {
        // Takes off the CR and the blank of the continuation line, which belong to the folding and
        // not to the encoded word being measured.
        if (!palavra.empty() && palavra.back() == '\r') palavra.pop_back();
        if (!palavra.empty() && palavra.front() == ' ') palavra.erase(0, 1);
        EXPECT_LE(palavra.size(), 75u);
        EXPECT_EQ(palavra.rfind("=?windows-1252?Q?", 0), 0u);
    }
    // The accented word must not be cut. Marks take 17 + 2 of the 75 characters, leaving 56, and
    // 30 letters, an underscore and these 15 characters need 46.
    EXPECT_NE(codificado.find("informa=E7=F5es"), std::string::npos);
}

TEST(SmtpMessage, DateCarriesTheZoneOffsetOfThatMoment) {
    const char* antes = getenv("TZ");
    // Copied as text because setenv may invalidate the pointer that getenv returned.
    const std::string anterior = antes ? antes : "";
    // POSIX writes the offset as what is added to local time to reach UTC, so the sign is
    // reversed: 3 here means -0300, and -5:30 below means +0530.
    setenv("TZ", "<-03>3", 1);
    tzset();
    EXPECT_EQ(DataEmail(kAgora), "Sun, 10 Mar 2024 14:05:09 -0300");
    setenv("TZ", "<+0530>-5:30", 1);
    tzset();
    EXPECT_EQ(DataEmail(Momento{*Data::DeAmd(2023, 12, 31), 23, 59, 58}),
              "Sun, 31 Dec 2023 23:59:58 +0530");
    // A variable that was not set is removed again rather than left empty, so later tests in the
    // process see the zone they started with.
    if (antes)
        setenv("TZ", anterior.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(SmtpMessage, TheSizeIsKnownBeforeSendingWhateverTheAttachment) {
    PastaTemporaria pasta;
    // Sizes around the 57-byte lines and the read blocks of the base64 part.
    for (const std::size_t tamanho : {0u, 1u, 2u, 3u, 56u, 57u, 58u, 3648u, 3649u, 100000u}) {
        SCOPED_TRACE(tamanho);
        GravarArquivo(pasta / "anexo.bin", std::string(tamanho, '\xA7'));
        MensagemEmail m = Mensagem();
        m.anexo = AnexoEmail{pasta / "anexo.bin", ""};
        FonteMensagem fonte(m);
        // Blocks of 1000 bytes do not line up with the encoded lines, so lines are cut across
        // reads and the total must still match.
        EXPECT_EQ(Tudo(fonte, 1000).size(), fonte.Tamanho());
    }
}

TEST(SmtpMessage, AnAttachmentThatChangesWhileSendingStopsTheMessage) {
    PastaTemporaria pasta;
    GravarArquivo(pasta / "anexo.bin", std::string(10000, 'x'));
    MensagemEmail m = Mensagem();
    m.anexo = AnexoEmail{pasta / "anexo.bin", ""};
    FonteMensagem fonte(m);
    // The size was fixed when the source was built on 10000 bytes. With 10 left, the announced
    // size cannot be met, so reading has to throw rather than end short.
    GravarArquivo(pasta / "anexo.bin", std::string(10, 'x'));
    EXPECT_THROW(Tudo(fonte, 4096), std::runtime_error);
    m.anexo = AnexoEmail{pasta / "nao-existe.bin", ""};
    EXPECT_THROW(FonteMensagem{m}, std::runtime_error);
}

}  // namespace
}  // namespace tracora
