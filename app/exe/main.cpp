// Process entry: checks for the game's data, picks the platform backend
// (a window on a desktop, headless elsewhere) and runs the game.
// Usage: talvaren [GAME_FOLDER] (default: the current folder).
#include <unistd.h>

#include <cstdio>

#include "app/composition_root.h"
#include "app/game_data_check.h"
#include "app/startup.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // A folder that cannot be entered holds no Data/ either: the same message,
  // naming the folder as given.
  const char* folder = argc > 1 ? argv[1] : nullptr;
  const bool entered = !folder || chdir(folder) == 0;
  const std::vector<std::string> missing = entered ? FindMissingGameData() : std::vector<std::string>{"Data/"};
  if (!missing.empty()) {
    std::fprintf(stderr, "talvaren: the game's data was not found in %s; missing there:\n",
                 entered ? GameDataFolder().c_str() : folder);
    for (const auto& m : missing) std::fprintf(stderr, "  %s\n", m.c_str());
    std::fprintf(stderr,
                 "Start the game in the folder that holds the game's Data/ archives: "
                 "tools/run-game.sh GAME_FOLDER.\n");
    return eEXIT_NO_GAME_DATA;
  }
  plat::Config config;
  config.backend = plat::Backend::Auto;
  plat::Init(config);
  ConnectServices();
  const int status = WinMain(plat::GetModuleHandleA(nullptr));
  DisconnectServices();
  if (status == eEXIT_GAME_FAILED) {
    std::fprintf(stderr, "talvaren: the game stopped on an error (status %d)\n", status);
  } else if (status != eEXIT_OK) {
    ReportLinkDataDamage();
    const char* step = GetStartupFailure();
    const char* reason = GetStartupFailureReason();
    std::fprintf(stderr, "talvaren: start-up failed at the step \"%s\"%s%s (status %d)\n", step ? step : "?",
                 *reason ? ": " : "", reason, status);
  }
  plat::Shutdown();
  return status;
}
