#include "common/sessao_curl.h"

#include <cstdlib>
#include <mutex>

#include "common/texto.h"

namespace tracora {

namespace {

bool Digito(char c) {
    return c >= '0' && c <= '9';
}
bool Letra(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool DigitoHex(char c) {
    return Digito(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Four decimal numbers from 0 to 255 joined by dots, without leading zeros.
bool EnderecoIpv4(std::string_view texto) {
    int numeros = 0;
    bool dentro = false;  // in a number
    unsigned valor = 0;
    for (const char c : texto) {
        if (Digito(c)) {
            if (dentro && valor == 0) return false;
            valor = valor * 10 + static_cast<unsigned>(c - '0');
            if (valor > 255) return false;
            if (!dentro && ++numeros > 4) return false;
            dentro = true;
        } else if (c == '.' && dentro && numeros < 4) {
            valor = 0;
            dentro = false;
        } else {
            return false;
        }
    }
    return numeros == 4;
}

// An IPv6 address as the system's address parser takes it: eight groups of up to four hex
// digits, one "::" standing for one or more zero groups, the last two groups possibly written as
// an IPv4 address. No zone ("%eth0"): it would need escaping in a URL.
bool EnderecoIpv6(std::string_view texto) {
    std::size_t i = 0;
    if (texto.empty()) return false;
    if (texto[0] == ':') {
        if (texto.size() < 2 || texto[1] != ':') return false;
        i = 1;
    }
    int grupos = 0, digitos = 0;
    bool abreviado = false;
    std::size_t inicioGrupo = i;
    while (i < texto.size()) {
        const char c = texto[i++];
        if (DigitoHex(c)) {
            if (digitos == 4) return false;
            ++digitos;
        } else if (c == ':') {
            inicioGrupo = i;
            if (digitos == 0) {
                if (abreviado) return false;
                abreviado = true;
            } else {
                if (i == texto.size() || grupos == 8) return false;
                ++grupos;
                digitos = 0;
            }
        } else if (c == '.' && grupos <= 6 && EnderecoIpv4(texto.substr(inicioGrupo))) {
            grupos += 2;
            digitos = 0;
            break;
        } else {
            return false;
        }
    }
    if (digitos > 0) {
        if (grupos == 8) return false;
        ++grupos;
    }
    return abreviado ? grupos < 8 : grupos == 8;
}

// curl_global_init is not thread-safe: run it once, before the first transfer.
void IniciarCurl() {
    static std::once_flag uma;
    std::call_once(uma, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("libcurl: global init failed");
    });
}

}  // namespace

std::optional<long> LerPorta(std::string_view texto) {
    texto = Aparar(texto);
    if (texto.empty() || texto.size() > 5) return std::nullopt;
    long porta = 0;
    for (const char c : texto) {
        if (!Digito(c)) return std::nullopt;
        porta = porta * 10 + (c - '0');
    }
    if (porta < 1 || porta > 65535) return std::nullopt;
    return porta;
}

std::optional<std::string> HostParaUrl(std::string_view host) {
    host = Aparar(host);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host.empty() || host.size() > 253) return std::nullopt;
    if (host.find(':') != std::string_view::npos) {
        if (!EnderecoIpv6(host)) return std::nullopt;
        return "[" + std::string(host) + "]";
    }
    for (const char c : host)
        if (!Letra(c) && !Digito(c) && c != '-' && c != '.' && c != '_') return std::nullopt;
    return std::string(host);
}

std::string TextoLegivel(std::string_view texto) {
    std::string saida(texto);
    for (char& c : saida)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return saida;
}

SessaoCurl::SessaoCurl() {
    IniciarCurl();
    curl_ = curl_easy_init();
    if (!curl_) throw std::runtime_error("libcurl: cannot start a transfer");
    Definir(CURLOPT_ERRORBUFFER, erro_);
    // No signals: the transfer may run off the main thread.
    Definir(CURLOPT_NOSIGNAL, 1L);
    // One connection per call, closed at the end; nothing stays open between two calls.
    Definir(CURLOPT_FRESH_CONNECT, 1L);
    Definir(CURLOPT_FORBID_REUSE, 1L);
    // Straight to the server, never through a proxy named in the environment: an HTTP proxy
    // would carry an FTP upload as plain HTTP, password and file included, even with TLS asked.
    Definir(CURLOPT_PROXY, "");
    // The debug callback only keeps the server's reply lines; it never writes anything.
    Definir(CURLOPT_DEBUGFUNCTION, &SessaoCurl::Depurar);
    Definir(CURLOPT_DEBUGDATA, this);
    Definir(CURLOPT_VERBOSE, 1L);
}

SessaoCurl::~SessaoCurl() {
    curl_easy_cleanup(curl_);
}

void SessaoCurl::VerificarCertificados() {
    Definir(CURLOPT_SSL_VERIFYPEER, 1L);
    Definir(CURLOPT_SSL_VERIFYHOST, 2L);
    // CAINFO replaces the bundle file only; the system's CA folder stays trusted.
    const char* ca = std::getenv(kVariavelCaExtra);
    if (ca && *ca) Definir(CURLOPT_CAINFO, ca);
}

Esperado<> SessaoCurl::Executar() {
    erro_[0] = '\0';
    ultimaResposta_.clear();
    resposta_.clear();
    encerrando_ = false;
    envelope_ = false;
    const CURLcode codigo = curl_easy_perform(curl_);
    codigo_ = codigo;
    if (codigo == CURLE_OK) return {};
    std::string motivo = erro_[0] ? erro_ : curl_easy_strerror(codigo);
    const std::string_view resposta = Aparar(ultimaResposta_);
    if (!resposta.empty() && (resposta[0] == '4' || resposta[0] == '5') &&
        motivo.find(resposta) == std::string::npos)
        motivo += " - " + std::string(resposta);
    return Falha{TextoLegivel(Aparar(motivo))};
}

int SessaoCurl::Depurar(CURL*, curl_infotype tipo, char* dados, std::size_t tamanho, void* eu) {
    auto* sessao = static_cast<SessaoCurl*>(eu);
    // Commands are only looked at for QUIT, whose goodbye is not the reason of a failure, and
    // for MAIL FROM. Nothing sent is kept (it holds the password).
    const std::string_view comando(dados, tipo == CURLINFO_HEADER_OUT ? tamanho : 0);
    if (comando.starts_with("QUIT")) sessao->encerrando_ = true;
    if (comando.starts_with("MAIL FROM:")) sessao->envelope_ = true;
    if (tipo != CURLINFO_HEADER_IN || sessao->encerrando_) return 0;
    for (std::size_t i = 0; i < tamanho; ++i) {
        const char c = dados[i];
        if (c == '\n') {
            if (!Aparar(sessao->resposta_).empty()) sessao->ultimaResposta_ = sessao->resposta_;
            sessao->resposta_.clear();
        } else if (sessao->resposta_.size() < 400) {
            sessao->resposta_ += c;
        }
    }
    return 0;
}

}  // namespace tracora
