// Process entry: checks for the game's data, picks the platform backend
// (a window on a desktop, headless elsewhere) and runs the game.
// Usage: talvaren [GAME_FOLDER] [--online-loopback=host:SOCKET|guest:SOCKET]
// (default folder: the current one). The option plays online with a second
// copy of the game on this machine, the host listening on the local socket
// SOCKET and the guest connecting to it.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/composition_root.h"
#include "app/game_data_check.h"
#include "app/startup.h"
#include "game/session/flow_state_manager.h"
#include "platform/net_loopback.h"
#include "platform/platform.h"

namespace {

constexpr char kLoopbackOption[] = "--online-loopback=";

struct Launch {
  const char* folder = nullptr;
  std::unique_ptr<plat::LoopbackEndpoint> loopback;
};

// The folder and the loopback endpoint the arguments name. False for an
// argument that cannot be taken.
bool ReadArguments(int argc, char** argv, Launch* out) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--", 2) != 0) {
      if (out->folder) {
        std::fprintf(stderr, "talvaren: one game folder only (%s)\n", argv[i]);
        return false;
      }
      out->folder = argv[i];
      continue;
    }
    if (std::strncmp(argv[i], kLoopbackOption, sizeof kLoopbackOption - 1) != 0) {
      std::fprintf(stderr, "talvaren: unknown option %s\n", argv[i]);
      return false;
    }
    const std::string value = argv[i] + sizeof kLoopbackOption - 1;
    const size_t colon = value.find(':');
    const std::string role = value.substr(0, colon);
    if (colon == std::string::npos || (role != "host" && role != "guest") || out->loopback) {
      std::fprintf(stderr, "talvaren: %s takes host:SOCKET or guest:SOCKET, once\n", kLoopbackOption);
      return false;
    }
    // Opened before the game folder is entered: a relative path is the caller's.
    std::string socket = value.substr(colon + 1);
    char here[4096];
    if (!socket.empty() && socket[0] != '/' && ::getcwd(here, sizeof here)) socket = std::string(here) + "/" + socket;
    out->loopback = plat::OpenLoopbackSocket(socket, role == "host" ? 0 : 1);
    if (!out->loopback) {
      std::fprintf(stderr, "talvaren: the local socket %s cannot be used\n", value.substr(colon + 1).c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Launch launch;
  if (!ReadArguments(argc, argv, &launch)) return eEXIT_STARTUP_FAILED;
  // A folder that cannot be entered holds no Data/ either: the same message,
  // naming the folder as given.
  const char* folder = launch.folder;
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
  if (launch.loopback && !SelectOnlineLoopback(launch.loopback.get())) {
    std::fprintf(stderr, "talvaren: the online service could not be set up\n");
    DisconnectServices();
    plat::Shutdown();
    return eEXIT_STARTUP_FAILED;
  }
  const int status = WinMain(plat::GetModuleHandleA(nullptr));
  DisconnectServices();
  launch.loopback.reset();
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
