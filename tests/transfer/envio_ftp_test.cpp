/*
 * Runs the FTP upload and the connection test against real servers on this machine, then checks
 * the outcome, the files in the server's folder and the commands it logged. An upload goes to a
 * temporary name, has its size checked and is renamed over the final name; the tests cover that
 * path, the direct one, and servers that refuse, stall, break off or store too little. EnviosFtp
 * is the state shared by the uploads of one transfer: a failure clears transferenciaOk and stops
 * later uploads, and renomearRecusado remembers a refused rename. Tests that expect no connection
 * check that the server or a listening port saw none.
 */
#include "transfer/envio_ftp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/esperado_teste.h"
#include "support/ftp_server.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "support/vsftpd_server.h"

namespace tracora {
namespace {

using teste::CertificadosTeste;
using teste::ConfiarCaTeste;
using teste::GravarArquivo;
using teste::LerArquivo;
using teste::OpcoesFtp;
using teste::PastaTemporaria;
using teste::PortaSilenciosa;
using teste::ServidorFtp;

// The password holds characters that would change a URL if it were put into one.
const std::string kUsuario = "tracora";
const std::string kSenha = "s3nh@:/x#?%20";
// User, password and permission letters, as the test server takes them. The password itself holds
// a colon, so an entry cannot simply be split at every colon. The account in kLeitura has fewer
// letters, and its uploads are refused.
const std::string kEscrita = kUsuario + ":" + kSenha + ":elradfmw";
const std::string kLeitura = "leitor:leitura:elr";

// Sets what a plain passive upload needs and leaves the rest at its defaults. The tests count on
// two of those: the temporary name is on and TLS is off.
Configuracoes ConfiguracoesFtp(int porta, std::string usuario = kUsuario,
                               std::string senha = kSenha) {
    Configuracoes cfg;
    cfg.servidorFtp = "127.0.0.1";
    cfg.portaFtp = std::to_string(porta);
    cfg.usuarioFtp = std::move(usuario);
    cfg.senhaFtp = std::move(senha);
    cfg.passivo = true;
    return cfg;
}

bool Contem(const std::vector<std::string>& eventos, std::string_view prefixo) {
    // Matches at the start of an event only: rfind from position 0 cannot find a later hit. "STOR
    // tk" therefore stands for a store to any name beginning with tk.
    return std::any_of(eventos.begin(), eventos.end(),
                       [&](const std::string& e) { return e.rfind(prefixo, 0) == 0; });
}

// Every byte value, CR LF and bare LF: a text-mode transfer would change some of them.
std::string BytesVariados() {
    std::string bytes;
    // Appended one char at a time, so the zero byte is kept. With the text lines after it the
    // whole is 256 + 17 = 273 bytes.
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes + "linha\r\noutra\nfim\r";
}

// GoogleTest builds a new fixture for each test, so every test starts with its own server, an
// empty event log and empty folders.
class FtpUpload : public ::testing::Test {
  protected:
    PastaTemporaria local;
    ServidorFtp servidor{OpcoesFtp{{kEscrita, kLeitura}, std::nullopt, "normal"}};

    // Writes the file and returns its path. A second call with the same name replaces the first
    // contents, so use one file at a time or give different names.
    std::filesystem::path Local(std::string_view bytes, const std::string& nome = "envio.txt") {
        GravarArquivo(local / nome, bytes);
        return local / nome;
    }
};

TEST_F(FtpUpload, StoresInTheLoginFolderInBinaryWithPassiveAndActiveConnections) {
    for (const bool passivo : {true, false}) {
        SCOPED_TRACE(passivo ? "passive" : "active");
        const std::string nome = passivo ? "tk000123.txt" : "tk000456.txt";
        Configuracoes cfg = ConfiguracoesFtp(servidor.Porta());
        cfg.passivo = passivo;
        EnviosFtp envios;
        EXPECT_TRUE(Ok(EnviarArquivoFTP(cfg, Local(BytesVariados()), nome, envios)));
        EXPECT_TRUE(envios.transferenciaOk);
        EXPECT_EQ(LerArquivo(servidor.Raiz() / nome), BytesVariados());
    }
    const auto eventos = servidor.Eventos();
    EXPECT_TRUE(Contem(eventos, "TYPE I"));
    // Under the temporary name, checked, then renamed over the final one.
    for (const std::string nome : {"tk000123.txt", "tk000456.txt"}) {
        const std::string temporario = NomeTemporarioFtp(nome);
        EXPECT_EQ(temporario, "." + nome + ".parcial");
        // Each search starts where the previous one ended, which proves the order STOR, SIZE,
        // RNFR, RNTO and not just their presence. A missing step gives end(), every later search
        // then gives end() too, and the checks below fail.
        const auto stor = std::find(eventos.begin(), eventos.end(), "STOR " + temporario);
        const auto size = std::find(stor, eventos.end(), "SIZE " + temporario);
        const auto rnfr = std::find(size, eventos.end(), "RNFR " + temporario);
        EXPECT_NE(rnfr, eventos.end());
        EXPECT_NE(std::find(rnfr, eventos.end(), "RNTO " + nome), eventos.end());
        EXPECT_FALSE(std::filesystem::exists(servidor.Raiz() / temporario));
    }
    EXPECT_FALSE(Contem(eventos, "STOR tk"));
    // No change of folder and no append: the file goes to the login folder and replaces what is
    // there.
    EXPECT_FALSE(Contem(eventos, "CWD"));
    EXPECT_FALSE(Contem(eventos, "APPE"));
    // First session passive, second active, each ended by QUIT.
    const auto segunda = std::find(eventos.begin() + 1, eventos.end(), "CONNECT");
    ASSERT_NE(segunda, eventos.end());
    const std::vector<std::string> passiva(eventos.begin(), segunda), ativa(segunda, eventos.end());
    // Either the extended command or the older one will do, since a client may fall back from EPSV
    // to PASV or from EPRT to PORT.
    EXPECT_TRUE(Contem(passiva, "EPSV") || Contem(passiva, "PASV"));
    EXPECT_FALSE(Contem(passiva, "EPRT") || Contem(passiva, "PORT"));
    EXPECT_TRUE(Contem(ativa, "EPRT") || Contem(ativa, "PORT"));
    EXPECT_FALSE(Contem(ativa, "EPSV") || Contem(ativa, "PASV"));
    EXPECT_TRUE(Contem(passiva, "QUIT"));
    EXPECT_TRUE(Contem(ativa, "QUIT"));
}

TEST_F(FtpUpload, WithTheTemporaryNameOffTheFileGoesStraightToItsNameAndIsStillChecked) {
    Configuracoes cfg = ConfiguracoesFtp(servidor.Porta());
    cfg.ftpNomeTemporario = false;
    EnviosFtp envios;
    // The size check's answer stays out of the standard output, which a command-line run owns.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Ok(EnviarArquivoFTP(cfg, Local("dados"), "tk000123.txt", envios)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(LerArquivo(servidor.Raiz() / "tk000123.txt"), "dados");
    const auto eventos = servidor.Eventos();
    EXPECT_TRUE(Contem(eventos, "STOR tk000123.txt"));
    EXPECT_TRUE(Contem(eventos, "SIZE tk000123.txt"));
    // Temporary names begin with a dot, so "STOR ." would catch any of them.
    EXPECT_FALSE(Contem(eventos, "STOR .") || Contem(eventos, "RNFR"));
}

// A reader of the server's folder, as the web service is, polling the final name while a slow
// upload arrives: it must see the old file or the new one, whole, never a part.
void UmLeitorNuncaVeParte(const Configuracoes& cfg, const std::filesystem::path& raiz) {
    PastaTemporaria local;
    // 3 × 131,072 + 3 = 393,219 bytes. The callers' servers are limited to 131,072 bytes per
    // second, so the upload lasts for many of the reader's 5 ms rounds. The "fim" at the end makes
    // a copy cut just short differ.
    const std::string antigo = "arquivo anterior", novo = std::string(3 * (128 << 10), 'n') + "fim";
    GravarArquivo(local / "tk1.txt", novo);
    const auto final = raiz / "tk1.txt";
    // Puts the old contents in place before the reader starts, so there is a whole file to see
    // from the first read. It also resets the folder when the same server is used for a second
    // round.
    GravarArquivo(final, antigo);

    // Atomic because both threads use it during the upload. The counters and viuTemporario are
    // plain: the reader thread alone touches them until join, and they are read after it.
    std::atomic<bool> terminou = false;
    int parciais = 0, leituras = 0;
    bool viuTemporario = false;
    std::thread leitor([&] {
        while (!terminou) {
            const std::string visto = LerArquivo(final);
            ++leituras;
            if (visto != antigo && visto != novo) ++parciais;
            if (std::filesystem::exists(raiz / NomeTemporarioFtp("tk1.txt"))) viuTemporario = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    EnviosFtp envios;
    // The result is kept and checked after the join, because leaving the function with the thread
    // still joinable would end the program.
    const Esperado<> enviado = EnviarArquivoFTP(cfg, local / "tk1.txt", "tk1.txt", envios);
    terminou = true;
    leitor.join();
    EXPECT_TRUE(Ok(enviado));
    // Without this the test could pass with no read made during the upload.
    EXPECT_TRUE(viuTemporario) << "the reader never looked during the upload";
    EXPECT_EQ(parciais, 0) << "of " << leituras << " reads";
    EXPECT_EQ(LerArquivo(final), novo);
    EXPECT_FALSE(std::filesystem::exists(raiz / NomeTemporarioFtp("tk1.txt")));
}

TEST(FtpWholeFiles, TheFinalNameIsNeverSeenPartialDuringASlowUpload) {
    // Read at 128 KiB/s, the upload takes about two seconds.
    ServidorFtp servidor{OpcoesFtp{{kEscrita}, std::nullopt, "normal", 128 << 10}};
    UmLeitorNuncaVeParte(ConfiguracoesFtp(servidor.Porta()), servidor.Raiz());
}

TEST(FtpWholeFiles, VsftpdStoresChecksAndRenamesAndIsNeverSeenPartial) {
    if (!teste::ServidorVsftpd::Instalado()) GTEST_SKIP() << "vsftpd is not installed";
    teste::ServidorVsftpd servidor(128 << 10);
    for (const bool passivo : {true, false}) {
        SCOPED_TRACE(passivo ? "passive" : "active");
        Configuracoes cfg = ConfiguracoesFtp(servidor.Porta(), "anonymous", "tracora@");
        cfg.passivo = passivo;
        // Both rounds use one server: the first leaves the new text under tk1.txt, and the helper
        // writes the old text back before the second.
        UmLeitorNuncaVeParte(cfg, servidor.Raiz());
    }
}

TEST(FtpWholeFiles, AServerThatRefusesToRenameOverAFileGetsItUnderItsFinalName) {
    // The last option makes the server refuse a rename onto an existing file; the 0 before it
    // leaves the speed unlimited.
    ServidorFtp servidor{OpcoesFtp{{kEscrita}, std::nullopt, "normal", 0, true}};
    PastaTemporaria local;
    GravarArquivo(local / "a.txt", "novo");
    GravarArquivo(servidor.Raiz() / "tk1.txt", "antigo");
    const Configuracoes cfg = ConfiguracoesFtp(servidor.Porta());
    EnviosFtp envios;

    // No file of that name yet: the rename goes through and nothing is remembered.
    EXPECT_TRUE(Ok(EnviarArquivoFTP(cfg, local / "a.txt", "tk0.txt", envios)));
    EXPECT_FALSE(envios.renomearRecusado);
    EXPECT_EQ(LerArquivo(servidor.Raiz() / "tk0.txt"), "novo");

    EXPECT_TRUE(Ok(EnviarArquivoFTP(cfg, local / "a.txt", "tk1.txt", envios)));
    // The upload still succeeds: after the refused rename the file is stored under its final name,
    // the temporary one is removed, and the refusal is noted in `envios`.
    EXPECT_TRUE(envios.renomearRecusado);
    EXPECT_EQ(LerArquivo(servidor.Raiz() / "tk1.txt"), "novo");
    EXPECT_FALSE(std::filesystem::exists(servidor.Raiz() / NomeTemporarioFtp("tk1.txt")));

    // Remembered: the next upload of the transfer tries no temporary name.
    GravarArquivo(servidor.Raiz() / "tk2.txt", "antigo");
    // Passes the same `envios` as before; a new one would have forgotten the refusal and tried the
    // temporary name again.
    EXPECT_TRUE(Ok(EnviarArquivoFTP(cfg, local / "a.txt", "tk2.txt", envios)));
    EXPECT_EQ(LerArquivo(servidor.Raiz() / "tk2.txt"), "novo");
    const auto eventos = servidor.Eventos();
    EXPECT_TRUE(Contem(eventos, "STOR tk2.txt"));
    EXPECT_FALSE(Contem(eventos, "STOR " + NomeTemporarioFtp("tk2.txt")));
}

// In "short" mode the server's copy ends up with another size than the local file, and the check
// must turn that into a failure whose reason mentions bytes, with either way of naming.
TEST(FtpWholeFiles, ASizeOnTheServerThatDiffersIsAFailure) {
    PastaTemporaria local;
    GravarArquivo(local / "a.txt", "conteúdo novo");
    for (const bool temporario : {true, false}) {
        SCOPED_TRACE(temporario ? "temporary name" : "final name");
        ServidorFtp servidor{OpcoesFtp{{kEscrita}, std::nullopt, "short"}};
        GravarArquivo(servidor.Raiz() / "tk1.txt", "antigo");
        Configuracoes cfg = ConfiguracoesFtp(servidor.Porta());
        cfg.ftpNomeTemporario = temporario;
        EnviosFtp envios;
        const Esperado<> enviado = EnviarArquivoFTP(cfg, local / "a.txt", "tk1.txt", envios);
        ASSERT_FALSE(enviado);
        EXPECT_FALSE(envios.transferenciaOk);
        EXPECT_NE(enviado.Motivo().find(" bytes"), std::string::npos) << enviado.Motivo();
        // Only the temporary name can keep the old file whole. With it off, the store has already
        // gone straight onto tk1.txt, so nothing is checked about its contents.
        if (temporario) {
            // The short copy never took the final name, and is gone.
            EXPECT_EQ(LerArquivo(servidor.Raiz() / "tk1.txt"), "antigo");
            EXPECT_FALSE(std::filesystem::exists(servidor.Raiz() / NomeTemporarioFtp("tk1.txt")));
        }
    }
}

TEST_F(FtpUpload, AProxyInTheEnvironmentIsNeverUsed) {
    // Nothing listens there: an upload sent through it would fail.
    for (const char* variavel : {"all_proxy", "ftp_proxy", "ALL_PROXY", "FTP_PROXY"})
        ::setenv(variavel, "http://127.0.0.1:1", 1);
    EnviosFtp envios;
    const Esperado<> enviado = EnviarArquivoFTP(ConfiguracoesFtp(servidor.Porta()), Local("dados"),
                                                "tk000123.txt", envios);
    // Unset before the checks, so that later tests in this process do not inherit the proxy.
    for (const char* variavel : {"all_proxy", "ftp_proxy", "ALL_PROXY", "FTP_PROXY"})
        ::unsetenv(variavel);
    EXPECT_TRUE(Ok(enviado));
    EXPECT_EQ(LerArquivo(servidor.Raiz() / "tk000123.txt"), "dados");
}

TEST_F(FtpUpload, AnEmptyFileReplacesTheServersCopy) {
    GravarArquivo(servidor.Raiz() / "tk000123.txt", "conteúdo anterior");
    EnviosFtp envios;
    EXPECT_TRUE(Ok(
        EnviarArquivoFTP(ConfiguracoesFtp(servidor.Porta()), Local(""), "tk000123.txt", envios)));
    EXPECT_TRUE(std::filesystem::exists(servidor.Raiz() / "tk000123.txt"));
    // The old text must be gone: a transfer of zero bytes still has to create the file and rename
    // it over the old one.
    EXPECT_EQ(std::filesystem::file_size(servidor.Raiz() / "tk000123.txt"), 0u);
}

TEST_F(FtpUpload, ANameWithTwoDotsInsideIsAnOrdinaryName) {
    EnviosFtp envios;
    EXPECT_TRUE(
        Ok(EnviarArquivoFTP(ConfiguracoesFtp(servidor.Porta()), Local("x"), "tk..txt", envios)));
    EXPECT_EQ(LerArquivo(servidor.Raiz() / "tk..txt"), "x");
}

// A slash, backslash or dot name could lead out of the login folder, and CR LF would end the
// command and start another, here "DELE x". Other control characters are refused too.
TEST_F(FtpUpload, RemoteNamesThatCouldChangeTheCommandOrFolderAreRefusedBeforeConnecting) {
    // The name with a zero byte is given its length, 7, because a plain literal would be cut off
    // at the zero and become "tk".
    const std::string nomes[] = {"",
                                 ".",
                                 "..",
                                 "../tk1.txt",
                                 "sub/tk1.txt",
                                 "..\\tk1.txt",
                                 "tk1.txt\r\nDELE x",
                                 std::string("tk\0.txt", 7),
                                 "tk\t1.txt",
                                 "tk1\x7f.txt"};
    for (const auto& nome : nomes) {
        SCOPED_TRACE(testing::PrintToString(nome));
        EnviosFtp envios;
        EXPECT_FALSE(
            EnviarArquivoFTP(ConfiguracoesFtp(servidor.Porta()), Local("x"), nome, envios));
        EXPECT_FALSE(envios.transferenciaOk);
    }
    // Not even a CONNECT: the name is checked before any connection is made.
    EXPECT_TRUE(servidor.Eventos().empty());
}

TEST_F(FtpUpload, EveryRefusalIsAFailure) {
    struct Caso {
        const char* nome;
        std::string usuario, senha;
    } casos[] = {
        {"wrong password", kUsuario, "errada"},
        {"unknown user", "ninguem", kSenha},
        {"read-only user: store refused", "leitor", "leitura"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        EnviosFtp envios;
        const Esperado<> enviado =
            EnviarArquivoFTP(ConfiguracoesFtp(servidor.Porta(), caso.usuario, caso.senha),
                             Local("novo"), "tk000123.txt", envios);
        // An ASSERT, because the reason is read next and exists for a failure.
        ASSERT_FALSE(enviado);
        EXPECT_FALSE(envios.transferenciaOk);
        EXPECT_FALSE(enviado.Motivo().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(servidor.Raiz() / "tk000123.txt"));
}

TEST_F(FtpUpload, AfterAFailedUploadTheRestOfTheTransferDoesNotConnect) {
    // Starts with transferenciaOk already false, as an earlier failed upload would leave it.
    EnviosFtp envios{false};
    EXPECT_FALSE(
        EnviarArquivoFTP(ConfiguracoesFtp(servidor.Porta()), Local("x"), "tk000123.txt", envios));
    EXPECT_FALSE(envios.transferenciaOk);
    EXPECT_TRUE(servidor.Eventos().empty());
    // The next transfer starts with the flag set again and reaches the server.
    envios.transferenciaOk = true;
    EXPECT_TRUE(
        EnviarArquivoFTP(ConfiguracoesFtp(servidor.Porta()), Local("x"), "tk000123.txt", envios));
    EXPECT_TRUE(envios.transferenciaOk);
}

TEST_F(FtpUpload, ConnectionTestLogsInAndOutWithoutTransferring) {
    Configuracoes cfg = ConfiguracoesFtp(servidor.Porta());
    // Blanks around the port are allowed, whereas a port of blanks alone is refused in FtpSettings
    // below.
    cfg.portaFtp = " " + cfg.portaFtp + " ";
    EXPECT_TRUE(Ok(TestarConexaoFTP(cfg)));
    const auto eventos = servidor.Eventos();
    EXPECT_TRUE(Contem(eventos, "USER tracora"));
    EXPECT_TRUE(Contem(eventos, "QUIT"));
    EXPECT_FALSE(Contem(eventos, "STOR"));
    const Esperado<> recusada =
        TestarConexaoFTP(ConfiguracoesFtp(servidor.Porta(), kUsuario, "errada"));
    ASSERT_FALSE(recusada);
    EXPECT_FALSE(recusada.Motivo().empty());
}

TEST(FtpSettings, APortOrServerThatIsNotValidFailsWithoutAConnectionAttempt) {
    // A port that really listens. Several bad values contain its number, so a lax parser that read
    // "5000x" as 5000 would connect and be noticed.
    PortaSilenciosa testemunha;
    const std::string p = std::to_string(testemunha.Porta());
    PastaTemporaria local;
    GravarArquivo(local / "a.txt", "x");
    struct Caso {
        std::string servidor, porta;
    } casos[] = {
        {"127.0.0.1", p + "x"},
        {"127.0.0.1", "x" + p},
        {"127.0.0.1", ""},
        {"127.0.0.1", "  "},
        {"127.0.0.1", "-" + p},
        {"127.0.0.1", p + ".0"},
        {"127.0.0.1", "0"},
        {"127.0.0.1", "70000"},
        {"127.0.0.1:" + p, "21"},
        {"127.0.0.1/x", p},
        {"x@127.0.0.1", p},
        {"127.0.0.1 x", p},
        {"", p},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.servidor + " port " + caso.porta);
        // Port 0 is just a filler, since server and port are both replaced below.
        Configuracoes cfg = ConfiguracoesFtp(0);
        cfg.servidorFtp = caso.servidor;
        cfg.portaFtp = caso.porta;
        EnviosFtp envios;
        // Upload and connection test must refuse the same settings, each without reaching the
        // listener.
        EXPECT_FALSE(EnviarArquivoFTP(cfg, local / "a.txt", "tk1.txt", envios));
        EXPECT_FALSE(envios.transferenciaOk);
        EXPECT_FALSE(TestarConexaoFTP(cfg));
        EXPECT_FALSE(testemunha.HouveConexao());
    }
}

TEST(FtpTimeouts, AServerThatNeverAnswersEndsTheUploadAndTheTest) {
    PortaSilenciosa mudo;
    PastaTemporaria local;
    GravarArquivo(local / "a.txt", "x");
    EnviosFtp envios;
    EXPECT_FALSE(
        EnviarArquivoFTP(ConfiguracoesFtp(mudo.Porta()), local / "a.txt", "tk1.txt", envios));
    EXPECT_FALSE(envios.transferenciaOk);
    EXPECT_FALSE(TestarConexaoFTP(ConfiguracoesFtp(mudo.Porta())));
    // Shows that the failures came from waiting on a connection that was made, not from a refused
    // one.
    EXPECT_TRUE(mudo.HouveConexao());
}

TEST(FtpTimeouts, ADataConnectionThatStopsOrBreaksMidTransferIsAFailure) {
    PastaTemporaria local;
    // Larger than what the loopback socket buffers can hold, so the sender really waits.
    GravarArquivo(local / "grande.txt", std::string(32 << 20, 'x'));
    for (const char* modo : {"stall", "drop"}) {
        SCOPED_TRACE(modo);
        ServidorFtp servidor{OpcoesFtp{{kEscrita}, std::nullopt, modo}};
        EnviosFtp envios;
        EXPECT_FALSE(EnviarArquivoFTP(ConfiguracoesFtp(servidor.Porta()), local / "grande.txt",
                                      "tk1.txt", envios));
        EXPECT_FALSE(envios.transferenciaOk);
        // The server's own event proves that the planned fault happened, so the failure is not due
        // to something earlier such as the login.
        EXPECT_TRUE(Contem(servidor.Eventos(), modo[0] == 's' ? "STALLED" : "DROPPED"));
    }
}

class FtpTls : public ::testing::Test {
  protected:
    // One set of certificates for the whole program, since making them runs openssl several times.
    const CertificadosTeste& certificados = CertificadosTeste::Compartilhados();
    PastaTemporaria local;

    // With `hostCerto` false the server presents the certificate issued for the other host name,
    // while the tests still connect to 127.0.0.1.
    ServidorFtp Servidor(bool hostCerto) {
        return ServidorFtp(OpcoesFtp{
            {kEscrita},
            hostCerto
                ? std::pair(certificados.Certificado(), certificados.Chave())
                : std::pair(certificados.CertificadoOutroHost(), certificados.ChaveOutroHost()),
            "normal"});
    }
    // Makes its own EnviosFtp, so a failure in one call does not stop the next from connecting.
    Esperado<> Enviar(const ServidorFtp& servidor, bool tls) {
        GravarArquivo(local / "a.txt", BytesVariados());
        Configuracoes cfg = ConfiguracoesFtp(servidor.Porta());
        cfg.ftpTls = tls;
        EnviosFtp envios;
        return EnviarArquivoFTP(cfg, local / "a.txt", "tk1.txt", envios);
    }
};

TEST_F(FtpTls, ExplicitTlsProtectsLoginAndData) {
    // Must be alive for both the upload and the connection test below, as each makes its own TLS
    // connection.
    ConfiarCaTeste confiar(certificados);
    ServidorFtp servidor = Servidor(true);
    EXPECT_TRUE(Ok(Enviar(servidor, true)));
    EXPECT_EQ(LerArquivo(servidor.Raiz() / "tk1.txt"), BytesVariados());
    const auto eventos = servidor.Eventos();
    EXPECT_TRUE(Contem(eventos, "AUTH TLS"));
    // AUTH TLS covers the commands and the login; PROT P asks for the data connection to be
    // encrypted as well.
    EXPECT_TRUE(Contem(eventos, "PROT P"));
    Configuracoes cfg = ConfiguracoesFtp(servidor.Porta());
    cfg.ftpTls = true;
    EXPECT_TRUE(Ok(TestarConexaoFTP(cfg)));
}

TEST_F(FtpTls, AnUntrustedOrWrongHostCertificateOrAPlainLoginFails) {
    {
        // Has to come before `confiar` is created, because from then on the test CA is trusted.
        SCOPED_TRACE("CA not trusted");
        ServidorFtp servidor = Servidor(true);
        EXPECT_FALSE(Enviar(servidor, true));
    }
    ConfiarCaTeste confiar(certificados);
    {
        SCOPED_TRACE("certificate for another host");
        ServidorFtp servidor = Servidor(false);
        EXPECT_FALSE(Enviar(servidor, true));
        // The handshake fails before the login, so neither user name nor password was sent.
        EXPECT_FALSE(Contem(servidor.Eventos(), "USER"));
    }
    {
        SCOPED_TRACE("TLS not ticked, server requires it");
        ServidorFtp servidor = Servidor(true);
        // The CA is trusted and the host is right here, so the missing TLS is what makes the
        // upload fail.
        EXPECT_FALSE(Enviar(servidor, false));
        EXPECT_FALSE(std::filesystem::exists(servidor.Raiz() / "tk1.txt"));
    }
}

}  // namespace
}  // namespace tracora
