#include "platform/registry.h"

#include "platform/ini.h"
#include "platform/ini_internal.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace heyu {

using namespace ini_detail;

namespace {

QString WithoutTrailingSlashes(QString base) {
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString SystemConfigFolder() {
    if (const char* dirs = std::getenv("XDG_CONFIG_DIRS"); dirs && *dirs) {
        const QString first = QString::fromUtf8(dirs).section(QLatin1Char(':'), 0, 0);
        if (!first.isEmpty())
            return first;
    }
    return QStringLiteral("/etc/xdg");
}

QString UserConfigFolder() {
    // A relative value is invalid by the base directory rules and is ignored.
    if (const char* home = std::getenv("XDG_CONFIG_HOME"); home && *home == '/')
        return QString::fromUtf8(home);
    return QDir::homePath() + QStringLiteral("/.config");
}

} // namespace

QString RegistryFilePath(RegistryHive hive, RegistryScope scope) {
    switch (hive) {
    case RegistryHive::LocalMachine:
        break;
    }
    const QString base = scope == RegistryScope::User ? UserConfigFolder() : SystemConfigFolder();
    return WithoutTrailingSlashes(base) + QStringLiteral("/heyu/registry.ini");
}

RegistryScope RegistryWriteScope() {
    return ::geteuid() == 0 ? RegistryScope::System : RegistryScope::User;
}

std::optional<QString> RegQueryString(RegistryHive hive, const QString& keyPath, const QString& valueName,
                                      int capacity) {
    std::optional<QString> value;
    for (const RegistryScope scope : {RegistryScope::User, RegistryScope::System}) {
        value = IniFile::load(RegistryFilePath(hive, scope)).value(keyPath, valueName);
        if (value)
            break;
    }
    if (!value)
        return std::nullopt;
    if (capacity <= 0)
        return QString();
    if (value->size() > capacity - 1)
        value->truncate(capacity - 1);
    return value;
}

namespace {

bool HasLineEnd(const QString& s) {
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

// The value as written: as-is, unless reading would change it (blanks around it are trimmed and
// one pair of enclosing quotes is removed); then it is wrapped in one pair of double quotes.
QString EncodeValue(const QString& value) {
    if (value.isEmpty())
        return value;
    const QChar f = value.front();
    const QChar l = value.back();
    const bool quoted = value.size() >= 2 && (f == u'"' || f == u'\'') && l == f;
    if (IsBlank(f) || IsBlank(l) || quoted)
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

// Writes `bytes` to `path` atomically: a new file in the same folder, then rename over the old one.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes) {
    const QByteArray native = ToNativePath(path);
    mode_t mode = 0644;
    struct stat st {};
    if (::stat(native.constData(), &st) == 0)
        mode = st.st_mode & 07777;
    QByteArray tmp = native + QByteArrayLiteral(".XXXXXX");
    UniqueFd fd(::mkostemp(tmp.data(), O_CLOEXEC));
    if (!fd)
        return false;
    const bool ok = ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), bytes.constData(), bytes.size()) &&
                    ::fsync(fd.get()) == 0 && ::close(fd.release()) == 0 &&
                    ::rename(tmp.constData(), native.constData()) == 0;
    if (!ok)
        ::unlink(tmp.constData());
    return ok;
}

} // namespace

bool RegSetString(RegistryHive hive, const QString& keyPath, const QString& valueName, const QString& value,
                  RegistryScope scope) {
    // Refuse what the file format cannot hold so that it reads back the same.
    if (HasLineEnd(keyPath) || keyPath.contains(QLatin1Char(']')) || TrimBlanks(keyPath) != keyPath)
        return false;
    if (HasLineEnd(valueName) || valueName.contains(QLatin1Char('=')) || TrimBlanks(valueName) != valueName ||
        valueName.startsWith(QLatin1Char('[')))
        return false;
    if (HasLineEnd(value))
        return false;

    const QString path = RegistryFilePath(hive, scope);
    QByteArray bytes;
    {
        QFile file(path);
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly))
                return false; // never replace a file we cannot read
            bytes = file.readAll();
        }
    }
    const QString text = DecodeProfileText(bytes);
    std::vector<QStringView> lines;
    ForEachLine(text, [&](QStringView line) { lines.push_back(line); });

    // Find what the reader would find: the first section of the name, the first key of the name in it.
    const QString wantSection = FoldName(keyPath);
    const QString wantKey = FoldName(valueName);
    qsizetype header = -1;    // line of the section header
    qsizetype lastEntry = -1; // last non-blank line of that section
    qsizetype keyLine = -1;   // line of the entry
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        QStringView name;
        if (SectionHeader(lines[i], &name)) {
            if (header >= 0)
                break; // end of the section
            if (FoldName(name) == wantSection)
                header = lastEntry = i;
            continue;
        }
        if (header < 0)
            continue;
        const QStringView trimmed = TrimBlanks(lines[i]);
        if (trimmed.isEmpty())
            continue;
        lastEntry = i;
        QStringView key;
        QStringView ignored;
        SplitEntry(trimmed, &key, &ignored);
        if (FoldName(key) == wantKey) {
            keyLine = i;
            break;
        }
    }

    const QString entry = valueName + QLatin1Char('=') + EncodeValue(value);
    QStringList out;
    out.reserve(qsizetype(lines.size()) + 3);
    for (const QStringView line : lines)
        out.append(line.toString());
    if (keyLine >= 0) {
        out[keyLine] = entry;
    } else if (header >= 0) {
        out.insert(lastEntry + 1, entry);
    } else {
        if (!out.isEmpty() && !TrimBlanks(out.back()).isEmpty())
            out.append(QString());
        out.append(QLatin1Char('[') + keyPath + QLatin1Char(']'));
        out.append(entry);
    }
    const QByteArray newBytes = out.join(QLatin1Char('\n')).toUtf8() + '\n';

    if (!MakeSureDirectoryPathExists(path))
        return false;
    return WriteFileAtomically(path, newBytes);
}

} // namespace heyu
