#include "platform/text.h"

#include <clocale>
#include <locale>

namespace heyu {

namespace {

bool TrySetLocale(const char* name) {
    try {
        std::locale::global(std::locale(name));
    } catch (...) {
        return false;
    }
    std::setlocale(LC_ALL, name);
    return true;
}

} // namespace

void SetChineseLocale() {
    // The behaviour's "chs" locale: Simplified Chinese when installed, else the UTF-8 C locale.
    // A missing locale is no error.
    if (!TrySetLocale("zh_CN.UTF-8"))
        TrySetLocale("C.UTF-8");
}

} // namespace heyu
