#pragma once
// CHudModeInfoPanel: game mode 3's two plates at the lower right, the
// stage's score against its target and three medal marks. A menu object
// the composite sets up at Init and opens.
#include "game/hud/hud_common.h"
#include "game/ui/menu/menu_object.h"

class CHudModeInfoPanel : public CMenuObject {
 public:
  static constexpr u32 kPlateSprite = 122;  // HUD sheet, three-slice with 72 px caps
  static constexpr u32 kMedalSprite = 39;   // common sheet
  static constexpr u32 kTargetConstant = 66, kEventTargetWord = 16;
  static constexpr u32 kMedalOffColour = 6;
  static constexpr f32 kPlateCap = 72.0f;
  static constexpr f32 kScorePlate[4] = {1300, 790, 1800, 862};
  static constexpr f32 kMedalPlate[4] = {1350, 720, 1800, 792};
  static constexpr f32 kTitle[4] = {50, 16, 194, 52};    // about a plate's left/top
  static constexpr f32 kScoreText[4] = {230, 16, 446, 52};

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  // Medal k's rectangle about the medal plate's left/top.
  static void MedalRect(u32 k, f32 out[4]);

  u32 score = 0;
  u32 target = 0;
  u32 medals[3] = {};
};

// The score word and medal bytes of progress record `record`; the target
// from battle constant 66, or the first event's word 16 when the battle
// event system has a first event.
void SetupModeInfo(CHudModeInfoPanel* panel, u32 record);
