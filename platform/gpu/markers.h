#pragma once
// The GPU event-marker library that the engine loads at run time ("d3d9.dll"
// with "D3DPERF_BeginEvent" and "D3DPERF_EndEvent"), standing in for the
// library load and symbol lookup. Markers, and the annotations of contexts,
// go to one log that tests read.
#include <string>
#include <vector>

#include "platform/types.h"

namespace plat::gpu {

// Opens a new event (colour as 0xAARRGGBB, name in UTF-16); returns the
// nesting level before the call.
using PerfBeginEventFn = int (*)(u32 colour, const char16_t* name);
// Closes the newest event; returns the level after, or -1 with none open.
using PerfEndEventFn = int (*)();

struct MarkerLibrary;

// Null when the library is not available. Names compare without case.
[[nodiscard]] MarkerLibrary* LoadMarkerLibrary(const char* fileName);
// Null for an unknown name (or when the configuration hides the functions).
void* GetMarkerProc(MarkerLibrary* library, const char* name);
void FreeMarkerLibrary(MarkerLibrary* library);

}  // namespace plat::gpu

namespace plat::test {

struct MarkerEvent {
  enum Kind { Begin = 0, End = 1, Marker = 2 };
  Kind kind;
  std::u16string name;
  u32 colour;
  bool viaAnnotation;  // from a context's annotation interface (else the library functions)
};

// Whether the library loads (default yes) and has the two functions.
void SetMarkerLibraryAvailable(bool available);
void SetMarkerFunctionsAvailable(bool available);
// Successful loads so far.
int MarkerLibraryLoads();
std::vector<MarkerEvent> TakeMarkerEvents();
void ResetMarkerConfig();

}  // namespace plat::test

namespace plat::gpu::detail {
void LogMarker(test::MarkerEvent::Kind kind, const std::u16string& name, u32 colour, bool viaAnnotation);
}
