#pragma once
// The battle HUD's calls (game/hud) as the composition root fills them.
#include "game/battle/player/set_piece_cameras.h"
#include "game/data/campaign_services.h"
#include "game/hud/hud_services.h"

namespace adapters {

SHudServices HudServices();

// The players' set-piece cameras whose HUD lock-on indicator is the battle
// HUD's: a target goes to the unit labels as its AI command while the HUD
// exists (a character without a command clears the marker).
class CHudSetPieceCameras final : public CPlayerSetPieceCameras {
 public:
  void SetLockOnIndicatorTarget(CCharacter* target, u32 view) override;
};

// Campaign goal progress to the battle HUD's notice queue while the HUD
// exists (dropped otherwise).
IGoalNoticeQueue* HudGoalNotices();

}  // namespace adapters
