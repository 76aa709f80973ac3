// libFuzzer target of the dBase III reader.
//
// The input is a table file, optionally followed by the marker below and the bytes of its memo
// file. Both are opened in memory, through the same header, field and memo code as a table read
// from disk (only the file reading differs), and every value of every visible row is then read.
// An ErroTabela is the expected answer to a bad table; any other exception, a crash or a
// sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "aduvix/dbf_table.h"

namespace {

constexpr std::string_view kMarcaDbt = "\n#DBT#\n";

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
    std::optional<std::string_view> dbt;
    if (marca != std::string_view::npos) dbt = entrada.substr(marca + kMarcaDbt.size());
    try {
        LerTudo(tracora::TabelaDbf::DeMemoria("TABELA.DBF", entrada.substr(0, marca), dbt));
    } catch (const tracora::ErroTabela&) {
    }
    return 0;
}
