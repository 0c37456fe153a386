// The skin pictures with twice the pixels: each is the same drawing as its 1x picture, is written
// beside it, and is what a paint on a device of ratio above 1 decodes.
#include "controls/skin_images.h"
#include "controls/skin_paint.h"
#include "controls_fixture.h"
#include "res/resources.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace heyu::test {
namespace {

QByteArray ResourceBytes(const QString& resource) {
    QFile file(resource);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// `sharp` brought down to half its size by averaging each 2 x 2 block, premultiplied, so that a
// clear pixel's colour counts for nothing.
QImage HalfSize(const QImage& sharp) {
    const QImage in = sharp.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(in.width() / 2, in.height() / 2, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            int sum[4] = {};
            for (const QPoint d : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)}) {
                const QRgb p = in.pixel(2 * x + d.x(), 2 * y + d.y());
                sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p), sum[3] += qAlpha(p);
            }
            out.setPixel(x, y, qRgba((sum[0] + 2) / 4, (sum[1] + 2) / 4, (sum[2] + 2) / 4, (sum[3] + 2) / 4));
        }
    }
    return out;
}

struct Difference {
    double mean = 0;   // mean absolute difference per channel
    double strong = 0; // share of pixels where some channel differs by more than 64
};

Difference Compare(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double total = 0;
    int strong = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            const int d[4] = {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))};
            total += d[0] + d[1] + d[2] + d[3];
            strong += (std::max({d[0], d[1], d[2], d[3]}) > 64) ? 1 : 0;
        }
    }
    const double pixels = static_cast<double>(x.width()) * x.height();
    return {total / (4 * pixels), strong / pixels};
}

struct SharpCase {
    const char* name;
    int id;
    const char16_t* file;
};

class SharpPictureTest : public SkinFolderTest, public ::testing::WithParamInterface<SharpCase> {};

TEST_P(SharpPictureTest, IsTheSamePictureWithTwiceThePixelsWrittenBesideIt) {
    const SharpCase& c = GetParam();
    const QByteArray normalBytes = ResourceBytes(SkinResourcePath(c.id));
    const QByteArray sharpBytes = ResourceBytes(SkinResourcePath(c.id, 2));
    const QImage normal = QImage::fromData(normalBytes, "PNG");
    const QImage sharp = QImage::fromData(sharpBytes, "PNG");
    ASSERT_FALSE(normal.isNull());
    ASSERT_FALSE(sharp.isNull());
    EXPECT_EQ(sharp.size(), normal.size() * 2);
    EXPECT_EQ(sharp.hasAlphaChannel(), normal.hasAlphaChannel());

    // Averaged back to the 1x size, the picture is the 1x one up to the smoothing of its edges:
    // the same gradients, glyphs, borders and translucent grounds in the same places and frames.
    const Difference diff = Compare(HalfSize(sharp), normal);
    EXPECT_LT(diff.mean, 3.0) << c.name;
    EXPECT_LT(diff.strong, 0.02) << c.name;

    const QString path = ExtractSkinImage(c.id, QString::fromUtf16(c.file));
    EXPECT_TRUE(m_reports.empty());
    EXPECT_EQ(ReadFile(path), normalBytes);
    EXPECT_EQ(ReadFile(HighResolutionSkinPath(path)), sharpBytes);
}

INSTANTIATE_TEST_SUITE_P(Pictures, SharpPictureTest,
                         ::testing::Values(SharpCase{"Title", 132, u"heyu_title.png"},
                                           SharpCase{"Close", 133, u"heyu_close.png"},
                                           SharpCase{"Hide", 134, u"heyu_hide.png"},
                                           SharpCase{"Browse", 135, u"heyu_browser.png"},
                                           SharpCase{"Install", 136, u"heyu_install.png"},
                                           SharpCase{"Complete", 136, u"heyu_complete.png"},
                                           SharpCase{"ProgressTrack", 139, u"heyu_progress_bk.png"},
                                           SharpCase{"ProgressFill", 140, u"heyu_progress_pro.png"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct NameCase {
    const char* name;
    const char* path;
    const char* sharp;
};

class SharpNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SharpNameTest, PutsTheMarkBeforeTheExtensionOfTheFileName) {
    EXPECT_EQ(HighResolutionSkinPath(QString::fromUtf8(GetParam().path)),
              QString::fromUtf8(GetParam().sharp));
}

INSTANTIATE_TEST_SUITE_P(
    Names, SharpNameTest,
    ::testing::Values(NameCase{"Png", "/tmp/heyu-0/heyu_title.png", "/tmp/heyu-0/heyu_title@2x.png"},
                      NameCase{"TwoDots", "/tmp/a/skin.v2.png", "/tmp/a/skin.v2@2x.png"},
                      NameCase{"DotOnlyInTheFolder", "/tmp/a.b/skin", "/tmp/a.b/skin@2x"},
                      NameCase{"HiddenFile", "/tmp/a/.skin", "/tmp/a/.skin@2x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SkinFolderTest, ADeviceAboveRatioOneDecodesThePictureWithTwiceThePixels) {
    const QString path = ExtractSkinImage(133, QStringLiteral("heyu_close.png"));
    const QImage normal = LoadSkinPicture(path, 1);
    ASSERT_EQ(normal.size(), QSize(124, 24));
    EXPECT_EQ(normal.devicePixelRatio(), 1.0);
    for (const qreal ratio : {1.5, 2.0, 3.0}) {
        const QImage sharp = LoadSkinPicture(path, ratio);
        EXPECT_EQ(sharp.size(), QSize(248, 48)) << ratio;
        EXPECT_EQ(sharp.devicePixelRatio(), 2.0) << ratio;
        EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(124, 24)) << ratio;
    }

    // Without a readable picture beside it the file's own picture is drawn, at ratio 1.
    ASSERT_TRUE(WriteFile(HighResolutionSkinPath(path), "not a picture"));
    const QImage fallback = LoadSkinPicture(path, 2);
    EXPECT_EQ(fallback.size(), QSize(124, 24));
    EXPECT_EQ(fallback.devicePixelRatio(), 1.0);
}

TEST_F(SkinFolderTest, AnIdWithoutASharpPictureEmptiesAnOldOneBesideIt) {
    const QString sharp = Folder() + QStringLiteral("unused@2x.png");
    QFile resource(SkinResourcePath(133, 2));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    ASSERT_TRUE(WriteFile(sharp, resource.readAll())); // a picture left from another id
    const QString path = ExtractSkinImage(137, QStringLiteral("unused.png"));
    EXPECT_TRUE(m_reports.empty());
    EXPECT_EQ(QFileInfo(sharp).size(), 0);
    EXPECT_TRUE(LoadSkinPicture(path, 2).isNull());
}

} // namespace
} // namespace heyu::test
