/*
 * Runs a table-driven set of effects in step with a character's current action. Update walks the
 * action's consecutive effect records and hands each to Start, which claims a slot, holds it or
 * ends it by frame time; End then sweeps out slots that no record of the current action has
 * claimed. Slots are matched by the record's slot key, so an effect can carry on from one action
 * into the next. Effects ended softly are mostly parked in the fading list until they die. The id
 * functions at the end swap a record's effect id for the character's weapon and element.
 */
#include "game/battle/action_effects.h"

#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

#include "game/battle/action_tables.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/chara_effect.h"
#include "game/battle/character.h"
#include "game/effect/effect_manager.h"

namespace {

// Added to the action time so that rounding doesn't miss a frame: 0.499995 s still reaches frame
// 30 (0.5 s). Also the tolerance around the unset marker.
constexpr f32 kActEpsilon = 1.1920929e-5f;
// First id of each weapon type's block of nine, indexed by weapon type; 65535 marks a type without
// one.
constexpr u16 kWeaponEffectBase[16] = {500, 500, 509, 65535, 527, 500, 509, 65535,
                                       536, 545, 518, 536, 554, 563, 65535, 518};

CEffectManager* ActFx() { return CEffectManager::Get(); }
bool ActAlive(EffectHandle h) { return IsEffectAlive(ActFx(), h) != 0; }
// Either field at 65535 makes a slot count as free, while the search in Start takes a new slot
// only when both are.
bool ActIsFree(const ActionEffectSlot& s) { return s.actionId == 65535 || s.key == 65535; }

void ActFreeSlot(ActionEffectSlot* s) {
  *s = ActionEffectSlot{};
}

void ActDetachRelease(EffectHandle h) {
  if (!ActAlive(h)) return;
  DetachEffect(ActFx(), h);
  ReleaseEffect(ActFx(), h);
}

// Fade-out frames of part 6, 0 without one.
u16 ActFadeFrames(const ActionEffectTable& table, const EffectParamHeader* header) {
  // The count is a u16 in the last two bytes of the 16-byte part, after the floats that Start
  // reads from it.
  const u8* part = GetEffectParamPart(table, header, 6);
  if (!part) return 0;
  u16 frames;
  std::memcpy(&frames, part + 14, 2);
  return frames;
}

f32 ActPartFloat(const u8* part, u32 n) {
  f32 v;
  std::memcpy(&v, part + 4 * n, 4);
  return v;
}

// In the parameter parts -1.0 means "leave the effect's own value".
bool ActIsUnset(f32 v) { return std::fabs(v + 1.0f) <= kActEpsilon; }

// Without a unit record nothing is restricted. With one, a flag bit must be set, an online battle
// admits just the local player's own character, and the player must be found at local index 0 or
// 1.
bool ActMayStartFor(const CCharacter& c, const CharaEffectInputs& in) {
  if (!in.hasUnitRecord) return true;
  if (!(in.unitFlagByte & (kEffectUnitUnknownBit0 | kEffectUnitUnknownBit1))) return false;
  const u32 player = GetPlayerSlot(c);
  if ((g_BattleGlobals.flags & eBF_ONLINE) && player != in.localPlayerNumber) return false;
  return FindLocalPlayerIndex(player, in.battlePlayerNumbers) < 2;
}

}  // namespace

const u8* GetEffectParamPart(const ActionEffectTable& table, const EffectParamHeader* header, u32 part) {
  if (!header || part < 1 || part > 6 || !(header->presentMask & (1u << part))) return nullptr;
  // Parts present are packed right after the header in ascending order, one entry each, so a
  // part's place is the count of present parts below it. With bits 1, 3 and 6 set, part 6 masks
  // with 62, counts two and lies three entries past the header. Bit 0 is never counted.
  const u32 before = static_cast<u32>(std::popcount(static_cast<u32>(header->presentMask & ((1u << part) - 2u))));
  const size_t at = static_cast<size_t>(header - table.entries) + 1 + before;
  if (at >= table.entryCount) return nullptr;
  return reinterpret_cast<const u8*>(&table.entries[at]);
}

CCharaActionEffects::CCharaActionEffects() {
  for (EffectHandle& h : fading) h = kInvalidEffectHandle;
  ClearSlots();
}

CCharaActionEffects::~CCharaActionEffects() {
  characterTable = sharedTable = nullptr;
  currentAction = -1;
  StopAll();
}

// Forgets the handles without stopping their effects; call StopAll first if they must end. The
// shared table and the fading list stay as they are.
void CCharaActionEffects::ClearSlots() {
  characterTable = nullptr;
  currentAction = -1;
  for (ActionEffectSlot& s : slots) ActFreeSlot(&s);
}

void CCharaActionEffects::StopAll() {
  for (ActionEffectSlot& s : slots) {
    ActDetachRelease(s.main);
    ActDetachRelease(s.second);
    ActFreeSlot(&s);
  }
  // Fading effects are detached but not released, so they may finish by themselves.
  for (EffectHandle& h : fading) {
    if (ActAlive(h)) DetachEffect(ActFx(), h);
    h = kInvalidEffectHandle;
  }
}

void CCharaActionEffects::Bind(const ActionEffectTable* character, const ActionEffectTable* shared) {
  ClearSlots();
  characterTable = character;
  sharedTable = shared;
}

// Takes the first entry whose effect is dead. With all 20 alive the new effect is detached and no
// longer tracked.
void CCharaActionEffects::AddFading(EffectHandle handle) {
  for (EffectHandle& slot : fading) {
    if (ActAlive(slot)) continue;
    slot = handle;
    return;
  }
  DetachEffect(ActFx(), handle);
}

const EffectParamHeader* CCharaActionEffects::RecordHeader(u32 actionId, u32 record) const {
  const ActionEffectTable* table = TableOf(actionId);
  if (!table || !table->index || record >= table->recordCount) return nullptr;
  const u32 entry = table->index[record];
  return entry < table->entryCount ? &table->entries[entry] : nullptr;
}

void CCharaActionEffects::Update(CCharacter* c, CCharaEffectState* state, f32 step, const CharaEffectInputs& in) {
  (void)step;
  if (in.gameMode == 0) return;
  const ActionRecord* action = c->m_action.CurrentAction();
  if (!action) return;
  const f32 time = in.actionTime + kActEpsilon;
  // Set before the loop, since Start stamps it into slots and End compares against it.
  currentAction = static_cast<i16>(action->id);
  // Borrowed tables start nothing, yet End below still clears the slots of earlier actions.
  if (!(c->m_stateA & kCharaStateABorrowedTables)) {
    const ActionEffectTable* table = TableOf(action->id);
    for (u32 k = 0; table && k < in.actionEffectRecordCount; ++k) {
      const u32 record = in.actionFirstEffectRecord + k;
      if (record >= table->recordCount) break;
      if (const EffectParamHeader* header = RecordHeader(action->id, record))
        (void)Start(c, *action, state, *table, header, time, in);
    }
  }
  // Must follow the starts: they restamp slots the new action shares by key, and End would
  // otherwise cut those effects off.
  End(c, state);
  for (EffectHandle& h : fading)
    if (!ActAlive(h)) h = kInvalidEffectHandle;
}

EffectHandle CCharaActionEffects::Start(CCharacter* c, const ActionRecord& action, CCharaEffectState* state,
                                        const ActionEffectTable& table, const EffectParamHeader* header, f32 time,
                                        const CharaEffectInputs& in) {
  (void)action;
  CEffectManager* m = ActFx();
  ActionEffectSlot* slot = nullptr;
  for (ActionEffectSlot& s : slots)
    if (s.key == header->slotKey) {
      slot = &s;
      break;
    }
  if (!slot)
    for (ActionEffectSlot& s : slots)
      if (s.actionId == 65535 && s.key == 65535) slot = &s;  // the last free one
  if (!slot) return kInvalidEffectHandle;

  // The key is already held. Restamping the action id keeps the effect through an action change,
  // and the new record's end frame now applies. The slot stays held even if its effect has died,
  // so a short effect isn't restarted within its window.
  if (!ActIsFree(*slot)) {
    slot->actionId = static_cast<u16>(currentAction);
    if (time < header->endFrame / 60.0f) return kInvalidEffectHandle;
    if (ActAlive(slot->main)) {
      // The fade comes from the record that started the effect, not from the one ending it. Fade
      // frames are passed as seconds: 30 becomes 0.5.
      if (slot->record && slot->record->jointId >= 64) {
        ReleaseEffect(m, slot->main);
      } else {
        const u16 frames = slot->table ? ActFadeFrames(*slot->table, slot->record) : 0;
        if (frames) SetEffectFloat(m, slot->main, frames / 60.0f);
        else NotifyEffectEmitters(m, slot->main);
      }
      AddFading(slot->main);
    }
    if (ActAlive(slot->second)) ReleaseEffect(m, slot->second);
    ActFreeSlot(slot);
    return kInvalidEffectHandle;
  }

  // The window is half open: frames 30 to 90 start from 0.5 s up to, but not including, 1.5 s.
  // Returns from here until the slot is filled leave it free, so the record is tried again on the
  // next update.
  if (time < header->startFrame / 60.0f || time >= header->endFrame / 60.0f) return kInvalidEffectHandle;
  const u8* part1 = GetEffectParamPart(table, header, 1);
  if (part1) {
    u32 mask;
    std::memcpy(&mask, part1 + 12, 4);
    // A zero mask means no condition; otherwise one shared bit is enough.
    if (mask && !(mask & state->conditionA)) return kInvalidEffectHandle;
  }
  if ((c->m_stateC & kCharaStateCNoColour) && !(header->flags & kActionEffectAllowedC22)) return kInvalidEffectHandle;

  i32 id = header->effectId;
  const i32 second = RemapActionEffectId(&id, *c, in);
  if (id == -1) return kInvalidEffectHandle;
  if (!ActMayStartFor(*c, in)) return kInvalidEffectHandle;

  f32 scale[3] = {1.0f, 1.0f, 1.0f};
  if (part1) {
    for (u32 n = 0; n < 3; ++n) scale[n] = ActPartFloat(part1, n);
    // Tests the record's id, not the remapped one. The gauge is added to each axis, so a scale of
    // 1 at gauge 85 becomes 2.
    const u16 e = header->effectId;
    if ((e >= 33 && e <= 35) || (e >= 54 && e <= 56))
      for (f32& s : scale) s += in.gaugeValue / 85.0f;
  }
  // A radius of 35 is neutral; 70 doubles the scale.
  if (header->flags & kActionEffectBodyRadius)
    for (f32& s : scale) s *= c->m_bodyRadius / 35.0f;
  orgl::S_FLOAT_QUATERNION q{0.0f, 0.0f, 0.0f, 1.0f};
  if (const u8* part2 = GetEffectParamPart(table, header, 2)) std::memcpy(&q, part2, 16);
  orgl::S_FLOAT_VECTOR4 t{0.0f, 0.0f, 0.0f, 1.0f};
  const u8* part3 = GetEffectParamPart(table, header, 3);
  if (part3) {
    t.x = ActPartFloat(part3, 0);
    t.y = ActPartFloat(part3, 1);
    t.z = ActPartFloat(part3, 2);
  }
  orgl::S_FLOAT_MATRIX44 matrix;
  MatrixFromScaleRotTrans(&matrix, scale, &q, &t);

  const EffectHandle h = PlayEffect(m, nullptr, id);
  if (!ActAlive(h)) return kInvalidEffectHandle;
  SetEffectPose(m, h, matrix);
  EffectHandle secondHandle = kInvalidEffectHandle;
  // With a joint, the bone matrix becomes the effect's source and the record's matrix its pose on
  // it. A negative joint places the effect once, from bone 0 as it is now. The second effect is
  // started only in the joint case.
  if (header->jointId >= 0) {
    u32 joint = static_cast<u32>(header->jointId);
    if (c->GetBoneArray(&joint)) {
      const orgl::S_FLOAT_MATRIX44* bone = c->GetBoneMatrix(static_cast<u32>(header->jointId));
      // Follow mode waits for the manager's follow callback; the effect is not attached.
      if (!(header->flags & kActionEffectFollow)) {
        SetEffectMatrixSource(m, h, bone);
        if (second >= 0) {
          secondHandle = PlayEffect(m, nullptr, second);
          if (ActAlive(secondHandle)) {
            SetEffectMatrixSource(m, secondHandle, bone);
            SetEffectPose(m, secondHandle, matrix);
          }
        }
      }
    }
  } else if (const orgl::S_FLOAT_MATRIX44* root = c->GetBoneMatrix(0)) {
    orgl::S_FLOAT_MATRIX44 world;
    Mat44Multiply(&world, &matrix, root);
    SetEffectTransform(m, h, world);
  }
  slot->main = h;
  slot->second = secondHandle;
  slot->actionId = static_cast<u16>(currentAction);
  slot->record = header;
  // Kept by address, so a bound table must outlive the slots that use it.
  slot->table = &table;
  slot->key = header->slotKey;

  if (const u8* part5 = GetEffectParamPart(table, header, 5))
    for (u32 n = 0; n < 4; ++n)
      if (!ActIsUnset(ActPartFloat(part5, n))) SetEffectParam(m, h, n, ActPartFloat(part5, n));
  if (const u8* part6 = GetEffectParamPart(table, header, 6)) {
    constexpr u32 kParams[3] = {4, 5, 7};
    for (u32 n = 0; n < 3; ++n)
      if (!ActIsUnset(ActPartFloat(part6, n))) SetEffectParam(m, h, kParams[n], ActPartFloat(part6, n));
  }
  // Written after part 6, so where both give parameter 7 this value wins.
  if (part3 && !ActIsUnset(ActPartFloat(part3, 3))) SetEffectParam(m, h, 7, ActPartFloat(part3, 3));
  return h;
}

void CCharaActionEffects::End(CCharacter* c, CCharaEffectState* state) {
  (void)state;
  CEffectManager* m = ActFx();
  for (ActionEffectSlot& s : slots) {
    if (ActIsFree(s)) {
      // A slot can count as free and still hold a live effect, for example when its record's key
      // is 65535; it is released here.
      if (ActAlive(s.main)) {
        ActDetachRelease(s.main);
        ActDetachRelease(s.second);
        ActFreeSlot(&s);
      }
      continue;
    }
    // The colour state can begin while an effect runs, so the check made in Start is repeated for
    // held slots.
    if (!s.record || ((c->m_stateC & kCharaStateCNoColour) && !(s.record->flags & kActionEffectAllowedC22))) {
      ActDetachRelease(s.main);
      ActDetachRelease(s.second);
      ActFreeSlot(&s);
      continue;
    }
    if (s.actionId == static_cast<u16>(currentAction)) continue;
    if (ActAlive(s.main)) {
      const u16 frames = s.table ? ActFadeFrames(*s.table, s.record) : 0;
      if ((s.record->flags & kActionEffectReleaseOnChange) || s.record->jointId >= 64) {
        ActDetachRelease(s.main);
      } else if (!frames) {
        NotifyEffectEmitters(m, s.main);
        AddFading(s.main);
      } else {
        // Detached with its fade time and not put in the fading list, so StopAll no longer reaches
        // it.
        DetachEffect(m, s.main);
        SetEffectFloat(m, s.main, frames / 60.0f);
      }
    }
    ActDetachRelease(s.second);
    ActFreeSlot(&s);
  }
}

u32 RemapWeaponEffectId(u32 id, u32 weaponType) {
  if (id < 500 || id > 508 || weaponType >= 16) return id;
  const u16 base = kWeaponEffectBase[weaponType];
  // The offset within the block is kept: id 503 with weapon type 4 gives 527 + 3 = 530.
  return base == 65535 ? 65535u : base + (id - 500);
}

u32 GetWeaponEffectId(u32 weaponType, u32 variant) {
  if (weaponType >= 16 || variant >= 9) return 65535;
  const u16 base = kWeaponEffectBase[weaponType];
  if (base == 65535) return 65535;
  // Type 12 gives 558 for every valid variant.
  return base + (weaponType == 12 ? 4 : variant);
}

i32 RemapActionEffectId(i32* id, const CCharacter& c, const CharaEffectInputs& in) {
  u32 e = in.weaponElement;
  const bool hold56 = (c.m_stats.flags & kCharaStatsLevelled) != 0;
  // A levelled player character counts as having no element unless it has attack and the level
  // gate is open.
  if ((c.m_kindFlags & kCharaKindPlayer) && hold56 && !(c.m_stats.attack > 0 && in.levelGateOpen)) e = 0;
  i32 second = -1;
  const i32 v = *id;
  if (v == 16 || v == 17 || v == 18 || v == 21) {
    switch (e) {
      case 1: *id = 23, second = 24; break;
      case 2: *id = 25, second = 26; break;
      case 3: *id = 27, second = 28; break;
      case 4: *id = 29, second = 30; break;
      case 5: *id = 32; break;
      case 6: *id = 31; break;
      default: break;
    }
    // Replaces the id chosen by element but keeps the second one: element 1 gives 22 with 24.
    if (hold56) *id = 22;
  } else if ((v >= 33 && v <= 35) || (v >= 54 && v <= 56)) {
    // Elements 5 and 6 are out of ascending order, as in the switch above: id 33 becomes 51 for
    // element 5 and 48 for element 6.
    constexpr i32 kAdd[7] = {0, 3, 6, 9, 12, 18, 15};
    if (e < 7) *id = v + kAdd[e];
  } else if (v >= 500 && v <= 508) {
    const u32 r = RemapWeaponEffectId(static_cast<u32>(v), in.weaponType);
    *id = r == 65535 ? -1 : static_cast<i32>(r);
  } else if (v >= 324 && v <= 326) {
    if (in.weaponType == 10) *id = v + 3;
  } else if (v >= 330 && v <= 331) {
    if (in.weaponType == 10) *id = v + 2;
  } else if (v == 814) {
    if (in.customBodyNotF) *id = -1;
  } else if (v == 963) {
    if (c.m_spawnRecord.type == 30) *id = -1;
  }
  return second;
}
