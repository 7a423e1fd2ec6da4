/*
 * Drives two kinds of stage shooter and turns their fire into shot requests for the battle world,
 * with effects and sounds alongside. The bombardment runs a chain of timers: a launch arms the
 * aim, and a successful aim arms the drop, so each stage depends on state left by the one before.
 * The turret has no such chain; each muzzle compares its own elapsed time with its own interval.
 * Both take their muzzles from the object's anchors carried through its world matrix, and both
 * pass on a side byte kept in the object's state. Battle, effect and sound services are looked up
 * at the point of use and may be null, in which case that part is skipped.
 */
#include "game/stage/stage_turrets.h"

#include <cfloat>
#include <cmath>

#include "game/stage/placement_motion.h"
#include "game/stage/route_grid.h"
#include "game/stage/stage.h"
#include "game/stage/stage_object_damage.h"
#include "game/stage/stage_object_kinds.h"
#include "game/stage/stage_object_set.h"
#include "platform/saturate.h"
#include "game/data/flow_state_ids.h"

namespace {

constexpr f32 kShooterRange = 5000.0f;
constexpr f32 kDropHeight = 5000.0f;
constexpr f32 kDropDelay = 2.5f;
constexpr u32 kLaunchSound = 136;
constexpr u32 kLaunchSoundCue150 = 130;
constexpr u32 kTurretEventSound = 107;

// Rows x, y, z face along d (z = d), placed at p.
orgl::S_FLOAT_MATRIX44 LookMatrix(const orgl::S_FLOAT_VECTOR4& p, const orgl::S_FLOAT_VECTOR4& d) {
  orgl::S_FLOAT_VECTOR4 z{d.x, d.y, d.z, 0.0f}, x, y;
  Vec3NormalizeSafe(&z);
  orgl::S_FLOAT_VECTOR4 up{0.0f, 1.0f, 0.0f, 0.0f};
  // A direction close to vertical is almost parallel to the usual up vector, so their cross
  // product would nearly vanish and leave no usable x row. The world x axis stands in as up for
  // that case.
  if (std::fabs(z.y) > 0.999f) up = {1.0f, 0.0f, 0.0f, 0.0f};
  Vec3Cross(&x, &up, &z);
  Vec3NormalizeSafe(&x);
  Vec3Cross(&y, &z, &x);
  orgl::S_FLOAT_MATRIX44 m{};
  m.m[0][0] = x.x, m.m[0][1] = x.y, m.m[0][2] = x.z;
  m.m[1][0] = y.x, m.m[1][1] = y.y, m.m[1][2] = y.z;
  m.m[2][0] = z.x, m.m[2][1] = z.y, m.m[2][2] = z.z;
  m.m[3][0] = p.x, m.m[3][1] = p.y, m.m[3][2] = p.z, m.m[3][3] = 1.0f;
  return m;
}

f32 DistanceTo(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_MATRIX44& world) {
  const f32 dx = a.x - world.m[3][0], dy = a.y - world.m[3][1], dz = a.z - world.m[3][2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The effect id of a hit-table entry (its first word), none when out of
// range.
bool CueEffect(const CStageObjectTables* tables, i8 cue, u32* effect) {
  // The sign is tested before the cast, because a negative cue turned unsigned would become a huge
  // index. On failure the output is left unwritten, so callers may read it only after a true
  // result.
  const StageHitEntry* e = tables && cue >= 0 ? tables->GetHit(static_cast<u32>(cue)) : nullptr;
  if (!e) return false;
  *effect = e->effect;
  return true;
}

EffectHandle PlayEffectAt(u32 record, const orgl::S_FLOAT_MATRIX44& m) {
  IStageEffects* effects = GetStageEffects();
  if (!effects) return kInvalidEffectHandle;
  const EffectHandle h = effects->PlayEffect(record);
  effects->SetEffectTransform(h, m);
  return h;
}

// Cells are 5000 units wide, hence the factor 1/5000: a coordinate of 7000 gives 1.4 and so cell
// 1.
i32 CellOf(f32 v) { return SaturateToInt<i32>(v * 0.0002f); }  // positions may come from a peer or a save

}  // namespace

bool SpawnStageShot(CStageObject* object, u32 shotId, u8 side, const orgl::S_FLOAT_VECTOR4& position,
                    const orgl::S_FLOAT_VECTOR4& direction, void* character) {
  (void)object;
  IStageBattleServices* battle = GetStageBattleServices();
  if (!battle) return false;
  StageShotRequest shot;
  shot.shotId = shotId;
  shot.side = side;
  shot.position = position;
  shot.direction = direction;
  shot.owner = character;
  // This word is set only for shots made here; SpawnStagePartShot leaves it at the request's
  // default and fills in source and launch instead.
  shot.stageShotWord = kStageShotWord;
  return battle->SpawnShot(shot);
}

bool SpawnStagePartShot(u32 shotId, bool launch, u8 side, CStageObject* object, const orgl::S_FLOAT_VECTOR4& position,
                        const orgl::S_FLOAT_VECTOR4& direction, void* character) {
  IStageBattleServices* battle = GetStageBattleServices();
  if (shotId == kStageSoundNone || !battle) return false;
  StageShotRequest shot;
  shot.shotId = shotId;
  shot.side = side;
  shot.position = position;
  shot.direction = direction;
  shot.owner = character;
  shot.source = object;
  shot.launch = launch;
  return battle->SpawnShot(shot);
}

u8 GetHitSide(const StageAttacker* attacker) {
  return attacker && (attacker->side == 1 || attacker->side == 2) ? attacker->side : 0;
}

bool SpawnStagePartShots(const StageShotRecord& record, u8 side, CStageObject* object,
                         const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& direction, void* character) {
  const bool launch = record.launch != 0;
  // Both calls run into locals before the results are joined. Writing them directly around ||
  // would skip shot B whenever shot A succeeded.
  const bool a = SpawnStagePartShot(record.shotA, launch, side, object, position, direction, character);
  const bool b = SpawnStagePartShot(record.shotB, launch, side, object, position, direction, character);
  return a || b;
}

const StageShotRecord* FindPartShotRecord(const CStageObject& object, u32 part) {
  (void)object, (void)part;
  return nullptr;
}

bool GetStageMuzzle(const CStageObject* object, u32 anchor, orgl::S_FLOAT_VECTOR4* position,
                    orgl::S_FLOAT_VECTOR4* direction) {
  const StageObjectRecord* r = object->Record();
  if (!r || !object->m_anchors || anchor >= object->m_anchorCount) return false;
  const StageAnchor& a = object->m_anchors[anchor];
  // The position has w = 1 so that the world translation applies to it. The direction keeps the w
  // stored in the anchor, and a 0 there keeps the translation out.
  const orgl::S_FLOAT_VECTOR4 p{a.position[0], a.position[1], a.position[2], 1.0f};
  const orgl::S_FLOAT_VECTOR4 d{a.direction[0], a.direction[1], a.direction[2], a.direction[3]};
  Vec4Transform(position, &r->world, &p);
  Vec4Transform(direction, &r->world, &d);
  return true;
}

// ---- Bombardment.

void CStageBombardment::InitTransform(const StageObjectTransform& transform) {
  CStagePlacedObject::InitTransform(transform);
  m_startTimer = 0.0f;
  m_dropTimer = 0.0f;
  m_intervalTimer = FLT_MAX;  // the first launch follows the start delay at once
  m_aimTimer = 0.0f;
}

const StageBombardmentRecord* CStageBombardment::GetRecord() const {
  const CStageObjectTables* tables = m_set ? m_set->GetTables() : nullptr;
  if (!tables) return nullptr;
  const u32 p = m_class ? m_class->parameter : 0xFFFFFFFFu;
  return tables->GetBombardment(p == 0xFFFFFFFFu ? 0 : p);
}

// The aim and drop timers are idle at 0 and are armed at 1.0, not 0, so one second of each delay
// is already spent. An aimDelay of 2500 ms means an aim 1.5 s after the launch, and the drop
// follows 1.5 s after the aim. During an event scene the early return freezes every timer, and a
// pending aim or drop resumes afterwards.
void CStageBombardment::Update(f32 step) {
  const StageBombardmentRecord* record = GetRecord();
  if (!record || GetStageFlowState() == eSTATE_EVENT_SCENE) return;
  if (m_startTimer < static_cast<f32>(record->startDelay) / 1000.0f) {
    m_startTimer += step;
  } else if (m_intervalTimer < static_cast<f32>(record->interval) / 1000.0f) {
    m_intervalTimer += step;
  } else {
    Launch(*record);
    // These are set even when Launch returns early, so a launch too far away to be shown still
    // leads to an aim. A new launch restarts an aim that is still pending.
    m_intervalTimer = 0.0f;
    m_aimTimer = 1.0f;
  }
  if (m_aimTimer > 0.0f) {
    if (m_aimTimer < static_cast<f32>(record->aimDelay) / 1000.0f) {
      m_aimTimer += step;
    } else {
      Aim(*record);
      m_aimTimer = 0.0f;
    }
  }
  // This block comes after the aim, so a drop armed in this update already gains its first step
  // here. A later successful aim overwrites both the timer and the point of a drop still waiting.
  if (m_dropTimer > 0.0f) {
    if (m_dropTimer < kDropDelay) {
      m_dropTimer += step;
    } else {
      const orgl::S_FLOAT_VECTOR4 down{0.0f, -1.0f, 0.0f, 0.0f};
      // The record's shot number is offset by 99, so shot 1 spawns id 100.
      SpawnStageShot(this, static_cast<u32>(record->shot + 99), m_stateBytes[1], m_dropPoint, down, nullptr);
      m_dropTimer = 0.0f;
    }
  }
}

void CStageBombardment::Launch(const StageBombardmentRecord& record) {
  const StageObjectRecord* r = Record();
  IStageBattleServices* battle = GetStageBattleServices();
  if (!r) return;
  const bool eventScene = GetStageFlowState() == eSTATE_BATTLE_CUTSCENE;
  orgl::S_FLOAT_VECTOR4 focus;
  // The range limit applies only in a battle cutscene that has a focus position; in other states
  // the launch shows at any distance.
  if (eventScene && StageFocusPosition(&focus) && DistanceTo(focus, r->world) > kShooterRange) return;
  u32 effect = 0;
  // m_set needs no check because Update calls this only with a record, and GetRecord finds one
  // only through a set.
  const bool hasCue = CueEffect(m_set->GetTables(), record.launchCue, &effect);
  const u32 sound = hasCue && effect == 150 ? kLaunchSoundCue150 : kLaunchSound;
  const CStage* stage = m_set->GetStage();
  for (u32 i = 0; i < m_anchorCount; ++i) {
    orgl::S_FLOAT_VECTOR4 p, d;
    // The index is already below the anchor count, so a failure means the object record or the
    // anchor array is absent, which holds for the remaining muzzles too.
    if (!GetStageMuzzle(this, i, &p, &d)) break;
    // Effect ids are offset by 500, so a table entry of 7 plays record 507. With several muzzles
    // the member keeps only the last handle.
    if (hasCue && effect != kStageSoundNone) m_launchEffect = PlayEffectAt(effect + 500, LookMatrix(p, d));
    IStageSounds* sounds = GetStageSounds();
    if (!sounds) continue;
    // The flags are raised for this one sound and cleared straight after it, so sounds played
    // later do not inherit them.
    if (eventScene && battle) battle->SetSoundFlags(true, stage && stage->m_stageNumber == 47);
    sounds->Play3d(sound, p, nullptr);
    if (eventScene && battle) battle->SetSoundFlags(false, false);
  }
}

bool CStageBombardment::PickImpactPoint(i32 cellX, i32 cellZ, i8 groundMode, f32* x, f32* z) {
  IStageBattleServices* battle = GetStageBattleServices();
  const CRouteGrid* grid = battle ? battle->GetRouteGrid() : nullptr;
  if (groundMode != 0 && groundMode != 1) return false;
  const auto accepted = [&](f32 px, f32 pz) {
    // Sub-cells are 1000 units wide. Without a grid every point counts as closed, so mode 0 finds
    // nothing and mode 1 accepts the first try.
    const bool opened = grid && grid->IsSubCellOpen(static_cast<i32>(px * 0.001f), static_cast<i32>(pz * 0.001f));
    return groundMode == 0 ? opened : !opened;
  };
  // Two draws per axis give a sign and then a distance below 2500 from the cell's middle. For cell
  // 1 the middle is 7500, so results lie between 5000 and 10000 and never leave the cell. The
  // order and number of draws matter, as they advance a shared random state.
  const auto axis = [](i32 cell) {
    const u32 s = StepSharedRandom() >> 16;
    const u32 m = StepSharedRandom() >> 16;
    return ((s & 1) ? -1.0f : 1.0f) * static_cast<f32>(m % 65535) * 2500.0f * 1.5258789e-5f +
           static_cast<f32>(cell) * 5000.0f + 2500.0f;
  };
  for (u32 t = 0; t < kStageBombardmentTries; ++t) {
    const f32 px = axis(cellX);
    const f32 pz = axis(cellZ);
    if (accepted(px, pz)) {
      *x = px, *z = pz;
      return true;
    }
  }
  for (i32 i = 0; i < 5; ++i) {
    for (i32 j = 0; j < 5; ++j) {
      // Cell 1 with i = 2 gives (5 + 2) * 1000 + 500 = 7500, the middle of sub-cell 7. The scan
      // covers all 25 sub-cells, so it fails only if none suits the ground mode.
      const f32 px = static_cast<f32>((5 * cellX + i) * 1000 + 500);
      const f32 pz = static_cast<f32>((5 * cellZ + j) * 1000 + 500);
      if (accepted(px, pz)) {
        *x = px, *z = pz;
        return true;
      }
    }
  }
  return false;
}

void CStageBombardment::Aim(const StageBombardmentRecord& record) {
  IStageBattleServices* battle = GetStageBattleServices();
  if (!battle) return;
  bool candidate[2] = {};
  orgl::S_FLOAT_VECTOR4 at[2];
  const bool online = battle->IsOnlineBattle();
  const u32 current = battle->GetCurrentPlayerIndex();
  for (u32 p = 0; p < 2; ++p) {
    // In an online battle only the current player can be a target; otherwise both are considered.
    if (online && p != current) continue;
    if (!battle->GetPlayerPosition(p, true, &at[p])) continue;
    const i32 cx = CellOf(at[p].x), cz = CellOf(at[p].z);
    for (const auto& t : record.targets) candidate[p] = candidate[p] || (t[0] == cx && t[1] == cz);
  }
  u32 target;
  // With both players in target cells, player 1 is picked for 2 values in 100 and player 0 for the
  // rest. The random state advances only in this case.
  if (candidate[0] && candidate[1])
    target = (StepSharedRandom() >> 16) % 100 < 2 ? 1 : 0;
  else if (candidate[0] || candidate[1])
    target = candidate[0] ? 0 : 1;
  else
    return;
  f32 x, z;
  // Giving up here leaves the drop timer unarmed, so this launch brings neither a warning effect
  // nor a shot.
  if (!PickImpactPoint(CellOf(at[target].x), CellOf(at[target].z), record.groundMode, &x, &z)) return;
  const f32 y = battle->GetTerrainHeight(x, z);
  u32 effect;
  if (CueEffect(m_set->GetTables(), record.warningCue, &effect) && effect != kStageSoundNone) {
    orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
    m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
    PlayEffectAt(effect + 500, m);
  }
  m_dropTimer = 1.0f;
  m_dropPoint = {x, y + kDropHeight, z, 1.0f};
}

// ---- Turret.

void CStageTurret::InitTransform(const StageObjectTransform& transform) {
  CStagePlacedObject::InitTransform(transform);
  for (u32 i = 0; i < kStageTurretAnchors; ++i) {
    // First intervals are staggered to keep the muzzles from firing together: anchor 0 waits 2.0
    // s, anchor 5 waits 4.0 s, anchor 19 waits 9.6 s, and anchor 20 starts again at 2.0 s.
    m_interval[i] = 2.0f + static_cast<f32>(i % 20) * 0.4f;
    m_elapsed[i] = 0.0f;
  }
  if (StageObjectRecord* r = Record()) r->stateFlags &= ~kStageStateUpdate;
  PlacementMotionTable* motions = m_set ? m_set->GetMotionTable() : nullptr;
  if (motions && m_type) motions->SetClassBits(m_type->modelIndex, kMotionClassHold);
}

void CStageTurret::Update(f32 step) {
  UpdateAnimation();
  const StageObjectRecord* r = Record();
  if (!r) return;
  orgl::S_FLOAT_VECTOR4 focus;
  const bool hasFocus = StageFocusPosition(&focus);
  // Returning before the loop stops the muzzle clocks while the focus is out of range, though the
  // animation above still advances. Without a focus there is no range limit.
  if (hasFocus && DistanceTo(focus, r->world) > kShooterRange) return;
  const u32 count = m_anchorCount < kStageTurretAnchors ? m_anchorCount : kStageTurretAnchors;
  for (u32 i = 0; i < count; ++i) {
    if (m_elapsed[i] > m_interval[i]) {
      orgl::S_FLOAT_VECTOR4 p, d;
      if (GetStageMuzzle(this, i, &p, &d)) SpawnStageShot(this, kStageTurretShot, m_stateBytes[1], p, d, nullptr);
      // The stagger counts only once; from here on the muzzle repeats at 2.2 s. The clock restarts
      // even if no shot could be made.
      m_interval[i] = 2.2f;
      m_elapsed[i] = 0.0f;
      IStageBattleServices* battle = GetStageBattleServices();
      IStageSounds* sounds = GetStageSounds();
      if (hasFocus && battle && sounds && GetStageFlowState() == eSTATE_BATTLE_CUTSCENE) {
        battle->SetSoundFlags(true, true);
        // The sound is placed at the focus and not at the muzzle.
        sounds->Play3d(kTurretEventSound, focus, nullptr);
        battle->SetSoundFlags(false, false);
      }
    }
    // Time is added after the comparison, so the update that fires already counts towards the next
    // shot.
    m_elapsed[i] += step;
  }
}

CStageObject* CreateStageBombardment(const StageObjectBuildContext& context) {
  return CreateStageKindObject<CStageBombardment>(context, 2, [](CStageBombardment* o, const StageObjectBuildContext& c) {
    return InitPlacedObject(o, c);
  });
}

CStageObject* CreateStageTurret(const StageObjectBuildContext& context) {
  return CreateStageKindObject<CStageTurret>(context, 0, [](CStageTurret* o, const StageObjectBuildContext& c) {
    return InitPlacedObject(o, c);
  });
}
