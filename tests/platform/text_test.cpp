/*
 * Lets SetChineseLocale change the global locale, accepts either UTF-8 name, then restores the
 * classic one so later tests are unaffected.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

namespace heyu {
namespace {

TEST(Text, SetChineseLocaleNeverThrowsAndPicksAUtf8Locale) {
    EXPECT_NO_THROW(SetChineseLocale());
    const std::string name = std::locale().name();
    EXPECT_TRUE(name == "zh_CN.UTF-8" || name == "C.UTF-8") << name;
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
}

} // namespace
} // namespace heyu
