/*
 * Chooses between the headless and real backend, remembers the choice and passes it to the
 * registry and window modules. Init stores the flag before it starts those modules.
 */
#include "platform/platform.h"

#include <atomic>
#include <cstdlib>

#include "platform/detail/module_init.h"

namespace plat {

namespace {
// IsHeadless therefore answers true until Init has run.
std::atomic<bool> g_headless{true};

bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no display.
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
  detail::InitRegistry(headless);
  detail::InitWindows(headless);
  return true;
}

void Shutdown() { detail::ShutdownWindows(); }

bool IsHeadless() { return g_headless.load(); }

BOOL SetEnvironmentVariableA(const char* name, const char* value) {
  if (!name || !*name) return 0;
  return (value ? setenv(name, value, 1) : unsetenv(name)) == 0;
}

}  // namespace plat
