// AddressSanitizer defaults for the window's test programs. When a banner page closes, the browser
// engine (libQt6WebEngineCore, not built with the sanitizer) frees some of its own objects through
// a type of another size, which ASan reports as a new/delete type mismatch. That one check is off
// here; every other check stays on, and an ASAN_OPTIONS from the environment still applies.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
