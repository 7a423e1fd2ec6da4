#pragma once
// The field map's warp points of a goal exploration (game mode 3) as the
// battle rules meet them (g_BattleRulesServices.fieldWarp): the doors of the
// area map. A door zone whose linked door leads into an open room is a warp
// point entered; a door with no link is a point left; the warp lands on the
// linked door's effect point facing into its room. The warp is armed from
// the fade-out until the screen has faded in again: the field state lets the
// player's force step the area change meanwhile.
#include "game/battle/rules/rules_services.h"

class IAreaMapServices;
class IAreaMapEffects;

namespace adapters {

class CFieldWarp final : public IFieldWarp {
 public:
  static constexpr u32 kLeftEvent = 49;
  static constexpr u32 kCoolDownParameter = 71;  // hundredths of a second
  static constexpr f32 kRescueFadeIn = 0.25f;

  bool Blocked() override;
  u32 Test(CCharacter* character) override;
  bool ScreenFading() override;
  f32 BeginWarp(CCharacter* character, f32 fadeSeconds) override;
  void QueueLeftEvent() override;
  bool WarpTarget(const f32 from[4], f32 target[4], f32* direction) override;
  void FinishWarp(CCharacter* character, const f32 offset[4], bool playerCamera, f32 fadeSeconds) override;
  bool AreaChanging() override;

  // Forgets an armed warp (the field's map went).
  void Reset();
  bool IsArmed() const { return m_stage != EStage::kIdle; }

 private:
  enum class EStage : u32 { kIdle, kFadingOut, kFadingIn };
  EStage m_stage = EStage::kIdle;
  const void* m_map = nullptr;  // the area map the warp was armed on
  f32 m_from[4] = {};
};

IFieldWarp* FieldWarp();

// The running battle's side of its area map: the stage's terrain heights,
// the side scenarios' lock (scenarios 225-252 while the event HUD state has
// bit 9 clear: their unlinked doors are no exits yet) and the battle's door
// list (the doors of the player's area). No area names are kept (nothing
// gives their table).
IAreaMapServices* AreaMapBattleServices();
// The door effects through the stage's effect seam (none while it is empty).
IAreaMapEffects* AreaMapBattleEffects();

}  // namespace adapters
