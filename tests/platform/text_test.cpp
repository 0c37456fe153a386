#include "platform/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

namespace heyu {
namespace {

TEST(Text, WzAndFromWzRoundTrip) {
    const QString s = QStringLiteral("禾屿 setup");
    EXPECT_EQ(FromWz(Wz(s)), s);
    EXPECT_TRUE(FromWz(nullptr).isEmpty());
    EXPECT_EQ(Wz(s)[s.size()], u'\0');
}

TEST(Text, SetChineseLocaleNeverThrowsAndPicksAUtf8Locale) {
    EXPECT_NO_THROW(SetChineseLocale());
    const std::string name = std::locale().name();
    EXPECT_TRUE(name == "zh_CN.UTF-8" || name == "C.UTF-8") << name;
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
}

} // namespace
} // namespace heyu
