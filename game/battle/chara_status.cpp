/*
 * Runs the timed statuses that a shot can put on a player-controlled character, such as clones, a
 * companion, buffs, barrages and a gauge refill. StartFromShot turns the shot's status kind into a
 * slot, Update ages the slots by a step in seconds, and End undoes on the character what the start
 * did. A slot and its bit in flags must agree, so starts set both and End clears both. FindSlot
 * can hand back a slot that belongs to another status, so its callers compare the id before they
 * write. Clones and the companion share one row of linked figures, so starting one kind ends the
 * others.
 */
#include "game/battle/chara_status.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "game/battle/state/battle_state.h"
#include "game/battle/character.h"
#include "game/battle/hit_record_bits.h"
#include "game/battle/projectile.h"
#include "game/battle/shot_param.h"
#include "game/stage/stage_cell_map.h"
#include "game/stage/stage_ground.h"
#include "game/stage/stage.h"
#include "game/stage/stage_sweep.h"

// One ring for each of player slots 0 and 1. The third trail clone reads 29 samples behind the
// newest, so the length must be at least 30 or that sample would already be overwritten.
StatusTrailEntry g_statusTrailRings[2][kStatusTrailLength];

namespace {

constexpr u64 StBit(u32 n) { return u64{1} << n; }

constexpr u16 kStReactionGuardBroken = 65;
constexpr u16 kStActionRefill = 372;
constexpr u32 kStProjectileReleaseBits = 0x6;  // release bits 1 and 2
constexpr u32 kStProjectileHold = 0x200000;
// A shorter aim vector is not normalised, as dividing by its length would blow up; the quick
// barrage then uses the facing.
constexpr f32 kStZero = 1.1920929e-5f;

// Ids that have a per-frame rule; the others (10, 13, 14, 16, 20, 21, 24,
// 27, 33, 34, above 37) sit in their slots untouched.
bool StHasRule(u16 id) {
  if (id > 37) return false;
  switch (id) {
    case 10: case 13: case 14: case 16: case 20: case 21: case 24: case 27: case 33: case 34:
      return false;
    default:
      return true;
  }
}

// Decides whether a breakable status ends. The first state bit is enough by itself; any other hit
// reaction counts only in the air, so a hit taken on the ground leaves the status running.
bool StReactionBreak(const CCharacter* c) {
  return (c->m_stateC & kCharaStateCNoLockOnMark) || ((c->m_stateC & kCharaStateCAirborne) && c->IsInHitReaction());
}

// The caller chooses the answer for no running action. Callers here pass 65535, which equals none
// of the action ids they compare with.
u16 CurrentActionIdOr(const CCharacter* c, u16 none) {
  const ActionRecord* record = c->m_action.CurrentAction();
  return record ? record->id : none;
}

// Only leaves a request behind; the running action is not switched here.
void StRaiseReaction(CCharacter* c, u16 id) {
  c->m_requestedActionId = id;
  c->m_stateB |= kCharaStateBRequest;
}

// The ground moves to `ground`; the body keeps its own offset to it.
void MoveGroundKeepingBody(CCharacter* c, const orgl::S_FLOAT_VECTOR4& ground) {
  // The offset has to be taken before the ground is overwritten. With the body at height 50 over
  // ground 5, a move to ground 20 puts the body at 65.
  const orgl::S_FLOAT_VECTOR4 offset{c->m_position.x - c->m_groundPosition.x, c->m_position.y - c->m_groundPosition.y,
                                     c->m_position.z - c->m_groundPosition.z, c->m_position.w - c->m_groundPosition.w};
  c->m_groundPosition = ground;
  c->m_position = {ground.x + offset.x, ground.y + offset.y, ground.z + offset.z, ground.w + offset.w};
}

// One step of the shared generator as an angle in [0, 2 pi).
f32 StRandomAngle() {
  const u32 x = StepSharedRandom();
  // The remainder is at most 65534 and is divided by 65536, so the result stays below a full turn.
  return static_cast<f32>(((x >> 16) % 65535u) / 65536.0 * 6.283185307179586);
}

void StTakeProjectiles(CCharacter* owner, CProjectile** spawned, u32 count) {
  for (u32 i = 0; i < count; ++i) {
    // Null entries are skipped. The count must not exceed the caller's array, which is why the
    // callers cap it at 16.
    if (!spawned[i]) continue;
    spawned[i]->owner = owner;
    spawned[i]->SetOwner(owner);
  }
}

void StSetVisible(CCharaModelSet* model, bool visible) {
  model->flags = visible ? (model->flags | kModelSetDrawn) : (model->flags & ~kModelSetDrawn);
}

void StSetTranslucent(CCharaModelSet* model, f32 alpha) {
  // Writes to the block that NextHalf selects and sets both of its colours. The end of the
  // translucent status clears the same state bit and puts both alphas back to 1.
  SCharaViewBlock& block = model->blocks[model->NextHalf()];
  block.state |= kRenderBlockTranslucent;
  block.colour[0].w = block.colour[1].w = alpha;
}

void StRemoveFigure(CCharacter** slot) {
  // The link is dropped as soon as the release is asked for, so placing and visibility code skips
  // the figure from then on.
  if (*slot) (*slot)->RequestRelease(0);
  *slot = nullptr;
}

CCharacter* StSpawnFigure(CCharacter* owner) {
  // The result can be null, so callers test it. The figure starts at the owner's ground position
  // with the owner's facing and model; any height above the ground is left to the caller.
  if (!g_pBattleWorld) return nullptr;
  SCharacterSpawnParams record;
  record.position = owner->m_groundPosition;
  record.facing = owner->m_facing;
  record.model = owner->m_spawnParams.model;
  record.spawnKindByte = kFigureSpawnKindByte;
  record.bindFlag = 1;
  record.forceSlot = -1;
  return g_pBattleWorld->SpawnLinkedCharacter(owner, record, 0xFFFFFFFFu, 3, 0);
}

// Clone visibility of statuses 1 and 2: hidden while the owner is.
bool CloneVisibility(const CCharacter* owner) {
  const CCharaModelSet* model = owner->GetModel();
  // An owner without a model counts as hidden, so its clones are hidden too.
  if ((g_BattleGlobals.displayFlags & kDisplayFlagsHideClones) || !model) return false;
  const u16 action = CurrentActionIdOr(owner, 65535);
  if (action == 160 || action == 161 || action == 162 || action == 192) return false;
  if (owner->m_stats.flags & (kCharaStatsLevelHold | kCharaStatsGauge2Run)) return false;
  return (model->flags & kModelSetDrawn) != 0;
}

// A figure's attachments show and hide with its body.
void StSetAttachmentsShown(CCharacter* figure, bool shown) {
  if (figure->m_attachments.IsSetUp()) figure->m_attachments.SetShown(shown ? 1u : 0u);
}

void ApplyCloneVisibility(CCharacter* owner, const StatusSlot& slot) {
  const bool visible = CloneVisibility(owner);
  // slot.value holds the number of clones minus one, hence the <=. The second bound keeps the
  // index inside the owner's row of figures.
  for (u32 i = 0; i <= slot.value && i < CCharacter::kLinkedFigureCount; ++i) {
    CCharacter* clone = owner->m_linkedFigures[0][i];
    if (!clone || !clone->GetModel()) continue;
    StSetVisible(clone->GetModel(), visible);
    StSetAttachmentsShown(clone, visible);
  }
}

// Trail countdown runs unless a special action or bit 56 holds it.
bool CloneCountdownFrozen(const CCharacter* owner) {
  return !owner->IsNotInSpecialAction() || (owner->m_stats.flags & kCharaStatsLevelled);
}

void PlaceTrailClone(CCharacter* owner, const StatusSlot& slot, u32 i) {
  // value3 counts the samples written so far, and clone i follows 10 * i + 10 behind it. At 25
  // samples clone 0 takes sample 15, clone 1 takes sample 5 and clone 2 stays where it is. A
  // value2 of 2 or more means there is no ring to read.
  if (slot.value2 >= 2 || slot.value3 <= 10 * i + 10) return;
  CCharacter* clone = owner->m_linkedFigures[0][i];
  if (!clone) return;
  const StatusTrailEntry& entry = g_statusTrailRings[slot.value2][(slot.value3 - 10 * i - 10) % kStatusTrailLength];
  MoveGroundKeepingBody(clone, entry.ground);
  clone->m_facing = entry.facing;
  // 65535 marks a sample in which no action started and 0xFFFFFFFF one without a record. Both fail
  // this test, so the clone goes on with the action it has.
  if (entry.actionId < 65535) StRaiseReaction(clone, static_cast<u16>(entry.actionId));
}

void PlaceTrailClones(CCharacter* owner, const StatusSlot& slot) {
  for (u32 i = 0; i <= slot.value && i < CCharacter::kLinkedFigureCount; ++i) PlaceTrailClone(owner, slot, i);
}

}  // namespace

bool CCharacter::IsInHitReaction() const {
  if ((m_stateC & kCharaStateCNoLockOnMark) || (m_stateB & kCharaStateBHit)) return true;
  // Postures 7 and 8 count as a reaction too, unless the character is guarding.
  return (Posture() == 7 || Posture() == 8) && !(m_stateC & kCharaStateCGuarding);
}

void AddGaugeValue(SCharaStats* stats, f32 amount) {
  // A maximum below 0 (from data) holds the gauge at 0.
  stats->gauge1.value = std::clamp(stats->gauge1.value + amount, 0.0f, std::max(stats->gauge1.max, 0.0f));
}

void AddSecondGaugeValue(SCharaStats* stats, f32 amount) {
  // The amount may be negative. The inner max keeps the upper bound from falling below 0, since
  // std::clamp is undefined when its bounds are the wrong way round.
  stats->gauge2.value = std::clamp(stats->gauge2.value + amount, 0.0f, std::max(stats->gauge2.max, 0.0f));
}

void HideCompanionBones(CCharacter* character) {
  CCharaModelSet* model = character->GetModel();
  // Bone 0 is left alone, so with fewer than two joints there is nothing to shrink.
  if (!model || !model->poseView.jointMatrices || model->poseView.jointCount < 2) return;
  for (u32 b = 1; b < model->poseView.jointCount; ++b) {
    if (!((b >= 5 && b <= 8) || b == 25 || b == 26)) continue;
    for (u32 row = 0; row < 3; ++row) {
      // Scales in place by a ten-thousandth and leaves row 3 as it is. A second call on the same
      // matrices would shrink them further, so this belongs after a fresh pose.
      for (u32 col = 0; col < 4; ++col) model->poseView.jointMatrices[b].m[row][col] *= 0.0001f;
    }
  }
}

// Looks for the status itself first, so that it does not take a second slot, then for an empty
// slot. With the table full it returns slot 0, which holds some other status, so a caller must
// check the id before changing anything.
StatusSlot& CCharaStatus::FindSlot(u32 id) {
  for (StatusSlot& slot : slots) {
    if (slot.id == id) return slot;
  }
  for (StatusSlot& slot : slots) {
    if (slot.IsEmpty()) return slot;
  }
  return slots[0];
}

f32 CCharaStatus::Duration(const ShotParam& shot) const {
  // Turns frames at 60 per second into seconds and adds the running bonus as a signed number: 300
  // frames are 5 seconds, a bonus of 3 makes 8, and a stored 65534 reads as -2 and makes 3. The
  // bonus counts when a status starts; it does not stretch slots that are already running.
  f32 d = static_cast<f32>(shot.ownerHoldFrames) * 0.016666668f;
  if (Has(eSTATUS_DURATION_BONUS)) {
    for (const StatusSlot& slot : slots) {
      if (slot.id == eSTATUS_DURATION_BONUS) {
        d += static_cast<f32>(static_cast<i16>(slot.value));
        break;
      }
    }
  }
  return d;
}

// Returns 1 only for a fresh start. A status already running has its time lengthened if the new
// one is longer, never shortened, and a slot of another status is left untouched; both return 0,
// so callers that need the slot compare its id.
u32 CCharaStatus::StartSimple(u16 id, StatusSlot& slot, const CCharacter* /*character*/, const ShotParam& shot) {
  const f32 d = Duration(shot);
  if (slot.IsEmpty()) {
    slot.id = id;
    slot.value = slot.value2 = slot.value3 = 0;
    slot.remaining = std::max(d, slot.remaining);
    flags |= StBit(id);
    return 1;
  }
  if (slot.id == id) slot.remaining = std::max(d, slot.remaining);
  return 0;
}

// Clears the component's own data and nothing on the character: figures, buff bits and the speed
// factor stay as they are, because undoing those is the work of End.
void CCharaStatus::Reset() {
  for (StatusSlot& slot : slots) slot = StatusSlot{};
  flags = 0;
  propertyValue = propertyMask = 0;
  level22 = 0;
  endRequest23 = 0;
}

// Undoes one status and then empties its slot. The undo runs first because the clone case still
// needs slot.value to know how many figures to release.
void CCharaStatus::End(CCharacter* character, StatusSlot& slot) {
  const u16 id = slot.id;
  switch (id) {
    case eSTATUS_TRAIL_CLONES:
    case eSTATUS_SPREAD_CLONES:
      for (u32 i = 0; i <= slot.value && i < CCharacter::kLinkedFigureCount; ++i) {
        StRemoveFigure(&character->m_linkedFigures[0][i]);
      }
      break;
    case eSTATUS_BUFF:
      character->m_figureBuff.buffWord &= ~kCharaBuffStatus3Mask;
      break;
    case eSTATUS_COMPANION:
      // The pointer stays until the figure upkeep finds the figure gone.
      if (CCharacter* companion = character->m_linkedFigures[0][0]) companion->RequestRelease(0);
      character->m_figureBuff.buffWord &= ~kCharaBuffCompanion;
      mimicRequest = 0;
      break;
    case eSTATUS_RANDOM_BUFF:
      character->m_figureBuff.buffWord &= ~kCharaBuffRandomMask;
      break;
    case eSTATUS_POWER_UP:
      character->m_figureBuff.buffWord &= ~kCharaBuffPowerUp;
      break;
    case eSTATUS_ATTACK_PROPERTY:
      propertyValue = propertyMask = 0;
      break;
    case eSTATUS_GUARD_POINTS:
      // -1 stands for no guard points. A counter that is already negative is left as it is.
      if (character->m_guardCounter >= 0) character->m_guardCounter = -1;
      break;
    case eSTATUS_TRANSLUCENT:
      if (CCharaModelSet* model = character->GetModel()) {
        SCharaViewBlock& block = model->blocks[model->NextHalf()];
        block.state &= ~kRenderBlockTranslucent;
        block.colour[0].w = block.colour[1].w = 1.0f;
      }
      break;
    case eSTATUS_LEVEL_22:
      level22 = 0;
      break;
    case eSTATUS_BLOCK:
      endRequest23 = 0;
      break;
    case eSTATUS_SPEED_UP:
      // Set back to exactly 1 and not divided by the 1.25 of the start, so no rounding is left
      // behind.
      character->m_moveSpeedFactor = 1.0f;
      break;
    default:
      break;
  }
  // Shifting a 64-bit value by 64 or more is undefined, so larger ids skip the flag.
  if (id < 64) flags &= ~StBit(id);
  slot = StatusSlot{};
}

void CCharaStatus::EndById(CCharacter* character, u16 id) {
  StatusSlot& slot = FindSlot(id);
  // FindSlot may have answered with an empty or foreign slot, so this does nothing when the status
  // is not running.
  if (slot.id == id) End(character, slot);
}

void CCharaStatus::EndAll(CCharacter* character) {
  assert(character);
  for (StatusSlot& slot : slots) {
    // Slots whose id has no rule are passed over and keep both their data and their flag.
    if (!slot.IsEmpty() && StHasRule(slot.id)) End(character, slot);
  }
}

void CCharaStatus::DismissFigures(CCharacter* character) {
  // Starting one of these three ends the other two, so at most one of the calls finds anything to
  // do.
  EndById(character, eSTATUS_TRAIL_CLONES);
  EndById(character, eSTATUS_SPREAD_CLONES);
  EndById(character, eSTATUS_COMPANION);
}

i16 CCharaStatus::GetAttackLevel() {
  const StatusSlot& slot = FindSlot(eSTATUS_ATTACK_LEVEL);
  // Without the id check, a full table would give the value of whatever sits in slot 0. No status
  // reads as level 0; a running one has 1 to 3.
  return slot.id == eSTATUS_ATTACK_LEVEL ? static_cast<i16>(slot.value) : 0;
}

void CCharaStatus::StartClones(CCharacter* character, const ShotParam& shot, u16 id, u32 count) {
  assert(count >= 1 && count <= 3);
  const bool trail = id == eSTATUS_TRAIL_CLONES;
  // Both refusals come before the EndById calls, so a refused start leaves the figures already
  // there alone.
  if (character->m_kindFlags & kCharaKindNoGroundStep) return;
  if (trail && character->m_playerSlot >= 2) return;
  EndById(character, trail ? eSTATUS_SPREAD_CLONES : eSTATUS_TRAIL_CLONES);
  EndById(character, eSTATUS_COMPANION);
  const f32 d = Duration(shot);
  StatusSlot* slot = &FindSlot(id);
  if (slot->id == id) End(character, *slot);  // a new start replaces the old clones
  // Still taken here means that other statuses fill the whole table. Nothing starts then.
  if (!slot->IsEmpty()) return;
  slot->id = id;
  slot->value = static_cast<u16>(count - 1);
  // Picks the trail ring. A negative player slot turns into a large unsigned number, and like 2 it
  // fails the tests for a value below 2, so such a trail records no samples.
  slot->value2 = trail ? static_cast<u16>(std::min<i16>(character->m_playerSlot, 2)) : 0;
  slot->value3 = 0;
  // Longer negative times become -1. A slot below 0 is not counted down and stays until something
  // else ends it.
  slot->remaining = std::max(d, -1.0f);
  flags |= StBit(id);
  // Figures are spawned at the ground position. The owner's height above it is added to the
  // current and the previous position alike, so the wall probe between the two does not see a
  // jump.
  const f32 lift = character->m_position.y - character->m_groundPosition.y;
  const u16 ownerAction = CurrentActionIdOr(character, 65535);
  for (u32 i = 0; i < count; ++i) {
    StRemoveFigure(&character->m_linkedFigures[0][i]);
    CCharacter* clone = StSpawnFigure(character);
    if (!clone) continue;
    character->m_linkedFigures[0][i] = clone;
    clone->m_stats.flags |= kCharaStatsFigure;
    clone->m_figureBuff.figureWord |= kFigureWordClone;
    if (trail) {
      clone->m_kindFlags |= kCharaKindSpecial28;
      // value3 is 0 here, so this returns early and the clone waits at its spawn point until the
      // ring holds more than 10 * i + 10 samples.
      PlaceTrailClone(character, *slot, i);
    } else {
      clone->m_position.y += lift;
      clone->m_previousPosition.y += lift;
      std::copy(std::begin(character->m_sideBytes), std::end(character->m_sideBytes), clone->m_sideBytes);
      StRaiseReaction(clone, ownerAction);
    }
  }
}

void CCharaStatus::StartCompanion(CCharacter* character, const ShotParam& shot) {
  // A companion carries this flag itself, so it cannot get a companion of its own.
  if (character->m_kindFlags & kCharaKindMimic) return;
  // The companion lives in the first linked figure, which clones use as well, so they have to go
  // before the place is filled again.
  EndById(character, eSTATUS_SPREAD_CLONES);
  EndById(character, eSTATUS_TRAIL_CLONES);
  const f32 d = Duration(shot);
  StatusSlot& slot = FindSlot(eSTATUS_COMPANION);
  if (slot.IsEmpty()) {
    slot.id = eSTATUS_COMPANION;
    slot.value = slot.value2 = slot.value3 = 0;
    slot.remaining = std::max(d, -1.0f);
    flags |= StBit(eSTATUS_COMPANION);
  } else if (slot.id == eSTATUS_COMPANION) {
    // A restart keeps the longer time, but the figure itself is replaced below in any case.
    slot.remaining = std::max(d, slot.remaining);
  } else {
    return;
  }
  character->m_figureBuff.buffWord |= kCharaBuffCompanion;
  StRemoveFigure(&character->m_linkedFigures[0][0]);
  if (CCharacter* companion = StSpawnFigure(character)) {
    character->m_linkedFigures[0][0] = companion;
    companion->m_kindFlags |= kCharaKindMimic;
    companion->m_stats.flags |= kCharaStatsFigure;
    companion->m_figureBuff.buffWord |= kCharaBuffCompanion;
    companion->m_scale = 1.5f;
    // Places the figure at once, so it does not stand at the owner's ground point until the next
    // update.
    SyncCompanion(character, slot);
  }
  mimicRequest = 1;
}

// Keeps the companion at its place behind the owner and refreshes its look. In the last half
// second the alpha is 1.6 times the time left: 0.25 seconds give 0.4, against 0.8 before the fade.
void CCharaStatus::SyncCompanion(CCharacter* character, const StatusSlot& slot) {
  CCharacter* companion = character->m_linkedFigures[0][0];
  if (!companion) return;
  if (CCharaModelSet* model = companion->GetModel()) {
    if (g_BattleGlobals.flags & eBF_SPLIT_VIEW) {
      const CCharaModelSet* ownerModel = character->GetModel();
      const u16 action = CurrentActionIdOr(character, 65535);
      bool visible = ownerModel && (ownerModel->flags & kModelSetDrawn);
      if (action == 160 || action == 161 || action == 162 || action == 190 || action == 193) visible = false;
      StSetVisible(model, visible);
      StSetAttachmentsShown(companion, visible);
    }
    // Fades out over the last half second.
    StSetTranslucent(model, slot.remaining < 0.5f ? slot.remaining * 0.8f * 2.0f : 0.8f);
    SCharaViewBlock& block = model->blocks[model->NextHalf()];
    for (orgl::S_FLOAT_VECTOR4& colour : block.colour) colour.x = colour.y = colour.z = 10.0f;
  }
  const orgl::S_FLOAT_VECTOR4& o = character->m_position;
  const orgl::S_FLOAT_VECTOR4& f = character->m_facing;
  // 70 units behind the owner and 50 above. An owner at (10, 50, 20) facing +z gets its companion
  // at (10, 100, -50).
  const orgl::S_FLOAT_VECTOR4 body{o.x - f.x * 70.0f, o.y + 50.0f, o.z - f.z * 70.0f, o.w};
  orgl::S_FLOAT_VECTOR4& ground = companion->m_groundPosition;
  // This is a reference to the companion's own position, so the ground has to be moved before the
  // body is assigned; afterwards the difference would be zero and the ground would lag behind.
  const orgl::S_FLOAT_VECTOR4& old = companion->m_position;
  ground = {ground.x + (body.x - old.x), character->m_groundPosition.y - 10.0f, ground.z + (body.z - old.z),
            ground.w + (body.w - old.w)};
  companion->m_position = body;
}

// Maps status kinds 1 to 57 onto slots. The chain tests upper bounds in rising order, and each
// branch relies on lower kinds having been taken already, so a branch put in the wrong place would
// swallow kinds meant for a later one.
void CCharaStatus::StartFromShot(CCharacter* character, const ShotParam& shot) {
  assert(character);
  if (!(character->m_kindFlags & kCharaKindControlled)) return;
  const u16 kind = shot.statusKind;
  if (kind == 0 || kind > 57) return;
  // Starts or lengthens a status and gives its slot back, or null when the table had no room for
  // it. Callers change the character only after that test, so no buff is left without a slot to
  // end it.
  auto simple = [&](u16 id) -> StatusSlot* {
    StatusSlot& slot = FindSlot(id);
    StartSimple(id, slot, character, shot);
    return slot.id == id ? &slot : nullptr;
  };
  auto simpleThenValue = [&](u16 id) {
    StatusSlot& slot = FindSlot(id);
    // The value is stored on a fresh start only. A repeat can lengthen the time but keeps the
    // first value.
    if (StartSimple(id, slot, character, shot) == 1) slot.value = shot.StatusValue();
  };
  u32& buff = character->m_figureBuff.buffWord;
  if (kind <= 3) {
    StartClones(character, shot, eSTATUS_TRAIL_CLONES, kind);
  } else if (kind <= 6) {
    StartClones(character, shot, eSTATUS_SPREAD_CLONES, kind - 3u);
  } else if (kind == 7) {
    simple(eSTATUS_ATTACK_AURA);
  } else if (kind <= 13) {
    if (!simple(eSTATUS_BUFF)) return;
    static constexpr u32 kBits[6] = {kCharaBuffPowerTenth, kCharaBuffPowerFifth, kCharaBuffPowerUp,
                                     kCharaBuffCompanion,  kCharaBuffKind12,     kCharaBuffKind13};
    if (kind == 8 || kind == 9) buff &= ~(kCharaBuffHalfPower | kCharaBuffTwoThirdsPower);
    // Kinds 8 to 13 share one slot and one time. A later kind adds its bit to those already set,
    // and they run out together.
    buff |= kBits[kind - 8];
  } else if (kind == 14) {
    StartCompanion(character, shot);
  } else if (kind <= 17) {
    StatusSlot& slot = FindSlot(eSTATUS_QUICK_BARRAGE);
    // A quick barrage that is still running refuses another start, as does a full table.
    if (!slot.IsEmpty()) return;
    const u32 k = kind - 15u;
    slot.id = eSTATUS_QUICK_BARRAGE;
    // Kinds 15, 16 and 17 last 1.5, 2.75 and 4 seconds with 5, 10 and 15 firings left, one per
    // quarter second.
    slot.remaining = static_cast<f32>(5 * k + 6) * 0.25f;
    slot.value = shot.ownerHoldFrames;
    slot.value2 = static_cast<u16>(5 * (k + 1));
    slot.value3 = 0;
    flags |= StBit(eSTATUS_QUICK_BARRAGE);
  } else if (kind <= 20) {
    if (!simple(eSTATUS_RANDOM_BUFF)) return;
    static constexpr u8 kWeights[3][4] = {{15, 35, 50, 0}, {20, 50, 30, 0}, {50, 30, 15, 5}};
    static constexpr u32 kOutcomes[4] = {kCharaBuffRandomPower, kCharaBuffRandomMark, kCharaBuffRandomSpeed,
                                         kCharaBuffRandomMask};
    u32 r = character->m_frameRandom % 100;
    for (u32 k = 0; k < 4; ++k) {
      const u32 weight = kWeights[kind - 18][k];
      // Walks the weights, taking each from the roll until one covers it. For kind 18 a roll of 40
      // passes 15, leaves 25 and lands within 35, the second outcome. Bits from an earlier roll
      // stay set while the status runs.
      if (r <= weight) {
        buff |= kOutcomes[k];
        break;
      }
      r -= weight;
    }
  } else if (kind <= 23) {
    StatusSlot& slot = FindSlot(eSTATUS_SLOW_BARRAGE);
    if (!slot.IsEmpty() && slot.id != eSTATUS_SLOW_BARRAGE) return;
    // Kinds 21, 22 and 23 give 12, 18 and 24 firings, one per half second, and so 6.5, 9.5 and
    // 12.5 seconds. Unlike the quick barrage this one may be started again while it runs, which
    // sets the firings anew and keeps the longer time.
    const u32 n = 6 * (kind - 19u);
    if (slot.IsEmpty()) slot.value3 = 0;
    slot.id = eSTATUS_SLOW_BARRAGE;
    slot.remaining = std::max(static_cast<f32>(n + 1) * 0.5f, slot.remaining);
    slot.value = shot.ownerHoldFrames;
    slot.value2 = static_cast<u16>(n);
    flags |= StBit(eSTATUS_SLOW_BARRAGE);
  } else if (kind <= 25) {
    // Kinds 24 and 25 both run the status, but only 24 sets the power bit.
    if (simple(eSTATUS_POWER_UP) && kind == 24) buff |= kCharaBuffPowerUp;
  } else if (kind == 26) {
    StatusSlot* slot = simple(eSTATUS_ATTACK_PROPERTY);
    if (!slot) return;
    u16 mask = 0;
    for (u32 k = 1; k <= 7; ++k) {
      // Bit k of the mask stands for element k, so elements 2 and 5 give 0x24 and bit 0 stays
      // clear. The value and the mask are also kept in the component, where End clears them.
      if (shot.WindowFlags() & AttackOffersElement(k)) mask |= static_cast<u16>(1u << k);
    }
    slot->value = shot.StatusValue();
    slot->value2 = mask;
    propertyValue = shot.StatusValue();
    propertyMask = mask;
  } else if (kind <= 29 || kind == 54) {
    return;
  } else if (kind <= 32) {
    StatusSlot& slot = FindSlot(eSTATUS_GUARD_POINTS);
    if (!slot.IsEmpty()) return;
    StartSimple(eSTATUS_GUARD_POINTS, slot, character, shot);
    // Kinds 30, 31 and 32 give 600, 1200 and 1800. Update takes one off per running step, so this
    // counter and not the slot's time decides how long the status lasts.
    character->m_guardCounter = 600 * static_cast<i32>(kind - 29u);
  } else if (kind == 33) {
    simple(eSTATUS_RAGE);
  } else if (kind == 34) {
    StatusSlot& slot = FindSlot(eSTATUS_TRANSLUCENT);
    if (slot.IsEmpty()) StartSimple(eSTATUS_TRANSLUCENT, slot, character, shot);
  } else if (kind == 35) {
    for (CProjectile* p = character->m_projectiles.first; p; p = p->listNext) {
      // Takes no slot and acts at once on the projectiles in flight. Those marked as returning get
      // their present place as end point, their release bits set and the hold bit removed.
      if (!p->shot || !(p->shot->flagsC & kShotLaunchCReturning)) continue;
      p->endPosition = p->GetPosition();
      p->flags = (p->flags | kStProjectileReleaseBits) & ~kStProjectileHold;
    }
  } else if (kind == 36) {
    StatusSlot& slot = FindSlot(eSTATUS_GAUGE_REFILL);
    if (!slot.IsEmpty()) return;
    slot.id = eSTATUS_GAUGE_REFILL;
    slot.value = slot.value2 = slot.value3 = 0;
    // One second of waiting. The refill itself begins once this has run below 0.
    slot.remaining = 1.0f;
    flags |= StBit(eSTATUS_GAUGE_REFILL);
  } else if (kind == 37) {
    if (StatusSlot* slot = simple(eSTATUS_FOLLOW_UP_STRIKE)) slot->value = shot.StatusValue();
  } else if (kind <= 40) {
    StatusSlot& slot = FindSlot(eSTATUS_ATTACK_LEVEL);
    const u16 level = static_cast<u16>(kind - 37u);
    const u32 started = StartSimple(eSTATUS_ATTACK_LEVEL, slot, character, shot);
    // A repeat can raise the level but not lower it: level 3 followed by kind 38 stays at 3.
    if (started) slot.value = level;
    else if (slot.id == eSTATUS_ATTACK_LEVEL) slot.value = std::max(slot.value, level);
  } else if (kind <= 43) {
    StatusSlot& slot = FindSlot(eSTATUS_LEVEL_22);
    const u16 level = static_cast<u16>(kind - 41u);
    const u32 started = StartSimple(eSTATUS_LEVEL_22, slot, character, shot);
    if (slot.id != eSTATUS_LEVEL_22) return;
    // Levels run from 0 to 2 here, so a level of 0 does not mean that the status is off. A weaker
    // repeat keeps the higher level.
    if (started || level > slot.value) slot.value = level;
    level22 = static_cast<u8>(slot.value);
  } else if (kind == 44) {
    StatusSlot& slot = FindSlot(eSTATUS_BLOCK);
    if (StartSimple(eSTATUS_BLOCK, slot, character, shot)) endRequest23 = 0;
  } else if (kind == 45) {
    simple(eSTATUS_LIFE_STEAL);
  } else if (kind == 46) {
    simple(eSTATUS_UNFLINCHING);
  } else if (kind == 47) {
    SCharaGauge& g1 = character->m_stats.gauge1;
    SCharaGauge& g2 = character->m_stats.gauge2;
    // A gauge without a maximum has no fill ratio to give (no 0 / 0).
    const f32 ratio1 = g1.max > 0.0f ? g1.value / g1.max : 0.0f;
    // Both ratios are taken before either gauge is written. With 30 of 100 and 200 of 200 the
    // fills change places: the first gauge becomes 100 and the second 60.
    const f32 ratio2 = g2.max > 0.0f ? g2.value / g2.max : 0.0f;
    g1.value = std::clamp(ratio2 * g1.max, 0.0f, std::max(g1.max, 0.0f));
    g2.value = std::clamp(ratio1 * g2.max, 0.0f, std::max(g2.max, 0.0f));
  } else if (kind == 48) {
    StatusSlot& slot = FindSlot(eSTATUS_SPEED_UP);
    if (StartSimple(eSTATUS_SPEED_UP, slot, character, shot)) character->m_moveSpeedFactor = 1.25f;
  } else if (kind == 49) {
    simpleThenValue(eSTATUS_DURATION_BONUS);
  } else if (kind == 50) {
    simple(eSTATUS_RANGED_UNGUARDED);
  } else if (kind == 51) {
    simpleThenValue(eSTATUS_VALUE_31);
  } else if (kind == 52) {
    simpleThenValue(eSTATUS_VALUE_32);
  } else if (kind == 53) {
    FireTimelineBurst(character);
  } else if (kind == 55) {
    simple(eSTATUS_NO_AUTO_GUARD);
  } else if (kind == 56) {
    simpleThenValue(eSTATUS_VALUE_36);
  } else {
    simpleThenValue(eSTATUS_VALUE_37);
  }
}

void CCharaStatus::FireTimelineBurst(CCharacter* character) {
  // The 59 rolls are spread over the ids in use. With the 30 added below, 0 to 30 give 30 to 60,
  // 31 to 52 give 62 to 83, and 53 to 58 give 100 to 105. The shared generator has stepped even if
  // no shot service is there.
  u32 r = (StepSharedRandom() >> 16) % 59u;
  if (r >= 31) ++r;
  if (r >= 54) r += 16;
  if (!g_BattleWorldServices.shots) return;
  const ShotTimeline* timeline = g_BattleWorldServices.shots->GetShotTimeline(static_cast<u16>(r + 30));
  if (!timeline) return;
  // A negative weapon bone falls back to bone 0, as the index is unsigned.
  const orgl::S_FLOAT_MATRIX44* bone = character->GetBoneMatrix(static_cast<u32>(std::max<i16>(character->m_weaponBone, 0)));
  for (u32 k = 0; k < ShotTimeline::kSlots; ++k) {
    const u16 id = timeline->slots[k].shotId;
    if (id == 65535) continue;
    const ShotParam* shot = g_BattleWorldServices.shots->GetShotParam(id);
    if (!shot) continue;
    CProjectile* spawned[16] = {};
    const u32 n = g_BattleWorldServices.shots->SpawnAimedProjectiles(character, shot, bone, 1, -1.0f, 0, spawned, 16);
    // The returned count is capped at the size of the array, so a larger number cannot lead the
    // loop past its end.
    StTakeProjectiles(character, spawned, std::min(n, 16u));
  }
}

void CCharaStatus::FireBarrageShot(CCharacter* character, const StatusSlot& slot) {
  if (!g_BattleWorldServices.shots) return;
  const ShotParam* shot = g_BattleWorldServices.shots->GetShotParam(slot.value);
  const orgl::S_FLOAT_VECTOR4& body = character->m_position;
  const orgl::S_FLOAT_VECTOR4& f = character->m_facing;
  const orgl::S_FLOAT_VECTOR4 up{0.0f, 1.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 source;
  orgl::S_FLOAT_VECTOR4 direction;
  if (slot.id == eSTATUS_QUICK_BARRAGE) {
    // The quick barrage fires from a random point on a circle of radius 100, 400 behind and 400
    // above the body, at one on a circle of radius 200, 800 ahead. The slow one starts on that
    // circle ahead and flies along the facing.
    const f32 a1 = StRandomAngle();
    const f32 a2 = StRandomAngle();
    const orgl::S_FLOAT_VECTOR4 target{body.x + f.x * 800.0f + std::cos(a1) * 200.0f, body.y + f.y * 800.0f,
                                       body.z + f.z * 800.0f + std::sin(a1) * 200.0f, body.w};
    source = {body.x - f.x * 400.0f + std::cos(a2) * 100.0f, body.y - f.y * 400.0f + 400.0f,
              body.z - f.z * 400.0f + std::sin(a2) * 100.0f, body.w};
    const f32 dx = target.x - source.x, dy = target.y - source.y, dz = target.z - source.z;
    const f32 length = std::sqrt(dx * dx + dy * dy + dz * dz);
    direction = length <= kStZero ? f : orgl::S_FLOAT_VECTOR4{dx / length, dy / length, dz / length, 0.0f};
  } else {
    const f32 a = StRandomAngle();
    source = {body.x + f.x * 800.0f + std::cos(a) * 200.0f, body.y + f.y * 800.0f,
              body.z + f.z * 800.0f + std::sin(a) * 200.0f, body.w};
    direction = f;
  }
  // Tested after the angles are drawn, so the shared generator moves on by the same number of
  // steps whether or not the shot id is known.
  if (!shot) return;
  orgl::S_FLOAT_MATRIX44 frame;
  MatrixLookAt(&frame, &direction, &up, &source);
  CProjectile* spawned[16] = {};
  const u32 n =
      g_BattleWorldServices.shots->SpawnProjectiles(character, shot, source, direction, frame, 0, -1.0f, spawned, 16);
  StTakeProjectiles(character, spawned, std::min(n, 16u));
}

void CCharaStatus::EmitFollowUpStrike(CCharacter* character, const orgl::S_FLOAT_VECTOR4& hitDirection,
                                      const orgl::S_FLOAT_VECTOR4& hitPoint) {
  const StatusSlot& slot = FindSlot(eSTATUS_FOLLOW_UP_STRIKE);
  // The id is checked because FindSlot may answer with another slot, whose value would then be
  // taken for a shot id.
  if (slot.id != eSTATUS_FOLLOW_UP_STRIKE || !g_BattleWorldServices.shots) return;
  const ShotParam* shot = g_BattleWorldServices.shots->GetShotParam(slot.value);
  if (!shot) return;
  const orgl::S_FLOAT_VECTOR4 up{0.0f, 1.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_MATRIX44 frame;
  MatrixLookAt(&frame, &hitDirection, &up, &hitPoint);
  CProjectile* spawned[16] = {};
  const u32 n = g_BattleWorldServices.shots->SpawnProjectiles(character, shot, hitPoint, hitDirection, frame, 0, -1.0f,
                                                              spawned, 16);
  StTakeProjectiles(character, spawned, std::min(n, 16u));
}

void CCharaStatus::UpdateBarrage(CCharacter* character, StatusSlot& slot, f32 step) {
  if (slot.remaining < 0.0f) return;
  slot.remaining -= step;
  if (slot.remaining < 0.0f) {
    End(character, slot);
    return;
  }
  const bool quick = slot.id == eSTATUS_QUICK_BARRAGE;
  const double p = quick ? 0.25 : 0.5;
  const double q = quick ? 4.0 : 2.0;
  // For kind 15 the first firing comes just below 1.5 seconds, where 4.9 is cut to 4 and 5 firings
  // are left; the next comes below 1.25. Cutting toward zero keeps the result at 0 through the
  // last half second, so no further firing is squeezed in before the end. At most one firing
  // leaves per update.
  const i32 due = static_cast<i32>(std::trunc((static_cast<double>(slot.remaining) - p) * q));
  if (step > 0.0f && static_cast<i16>(slot.value2) > due) {
    FireBarrageShot(character, slot);
    --slot.value2;
  }
}

void CCharaStatus::UpdateTrail(CCharacter* character, StatusSlot& slot, f32 step) {
  if (slot.remaining < 0.0f) return;
  ApplyCloneVisibility(character, slot);
  // A step of 0 writes no sample, so a pause does not let the clones catch up with the owner.
  if (step > 0.0f && slot.value2 < 2) {
    StatusTrailEntry& entry = g_statusTrailRings[slot.value2][slot.value3 % kStatusTrailLength];
    entry.ground = character->m_groundPosition;
    entry.facing = character->m_facing;
    if (character->m_stateA & kCharaStateAStarted) {
      const ActionRecord* record = character->m_action.CurrentAction();
      entry.actionId = record ? record->id : 0xFFFFFFFFu;
    } else {
      // An action id is stored only in the sample in which the action starts, so a clone takes it
      // up once and does not restart it on each sample.
      entry.actionId = 65535;
    }
    ++slot.value3;
  }
  if (CloneCountdownFrozen(character)) {
    // While the countdown is held the trail goes on being recorded and followed; only the time
    // stands still.
    PlaceTrailClones(character, slot);
    return;
  }
  slot.remaining -= step;
  if (slot.remaining >= 0.0f && !(character->m_stateA & (kCharaStateAMounted | kCharaStateADefeated))) {
    PlaceTrailClones(character, slot);
  } else {
    End(character, slot);
  }
}

namespace {

constexpr f32 kCloneProbeRadius = 50.0f;

// The walls of the published stage between the clone's last and current
// body positions; none without a stage.
bool CloneWayBlocked(const CCharacter& clone) {
  const SStageSweepGrids& grids = GetStageSweepGrids();
  if (!grids.walls && !grids.stage) return false;
  orgl::S_FLOAT_VECTOR4 hit, normal;
  // Probes from the last body position to the current one, so a wall that was crossed between two
  // updates is noticed as well.
  return (QueryStageWalls(&hit, &normal, clone.m_position, clone.m_previousPosition, kCloneProbeRadius) &
          kSweepBlocked) != 0;
}

}  // namespace

void CCharaStatus::UpdateSpread(CCharacter* character, StatusSlot& slot, f32 step) {
  if (slot.remaining < 0.0f) return;
  ApplyCloneVisibility(character, slot);
  if (!CloneCountdownFrozen(character)) {
    slot.remaining -= step;
    // The countdown, mounting and a breaking reaction end the clones here. While the countdown is
    // frozen this block is skipped, so none of the three does.
    if (slot.remaining < 0.0f || (character->m_stateA & kCharaStateAMounted) || StReactionBreak(character)) {
      End(character, slot);
      return;
    }
  }
  CCharacter** clones = character->m_linkedFigures[0];
  // Keeps the index within the three places computed below.
  const u32 last = std::min<u32>(slot.value, 2);
  if (static_cast<i16>(slot.value2) < 50) {
    ++slot.value2;
    bool stop = (character->m_stateC & kCharaStateCAirborne) != 0;
    for (u32 i = 0; i <= last; ++i) stop = stop || (clones[i] && (clones[i]->m_stateC & kCharaStateCAirborne));
    // Anyone in the air brings the spread to its end at once: the clones are put at the full
    // distance of 200 in this update and are not placed here afterwards.
    if (stop) slot.value2 = 50;
    const f32 d = static_cast<f32>(slot.value2) * 4.0f;
    const orgl::S_FLOAT_VECTOR4& o = character->m_position;
    const f32 fx = character->m_facing.x, fz = character->m_facing.z;
    // The first two clones go to either side of the owner and the third ahead. The distance grows
    // by 4 per update and reaches 200 after 50. Facing +z at the origin with distance 40, they
    // stand at x 40, x -40 and z 40.
    const f32 at[3][2] = {{o.x + fz * d, o.z - fx * d}, {o.x - fz * d, o.z + fx * d}, {o.x + fx * d, o.z + fz * d}};
    const CStage* stageGround = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
    for (u32 i = 0; i <= last; ++i) {
      CCharacter* clone = clones[i];
      if (!clone) continue;
      const orgl::S_FLOAT_VECTOR4 body{at[i][0], o.y, at[i][1], o.w};
      orgl::S_FLOAT_VECTOR4& ground = clone->m_groundPosition;
      // Uses the clone's old body position, so it has to come before that is overwritten on the
      // next line but one. On a stage the height is then replaced by the real ground height.
      ground = {ground.x + (body.x - clone->m_position.x), ground.y + (body.y - clone->m_position.y),
                ground.z + (body.z - clone->m_position.z), ground.w + (body.w - clone->m_position.w)};
      clone->m_position = body;
      if (stageGround) {
        const f32 height = GetGroundHeight(stageGround, body);
        clone->m_groundHeight = height;
        ground.y = height;
      }
      clone->m_motion.movedDistance = 4.0f;
    }
  }
  // On a stage each clone runs at the owner's speed; one that stands in a
  // blocked cell, or whose way since the last frame ran into a wall, goes.
  const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
  if (!stage) return;
  const SCharaLocomotion& owner = character->m_locomotion;
  for (u32 i = 0; i <= last; ++i) {
    // A reference to the owner's link, so setting it to null below really takes the clone off the
    // list. The status runs on even when its last clone is gone.
    CCharacter*& clone = clones[i];
    if (!clone) continue;
    clone->m_locomotion.moveSpeed = owner.moveSpeed;
    clone->m_locomotion.moveSpeedScale = owner.moveSpeedScale;
    clone->m_locomotion.moveSpeedScale2 = owner.moveSpeedScale2;
    const bool blocked =
        (stage->m_grid && StageGridContains(stage->m_grid, clone->m_position.x, clone->m_position.z, true, 0)) ||
        CloneWayBlocked(*clone);
    if (blocked) {
      clone->RequestRelease(0);
      clone = nullptr;
    }
  }
}

// Runs one step for the statuses that have a rule. End empties a slot in place and moves no
// others, so ending one inside the loop is harmless to the rest.
void CCharaStatus::Update(CCharacter* character, f32 step) {
  assert(character);
  for (StatusSlot& slot : slots) {
    const u16 id = slot.id;
    if (!StHasRule(id) || static_cast<i16>(id) < 0) continue;
    // The common rule: a slot already below 0 has no time limit and is left alone, otherwise it
    // ends in the step that takes it below 0. Exactly 0 still counts as running.
    auto countdown = [&] {
      if (slot.remaining < 0.0f) return;
      slot.remaining -= step;
      if (slot.remaining < 0.0f) End(character, slot);
    };
    switch (id) {
      case eSTATUS_TRAIL_CLONES:
        UpdateTrail(character, slot, step);
        break;
      case eSTATUS_SPREAD_CLONES:
        UpdateSpread(character, slot, step);
        break;
      case eSTATUS_BUFF:
      case eSTATUS_FOLLOW_UP_STRIKE:
      case eSTATUS_ATTACK_LEVEL:
        if (StReactionBreak(character)) End(character, slot);
        else countdown();
        break;
      case eSTATUS_COMPANION:
        if (slot.remaining < 0.0f) break;
        slot.remaining -= step;
        // The companion is synced only if it lives on, so a figure that is about to be released is
        // not moved again.
        if (slot.remaining >= 0.0f && !(character->m_stateA & kCharaStateAMounted) && !StReactionBreak(character)) {
          SyncCompanion(character, slot);
        } else {
          End(character, slot);
        }
        break;
      case eSTATUS_QUICK_BARRAGE:
      case eSTATUS_SLOW_BARRAGE:
        UpdateBarrage(character, slot, step);
        break;
      case eSTATUS_ATTACK_PROPERTY:
        if (character->m_stateA & kCharaStateAMounted)
          End(character, slot);
        else countdown();
        break;
      case eSTATUS_GUARD_POINTS:
        // Zero at this point means that something else used the points up, since the countdown
        // below ends the status itself on reaching 0. The reaction waits until the character has
        // landed.
        if (character->m_guardCounter == 0) {
          if (character->m_stateC & kCharaStateCAirborne) break;
          StRaiseReaction(character, kStReactionGuardBroken);
          End(character, slot);
        } else if (step > 0.0f) {
          const i32 c = character->m_guardCounter - 1;
          if (c >= 0) character->m_guardCounter = c;
          // Going from 1 to 0 ends the status in the same step, and End sets the counter to -1.
          // Running out of time therefore raises no guard-broken reaction.
          if (c <= 0) End(character, slot);
        }
        break;
      case eSTATUS_TRANSLUCENT: {
        if (slot.remaining < 0.0f) break;
        CCharaModelSet* model = character->GetModel();
        // Written before the checks below, so that if the status ends in this step the full alpha
        // set by End is what remains.
        if (model && !(character->m_stats.flags & kCharaStatsLevelled)) StSetTranslucent(model, 0.6f);
        slot.remaining -= step;
        if (slot.remaining < 0.0f || (character->m_stateB & kCharaStateBHitSignal) ||
            (character->m_stateA & kCharaStateACharging)) {
          End(character, slot);
        }
        break;
      }
      case eSTATUS_GAUGE_REFILL:
        // Once below 0 the time is no longer lowered, and the slot stays in its refill phase at
        // 130 gauge units per second: half a second of the action adds 65.
        if (slot.remaining >= 0.0f) slot.remaining -= step;
        if (slot.remaining < 0.0f) {
          // Refills for as long as the refill action goes on.
          if (CurrentActionIdOr(character, 65535) == kStActionRefill) AddGaugeValue(&character->m_stats, step * 130.0f);
          else End(character, slot);
        }
        break;
      case eSTATUS_BLOCK:
        // A request from outside ends the status without regard to its time, and End clears the
        // request so that it cannot cut short the next start.
        if (endRequest23 == 1) End(character, slot);
        else countdown();
        break;
      default:
        countdown();
        break;
    }
  }
}
