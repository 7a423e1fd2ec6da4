// Process entry: checks for the game's data, picks the platform backend
// (a window on a desktop, headless elsewhere) and runs the game. One launch
// option: --online-loopback=host:SOCKET or --online-loopback=guest:SOCKET
// plays online with a second copy of the game on this machine, the host
// listening on the local socket SOCKET and the guest connecting to it.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/composition_root.h"
#include "app/game_data_check.h"
#include "app/startup.h"
#include "platform/net_loopback.h"
#include "platform/platform.h"

namespace {

constexpr char kLoopbackOption[] = "--online-loopback=";

// The loopback endpoint the option names; null without the option. False
// for an option that cannot be taken.
bool OpenLoopbackOption(int argc, char** argv, std::unique_ptr<plat::LoopbackEndpoint>* out) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kLoopbackOption, sizeof kLoopbackOption - 1) != 0) {
      std::fprintf(stderr, "talvaren: unknown option %s\n", argv[i]);
      return false;
    }
    const std::string value = argv[i] + sizeof kLoopbackOption - 1;
    const size_t colon = value.find(':');
    const std::string role = value.substr(0, colon);
    if (colon == std::string::npos || (role != "host" && role != "guest")) {
      std::fprintf(stderr, "talvaren: %s takes host:SOCKET or guest:SOCKET\n", kLoopbackOption);
      return false;
    }
    *out = plat::OpenLoopbackSocket(value.substr(colon + 1), role == "host" ? 0 : 1);
    if (!*out) {
      std::fprintf(stderr, "talvaren: the local socket %s cannot be used\n", value.substr(colon + 1).c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<plat::LoopbackEndpoint> loopback;
  if (!OpenLoopbackOption(argc, argv, &loopback)) return eEXIT_STARTUP_FAILED;
  const std::vector<std::string> missing = FindMissingGameData();
  if (!missing.empty()) {
    std::fprintf(stderr, "talvaren: the game's data was not found in %s; missing there:\n", GameDataFolder().c_str());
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
  if (loopback && !SelectOnlineLoopback(loopback.get())) {
    std::fprintf(stderr, "talvaren: the online service could not be set up\n");
    DisconnectServices();
    plat::Shutdown();
    return eEXIT_STARTUP_FAILED;
  }
  const int status = WinMain(plat::GetModuleHandleA(nullptr));
  DisconnectServices();
  loopback.reset();
  if (status == eEXIT_GAME_FAILED) {
    std::fprintf(stderr, "talvaren: the game stopped on an error (status %d)\n", status);
  } else if (status != eEXIT_OK) {
    const char* step = GetStartupFailure();
    const char* reason = GetStartupFailureReason();
    std::fprintf(stderr, "talvaren: start-up failed at the step \"%s\"%s%s (status %d)\n", step ? step : "?",
                 *reason ? ": " : "", reason, status);
  }
  plat::Shutdown();
  return status;
}
