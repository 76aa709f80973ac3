/*
 * Finds the 7-Zip program, links it into a folder of its own, and reads archive listings through
 * it. ListarArquivo runs the program found by ProgramaSeteZip in a shell and picks the type and
 * entry names out of its technical listing.
 */
#include "support/seven_zip.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace tracora::teste {

namespace fs = std::filesystem;

namespace {

// Quotes a text for the shell. A single quote closes the string, adds an escaped quote and reopens
// it: it's becomes 'it'\''s'.
std::string EntreAspas(const std::string& texto) {
    std::string saida = "'";
    for (const char c : texto) saida += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return saida + "'";
}

}  // namespace

fs::path ProgramaSeteZip() {
    const char* path = std::getenv("PATH");
    std::vector<std::string> pastas;
    std::istringstream lista(path ? path : "/usr/bin:/bin");
    for (std::string pasta; std::getline(lista, pasta, ':');)
        if (!pasta.empty()) pastas.push_back(pasta);
    // The name is the outer loop, so a "7z" in the last folder is preferred to a "7zz" in the
    // first.
    for (const char* nome : {"7z", "7zz"})
        for (const std::string& pasta : pastas) {
            const fs::path candidato = fs::path(pasta) / nome;
            if (::access(candidato.c_str(), X_OK) == 0) return candidato;
        }
    std::fprintf(stderr, "7-Zip (7z or 7zz) is not installed: run scripts/setup.sh\n");
    std::abort();
}

fs::path PastaComSeteZip(const fs::path& pasta) {
    fs::create_directories(pasta);
    // An existing link is kept, so the function can be called again on the same folder.
    if (!fs::is_symlink(pasta / "7z")) fs::create_symlink(ProgramaSeteZip(), pasta / "7z");
    return pasta;
}

ListagemArquivo ListarArquivo(const fs::path& arquivo) {
    const std::string comando = EntreAspas(ProgramaSeteZip().string()) + " l -slt " +
                                EntreAspas(arquivo.string()) + " 2>&1";
    std::FILE* saida = ::popen(comando.c_str(), "r");
    if (!saida) throw std::runtime_error("cannot run 7-Zip");
    std::string texto;
    char bloco[4096];
    for (std::size_t n; (n = std::fread(bloco, 1, sizeof bloco, saida)) > 0;)
        texto.append(bloco, n);
    // A nonzero status throws with the program's own output, which includes its errors because
    // stderr was joined to stdout.
    if (::pclose(saida) != 0)
        throw std::runtime_error("7-Zip cannot list " + arquivo.string() + ":\n" + texto);

    // The archive's own properties come before the line of dashes, one block per entry after it.
    ListagemArquivo conteudo;
    std::istringstream linhas(texto);
    // The archive has a "Path = " line of its own before the dashes, and this flag keeps it out of
    // the names. "Type = " is taken only before them. Both prefixes are 7 characters long, so
    // "Type = 7z" yields "7z".
    bool entradas = false;
    for (std::string linha; std::getline(linhas, linha);) {
        if (linha == "----------")
            entradas = true;
        else if (!entradas && linha.starts_with("Type = "))
            conteudo.tipo = linha.substr(7);
        else if (entradas && linha.starts_with("Path = "))
            conteudo.nomes.push_back(linha.substr(7));
    }
    return conteudo;
}

}  // namespace tracora::teste
