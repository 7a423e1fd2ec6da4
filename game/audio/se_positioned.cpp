/*
 * Starts sound effects at points in the world and runs the stage's sound layout with its random
 * one-shots. Play3d first picks the nearest player in range through ResolveListenerPosition, then
 * PlayWithPosition applies the guards, fills a descriptor and hands it to StartPositioned, which
 * plays and records it. PlayDescriptor3d joins that path with a descriptor its caller has filled.
 * Layout calls go in order: LoadStageLayout, StartStageLayout, then UpdateAreaOneShots once per
 * update. That update also refreshes m_listenerGrouped, which AreaMatchesListener reads when
 * Play3d decides on the low-pass.
 */
#include "game/audio/se_positioned.h"

#include <algorithm>
#include <cfloat>

#include "engine/core/link_data.h"
#include "game/audio/se_manager.h"
#include "game/audio/slod_player.h"
#include "game/audio/sound_world.h"
#include "game/data/battle_clock.h"
#include "game/battle/state/battle_flags.h"

using namespace se;

SOrslListener g_SeListeners[kSeListenerCount];
orgl::S_FLOAT_MATRIX44 g_SeListenerTransform;

namespace {

constexpr f32 kMinDistance = 200.0f;
constexpr f32 kMaxDistance = 50000.0f;
// One past the two listener numbers, so it cannot be mistaken for a player found.
constexpr u32 kNoListener = 2;
constexpr u32 kFirstAmbienceId = 500;
constexpr u32 kLastAmbienceId = 541;
constexpr u8 kStageBankKind = 3;
constexpr u32 kLayoutEmitterFadeMs = 1000;
constexpr u32 kLayoutUnloadFadeMs = 500;
constexpr u32 kFramesPerSecond = 60;

// The ambience exchange of a stage-bank sound (ids 500-541): the new id,
// with the descriptor's sound index changed along.
u32 ExchangeAmbience(u32 id, u8* sound) {
  // The id and the sound index have to change together, because guards and records go by the id
  // while the library plays by the index. For example, id 510 looks up entry 10; an answer of 3
  // gives id 503 and sound 3. A negative answer leaves both as they were.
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
  // Clears the whole matrix first, so only the diagonal has to be set for the identity.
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
  // Record 1 is only kept for other readers; the device hears from record 0 alone. Without a
  // device the record is still updated.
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
  // Distances stay squared, to match AudibleRangeSquared. The strict comparison gives a tie to the
  // lower player number, and a player without a character position is passed over.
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
  // With no character found the distance is still FLT_MAX, which fails against any smaller range.
  if (bestDistance > AudibleRangeSquared(id)) return false;
  // The device has one listener, so a sound near the other player is moved to the same place
  // relative to the listening one. With the other player at x 10000 and a transform of -10000 in
  // x, a sound at 10100 plays at 100.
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
  // Cleared first because a start that is refused leaves the handle untouched.
  if (outHandle) *outHandle = 0;
  CSeManager* m = g_pSeManager;
  if (!m) return;
  IGameSoundWorld& world = GameSoundWorld();
  S_CHARACTER_SOUND_INFO info{};
  // Every condition must hold for a positioned start; any that fails falls through to the plain
  // one. Player numbers above 2 count as 2.
  if ((world.GetBattleFlags() & eBF_ONLINE) && world.GetCharacterSoundInfo(character, &info) &&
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

bool CSeManager::AreaMatchesListener(const orgl::S_FLOAT_VECTOR4& position, u32 listener) const {
  // The test compares two yes/no answers: whether the position lies in any area with a one-shot
  // group, and whether the listener did at the last UpdateAreaOneShots. Two different grouped
  // areas therefore still match.
  if (!m_layoutPlayer) return true;  // every position is outside the areas, as the listener is
  bool grouped = false;
  const u32 areas = m_layoutPlayer->GetAreaCount();
  for (u32 i = 0; i < areas && !grouped; ++i) {
    const S_SLOD_AREA_STATE& a = m_layoutPlayer->Area(i);
    grouped = a.record && a.record->oneShotGroup >= 0 && m_layoutPlayer->AreaContains(static_cast<i32>(i), position);
  }
  const bool listenerGrouped = listener < kLayoutListeners && m_listenerGrouped[listener] != 0;
  return grouped == listenerGrouped;
}

// ---- the stage's sound layout ---------------------------------------------------------------------

u32 CSeManager::LoadStageLayout(u32 stage) {
  // The old layout goes before the new file is read, so a failed load leaves the stage with none.
  if (m_layoutPlayer) UnloadStageLayout();
  u32 size = 0;
  // Read whole on its way in, like the bank blobs.
  const u32 id = kSlodArchiveFileBase + stage;
  void* file = m_mainHeap ? orgl::LoadLinkDataFile(id, m_mainHeap, &size, orgl::IsLinkDataFileCompressed(id)) : nullptr;
  if (!file) return 0;
  orgl::CByteArrayInputStream stream;
  CSlodData* layout = nullptr;
  if (stream.Open(file, 0, size)) layout = LoadSlodData(&stream, m_soundHeap);
  stream.Close();
  m_mainHeap->Free(file);
  if (!layout) return 0;
  m_layoutPlayer = CSlodPlayer::Create(orgl::GetSoundDevice(0), m_effectManager, layout, m_soundHeap);
  orgl::ReleaseOwnedResource(layout);  // the player holds its own reference
  if (!m_layoutPlayer) return 1;
  // Layout bank n is bound to slot n of the stage bank kind.
  for (u32 bank = 0; bank < m_layoutPlayer->GetBankCount(); ++bank)
    (void)m_layoutPlayer->SetBank(static_cast<i32>(bank), kStageBankKind, static_cast<u8>(bank));
  for (u32 e = 0; e < m_layoutPlayer->GetEmitterCount(); ++e)
    (void)m_layoutPlayer->FadeInEmitter(static_cast<i32>(e), kLayoutEmitterFadeMs);
  for (u32 k = 0; k < kLayoutListeners; ++k) {
    m_listenerArea[k] = -1;
    m_listenerGrouped[k] = 0;
    m_areaOneShots[k][0] = m_areaOneShots[k][1] = {};
  }
  // Loaded but idle: UpdateAreaOneShots does nothing until StartStageLayout sets this.
  m_layoutRunning = 0;
  return 1;
}

void CSeManager::StartStageLayout(u32 fadeMs) {
  if (m_layoutPlayer) (void)m_layoutPlayer->FadeIn(fadeMs);
  m_layoutRunning = 1;
}

void CSeManager::StopStageLayout(u32 fadeMs) {
  if (m_layoutPlayer) (void)m_layoutPlayer->FadeOut(fadeMs);
  SetReverbOff();
  m_layoutRunning = 0;
}

void CSeManager::UnloadStageLayout() {
  StopStageLayout(kLayoutUnloadFadeMs);
  if (m_layoutPlayer) orgl::ReleaseOwnedResource(m_layoutPlayer);
  m_layoutPlayer = nullptr;
  SetReverbOff();
}

void CSeManager::UpdateAreaOneShots() {
  if (!m_layoutRunning) return;
  i32 previous[kLayoutListeners];
  for (u32 k = 0; k < kLayoutListeners; ++k) {
    // The old area is kept before clearing, so a change can be noticed below.
    previous[k] = m_listenerArea[k];
    m_listenerArea[k] = -1;
    m_listenerGrouped[k] = 0;
  }
  if (!m_layoutPlayer) return;
  // An area that has not been through a layout update would fill the
  // second slot; the player follows listener 0 alone, so in play only the
  // first is filled.
  for (u32 i = 0; i < m_layoutPlayer->GetAreaCount(); ++i) {
    const u32 status = m_layoutPlayer->GetAreaStatus(static_cast<i32>(i));
    if (!(status & kSlodAreaStatusSounding)) continue;
    const u32 k = (status & kSlodAreaStatusNotUpdated) ? 1 : 0;
    m_listenerArea[k] = static_cast<i32>(i);
    m_listenerGrouped[k] = m_layoutPlayer->Area(i).record->oneShotGroup >= 0 ? 1 : 0;
  }
  for (u32 k = 0; k < kLayoutListeners; ++k) {
    S_AREA_ONE_SHOT* shots = m_areaOneShots[k];
    // Entering or leaving an area drops the shots still pending from the old one.
    if (m_listenerArea[k] != previous[k]) shots[0].framesLeft = shots[1].framesLeft = 0;
    // While either count runs, nothing new is drawn; the next pair is drawn on the update after
    // the later shot has played.
    if (shots[0].framesLeft > 0 || shots[1].framesLeft > 0) {
      for (u32 n = 0; n < 2; ++n) {
        S_AREA_ONE_SHOT& shot = shots[n];
        // The zero test comes first so that an empty or finished slot is not counted down again.
        if (shot.framesLeft == 0 || --shot.framesLeft != 0) continue;
        const orgl::S_FLOAT_VECTOR4& at = g_SeListeners[0].position;
        const f32 d = static_cast<f32>(shot.distance) * 100.0f;
        // Each direction bit flips one axis. Distance 10 with directions 5 gives offsets (-1000,
        // +1000, -1000), about 1732 from the listener.
        const orgl::S_FLOAT_VECTOR4 position{at.x + ((shot.directions & 1) ? -d : d),
                                             at.y + ((shot.directions & 2) ? -d : d),
                                             at.z + ((shot.directions & 4) ? -d : d), 1.0f};
        (void)PlayWithPosition(shot.id, position, nullptr, false);
      }
      continue;
    }
    if (m_listenerArea[k] < 0) continue;
    u32 count = 0;
    const S_SLOD_ONE_SHOT* entries = m_layoutPlayer->GetAreaOneShots(m_listenerArea[k], &count);
    if (!entries) continue;
    u32 directions = (StepSharedRandom() >> 16) & 7;
    for (u32 n = 0; n < count; ++n) {
      const S_SLOD_ONE_SHOT& entry = entries[n];
      if (entry.waveIndex == 0xFFFFFFFF) continue;
      // A maximum below the minimum adds nothing.
      const u32 span = entry.maxSeconds > entry.minSeconds ? entry.maxSeconds - entry.minSeconds : 0;
      // The maximum itself is not reached: 5 to 8 seconds gives a span of 3 and an extra of 0 to
      // 2, so 300 to 420 updates. A span of 0 must not reach the modulo.
      const u32 extra = span >= 2 ? (StepSharedRandom() >> 16) % span : 0;
      S_AREA_ONE_SHOT& shot = shots[n];
      shot.framesLeft = (entry.minSeconds + extra) * kFramesPerSecond;
      shot.id = ExchangeAmbience(IdFromFixedRows(kStageBankKind, entry.slot, entry.waveIndex), nullptr);
      shot.distance = entry.distance;
      shot.directions = directions;
      // Adds 1 to 7 modulo 8, so the next shot comes from a different octant: 5 plus 6 gives 3.
      directions = (directions + (StepSharedRandom() >> 16) % 7 + 1) % 8;
    }
  }
}

bool CSeManager::CanStart(u32 id) const {
  if (CountRecordsOf(id) >= kSameIdLimit) return false;
  // The id test must come first, as it keeps the table index in range.
  if (id < kFirstCharacterSeId && m_recentStart[id] != 0) return false;
  if (id == 485 && !IsNightHour(GameSoundWorld().GetBattleTimePeriod())) return false;
  return true;
}

u32 CSeManager::Play3d(u32 id, const orgl::S_FLOAT_VECTOR4& position, u32* outHandle) {
  orgl::S_FLOAT_VECTOR4 at = position;
  u32 listener = 0;
  if (!m_usePositionDirectly && !ResolveListenerPosition(id, position, &at, &listener)) return 0;
  // The area test takes the original position, not the one moved for the listener.
  const bool noLowPass = (SeCategoryOf(id) & 4) != 0 && !AreaMatchesListener(position, listener);
  return PlayWithPosition(id, at, outHandle, noLowPass);
}

bool CSeManager::StartPositioned(u32 id, u32 flags, SSePlayParam3d* d, u32* outHandle, bool applyRepeatGuard) {
  // PlayWithPosition passes false because it has already offered the id; a second offer would
  // count as a repeat.
  if (applyRepeatGuard && !g_SeRecentStarts.Offer(id)) return false;
  if (CountBusyRecords() >= kRecordCount) return false;
  u32 handle = 0;
  if (OrslSePlay3d(m_se, flags, d, &handle) != kOrslOk) return false;
  RecordStart(handle, id, d->common.volume, kSeRecordPositioned, outHandle);
  return true;
}

u32 CSeManager::PlayWithPosition(u32 id, const orgl::S_FLOAT_VECTOR4& position, u32* outHandle, bool noLowPass) {
  if (!m_se) return 0;
  // An id held back here reports 1 though nothing plays and the handle is untouched; 0 is left for
  // repeats, full records and failures.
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
  // Exchanged before the guards, so they judge the id that will really play. The caller's
  // descriptor is changed in place, here and in the volume below.
  id = ExchangeAmbience(id, &d->common.sound);
  if (!CanStart(id)) return 1;
  if (IsScaledByAmbience(id)) d->common.volume = std::clamp(d->common.volume * g_SeMasterLevel, 0.0f, 1.0f);
  Categorise(id, &d->common, true);
  // The repeat guard applies here whatever m_noRepeatGuard says.
  return StartPositioned(id, flags, d, outHandle, true) ? 1 : 0;
}
