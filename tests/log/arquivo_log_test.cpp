/*
 * Checks the transfer log: the bytes that first and later writers leave in it, the wording of its
 * lines, the reading of its tail, and rotation. The linhas_log functions build a line without its
 * end; ArquivoLog and EscreverLinhaAvulsa add the CR LF and, when the log has no content yet, put
 * the header first. A fixed moment and identity let the tests compare exact content. RodarLog
 * leaves no current log behind, so the next write is what starts the new one.
 */
#include "log/arquivo_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "common/texto.h"
#include "support/temp_dir.h"
#include "support/windows1252.h"

namespace tracora {
namespace {

using teste::GravarArquivo;
using teste::LerArquivo;
using teste::PastaTemporaria;

const Identidade kId{"maria", "ESCRITORIO1"};
// Month, minute and second have one digit, so the expected texts also show the zero padding: 3
// becomes 03 and 5 becomes 05.
const Momento kAgora{*Data::DeAmd(2024, 3, 10), 14, 5, 9};

TEST(TransferLog, FirstWriterCreatesFolderFileAndHeaderLaterOnesAppend) {
    PastaTemporaria tmp;
    const auto trabalho = tmp / "TRACORA";  // does not exist yet: a login failure at first start
    EscreverLinhaAvulsa(trabalho, kAgora, kId, linhas_log::FalhaLogin());
    {
        // The second writer finds a log with content, so it appends without a header. The block
        // ends its life before the file is read back.
        ArquivoLog log = ArquivoLog::Abrir(trabalho, kAgora, kId);
        log.Escrever("");
        log.Escrever(linhas_log::InicioTransferencia(kAgora));
        log.Escrever(linhas_log::FimTransferencia(kAgora));
        log.Escrever(linhas_log::SeparadorFim());
    }
    const std::string esperado =
        Cp(">>> Arquivo criado em 10/03/2024, às 14:05:09 por maria/ESCRITORIO1.\r\n") +
        std::string(107, '=') + "\r\n" +
        Cp("Não foi possível conetar-se. Verifique as configurações.\r\n") + "\r\n" +
        Cp(">>> Inicio  da Transferência - 10/03/2024 às 14:05:09.\r\n") +
        Cp("<<< Término da Transferência - às 14:05:09.\r\n") + std::string(107, '_') + "\r\n";
    EXPECT_EQ(LerArquivo(trabalho / "transfer.log"), esperado);
}

// In the two process lines a filled second argument selects the consignatário wording and is
// quoted with its blanks ('45    '); otherwise the importador wording quotes the third argument,
// which NenhumProcesso trims: " 000123;000456 " becomes '000123;000456'. An apostrophe inside a
// quoted value is doubled, as in 'O''BRIEN'.
TEST(TransferLog, ClientLinesInBothForms) {
    struct Caso {
        std::string obtido;
        std::string esperado;
    } casos[] = {
        {linhas_log::NenhumProcesso(kId, "O'BRIEN", "000123", kAgora),
         "    Usuário/Terminal: maria/ESCRITORIO1, Nenhum processo encontrado para o consignatário "
         "'O''BRIEN', às 14:05:09."},
        {linhas_log::NenhumProcesso(kId, "", " 000123;000456 ", kAgora),
         "    Usuário/Terminal: maria/ESCRITORIO1, Nenhum processo encontrado para o importador "
         "'000123;000456', às 14:05:09."},
        {linhas_log::ErroLeitura(kId, "", "000123", kAgora),
         "    Usuário/Terminal: maria/ESCRITORIO1, Erro ao ler o(s) processo(s) do importador "
         "'000123', às 14:05:09."},
        {linhas_log::ErroLeitura(kId, "45    ", "000123", kAgora),
         "    Usuário/Terminal: maria/ESCRITORIO1, Erro ao ler o(s) processo(s) do consignatário "
         "'45    ', às 14:05:09."},
        {linhas_log::Enviado(kId, "tk000123.txt", "7 Processo(s)", kAgora),
         "    Usuário/Terminal: maria/ESCRITORIO1, Arquivo: tk000123.txt, contendo 7 Processo(s) , "
         "enviado às 14:05:09."},
        {linhas_log::ErroFtp(kId, "tk000123.txt", kAgora),
         "    Usuário/Terminal: maria/ESCRITORIO1, Arquivo: tk000123.txt, Erro ao conectar-se ao "
         "FTP, "
         "não pode ser enviado às 10/03/2024, às 14:05:09."},
        {linhas_log::SemInternetCliente(" a@b.com "),
         "                      Conexão com a Internet não disponível. Não foi possível enviar a "
         "mensagem para ' a@b.com '."},
        {linhas_log::FalhaEmailCliente("a@b.com", "550 no such user"),
         "                      Problemas ao enviar a mensagem para 'a@b.com' (Erro 550 no such "
         "user)."},
        {linhas_log::EmailEnviado("a@b.com"),
         "                      Foi enviado um e-mail para 'a@b.com' informando sobre a "
         "atualização."},
        {linhas_log::SemInternetSuporte("suporte@x.com"),
         "                      Conexão com a Internet não disponível. Não foi possível enviar a "
         "mensagem para a OSTREL Informática [suporte@x.com]."},
        {linhas_log::FalhaEmailSuporte("suporte@x.com", "timeout"),
         "                      Problemas ao enviar a mensagem para a OSTREL Informática "
         "[suporte@x.com] - (Erro timeout)."},
    };
    for (const auto& c : casos) EXPECT_EQ(c.obtido, Cp(c.esperado));
}

// The alert quotes the log's last lines; a log of many MiB is read from its end only.
TEST(TransferLog, LastLinesComeFromTheEndWholeAndInOrder) {
    PastaTemporaria tmp;
    std::string grande, ultimas3;
    // Lines take 59 to 63 bytes as the number grows from one digit to five, 1,248,890 bytes in
    // all.
    for (int i = 0; i < 20000; ++i) {  // over 1 MiB
        const std::string linha = "linha " + std::to_string(i) + std::string(50, '.') + "\r\n";
        grande += linha;
        if (i >= 20000 - 3) ultimas3 += linha;
    }
    // Line ends are part of the answer, and text after the last CR LF counts as a line: two lines
    // of a log ending in an unfinished c are b with its CR LF, then c without one.
    const struct {
        const char* nome;
        std::string log;
        std::size_t linhas;
        std::string esperado;
    } casos[] = {
        {"fewer lines than asked", "a\r\nb\r\n", 30, "a\r\nb\r\n"},
        {"the last ones", "a\r\nb\r\nc\r\n", 2, "b\r\nc\r\n"},
        {"a last line still being written", "a\r\nb\r\nc", 2, "b\r\nc"},
        {"empty lines count", "a\r\n\r\nc\r\n", 2, "\r\nc\r\n"},
        {"a large log", grande, 3, ultimas3},
        // Lines longer than the window: none is whole, none is quoted in pieces.
        {"one huge line", std::string(200000, 'x') + "\r\n", 1, ""},
        {"empty log", "", 30, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        GravarArquivo(tmp / "transfer.log", c.log);
        EXPECT_EQ(UltimasLinhasLog(tmp.Caminho(), c.linhas), c.esperado);
    }
    std::filesystem::remove(tmp / "transfer.log");
    EXPECT_EQ(UltimasLinhasLog(tmp.Caminho(), 30), "");
}

// The header depends on the log having no content, not on the file being absent; otherwise a
// creation cut off before the header would leave a log without one for good.
TEST(TransferLog, AnEmptyLogLeftByACutCreationGetsItsHeader) {
    PastaTemporaria tmp;
    GravarArquivo(tmp / "transfer.log", "");
    EscreverLinhaAvulsa(tmp.Caminho(), kAgora, kId, linhas_log::FalhaLogin());
    EXPECT_EQ(LerArquivo(tmp / "transfer.log"),
              Cp(">>> Arquivo criado em 10/03/2024, às 14:05:09 por maria/ESCRITORIO1.\r\n") +
                  std::string(107, '=') + "\r\n" +
                  Cp("Não foi possível conetar-se. Verifique as configurações.\r\n"));
}

// CR, LF, ESC and DEL each become one '?', while the tab stays. Left as it is, the CR LF would end
// the line early and the rest of the name would look like a genuine end-of-transfer line.
TEST(TransferLog, ControlCharactersFromThePanelCannotSplitOrForgeALine) {
    PastaTemporaria tmp;
    EscreverLinhaAvulsa(
        tmp.Caminho(), kAgora, kId,
        linhas_log::ArquivoRecusado(kId, "tk1\r\n<<< Término\x1b\x7f\t.txt"_cp, kAgora));
    const std::string log = LerArquivo(tmp / "transfer.log");
    // The log's final CR LF starts at size - 3 + 1, so a search back from size - 3 passes over it
    // and finds the line end before the last line; adding 2 lands on that line's first byte.
    const std::string ultima = log.substr(log.rfind("\r\n", log.size() - 3) + 2);
    EXPECT_EQ(ultima, Cp("    Usuário/Terminal: maria/ESCRITORIO1, Arquivo: tk1??"
                         "<<< Término??\t.txt, Nome de "
                         "arquivo inválido, não pode ser gravado às 10/03/2024, às 14:05:09.\r\n"));
}

TEST(TransferLog, AWorkingFolderThatCannotBeMadeIsAnError) {
    PastaTemporaria tmp;
    teste::GravarArquivo(tmp / "TRACORA", "a file where the folder should be");
    EXPECT_THROW(ArquivoLog::Abrir(tmp / "TRACORA", kAgora, kId), std::exception);
}

// A folder with a current log over the limit and the older logs transfer.1.log to .4.log.
void LogsCheios(const std::filesystem::path& trabalho, const std::string& atual) {
    // Number 5 stays free, so a rotation can move all five files without dropping one. Each older
    // log's text names its starting number, which shows where it ended up.
    std::filesystem::create_directories(trabalho);
    GravarArquivo(trabalho / kNomeLog, atual);
    for (int n = 1; n <= 4; ++n)
        GravarArquivo(CaminhoLogAnterior(trabalho, n), "log " + std::to_string(n) + "\r\n");
}

TEST(TransferLogRotation, PastTheLimitTheLogMovesUpFiveAreKeptAndANewOneBeginsWithItsHeader) {
    PastaTemporaria tmp;
    const auto trabalho = tmp / "TRACORA";
    // 101 bytes tests both sides of the rule: a limit of 101 leaves the log alone and a limit of
    // 100 rotates it, so only a size above the limit counts.
    const std::string atual(101, 'x');
    LogsCheios(trabalho, atual);
    GravarArquivo(CaminhoLogAnterior(trabalho, 5), "log 5\r\n");
    EXPECT_FALSE(RodarLog(trabalho, 101));  // not past the limit
    EXPECT_FALSE(RodarLog(trabalho, 0));    // rotation off
    EXPECT_EQ(LerArquivo(trabalho / kNomeLog), atual);

    EXPECT_TRUE(RodarLog(trabalho, 100));
    EXPECT_FALSE(std::filesystem::exists(trabalho / kNomeLog));
    EXPECT_EQ(CaminhoLogAnterior(trabalho, 1), trabalho / "transfer.1.log");
    EXPECT_EQ(LerArquivo(CaminhoLogAnterior(trabalho, 1)), atual);
    // Each older log is one number up: file 2 holds "log 1" and file 5 holds "log 4", so the
    // former "log 5" is the one discarded.
    for (int n = 2; n <= 5; ++n)
        EXPECT_EQ(LerArquivo(CaminhoLogAnterior(trabalho, n)),
                  "log " + std::to_string(n - 1) + "\r\n");
    EXPECT_FALSE(std::filesystem::exists(CaminhoLogAnterior(trabalho, 6)));
    EscreverLinhaAvulsa(trabalho, kAgora, kId, linhas_log::FalhaLogin());
    EXPECT_EQ(LerArquivo(trabalho / kNomeLog).rfind(Cp(">>> Arquivo criado em 10/03/2024"), 0), 0u);
}

// A run killed after each rename of a rotation: the next run finds every log whole (the current
// one in one file, none lost) and writes into a log that begins with its header.
TEST(TransferLogRotation, ARotationKilledAtAnyPointLosesNothingAndTheNextRunHasAWholeLog) {
    const std::string atual = std::string(200, 'a') + "\r\n";
    // Four older logs and the current one make five renames; the rotation is stopped after each of
    // them in turn.
    for (int morte = 1; morte <= 5; ++morte) {
        SCOPED_TRACE("killed after rename " + std::to_string(morte));
        PastaTemporaria tmp;
        const auto trabalho = tmp / "TRACORA";
        LogsCheios(trabalho, atual);
        const pid_t filho = ::fork();
        ASSERT_GE(filho, 0);
        if (filho == 0) {
            RodarLog(trabalho, 100, [morte](int passo) {
                // _exit runs no destructors, so the child does not tear down tmp, which the parent
                // goes on using. Code 0 means the chosen rename was reached; the 1 below means
                // RodarLog returned without reaching it.
                if (passo == morte) ::_exit(0);
            });
            ::_exit(1);
        }
        int estado = 0;
        ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
        ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "not killed mid-rotation";

        // The result is not checked: after the fifth rename the current log has already moved and
        // nothing is left to rotate.
        RodarLog(trabalho, 100);
        EscreverLinhaAvulsa(trabalho, kAgora, kId, linhas_log::FalhaLogin());
        const std::string novo = LerArquivo(trabalho / kNomeLog);
        // With no start position rfind gives the last occurrence, so 0 means the header stands at
        // the beginning and nowhere else.
        EXPECT_EQ(novo.rfind(Cp(">>> Arquivo criado em ")), 0u) << novo;
        // Which number each log ends up with does not matter here, only that its text is kept
        // once; a multiset shows a copy that a set would hide.
        std::multiset<std::string> guardados;
        for (int n = 1; n <= kLogsAnteriores; ++n)
            if (std::filesystem::exists(CaminhoLogAnterior(trabalho, n)))
                guardados.insert(LerArquivo(CaminhoLogAnterior(trabalho, n)));
        EXPECT_EQ(guardados, (std::multiset<std::string>{atual, "log 1\r\n", "log 2\r\n",
                                                         "log 3\r\n", "log 4\r\n"}));
    }
}

}  // namespace
}  // namespace tracora
