// Process entry: checks for the game's data, picks the platform backend
// (a window on a desktop, headless elsewhere) and runs the game.
#include <cstdio>

#include "app/composition_root.h"
#include "app/game_data_check.h"
#include "app/startup.h"
#include "platform/platform.h"

int main() {
  const std::vector<std::string> missing = FindMissingGameData();
  if (!missing.empty()) {
    std::fprintf(stderr, "talvaren: the game's data was not found in the current folder; missing:\n");
    for (const auto& m : missing) std::fprintf(stderr, "  %s\n", m.c_str());
    std::fprintf(stderr, "Run the program from the folder that holds the game's Data/ archives.\n");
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
    const char* step = GetStartupFailure();
    std::fprintf(stderr, "talvaren: start-up failed at: %s (status %d)\n", step ? step : "?", status);
  }
  plat::Shutdown();
  return status;
}
