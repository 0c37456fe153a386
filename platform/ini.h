// A reader for Windows profile (INI) files, with the platform's rules:
// - section and key names match without regard to case (ASCII and Unicode simple folding);
// - blanks (spaces, tabs and vertical tabs) around names and values are dropped, and so are those
//   around the section and key names asked for;
// - one pair of enclosing single or double quotes is removed from a value;
// - a file that starts with the UTF-16 LE byte-order mark is read as UTF-16 LE, anything else as
//   UTF-8 narrow text (a UTF-8 byte-order mark is skipped);
// - lines end with LF, CR LF or CR; a line outside any section is ignored;
// - the first section of a name and the first key of a name within it win;
// - a value is cut to `capacity - 1` UTF-16 units, like a Windows buffer of `capacity` characters
//   that also holds the terminator (a capacity of 0 or less gives an empty text).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace heyu {

class IniFile {
public:
    // Parses the bytes of a profile file. Never fails: what cannot be parsed is ignored.
    static IniFile parse(const QByteArray& bytes);

    // Reads and parses a file; a missing or unreadable file gives an empty IniFile.
    static IniFile load(const QString& path);

    // The value of `key` in `section`, or nothing when the section or key is missing.
    std::optional<QString> value(const QString& section, const QString& key) const;

    bool isEmpty() const { return m_sections.isEmpty(); }

private:
    QHash<QString, QHash<QString, QString>> m_sections; // folded section -> folded key -> value
};

// The GetPrivateProfileString of this platform: the value (or `defaultValue` when the section or
// key is missing), cut to `capacity - 1` units.
QString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue,
                                int capacity, const QString& path);

// The same lookup on an already parsed file.
QString ProfileString(const IniFile& ini, const QString& section, const QString& key,
                      const QString& defaultValue, int capacity);

} // namespace heyu
