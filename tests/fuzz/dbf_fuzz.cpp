// libFuzzer target of the dBase III reader.
//
// The input is a table file, optionally followed by the marker below and the bytes of its memo
// file. Both are opened in memory, through the same header, field and memo code as a table read
// from disk (only the file reading differs), and the values of the first and last visible rows
// are then read.
// An ErroTabela is the expected answer to a bad table; any other exception, a crash or a
// sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "aduvix/tabela_dbf.h"

namespace {

constexpr std::string_view kMarcaDbt = "\n#DBT#\n";

// Exceptions are slow under the sanitizers, and a damaged table throws the same error on every
// row: past a few errors of one reading, that reading is left out, and past a few more errors in
// all, the input is done with.
struct Orcamento {
    int restante;
};
Orcamento gTotal{0};  // for the input being read

// An ErroTabela is the expected answer to a bad value.
template <class Leitura>
void Tentar(Orcamento& erros, Leitura&& ler) {
    if (erros.restante <= 0 || gTotal.restante <= 0) return;
    try {
        ler();
    } catch (const tracora::ErroTabela&) {
        --erros.restante;
        --gTotal.restante;
    }
}

// The first and the last few of `n` positions: the reading code is the same for every row and
// every field, and what differs lies at the ends (the first row, the last bytes of the file, the
// last field of a record). A table of a thousand empty fields and thousands of one-byte rows would
// otherwise cost millions of reads for one input.
std::vector<std::size_t> Pontas(std::size_t n, std::size_t cada) {
    std::vector<std::size_t> v;
    for (std::size_t i = 0; i < n; ++i) {
        if (i == cada && n > 2 * cada) i = n - cada;
        v.push_back(i);
    }
    return v;
}

// Each value is read the ways the program reads its kind (asking for a date from every field
// would throw on nearly every cell). Fields of other kinds are also read in the other ways on
// the first visible row, until a few of those readings have failed.
void LerTudo(const tracora::TabelaDbf& t) {
    const std::vector<std::size_t> campos = Pontas(t.Campos().size(), 16);
    for (const std::size_t c : campos) (void)t.Campo(t.Campos()[c].nome);
    struct Erros {
        Orcamento texto{2}, data{2}, numero{2}, inteiro{2};
    };
    std::vector<Erros> erros(t.Campos().size());
    Orcamento outras{8};
    gTotal = {24};
    bool primeira = true;
    for (const std::size_t v : Pontas(t.LinhasVisiveis().size(), 4)) {
        const std::uint32_t linha = t.LinhasVisiveis()[v];
        (void)t.Excluida(linha);
        for (const std::size_t c : campos) {
            const char tipo = t.Campos()[c].tipo;
            Erros& e = erros[c];
            (void)t.Bruto(linha, c);
            Tentar(e.texto, [&] { (void)t.LerTexto(linha, c); });
            if (tipo == 'D') Tentar(e.data, [&] { (void)t.LerData(linha, c); });
            if (tipo == 'N' || tipo == 'F') {
                Tentar(e.numero, [&] { (void)t.LerNumero(linha, c); });
                Tentar(e.inteiro, [&] { (void)t.LerInteiro(linha, c); });
            }
            if (!primeira) continue;
            if (tipo != 'D') Tentar(outras, [&] { (void)t.LerData(linha, c); });
            if (tipo != 'N' && tipo != 'F') {
                Tentar(outras, [&] { (void)t.LerNumero(linha, c); });
                Tentar(outras, [&] { (void)t.LerInteiro(linha, c); });
            }
            if (tipo != 'M') Tentar(outras, [&] { (void)t.LerMemo(linha, c); });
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
