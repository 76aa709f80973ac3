#include "mail/arquivador.h"

#include <algorithm>

#include "platform/plataforma.h"

namespace tracora {

namespace fs = std::filesystem;

namespace {

struct Candidato {
    const char* nome;
    TipoArquivador tipo;
};

// RAR first, as the support desk unpacks with it: the console "rar", then WinRAR's own window
// program, which takes the same commands; Debian's 7-Zip installs "7zz", others "7z".
constexpr Candidato kCandidatos[] = {{"rar", TipoArquivador::Rar},
                                     {"winrar", TipoArquivador::Rar},
                                     {"7z", TipoArquivador::SeteZip},
                                     {"7zz", TipoArquivador::SeteZip}};

}  // namespace

std::string CaminhoBuscaSistema() {
    return plataforma::CaminhoBuscaSistema();
}

std::optional<Arquivador> LocalizarArquivador(std::string_view caminhoBusca) {
    for (const Candidato& c : kCandidatos) {
        std::size_t inicio = 0;
        while (inicio <= caminhoBusca.size()) {
            const std::size_t fim = std::min(
                caminhoBusca.find(plataforma::SeparadorBusca(), inicio), caminhoBusca.size());
            const fs::path pasta(caminhoBusca.substr(inicio, fim - inicio));
            inicio = fim + 1;
            if (pasta.empty() || !pasta.is_absolute()) continue;
            const fs::path programa = pasta / plataforma::NomePrograma(c.nome);
            if (plataforma::Executavel(programa)) return Arquivador{programa, c.tipo};
        }
    }
    return std::nullopt;
}

std::vector<std::string> ArgumentosCompactar(const Arquivador& arquivador, const fs::path& arquivo,
                                             const std::vector<fs::path>& arquivos) {
    std::vector<std::string> args = {"a"};
    if (arquivador.tipo == TipoArquivador::Rar) {
        args.push_back("-ep");  // bare names, without the folders
    } else {
        // 7-Zip stores bare names for absolute paths already. The format is named rather than
        // left to the extension; -spd: no wildcards.
        args.insert(args.end(), {"-t7z", "-spd"});
    }
    args.push_back(arquivo.string());
    for (const fs::path& a : arquivos) args.push_back(a.string());
    return args;
}

bool ExecutarEAguardar(const fs::path& programa, const std::vector<std::string>& argumentos,
                       std::stop_token parada) {
    // The archiver's own folder is its current folder.
    return plataforma::ExecutarEAguardar(programa, argumentos, programa.parent_path(), parada).Ok();
}

}  // namespace tracora
