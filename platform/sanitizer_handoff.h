// Hand-offs between threads that ThreadSanitizer cannot see. Posted events travel through Qt's own
// queue, whose locks live in an uninstrumented Qt; the poster declares the event released and the
// receiver declares it acquired, so the sanitizer learns the order that the queue guarantees.
// Nothing at all in other builds.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define HEYU_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HEYU_TSAN 1
#endif
#endif

#ifdef HEYU_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace heyu {

inline void HandOffRelease([[maybe_unused]] const void* object) {
#ifdef HEYU_TSAN
    __tsan_release(const_cast<void*>(object));
#endif
}

inline void HandOffAcquire([[maybe_unused]] const void* object) {
#ifdef HEYU_TSAN
    __tsan_acquire(const_cast<void*>(object));
#endif
}

} // namespace heyu
