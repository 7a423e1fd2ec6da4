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
  // The input mapper's players' mapping (SetPlayerMapping).
  void (*setPlayerMapping)(u32 player1, u32 player2, u32 shared);
  // A registry setting's value as the shell holds it (GetConfigValue).
  u32 (*getConfigValue)(u32 index);
  // The effect services' scene inputs outside a battle: a view's main
  // camera and time of day, the scene root's scene and white texture.
  IEffectSceneInputs* viewSceneEffectInputs;
};

extern S_SHELL_SERVICES g_ShellServices;
