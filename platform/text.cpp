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
    // Simplified Chinese, the installer's language, when that locale is installed; else the UTF-8
    // C locale, so that narrow text stays UTF-8 either way. A missing locale is no error.
    if (!TrySetLocale("zh_CN.UTF-8"))
        TrySetLocale("C.UTF-8");
}

} // namespace heyu
