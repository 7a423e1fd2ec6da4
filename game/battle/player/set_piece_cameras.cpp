/*
 * Forwards set piece requests to the player data manager, reading the global pointer again on
 * every call. Without a manager, commands do nothing, requests report failure and the view type is
 * the one for no record. Only the field event query goes elsewhere.
 */
#include "game/battle/player/set_piece_cameras.h"

#include <algorithm>

#include "game/battle/player/player_data.h"
#include "game/event/event_director_state.h"

bool CPlayerSetPieceCameras::HasPlayerRecord(u32 player) const {
  // as_const picks the read-only record lookup.
  return g_pPlayerDataManager && std::as_const(*g_pPlayerDataManager).GetPlayerRecord(player);
}

// The view type is the record's type: 14 for a player without a record.
u32 CPlayerSetPieceCameras::GetViewType(u32 player) const {
  return g_pPlayerDataManager ? g_pPlayerDataManager->GetPlayerRecordType(player) : kNoPlayerRecordType;
}

// Repacks the request into a look request. The word travels inside the look, while the priority
// argument is passed beside it; the manager's nonzero result means accepted.
bool CPlayerSetPieceCameras::RequestFocusCamera(u32 player, const SFocusCameraRequest& request, u32 priority) {
  if (!g_pPlayerDataManager) return false;
  SLookRequest look;
  look.character = request.target;
  std::copy(std::begin(request.values), std::end(request.values), std::begin(look.values));
  look.lookKind = request.kind;
  look.time = request.duration;
  look.distance = request.distance;
  look.priority = request.word;
  return g_pPlayerDataManager->RequestFocus(player, look, priority) != 0;
}

void CPlayerSetPieceCameras::ReleaseFocusCamera(u32 player) {
  if (g_pPlayerDataManager) g_pPlayerDataManager->EndFocus(player);
}

void CPlayerSetPieceCameras::RequestViewShake(u32 player, u32 kind, f32 frames, f32 strength,
                                              const orgl::S_FLOAT_VECTOR4* position, u32 option, u32 priority) {
  if (g_pPlayerDataManager) {
    // The manager takes a signed priority, hence the cast.
    g_pPlayerDataManager->StartShake(player, kind, frames, strength, position, option, static_cast<i32>(priority));
  }
}

void CPlayerSetPieceCameras::StartCameraRecenter(u32 player) {
  // The manager and the record may each be missing; both cases end in a null record and no
  // recentre.
  SPlayerRecord* r = g_pPlayerDataManager ? g_pPlayerDataManager->GetPlayerRecord(player) : nullptr;
  if (r) r->followCamera.StartRecenter(true);
}

bool CPlayerSetPieceCameras::IsFieldEventBusy() const { return IsFieldEventManagerBusy(); }
