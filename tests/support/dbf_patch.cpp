/*
 * Changes rows of a dBase table directly in its file. Linhas finds the rows with the project's
 * reader and turns them into byte offsets, and Escrever overwrites bytes at such an offset. Each
 * change replaces bytes by as many others, so offsets collected before the first write stay valid
 * for the later ones.
 */
#include "support/dbf_patch.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "aduvix/tabela_dbf.h"
#include "common/texto.h"

namespace tracora::teste {

namespace {

// Byte offsets of the rows that match, read with the project's reader; the header's length and
// record length come from the file itself.
std::vector<std::uint64_t> Linhas(const std::filesystem::path& dbf, std::string_view campo,
                                  std::string_view valor, bool todas) {
    const TabelaDbf t = TabelaDbf::Abrir(dbf);
    std::ifstream f(dbf, std::ios::binary);
    unsigned char h[12];
    f.read(reinterpret_cast<char*>(h), sizeof h);
    // Both lengths are 16-bit numbers with the low byte first: bytes 0x61 0x01 give 97 + 256 =
    // 353.
    const std::uint64_t cabecalho = h[8] | (h[9] << 8), registro = h[10] | (h[11] << 8);
    const std::size_t c = t.CampoObrigatorio(campo);
    std::vector<std::uint64_t> linhas;
    for (const std::uint32_t l : t.LinhasVisiveis()) {
        if (Aparar(t.Bruto(l, c)) != valor) continue;
        // Rows count from zero: with a header of 353 bytes and records of 50, row 2 starts at 353
        // + 100 = 453.
        linhas.push_back(cabecalho + l * registro);
        if (!todas) break;
    }
    return linhas;
}

void Escrever(const std::filesystem::path& dbf, std::uint64_t onde, std::string_view bytes) {
    // Opening for input as well keeps the existing content; output alone would empty the file.
    std::fstream f(dbf, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(onde));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot patch " + dbf.string());
}

}  // namespace

int ExcluirLinhas(const std::filesystem::path& dbf, std::string_view campo,
                  std::string_view valor) {
    const auto linhas = Linhas(dbf, campo, valor, true);
    // An asterisk in a record's first byte is the dBase mark for a deleted row; the row's data
    // stays.
    for (const std::uint64_t l : linhas) Escrever(dbf, l, "*");
    return static_cast<int>(linhas.size());
}

bool SobrescreverCampo(const std::filesystem::path& dbf, std::string_view chave,
                       std::string_view valor, std::string_view campo, std::string_view bytes) {
    const auto linhas = Linhas(dbf, chave, valor, false);
    if (linhas.empty()) return false;
    const TabelaDbf t = TabelaDbf::Abrir(dbf);
    const CampoDbf& c = t.Campos()[t.CampoObrigatorio(campo)];
    // Cut or padded to the exact width, so the neighbouring fields stay untouched: in a field of
    // 5, "AB" is written with three blanks after it.
    std::string novo(bytes.substr(0, c.tamanho));
    novo.resize(c.tamanho, ' ');
    Escrever(dbf, linhas.front() + c.deslocamento, novo);
    return true;
}

}  // namespace tracora::teste
