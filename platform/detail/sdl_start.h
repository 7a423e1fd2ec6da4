#pragma once
// Every SDL subsystem the platform starts is prepared here first.
#include <SDL.h>

namespace plat::detail {

// Ctrl+C and SIGTERM end the program as usual. SDL would otherwise catch
// them when its event subsystem starts (audio and controllers start it too,
// not only the window) and post a quit event that a headless run never reads.
inline void PrepareSdl() { SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); }

}  // namespace plat::detail
