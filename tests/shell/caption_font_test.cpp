// The window's texts are drawn by the font compiled into the program, on a desktop with a CJK
// font or without one. Which fonts the process sees is chosen before the application object exists,
// so each font set is a run of this program of its own (HEYU_FONT_SET):
//   none    a font configuration with no font at all
//   latin   only the DejaVu fonts: Latin, Greek and Cyrillic, no CJK
//   system  the machine's own fonts, which include a CJK font
#include "controls/skin_paint.h"
#include "res/resources.h"
#include "shell/caption_font.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QTranslator>

#include <utility>

#include <cstdlib>
#include <string>

namespace heyu::test {
namespace {

constexpr char kLatinFonts[] = "/usr/share/fonts/truetype/dejavu";

std::string FontSet() {
    const char* set = std::getenv("HEYU_FONT_SET");
    return set && *set ? set : "none";
}

// Points fontconfig at a configuration of the chosen font set, with a cache of its own.
const bool kFontsChosen = [] {
    const std::string set = FontSet();
    if (set == "system")
        return true;
    static QByteArray folder = QDir::tempPath().toUtf8() + "/heyu-fonts-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return false;
    const QByteArray dir = set == "latin" ? QByteArray("<dir>") + kLatinFonts + "</dir>" : QByteArray();
    QFile conf(QString::fromUtf8(folder) + QStringLiteral("/fonts.conf"));
    if (!conf.open(QIODevice::WriteOnly) ||
        conf.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>" + dir +
                   "<cachedir>" + folder + "/cache</cachedir></fontconfig>\n") < 0)
        return false;
    conf.close();
    ::setenv("FONTCONFIG_FILE", qPrintable(conf.fileName()), 1);
    return true;
}();

// Texts the window shows, written out here on their own: the characters collected from the
// sources must hold them.
const char16_t* const kCaptions[] = {u"禾屿极速在线安装", u"是否退出安装?", u"询问",      u"安装成功!",
                                     u"安装失败!",        u"立即安装",      u"浏览",      u"完成",
                                     u"安装位置",         u"取消安装",      u"隐藏到托盘"};

QString Characters() {
    QString all = ProgramTextCharacters();
    for (const char16_t* caption : kCaptions)
        all += QString::fromUtf16(caption);
    return all;
}

bool Cjk(char32_t c) {
    return c >= 0x2E80;
}

class EmbeddedFont : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kFontsChosen);
        if (FontSet() == "latin" && !QDir(QString::fromLatin1(kLatinFonts)).exists())
            GTEST_SKIP() << "no DejaVu fonts on this machine";
    }
};

TEST_F(EmbeddedFont, TheCollectedCharactersHoldEveryCaption) {
    const QString collected = ProgramTextCharacters();
    EXPECT_GT(collected.size(), 40);
    for (const char16_t* caption : kCaptions) {
        for (const QChar c : QString::fromUtf16(caption)) {
            if (c.unicode() >= 0x80) {
                EXPECT_TRUE(collected.contains(c)) << QString(c).toStdString();
            }
        }
    }

    // The subset is small (the program's texts and the standard dialogs' few hundred
    // characters), and its licence travels with it.
    QFile font(QString::fromLatin1(kCjkFontResource));
    ASSERT_TRUE(font.open(QIODevice::ReadOnly));
    EXPECT_GT(font.size(), 4 * 1024);
    EXPECT_LT(font.size(), 192 * 1024);
    QFile licence(QString::fromLatin1(kCjkFontLicenceResource));
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
    EXPECT_TRUE(licence.readAll().contains("SIL OPEN FONT LICENSE Version 1.1"));
}

// Qt's own texts in the standard dialogs the program opens (the question box, the notice box, the
// folder dialog), and the folder type's name that the MIME database gives: the compiled-in
// translations hold them, and the collected characters hold every one of their characters, so the
// embedded font draws the dialogs too.
TEST_F(EmbeddedFont, TheCollectedCharactersHoldTheStandardDialogsTexts) {
    QTranslator qt;
    ASSERT_TRUE(qt.load(QString::fromLatin1(kQtTranslationsResource)));
    const std::pair<const char*, const char*> texts[] = {
        {"QPlatformTheme", "OK"},
        {"QPlatformTheme", "Cancel"},
        {"QPlatformTheme", "&Yes"},
        {"QPlatformTheme", "&No"},
        {"QFileDialog", "Look in:"},
        {"QFileDialog", "Directory:"},
        {"QFileDialog", "&Choose"},
        {"QFileDialog", "Back"},
        {"QFileDialog", "Parent Directory"},
        {"QFileDialog", "Create New Folder"},
        {"QFileDialog", "Detail View"},
        {"QFileDialog", "New Folder"},
        {"QFileSystemModel", "Name"},
        {"QFileSystemModel", "Type"},
        {"QFileSystemModel", "Date Modified"},
        {"QFileSystemModel", "Computer"},
    };
    const QString collected = ProgramTextCharacters();
    for (const auto& [context, source] : texts) {
        const QString translated = qt.translate(context, source);
        ASSERT_FALSE(translated.isEmpty()) << context << " " << source;
        for (const QChar c : translated) {
            if (c.unicode() >= 0x80) {
                EXPECT_TRUE(collected.contains(c)) << source << ": " << QString(c).toStdString();
            }
        }
    }
    for (const QChar c : QString::fromUtf16(u"文件夹"))
        EXPECT_TRUE(collected.contains(c)) << QString(c).toStdString();
}

// Whether some installed family, on its own, has `c`; the embedded family does not count.
bool InstalledFontHas(char32_t c) {
    const QStringList embedded = {EmbeddedCjkFamily()};
    for (const QString& family : QFontDatabase::families()) {
        QFont font(family);
        font.setStyleStrategy(QFont::NoFontMerging);
        const QRawFont raw = QRawFont::fromFont(font);
        if (raw.isValid() && !embedded.contains(raw.familyName()) && raw.supportsCharacter(c))
            return true;
    }
    return false;
}

TEST_F(EmbeddedFont, StartUpAddsTheEmbeddedFontWhateverTheDesktopHas) {
    const QString chars = Characters();
    if (FontSet() != "system") {
        // The fixture's point: no installed font has a single one of the window's Chinese
        // characters.
        for (const char32_t c : chars.toUcs4()) {
            if (Cjk(c)) {
                EXPECT_FALSE(InstalledFontHas(c)) << QString::fromUcs4(&c, 1).toStdString();
            }
        }
    }
    EXPECT_FALSE(EmbeddedCjkFamily().isEmpty());
    EXPECT_TRUE(QFontDatabase::families().contains(EmbeddedCjkFamily()));
    // Its own name: never the name of the face it was cut from, which a desktop may have too.
    EXPECT_FALSE(EmbeddedCjkFamily().contains(QStringLiteral("Noto"))) << EmbeddedCjkFamily().toStdString();
}

struct FontCase {
    const char* name;
    QFont (*font)();
};

class TextFontTest : public EmbeddedFont, public ::testing::WithParamInterface<FontCase> {};

TEST_P(TextFontTest, DrawsEveryCharacterOfTheTextsWithAGlyph) {
    const QFont font = GetParam().font();
    const QString chars = Characters();
    const QFontMetrics metrics(font);
    for (const char32_t c : chars.toUcs4())
        EXPECT_TRUE(metrics.inFontUcs4(c)) << QString::fromUcs4(&c, 1).toStdString();

    // Laid out as a text: every character has a glyph of a real font, none the missing glyph 0
    // that draws as a box.
    QTextLayout layout(chars, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    qsizetype glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        EXPECT_FALSE(run.rawFont().familyName().isEmpty());
        for (const quint32 index : run.glyphIndexes())
            EXPECT_NE(index, 0u) << run.rawFont().familyName().toStdString();
        glyphs += run.glyphIndexes().size();
    }
    EXPECT_EQ(glyphs, chars.toUcs4().size());
}

INSTANTIATE_TEST_SUITE_P(Fonts, TextFontTest,
                         ::testing::Values(FontCase{"Caption", [] { return CaptionFont(9, 0); }},
                                           FontCase{"BoldCaption", [] { return CaptionFont(9, 1); }},
                                           FontCase{"Dialog", [] { return DialogFont(); }},
                                           FontCase{"Default", [] { return QApplication::font(); }},
                                           FontCase{"MessageBox",
                                                    [] { return QApplication::font("QMessageBox"); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// The families that draw `text` in `font`, glyph run by glyph run.
QStringList FacesDrawing(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns())
        families << run.rawFont().familyName();
    families.removeDuplicates();
    return families;
}

// The window's own texts, Chinese and Latin alike, are drawn by the embedded face on every desktop,
// also where a CJK face is installed (the "system" set): no font file is opened for them.
TEST_F(EmbeddedFont, TheWindowsTextsAreDrawnByTheEmbeddedFace) {
    const QString texts = QStringLiteral("禾屿极速在线安装 立即安装 浏览 安装位置 /home/user/禾屿 42%");
    for (const auto& [name, font] :
         {std::pair{"Dialog", DialogFont()}, std::pair{"Caption", CaptionFont(9, 0)},
          std::pair{"BoldCaption", CaptionFont(9, 1)}}) {
        // Qt names an application font's face in lower case.
        EXPECT_EQ(FacesDrawing(texts, font).join(", ").toLower().toStdString(),
                  EmbeddedCjkFamily().toLower().toStdString())
            << name;
    }
}

// A folder name typed into the edit may hold characters the embedded face lacks: where the desktop
// has a CJK font, they are drawn by it, not as boxes.
TEST_F(EmbeddedFont, CharactersTheEmbeddedFaceLacksComeFromAnInstalledFont) {
    const QString typed = QStringLiteral("档案馆");
    for (const QChar c : typed)
        ASSERT_FALSE(ProgramTextCharacters().contains(c))
            << "the fixture needs a character outside the subset";
    if (FontSet() != "system")
        GTEST_SKIP() << "no installed CJK font in this font set";
    QTextLayout layout(typed, DialogFont());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    qsizetype glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        EXPECT_NE(run.rawFont().familyName().toLower(), EmbeddedCjkFamily().toLower());
        for (const quint32 index : run.glyphIndexes())
            EXPECT_NE(index, 0u) << run.rawFont().familyName().toStdString();
        glyphs += run.glyphIndexes().size();
    }
    EXPECT_EQ(glyphs, typed.size());
}

// The window opens one CJK face, not one for the captions and another for the edit and labels:
// each face is a large file to open before the first picture.
TEST_F(EmbeddedFont, TheDialogsDrawChineseWithTheCaptionsFace) {
    const QString chinese = QStringLiteral("安装位置禾屿");
    const QStringList caption = FacesDrawing(chinese, CaptionFont(9, 0));
    ASSERT_EQ(caption.size(), 1) << caption.join(", ").toStdString();
    EXPECT_EQ(FacesDrawing(chinese, DialogFont()).join(", ").toStdString(), caption.join(", ").toStdString());
}

// The fonts name only families the desktop has (the embedded one included): Qt
// draws with the first one installed either way, but a missing first family costs a query of
// fontconfig's fallbacks for it before the first text of every script.
TEST_F(EmbeddedFont, TheFontsNameOnlyInstalledFamilies) {
    QStringList installed;
    for (const QString& entry : QFontDatabase::families())
        installed << entry.section(QStringLiteral(" ["), 0, 0); // "Family [Foundry]" where several
    for (const auto& [name, font] :
         {std::pair{"Dialog", DialogFont()}, std::pair{"Caption", CaptionFont(9, 0)}}) {
        ASSERT_FALSE(font.families().isEmpty()) << name;
        for (const QString& family : font.families())
            EXPECT_TRUE(installed.contains(family, Qt::CaseInsensitive))
                << name << ": " << family.toStdString();
    }
}

QImage Drawn(const QString& text, const QFont& font) {
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

TEST_F(EmbeddedFont, DifferentCharactersDrawDifferentShapesNotTheSameBox) {
    const QFont font = CaptionFont(9, 0);
    const QImage blank = Drawn(QString(), font);
    const QString sample = QStringLiteral("禾屿安装询问");
    std::vector<QImage> shapes;
    for (const QChar c : sample) {
        shapes.push_back(Drawn(QString(c), font));
        EXPECT_NE(shapes.back(), blank) << QString(c).toStdString();
    }
    for (size_t i = 0; i < shapes.size(); ++i)
        for (size_t j = i + 1; j < shapes.size(); ++j)
            EXPECT_NE(shapes[i], shapes[j])
                << QString(sample[i]).toStdString() << " " << QString(sample[j]).toStdString();
}

} // namespace
} // namespace heyu::test
