#include "platform/platform.h"

#include <atomic>
#include <cstdlib>

namespace plat {

namespace {
std::atomic<bool> g_headless{true};

bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}
}  // namespace

bool Init(const Config& config) {
  bool headless = true;
  switch (config.backend) {
    case Backend::Headless: headless = true; break;
    case Backend::Real: headless = false; break;
    case Backend::Auto: headless = !DisplayAvailable(); break;
  }
  g_headless.store(headless);
  return true;
}

void Shutdown() {}

bool IsHeadless() { return g_headless.load(); }

}  // namespace plat
