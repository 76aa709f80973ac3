// Expected texts written in UTF-8 in the tests, as the Windows-1252 bytes the core holds.
#pragma once

#include <string>
#include <string_view>

#include "common/texto.h"

namespace tracora {

inline std::string Cp(std::string_view utf8) {
    return ParaWindows1252(utf8);
}

}  // namespace tracora
