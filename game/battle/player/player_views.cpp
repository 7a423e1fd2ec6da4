#include "game/battle/player/player_views.h"

#include <cmath>

#include "game/render/battle_view.h"

u32 GetPlayerOfView(const SPlayerViews& views, const CPlayerDataManager& data, u32 view) {
  for (u32 player = 0; player < 2; ++player)
    if (views.viewIndex[player] == view && data.GetPlayerRecord(player)) return player;
  return SPlayerViews::kNoView;
}

const CCharacter* GetPlayerViewTarget(const CPlayerDataManager* data, u32 player) {
  const SPlayerRecord* r = data ? data->GetPlayerRecord(player) : nullptr;
  if (!r) return nullptr;
  if (r->mode == kCameraModeEntry && r->scriptCharacter) return r->scriptCharacter;
  if (r->followCamera.IsScriptedMoveActive() && r->overrideCharacter) return r->overrideCharacter;
  if (r->targetOverride) return r->targetOverride;
  return r->cameraCharacter;
}

void ApplyPlayerCameraParams(SPlayerViews& views, CPlayerDataManager& data) {
  for (u32 v = 0; v < SPlayerViews::kViews; ++v) {
    if (!views.views[v]) continue;
    const u32 player = GetPlayerOfView(views, data, v);
    if (player == SPlayerViews::kNoView) continue;
    views.views[v]->SetFollowedPlayer(const_cast<CCharacter*>(GetPlayerViewTarget(&data, player)));
    if (const CSceneCamera* camera = data.GetCameraParams(player)) views.views[v]->SyncCameras(*camera);
  }
}

void RefreshPlayerViewCameras(SPlayerViews& views, CPlayerDataManager& data) {
  for (u32 v = 0; v < SPlayerViews::kViews; ++v) {
    if (!views.views[v]) continue;
    const u32 player = GetPlayerOfView(views, data, v);
    if (player == SPlayerViews::kNoView) continue;
    if (const CSceneCamera* camera = data.GetCameraParams(player)) CopyCameraParams(&views.cameraParams[v], *camera);
  }
}

void UpdatePlayerCameras(SPlayerViews& views, CPlayerDataManager& data, f32 step, f32 secondStep, CStage* stage) {
  if (std::fabs(step) < 1.1920929e-5f) return;
  for (u32 i = 0; i < SPlayerViews::kViews && i < static_cast<u32>(data.GetPlayerCount()); ++i) {
    const u32 player = GetPlayerOfView(views, data, i);
    if (player != SPlayerViews::kNoView) data.UpdateCamera(player, step, secondStep, stage);
  }
}
