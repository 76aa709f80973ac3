// The platform layer's promises, the same on every system it is built for: these tests run on
// Linux and, cross-built, under Wine.
#include "platform/plataforma.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/arquivos.h"
#include "platform/cifra.h"
#include "support/temp_dir.h"

namespace tracora::plataforma {
namespace {

namespace fs = std::filesystem;
using teste::GravarArquivo;
using teste::LerArquivo;
using teste::PastaTemporaria;

// Two digits make one byte, so "cafe" gives 0xCA and 0xFE. A last digit without a partner is
// ignored, and std::stoi throws when a pair does not start with a hexadecimal digit.
std::vector<unsigned char> Hex(std::string_view texto) {
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i + 1 < texto.size(); i += 2)
        bytes.push_back(
            static_cast<unsigned char>(std::stoi(std::string(texto.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// The order of a directory listing is unspecified, so callers compare a single name or only the
// count.
std::vector<std::string> Arquivos(const fs::path& pasta) {
    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(pasta))
        nomes.push_back(e.path().filename().string());
    return nomes;
}

// The GCM specification's test case 16: AES-256, a 96-bit nonce, associated data and a partial
// last block. The same bytes on every system keep one Tracora.ini readable on all of them.
TEST(Cifra, AesGcmDaOsBytesDoPadrao) {
    const auto chave = Hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    const auto nonce = Hex("cafebabefacedbaddecaf888");
    const auto associados = Hex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
    // 60 bytes: three whole blocks of 16 and a last one of 12. GCM does not pad, so the encrypted
    // text has the same length.
    const auto claro = Hex(
        "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e24"
        "49a6b525b16aedf5aa0de657ba637b39");
    const auto esperada = Hex(
        "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b10"
        "56828838c5f61e6393ba7a0abcc9f662");
    const auto tagEsperada = Hex("76fc6ece0f4e1768cddf8853bb2d551b");

    // The output buffer is given its full size beforehand, because the function receives it as a
    // span and cannot make it grow.
    std::vector<unsigned char> cifra(claro.size());
    std::array<unsigned char, kTamanhoTagGcm> tag{};
    // The spans have a fixed length of 32 and 12 bytes, so the vectors behind them must hold
    // exactly that many. The tag comes out apart from the encrypted bytes and is needed again to
    // decrypt.
    ASSERT_TRUE(CifrarAesGcm(std::span<const unsigned char, 32>(chave.data(), 32),
                             std::span<const unsigned char, 12>(nonce.data(), 12), associados,
                             claro, cifra, tag));
    EXPECT_EQ(cifra, esperada);
    EXPECT_EQ(std::vector<unsigned char>(tag.begin(), tag.end()), tagEsperada);

    std::vector<unsigned char> volta(cifra.size());
    ASSERT_TRUE(DecifrarAesGcm(std::span<const unsigned char, 32>(chave.data(), 32),
                               std::span<const unsigned char, 12>(nonce.data(), 12), associados,
                               cifra, tag, volta));
    EXPECT_EQ(volta, claro);

    // Another associated text (a value copied under another key name) does not decrypt, and
    // leaves nothing of the value behind.
    const auto outros = Hex("feedfacedeadbeeffeedfacedeadbeefabaddad3");
    // Only the last byte of the associated data differs, d3 instead of d2. Key, nonce, encrypted
    // bytes and tag are those that decrypted correctly above.
    EXPECT_FALSE(DecifrarAesGcm(std::span<const unsigned char, 32>(chave.data(), 32),
                                std::span<const unsigned char, 12>(nonce.data(), 12), outros, cifra,
                                tag, volta));
    // The buffer still held the clear text of the successful call, so finding zeros shows that the
    // failed call wiped it.
    EXPECT_EQ(volta, std::vector<unsigned char>(volta.size(), 0));
}

TEST(Cifra, BytesAleatoriosMudamACadaPedido) {
    std::array<unsigned char, 32> a{}, b{};
    ASSERT_TRUE(BytesAleatorios(a));
    ASSERT_TRUE(BytesAleatorios(b));
    // Two independent draws of 32 bytes coincide with a probability of 1 in 2^256, so equal arrays
    // mean a generator that repeats itself.
    EXPECT_NE(a, b);
}

TEST(Arquivos, AberturaDizPorQueFalhou) {
    PastaTemporaria tmp;
    std::error_code erro;
    // A failed opening gives back a closed Arquivo, and the reason comes through the error
    // argument, not through an exception.
    EXPECT_FALSE(Abrir(tmp / "nada", Modo::Leitura, erro).Aberto());
    EXPECT_EQ(erro, std::errc::no_such_file_or_directory);

    GravarArquivo(tmp / "log", "um\n");
    // This mode is for a file that must not exist yet: the one created above makes it fail instead
    // of being appended to.
    EXPECT_FALSE(Abrir(tmp / "log", Modo::NovoAcrescimo, erro).Aberto());
    EXPECT_EQ(erro, std::errc::file_exists);

    Arquivo acrescimo = Abrir(tmp / "log", Modo::Acrescimo, erro);
    ASSERT_TRUE(acrescimo.Aberto()) << erro.message();
    // Both calls give back something that is true on failure, hence EXPECT_FALSE for success. The
    // file is closed before its contents are compared.
    EXPECT_FALSE(EscreverTudo(acrescimo, "dois\n"));
    EXPECT_FALSE(acrescimo.Fechar());
    EXPECT_EQ(LerArquivo(tmp / "log"), "um\ndois\n");

    const Informacoes pasta = Consultar(tmp.Caminho(), erro);
    EXPECT_FALSE(erro);
    EXPECT_EQ(pasta.tipo, Tipo::Pasta);
    const Informacoes arquivo = Consultar(tmp / "log", erro);
    EXPECT_EQ(arquivo.tipo, Tipo::Comum);
    // Three bytes of "um" with its line break and five of "dois" with its own: 8 in all, so no
    // line break was turned into CR LF.
    EXPECT_EQ(arquivo.tamanho, 8u);
}

TEST(Arquivos, LeituraPosicionadaNaoMoveALeituraSeguida) {
    PastaTemporaria tmp;
    GravarArquivo(tmp / "a", "0123456789");
    std::error_code erro;
    const Arquivo arquivo = Abrir(tmp / "a", Modo::Leitura, erro);
    char bytes[4] = {};
    // Moves the sequential position to 2. The positioned reads below must leave it there, and the
    // last read proves it by giving "234".
    ASSERT_EQ(Ler(arquivo, bytes, 2, erro), 2u);
    ASSERT_EQ(LerEm(arquivo, 6, bytes, 4, erro), 4u);
    EXPECT_EQ(std::string(bytes, 4), "6789");
    // From offset 8 only 2 of the 10 bytes remain. A short count at the end of the file is not an
    // error.
    EXPECT_EQ(LerEm(arquivo, 8, bytes, 4, erro), 2u);  // the end of the file
    EXPECT_FALSE(erro);
    ASSERT_EQ(Ler(arquivo, bytes, 3, erro), 3u);
    EXPECT_EQ(std::string(bytes, 3), "234");
}

TEST(Arquivos, MapaMostraOsBytesDoArquivoEnquantoExiste) {
    PastaTemporaria tmp;
    // The three extra bytes keep the length from being a multiple of the page size, so Tamanho
    // must report the exact length and not whole pages.
    const std::string bytes = std::string(3 << 20, 'x') + "fim";  // more than one large page
    GravarArquivo(tmp / "tabela", bytes);
    std::error_code erro;
    Mapa mapa;
    {
        const Arquivo arquivo = Abrir(tmp / "tabela", Modo::Leitura, erro);
        mapa = Mapear(arquivo, bytes.size(), erro);
    }  // closing the file keeps the mapping
    ASSERT_FALSE(erro) << erro.message();
    ASSERT_TRUE(mapa);
    Mapa movido = std::move(mapa);
    // Moving hands the mapping over: the source becomes empty, so two objects never hold the same
    // one.
    EXPECT_FALSE(mapa);
    EXPECT_EQ(std::string_view(movido.Dados(), movido.Tamanho()), bytes);

    GravarArquivo(tmp / "vazio", "");
    const Arquivo vazio = Abrir(tmp / "vazio", Modo::Leitura, erro);
    // An empty file gives an empty Mapa without an error, while a failed mapping gives an empty
    // Mapa with one. The caller has to look at the error to tell them apart.
    EXPECT_FALSE(Mapear(vazio, 0, erro));
    EXPECT_FALSE(erro);
    // Open for writing only: nothing to map from.
    const Arquivo gravacao = Abrir(tmp / "outro", Modo::Gravacao, erro);
    ASSERT_TRUE(gravacao.Aberto());
    EXPECT_FALSE(Mapear(gravacao, 4, erro));
    EXPECT_TRUE(erro);
}

// Blocks of every size, small and of several large pages (where the system gives whole ones):
// zeroed memory comes all zero, and every byte of both kinds can be written and read back.
TEST(Memoria, BlocosGrandesEZeradosInteiros) {
    for (const std::size_t tamanho :
         {std::size_t{1}, std::size_t{4095}, std::size_t{1} << 20, (std::size_t{3} << 20) + 17}) {
        SCOPED_TRACE(tamanho);
        auto* zerada = static_cast<unsigned char*>(ReservarMemoriaZerada(tamanho));
        ASSERT_NE(zerada, nullptr);
        EXPECT_TRUE(std::all_of(zerada, zerada + tamanho, [](unsigned char b) { return b == 0; }));
        // Writing the whole block and reading its last byte checks that the reserved memory
        // reaches the full size asked for, as with the 17 bytes beyond 3 MiB.
        std::memset(zerada, 0xA5, tamanho);
        EXPECT_EQ(zerada[tamanho - 1], 0xA5);
        // Zeroed memory is given back together with its size. The other kind goes through the
        // LiberarMemoria deleter, which receives only the pointer, so the two are not
        // interchangeable.
        LiberarMemoriaZerada(zerada, tamanho);

        const std::unique_ptr<unsigned char[], LiberarMemoria> grande(
            static_cast<unsigned char*>(ReservarMemoriaGrande(tamanho)));
        ASSERT_NE(grande, nullptr);
        std::memset(grande.get(), 0x5A, tamanho);
        EXPECT_EQ(grande[tamanho - 1], 0x5A);
    }
}

TEST(Arquivos, SubstitutoTrocaOArquivoInteiroOuNada) {
    PastaTemporaria tmp;
    const fs::path destino = tmp / "cliente.txt";
    GravarArquivo(destino, "antigo");
    {
        // Leaves the scope with text written but the replacement never completed. The destructor
        // must then drop the new text and leave nothing beside the old file.
        ArquivoSubstituto abandonado(destino);
        abandonado.Escrever("meio");
    }
    EXPECT_EQ(LerArquivo(destino), "antigo");
    EXPECT_EQ(Arquivos(tmp.Caminho()), std::vector<std::string>{"cliente.txt"});

    SubstituirArquivo(destino, "novo");
    EXPECT_EQ(LerArquivo(destino), "novo");
    // Replacing also works when there is no file to replace: it is simply created.
    SubstituirArquivo(tmp / "outro.txt", "primeiro");
    EXPECT_EQ(LerArquivo(tmp / "outro.txt"), "primeiro");
    EXPECT_EQ(Arquivos(tmp.Caminho()).size(), 2u);
}

TEST(Arquivos, SegredoDoUsuarioVoltaIgualEOPrimeiroFica) {
    PastaTemporaria tmp;
    const fs::path caminho = tmp / "tracora" / "chave";
    std::array<unsigned char, 32> lida{};
    // Not even the folder "tracora" exists yet, and that counts as an absent secret and not as an
    // error. The first CriarArquivoPrivado below has to create the folder too.
    EXPECT_EQ(LerArquivoPrivado(caminho, lida).estado, EstadoPrivado::Ausente);

    std::array<unsigned char, 32> chave{}, outra{};
    for (std::size_t i = 0; i < chave.size(); ++i) {
        // The largest value is 31 * 7 + 1 = 218, which fits in a byte. The two keys already differ
        // in their first byte, 1 against 0.
        chave[i] = static_cast<unsigned char>(i * 7 + 1);
        outra[i] = static_cast<unsigned char>(i);
    }
    CriarArquivoPrivado(caminho, chave);
    CriarArquivoPrivado(caminho, outra);  // another saver lost the race
    ASSERT_EQ(LerArquivoPrivado(caminho, lida).estado, EstadoPrivado::Lido);
    // The second creation changed nothing: every saver ends up using the secret that was stored
    // first.
    EXPECT_EQ(lida, chave);

    std::array<unsigned char, 16> curta{};
    // The stored secret must have exactly the length asked for. A file with 32 bytes is reported
    // as damaged to a caller wanting 16, and not cut short.
    EXPECT_EQ(LerArquivoPrivado(caminho, curta).estado, EstadoPrivado::Danificado);
    const std::string bytes = LerArquivo(caminho);
    GravarArquivo(caminho, bytes.substr(0, bytes.size() - 1));
    // With one byte missing the secret must not be accepted. Which of the other states is reported
    // is left open here.
    EXPECT_NE(LerArquivoPrivado(caminho, lida).estado, EstadoPrivado::Lido);
}

TEST(Trava, UmaPorPastaAteSerLargada) {
    PastaTemporaria tmp;
    auto primeira = TravaPasta::Tentar(tmp.Caminho());
    ASSERT_EQ(primeira.Situacao(), TravaPasta::Estado::Travada);
    // A second attempt is refused even within the same process, for as long as the first object
    // holds the lock.
    EXPECT_EQ(TravaPasta::Tentar(tmp.Caminho()).Situacao(), TravaPasta::Estado::Ocupada);
    // Assigning an empty lock releases the one held before, so the next attempt succeeds.
    primeira = TravaPasta();
    EXPECT_EQ(TravaPasta::Tentar(tmp.Caminho()).Situacao(), TravaPasta::Estado::Travada);
    // A folder that cannot be locked has a state of its own, so the caller does not mistake it for
    // one in use by another program.
    EXPECT_EQ(TravaPasta::Tentar(tmp / "nao-existe").Situacao(), TravaPasta::Estado::SemTrava);
}

// Each argument reaches the started program as it was given, whatever blanks, quotes and
// backslashes it holds: on Windows that depends on how the command line is quoted.
TEST(Programas, ArgumentosChegamIntactos) {
    PastaTemporaria tmp;
    // The helper program writes the arguments that follow its first one to the file the first one
    // names, one per line. It must lie beside the test executable.
    const fs::path eco = PastaExecutavel() / NomePrograma("tracora_eco_argumentos");
    ASSERT_TRUE(Executavel(eco)) << eco.string();
    // The hard cases are the empty argument, which must not vanish, inner quotes, and a path with
    // a blank that ends in a backslash: put in quotes on Windows, that backslash would escape the
    // closing quote unless doubled.
    const std::vector<std::string> argumentos = {"a",
                                                 "-t7z",
                                                 "com espaco",
                                                 "",
                                                 "aspas \"dentro\"",
                                                 "barra\\",
                                                 "barras \\\\",
                                                 "C:\\Program Files\\x\\",
                                                 "\\\"",
                                                 "tab\there"};
    std::vector<std::string> comSaida = {(tmp / "saida.txt").string()};
    comSaida.insert(comSaida.end(), argumentos.begin(), argumentos.end());
    const Esperado<> r = ExecutarEAguardar(eco, comSaida, tmp.Caminho());
    ASSERT_TRUE(r.Ok()) << r.Motivo();
    std::string esperado;
    for (const std::string& a : argumentos) esperado += a + "\n";
    EXPECT_EQ(LerArquivo(tmp / "saida.txt"), esperado);

    // A program that cannot be started comes back as a failed result, not as an exception.
    EXPECT_FALSE(ExecutarEAguardar(tmp / NomePrograma("nao-existe"), {}, tmp.Caminho()).Ok());
}

TEST(Sistema, NomesDoUsuarioEDoComputador) {
    EXPECT_FALSE(NomeUsuario().empty());
    EXPECT_FALSE(NomeComputador().empty());
    EXPECT_TRUE(fs::is_directory(PastaExecutavel()));
}

}  // namespace
}  // namespace tracora::plataforma
