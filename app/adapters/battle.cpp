// The battle characters' hooks into the player cameras and the pads.
#include "app/adapters/battle.h"

#include "app/pad_input.h"
#include "game/battle/character.h"
#include "game/battle/player/player_data.h"
#include "game/ui/ui_services.h"

namespace adapters {

SCharaFrameHooks CharaFrameHooks() {
  SCharaFrameHooks h;
  h.requestViewShake = [](u32 player, u32 kind, f32 frames, f32 strength, u32 priority) {
    if (g_pPlayerDataManager)
      g_pPlayerDataManager->StartShake(player, kind, frames, strength, nullptr, 0, static_cast<i32>(priority));
  };
  h.playerCameraMode = [](u32 player) {
    const SPlayerRecord* r = g_pPlayerDataManager ? g_pPlayerDataManager->GetPlayerRecord(player) : nullptr;
    // A missing manager and a player without a record both read as -1, so a caller cannot tell the
    // two apart.
    return r ? r->mode : -1;
  };
  h.postActionCue = [](CCharacter* c) {
    if (g_pPlayerDataManager) g_pPlayerDataManager->PostActionCameraEntry(*c);
  };
  h.setPadVibration = &UiSetPadVibration;
  h.frameMode = &UiFrameMode;
  h.readPad = [](u32 pad, SCharaPadSample* out) {
    // The range test comes first, so g_PadInput is not indexed with a pad above 1. A refusal
    // leaves out unwritten, and the caller must check the result before reading the sample.
    if (pad >= 2 || g_PadInput[pad].noDevice) return false;
    const PadInput& in = g_PadInput[pad];
    *out = {in.held, in.pressed, in.stick[kStickLeftX], in.stick[kStickLeftY], in.stick[kStickRightX],
            in.stick[kStickRightY]};
    return true;
  };
  h.getPlayerCamera = [](u32 player, orgl::S_FLOAT_MATRIX44* out) {
    CSceneCamera* camera = g_pPlayerDataManager ? g_pPlayerDataManager->GetCameraParams(player) : nullptr;
    // The null test guards the call on the camera; true means GetAttachMatrix gave back a matrix
    // for attach index 0.
    return camera && camera->GetAttachMatrix(0, out) != nullptr;
  };
  return h;
}

}  // namespace adapters
