// Feeds any bytes to the profile reader as a narrow or UTF-16 file and looks up a section and key
// drawn from the input, with a capacity drawn from the input too.
#include "platform/ini.h"

#include <cstddef>
#include <cstdint>

namespace {
const char* const kNames[] = {"DLurl", "dlurl", "MD5", "Md5", "0", "1", "oem", "OemID", "", " a b ", "禾屿"};
constexpr std::size_t kNameCount = sizeof(kNames) / sizeof(kNames[0]);
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const int capacity = static_cast<std::int8_t>(data[0]) * 8; // negative, zero and large capacities
    const QString section = QString::fromUtf8(kNames[data[1] % kNameCount]);
    const QString key = QString::fromUtf8(kNames[data[2] % kNameCount]);
    const QByteArray bytes(reinterpret_cast<const char*>(data + 3), static_cast<qsizetype>(size - 3));

    const heyu::IniFile ini = heyu::IniFile::parse(bytes);
    const QString value = heyu::ProfileString(ini, section, key, QStringLiteral("default"), capacity);
    if (capacity > 0 && value.size() > capacity - 1)
        __builtin_trap(); // a value longer than the buffer would have held
    if (capacity <= 0 && !value.isEmpty())
        __builtin_trap();
    return 0;
}
