#pragma once
// The seams of start-up and shut-down: every subsystem that start-up creates
// or calls but that lives in its own folder. DefaultStartupHooks (in the
// composition root, composition_root.cpp) fills the entries of the
// subsystems this build has; the others join there once they exist. An
// entry left empty is reported by name; a step the game cannot run without
// then fails start-up, a step whose result the game ignores is skipped.
// Tests put doubles in their place.
#include <string>
#include <vector>

#include "engine/core/memory.h"
#include "sound/engine_sound.h"

class CFlowStateManager;  // the game object
class IDisplayDevice;
struct S_GRAPHICS_DEVICE_DESC;

// A subsystem's creation and its release. `destroy` is called once for every
// step whose `create` ran (also a failed one) and must release whatever
// `create` left; `attempted` is start-up's own record.
struct S_STARTUP_STEP {
  const char* name;
  bool (*create)();
  void (*destroy)();
  bool attempted;
};

struct S_STARTUP_HOOKS {
  // ---- engine start and stop --------------------------------------------
  S_STARTUP_STEP platformLibrary;  // the store client; its result is not checked
  // The graphics device with its recording context; null when none.
  IDisplayDevice* (*createGraphicsDevice)(const S_GRAPHICS_DEVICE_DESC* description);
  // Creates the engine sound device (slot 0) on the sound heap and sets its
  // listener offset (200.0, 1.0); false when no sound device exists.
  bool (*createSoundDevice)(orgl::IMemoryAllocator* soundHeap, const orgl::S_SOUND_DEVICE_DESC* desc);
  void (*releaseSoundDevice)();

  // ---- game initialisation, in order ------------------------------------
  S_STARTUP_STEP overlayListener;
  S_STARTUP_STEP archiveManager;   // also gives it the file heap as its default allocator
  S_STARTUP_STEP backReadManager;  // destroyed before the archive manager
  S_STARTUP_STEP achievements;     // result ignored
  S_STARTUP_STEP pads;             // also hands the loop its input
  S_STARTUP_STEP inputMapper;      // result ignored
  S_STARTUP_STEP progressData;     // result not checked
  S_STARTUP_STEP flowStates;       // the flow-state manager; destroy deletes every state
  // Loads an archive file whole into the allocator's memory; null on failure.
  void* (*loadArchiveFile)(u32 fileId, orgl::IMemoryAllocator* allocator, u64* size);
  S_STARTUP_STEP uiSystem;          // destroy: the stop unless run, then loading screen and saving indicator
  S_STARTUP_STEP stageEnvironment;  // create also applies the environment defaults
  S_STARTUP_STEP gameSound;

  // ---- game termination's other steps -----------------------------------
  void (*flushBackReads)();     // every queued background read runs to completion
  void (*termGameData)();
  void (*releaseDlcList)();
  void (*resetOnlineDialog)();  // dialog reset twice, message layer closed

  // ---- display ------------------------------------------------------------
  void (*rebuildDisplayTargets)(u32 flag);

  // ---- the game object ----------------------------------------------------
  CFlowStateManager* game;
  u32 (*runGameLoop)(CFlowStateManager* game);
  void (*requestQuit)(CFlowStateManager* game);
  bool (*needsAsyncLoad)(CFlowStateManager* game);  // of the current flow state
  // Records vsync-on and the frame mode; a changed mode resets the
  // frame-mode change word to -1.
  void (*setFrameMode)(CFlowStateManager* game, u32 vsyncOn, u32 frameMode);
  // Last update counter = now, clear mask = 63.
  void (*markGameStarted)(CFlowStateManager* game);
};

extern S_STARTUP_HOOKS g_StartupHooks;
// The hooks as this build provides them (composition_root.cpp).
S_STARTUP_HOOKS DefaultStartupHooks();

// Names a start-up step whose subsystem this build lacks (once per name,
// on stderr).
void ReportMissingStep(const char* name);

// Why the running start-up step fails, in words for the user ("Data/... has
// a bad header"); the last call wins. Start-up clears it before each step and
// reports it with the name of the step that failed.
[[gnu::format(printf, 1, 2)]] void SetStartupReason(const char* format, ...);
void ClearStartupReason();
// The reason given, or "" when the step gave none.
const char* GetStartupReason();
std::vector<std::string> TakeMissingSteps();
