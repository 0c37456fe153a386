/*
 * Builds GIF89a files byte by byte in memory. Both public functions start from the same header and
 * colour table and end with the trailer byte 0x3b. Between them, the animated one writes a loop
 * block and then, for each frame, a delay and a full-size image whose pixels all carry the frame's
 * own index into that table.
 */
#include "banner_gif.h"

namespace heyu::test {

namespace {

// GIF stores its numbers low byte first; only the low 16 bits of `value` are kept.
void Le16(QByteArray& out, int value) {
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

QByteArray Header(QSize size, const std::vector<QRgb>& colours) {
    QByteArray out("GIF89a");
    Le16(out, size.width());
    Le16(out, size.height());
    out.append(char(0xf1)); // a global table of four colours
    out.append(char(0));
    out.append(char(0));
    // The table always has four entries, as the flags byte promises: missing colours become black,
    // and those past the fourth are dropped.
    for (int i = 0; i < 4; ++i) {
        const QRgb c = i < int(colours.size()) ? colours[std::size_t(i)] : qRgb(0, 0, 0);
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    return out;
}

// The pixels, all `index`, as LZW codes of three bits: a clear code before every two pixels keeps
// the table, and so the code width, from growing.
QByteArray SolidPixels(int count, int index) {
    QByteArray bytes;
    quint32 bits = 0;
    int used = 0;
    // Codes fill each byte from its low bit up. Two pixels of index 1 give codes 4, 1, 5, which
    // pack into 0x4c, 0x01.
    auto put = [&](int code) {
        bits |= quint32(code) << used;
        used += 3;
        while (used >= 8) {
            bytes.append(char(bits & 0xff));
            bits >>= 8;
            used -= 8;
        }
    };
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0)
            put(4); // clear
        put(index);
    }
    put(5); // end
    if (used > 0)
        bytes.append(char(bits & 0xff));
    QByteArray blocks;
    blocks.append(char(2)); // the smallest code size
    // A block's length is one byte, so the data is cut at 255; the empty block appended last ends
    // it.
    for (qsizetype at = 0; at < bytes.size(); at += 255) {
        const QByteArray part = bytes.mid(at, 255);
        blocks.append(char(part.size()));
        blocks.append(part);
    }
    blocks.append(char(0));
    return blocks;
}

} // namespace

QByteArray SolidFramesGif(QSize size, const std::vector<QRgb>& frames, int delayCs) {
    QByteArray out = Header(size, frames);
    // The explicit length keeps the zero bytes, where a plain C string would stop; a loop count of
    // 0 means for ever.
    out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (std::size_t i = 0; i < frames.size() && i < 4; ++i) {
        out.append("\x21\xf9\x04\x00", 4);
        Le16(out, delayCs);
        out.append("\x00\x00", 2);
        out.append(char(0x2c));
        Le16(out, 0);
        Le16(out, 0);
        Le16(out, size.width());
        Le16(out, size.height());
        out.append(char(0));
        out.append(SolidPixels(size.width() * size.height(), int(i)));
    }
    out.append(char(0x3b));
    return out;
}

QByteArray GifHeaderOnly(QSize size) {
    QByteArray out = Header(size, {qRgb(255, 0, 0)});
    out.append(char(0x3b));
    return out;
}

} // namespace heyu::test
