// Expected texts written in UTF-8 in the shell tests.
#pragma once

#include <QString>

inline QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}
