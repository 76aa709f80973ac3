// Qt's own texts (the boxes' standard buttons, the folder browser, the text boxes' menu) in
// Brazilian Portuguese, as every text the user sees.
#pragma once

#include <QLibraryInfo>
#include <QString>

namespace tracora {

// Installs Qt's Brazilian Portuguese translations from `pasta` and, under them, the program's own
// Portuguese for the standard texts its boxes and folder browser show, which stand in where
// Qt's translations are missing. A second call replaces what the first installed. True when
// Qt's translations were found.
bool CarregarTraducoes(const QString& pasta = QLibraryInfo::path(QLibraryInfo::TranslationsPath));

}  // namespace tracora
