// The least that copying the tables into memory and into working copies costs on this machine,
// for the whole-process benchmark: every file read once into memory (large blocks, reserved the
// way a transfer reserves its tables) in 16 MiB stretches, while a second thread writes each copy
// from the same bytes. Nothing is parsed. What a transfer takes beyond this goes to its start, the
// control panel, the tables' opening and indexes, and every client's tracking file.
//
// Usage: bench_copia_minima DESTINATION FILE...   prints the seconds taken; exit 1 on an error
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/arquivos.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTrecho = std::size_t{16} << 20;

struct Arquivo {
    fs::path origem, destino;
    std::size_t tamanho = 0;
    std::unique_ptr<char, tracora::plataforma::LiberarMemoria> bytes;
    std::size_t lidos = 0;  // guarded by the copy's mutex
};

using Fechar = decltype([](std::FILE* f) { std::fclose(f); });
using ArquivoC = std::unique_ptr<std::FILE, Fechar>;

ArquivoC AbrirSemBuffer(const fs::path& caminho, const char* modo) {
    ArquivoC f(std::fopen(caminho.string().c_str(), modo));
    if (!f) throw std::runtime_error("cannot open " + caminho.string());
    std::setvbuf(f.get(), nullptr, _IONBF, 0);  // each call is one system call, as in a transfer
    return f;
}

class Copia {
  public:
    explicit Copia(std::vector<Arquivo>& arquivos) : arquivos_(arquivos) {}

    void Executar() {
        std::jthread gravador([this] { Gravar(); });
        try {
            Ler();
        } catch (...) {
            Parar();  // the writer waits for stretches that will never come
            throw;
        }
        gravador.join();
        if (!erro_.empty()) throw std::runtime_error(erro_);
    }

  private:
    void Ler() {
        for (Arquivo& a : arquivos_) {
            const ArquivoC f = AbrirSemBuffer(a.origem, "rb");
            for (std::size_t feito = 0; feito < a.tamanho;) {
                const std::size_t n = std::min(kTrecho, a.tamanho - feito);
                if (std::fread(a.bytes.get() + feito, 1, n, f.get()) != n)
                    throw std::runtime_error("cannot read " + a.origem.string());
                feito += n;
                const std::lock_guard trava(mutex_);
                a.lidos = feito;
                mudou_.notify_one();
            }
        }
    }

    void Parar() {
        const std::lock_guard trava(mutex_);
        parar_ = true;
        mudou_.notify_one();
    }

    void Gravar() {
        try {
            GravarTodos();
        } catch (const std::exception& erro) {
            erro_ = erro.what();
        }
    }

    void GravarTodos() {
        for (Arquivo& a : arquivos_) {
            const ArquivoC f = AbrirSemBuffer(a.destino, "wb");
            for (std::size_t gravados = 0; gravados < a.tamanho;) {
                std::size_t lidos;
                {
                    std::unique_lock trava(mutex_);
                    mudou_.wait(trava, [&] { return parar_ || a.lidos > gravados; });
                    if (parar_) return;
                    lidos = a.lidos;
                }
                const std::size_t n = lidos - gravados;
                if (std::fwrite(a.bytes.get() + gravados, 1, n, f.get()) != n)
                    throw std::runtime_error("cannot write " + a.destino.string());
                gravados = lidos;
            }
        }
    }

    std::vector<Arquivo>& arquivos_;
    std::mutex mutex_;
    std::condition_variable mudou_;
    bool parar_ = false;  // the reading failed
    std::string erro_;    // the writer's failure, read after it is joined
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_copia_minima DESTINATION FILE...\n");
        return 1;
    }
    try {
        const auto inicio = std::chrono::steady_clock::now();
        std::vector<Arquivo> arquivos;
        for (int i = 2; i < argc; ++i) {
            Arquivo& a = arquivos.emplace_back();
            a.origem = argv[i];
            a.destino = fs::path(argv[1]) / a.origem.filename();
            a.tamanho = static_cast<std::size_t>(fs::file_size(a.origem));
            a.bytes.reset(static_cast<char*>(
                tracora::plataforma::ReservarMemoriaGrande(std::max<std::size_t>(a.tamanho, 1))));
            if (!a.bytes) throw std::runtime_error("out of memory for " + a.origem.string());
        }
        Copia(arquivos).Executar();
        const std::chrono::duration<double> tempo = std::chrono::steady_clock::now() - inicio;
        std::printf("%.6f\n", tempo.count());
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "%s\n", erro.what());
        return 1;
    }
    return 0;
}
