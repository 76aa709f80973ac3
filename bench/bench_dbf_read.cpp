// Reads every field of every visible row of a table through Bruto, the reader's hot path, and
// reports rows/s and MB/s (1 MB = 10^6 bytes of the .DBF file), opening included.
//
// Usage: bench_dbf_read FILE.DBF [RUNS [lido|mapeado|trechos]]   (default 3 runs, the fastest
// reported)
//   lido:    the file read into memory (TabelaDbf::Abrir), as tracora-dbf opens a table and a
//            transfer holds its working copies (the default)
//   mapeado: the file mapped
//   trechos: a stretch at a time (TabelaDbf::Percorrer), as a transfer reads the tables it does
//            not keep
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "aduvix/tabela_dbf.h"
#include "platform/arquivos.h"

namespace {

using Relogio = std::chrono::steady_clock;

double Segundos(Relogio::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Every byte of a field goes into the result, eight at a time (the last word overlaps the one
// before it instead of a byte loop): a fold the compiler cannot drop.
inline std::uint64_t Dobrar(std::string_view v) {
    const char* p = v.data();
    const std::size_t n = v.size();
    std::uint64_t acc = n;
    if (n >= 8) {
        std::uint64_t w;
        for (std::size_t i = 0; i + 8 < n; i += 8) {
            std::memcpy(&w, p + i, 8);
            acc ^= w;
        }
        std::memcpy(&w, p + n - 8, 8);
        return acc + w;
    }
    if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        return acc + a + (std::uint64_t{b} << 32);
    }
    for (std::size_t i = 0; i < n; ++i) acc += static_cast<unsigned char>(p[i]) << (8 * i);
    return acc;
}

tracora::TabelaDbf Mapear(const std::filesystem::path& caminho) {
    std::error_code erro;
    const tracora::plataforma::Arquivo arquivo =
        tracora::plataforma::Abrir(caminho, tracora::plataforma::Modo::Leitura, erro);
    if (erro) throw std::system_error(erro, caminho.string());
    tracora::ConteudoArquivo c;
    c.tamanho = static_cast<std::size_t>(std::filesystem::file_size(caminho));
    c.mapa = tracora::plataforma::Mapear(arquivo, c.tamanho, erro);
    if (erro) throw std::system_error(erro, caminho.string());
    return tracora::TabelaDbf::DeConteudo(caminho, std::move(c));
}

// A megabyte: each stretch stays in the processor's cache between its read and its pass.
constexpr std::size_t kTrecho = std::size_t{1} << 20;

std::uint64_t Passar(const tracora::TabelaDbf& t) {
    std::uint64_t soma = 0;
    const std::size_t campos = t.Campos().size();
    for (const std::uint32_t linha : t.LinhasVisiveis())
        for (std::size_t c = 0; c < campos; ++c) soma += Dobrar(t.Bruto(linha, c));
    return soma;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string modo = argc == 4 ? argv[3] : "lido";
    if (argc < 2 || argc > 4 || (modo != "lido" && modo != "mapeado" && modo != "trechos")) {
        std::fprintf(stderr, "usage: bench_dbf_read FILE.DBF [RUNS [lido|mapeado|trechos]]\n");
        return 1;
    }
    const int execucoes = argc >= 3 ? std::atoi(argv[2]) : 3;
    try {
        const double bytes = static_cast<double>(std::filesystem::file_size(argv[1]));
        double melhor = 1e300, abertura = 0, passagem = 0;
        std::size_t linhas = 0, campos = 0;
        std::uint64_t soma = 0;
        for (int i = 0; i < execucoes; ++i) {
            if (modo == "trechos") {
                // Opening and pass are one here: the header comes with the first stretch.
                std::size_t visiveis = 0;
                const auto t0 = Relogio::now();
                std::uint64_t s = 0;
                tracora::TabelaDbf::Percorrer(argv[1], kTrecho, [&](const tracora::TabelaDbf& j) {
                    s += Passar(j);
                    visiveis += j.LinhasVisiveis().size();
                    campos = j.Campos().size();
                });
                const double total = Segundos(Relogio::now() - t0);
                if (total < melhor) melhor = passagem = total;
                soma = s;
                linhas = visiveis;
                continue;
            }
            const auto t0 = Relogio::now();
            const tracora::TabelaDbf t =
                modo == "lido" ? tracora::TabelaDbf::Abrir(argv[1]) : Mapear(argv[1]);
            const auto t1 = Relogio::now();
            soma = Passar(t);
            const auto t2 = Relogio::now();
            if (Segundos(t2 - t0) < melhor) {
                melhor = Segundos(t2 - t0);
                abertura = Segundos(t1 - t0);
                passagem = Segundos(t2 - t1);
            }
            linhas = t.LinhasVisiveis().size();
            campos = t.Campos().size();
        }
        std::printf("file: %s (%.1f MB, %zu visible rows, %zu fields, checksum %llu)\n", argv[1],
                    bytes / 1e6, linhas, campos, static_cast<unsigned long long>(soma));
        std::printf("open (%s): %.3f s, pass: %.3f s, total: %.3f s (best of %d)\n", modo.c_str(),
                    abertura, passagem, melhor, execucoes);
        std::printf("rows/s: %.0f\n", linhas / melhor);
        std::printf("MB/s: %.1f\n", bytes / 1e6 / melhor);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
