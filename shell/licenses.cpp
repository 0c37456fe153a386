/*
 * Prints the compiled-in licence notices in table order, each under a ruled heading. A notice that
 * cannot be read is reported on stderr and skipped, so the others still come out and only the
 * result tells of the gap.
 */
#include "shell/licenses.h"

#include "res/resources.h"

#include <QByteArray>
#include <QFile>

#include <cstring>

namespace heyu {

namespace {

struct Notice {
    const char* title;
    const char* resource;
};

// Qt's notice first: it says how the rest of Qt's notices relate to it.
constexpr Notice kNotices[] = {
    {"Qt 6", ":/licenses/qt.txt"},
    {"GNU Lesser General Public License, version 3 (Qt)", ":/licenses/LGPL-3.txt"},
    {"GNU General Public License, version 3 (referred to by the LGPL)", ":/licenses/GPL-3.txt"},
    {"Third-party code inside Qt", ":/licenses/qt-third-party.txt"},
    {"libsodium", ":/licenses/libsodium.txt"},
    {"The compiled-in CJK font", kCjkFontLicenceResource},
    {"The GNU C++ runtime", ":/licenses/libstdcxx.txt"},
};

// A short count is a failure; empty input counts as written, since 0 equals 0.
bool Write(std::FILE* out, const QByteArray& bytes) {
    return std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out) ==
           static_cast<std::size_t>(bytes.size());
}

} // namespace

bool AsksForLicenses(int argc, char** argv) {
    return argc == 2 && std::strcmp(argv[1], "--licenses") == 0;
}

bool PrintLicenses(std::FILE* out) {
    bool complete = true;
    for (const Notice& notice : kNotices) {
        QFile file(QString::fromLatin1(notice.resource));
        QByteArray text;
        if (file.open(QIODevice::ReadOnly))
            text = file.readAll();
        // Empty covers both a resource that did not open and one that holds nothing.
        if (text.isEmpty()) {
            std::fprintf(stderr, "heyu-setup: the notice %s is missing from this program\n", notice.resource);
            complete = false;
            continue;
        }
        if (!text.endsWith('\n'))
            text += '\n';
        const QByteArray heading =
            QByteArray(78, '=') + '\n' + notice.title + '\n' + QByteArray(78, '=') + "\n\n";
        // `complete` stands last so that an earlier missing notice does not short-circuit the
        // writes of this one.
        complete = Write(out, heading) && Write(out, text) && Write(out, "\n") && complete;
    }
    // Buffered output may fail only here, so the flush comes first and runs even when `complete`
    // is already false.
    return std::fflush(out) == 0 && complete;
}

} // namespace heyu
