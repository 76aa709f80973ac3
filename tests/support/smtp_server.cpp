/*
 * Runs the Python mail server and reads back what it stored. The constructor turns the options
 * into command-line arguments and starts the script. The server and the tests then share only
 * files in the temporary folder: numbered files for each message and one event log. Each query
 * reads those files afresh.
 */
#include "support/smtp_server.h"

#include <sstream>

namespace tracora::teste {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Linhas(const std::string& texto) {
    std::istringstream entrada(texto);
    std::vector<std::string> linhas;
    for (std::string linha; std::getline(entrada, linha);) linhas.push_back(linha);
    return linhas;
}

// Turns \r and \n back into control characters, and a backslash before another character into that
// character. The four characters a\nb become three, with a line feed in the middle. A lone
// backslash at the end is kept.
std::string DesfazerEscape(const std::string& valor) {
    std::string saida;
    for (std::size_t i = 0; i < valor.size(); ++i) {
        if (valor[i] != '\\' || i + 1 == valor.size()) {
            saida += valor[i];
            continue;
        }
        const char c = valor[++i];
        saida += c == 'r' ? '\r' : c == 'n' ? '\n' : c;
    }
    return saida;
}

}  // namespace

// A missing key and an empty value both give an empty string.
std::string MensagemRecebida::Info(const std::string& chave) const {
    const auto it = info.find(chave);
    return it == info.end() ? std::string() : it->second;
}

// Values of a repeated key come back in the order they were inserted, as std::multimap guarantees.
std::vector<std::string> MensagemRecebida::Todos(const std::string& chave) const {
    std::vector<std::string> valores;
    for (auto [it, fim] = info.equal_range(chave); it != fim; ++it) valores.push_back(it->second);
    return valores;
}

ServidorSmtp::ServidorSmtp(const OpcoesSmtp& opcoes) {
    fs::create_directories(pasta_ / "mail");
    std::vector<std::string> args = {"--maildir", (pasta_ / "mail").string(), "--events",
                                     (pasta_ / "eventos").string()};
    if (opcoes.tls != TlsSmtp::Nenhum)
        args.insert(args.end(),
                    {"--tls", opcoes.tls == TlsSmtp::StartTls ? "starttls" : "implicit", "--cert",
                     opcoes.certificado.string(), "--key", opcoes.chave.string()});
    for (const auto& u : opcoes.usuarios) args.insert(args.end(), {"--user", u});
    for (const auto& r : opcoes.recusados) args.insert(args.end(), {"--refuse", r});
    // Started last, once the mail folder and arguments are ready. processo_ is declared after
    // pasta_ and so destroyed first, which ends the server before its folder is removed.
    processo_.emplace("smtp_server.py", args, pasta_ / "servidor.log");
}

std::vector<MensagemRecebida> ServidorSmtp::Mensagens() const {
    std::vector<MensagemRecebida> mensagens;
    for (int n = 1;; ++n) {
        const fs::path base = pasta_ / "mail" / std::to_string(n);
        // Messages are numbered from 1, and the first number without an .info file ends the list.
        if (!fs::exists(base.string() + ".info")) break;
        MensagemRecebida m;
        m.bruto = LerArquivo(base.string() + ".raw");
        m.corpo = LerArquivo(base.string() + ".body");
        m.anexo = LerArquivo(base.string() + ".attach");
        for (const auto& linha : Linhas(LerArquivo(base.string() + ".info"))) {
            // Splits at the first '=', so the value may contain others: "a=b=c" has key "a" and
            // value "b=c".
            const auto igual = linha.find('=');
            if (igual != std::string::npos)
                m.info.emplace(linha.substr(0, igual), DesfazerEscape(linha.substr(igual + 1)));
        }
        mensagens.push_back(std::move(m));
    }
    return mensagens;
}

std::vector<std::string> ServidorSmtp::Eventos() const {
    return Linhas(LerArquivo(pasta_ / "eventos"));
}

}  // namespace tracora::teste
