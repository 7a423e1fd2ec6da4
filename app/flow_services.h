#pragma once
// What the flow states call in other subsystems through the composition
// root, one entry a call (the boot road's calls are g_BootServices). A null
// entry is a provider the build lacks: the call is skipped, a query answers
// false.
#include "platform/types.h"

struct S_FLOW_SERVICES {
  // ---- flow state 34: the event scene's road ------------------------------
  // Loader thread: loads event `event`; false fails the state's Load.
  bool (*loadEventScene)(u32 event, u32 previousState);
  // False: the event is out of range and the state has already left.
  bool (*enterEventScene)(u32 event, u32 previousState);
  void (*updateEventScene)(f32 measuredStep);
  void (*drawEventScene)();
  void (*draw2DEventScene)();
  void (*leaveEventScene)();
  // ---- flow state 70: the movie's own event script ------------------------
  // Loader thread: makes the scene on the file heap when none exists and
  // loads script `script`; false when it cannot.
  bool (*loadMovieScript)(u32 script);
  bool (*prepareMovieScript)();
  // Once a frame after the movie player stepped; the movie's end skips.
  bool (*runMovieScript)(u64 moviePosition, bool movieEnded);
  // Stops and unloads the script, destroying the scene when it made it.
  void (*releaseMovieScript)();
};

extern S_FLOW_SERVICES g_FlowServices;
