// A test CA and server certificates made with `openssl` in a temporary folder: one for
// 127.0.0.1 and localhost, one for a host name that is not the test server's.
#pragma once

#include <filesystem>

#include "support/temp_dir.h"

namespace tracora::teste {

class CertificadosTeste {
  public:
    CertificadosTeste();

    std::filesystem::path Ca() const { return pasta_ / "ca.pem"; }
    std::filesystem::path Certificado() const { return pasta_ / "servidor.pem"; }
    std::filesystem::path Chave() const { return pasta_ / "servidor.key"; }
    std::filesystem::path CertificadoOutroHost() const { return pasta_ / "outro.pem"; }
    std::filesystem::path ChaveOutroHost() const { return pasta_ / "outro.key"; }

    // Made once per test program.
    static const CertificadosTeste& Compartilhados();

  private:
    PastaTemporaria pasta_;
};

// Trusts the test CA (through the program's extra-CA variable) while it lives.
class ConfiarCaTeste {
  public:
    explicit ConfiarCaTeste(const CertificadosTeste& certificados);
    ~ConfiarCaTeste();
    ConfiarCaTeste(const ConfiarCaTeste&) = delete;
    ConfiarCaTeste& operator=(const ConfiarCaTeste&) = delete;
};

}  // namespace tracora::teste
