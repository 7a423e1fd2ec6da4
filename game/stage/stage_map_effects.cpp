// The players' and the event camera's environment effects, driven by the
// route grid's tile attributes and the zones of the stage's cell map.
#include <cmath>
#include <cstring>

#include "game/stage/stage.h"
#include "game/stage/stage_map.h"

namespace {

// Indexed by environment bit. A 0 means the bit plays no effect of its own: bit 4 only raises the
// environment flag, and bit 5 has nothing here.
constexpr u32 kBitEffect[kStageEnvironmentBits] = {581, 582, 583, 584, 0, 0, 587, 588, 589, 590, 591, 592, 593};
constexpr u32 kBattleFlagNoSplash = 0x04;
// Either bit on a route cell turns off the tile-driven effects there, splashes included. The zone
// effects do not look at it.
constexpr u32 kCellFlagNoEffects = 0x10 | 0x20;
constexpr u32 kSplashSound = 473;
constexpr u32 kZoneSound = 469;
constexpr u32 kZoneFadeFrames = 60;

const u8* ZoneCell(const StageCellMap* map, i32 cx, i32 cz) {
  if (!map || !map->cells || cx < 0 || cz < 0 || cx >= map->width || cz >= map->height) return nullptr;
  return map->cells + (static_cast<u64>(cz) * map->width + static_cast<u64>(cx)) * kStageCellBytes;
}

// On false the outputs are left unset. The floor comes before the range test so that a slightly
// negative position gives -1 and is rejected, where a plain cast would round it to cell 0. With a
// scale of 0.002, x = 1250 gives cell 2. The negated test also rejects NaN.
bool CellOfPosition(const StageCellMap* map, f32 x, f32 z, i32* cx, i32* cz) {
  if (!map) return false;
  const f32 fx = std::floor(map->cellScale * x), fz = std::floor(map->cellScale * z);
  if (!(fx >= 0.0f && fz >= 0.0f && fx < map->width && fz < map->height)) return false;
  *cx = static_cast<i32>(fx);
  *cz = static_cast<i32>(fz);
  return true;
}

// Example: a byte of 0x16 holds zone 5 in bits 2-5 and default value 2 in bits 0-1.
u32 ZoneOf(const u8* cell) { return cell[5] >> 2 & 15; }

// The four zone bits can name zones up to 15, but the map has records for 0-7 only, so callers
// must handle null. Zone 8 passes the 5-8 query and still has no record.
const u8* ZoneRecord(const StageCellMap* map, u32 zone) {
  return zone < 8 ? static_cast<const u8*>(map->zones[zone]) : nullptr;
}

u32 ZoneInRange(const StageCellMap* map, const CStage* stage, i32 cx, i32 cz, u32 first, u32 last,
                StageZoneInfo* out) {
  const u8* cell = ZoneCell(map, cx, cz);
  if (!cell) return 0;
  const u32 zone = ZoneOf(cell);
  // The range test comes first, so only a zone between first and last ever indexes m_zoneEnable.
  // On a 0 return `out` is not written.
  if (zone < first || zone > last || !stage || stage->m_zoneEnable[zone] == 0) return 0;
  if (out) {
    const u8* r = ZoneRecord(map, zone);
    *out = {};
    out->id = 65535;
    if (r) {
      out->a = r[0], out->b = r[1], out->c = r[2], out->e = r[4];
      // The byte is signed: 3 gives id 503, while 0xFF reads as -1 and gives 65535, the same id as
      // a zone without a record.
      const i8 d = static_cast<i8>(r[3]);
      out->id = d < 0 ? 65535 : static_cast<u16>(d + 500);
    }
  }
  return 1;
}

bool IsAlive(EffectHandle h) { return IsStageEffectAlive(h); }

EffectHandle PlayOnLayer1(u32 id) {
  IStageEffects* fx = GetStageEffects();
  return fx ? fx->PlayEffectOnLayer1(id) : kInvalidEffectHandle;
}

// The handle is reset even when the effect has already ended or no effects service exists, so
// calling this twice is harmless.
void Release(EffectHandle* h) {
  if (IStageEffects* fx = GetStageEffects(); fx && IsAlive(*h)) fx->ReleaseEffect(*h);
  *h = kInvalidEffectHandle;
}

// Takes the handle by value and does not release the effect. The caller decides whether to forget
// the handle or keep it.
void StopEmitters(EffectHandle h) {
  if (IStageEffects* fx = GetStageEffects(); fx && IsAlive(h)) fx->NotifyEffectEmitters(h);
}

u32 PlaySound(u32 id, u32* handle) {
  IStageSounds* sounds = GetStageSounds();
  return sounds ? sounds->Play(id, handle) : 0;
}

// Row-vector layout: the translation sits in the fourth row.
orgl::S_FLOAT_MATRIX44 Translation(f32 x, f32 y, f32 z) {
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
  return m;
}

// A posed model: an affine joint matrix with an invertible rotation part.
bool IsPosedJoint(const orgl::S_FLOAT_MATRIX44& m) {
  constexpr f32 kEps = 1.1920929e-05f;
  for (u32 r = 0; r < 3; ++r)
    if (std::fabs(m.m[r][3]) > kEps) return false;
  if (!(m.m[3][3] >= 0.9999881f && m.m[3][3] <= 1.0000119f)) return false;
  // A zero determinant means the rotation part is collapsed, for example by a zero scale on one
  // axis.
  const f32 det = m.m[0][0] * (m.m[1][1] * m.m[2][2] - m.m[1][2] * m.m[2][1]) -
                  m.m[0][1] * (m.m[1][0] * m.m[2][2] - m.m[1][2] * m.m[2][0]) +
                  m.m[0][2] * (m.m[1][0] * m.m[2][1] - m.m[1][1] * m.m[2][0]);
  return det != 0.0f;
}

}  // namespace

// ---- Zones --------------------------------------------------------------------------

i32 GetStageZoneValueAt(const StageCellMap* map, i32 cellX, i32 cellZ) {
  const u8* cell = ZoneCell(map, cellX, cellZ);
  if (!cell) return 0;
  const u8* record = ZoneRecord(map, ZoneOf(cell));
  // A zone record's value takes precedence over the default bits in the cell.
  return record ? record[1] : cell[5] & 3;
}

i32 GetStageZoneValue(const StageCellMap* map, f32 x, f32 z) {
  i32 cx, cz;
  // Off the map is -1 here, whereas the cell-index variant answers 0 for a cell outside the map.
  if (!CellOfPosition(map, x, z, &cx, &cz)) return -1;
  return GetStageZoneValueAt(map, cx, cz);
}

u32 IsInStageZone5to8At(const StageCellMap* map, const CStage* stage, i32 cellX, i32 cellZ, StageZoneInfo* out) {
  return ZoneInRange(map, stage, cellX, cellZ, 5, 8, out);
}

u32 IsInStageZone5to8(const StageCellMap* map, const CStage* stage, f32 x, f32 z, StageZoneInfo* out) {
  i32 cx, cz;
  return CellOfPosition(map, x, z, &cx, &cz) ? IsInStageZone5to8At(map, stage, cx, cz, out) : 0;
}

u32 IsInStageZone1to4At(const StageCellMap* map, const CStage* stage, i32 cellX, i32 cellZ, StageZoneInfo* out) {
  return ZoneInRange(map, stage, cellX, cellZ, 1, 4, out);
}

u32 IsInStageZone1to4(const StageCellMap* map, const CStage* stage, f32 x, f32 z, StageZoneInfo* out) {
  i32 cx, cz;
  return CellOfPosition(map, x, z, &cx, &cz) ? IsInStageZone1to4At(map, stage, cx, cz, out) : 0;
}

// ---- Player and camera effects ------------------------------------------------------

u32 CStageMap::EnvironmentBits(f32 x, f32 z, u32 mode) const {
  u32 bits = 0;
  if (m_grid) std::memcpy(&bits, m_grid->GetTileAttributes(x, z), 4);
  // The tile's own bit 0 survives only in mode 2. The other modes can add bits that the tile does
  // not have.
  if (mode != 2) bits &= ~kStageEnvSplash;
  if (mode == 3) bits |= kStageEnvLargeSplash | kStageEnvUnknownBit11;
  if (mode == 1) bits |= kStageEnvUnknownBit5;
  return bits;
}

bool CStageMap::IsEffectBitDisabled(u32 bit) const {
  // Accepts bit 13 as well, one past the effect table, because the camera loop tests 14 bits.
  return m_stage && bit < 14 && m_stage->m_effectDisable[bit] != 0;
}

f32 CStageMap::GroundHeight(const orgl::S_FLOAT_VECTOR4& position) const {
  return m_stage ? GetGroundHeight(m_stage, position) : position.y;
}

void CStageMap::ReleaseSplashEffects() {
  for (EffectHandle& h : m_splashEffects) Release(&h);
}

void CStageMap::ReleaseAnchorEffects() {
  ReleaseSplashEffects();
  Release(&m_zone1to4Effects[0]);
  Release(&m_zone1to4Effects[1]);
}

void CStageMap::EnterZone(u32 slot) {
  if (m_inZone[slot]) return;
  m_inZone[slot] = 1;
  // Both slots share one sound handle, so a second slot entering while the sound is held does not
  // start another.
  if (m_zoneSound == 0) PlaySound(kZoneSound, &m_zoneSound);
}

void CStageMap::LeaveZone(u32 slot) {
  // Without this return, an update for a slot that is already outside would fade the sound the
  // other slot started.
  if (!m_inZone[slot]) return;
  m_inZone[slot] = 0;
  if (IStageSounds* sounds = GetStageSounds(); sounds && m_zoneSound) sounds->FadeOutSe(m_zoneSound, kZoneFadeFrames);
  m_zoneSound = 0;
}

void CStageMap::UpdatePlayerEffects(f32 step, u32 player, IStageMapCharacter* character, u32 mode) {
  if (!character || player > 1 || !m_grid) return;
  const orgl::S_FLOAT_VECTOR4 pos = character->GetPosition();
  const RouteCell* cell = m_grid->GetCellAtPosition(pos.x, pos.z);
  if (!cell || !cell->walkable) return;
  // The joint is tested only until it passes once. Before that nothing is attached to the
  // character; ReleasePlayerEffects makes the test run again.
  if (!m_playerReady[player]) {
    orgl::S_FLOAT_MATRIX44 joint;
    if (!character->GetJoint1Matrix(&joint) || !IsPosedJoint(joint)) return;
    m_playerReady[player] = 1;
  }
  const u32 bits = EnvironmentBits(pos.x, pos.z, mode);
  const bool cellBlocks = (cell->flags & kCellFlagNoEffects) != 0;
  // This flag holds back only the splash branch below. The per-bit effects of bits 0 and 1 still
  // play.
  const bool noSplash = m_services && (m_services->GetBattleFlags() & kBattleFlagNoSplash) != 0;
  bool splash = false, large = false, wading = false, environment = false;
  for (u32 b = 0; b < kStageEnvironmentBits; ++b) {
    EffectHandle& h = m_perBitEffects[b][player];
    const bool on = (bits >> b & 1) != 0 && !IsEffectBitDisabled(b) && !cellBlocks;
    if (on) {
      if (kBitEffect[b] != 0 && !IsAlive(h)) {
        h = PlayOnLayer1(kBitEffect[b]);
        character->AttachEffect(h, 1);
      }
      if (b <= 1 && !noSplash) splash = true;
      if (b == 1) large = true;
      if (b == 2 || b == 3) wading = true;
      if (b == 4) environment = true;
    } else if (IsAlive(h)) {
      // Forgetting the handle lets a return to such a tile start a new effect at once, without
      // waiting for this one to end.
      StopEmitters(h);
      h = kInvalidEffectHandle;
    }
  }

  if (splash) {
    // The anchor is given this member's address and follows it, so rewriting it on each update
    // moves effects that are already attached.
    m_effectMatrix = Translation(pos.x, GroundHeight(pos), pos.z);
    auto anchor = [&](EffectHandle* h, u32 id) {
      if (IsAlive(*h)) return;
      *h = PlayOnLayer1(id);
      if (m_services) m_services->AttachEffectToAnchor(*h, &m_effectMatrix, 0);
    };
    anchor(&m_splashEffects[0], large ? 617 : 616);
    if (!IsAlive(m_splashEffects[2])) {
      m_splashEffects[2] = PlayOnLayer1(659);
      character->AttachEffect(m_splashEffects[2], 12);
    }
    anchor(&m_splashEffects[1], 611);
    // Only player 0 runs the timer, so two players do not count it down twice. It starts at 0, so
    // the first positive step plays the sound immediately.
    if (player == 0 && large) {
      m_soundTimer -= step;
      if (m_soundTimer < 0.0f) {
        // A draw of 73 gives 22.3. The lowest draw, 0, gives 15.
        m_soundTimer = static_cast<f32>(RandomBelow(150)) / 10.0f + 15.0f;
        u32 handle = 0;
        PlaySound(kSplashSound, &handle);
      }
    }
  } else if (wading) {
    // Slot 2 serves both the splash and the wading effect, so ReleaseSplashEffects ends either
    // one.
    if (!IsAlive(m_splashEffects[2])) {
      m_splashEffects[2] = PlayOnLayer1(594);
      character->AttachEffect(m_splashEffects[2], 12);
    }
  } else {
    ReleaseSplashEffects();
  }
  // Written on each update that gets this far, so the flag also drops back to 0 once the player
  // leaves the tile.
  if (m_services) m_services->SetEnvironmentFlag(environment ? 1 : 0);

  if (IsInStageZone5to8(m_cellMap, m_stage, pos.x, pos.z, nullptr)) {
    if (!IsAlive(m_zoneEffects[player][0])) {
      m_zoneEffects[player][0] = PlayOnLayer1(639);
      character->AttachEffect(m_zoneEffects[player][0], 9);
    }
    if (!IsAlive(m_zoneEffects[player][1])) {
      m_zoneEffects[player][1] = PlayOnLayer1(638);
      character->AttachEffect(m_zoneEffects[player][1], 0);
    }
    EnterZone(player);
  } else {
    Release(&m_zoneEffects[player][0]);
    Release(&m_zoneEffects[player][1]);
    LeaveZone(player);
  }

  if (IsInStageZone1to4(m_cellMap, m_stage, pos.x, pos.z, nullptr)) {
    // The same matrix carries the splash effects, so inside these zones this later write is the
    // one that remains.
    m_effectMatrix = Translation(pos.x, GroundHeight(pos) + 30.0f, pos.z);
    if (!IsAlive(m_zone1to4Effects[player])) {
      m_zone1to4Effects[player] = PlayOnLayer1(595);
      if (m_services) m_services->AttachEffectToAnchor(m_zone1to4Effects[player], &m_effectMatrix, 0);
    }
  } else {
    // The handle is kept here, unlike in the per-bit case, so re-entering while the effect is
    // still alive starts no second one.
    StopEmitters(m_zone1to4Effects[player]);
  }
}

u32 CStageMap::UpdateCameraEffect(f32 step, const orgl::S_FLOAT_VECTOR4& position, u32 mode) {
  m_effectMatrix = Translation(position.x, position.y, position.z);
  const u32 bits = EnvironmentBits(position.x, position.z, mode);
  u32 chosen = 0;
  bool environment = false, bit1 = false;
  // The lowest enabled bit with an effect wins. In mode 3 with an empty attribute word, bits 1 and
  // 11 are set and 582 is chosen; if bit 1 is disabled, 592 is. Bit 4 ends the search with no
  // effect.
  for (u32 b = 0; b < 14; ++b) {
    if ((bits >> b & 1) == 0) continue;
    // Noted before the disable test, so the splash sound still runs when the stage disables bit
    // 1's effect.
    if (b == 1) bit1 = true;
    if (IsEffectBitDisabled(b)) continue;
    if (b == 4) {
      environment = true;
      break;
    }
    if (b < kStageEnvironmentBits && kBitEffect[b] != 0) {
      chosen = kBitEffect[b];
      break;
    }
  }
  const RouteCell* cell = m_grid ? m_grid->GetCellAtPosition(position.x, position.z) : nullptr;
  if (cell && (cell->flags & kCellFlagNoEffects)) {
    Release(&m_cameraEffect);
  } else if (!(IsAlive(m_cameraEffect) && m_cameraEffectId == chosen && chosen != 0)) {
    Release(&m_cameraEffect);
    if (chosen) {
      m_cameraEffect = PlayOnLayer1(chosen);
      m_cameraEffectId = chosen;
      if (m_services) m_services->AttachEffectToAnchor(m_cameraEffect, &m_effectMatrix, 0);
    }
  }
  for (EffectHandle h : m_splashEffects) StopEmitters(h);
  u32 result = 0;
  if (bit1) {
    // Uses the same timer as player 0's splash sound, so the interval carries over between player
    // and camera updates.
    m_soundTimer -= step;
    if (m_soundTimer < 0.0f) {
      m_soundTimer = static_cast<f32>(RandomBelow(150)) / 10.0f + 15.0f;
      u32 handle = 0;
      result = PlaySound(kSplashSound, &handle);
    }
  }
  if (m_services) m_services->SetEnvironmentFlag(environment ? 1 : 0);
  // The mask keeps the index inside the two-entry zone state.
  const u32 slot = m_services ? m_services->GetCurrentPlayerIndex() & 1 : 0;
  if (IsInStageZone5to8(m_cellMap, m_stage, position.x, position.z, nullptr))
    EnterZone(slot);
  else
    LeaveZone(slot);
  return result;
}

void CStageMap::ReleaseCameraEffect() { Release(&m_cameraEffect); }

// Leaves the effects attached to the anchor alone; ReleaseAnchorEffects handles those.
void CStageMap::ReleasePlayerEffects() {
  for (u32 p = 0; p < 2; ++p) {
    for (auto& pair : m_perBitEffects) Release(&pair[p]);
    Release(&m_zoneEffects[p][0]);
    Release(&m_zoneEffects[p][1]);
    m_playerReady[p] = 0;
  }
}
