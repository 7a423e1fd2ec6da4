/*
 * Imitates a loadable event-marker library inside the process: a load returns a fixed handle,
 * lookups return the two local functions, and their calls land in one in-memory log that tests
 * take out. Switches set by tests make the load or the lookup fail. One mutex guards the log, the
 * nesting depth, the load count and the switches.
 */
#include "platform/gpu/markers.h"

#include <strings.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace plat::gpu {

struct MarkerLibrary {
  int unused;
};

namespace {

std::mutex g_lock;
std::vector<test::MarkerEvent> g_events;
int g_depth = 0;
int g_loads = 0;
bool g_available = true;
bool g_functions = true;
MarkerLibrary g_library;

int PerfBegin(u32 colour, const char16_t* name) {
  // Runs before the lock is taken, since LogMarker locks the same non-recursive mutex and would
  // deadlock.
  detail::LogMarker(test::MarkerEvent::Begin, name ? name : u"", colour, false);
  std::lock_guard<std::mutex> lock(g_lock);
  return g_depth++;
}

int PerfEnd() {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_depth == 0) return -1;
  // Pushed directly, not through LogMarker, because g_lock is already held.
  g_events.push_back({test::MarkerEvent::End, u"", 0, false});
  return --g_depth;
}

}  // namespace

MarkerLibrary* LoadMarkerLibrary(const char* fileName) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (!g_available || !fileName || strcasecmp(fileName, "d3d9.dll") != 0) return nullptr;
  ++g_loads;
  return &g_library;
}

void* GetMarkerProc(MarkerLibrary* library, const char* name) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (library != &g_library || !name || !g_functions) return nullptr;
  if (std::strcmp(name, "D3DPERF_BeginEvent") == 0) return reinterpret_cast<void*>(&PerfBegin);
  if (std::strcmp(name, "D3DPERF_EndEvent") == 0) return reinterpret_cast<void*>(&PerfEnd);
  return nullptr;
}

// The handle is a static object, so there is nothing to release, and the load count stays as it
// is.
void FreeMarkerLibrary(MarkerLibrary*) {}

void detail::LogMarker(test::MarkerEvent::Kind kind, const std::u16string& name, u32 colour, bool viaAnnotation) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Once the log holds 65536 events, further ones are dropped silently.
  if (g_events.size() < 65536) g_events.push_back({kind, name, colour, viaAnnotation});
}

}  // namespace plat::gpu

namespace plat::test {

void SetMarkerLibraryAvailable(bool available) {
  std::lock_guard<std::mutex> lock(gpu::g_lock);
  gpu::g_available = available;
}

void SetMarkerFunctionsAvailable(bool available) {
  std::lock_guard<std::mutex> lock(gpu::g_lock);
  gpu::g_functions = available;
}

int MarkerLibraryLoads() {
  std::lock_guard<std::mutex> lock(gpu::g_lock);
  return gpu::g_loads;
}

std::vector<MarkerEvent> TakeMarkerEvents() {
  std::lock_guard<std::mutex> lock(gpu::g_lock);
  // Moving leaves the log empty, so each event is handed out once; the nesting depth is kept.
  return std::move(gpu::g_events);
}

void ResetMarkerConfig() {
  std::lock_guard<std::mutex> lock(gpu::g_lock);
  gpu::g_available = gpu::g_functions = true;
  gpu::g_loads = 0;
  gpu::g_depth = 0;
  gpu::g_events.clear();
}

}  // namespace plat::test
