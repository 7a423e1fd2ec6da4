#pragma once
// Start and stop of the platform layer and the choice of backend.
#include "platform/types.h"

namespace plat {

enum class Backend {
  Headless,  // in-process emulation with test hooks; no display, sound card or GPU needed
  Real,      // the desktop: window, pads, audio device
  Auto,      // Real when a display can be opened, else Headless
};

struct Config {
  Backend backend = Backend::Auto;
};

// Initialises every module for the chosen backend; safe to call again
// (a second call re-selects the backend).
bool Init(const Config& config);
void Shutdown();
bool IsHeadless();

// Sets a variable of the process's environment (null value: removes it).
// For the program's own choices of a library's settings; safe in a
// constructor that runs before main.
BOOL SetEnvironmentVariableA(const char* name, const char* value);

}  // namespace plat
