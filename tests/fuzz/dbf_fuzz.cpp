// libFuzzer target of the dBase III reader.
//
// The input is a table file, optionally followed by the marker below and the bytes of its memo
// file. Both are written to a temporary folder and opened by path, so the fuzzer goes through the
// same opening code as the program (memo file lookup, mapping of empty files). Every value of every
// visible row is then read. An ErroTabela is the expected answer to a bad table; any
// other exception, a crash or a sanitizer report is a finding.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "aduvix/dbf_table.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMarcaDbt = "\n#DBT#\n";

const fs::path& Pasta() {
    static const fs::path pasta = [] {
        std::string modelo = (fs::temp_directory_path() / "tracora-fuzz-XXXXXX").string();
        if (!mkdtemp(modelo.data())) std::abort();
        return fs::path(modelo);
    }();
    return pasta;
}

void Gravar(const fs::path& caminho, std::string_view bytes) {
    const int fd = open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n <= 0) std::abort();
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    close(fd);
}

// An ErroTabela is the expected answer to a bad value.
template <class Leitura>
void Tentar(Leitura&& ler) {
    try {
        ler();
    } catch (const tracora::ErroTabela&) {
    }
}

// Each value is read the ways the program reads its kind (exceptions are slow under the
// sanitizers; asking for a date from every field would throw on nearly every cell). A field of
// another kind is still read once in the other ways, on the first visible row.
void LerTudo(const tracora::TabelaDbf& t) {
    for (const tracora::CampoDbf& c : t.Campos()) (void)t.Campo(c.nome);
    bool primeira = true;
    for (const std::uint32_t linha : t.LinhasVisiveis()) {
        (void)t.Excluida(linha);
        for (std::size_t c = 0; c < t.Campos().size(); ++c) {
            const char tipo = t.Campos()[c].tipo;
            (void)t.Bruto(linha, c);
            Tentar([&] { (void)t.LerTexto(linha, c); });
            if (primeira || tipo == 'D') Tentar([&] { (void)t.LerData(linha, c); });
            if (primeira || tipo == 'N' || tipo == 'F') {
                Tentar([&] { (void)t.LerNumero(linha, c); });
                Tentar([&] { (void)t.LerInteiro(linha, c); });
            }
            if (primeira) Tentar([&] { (void)t.LerMemo(linha, c); });
        }
        primeira = false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string_view entrada(reinterpret_cast<const char*>(dados), tamanho);
    const std::size_t marca = entrada.find(kMarcaDbt);
    const fs::path dbf = Pasta() / "TABELA.DBF", dbt = Pasta() / "TABELA.DBT";
    Gravar(dbf, entrada.substr(0, marca));
    if (marca == std::string_view::npos)
        unlink(dbt.c_str());
    else
        Gravar(dbt, entrada.substr(marca + kMarcaDbt.size()));
    try {
        LerTudo(tracora::TabelaDbf::Abrir(dbf));
    } catch (const tracora::ErroTabela&) {
    }
    return 0;
}
