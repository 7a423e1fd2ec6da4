#include "app/startup_hooks.h"

#include <cstdio>

// Each subsystem replaces its empty entry here when it joins the build.
S_STARTUP_HOOKS DefaultStartupHooks() {
  S_STARTUP_HOOKS h{};
  h.platformLibrary = {"platform library", nullptr, nullptr, false};
  h.overlayListener = {"overlay listener", nullptr, nullptr, false};
  h.archiveManager = {"archive manager", nullptr, nullptr, false};
  h.backReadManager = {"background-read manager", nullptr, nullptr, false};
  h.achievements = {"achievement manager", nullptr, nullptr, false};
  h.pads = {"pads", nullptr, nullptr, false};
  h.inputMapper = {"input mapper", nullptr, nullptr, false};
  h.progressData = {"progress data", nullptr, nullptr, false};
  h.flowStates = {"flow-state manager", nullptr, nullptr, false};
  h.uiSystem = {"UI system", nullptr, nullptr, false};
  h.stageEnvironment = {"stage environment", nullptr, nullptr, false};
  h.gameSound = {"game sound", nullptr, nullptr, false};
  return h;
}

S_STARTUP_HOOKS g_StartupHooks = DefaultStartupHooks();

namespace {
std::vector<std::string> g_missing;
std::vector<std::string> g_told;
}  // namespace

void ReportMissingStep(const char* name) {
  const std::string n = name ? name : "?";
  g_missing.push_back(n);
  for (const auto& t : g_told) {
    if (t == n) return;
  }
  g_told.push_back(n);
  std::fprintf(stderr, "talvaren: %s: not available in this build\n", n.c_str());
}

std::vector<std::string> TakeMissingSteps() {
  std::vector<std::string> out;
  out.swap(g_missing);
  return out;
}
