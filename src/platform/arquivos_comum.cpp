// The parts of the file functions that are the same on every system, built on the system's own.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <utility>

#include "common/texto.h"
#include "platform/arquivos.h"
#include "platform/interno.h"

namespace tracora::plataforma {

namespace fs = std::filesystem;

// The handle in sistema_ has one owner at a time: moving or closing leaves kFechado behind, so no
// handle is closed twice. An error from this close is lost; a writer that must know of a late
// write error calls Fechar first.
Arquivo::~Arquivo() {
    if (Aberto()) interno::FecharSistema(sistema_);
}

Arquivo::Arquivo(Arquivo&& outro) noexcept : sistema_(std::exchange(outro.sistema_, kFechado)) {}

Arquivo& Arquivo::operator=(Arquivo&& outro) noexcept {
    // Without this test, a self-move would close the handle and then store it again as if it were
    // open.
    if (this != &outro) {
        if (Aberto()) interno::FecharSistema(sistema_);
        sistema_ = std::exchange(outro.sistema_, kFechado);
    }
    return *this;
}

std::error_code Arquivo::Fechar() {
    if (!Aberto()) return {};
    // The object counts as closed before the system is asked, so even a failed close is not
    // repeated by the destructor.
    return interno::FecharSistema(std::exchange(sistema_, kFechado));
}

Mapa::~Mapa() {
    if (dados_) interno::DesfazerMapa(dados_, tamanho_);
}

Mapa::Mapa(Mapa&& outro) noexcept
    : dados_(std::exchange(outro.dados_, nullptr)), tamanho_(std::exchange(outro.tamanho_, 0)) {}

Mapa& Mapa::operator=(Mapa&& outro) noexcept {
    if (this != &outro) {
        if (dados_) interno::DesfazerMapa(dados_, tamanho_);
        dados_ = std::exchange(outro.dados_, nullptr);
        tamanho_ = std::exchange(outro.tamanho_, 0);
    }
    return *this;
}

// For "a.ini" in process 42, the first call gives ".a.ini.42.0.", eight hex digits and
// kSufixoTemporario. The counter separates calls within one process; the leading dot and the
// suffix are what RemoverSubstitutosAbandonados looks for.
std::string interno::NomeTemporario(const fs::path& destino) {
    static std::atomic<unsigned> contador{0};
    thread_local std::mt19937_64 gerador{std::random_device{}()};
    char sufixo[48];
    const int n = std::snprintf(
        sufixo, sizeof sufixo, ".%lu.%u.%08llx%s", IdProcesso(), contador.fetch_add(1),
        static_cast<unsigned long long>(gerador() & 0xffffffffULL), kSufixoTemporario);
    // At most 200 bytes of the destination's name, so that the whole stays within the 255 bytes
    // of a file name even when the destination's own name is that long.
    return "." + destino.filename().string().substr(0, 200) +
           std::string(sufixo, static_cast<std::size_t>(n));
}

std::size_t LerTudo(const Arquivo& arquivo, void* destino, std::size_t tamanho,
                    std::error_code& erro) {
    // One request asks for at most 1 GiB, so 2.5 GiB takes at least three reads.
    constexpr std::size_t kBloco = std::size_t{1} << 30;
    auto* bytes = static_cast<char*>(destino);
    std::size_t lidos = 0;
    erro.clear();
    while (lidos < tamanho) {
        const std::size_t n = Ler(arquivo, bytes + lidos, std::min(tamanho - lidos, kBloco), erro);
        // A short read is not the end of the file, only a count of 0 is; the loop therefore goes
        // on after a partial read.
        if (erro || n == 0) break;
        lidos += n;
    }
    return lidos;
}

fs::path CriarPastaTemporaria(std::string_view prefixo) {
    const fs::path base = fs::temp_directory_path();
    std::mt19937_64 gerador{std::random_device{}()};
    std::error_code erro;
    for (int tentativa = 0; tentativa < 100; ++tentativa) {
        char sufixo[24];
        std::snprintf(sufixo, sizeof sufixo, "%016llx", static_cast<unsigned long long>(gerador()));
        const fs::path pasta = base / (std::string(prefixo) + sufixo);
        // create_directory tells a folder that was there already from one it made.
        if (fs::create_directory(pasta, erro)) {
            fs::permissions(pasta, fs::perms::owner_all, erro);
            return pasta;
        }
        // False without an error means the name is taken, and another random one is tried; a real
        // error would only repeat.
        if (erro) break;
    }
    throw fs::filesystem_error(std::string("não foi possível criar uma pasta temporária"_cp), base,
                               erro);
}

void RemoverSubstitutosAbandonados(const fs::path& pasta) {
    std::error_code ec;
    for (fs::directory_iterator i(pasta, ec), fim; !ec && i != fim; i.increment(ec)) {
        const std::string nome = i->path().filename().string();
        // Kept apart from ec, which ends the loop: a file that cannot be removed does not stop the
        // scan.
        std::error_code ignorado;
        if (nome.starts_with('.') && nome.ends_with(interno::kSufixoTemporario) &&
            i->is_regular_file(ignorado))
            fs::remove(i->path(), ignorado);
    }
}

void SubstituirArquivo(const fs::path& caminho, std::string_view bytes) {
    ArquivoSubstituto arquivo(caminho);
    // If this throws, Concluir is not reached and the old file stays as it was.
    arquivo.Escrever(bytes);
    arquivo.Concluir();
}

}  // namespace tracora::plataforma
