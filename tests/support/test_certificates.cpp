/*
 * Makes a throwaway certificate authority and two server certificates by running the openssl
 * command, leaving the files in a temporary folder. The CA comes first, because
 * CertificadoServidor signs with the ca.pem and ca.key it finds in that folder. A test server is
 * then given the certificate and key paths, while ConfiarCaTeste points the program at the CA
 * through an environment variable for as long as the object lives.
 */
#include "support/test_certificates.h"

#include <stdlib.h>

#include "common/sessao_curl.h"
#include "support/server_process.h"

namespace tracora::teste {

namespace {

void CertificadoServidor(const PastaTemporaria& pasta, const std::string& nome,
                         const std::string& host, const std::string& nomesAlternativos) {
    const auto dir = pasta.Caminho();
    const auto registro = dir / "openssl.log";
    // TLS clients match the host against subjectAltName, so every name or address a test connects
    // to has to be listed there.
    GravarArquivo(dir / (nome + ".ext"), "subjectAltName=" + nomesAlternativos +
                                             "\nbasicConstraints=CA:FALSE\n"
                                             "keyUsage=critical,digitalSignature,keyEncipherment\n"
                                             "extendedKeyUsage=serverAuth\n");
    Executar({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
              "-nodes", "-keyout", (dir / (nome + ".key")).string(), "-out",
              (dir / (nome + ".csr")).string(), "-subj", "/CN=" + host},
             registro);
    // Must follow the request above, whose .csr it signs; -CAcreateserial makes the CA's serial
    // file when there is none yet.
    Executar({"openssl", "x509", "-req", "-in", (dir / (nome + ".csr")).string(), "-CA",
              (dir / "ca.pem").string(), "-CAkey", (dir / "ca.key").string(), "-CAcreateserial",
              "-days", "3", "-out", (dir / (nome + ".pem")).string(), "-extfile",
              (dir / (nome + ".ext")).string()},
             registro);
}

}  // namespace

CertificadosTeste::CertificadosTeste() {
    const auto dir = pasta_.Caminho();
    Executar({"openssl",
              "req",
              "-x509",
              "-newkey",
              "ec",
              "-pkeyopt",
              "ec_paramgen_curve:prime256v1",
              "-nodes",
              "-keyout",
              (dir / "ca.key").string(),
              "-out",
              (dir / "ca.pem").string(),
              "-days",
              "3",
              "-subj",
              "/CN=Tracora Test CA",
              "-addext",
              "basicConstraints=critical,CA:TRUE",
              "-addext",
              "keyUsage=critical,keyCertSign,cRLSign"},
             dir / "openssl.log");
    CertificadoServidor(pasta_, "servidor", "localhost", "DNS:localhost,IP:127.0.0.1");
    // Signed by the same CA as the first, so with that CA trusted a refusal comes from the host
    // name, not the issuer.
    CertificadoServidor(pasta_, "outro", "wrong.example.invalid", "DNS:wrong.example.invalid");
}

const CertificadosTeste& CertificadosTeste::Compartilhados() {
    // Built at the first call and kept until the program exits, so the folder object outlives the
    // tests that use its paths.
    static const CertificadosTeste certificados;
    return certificados;
}

ConfiarCaTeste::ConfiarCaTeste(const CertificadosTeste& certificados) {
    setenv(kVariavelCaExtra, certificados.Ca().c_str(), 1);
}

ConfiarCaTeste::~ConfiarCaTeste() {
    // Leaves the variable unset whatever it held before, so two of these objects must not overlap.
    unsetenv(kVariavelCaExtra);
}

}  // namespace tracora::teste
