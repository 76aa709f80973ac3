// The one crossing between the core's Windows-1252 bytes and Qt's strings.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/texto.h"

namespace tracora {

inline QString ParaQString(std::string_view cp1252) {
    const std::string utf8 = ParaUtf8(cp1252);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// A character the code page cannot hold becomes "?", as the settings file would keep it.
inline std::string ParaCp1252(const QString& texto) {
    const QByteArray utf8 = texto.toUtf8();
    return ParaWindows1252(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

// The core's boxes break lines with a lone carriage return; Qt breaks them with a line feed.
inline QString ParaTela(std::string_view cp1252) {
    QString texto = ParaQString(cp1252);
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    texto.replace(QChar(u'\r'), QChar(u'\n'));
    return texto;
}

// A path Qt gives (always with "/") as the system writes it: on Windows with "\\" and in wide
// letters, so that messages, the Run entry and the uninstaller's comparison see one form.
inline std::filesystem::path CaminhoDeQt(const QString& caminho) {
#ifdef _WIN32
    return std::filesystem::path(QDir::toNativeSeparators(caminho).toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(caminho).toStdString());
#endif
}

}  // namespace tracora
