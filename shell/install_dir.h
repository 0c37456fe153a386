// Where to propose installing: the folder of an existing installation, or the default folder.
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

} // namespace heyu
