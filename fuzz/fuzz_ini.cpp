// Feeds any bytes to the profile reader as a narrow or UTF-16 file and looks up any section and key
// with any capacity. Input: one mode byte, the capacity (32-bit little-endian), the section name
// and the key name (UTF-8, each ended by a line feed), then the file body.
#include "platform/ini.h"
#include "platform/ini_internal.h"
#include "utf16_text.h"

#include <QByteArray>
#include <QString>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

enum Mode : std::uint8_t {
    kRaw = 0,        // the body as it is
    kUtf16Text = 1,  // the body read as UTF-8 and written as UTF-16 LE after a byte-order mark
    kUtf16Raw = 2,   // a UTF-16 byte-order mark, then the body's bytes as they are (odd sizes too)
    kUtf8BomRaw = 3, // a UTF-8 byte-order mark, then the body
};

// Flips the case of ASCII letters only, which every case-insensitive lookup must ignore.
QString FlipAsciiCase(QString s) {
    for (QChar& c : s) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            c = QChar(u - 32);
        else if (u >= u'A' && u <= u'Z')
            c = QChar(u + 32);
    }
    return s;
}

bool TakeLine(const std::uint8_t*& p, const std::uint8_t* end, QString* out) {
    const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (!nl)
        return false;
    const auto* q = static_cast<const std::uint8_t*>(nl);
    *out = QString::fromUtf8(reinterpret_cast<const char*>(p), q - p);
    p = q + 1;
    return true;
}

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5)
        return 0;
    const std::uint8_t mode = data[0] & 3;
    std::uint32_t rawCapacity = 0;
    for (int i = 0; i < 4; ++i)
        rawCapacity |= std::uint32_t{data[1 + i]} << (8 * i);
    const int capacity = static_cast<int>(rawCapacity);
    const std::uint8_t* p = data + 5;
    const std::uint8_t* const end = data + size;
    QString section;
    QString key;
    if (!TakeLine(p, end, &section) || !TakeLine(p, end, &key))
        return 0;
    const QByteArray body(reinterpret_cast<const char*>(p), end - p);

    QByteArray file;
    switch (mode) {
    case kRaw:
        file = body;
        break;
    case kUtf16Text:
        file = heyu::test::Utf16LeWithBom(QString::fromUtf8(body));
        break;
    case kUtf16Raw:
        file = QByteArray("\xFF\xFE", 2) + body;
        break;
    default:
        file = QByteArray("\xEF\xBB\xBF", 3) + body;
        break;
    }

    const QString fallback = QStringLiteral(" default\t ");
    const heyu::IniFile ini = heyu::IniFile::parse(file);
    const QString value = heyu::ProfileString(ini, section, key, fallback, capacity);
    const QString whole = heyu::ProfileString(ini, section, key, fallback, INT_MAX);

    // The capacity only cuts: nothing at all for 0 or less, else the first capacity - 1 units.
    if (capacity <= 0)
        Check(value.isEmpty());
    else
        Check(value == whole.left(capacity - 1));

    // A missing entry gives the default without its trailing blanks; a present one is one line.
    const std::optional<QString> found = ini.value(section, key);
    if (found)
        Check(*found == whole && !whole.contains(u'\n') && !whole.contains(u'\r'));
    else
        Check(whole == QStringLiteral(" default"));

    // Names match without regard to case.
    Check(heyu::ProfileString(ini, FlipAsciiCase(section), FlipAsciiCase(key), fallback, INT_MAX) == whole);

    // The same text stored as UTF-16 reads the same.
    const heyu::IniFile wide =
        heyu::IniFile::parse(heyu::test::Utf16LeWithBom(heyu::ini_detail::DecodeProfileText(file)));
    Check(heyu::ProfileString(wide, section, key, fallback, INT_MAX) == whole);
    return 0;
}
