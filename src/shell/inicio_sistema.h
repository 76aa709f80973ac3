// "Iniciar com o sistema": the desktop program's entry in the user's autostart folder
// (${XDG_CONFIG_HOME:-~/.config}/autostart/tracora.desktop), which the desktop session reads at
// login. Each user ticks it for themselves; the package forces it on nobody.
#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <string>

namespace tracora {

class InicioSistema {
  public:
    // None: the box stays disabled.
    InicioSistema() = default;
    // `entrada` is the autostart file, `executavel` the program it starts.
    InicioSistema(std::filesystem::path entrada, std::filesystem::path executavel);

    // The user's autostart entry for Tracora.
    static std::filesystem::path EntradaPadrao();
    // The entry's text, or nothing when `executavel` cannot be written in one (a line break).
    static std::optional<std::string> TextoEntrada(const std::filesystem::path& executavel);

    bool Disponivel() const { return !entrada_.empty(); }
    // The entry is there and not switched off by the desktop's own start-up settings.
    bool Ativo() const;
    // Writes or removes the entry; empty on success, else the reason, for the user.
    QString Definir(bool ativo) const;

    const std::filesystem::path& Entrada() const { return entrada_; }

  private:
    std::filesystem::path entrada_, executavel_;
};

}  // namespace tracora
