// Small helpers for the system's UTF-16 text.
#pragma once

#include <QString>

namespace heyu {

// A null-terminated UTF-16 text as the Windows-style interfaces take it; null stays null.
using LPCWSTR = const char16_t*;

// A view of a QString as a null-terminated UTF-16 text. Valid while `s` lives unchanged.
inline LPCWSTR Wz(const QString& s) {
    return reinterpret_cast<LPCWSTR>(s.utf16());
}

// A QString from a null-terminated UTF-16 text; null gives an empty string.
inline QString FromWz(LPCWSTR text) {
    return text ? QString::fromUtf16(text) : QString();
}

// Sets the standard library's global locale to Simplified Chinese (zh_CN.UTF-8 when installed,
// else C.UTF-8). Call before any other thread runs: setlocale is not thread-safe. Never throws.
void SetChineseLocale();

} // namespace heyu
