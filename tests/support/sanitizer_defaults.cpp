// The sanitizers' defaults for the test programs and the helpers they start; an ASAN_OPTIONS,
// UBSAN_OPTIONS or TSAN_OPTIONS from the environment still applies over them. Without a sanitizer
// nothing calls these functions.

// Leaks are not looked for: the installer and the helpers end with _exit by design.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "detect_leaks=0:abort_on_error=1";
}

extern "C" __attribute__((visibility("default"), used)) const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

// The suppressions name what happens inside system libraries the sanitizer cannot see into.
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_options() {
    return "halt_on_error=1:second_deadlock_stack=1:suppressions=" HEYU_TSAN_SUPPRESSIONS;
}
