// One libcurl transfer with the settings FTP and e-mail share: the URL's parts checked before
// they go into it, certificates always verified, and failures turned into readable reason texts.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/esperado.h"

namespace tracora {

// Names a PEM file of extra CA certificates trusted for FTP and SMTP over TLS, besides the
// system's own (a company CA, or the tests' CA). Read at every connection.
inline constexpr const char* kVariavelCaExtra = "TRACORA_CA_FILE";

// A port text, trimmed, as a whole number from 1 to 65535; empty for anything else ("21x", "").
std::optional<long> LerPorta(std::string_view texto);

// The host, trimmed, as it goes into a URL: a name or IPv4 address (letters, digits, "-", ".",
// "_") or an IPv6 address, which gets its brackets. Empty when the text could change the URL
// ("host/path", "user@host", blanks, "%").
std::optional<std::string> HostParaUrl(std::string_view host);

// The text with control characters replaced by "?", for reason texts and log lines.
std::string TextoLegivel(std::string_view texto);

class SessaoCurl {
  public:
    // Throws std::runtime_error when libcurl cannot start a transfer.
    SessaoCurl();
    // Closes the connection (QUIT when it is still usable).
    ~SessaoCurl();
    SessaoCurl(const SessaoCurl&) = delete;
    SessaoCurl& operator=(const SessaoCurl&) = delete;

    // Sets an option; throws std::runtime_error when libcurl refuses it.
    template <typename T>
    void Definir(CURLoption opcao, T valor) {
        const CURLcode codigo = curl_easy_setopt(curl_, opcao, valor);
        if (codigo != CURLE_OK)
            throw std::runtime_error(std::string("libcurl: ") + curl_easy_strerror(codigo));
    }

    // Certificate and host name verified, with the extra CA file when one is named.
    void VerificarCertificados();

    // Runs the transfer. A failure's reason is libcurl's own text, followed by the server's last
    // refusal when there was one ("Login denied - 530 Login incorrect.").
    Esperado<> Executar();

    CURL* Handle() const { return curl_; }
    // libcurl's code of the last Executar.
    CURLcode Codigo() const { return codigo_; }
    // The last reply line of the server in the last Executar, before QUIT ("550 No such user").
    const std::string& UltimaResposta() const { return ultimaResposta_; }
    // Whether the last Executar got as far as an SMTP envelope (MAIL FROM sent): the server let
    // the client in.
    bool EnvelopeIniciado() const { return envelope_; }

  private:
    static int Depurar(CURL*, curl_infotype tipo, char* dados, std::size_t tamanho, void* eu);

    CURL* curl_ = nullptr;
    char erro_[CURL_ERROR_SIZE] = {};
    CURLcode codigo_ = CURLE_OK;
    std::string ultimaResposta_;  // the last reply line of the server
    std::string resposta_;        // a reply line still arriving
    bool encerrando_ = false;     // QUIT sent
    bool envelope_ = false;       // MAIL FROM sent
};

}  // namespace tracora
