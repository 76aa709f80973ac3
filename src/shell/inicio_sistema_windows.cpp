// "Iniciar com o sistema" on Windows: the value "Tracora" under the user's Run key
// (HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run), which Windows reads at login;
// the installer's own choice writes the same value. The entry's path is the key followed by the
// value's name.
#include <QSettings>
#include <exception>

#include "shell/inicio_sistema.h"

namespace fs = std::filesystem;

namespace tracora {

namespace {

QString Texto(const fs::path& caminho) {
    return QString::fromStdWString(caminho.wstring());
}

// The value is a command line: the program quoted whole, which a Windows path can always be.
QString Comando(const fs::path& executavel) {
    return QLatin1Char('"') + Texto(executavel) + QLatin1Char('"');
}

}  // namespace

InicioSistema::InicioSistema(fs::path entrada, fs::path executavel)
    : entrada_(std::move(entrada)), executavel_(std::move(executavel)) {}

fs::path InicioSistema::EntradaPadrao() {
    return fs::path(L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run") /
           L"Tracora";
}

std::optional<std::string> InicioSistema::TextoEntrada(const fs::path& executavel) {
    return Comando(executavel).toStdString();
}

bool InicioSistema::Ativo() const {
    if (entrada_.empty()) return false;
    const QSettings chave(Texto(entrada_.parent_path()), QSettings::NativeFormat);
    return !chave.value(Texto(entrada_.filename())).toString().isEmpty();
}

QString InicioSistema::Definir(bool ativo) const {
    QSettings chave(Texto(entrada_.parent_path()), QSettings::NativeFormat);
    const QString nome = Texto(entrada_.filename());
    if (ativo)
        chave.setValue(nome, Comando(executavel_));
    else
        chave.remove(nome);
    chave.sync();
    if (chave.status() == QSettings::NoError) return {};
    return (ativo ? QStringLiteral("Não foi possível ativar o início automático em ")
                  : QStringLiteral("Não foi possível desativar o início automático em ")) +
           Texto(entrada_) + QLatin1Char('.');
}

}  // namespace tracora
