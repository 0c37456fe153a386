// The process's text locale.
#pragma once

namespace heyu {

// Sets the standard library's global locale to Simplified Chinese (zh_CN.UTF-8 when installed,
// else C.UTF-8). Call before any other thread runs: setlocale is not thread-safe. Never throws.
void SetChineseLocale();

} // namespace heyu
