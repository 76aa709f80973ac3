#include "transfer/envio_ftp.h"

#include <chrono>
#include <initializer_list>
#include <memory>

#include "common/sessao_curl.h"
#include "common/texto.h"
#include "platform/arquivos.h"

namespace tracora {

namespace fs = std::filesystem;

namespace {

// Every wait of an FTP call ends after this much silence: connecting, each server reply, the
// server connecting back in active mode, and a data connection that stops moving.
constexpr long kTempoLimiteMs = 5000;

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

// What a SIZE check hands over as headers ("Content-Length: ..."): not wanted anywhere, least of
// all on the standard output of a command-line run.
std::size_t Descartar(char*, std::size_t tamanho, std::size_t n, void*) {
    return tamanho * n;
}

std::size_t LerArquivo(char* destino, std::size_t tamanho, std::size_t n, void* arquivo) {
    std::error_code erro;
    const std::size_t lidos = plataforma::Ler(*static_cast<const plataforma::Arquivo*>(arquivo),
                                              destino, tamanho * n, erro);
    if (erro) return CURL_READFUNC_ABORT;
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
    // libcurl 7.88 waits out this timer before it opens a passive data connection: 200 ms per
    // upload by default, most of an upload's time on a near server.
    sessao.Definir(CURLOPT_HAPPY_EYEBALLS_TIMEOUT_MS, 1L);
    sessao.Definir(CURLOPT_SERVER_RESPONSE_TIMEOUT, kTempoLimiteMs / 1000);
    sessao.Definir(CURLOPT_ACCEPTTIMEOUT_MS, kTempoLimiteMs);
    // The response time-out does not watch the data connection: less than one byte a second
    // for five seconds ends a stalled transfer.
    sessao.Definir(CURLOPT_LOW_SPEED_LIMIT, 1L);
    sessao.Definir(CURLOPT_LOW_SPEED_TIME, kTempoLimiteMs / 1000);
    return "ftp://" + *host + ":" + std::to_string(*porta) + "/";
}

struct LiberarLista {
    void operator()(curl_slist* lista) const { curl_slist_free_all(lista); }
};
using Comandos = std::unique_ptr<curl_slist, LiberarLista>;

Comandos ListaComandos(std::initializer_list<std::string> comandos) {
    curl_slist* lista = nullptr;
    for (const std::string& comando : comandos) {
        curl_slist* nova = curl_slist_append(lista, comando.c_str());
        if (!nova) {
            curl_slist_free_all(lista);
            throw std::bad_alloc();
        }
        lista = nova;
    }
    return Comandos(lista);
}

// One login, several commands: the store, the size check and the rename share the connection.
class EnvioArquivo {
  public:
    EnvioArquivo(const Configuracoes& cfg, const fs::path& local, std::uintmax_t tamanho)
        : local_(local), tamanho_(tamanho), base_(Preparar(sessao_, cfg)) {
        // In the login folder: no CWD, no folders created.
        sessao_.Definir(CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
        sessao_.Definir(CURLOPT_FTP_CREATE_MISSING_DIRS,
                        static_cast<long>(CURLFTP_CREATE_DIR_NONE));
        sessao_.Definir(CURLOPT_TRANSFERTEXT, 0L);
        sessao_.Definir(CURLOPT_HEADERFUNCTION, &Descartar);
        sessao_.Definir(CURLOPT_WRITEFUNCTION, &Descartar);
    }

    // STOR in binary, replacing, never appending.
    Esperado<> Armazenar(std::string_view nome) {
        std::error_code erroAbertura;
        plataforma::Arquivo arquivo =
            plataforma::Abrir(local_, plataforma::Modo::Leitura, erroAbertura);
        if (!arquivo.Aberto())
            return Falha{std::string("Não foi possível abrir o arquivo "_cp) +
                         Aspas(TextoCaminho(local_))};
        Url(nome);
        sessao_.Definir(CURLOPT_NOBODY, 0L);
        sessao_.Definir(CURLOPT_APPEND, 0L);
        sessao_.Definir(CURLOPT_UPLOAD, 1L);
        sessao_.Definir(CURLOPT_READFUNCTION, &LerArquivo);
        sessao_.Definir(CURLOPT_READDATA, static_cast<void*>(&arquivo));
        // With the size known, libcurl fails an upload that ended short.
        sessao_.Definir(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(tamanho_));
        Vigia vigia;
        vigia.total = static_cast<curl_off_t>(tamanho_);
        sessao_.Definir(CURLOPT_XFERINFOFUNCTION, &Vigiar);
        sessao_.Definir(CURLOPT_XFERINFODATA, static_cast<void*>(&vigia));
        sessao_.Definir(CURLOPT_NOPROGRESS, 0L);
        auto erro = sessao_.Executar();
        sessao_.Definir(CURLOPT_UPLOAD, 0L);
        sessao_.Definir(CURLOPT_NOPROGRESS, 1L);
        sessao_.Definir(CURLOPT_READDATA, static_cast<void*>(nullptr));
        if (!erro && vigia.parou)
            return Falha{std::string("A transferência parou: nada foi enviado em 5 segundos"_cp)};
        return erro;
    }

    // SIZE of the stored file against the local size: a server that lost bytes (a full disk, a
    // proxy that cut the data connection short) must not leave a short file published. A server
    // that does not answer SIZE cannot be checked and is taken at its word.
    Esperado<> ConferirTamanho(std::string_view nome) {
        Url(nome);
        sessao_.Definir(CURLOPT_NOBODY, 1L);
        if (Esperado<> erro = sessao_.Executar(); !erro) return erro;
        curl_off_t remoto = -1;
        if (curl_easy_getinfo(sessao_.Handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &remoto) !=
                CURLE_OK ||
            remoto < 0)
            return {};
        if (static_cast<std::uintmax_t>(remoto) == tamanho_) return {};
        return Falha{std::string("O servidor FTP tem "_cp) + std::to_string(remoto) +
                     " bytes do arquivo " + Aspas(TextoLegivel(nome)) + ", enviado com " +
                     std::to_string(tamanho_) + " bytes"};
    }

    // Commands sent after login, with no transfer: RNFR/RNTO, DELE.
    Esperado<> Comandar(std::initializer_list<std::string> comandos) {
        const Comandos lista = ListaComandos(comandos);
        sessao_.Definir(CURLOPT_URL, base_.c_str());
        sessao_.Definir(CURLOPT_NOBODY, 1L);
        sessao_.Definir(CURLOPT_QUOTE, lista.get());
        auto erro = sessao_.Executar();
        sessao_.Definir(CURLOPT_QUOTE, static_cast<curl_slist*>(nullptr));
        return erro;
    }

    // The server answered a command with a refusal, on a connection that still works.
    bool Recusado() const { return sessao_.Codigo() == CURLE_QUOTE_ERROR; }

  private:
    void Url(std::string_view nome) {
        std::unique_ptr<char, decltype(&curl_free)> escapado(
            curl_easy_escape(sessao_.Handle(), nome.data(), static_cast<int>(nome.size())),
            &curl_free);
        if (!escapado) throw std::bad_alloc();
        const std::string url = base_ + escapado.get();
        sessao_.Definir(CURLOPT_URL, url.c_str());
    }

    SessaoCurl sessao_;
    fs::path local_;
    std::uintmax_t tamanho_;
    std::string base_;
};

// Stores under the final name, then checks the size.
Esperado<> EnviarDireto(EnvioArquivo& envio, std::string_view nome) {
    if (Esperado<> erro = envio.Armazenar(nome); !erro) return erro;
    return envio.ConferirTamanho(nome);
}

Esperado<> Enviar(const Configuracoes& cfg, const fs::path& local, std::string_view nomeRemoto,
                  bool& renomearRecusado) {
    try {
        if (Esperado<> nome = VerificarNomeRemoto(nomeRemoto); !nome) return nome;
        std::error_code ec;
        const auto tamanho = fs::file_size(local, ec);
        if (ec)
            return Falha{std::string("Não foi possível abrir o arquivo "_cp) +
                         Aspas(TextoCaminho(local))};

        EnvioArquivo envio(cfg, local, tamanho);
        if (!cfg.ftpNomeTemporario || renomearRecusado) return EnviarDireto(envio, nomeRemoto);

        const std::string temporario = NomeTemporarioFtp(nomeRemoto);
        if (Esperado<> erro = envio.Armazenar(temporario); !erro) return erro;
        if (Esperado<> erro = envio.ConferirTamanho(temporario); !erro) {
            (void)envio.Comandar({"DELE " + temporario});  // best effort: nobody reads that name
            return erro;
        }
        Esperado<> renomeado =
            envio.Comandar({"RNFR " + temporario, "RNTO " + std::string(nomeRemoto)});
        if (renomeado || !envio.Recusado()) return renomeado;
        // Some servers (IIS among them) refuse to rename over an existing file: the file goes
        // under its final name as it did before, and the temporary copy is removed.
        renomearRecusado = true;
        if (Esperado<> erro = EnviarDireto(envio, nomeRemoto); !erro) return erro;
        (void)envio.Comandar({"DELE " + temporario});
        return {};
    } catch (const std::exception& e) {
        return Falha{e.what()};
    }
}

}  // namespace

Esperado<> VerificarNomeRemoto(std::string_view nome) {
    bool valido = !nome.empty() && nome != "." && nome != "..";
    for (const char c : nome)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32 || c == 127) valido = false;
    if (valido) return {};
    return Falha{std::string("Nome de arquivo remoto inválido: "_cp) + Aspas(TextoLegivel(nome))};
}

std::string NomeTemporarioFtp(std::string_view nomeRemoto) {
    return "." + std::string(nomeRemoto) + ".parcial";
}

Esperado<> EnviarArquivoFTP(const Configuracoes& cfg, const fs::path& local,
                            std::string_view nomeRemoto, EnviosFtp& envios) {
    if (!envios.transferenciaOk) return Falha{"Um envio anterior desta transferência falhou"_cp};
    Esperado<> enviado = Enviar(cfg, local, nomeRemoto, envios.renomearRecusado);
    envios.transferenciaOk = enviado.Ok();
    return enviado;
}

Esperado<> TestarConexaoFTP(const Configuracoes& cfg) {
    try {
        SessaoCurl sessao;
        const std::string url = Preparar(sessao, cfg);
        sessao.Definir(CURLOPT_URL, url.c_str());
        // The login folder without a body: log in, nothing listed or transferred, then QUIT.
        sessao.Definir(CURLOPT_NOBODY, 1L);
        return sessao.Executar();
    } catch (const std::exception& e) {
        return Falha{e.what()};
    }
}

std::string_view TextoTesteFtp(bool conectou) {
    return conectou ? "Conexão efetuada com sucesso."_cp : "Não foi possível conectar ao FTP."_cp;
}

}  // namespace tracora
