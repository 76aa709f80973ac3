// Changes to a dBase table made in place, as Aduvix would make them between two transfers, or as
// a damaged file would hold them.
#pragma once

#include <filesystem>
#include <string_view>

namespace tracora::teste {

// Marks deleted every visible row whose field `campo`, trimmed, equals `valor`; returns how many.
int ExcluirLinhas(const std::filesystem::path& dbf, std::string_view campo, std::string_view valor);

// Overwrites field `campo` of the first visible row whose `chave` field, trimmed, equals `valor`
// with `bytes` (padded with blanks to the field's width); false when no row matched.
bool SobrescreverCampo(const std::filesystem::path& dbf, std::string_view chave,
                       std::string_view valor, std::string_view campo, std::string_view bytes);

}  // namespace tracora::teste
