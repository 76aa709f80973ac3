#include "shell/inicio_sistema.h"

#include <QFile>
#include <exception>
#include <system_error>

#include "common/texto.h"
#include "platform/plataforma.h"
#include "shell/texto_qt.h"

namespace fs = std::filesystem;

namespace tracora {

namespace {

// The Exec key holds a command line: the program quoted whole, with ", `, $ and \ escaped inside
// the quotes, then every \ doubled again for the key's own escapes, and % written as %%.
std::optional<std::string> Comando(const std::string& programa) {
    std::string citado = "\"";
    for (const char c : programa) {
        if (c == '\n' || c == '\r') return std::nullopt;
        if (c == '"' || c == '`' || c == '$' || c == '\\') citado += '\\';
        citado += c;
    }
    citado += '"';
    std::string valor;
    for (const char c : citado) {
        if (c == '\\') valor += '\\';
        if (c == '%') valor += '%';
        valor += c;
    }
    return valor;
}

QString Caminho(const fs::path& caminho) {
    return QFile::decodeName(QByteArray::fromStdString(caminho.string()));
}

}  // namespace

InicioSistema::InicioSistema(fs::path entrada, fs::path executavel)
    : entrada_(std::move(entrada)), executavel_(std::move(executavel)) {}

fs::path InicioSistema::EntradaPadrao() {
    return plataforma::PastaConfiguracoesUsuario() / "autostart" / "tracora.desktop";
}

std::optional<std::string> InicioSistema::TextoEntrada(const fs::path& executavel) {
    const std::optional<std::string> exec = Comando(executavel.string());
    if (!exec) return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tracora\n"
           "Comment=Transferência automática dos processos para o Tracora\n"
           "Exec=" +
           *exec +
           "\n"
           "Icon=tracora\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool InicioSistema::Ativo() const {
    if (entrada_.empty()) return false;
    QFile arquivo(Caminho(entrada_));
    if (!arquivo.open(QIODevice::ReadOnly)) return false;
    // The desktop's start-up settings switch an entry off without removing it.
    for (QByteArray linha : arquivo.readAll().split('\n')) {
        linha = linha.trimmed();
        if (linha == "Hidden=true" || linha == "X-GNOME-Autostart-enabled=false") return false;
    }
    return true;
}

QString InicioSistema::Definir(bool ativo) const {
    const QString falha =
        ativo ? QStringLiteral("Não foi possível ativar o início automático em ")
              : QStringLiteral("Não foi possível desativar o início automático em ");
    try {
        if (!ativo) {
            fs::remove(entrada_);
            return {};
        }
        const std::optional<std::string> texto = TextoEntrada(executavel_);
        if (!texto)
            return falha + Caminho(entrada_) +
                   QStringLiteral(": o caminho do programa tem uma quebra de linha.");
        fs::create_directories(entrada_.parent_path());
        plataforma::SubstituirArquivo(entrada_, *texto);
        return {};
    } catch (const std::exception& erro) {
        return falha + Caminho(entrada_) + QStringLiteral(": ") + ParaTela(TextoErro(erro)) +
               QLatin1Char('.');
    }
}

}  // namespace tracora
