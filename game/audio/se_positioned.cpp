#include "game/audio/se_positioned.h"

#include <algorithm>
#include <cfloat>

#include "game/audio/se_manager.h"
#include "game/audio/sound_world.h"
#include "game/data/battle_clock.h"

using namespace se;

SOrslListener g_SeListeners[kSeListenerCount];
orgl::S_FLOAT_MATRIX44 g_SeListenerTransform;

namespace {

constexpr f32 kMinDistance = 200.0f;
constexpr f32 kMaxDistance = 50000.0f;
constexpr u32 kNoListener = 2;
constexpr u32 kFirstAmbienceId = 500;
constexpr u32 kLastAmbienceId = 541;

// The ambience exchange of a stage-bank sound (ids 500-541): the new id,
// with the descriptor's sound index changed along.
u32 ExchangeAmbience(u32 id, u8* sound) {
  if (id < kFirstAmbienceId || id > kLastAmbienceId) return id;
  IGameSoundWorld& world = GameSoundWorld();
  const i32 entry = AmbienceExchange(world.GetStageAmbienceSet(), AmbienceTimeBand(world.GetBattleTimePeriod()),
                                     id - kFirstAmbienceId);
  if (entry < 0) return id;
  if (sound) *sound = static_cast<u8>(entry);
  return kFirstAmbienceId + static_cast<u32>(entry);
}

}  // namespace

void ResetSeListeners() {
  for (SOrslListener& l : g_SeListeners) {
    l = {};
    l.position = {0.0f, 0.0f, 0.0f, 1.0f};
    l.front = {0.0f, 0.0f, 1.0f, 0.0f};
    l.top = {0.0f, 1.0f, 0.0f, 0.0f};
    l.scale = 0.01f;
    l.rolloff = 1.0f;
    l.doppler = 1.0f;
    l.radius = -1.0f;
  }
  g_SeListenerTransform = {};
  for (u32 i = 0; i < 4; ++i) g_SeListenerTransform.m[i][i] = 1.0f;
}

void SetListener(u32 index, const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& velocity,
                 const orgl::S_FLOAT_VECTOR4& front, const orgl::S_FLOAT_VECTOR4& top) {
  if (index >= kSeListenerCount) return;
  SOrslListener& l = g_SeListeners[index];
  l.position = position;
  l.velocity = velocity;
  l.front = front;
  l.top = top;
  if (index != 0) return;
  if (COrslDeviceCore* device = SoundLibraryDevice()) {
    (void)OrslDeviceSetListener(
        device, &l, kOrslListenerPosition | kOrslListenerVelocity | kOrslListenerFront | kOrslListenerTop);
  }
}

bool ResolveListenerPosition(u32 id, const orgl::S_FLOAT_VECTOR4& position, orgl::S_FLOAT_VECTOR4* out,
                             u32* listener) {
  IGameSoundWorld& world = GameSoundWorld();
  const u32 listening = world.GetListeningPlayer();
  u32 best = kNoListener;
  f32 bestDistance = FLT_MAX;
  auto tryPlayer = [&](u32 player) {
    orgl::S_FLOAT_VECTOR4 at;
    if (!world.GetPlayerCharacterPosition(player, &at)) return;
    const f32 dx = position.x - at.x, dy = position.y - at.y, dz = position.z - at.z;
    const f32 distance = dx * dx + dy * dy + dz * dz;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = player;
    }
  };
  const u32 players = world.GetPlayerCount();
  if (players > 1) {
    for (u32 p = 0; p < players; ++p) tryPlayer(p);
  } else {
    tryPlayer(listening);
  }
  if (bestDistance > AudibleRangeSquared(id)) return false;
  if (best != listening) {
    orgl::S_FLOAT_VECTOR4 moved;
    Vec4Transform(&moved, &g_SeListenerTransform, &position);
    *out = moved;
  } else {
    *out = position;
  }
  if (listener) *listener = best;
  return true;
}

void PlayCharacterSe(u32 id, const CCharacter* character, u32* outHandle) {
  if (outHandle) *outHandle = 0;
  CSeManager* m = g_pSeManager;
  if (!m) return;
  IGameSoundWorld& world = GameSoundWorld();
  S_CHARACTER_SOUND_INFO info{};
  if ((world.GetBattleFlags() & kBattleFlagTwoPlayerSounds) && world.GetCharacterSoundInfo(character, &info) &&
      info.isPlayerCharacter && std::min<u32>(info.playerNumber, 2) != world.GetListeningPlayer() &&
      info.hasRootMatrix) {
    (void)m->Play3d(id, info.position, outHandle);
    return;
  }
  (void)m->Play(id, outHandle);
}

u32 PlayGroupSe3d(u32 group, u32 index, u32 variant, const orgl::S_FLOAT_VECTOR4& position, f32 pitch) {
  CSeManager* m = g_pSeManager;
  if (!m) return 1;
  u32 handle = 0;
  (void)m->Play3d(GroupSeId(group, index, variant), position, &handle);
  (void)m->SetPitch(handle, pitch);
  return 1;
}

// ---- CSeManager's positioned starts ------------------------------------------------------------

bool CSeManager::AreaMatchesListener(const orgl::S_FLOAT_VECTOR4&, u32) const {
  return true;  // no sound layout: every position is outside its areas, as the listener is
}

bool CSeManager::CanStart(u32 id) const {
  if (CountRecordsOf(id) >= kSameIdLimit) return false;
  if (id < kFirstCharacterSeId && m_recentStart[id] != 0) return false;
  if (id == 485 && !IsNightHour(GameSoundWorld().GetBattleTimePeriod())) return false;
  return true;
}

u32 CSeManager::Play3d(u32 id, const orgl::S_FLOAT_VECTOR4& position, u32* outHandle) {
  orgl::S_FLOAT_VECTOR4 at = position;
  u32 listener = 0;
  if (!m_usePositionDirectly && !ResolveListenerPosition(id, position, &at, &listener)) return 0;
  const bool noLowPass = (SeCategoryOf(id) & 4) != 0 && !AreaMatchesListener(position, listener);
  return PlayWithPosition(id, at, outHandle, noLowPass);
}

bool CSeManager::StartPositioned(u32 id, u32 flags, SSePlayParam3d* d, u32* outHandle, bool applyRepeatGuard) {
  if (applyRepeatGuard && !g_SeRecentStarts.Offer(id)) return false;
  if (CountBusyRecords() >= kRecordCount) return false;
  u32 handle = 0;
  if (OrslSePlay3d(m_se, flags, d, &handle) != kOrslOk) return false;
  RecordStart(handle, id, d->common.volume, kSeRecordPositioned, outHandle);
  return true;
}

u32 CSeManager::PlayWithPosition(u32 id, const orgl::S_FLOAT_VECTOR4& position, u32* outHandle, bool noLowPass) {
  if (!m_se) return 0;
  if (!CanStart(id)) return 1;
  if (!m_noRepeatGuard && !g_SeRecentStarts.Offer(id)) return 0;
  if (CountBusyRecords() >= kRecordCount) return 0;
  SSePlayParam3d d{};
  if (!Describe(id, &d.common)) return 0;
  d.common.volume = IsScaledByAmbience(id) ? std::clamp(g_SeMasterLevel, 0.0f, 1.0f) : 1.0f;
  d.placement.position[0] = position.x;
  d.placement.position[1] = position.y;
  d.placement.position[2] = position.z;
  d.placement.position[3] = position.w;
  d.placement.minDistance = kMinDistance;
  d.placement.maxDistance = kMaxDistance;
  Categorise(id, &d.common, !noLowPass);
  return StartPositioned(id, 0, &d, outHandle, false) ? 1 : 0;
}

u32 CSeManager::PlayDescriptor3d(u32 flags, SSePlayParam3d* d, u32* outHandle, u32 id) {
  if (!m_se || !d) return 0;
  if (id == kNoId) id = IdFromFixedRows(d->common.group, d->common.bank, d->common.sound);
  id = ExchangeAmbience(id, &d->common.sound);
  if (!CanStart(id)) return 1;
  if (IsScaledByAmbience(id)) d->common.volume = std::clamp(d->common.volume * g_SeMasterLevel, 0.0f, 1.0f);
  Categorise(id, &d->common, true);
  return StartPositioned(id, flags, d, outHandle, true) ? 1 : 0;
}
