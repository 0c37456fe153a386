// The text of the build option HEYU_PUBLISHER_KEYS, defined in a source the build generates.
#pragma once

namespace heyu {

extern const char kBuiltInPublisherKeys[];

} // namespace heyu
