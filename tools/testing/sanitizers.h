#pragma once
// Which sanitizer a test binary runs under, for the few tests whose work
// only one of them can check.
// ThreadSanitizer under either compiler's spelling.
#if defined(__SANITIZE_THREAD__)
#define TALV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TALV_THREAD_SANITIZER 1
#endif
#endif

namespace talv::testing {

#if defined(TALV_THREAD_SANITIZER)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif

}  // namespace talv::testing
