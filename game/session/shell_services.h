#pragma once
// What the session asks of the shell (app/) and its engine adapters: role
// interfaces by the shell's part that owns them. The composition root fills
// every role for the whole run; a null role is a shell without the part (a
// test's): the call is skipped, a query answers 0, false or null.
#include "platform/types.h"

class IEffectSceneInputs;

// The achievement manager.
class IShellAchievements {
 public:
  virtual ~IShellAchievements() = default;
  // The unlock request.
  virtual void Unlock(u32 id) = 0;
  // The start of its statistics read, and whether it still waits for them.
  virtual void StartStatistics() = 0;
  [[nodiscard]] virtual bool StatisticsPending() = 0;
};

// The input mapper: the players' mapping and its keyboard.
class IShellInput {
 public:
  virtual ~IShellInput() = default;
  // SetPlayerMapping.
  virtual void SetPlayerMapping(u32 player1, u32 player2, u32 shared) = 0;
  // A key code held, any key held, and the key code of a key-assignment
  // slot (0: no key).
  [[nodiscard]] virtual bool IsKeyDown(u32 code) = 0;
  [[nodiscard]] virtual bool AnyKeyDown() = 0;
  [[nodiscard]] virtual u32 KeySlotCode(u32 slot) = 0;
};

// The application window and the registry settings it holds.
class IShellWindow {
 public:
  virtual ~IShellWindow() = default;
  // A registry setting's value (GetConfigValue).
  [[nodiscard]] virtual u32 ConfigValue(u32 index) = 0;
  // The window's exit flag (the title's quit).
  virtual void RequestAppExit() = 0;
};

// The effect adapter: the effect manager started on the game heaps (false:
// not made) and stopped.
class IShellEffects {
 public:
  virtual ~IShellEffects() = default;
  [[nodiscard]] virtual bool StartEffectManager() = 0;
  virtual void StopEffectManager() = 0;
};

struct S_SHELL_SERVICES {
  // Null: nothing unlocks, nothing to wait for.
  IShellAchievements* achievements;
  // Null: the mapping stays, no key is held, no slot has a key.
  IShellInput* input;
  // Null: every setting reads 0, nothing asks the window to close.
  IShellWindow* window;
  // Null: no effect manager is made by the shell.
  IShellEffects* effects;
  // The effect services' scene inputs outside a battle: a view's main
  // camera and time of day, the scene root's scene and white texture.
  IEffectSceneInputs* viewSceneEffectInputs;
};

extern S_SHELL_SERVICES g_ShellServices;
