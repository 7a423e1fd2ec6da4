#pragma once
// The battle HUD's calls (game/hud) as the composition root fills them.
#include "game/battle/player/set_piece_cameras.h"
#include "game/data/campaign_services.h"
#include "game/hud/hud_services.h"
#include "game/battle/rules/person_portraits.h"

class CStageMap;
struct SUiSpriteRecord;
class IActionCameraServices;

namespace adapters {

SHudServices HudServices();

// The sprite of a person image for the HUD and the menus: the portrait
// group or the image bank (on demand: null until loaded); null for a
// portrait holder and for none.
const SUiSpriteRecord* PersonImageSprite(const SPersonImage& image);

// The battle map's exploration fog: bit (x, y) of the current goal row's
// grid (set: unexplored); false without a row and for cells of 50 or more,
// which are never written.
[[nodiscard]] bool IsHudFogBitSet(u32 x, u32 y);
void ClearHudFogBit(u32 x, u32 y);

// The players' set-piece cameras whose HUD lock-on indicator is the battle
// HUD's: a target goes to the unit labels as its AI command while the HUD
// exists (a character without a command clears the marker).
// The set pieces also read the characters' AI commands, the attack class of
// the running action, the battle's level setting (its difficulty) and
// whether a field event keeps the field busy.
class CHudSetPieceCameras final : public CPlayerSetPieceCameras {
 public:
  void SetLockOnIndicatorTarget(CCharacter* target, u32 view) override;
  bool HasAiCommand(const CCharacter& character) const override;
  u32 GetAiCommandFlags(const CCharacter& character) const override;
  u16 GetAttackClass(const CCharacter& character) const override;
  u32 GetLevelSetting() const override;
  // The field event manager holds an event, shows a window or its director
  // is still setting a scene up (false without a manager).
  bool IsFieldEventBusy() const override;
  // The battle main object's two action cameras (players 0 and 1).
  bool IsActionCameraRunning(u32 camera) const override;
  u32 GetActionCameraState(u32 camera) const override;
  void StartActionCamera(u32 camera, CCharacter* character, i32 playableIndex, u32 playerIndex) override;
  void ResetActionCamera(u32 camera) override;
  void StartShotCamera(u32 camera, CCharacter* character, i32 force, u32 player, u32 mode) override;
  i32 GetPlayableCharacterIndex(const CCharacter& character) const override;
  void HoldOfficer(CCharacter& character) override;
  // The counter prompt's sprites: sprite `number` of a loaded UI sheet on
  // the HUD's main layer (drawn plainly; the 2-D layer has no additive
  // sprite). False when no loaded group holds the sheet or the sprite.
  bool DrawSprite(u32 sheet, u32 number, f32 x0, f32 y0, f32 x1, f32 y1, bool additive) override;
  bool DrawSpriteNatural(u32 sheet, u32 number, f32 x, f32 y) override;
};

// The support call's cut-in: both action cameras end, a linked copy of
// player 0's force leader is spawned out of sight and player 0's action
// camera starts on it; bit 27 (order active) rises only when the camera
// runs. FinishCallCutIn, once a frame before the HUD's update, drops the bit
// once that camera no longer runs.
void StartCallCutIn();
void FinishCallCutIn();
// Both of the battle's action cameras that run (or wait to start) end.
void EndActionCameras();
// The draw-enable words of both action cameras; a disabled one does not
// start.
void SetActionCamerasEnabled(bool enabled);
// The battle's action cameras' outside calls (effects and sounds), and
// their step once a frame.
IActionCameraServices* BattleActionCameraServices();
void UpdateActionCameras(f32 step);

// Campaign goal progress to the battle HUD's notice queue while the HUD
// exists (dropped otherwise).
IGoalNoticeQueue* HudGoalNotices();

}  // namespace adapters
