// Process-wide settings that must be in place before the application object is made.
#pragma once

namespace heyu {

// Call first in main, before QApplication exists.
void PrepareApplicationStart();

} // namespace heyu
