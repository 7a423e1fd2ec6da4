/*
 * Holds the hook table and two lists of missing step names: g_missing gathers reports until they
 * are taken, while g_told keeps stderr to one line per name.
 */
#include "app/startup_hooks.h"

#include <cstdio>

// Filled by ConnectServices (composition_root.cpp); empty until then.
S_STARTUP_HOOKS g_StartupHooks = {};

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
  // The swap empties g_missing but not g_told, so a name already taken is not printed again.
  out.swap(g_missing);
  return out;
}
