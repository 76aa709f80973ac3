/*
 * Checks how an e-mail becomes the bytes sent over SMTP: address lists, refused header values,
 * quoted-printable text, encoded subject words, the date and the size known in advance. Several
 * tests start from the valid message that Mensagem builds and change one part of it, so a failure
 * points at that change. The attachment tests put a real file in a temporary folder, build a
 * FonteMensagem from the message and drain it through Tudo.
 */
#include "mail/smtp_message.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <sstream>

#include "common/text.h"
#include "support/temp_dir.h"

namespace tracora {
namespace {

using teste::GravarArquivo;
using teste::PastaTemporaria;

const Momento kAgora{*Data::DeAmd(2024, 3, 10), 14, 5, 9};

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

// Ler gives 0 at the end of the message, which ends the loop. A read may fill only part of the
// block, so just its first n bytes are kept.
std::string Tudo(FonteMensagem& fonte, std::size_t passo) {
    std::string saida, bloco(passo, '\0');
    while (const std::size_t n = fonte.Ler(bloco.data(), passo)) saida.append(bloco, 0, n);
    return saida;
}

TEST(SmtpMessage, AddressListsSplitOnCommaAndSemicolonAndAreTrimmed) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SepararEnderecos("a@x.com"), V({"a@x.com"}));
    EXPECT_EQ(SepararEnderecos("  a@x.com , b@y.com;c@z.com ;"),
              V({"a@x.com", "b@y.com", "c@z.com"}));
    // Pieces that are empty after trimming are dropped, so separators alone give an empty list and
    // not a list of empty addresses.
    EXPECT_EQ(SepararEnderecos(" ;, "), V());
}

TEST(SmtpMessage, HeaderValuesThatWouldBreakTheMessageAreRefused) {
    struct Caso {
        const char* nome;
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
    // The unchanged message has to pass first. Otherwise the cases below could be refused for
    // something they did not alter.
    EXPECT_FALSE(ProblemaMensagem(Mensagem()));
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        MensagemEmail m = Mensagem();
        caso.alterar(m);
        EXPECT_TRUE(ProblemaMensagem(m));
        EXPECT_THROW(FonteMensagem{m}, std::runtime_error);
    }
}

TEST(SmtpMessage, QuotedPrintableKeepsLinesShortAndEndsWithALineBreak) {
    const std::string longa(200, 'a');
    // A blank or tab right before a line break must be encoded, hence the =20 and =09 looked for
    // below. The equals sign itself becomes =3D.
    const std::string codificado = CodificarQuotedPrintable(longa + " \r\n=x\t\r\n");
    std::istringstream linhas(codificado);
    for (std::string linha; std::getline(linhas, linha);) {
        ASSERT_FALSE(linha.empty());
        EXPECT_EQ(linha.back(), '\r');
        // getline removes the LF and leaves the CR, so one is taken off before comparing with the
        // 76 characters a line may have.
        EXPECT_LE(linha.size() - 1, 76u);
        // No line of the encoded text ends in a blank that a server may strip.
        if (linha.size() > 1) {
            EXPECT_NE(linha[linha.size() - 2], ' ');
        }
    }
    EXPECT_NE(codificado.find("=20\r\n"), std::string::npos);
    EXPECT_NE(codificado.find("=3Dx=09\r\n"), std::string::npos);
    // Text without a final line break gets a soft one, an equals sign before CR LF, which
    // disappears again on decoding.
    EXPECT_EQ(CodificarQuotedPrintable("fim."), "fim.=\r\n");
    // Only the pair CR LF counts as a line break. A lone CR or LF is data and is written as =0D or
    // =0A.
    EXPECT_EQ(CodificarQuotedPrintable("a\rb\n"), "a=0Db=0A=\r\n");
}

TEST(SmtpMessage, EncodedWordsStayWithinTheirLimit) {
    // The subject has 30 + 13 + 60 = 103 characters, too many for one encoded word of 75, so it
    // has to be split over several lines.
    const std::string assunto =
        ParaWindows1252(std::string(30, 'x') + " informações " + std::string(60, 'y'));
    const std::string codificado = CodificarPalavras(assunto);
    std::istringstream palavras(codificado);
    for (std::string palavra; std::getline(palavras, palavra);) {
        if (!palavra.empty() && palavra.back() == '\r') palavra.pop_back();
        // A continuation line of a folded header starts with a blank, which is not part of the
        // encoded word.
        if (!palavra.empty() && palavra.front() == ' ') palavra.erase(0, 1);
        EXPECT_LE(palavra.size(), 75u);
        EXPECT_EQ(palavra.rfind("=?windows-1252?Q?", 0), 0u);
    }
    EXPECT_NE(codificado.find("informa=E7=F5es"), std::string::npos);
}

TEST(SmtpMessage, DateCarriesTheZoneOffsetOfThatMoment) {
    const char* antes = getenv("TZ");
    // The text is copied because setenv may invalidate what getenv returned. Afterwards the
    // pointer only tells whether TZ was set at all.
    const std::string anterior = antes ? antes : "";
    // In a POSIX TZ value the sign counts westwards: 3 means three hours behind UTC, and -5:30
    // below means ahead of it.
    setenv("TZ", "<-03>3", 1);
    tzset();
    EXPECT_EQ(DataEmail(kAgora), "Sun, 10 Mar 2024 14:05:09 -0300");
    setenv("TZ", "<+0530>-5:30", 1);
    tzset();
    EXPECT_EQ(DataEmail(Momento{*Data::DeAmd(2023, 12, 31), 23, 59, 58}),
              "Sun, 31 Dec 2023 23:59:58 +0530");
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
        EXPECT_EQ(Tudo(fonte, 1000).size(), fonte.Tamanho());
    }
}

TEST(SmtpMessage, AnAttachmentThatChangesWhileSendingStopsTheMessage) {
    PastaTemporaria pasta;
    GravarArquivo(pasta / "anexo.bin", std::string(10000, 'x'));
    MensagemEmail m = Mensagem();
    m.anexo = AnexoEmail{pasta / "anexo.bin", ""};
    FonteMensagem fonte(m);
    // The source was built when the file had 10000 bytes. With only 10 left, the announced size
    // can no longer be met, so reading throws.
    GravarArquivo(pasta / "anexo.bin", std::string(10, 'x'));
    EXPECT_THROW(Tudo(fonte, 4096), std::runtime_error);
    m.anexo = AnexoEmail{pasta / "nao-existe.bin", ""};
    // An attachment that does not exist is refused by the constructor, before a single byte is
    // read.
    EXPECT_THROW(FonteMensagem{m}, std::runtime_error);
}

}  // namespace
}  // namespace tracora
