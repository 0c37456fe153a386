// The short word an enumeration's value is shown by, looked up in a table beside the enumeration.
#pragma once

#include <cstddef>
#include <utility>

namespace heyu {

template <typename Enum> using EnumName = std::pair<Enum, const char*>;

// The name `names` gives `value`, or `otherwise` where the table has none (a value read from
// outside the program, or one added to the enumeration but not yet to its table).
template <typename Enum, std::size_t N>
constexpr const char* NameOf(const EnumName<Enum> (&names)[N], Enum value, const char* otherwise) {
    for (const EnumName<Enum>& entry : names)
        if (entry.first == value)
            return entry.second;
    return otherwise;
}

} // namespace heyu
