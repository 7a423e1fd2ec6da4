/*
 * Links the battle's views to player records and hands camera state from the records to the views.
 * Each per-view function walks the view slots and resolves the player afresh through
 * GetPlayerOfView, so a changed view index takes effect on the next call. A view without a
 * matching record is skipped and keeps what it had.
 */
#include "game/battle/player/player_views.h"

#include <cassert>
#include <cmath>

#include "game/render/battle_view.h"

u32 GetPlayerOfView(const SPlayerViews& views, const CPlayerDataManager& data, u32 view) {
  for (u32 player = 0; player < 2; ++player)
    if (views.viewIndex[player] == view && data.GetPlayerRecord(player)) return player;
  // kNoView is also the default index of player 1, so view 1 matches nobody until an index is
  // assigned.
  return SPlayerViews::kNoView;
}

const CCharacter* GetPlayerViewTarget(const CPlayerDataManager* data, u32 player) {
  const SPlayerRecord* r = data ? data->GetPlayerRecord(player) : nullptr;
  if (!r) return nullptr;
  // Each override needs both its state and its pointer; entry mode with a null scriptCharacter
  // falls through to the later choices.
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
    // The target is set even when the player has no camera parameters, and it may be null.
    views.views[v]->SetFollowedPlayer(const_cast<CCharacter*>(GetPlayerViewTarget(&data, player)));
    if (const CSceneCamera* camera = data.GetCameraParams(player)) views.views[v]->SyncCameras(*camera);
  }
}

u32 RefreshPlayerViewCameras(SPlayerViews& views, CPlayerDataManager& data) {
  u32 leading = 0;
  for (u32 v = 0; v < SPlayerViews::kViews; ++v) {
    if (!views.views[v]) continue;
    const u32 player = GetPlayerOfView(views, data, v);
    if (player == SPlayerViews::kNoView) continue;
    const CSceneCamera* camera = data.GetCameraParams(player);
    if (!camera) continue;
    CopyCameraParams(&views.cameraParams[v], *camera);
    // Counts only an unbroken run from view 0: if view 0 is skipped and view 1 copied, the result
    // is 0.
    if (leading == v) ++leading;
  }
  return leading;
}

void BuildCharaViewRecord(const CSceneCamera& camera, f32 nearRange, SCharaViewRecord* out) {
  assert(out);
  out->viewProjection = camera.viewProjection;
  orgl::S_FLOAT_VECTOR4 axis{camera.target.x - camera.eye.x, camera.target.y - camera.eye.y,
                             camera.target.z - camera.eye.z, 0.0f};
  const f32 length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  // A zero length would divide by zero, so coinciding eye and target give +z. An offset of (0, 3,
  // 4) has length 5 and gives (0, 0.6, 0.8).
  out->axis = length > 0.0f ? orgl::S_FLOAT_VECTOR4{axis.x / length, axis.y / length, axis.z / length, 0.0f}
                            : orgl::S_FLOAT_VECTOR4{0.0f, 0.0f, 1.0f, 0.0f};
  out->far = camera.farZ;
  out->nearRange = nearRange;
  out->nearHide = 0.0f;
}

void UpdatePlayerCameras(SPlayerViews& views, CPlayerDataManager& data, f32 step, f32 secondStep, CStage* stage) {
  if (std::fabs(step) < 1.1920929e-5f) return;
  // The player count bounds the view number here: with one player, view 1 gets no update.
  for (u32 i = 0; i < SPlayerViews::kViews && i < static_cast<u32>(data.GetPlayerCount()); ++i) {
    const u32 player = GetPlayerOfView(views, data, i);
    if (player == SPlayerViews::kNoView) continue;
    // The pad turns the camera before its frame.
    data.ApplyPadInput(player, step);
    data.UpdateCamera(player, step, secondStep, stage);
  }
}
