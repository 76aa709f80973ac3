/*
 * Pins the transfer log to the byte: its header, its line endings and the wording of its lines.
 * The linhas_log functions build the texts, and either EscreverLinhaAvulsa writes a single one or
 * an ArquivoLog, once opened, writes several in turn. Both ways lead to the same transfer.log, and
 * whichever comes first to a missing or empty file puts the header there. The tests share one
 * fixed identity and moment, and those that touch the disk each use a temporary folder of their
 * own.
 */
#include "transfer/transfer_log.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "support/temp_dir.h"

namespace tracora {
namespace {

using teste::GravarArquivo;
using teste::LerArquivo;
using teste::PastaTemporaria;

const Identidade kId{"maria", "ESCRITORIO1"};
// Month, minute and second have one digit, so the expected 10/03/2024 and 14:05:09 also check the
// zero padding.
const Momento kAgora{*Data::DeAmd(2024, 3, 10), 14, 5, 9};

// Expected texts are written here in UTF-8, while the log holds Windows-1252: "à" is two bytes in
// the first and one in the second, so a direct comparison would fail.
std::string Cp(std::string_view utf8) {
    return ParaWindows1252(utf8);
}

TEST(TransferLog, FirstWriterCreatesFolderFileAndHeaderLaterOnesAppend) {
    PastaTemporaria tmp;
    const auto trabalho = tmp / "TRACORA";  // does not exist yet: a login failure at first start
    // This call has to create the folder, the file and the header before it can add its line.
    EscreverLinhaAvulsa(trabalho, kAgora, kId, linhas_log::FalhaLogin());
    {
        // Opening the existing log must append without a second header. The block ends the
        // object's life before the file is read back.
        ArquivoLog log = ArquivoLog::Abrir(trabalho, kAgora, kId);
        // An empty text still gets its line ending, which gives the blank line before the
        // transfer's start.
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

// What counts is whether the file is empty, not whether it exists: a file of zero bytes is treated
// like a new one and gets its header before the line.
TEST(TransferLog, AnEmptyLogLeftByACutCreationGetsItsHeader) {
    PastaTemporaria tmp;
    GravarArquivo(tmp / "transfer.log", "");
    EscreverLinhaAvulsa(tmp.Caminho(), kAgora, kId, linhas_log::FalhaLogin());
    EXPECT_EQ(LerArquivo(tmp / "transfer.log"),
              Cp(">>> Arquivo criado em 10/03/2024, às 14:05:09 por maria/ESCRITORIO1.\r\n") +
                  std::string(107, '=') + "\r\n" +
                  Cp("Não foi possível conetar-se. Verifique as configurações.\r\n"));
}

TEST(TransferLog, ControlCharactersFromThePanelCannotSplitOrForgeALine) {
    PastaTemporaria tmp;
    EscreverLinhaAvulsa(
        tmp.Caminho(), kAgora, kId,
        linhas_log::ArquivoRecusado(kId, "tk1\r\n<<< Término\x1b\x7f\t.txt"_cp, kAgora));
    const std::string log = LerArquivo(tmp / "transfer.log");
    // Takes the last line with its ending. The search starts at size - 3 to pass over the final CR
    // LF: in "a\r\nbc\r\n", 7 bytes long, it starts at 4, finds the pair at 1 and cuts from 3,
    // giving "bc\r\n". Had the line break in the name survived, the cut would start at "<<<" and
    // the comparison would fail.
    const std::string ultima = log.substr(log.rfind("\r\n", log.size() - 3) + 2);
    EXPECT_EQ(ultima, Cp("    Usuário/Terminal: maria/ESCRITORIO1, Arquivo: tk1??"
                         "<<< Término??\t.txt, Nome de "
                         "arquivo inválido, não pode ser gravado às 10/03/2024, às 14:05:09.\r\n"));
}

TEST(TransferLog, AWorkingFolderThatCannotBeMadeIsAnError) {
    PastaTemporaria tmp;
    // A plain file already holds the folder's name, so the folder cannot be created, and Abrir
    // must throw instead of returning a log.
    teste::GravarArquivo(tmp / "TRACORA", "a file where the folder should be");
    EXPECT_THROW(ArquivoLog::Abrir(tmp / "TRACORA", kAgora, kId), std::exception);
}

}  // namespace
}  // namespace tracora
