// The working folder's state file: what it keeps, in which form, and what a damaged one becomes.
#include "transfer/estado_transferencia.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace tracora {
namespace {

namespace fs = std::filesystem;
using teste::GravarArquivo;
using teste::LerArquivo;
using teste::PastaTemporaria;

TEST(EstadoTransferencia, KeepsEachClientByItsFileNameAndWhatLaterVersionsAdd) {
    PastaTemporaria pasta;
    // Windows-1252 codes as the control panel may hold them, the undefined 0x81 among them, and
    // two names that differ in one high byte.
    const std::string acento =
                          "tk\xC7"
                          "A\x81.txt",
                      euro = "tk\x80.txt",
                      outro =
                          "tk\xC8"
                          "A\x81.txt";
    {
        EstadoTransferencia estado = EstadoTransferencia::Ler(pasta.Caminho());
        EXPECT_FALSE(estado.Problema());
        EXPECT_FALSE(estado.Alterado());
        EXPECT_FALSE(estado.Cliente(acento));
        estado.DefinirCliente(acento, {1234, true});
        estado.DefinirCliente(euro, {0, false});
        estado.DefinirCliente(outro, {99, false});
        EXPECT_TRUE(estado.Alterado());
        estado.Gravar();
        EXPECT_FALSE(estado.Alterado());
    }
    const std::string bytes = LerArquivo(pasta / kNomeEstado);
    EXPECT_NE(bytes.find("\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1);  // CR LF line ends
    // Valid JSON, so valid UTF-8, with the per-client part under its own key.
    const nlohmann::json documento = nlohmann::json::parse(bytes);
    EXPECT_EQ(documento.at("versao"), 1);
    EXPECT_EQ(documento.at("clientes")
                  .at("tk\xC3\x87"
                      "A\xC2\x81.txt"),
              (nlohmann::json{{"tamanhoNotificado", 1234}, {"envioOk", true}}));
    EXPECT_EQ(documento.at("clientes").size(), 3u);

    // A later version's keys survive a rewrite by this one.
    nlohmann::json ampliado = documento;
    ampliado["ciclo"] = {{"falhasSeguidas", 2}, {"ultimoDesfecho", "Falha"}};
    GravarArquivo(pasta / kNomeEstado, ampliado.dump());
    {
        EstadoTransferencia estado = EstadoTransferencia::Ler(pasta.Caminho());
        EXPECT_FALSE(estado.Problema());
        EXPECT_EQ(estado.Cliente(acento), (EstadoCliente{1234, true}));
        EXPECT_EQ(estado.Cliente(euro), (EstadoCliente{0, false}));
        EXPECT_EQ(estado.Cliente(outro), (EstadoCliente{99, false}));
        estado.DefinirCliente(acento, {1234, true});  // the same: nothing to write
        EXPECT_FALSE(estado.Alterado());
        estado.DefinirCliente(acento, {1300, true});
        estado.Gravar();
    }
    const nlohmann::json depois = nlohmann::json::parse(LerArquivo(pasta / kNomeEstado));
    EXPECT_EQ(depois.at("ciclo"), ampliado.at("ciclo"));
    EXPECT_EQ(depois.at("clientes")
                  .at("tk\xC3\x87"
                      "A\xC2\x81.txt")
                  .at("tamanhoNotificado"),
              1300);
}

TEST(EstadoTransferencia, ADamagedFileIsSetAsideWithItsReasonAndRewrittenWhole) {
    const struct {
        const char* nome;
        std::string bytes;
    } casos[] = {
        {"empty", ""},
        {"cut short", R"({"clientes": {"tk1.txt": {"tamanhoNotificado": 12)"},
        {"not an object", "[1, 2]"},
        {"clients not an object", R"({"clientes": []})"},
        {"size missing", R"({"clientes": {"tk1.txt": {"envioOk": true}}})"},
        {"negative size",
         R"({"clientes": {"tk1.txt": {"tamanhoNotificado": -1, "envioOk": true}}})"},
        {"size as text",
         R"({"clientes": {"tk1.txt": {"tamanhoNotificado": "12", "envioOk": true}}})"},
        {"flag as number", R"({"clientes": {"tk1.txt": {"tamanhoNotificado": 12, "envioOk": 1}}})"},
        {"bytes that are not UTF-8", "{\"clientes\": {\"tk\xC7.txt\": {}}}"},
        {"binary junk", std::string("\0\xFF\xFE{", 4)},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        PastaTemporaria pasta;
        GravarArquivo(pasta / kNomeEstado, caso.bytes);
        EstadoTransferencia estado = EstadoTransferencia::Ler(pasta.Caminho());
        ASSERT_TRUE(estado.Problema());
        EXPECT_FALSE(estado.Problema()->empty());
        EXPECT_FALSE(estado.Cliente("tk1.txt"));
        EXPECT_TRUE(estado.Alterado());
        estado.Gravar();
        EstadoTransferencia relido = EstadoTransferencia::Ler(pasta.Caminho());
        EXPECT_FALSE(relido.Problema());
    }
    // Something that is no file where the state goes: set aside, and writing it fails cleanly.
    PastaTemporaria pasta;
    fs::create_directories(pasta / kNomeEstado / "x");
    EstadoTransferencia estado = EstadoTransferencia::Ler(pasta.Caminho());
    EXPECT_TRUE(estado.Problema());
    EXPECT_THROW(estado.Gravar(), std::system_error);
}

}  // namespace
}  // namespace tracora
