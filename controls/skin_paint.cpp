#include "controls/skin_paint.h"

#include "controls/installed_families.h"
#include "controls/skin_images.h"
#include "res/png.h"

#include "platform/paths.h"
#include "platform/unique_fd.h"

#include <QColor>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace heyu {

namespace {

// Far above any skin picture; a larger file is no skin and is not read into memory.
constexpr qint64 kMaxSkinFileSize = 16 * 1024 * 1024;

QByteArray ReadSkinFile(const QString& path) {
    const QByteArray native = ToNativePath(path);
    UniqueFd fd(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return {};
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxSkinFileSize)
        return {};
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(st.st_size));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::read(fd.get(), bytes.data() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the file shrank while being read: decode what is there
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

} // namespace

QImage LoadSkinPicture(const QString& path, qreal devicePixelRatio) {
    if (path.isEmpty())
        return {};
    if (devicePixelRatio > 1) {
        const QByteArray sharpBytes = ReadSkinFile(HighResolutionSkinPath(path));
        if (QImage sharp = sharpBytes.isEmpty() ? QImage() : DecodePng(sharpBytes); !sharp.isNull()) {
            sharp.setDevicePixelRatio(2);
            return sharp;
        }
    }
    const QByteArray bytes = ReadSkinFile(path);
    if (bytes.isEmpty())
        return {};
    // Skin pictures are PNG files: decoded as such first (see res/png.h). Only a picture in
    // another format pays for the probe of every image plugin.
    QImage image = DecodePng(bytes);
    if (image.isNull())
        image = QImage::fromData(bytes);
    return image;
}

QImage StretchedPart(const QImage& image, const QRect& source, QSize size, qreal dpr) {
    QImage part = image.copy(source);
    if (part.isNull() || size.isEmpty())
        return {};
    if (part.size() != size)
        part = part.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    part.setDevicePixelRatio(dpr);
    return part;
}

QRect FrameRect(int width, int height, int frames, int index) {
    const auto w = static_cast<std::uint32_t>(width);
    const auto n = static_cast<std::uint32_t>(frames);
    const auto i = static_cast<std::uint32_t>(index);
    return QRect(static_cast<int>(i * w / n), 0, static_cast<int>(w / n), height);
}

QColor CaptionColor(QRgb color) {
    return QColor(qRed(color), qGreen(color), qBlue(color), 254);
}

namespace {

// "宋体" first; the others are the CJK fonts a Linux desktop usually has, so the text keeps a
// Song-like or at least a complete CJK face instead of a per-glyph fallback.
QStringList SongFamilies() {
    return {QStringLiteral("宋体"),
            QStringLiteral("SimSun"),
            QStringLiteral("NSimSun"),
            QStringLiteral("AR PL UMing CN"),
            QStringLiteral("Noto Serif CJK SC"),
            QStringLiteral("WenQuanYi Zen Hei"),
            QStringLiteral("Noto Sans CJK SC")};
}

// The families up to the program's own stand-in for "宋体", where it has one: that face has every
// character of the program's texts, and Qt asks fontconfig for the fallbacks of a font with more
// than one family at its first use, which the texts never need. A character it lacks (in a folder
// name typed in) still finds an installed face through fontconfig when it is met.
QStringList UpToOwnStandIn(const QStringList& families) {
    const QStringList standIns = QFont::substitutes(QStringLiteral("宋体"));
    for (qsizetype i = 0; i < families.size(); ++i)
        if (standIns.contains(families[i]))
            return families.mid(0, i + 1);
    return families;
}

const QStringList& DialogFamilies() {
    static const QStringList families =
        UpToOwnStandIn(InstalledFamilies(QStringList{QStringLiteral("MS Shell Dlg")} + SongFamilies()));
    return families;
}

const QStringList& CaptionFamilies() {
    static const QStringList families = UpToOwnStandIn(InstalledFamilies(SongFamilies()));
    return families;
}

} // namespace

QFont DialogFont() {
    QFont font(DialogFamilies().first(), 8);
    font.setFamilies(DialogFamilies());
    return font;
}

QFont CaptionFont(int points, int styleBits) {
    QFont font;
    font.setFamilies(CaptionFamilies());
    // Points at 96 dpi, whatever the screen reports: the skin is laid out in pixels.
    font.setPixelSize(qMax(1, (points * 96 + 36) / 72));
    // Strokes snapped to whole pixels: at 12 pixels a CJK caption is legible only when its strokes
    // are crisp, as the bitmap strikes of a Song face draw them.
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setBold((styleBits & 1) != 0);
    font.setItalic((styleBits & 2) != 0);
    font.setUnderline((styleBits & 4) != 0);
    font.setStrikeOut((styleBits & 8) != 0);
    return font;
}

Qt::Alignment HorizontalAlignment(int align) {
    switch (align) {
    case 0:
        return Qt::AlignLeft;
    case 2:
        return Qt::AlignRight;
    default:
        return Qt::AlignHCenter;
    }
}

Qt::Alignment VerticalAlignment(int lineAlign) {
    switch (lineAlign) {
    case 0:
        return Qt::AlignTop;
    case 2:
        return Qt::AlignBottom;
    default:
        return Qt::AlignVCenter;
    }
}

} // namespace heyu
