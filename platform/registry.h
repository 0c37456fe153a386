// The registry of this platform: INI files, one section per key path (the key path as Windows
// writes it, backslashes included), one entry per value. HKEY_LOCAL_MACHINE is two files: the
// user's own $XDG_CONFIG_HOME/heyu/registry.ini (default ~/.config), read first, and the system's
// <first entry of $XDG_CONFIG_DIRS, default /etc/xdg>/heyu/registry.ini. An ordinary user cannot
// write the system's file, so a setup program not run as root records itself in the user's.
#pragma once

#include <QString>

#include <optional>

namespace heyu {

enum class RegistryHive { LocalMachine };
enum class RegistryScope { User, System };

// The file that holds a hive's values for one scope.
QString RegistryFilePath(RegistryHive hive, RegistryScope scope);

// Where this process records values: the system's file when it runs as root, the user's otherwise.
RegistryScope RegistryWriteScope();

// Reads one string value, cut to `capacity - 1` units: from the user's file when it has the value,
// otherwise from the system's. Nothing when neither has the key and value.
std::optional<QString> RegQueryString(RegistryHive hive, const QString& keyPath, const QString& valueName,
                                      int capacity);

// Writes one string value into the scope's file, creating the file and its folder as needed. Setup
// programs use this; the installer itself only reads. Returns false on failure.
bool RegSetString(RegistryHive hive, const QString& keyPath, const QString& valueName, const QString& value,
                  RegistryScope scope = RegistryWriteScope());

} // namespace heyu
