/*
 * Starts ftp_server.py as a separate process, with the test's options turned into command-line
 * arguments, and reads back the events file named in them.
 */
#include "support/ftp_server.h"

#include <sstream>

namespace tracora::teste {

ServidorFtp::ServidorFtp(const OpcoesFtp& opcoes) : raiz_(pasta_ / "raiz") {
    std::filesystem::create_directories(raiz_);
    std::vector<std::string> args = {
        "--root",        raiz_.string(),
        "--events",      (pasta_ / "eventos").string(),
        "--data",        opcoes.dados,
        "--throttle",    std::to_string(opcoes.limiteLeitura),
        "--rename-over", opcoes.recusarRenomearSobre ? "refuse" : "allow"};
    for (const auto& u : opcoes.usuarios) args.insert(args.end(), {"--user", u});
    if (opcoes.tls)
        args.insert(args.end(),
                    {"--cert", opcoes.tls->first.string(), "--key", opcoes.tls->second.string()});
    // Started last, once the root folder exists and the arguments are complete.
    processo_.emplace("ftp_server.py", args, pasta_ / "servidor.log");
}

// Reads the file again on each call, so a later call also returns events written since the
// previous one.
std::vector<std::string> ServidorFtp::Eventos() const {
    std::istringstream texto(LerArquivo(pasta_ / "eventos"));
    std::vector<std::string> linhas;
    for (std::string linha; std::getline(texto, linha);) linhas.push_back(linha);
    return linhas;
}

}  // namespace tracora::teste
