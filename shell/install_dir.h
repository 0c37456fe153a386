// Where to propose installing (the folder of an existing installation, or the default folder) and
// what the folder box's text means once the user starts the installation.
#pragma once

#include <QString>

namespace heyu {

// The registry key and value that name an existing installation's uninstaller.
inline constexpr char16_t kUninstallKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\禾屿";
inline constexpr char16_t kUninstallValue[] = u"UninstallString";

// The folder of the uninstaller named by `value`: the text before its last '/', empty when there
// is none. A value enclosed in one pair of quotation marks loses that pair first.
QString FolderFromUninstallString(const QString& value);

// $XDG_DATA_HOME/禾屿, or ~/.local/share/禾屿 when XDG_DATA_HOME is unset or not absolute.
QString DefaultInstallDir();

// Appends the product folder to a folder the user picked: "/opt" gives "/opt/禾屿", "/" gives "/禾屿".
QString AppendProductFolder(const QString& chosen);

// The folder box's text as a person means it: blanks around it dropped, a leading "~/" (or a lone
// "~") standing for the home folder. Nothing else changes.
QString ExpandFolderText(const QString& text);

// The longest installation folder in UTF-8 bytes (without a trailing '/'): room is left for a
// '/' and a file name of NAME_MAX bytes within PATH_MAX.
inline constexpr int kInstallDirMaxBytes = 4096 - 1 - 1 - 255;

// The folder the user means, or why it cannot be used (a sentence for a message box).
struct InstallDirChoice {
    QString folder;  // set when the folder can be used
    QString problem; // set when it cannot
};

// Takes the folder box's text as the installation folder. Refused: a text that is not an absolute
// path once expanded, that holds a control character or text that is not valid Unicode, that
// exceeds the system's limits (kInstallDirMaxBytes for the whole path, so that a file of any name
// fits in it, NAME_MAX bytes for one folder name, in UTF-8), a folder that cannot be made or
// written because of where it is (a file in the way, or no permission on the folder itself or on
// its nearest existing parent), and a folder others could change: the folder, or its nearest
// existing parent when it does not exist yet, owned by another user or writable by others and not
// sticky; any folder above it owned by another user but root, or writable by others and not
// sticky.
InstallDirChoice TakeInstallDir(const QString& text);

// The nearest existing folder of what the text names, where a folder browser starts; the home
// folder when the text names no absolute path.
QString NearestExistingFolder(const QString& text);

// Where the folder browser starts for the box's text. The browser's choice gets the product folder
// appended, so a text that already ends in it starts from its parent: choosing there gives the
// text's own folder back, never ".../禾屿/禾屿", whether or not that folder exists yet.
QString BrowseStartFolder(const QString& text);

} // namespace heyu
