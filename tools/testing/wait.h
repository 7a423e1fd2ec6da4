#pragma once
// Waiting in threading tests: a test waits for the condition it expects,
// never for a fixed time. The deadline only catches a hang; it is long
// enough for the slowest build (ThreadSanitizer) on a loaded two-core
// machine, and a test that passes never comes near it.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/sync.h"

namespace talv::testing {

inline constexpr std::chrono::milliseconds kHangGuard{60000};

// Polls `done` (every millisecond of real time: the manual clock does not
// pace it) until it holds; false when the guard ran out first.
template <typename F>
[[nodiscard]] bool WaitUntil(F&& done, std::chrono::milliseconds guard = kHangGuard) {
  const auto deadline = std::chrono::steady_clock::now() + guard;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Until `count` threads are blocked in a wait on the object.
[[nodiscard]] inline bool WaitForWaiters(plat::HANDLE object, u32 count = 1,
                                         std::chrono::milliseconds guard = kHangGuard) {
  return WaitUntil([&] { return plat::test::CountWaiters(object) >= count; }, guard);
}

// Runs `call` on a thread of its own and returns once it has. A call still
// blocked when the guard runs out is a hang: its thread cannot be taken
// back, so the test program reports it and ends there.
inline void CallWithHangGuard(const char* what, std::function<void()> call,
                              std::chrono::milliseconds guard = kHangGuard) {
  struct Shared {
    std::mutex lock;
    std::condition_variable returned;
    bool done = false;
  };
  auto shared = std::make_shared<Shared>();
  std::thread caller([shared, call = std::move(call)] {
    call();
    std::lock_guard<std::mutex> hold(shared->lock);
    shared->done = true;
    shared->returned.notify_all();
  });
  {
    std::unique_lock<std::mutex> hold(shared->lock);
    if (!shared->returned.wait_for(hold, guard, [&] { return shared->done; })) {
      std::fprintf(stderr, "hang: %s did not return within %lld ms\n", what, static_cast<long long>(guard.count()));
      std::abort();
    }
  }
  caller.join();
}

}  // namespace talv::testing
