#include "transfer/ftp_upload.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "common/curl_session.h"
#include "common/text.h"

namespace tracora {

namespace fs = std::filesystem;

namespace {

// Every wait of an FTP call ends after this much silence: connecting, each server reply, the
// server connecting back in active mode, and a data connection that stops moving.
constexpr long kTempoLimiteMs = 5000;

struct FecharArquivo {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using Arquivo = std::unique_ptr<std::FILE, FecharArquivo>;

// Ends an upload whose data stopped moving for the time-out: libcurl's low-speed check averages
// over several seconds and would let a stalled transfer run about twice as long.
struct Vigia {
    curl_off_t total = 0;
    curl_off_t enviados = -1;
    std::chrono::steady_clock::time_point desde;
    bool parou = false;
};

int Vigiar(void* dados, curl_off_t, curl_off_t, curl_off_t, curl_off_t enviados) {
    auto& vigia = *static_cast<Vigia*>(dados);
    const auto agora = std::chrono::steady_clock::now();
    if (enviados != vigia.enviados) {
        vigia.enviados = enviados;
        vigia.desde = agora;
        return 0;
    }
    // Before the first byte and after the last one the server's replies are awaited, and the
    // response time-out watches those.
    if (enviados > 0 && enviados < vigia.total &&
        agora - vigia.desde >= std::chrono::milliseconds(kTempoLimiteMs)) {
        vigia.parou = true;
        return 1;
    }
    return 0;
}

std::size_t LerArquivo(char* destino, std::size_t tamanho, std::size_t n, void* arquivo) {
    const std::size_t lidos = std::fread(destino, 1, tamanho * n, static_cast<std::FILE*>(arquivo));
    if (lidos == 0 && std::ferror(static_cast<std::FILE*>(arquivo))) return CURL_READFUNC_ABORT;
    return lidos;
}

// Server, port, login, data connections, TLS and time-outs, all from the settings as they are
// now. Returns the base URL "ftp://host:port/", or throws with the reason for a bad setting.
std::string Preparar(SessaoCurl& sessao, const Configuracoes& cfg) {
    const auto porta = LerPorta(cfg.portaFtp);
    if (!porta)
        throw std::runtime_error(std::string("Porta FTP inválida: "_cp) +
                                 Aspas(TextoLegivel(cfg.portaFtp)));
    const auto host = HostParaUrl(cfg.servidorFtp);
    if (!host)
        throw std::runtime_error(std::string("Servidor FTP inválido: "_cp) +
                                 Aspas(TextoLegivel(cfg.servidorFtp)));

    sessao.Definir(CURLOPT_PROTOCOLS_STR, "ftp");
    // Login name and password never go into the URL, where ":" "@" or "/" would change it.
    sessao.Definir(CURLOPT_USERNAME, cfg.usuarioFtp.c_str());
    sessao.Definir(CURLOPT_PASSWORD, cfg.senhaFtp.c_str());
    // Active: the server connects back to the address of the control connection.
    if (cfg.passivo)
        sessao.Definir(CURLOPT_FTPPORT, static_cast<const char*>(nullptr));
    else
        sessao.Definir(CURLOPT_FTPPORT, "-");
    if (cfg.ftpTls) {
        sessao.Definir(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        sessao.Definir(CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
        sessao.VerificarCertificados();
    } else {
        sessao.Definir(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
    }
    sessao.Definir(CURLOPT_CONNECTTIMEOUT_MS, kTempoLimiteMs);
    sessao.Definir(CURLOPT_SERVER_RESPONSE_TIMEOUT, kTempoLimiteMs / 1000);
    sessao.Definir(CURLOPT_ACCEPTTIMEOUT_MS, kTempoLimiteMs);
    // The response time-out does not watch the data connection: less than one byte a second
    // for five seconds ends a stalled transfer.
    sessao.Definir(CURLOPT_LOW_SPEED_LIMIT, 1L);
    sessao.Definir(CURLOPT_LOW_SPEED_TIME, kTempoLimiteMs / 1000);
    return "ftp://" + *host + ":" + std::to_string(*porta) + "/";
}

std::optional<std::string> Enviar(const Configuracoes& cfg, const fs::path& local,
                                  std::string_view nomeRemoto) {
    try {
        if (auto problema = ProblemaNomeRemoto(nomeRemoto)) return problema;
        Arquivo arquivo(std::fopen(local.c_str(), "rb"));
        if (!arquivo)
            return std::string("Não foi possível abrir o arquivo "_cp) +
                   Aspas(ParaWindows1252(local.string()));
        std::error_code ec;
        const auto tamanho = fs::file_size(local, ec);
        if (ec)
            return std::string("Não foi possível abrir o arquivo "_cp) +
                   Aspas(ParaWindows1252(local.string()));

        SessaoCurl sessao;
        std::string url = Preparar(sessao, cfg);
        std::unique_ptr<char, decltype(&curl_free)> nome(
            curl_easy_escape(sessao.Handle(), nomeRemoto.data(),
                             static_cast<int>(nomeRemoto.size())),
            &curl_free);
        if (!nome) throw std::bad_alloc();
        url += nome.get();
        sessao.Definir(CURLOPT_URL, url.c_str());
        // STOR in the login folder: no CWD, no folders created, replacing, never appending.
        sessao.Definir(CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
        sessao.Definir(CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_NONE));
        sessao.Definir(CURLOPT_APPEND, 0L);
        sessao.Definir(CURLOPT_TRANSFERTEXT, 0L);
        sessao.Definir(CURLOPT_UPLOAD, 1L);
        sessao.Definir(CURLOPT_READFUNCTION, &LerArquivo);
        sessao.Definir(CURLOPT_READDATA, static_cast<void*>(arquivo.get()));
        // With the size known, libcurl fails an upload that ended short.
        sessao.Definir(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(tamanho));
        Vigia vigia;
        vigia.total = static_cast<curl_off_t>(tamanho);
        sessao.Definir(CURLOPT_XFERINFOFUNCTION, &Vigiar);
        sessao.Definir(CURLOPT_XFERINFODATA, static_cast<void*>(&vigia));
        sessao.Definir(CURLOPT_NOPROGRESS, 0L);
        auto erro = sessao.Executar();
        if (erro && vigia.parou)
            return std::string("A transferência parou: nada foi enviado em 5 segundos"_cp);
        return erro;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

}  // namespace

std::optional<std::string> ProblemaNomeRemoto(std::string_view nome) {
    bool valido = !nome.empty() && nome != "." && nome != "..";
    for (const char c : nome)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32 || c == 127) valido = false;
    if (valido) return std::nullopt;
    return std::string("Nome de arquivo remoto inválido: "_cp) + Aspas(TextoLegivel(nome));
}

bool EnviarArquivoFTP(const Configuracoes& cfg, const fs::path& local, std::string_view nomeRemoto,
                      bool& transferenciaOk, std::string* motivo) {
    if (!transferenciaOk) {
        if (motivo) *motivo = "Um envio anterior desta transferência falhou"_cp;
        return false;
    }
    const auto erro = Enviar(cfg, local, nomeRemoto);
    transferenciaOk = !erro;
    if (erro && motivo) *motivo = *erro;
    return transferenciaOk;
}

bool TestarConexaoFTP(const Configuracoes& cfg, std::string* motivo) {
    std::optional<std::string> erro;
    try {
        SessaoCurl sessao;
        const std::string url = Preparar(sessao, cfg);
        sessao.Definir(CURLOPT_URL, url.c_str());
        // The login folder without a body: log in, nothing listed or transferred, then QUIT.
        sessao.Definir(CURLOPT_NOBODY, 1L);
        erro = sessao.Executar();
    } catch (const std::exception& e) {
        erro = e.what();
    }
    if (erro && motivo) *motivo = *erro;
    return !erro;
}

std::string_view TextoTesteFtp(bool conectou) {
    return conectou ? "Conexão efetuada com sucesso."_cp : "Não foi possível conectar ao FTP."_cp;
}

}  // namespace tracora
