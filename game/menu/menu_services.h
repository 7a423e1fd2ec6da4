#pragma once
// What the menu screens call in other subsystems: one entry a call (a
// function pointer) or object, filled by the composition root
// (adapters::MenuServices in app/adapters/menu.cpp) for the providers in the
// build.
// A null entry is skipped and the default its comment names is used. Tests
// install fakes.
//
// Only calls outside the UI framework, game data and the online layer come
// through here: pads and sounds are g_UiServices' (game/ui/ui_services.h),
// the campaign sections and tables are game data's, called directly. Calls
// between menu screens are direct too. A later menu issue adds its entries
// here, with its line in app/README.md.
#include "platform/types.h"

struct SUiSpriteRecord;

struct SMenuServices {
  // ---- the pads: the decide button's game-button bit (the setting); null
  // or 0 reads as 4 (cancel is then 8, else 4)
  u32 (*decideButtonMask)();
  // ---- pictures
  // The custom chara's (chara 69's) portrait; null (no portrait drawn) while
  // there is none.
  const SUiSpriteRecord* (*customCharaPortrait)();
  // ---- the graphics settings
  // Re-applies the stored graphics settings to the scene root's post-effect
  // set-up and its views; null (nothing) while the scene root offers none.
  void (*refreshSceneRenderSettings)(u32 flag);
  // ---- the voice
  // Stops voice channel `channel` over `fadeMs` (while loading: drops the
  // line, at once with `flush`); null: nothing to stop.
  void (*stopVoice)(u32 channel, u32 fadeMs, u32 flush);
  // ---- the keyboard (the input mapper's)
  // Whether key code `code` is down, whether any key is; null: no key is.
  bool (*isKeyDown)(u32 code);
  bool (*anyKeyDown)();
  // The key code of slot `slot` (0-135) of the key table the key
  // assignment offers; null or past the table: 0 (no key).
  u32 (*keySlotCode)(u32 slot);
  // ---- the war map under the battle-entry screen
  // Flies the map camera to (x, y, z) over `seconds` (0: at once); false
  // (nothing moved) without a map camera, the null default.
  bool (*moveMapCamera)(f32 x, f32 y, f32 z, f32 seconds);
  // The icon of map place `place` shown or hidden, focused; null: no icon
  // layer, nothing changes.
  void (*setMapIconShown)(i32 place, u32 shown);
  void (*focusMapIcon)(i32 place);
  // ---- the HUD's pins on the reward map
  // The HUD state object's pin ids (at most eight) into `out`; the count.
  // Null: no pins.
  u32 (*hudMapPins)(u32 (&out)[8]);
  // ---- the application
  // Quit from the title menu: the application's exit flag set to 1, then
  // the game told to quit; null: nothing happens.
  void (*quitFromTitle)();
};

extern SMenuServices g_MenuServices;

// The entries with their defaults.
namespace menu {
u32 DecideButtonMask();
u32 CancelButtonMask();
const SUiSpriteRecord* CustomCharaPortrait();
void RefreshSceneRenderSettings(u32 flag);
void StopVoice(u32 channel, u32 fadeMs, u32 flush);
bool IsKeyDown(u32 code);
bool AnyKeyDown();
u32 KeySlotCode(u32 slot);
bool MoveMapCamera(f32 x, f32 y, f32 z, f32 seconds);
void SetMapIconShown(i32 place, u32 shown);
void FocusMapIcon(i32 place);
u32 HudMapPins(u32 (&out)[8]);
void QuitFromTitle();
}  // namespace menu
