#pragma once
// One short battle notice at the right edge of the screen for five seconds:
// an icon, a plate sized to the text, the text, and (while the battle map is
// in its normal mode) a line from the icon to the notice's place on the
// map. The strip keeps its right edge and grows to the left. Counts seconds.
#include "game/hud/hud_services.h"

class CHudPlayerPanel;

// What Show reads of a battle message record: words 4, 7 and 8.
struct SHudNoticeRecord {
  u32 words[9] = {};
};

class CHudNoticeStrip {
 public:
  static constexpr f32 kShowSeconds = 5.0f;
  static constexpr u32 kTextBytes = 64;
  static constexpr f32 kOriginX = 1416.0f, kOriginY = 473.0f;
  static constexpr f32 kTextField = 330.0f;
  static constexpr u32 kNoticeSe = 12;
  static constexpr u32 kKindStagePoints = 4;

  // Replaces the current notice; kinds 0-1 a map cell, 2-3 an officer, 4 a
  // stage point, 5 an officer's place without an icon. The text is cut on
  // a character boundary to 63 bytes.
  void Show(const char* text, i32 kind, const SHudNoticeRecord& record);
  // The player panels a stage-point notice plays its capture effect on
  // (panel 1 only in split view); null for none.
  void SetPanels(CHudPlayerPanel* first, CHudPlayerPanel* second) {
    panels[0] = first;
    panels[1] = second;
  }
  void Update(f32 seconds);
  void Draw(u32 layer);
  // Slot 0 the plate, 1 the icon, 2 the text field; left, top, right, bottom.
  void GetSlotRect(u32 n, f32 out[4]) const;
  bool IsShown() const { return timer > 0.0f; }

  i32 kind = -1;
  f32 timer = 0.0f;
  const SUiSpriteRecord* iconSprite = nullptr;  // not owned
  char text[kTextBytes] = {};
  f32 targetPos[2] = {};  // world x, z; (0, 0) none
  i32 lineColor = 98;
  CHudPlayerPanel* panels[2] = {};  // not owned
};
