// The registry of this platform: one INI file per hive, one section per key path (the key path as
// Windows writes it, backslashes included), one entry per value. HKEY_LOCAL_MACHINE lives in
// <first entry of $XDG_CONFIG_DIRS, default /etc/xdg>/heyu/registry.ini.
#pragma once

#include <QString>

#include <optional>

namespace heyu {

enum class RegistryHive { LocalMachine };

// The file that holds a hive.
QString RegistryFilePath(RegistryHive hive);

// Reads one string value, cut to `capacity - 1` units. Nothing when the key or value is missing.
std::optional<QString> RegQueryString(RegistryHive hive, const QString& keyPath, const QString& valueName,
                                      int capacity);

// Writes one string value, creating the file and its folder as needed. Setup programs use this;
// the installer itself only reads. Returns false on failure.
bool RegSetString(RegistryHive hive, const QString& keyPath, const QString& valueName, const QString& value);

} // namespace heyu
