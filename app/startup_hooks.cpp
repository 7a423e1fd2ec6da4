#include "app/startup_hooks.h"

#include <cstdarg>
#include <cstdio>

// Filled by ConnectServices (composition_root.cpp); empty until then.
S_STARTUP_HOOKS g_StartupHooks = {};

namespace {
std::vector<std::string> g_missing;
std::vector<std::string> g_told;
char g_reason[512] = "";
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

void SetStartupReason(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(g_reason, sizeof g_reason, format, args);
  va_end(args);
}

void ClearStartupReason() { g_reason[0] = '\0'; }

const char* GetStartupReason() { return g_reason; }
