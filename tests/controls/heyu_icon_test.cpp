// The program's icon: every drawn size on offer, each request answered from the nearest drawn
// picture (the exact one where it exists), decoded from the resources as they are.
#include "res/png.h"
#include "res/resources.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace heyu::test {
namespace {

TEST(HeyuIconTest, OffersEveryDrawnSize) {
    const QIcon icon = HeyuIcon();
    ASSERT_FALSE(icon.isNull());
    QList<QSize> sizes = icon.availableSizes();
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    EXPECT_EQ(sizes,
              (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
}

TEST(HeyuIconTest, AnswersEachSizeFromTheNearestDrawnPicture) {
    struct Row {
        int asked;
        int given;
        const char* drawn; // the resource whose picture the answer shows
    };
    const Row rows[] = {
        {16, 16, ":/icon/heyu_16.png"}, {24, 24, ":/icon/heyu_24.png"}, {32, 32, ":/icon/heyu_32.png"},
        {48, 48, ":/icon/heyu_48.png"}, {64, 64, ":/icon/heyu_64.png"}, {128, 128, ":/icon/heyu_128.png"},
        {256, 256, ":/icon/heyu.png"},  {20, 20, ":/icon/heyu_24.png"}, {512, 256, ":/icon/heyu.png"},
        {8, 8, ":/icon/heyu_16.png"},
    };
    const QIcon icon = HeyuIcon();
    for (const Row& row : rows) {
        const QSize asked(row.asked, row.asked);
        EXPECT_EQ(icon.actualSize(asked), QSize(row.given, row.given)) << row.asked;
        const QImage given = icon.pixmap(asked).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(given.size(), QSize(row.given, row.given)) << row.asked;
        const QImage decoded = ReadPng(QString::fromLatin1(row.drawn));
        ASSERT_FALSE(decoded.isNull()) << row.drawn;
        QPixmap drawn = QPixmap::fromImage(decoded);
        if (drawn.size() != given.size())
            drawn = drawn.scaled(given.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        EXPECT_EQ(given, drawn.toImage().convertToFormat(QImage::Format_ARGB32)) << row.asked;
    }
    // Asked again, the same picture.
    EXPECT_EQ(icon.pixmap(QSize(32, 32)).toImage(), icon.pixmap(QSize(32, 32)).toImage());
}

} // namespace
} // namespace heyu::test
