#pragma once
// What the session asks of the shell (app/) and its engine adapters, one
// entry a call. The composition root fills every entry for the whole run; a
// null entry is a shell without the part (a test's): the call is skipped, a
// query answers 0 or null.
#include "platform/types.h"

class IEffectSceneInputs;

struct S_SHELL_SERVICES {
  // The achievement manager's unlock request.
  void (*unlockAchievement)(u32 id);
  // The achievement manager's start of its statistics read, and whether it
  // still waits for them (null: no manager, nothing to wait for).
  void (*startAchievements)();
  bool (*achievementsPending)();
  // The input mapper's players' mapping (SetPlayerMapping).
  void (*setPlayerMapping)(u32 player1, u32 player2, u32 shared);
  // The input mapper's keyboard: a key code held, any key held, and the key
  // code of a key-assignment slot (0: no key).
  bool (*isKeyDown)(u32 code);
  bool (*anyKeyDown)();
  u32 (*keySlotCode)(u32 slot);
  // A registry setting's value as the shell holds it (GetConfigValue).
  u32 (*getConfigValue)(u32 index);
  // The application window's exit flag (the title's quit).
  void (*requestAppExit)();
  // The effect adapter's start of the effect manager on the game heaps
  // (false: not made) and its stop.
  bool (*startEffectManager)();
  void (*stopEffectManager)();
  // The effect services' scene inputs outside a battle: a view's main
  // camera and time of day, the scene root's scene and white texture.
  IEffectSceneInputs* viewSceneEffectInputs;
};

extern S_SHELL_SERVICES g_ShellServices;
