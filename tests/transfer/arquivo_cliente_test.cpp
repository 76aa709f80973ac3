/*
 * Checks how a client's row yields the code that names its file, and how a file's size is read.
 */
#include "transfer/arquivo_cliente.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tracora {
namespace {

using teste::GravarArquivo;
using teste::PastaTemporaria;

// A consignee that is not empty is used as held; otherwise the file list is, with its semicolons
// removed. "000123;;000456" gives "000123000456", but the six-character "12;456" keeps its
// semicolon.
TEST(ClientFile, CodeNamingTheFile) {
    struct Caso {
        std::optional<std::string> arquivo, consignatario;
        std::string codigo;
    } casos[] = {
        {"000123;000456", "000045", "000045"},  // the consignee wins
        {"000123", std::nullopt, "000123"},
        {"000123;000456", "", "000123000456"},  // an empty consignee is none
        {"000123;;000456", std::nullopt, "000123000456"},
        {"12;456", std::nullopt, "12;456"},  // six characters: kept as held
        {"000123; 000456", std::nullopt, "000123 000456"},
        {"000123", " 45 ", " 45 "},  // no blanks removed
        {std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : casos) {
        const LinhaCliente cliente{std::string("X"), c.arquivo, c.consignatario, std::nullopt};
        EXPECT_EQ(CodigoArquivo(cliente), c.codigo) << c.arquivo.value_or("null");
    }
}

TEST(ClientFile, SizeOfAFileOrAnError) {
    PastaTemporaria tmp;
    GravarArquivo(tmp / "tk1.txt", "linha\r\n");
    GravarArquivo(tmp / "tk2.txt", "");
    // Five letters plus CR and LF: the size counts bytes as stored.
    EXPECT_EQ(TamanhoArquivo(tmp / "tk1.txt"), 7u);
    EXPECT_EQ(TamanhoArquivo(tmp / "tk2.txt"), 0u);
    // A missing file and a folder must both throw, so that neither passes for an empty file of
    // size 0.
    EXPECT_THROW(TamanhoArquivo(tmp / "ausente.txt"), std::system_error);
    EXPECT_THROW(TamanhoArquivo(tmp.Caminho()), std::system_error);
}

}  // namespace
}  // namespace tracora
