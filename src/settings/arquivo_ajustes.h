// Tracora.ini, the settings file in the program folder: loading it into the live settings, saving
// them back, and the control-panel data source name read at every connection.
//
// The file is Windows INI text in Windows-1252 with CR LF line ends. Saving keeps every section and
// key it does not own (the ODBC section among them) with their values and comments, and replaces
// the file in one step, so that a failed save leaves the old file as it was. The layout is the INI
// writer's: `key=value`, one blank line between sections; lines that are neither a section, a key
// nor a comment are dropped.
//
// Reading follows the Windows INI routines: names without regard to case, blanks around a value
// trimmed, one pair of enclosing double quotes removed, the first of two equal keys counts. So that
// a value keeps blanks at its ends (an indented message line), a value with a blank at either end,
// or one that is itself enclosed in double quotes, is written enclosed in double quotes; every
// other value is written exactly as held.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/esperado.h"
#include "settings/configuracoes.h"
#include "settings/protecao_senhas.h"

namespace tracora {

inline constexpr const char* kNomeArquivoConfiguracoes = "Tracora.ini";

struct ConfiguracoesCarregadas {
    Configuracoes valores;
    // Windows-1252 texts for the user: a password that could not be read, a file that could not
    // be read. A missing file or key is not a problem and gives no warning.
    std::vector<std::string> avisos;
};

// Reads Tracora.ini of the program folder; missing file or keys give the defaults of
// Configuracoes. Never creates the file or the password key.
ConfiguracoesCarregadas CarregarConfiguracoes(const std::filesystem::path& pastaPrograma,
                                              const ProtecaoSenhas& protecao);

// Writes the settings into Tracora.ini of the program folder, the passwords protected. Never
// throws: a failure comes back as its reason (Windows-1252, for the user), and the file on disk
// is then the old one.
Esperado<> GravarConfiguracoes(const std::filesystem::path& pastaPrograma,
                               const Configuracoes& valores, const ProtecaoSenhas& protecao);

// [ODBC] DataSource of Tracora.ini, read anew at every call; the default when the file or the key
// is missing (or the file cannot be read). An empty value stays empty.
std::string LerFonteDados(const std::filesystem::path& pastaPrograma);

}  // namespace tracora
