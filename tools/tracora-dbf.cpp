// tracora-dbf FILE.DBF: dumps a dBase III table as JSON Lines, for support and for checking the
// reader against other implementations.
//
// The first line gives the fields and the row counts:
//   {"fields":[{"name":..,"type":..,"length":..,"decimals":..},...],"visible":N,"deleted":M}
// then one object per visible row in file order, field name to the stored text (memo fields: the
// memo's text), bytes decoded as Windows-1252. A name that the table repeats is repeated as a
// key. Exit 0, or 1 with the error's text on stderr. Only a regular file is read: a FIFO or a
// device named by mistake is refused at once, never opened and waited on.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "aduvix/tabela_dbf.h"
#include "common/texto.h"
#include "platform/plataforma.h"

namespace {

using tracora::ParaUtf8;

// A JSON string of Windows-1252 bytes.
void Json(std::string& saida, std::string_view cp1252) {
    static constexpr char kHex[] = "0123456789abcdef";
    saida += '"';
    for (const char c : ParaUtf8(cp1252)) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                saida += "\\\"";
                break;
            case '\\':
                saida += "\\\\";
                break;
            case '\n':
                saida += "\\n";
                break;
            case '\r':
                saida += "\\r";
                break;
            case '\t':
                saida += "\\t";
                break;
            default:
                if (u < 0x20) {
                    saida += "\\u00";
                    saida += kHex[u >> 4];
                    saida += kHex[u & 15];
                } else {
                    saida += c;
                }
        }
    }
    saida += '"';
}

void Escrever(std::string& saida) {
    std::fwrite(saida.data(), 1, saida.size(), stdout);
    saida.clear();
}

void Despejar(const tracora::TabelaDbf& tabela) {
    const auto& campos = tabela.Campos();
    const auto& visiveis = tabela.LinhasVisiveis();
    std::string saida = "{\"fields\":[";
    for (std::size_t i = 0; i < campos.size(); ++i) {
        if (i) saida += ',';
        saida += "{\"name\":";
        Json(saida, campos[i].nome);
        saida += ",\"type\":";
        Json(saida, std::string_view(&campos[i].tipo, 1));
        saida += ",\"length\":" + std::to_string(campos[i].tamanho);
        saida += ",\"decimals\":" + std::to_string(campos[i].decimais) + '}';
    }
    saida += "],\"visible\":" + std::to_string(visiveis.size());
    saida += ",\"deleted\":" + std::to_string(tabela.TotalLinhas() - visiveis.size()) + "}\n";

    for (const std::uint32_t linha : visiveis) {
        saida += '{';
        for (std::size_t i = 0; i < campos.size(); ++i) {
            if (i) saida += ',';
            Json(saida, campos[i].nome);
            saida += ':';
            if (campos[i].tipo == 'M')
                Json(saida, tabela.LerMemo(linha, i));
            else
                Json(saida, tabela.Bruto(linha, i));
        }
        saida += "}\n";
        if (saida.size() > (1u << 20)) Escrever(saida);
    }
    Escrever(saida);
}

}  // namespace

int main(int argc, char** argv) {
    tracora::plataforma::SaidaBinaria();
    if (argc != 2) {
        std::fprintf(stderr, "uso: tracora-dbf ARQUIVO.DBF\n");
        return 1;
    }
    try {
        Despejar(tracora::TabelaDbf::Abrir(argv[1]));
    } catch (const std::exception& e) {
        // A memo error can come after rows were printed: stdout is flushed first, so the two
        // streams stay in order on a terminal.
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", ParaUtf8(tracora::TextoErro(e)).c_str());
        return 1;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "erro ao escrever a saída\n");
        return 1;
    }
    return 0;
}
