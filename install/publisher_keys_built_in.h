// The build's trust settings, defined in a source the build generates: the text of the option
// HEYU_PUBLISHER_KEYS, the release serial floor (HEYU_STATEMENT_SERIAL_FLOOR) and whether
// statements of the first form are accepted (HEYU_ACCEPT_STATEMENT_V1).
#pragma once

#include <cstdint>

namespace heyu {

extern const char kBuiltInPublisherKeys[];
extern const std::int64_t kBuiltInSerialFloor;
extern const bool kBuiltInAcceptsStatementV1;

} // namespace heyu
