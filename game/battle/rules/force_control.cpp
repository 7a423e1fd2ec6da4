/*
 * Runs the per-update work of a player's force and the operations around it: cues for gauge
 * levels, HUD notices, chatter, warps, objective and kill counts, the ridden spawn group, and the
 * copy of a unit record into the leader's person row. Outside effects go through
 * g_BattleRulesServices and the global tables, whose pointers are checked before use because a
 * service may be absent. A warp takes two calls: UpdateForceWarpPoint starts the fade and stores
 * where the leader stood, then WarpPlayerForce turns that stored place into a target and moves the
 * characters. Records are partly handled as raw bytes, so their offsets must match the record
 * layouts.
 */
#include "game/battle/rules/force_control.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/battle/action_tables.h"
#include "game/battle/character.h"
#include "engine/core/maths.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/person_portraits.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/troop_cells.h"
#include "game/battle/character_state_bits.h"
#include "game/data/person_data.h"
#include "game/stage/route_grid.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/troop_record.h"
#include "game/data/roster_data.h"
#include "platform/saturate.h"

namespace {

constexpr u32 kCueGaugeA = 180, kCueGaugeATop = 181;
constexpr u32 kCueGaugeB = 15, kCueGaugeBHigh = 16;
// Level 5 is a gauge B value of 1000, since one level is 200.
constexpr u32 kGaugeBHighLevel = 5;
constexpr f32 kWarpFadeSeconds = 0.1f;
// Action flag bit 36 (flag word 3 bit 4, beside the special bit 32): the
// chatter takes the special delay.
constexpr u32 kActionWord3SpecialChatter = 4;
constexpr u32 kChatterKillStep = 100;
// The unit record's body byte of the player-made character and the first
// playable character its bodies are built on.
constexpr u32 kUnitBodyByte = 530;
// Added to the body byte to name a character: body 1 stands for character 60.
constexpr u32 kCustomBodyBase = 59;

void PlayCue(u32 id) {
  if (g_BattleRulesServices.sound) g_BattleRulesServices.sound->PlaySoundEffect(id, 0);
}

// The force's character when a player owns it (online: the local player's only).
CCharacter* PlayerCharacter(const CForce* force) {
  // Callers use a null result as the test for "not ours to drive", so it covers a force with no
  // character, one no player owns (a slot of 2 or more) and, online, the other player's force.
  if (!force->character || !g_pForceTable) return nullptr;
  const u32 player = g_pForceTable->GetPlayerSlotOfForce(force);
  if (player >= 2) return nullptr;
  const SBattleGlobals& g = g_BattleGlobals;
  if ((g.flags & eBF_ONLINE) && player != g.localPlayer) return nullptr;
  return force->character;
}

}  // namespace

// Compares the level of this update with the one stored on the force, so a cue marks the moment of
// a rise and not the state. The level is stored after a fall too, which lets the next rise sound
// again.
void UpdateForceGaugeALevel(CForce* force) {
  if (!force->character) return;
  const SCharaGauge& gauge = force->character->m_stats.gauge1;
  // With a maximum of 3000, a value of 1200 is level 1 and a full gauge is level 3, the top.
  const u32 level = SaturateToInt<u32>(gauge.value / 1000.0f);
  // A jump over several levels in one update plays one cue, chosen by the level reached.
  if (level > force->gaugeALevel) PlayCue(level >= SaturateToInt<u32>(gauge.max / 1000.0f) ? kCueGaugeATop : kCueGaugeA);
  force->gaugeALevel = level;
}

void UpdateForceGaugeBLevel(CForce* force) {
  if (!force->character) return;
  // A value of 450 is level 2 and plays the lower cue on a rise; 1000 is level 5 and plays the
  // higher one.
  const u32 level = SaturateToInt<u32>(force->character->m_stats.gauge2.value / 200.0f);
  if (level > force->gaugeBLevel) PlayCue(level < kGaugeBHighLevel ? kCueGaugeB : kCueGaugeBHigh);
  force->gaugeBLevel = level;
}

void UpdateForceFacing(CForce* force) {
  if (!force->character || !force->leaderTroop) return;
  const orgl::S_FLOAT_VECTOR4& forward = force->character->m_facing;
  // A NaN direction would turn the heading into NaN, so the troop keeps its last heading instead.
  if (std::isnan(forward.x) || std::isnan(forward.z)) return;
  // With x as the first argument the angle is measured from +z towards +x: forward (0, 0, 1) gives
  // 0 and (1, 0, 0) gives about 1.5708. MoveWarpedCharacter turns an angle back into a vector by
  // the same convention.
  force->leaderTroop->heading = std::atan2(forward.x, forward.z);
}

// The mask holds back only the gauge levels and the map zoom. Notices, facing and chatter run on
// each call and rely on their own checks. `force` must not be null.
void UpdateForce(CForce* force, f32 seconds, f32 /*step*/, u32 modeMask) {
  if ((modeMask & kBattleModeTime) && PlayerCharacter(force)) {
    UpdateForceGaugeALevel(force);
    UpdateForceGaugeBLevel(force);
  }
  UpdateForceLeaderNotices(force);
  if (modeMask & kBattleModeLeaderSwitch) UpdateForceMapZoom(force);
  UpdateForceFacing(force);
  UpdateForceChatter(force);
  if (g_BattleGlobals.gameMode == 3) UpdateForceWarpPoint(force, seconds);
}

void UpdateForceMapZoom(CForce* force) {
  const SBattleRulesServices& s = g_BattleRulesServices;
  if (g_BattleGlobals.gameMode == 0 || !s.frame || !s.hudPanels || !g_pForceTable) return;
  const u32 player = g_pForceTable->GetPlayerSlotOfForce(force);
  if (player < 2 && s.frame->PlayerButtonPressed(player, kMapZoomButton)) s.hudPanels->ToggleMapZoom(player);
}

u32 GetLeaderNotices(const CForce* force) {
  const CCharacter* c = force ? force->character : nullptr;
  if (!c) return 0;
  u32 notices = 0;
  // The mount pointer counts only while the mounted bit is set, so a pointer left from an earlier
  // ride raises no notice.
  const CCharacter* mount = (c->m_stateA & kCharaStateAMounted) ? c->m_shot.mount : nullptr;
  if (mount && mount != c) {
    // Either side's attack state is enough, so a resting rider on an attacking mount still gives
    // the fight notice. The two riding notices exclude each other.
    const bool fighting = ((c->m_stateA | mount->m_stateA) & kCharaStateAAttackState) != 0;
    notices |= 1u << (fighting ? eLN_RIDING_FIGHT : eLN_RIDING);
  } else if (c->m_carrier && c->m_carrier != c) {
    notices |= 1u << eLN_CARRIED;
  }
  if (c->m_stats.flags & kCharaStatsEngaged) {
    // Engaged where no walkable route cell lies: off the battle's ground.
    if (const CRouteGrid* grid = GetBattleRouteGrid()) {
      // A position for which the grid returns no cell counts the same as a cell that is not
      // walkable. Without a grid there is nothing to judge by and the notice stays off.
      const RouteCell* cell = grid->GetCellAtPosition(c->m_position.x, c->m_position.z);
      if (!cell || !cell->walkable) notices |= 1u << eLN_OUT_OF_BOUNDS;
    }
  }
  if (c->m_stats.flags & kCharaStatsItemTouch) notices |= 1u << eLN_ITEM_IN_REACH;
  return notices;
}

void UpdateForceLeaderNotices(CForce* force) {
  IBattleRulesHudMessages* hud = g_BattleRulesServices.hudMessages;
  if (!hud || !PlayerCharacter(force)) return;
  // Without a world the notices still go out; only a world that has the event flag or a cutscene
  // player holds them back.
  if (const CBattleWorld* world = g_pBattleWorld; world && ((world->m_flags & kWorldFlagEvent) || world->m_cutscenePlayer))
    return;
  const u32 player = g_pForceTable->GetPlayerSlotOfForce(force);
  const u32 notices = GetLeaderNotices(force);
  // Nothing remembers which notices were already shown, so the HUD gets the call again on each
  // update while the state lasts.
  for (u32 kind = 0; kind < eLN_COUNT; ++kind)
    if (notices & (1u << kind)) hud->ShowLeaderNotice(player, kind);
}

void UpdateForceChatter(CForce* force) {
  CCharacter* c = force->character;
  // A negative timer means idle. A request that arrives while the timer runs keeps its bit and is
  // taken up once the timer has run out, so it is delayed and not lost.
  if (force->chatterTimer < 0.0f && c && (c->m_talkBits & kTalkChatterRequest)) {
    const ActionRecord* action = c->m_action.CurrentAction();
    const bool special = action && action->FlagWordBit(3, kActionWord3SpecialChatter);
    if (const CBattleWorld* world = g_pBattleWorld) {
      force->chatterKind = special ? CBattleWorld::kChatterSpecial : CBattleWorld::kChatterNormal;
      // Raising a negative delay to 0 matters because a negative timer would read as idle and the
      // line would never come. A delay of 0 plays the line in this same update.
      force->chatterTimer = std::max(world->m_chatterDelays[force->chatterKind], 0.0f);
    }
    // Cleared outside the world check, so a request made without a world is dropped and does not
    // wait for one.
    c->m_talkBits &= ~kTalkChatterRequest;
  }
  if (force->chatterTimer >= 0.0f) {
    // The update that starts the timer also counts it down. A delay of 2 goes to 1, 0 and then -1,
    // so the line plays on the third update.
    force->chatterTimer -= 1.0f;
    if (force->chatterTimer < 0.0f) force->chatterDue = 1;
  }
  if (!force->chatterDue) return;
  // Cleared before the player is looked up, so a line due on a force without a player is discarded
  // and not held for later.
  force->chatterDue = 0;
  const u32 player = g_pForceTable ? g_pForceTable->GetPlayerSlotOfForce(force) : 2;
  if (player < 2 && g_BattleRulesServices.hudMessages)
    g_BattleRulesServices.hudMessages->ShowForceChatter(player, force->chatterKind, force->leader);
}

void UpdateForceWarpPoint(CForce* force, f32 seconds) {
  IFieldWarp* warp = g_BattleRulesServices.fieldWarp;
  CCharacter* c = PlayerCharacter(force);
  // A blocked warp also stops the cool-down, which resumes from where it stood.
  if (!warp || !c || warp->Blocked()) return;
  if (force->warpCoolDown > 0.0f) {
    // The cool-down ends only once the screen fade is idle.
    force->warpCoolDown = std::max(force->warpCoolDown - seconds, 0.0f);
    if (force->warpCoolDown > 0.0f || warp->ScreenFading()) {
      // The fade is still running, so the timer is put back to a positive value to keep the next
      // update in this branch. The value 1 stands in when `seconds` is not positive, since a timer
      // of 0 would let the point be tested again.
      if (force->warpCoolDown <= 0.0f) force->warpCoolDown = seconds > 0.0f ? seconds : 1.0f;
      return;
    }
  }
  switch (warp->Test(c)) {
    case IFieldWarp::kEntered: {
      if (!warp->ScreenFading()) {
        force->warpCoolDown = std::max(warp->BeginWarp(c, kWarpFadeSeconds), 0.0f);
        const orgl::S_FLOAT_VECTOR4& p = c->m_groundPosition;
        // Stored at the start of the fade, because WarpPlayerForce later looks up the target from
        // this place and not from wherever the character stands by then.
        force->warpPosition[0] = p.x;
        force->warpPosition[1] = p.y;
        force->warpPosition[2] = p.z;
        force->warpPosition[3] = 1.0f;
      }
      // Armed even when a running fade kept the warp from starting, so walking off the point
      // afterwards still queues the left event.
      force->warpArmed = 1;
      break;
    }
    case IFieldWarp::kLeft:
      // The flag is cleared right after, so one entry gives at most one event however long the
      // test keeps answering kLeft.
      if (force->warpArmed) warp->QueueLeftEvent();
      force->warpArmed = 0;
      break;
    default:
      break;
  }
}

namespace {

constexpr u32 kWarpArrivalCue = 73;
constexpr f32 kWarpFadeInSeconds = 0.25f;
constexpr f32 kWarpGatherRadius = 500.0f;
constexpr u16 kArrivalOnFoot = 0, kArrivalRidingLarge = 210, kArrivalRiding = 85;

// One draw of the shared generator in -1..1.
f32 WarpSpread() { return static_cast<f32>((StepSharedRandom() >> 16) % 65535u) * 2.0f / 65536.0f - 1.0f; }

void MoveWarpedCharacter(CCharacter* c, const f32 target[4], f32 direction) {
  // The shift is measured once, from the ground position, and added to both positions. A character
  // 30 above its ground point is therefore still 30 above it on arrival.
  const orgl::S_FLOAT_VECTOR4 d{target[0] - c->m_groundPosition.x, target[1] - c->m_groundPosition.y,
                                target[2] - c->m_groundPosition.z, 0.0f};
  for (orgl::S_FLOAT_VECTOR4* v : {&c->m_groundPosition, &c->m_position}) {
    v->x += d.x;
    v->y += d.y;
    v->z += d.z;
  }
  // The previous positions are set to the new ones so that the jump does not appear as a movement
  // between two updates.
  c->m_previousPosition = c->m_position;
  c->m_previousGroundPosition = c->m_groundPosition;
  c->m_facing = c->m_actionFacing = orgl::S_FLOAT_VECTOR4{std::sin(direction), 0.0f, std::cos(direction), 0.0f};
}

// The action id and the request bit belong together: one names the action, the other marks it as
// asked for.
void RequestArrival(CCharacter* c, u16 action) {
  c->m_stateB |= kCharaStateBRequest;
  c->m_requestedActionId = action;
}

}  // namespace

// The refusals come before the first change, so a false result leaves characters, cue and fade
// untouched. `seconds` is not used.
bool WarpPlayerForce(CForce* force, f32 /*seconds*/) {
  IFieldWarp* warp = g_BattleRulesServices.fieldWarp;
  CCharacter* c = force ? force->character : nullptr;
  if (!warp || !c || (c->m_kindFlags & kCharaKindSpecial)) return false;
  f32 target[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  f32 direction = 0.0f;
  if (!warp->WarpTarget(force->warpPosition, target, &direction) || std::isnan(target[0]) || std::isnan(target[2]) ||
      std::isnan(direction))
    return false;
  PlayCue(kWarpArrivalCue);
  if (const CRouteGrid* grid = GetBattleRouteGrid()) {
    orgl::S_FLOAT_VECTOR4 ground{};
    grid->GetGroundPoint(target[0], target[2], &ground);
    // The height given with the target is replaced by the grid's ground height when there is a
    // grid.
    target[1] = ground.y;
  }
  // Must be taken before the character moves, because MoveWarpedCharacter overwrites the ground
  // position and the offset would come out as zero. From x 100 to x 7000 it is 6900.
  const f32 offset[4] = {target[0] - c->m_groundPosition.x, target[1] - c->m_groundPosition.y,
                         target[2] - c->m_groundPosition.z, 0.0f};
  CCharacter* ridden = (c->m_stateA & kCharaStateAMounted) ? c->m_shot.mount : nullptr;
  MoveWarpedCharacter(c, target, direction);
  // A mount is moved separately to the same target; the check against `c` keeps a character that
  // names itself as mount from being handled twice.
  if (ridden && ridden != c) MoveWarpedCharacter(ridden, target, direction);
  RequestArrival(c, !ridden ? kArrivalOnFoot : (ridden->m_kindFlags & kCharaKindLarge) ? kArrivalRidingLarge : kArrivalRiding);
  c->m_stateA |= kCharaStateAWarped;

  // The playable officers and the leader's followers gather around it.
  for (u32 i = 0; g_pOfficerTable && i < g_pOfficerTable->GetCount(); ++i) {
    COfficer* o = g_pOfficerTable->Get(i);
    if (!o || !o->IsInUse() || o == force->leader || !o->Has(eOS_PLAYABLE | eOS_FOLLOWS_LEADER)) continue;
    // x and z are drawn separately, so the officers land in a square of 500 to each side of the
    // leader and not in a circle. Each officer takes two draws of the shared generator, x first;
    // changing their number or order shifts the draws that come after.
    const f32 x = target[0] + WarpSpread() * kWarpGatherRadius;
    const f32 z = target[2] + WarpSpread() * kWarpGatherRadius;
    // The angle points from the officer's place to the target, so the officers arrive facing the
    // leader.
    WarpOfficer(g_pTroopTable, o, x, z, std::atan2(target[0] - x, target[2] - z), false);
    if (o->Has(eOS_PLAYABLE) && g_pForceTable) {
      if (CForce* own = g_pForceTable->Get(o->forceIndex)) {
        // A playable officer's own force is put on hold with both order values at -1, so an order
        // from before the warp does not stay in force.
        own->order = eFO_HELD;
        own->orderValue = own->orderValue2 = -1;
        if (own->character) own->character->m_stateA |= kCharaStateAWarped;
      }
    }
    o->destX = o->destZ = 0.0f;
    SetOfficerTarget(o, force->leader, true);
    SetOfficerMoveMode(o, 3);
  }
  const bool player = g_pForceTable && g_pForceTable->GetPlayerSlotOfForce(force) < 2;
  warp->FinishWarp(c, offset, player, kWarpFadeInSeconds);
  return true;
}

// An objective of -1 marks a slot as free. The return after the first hit makes one call fill one
// slot, and its counter starts from 0.
void SetForceObjectiveSlot(CForce* force, u32 area, i32 objective) {
  for (u32 s = 0; s < 2; ++s) {
    if (force->slotObjectives[s] != -1) continue;
    force->slotAreas[s] = area;
    force->slotObjectives[s] = objective;
    force->slotCounters[s] = 0;
    return;
  }
}

void AddForceSlotCounter(CForce* force, const CTroop* troop, u32 n) {
  const SBattleRulesServices& s = g_BattleRulesServices;
  if (!troop || !s.stageMap) return;
  for (u32 i = 0; i < 2; ++i) {
    if (force->slotAreas[i] == kForceSlotAreaNone) continue;
    // The slots are judged independently, so a troop whose cell lies in both areas counts for
    // both.
    if (s.stageMap->AreaHoldsCell(force->slotAreas[i], troop->routeCell[0], troop->routeCell[1]))
      force->slotCounters[i] += n;
  }
}

void CountForceKills(CForce* force, u32 kills, bool priorityWiped) {
  if (!force) return;
  const u32 before = force->killCount;
  // The sum is made in 64 bits so that a large `kills` cannot wrap before the cap applies: 9994 +
  // 40 gives 9999.
  force->killCount = static_cast<u32>(std::min<u64>(u64{force->killCount} + kills, kForceTallyCap));
  if (priorityWiped) force->priorityKills = std::min<u32>(force->priorityKills + 1, kForceTallyCap);
  // A player's leader remarks on an officer beaten and on each hundred kills.
  CCharacter* c = force->character;
  if (c && g_pForceTable && g_pForceTable->GetPlayerSlotOfForce(force) < 2 &&
      (priorityWiped || force->killCount / kChatterKillStep > before / kChatterKillStep))
    c->m_talkBits |= kTalkChatterRequest;
}

void ReportForceTroopDamage(CForce* force, u32 troopLife) {
  CCharacter* c = force && force->IsActive() ? force->character : nullptr;
  if (!c) return;
  // Widened before the multiplication so that the product cannot overflow 32 bits; 12 units of
  // troop life add 120.
  c->AddDamageTally(u64{troopLife} * 10);
}

// The growth and weapon objects are stored as raw bytes, and the assertion ties their sizes to the
// record's arrays. The record is reset first, so unused attribute pairs and an absent block do not
// keep old values.
void FillForceUnitRecordFrom(SForceUnitRecord* record, const CCharaGrowth& growth, const CEquipItem& weapon,
                             const u32* statBlock) {
  static_assert(sizeof(record->growth) == sizeof(CCharaGrowth) && sizeof(record->weapon) == sizeof(CEquipItem));
  *record = SForceUnitRecord{};
  std::memcpy(record->growth, static_cast<const void*>(&growth), sizeof record->growth);
  if (statBlock) std::memcpy(record->rosterBlock, statBlock, sizeof record->rosterBlock);
  std::memcpy(record->weapon, &weapon, sizeof record->weapon);
  record->mountKind = growth.GetSkillKind(false);
  // `n` counts filled slots only, so the pairs are packed without gaps. With kind 3 at level 10 in
  // slot 0 and kind 7 at level 20 in slot 5, the list is 3, 10, 7, 20 and the count is 2.
  u32 n = 0;
  for (u32 i = 0; i < kAttributeSlots; ++i) {
    if (weapon.kinds[i] >= kAttributeNone) continue;
    record->attributes[2 * n] = weapon.kinds[i];
    record->attributes[2 * n + 1] = weapon.levels[i];
    ++n;
  }
  record->attributeCount = n;
}

// The record is written only in the last step, so a rejected character leaves it unchanged. The
// look bytes go into the record for ordinary characters as well as for the custom one.
bool FillForceUnitRecord(SForceUnitRecord* record, u32 character) {
  if (character > kCustomChara) return false;
  const CCharaLookRecord& look = g_RosterData.m_look;
  CCharaGrowth growth{};
  if (character == kCustomChara) {
    // The roster keeps no growth record of the custom chara: it plays a
    // fresh one of its look record's type, with the weapon slot the look
    // record equips.
    growth.Reset(kCustomChara, look.bytes[CCharaLookRecord::kCharaType], false);
    growth.SetEquippedWeapon(look.bytes[CCharaLookRecord::kEquippedWeapon]);
  } else {
    growth = g_RosterData.m_growth[character];
  }
  const CEquipItem* weapon = g_RosterData.GetEquipItem(GetWeaponOwnerOf(character), growth.m_equippedWeapon, false);
  // The 29-word block is the roster's custom look record.
  u32 block[sizeof look.bytes / sizeof(u32)];
  static_assert(sizeof block == sizeof record->rosterBlock);
  std::memcpy(block, look.bytes, sizeof block);
  FillForceUnitRecordFrom(record, growth, *weapon, block);
  return true;
}

SSpawnGroup* GetForceSpawnGroup(const CForce* force) {
  if (!g_pSpawnGroups || force->riddenGroup < 0 || force->riddenGroup >= static_cast<i32>(kSpawnGroupCount))
    return nullptr;
  return &g_pSpawnGroups[force->riddenGroup];
}

// ---- riding and the leader's person row

namespace {

constexpr u8 kMountPersonBase = 57;  // the mount byte of a ridden person row
// Word constants count 16-bit units and byte constants count single bytes: word 10 starts at byte
// 20, word 4 at byte 8.
constexpr u32 kPersonRowClassWord = 10;
constexpr u32 kPersonRowMountByte = 32;
constexpr u32 kPersonRowMembersByte = 33;
constexpr u32 kPersonRowStatWord = 4;
constexpr u32 kPlayerPersonFirst = 1929;

// Only forces whose index is a player slot have a unit record; callers get null for the others and
// skip their work.
SForceUnitRecord* ForceUnitRecord(const CForce* force) {
  if (!force || force->index < 0 || static_cast<u32>(force->index) >= kBattlePlayerSlots) return nullptr;
  return &g_BattleGlobals.forceUnitRecords[force->index];
}

S_PERSON_RECORD* LeaderPersonRow(const CForce* force) {
  return force->leader ? g_PersonTable.GetMutableRecord(force->leader->person) : nullptr;
}

void PutRowWord(S_PERSON_RECORD* row, u32 word, u16 value) {
  std::memcpy(reinterpret_cast<u8*>(row) + 2 * word, &value, sizeof value);
}
void PutRowByte(S_PERSON_RECORD* row, u32 byte, u8 value) { reinterpret_cast<u8*>(row)[byte] = value; }

// What the leader's character rides: the mount's spawn group, or null.
SSpawnGroup* RiddenGroupOf(const CCharacter* c) {
  const CCharacter* mount = c && (c->m_stateA & kCharaStateAMounted) ? c->m_shot.mount : nullptr;
  if (!mount || !mount->m_stats.aiCommand || !g_pSpawnGroups) return nullptr;
  // The group is found by comparing the mount's AI command with each entry's. Entries without an
  // officer are passed over, even if their command matches.
  for (u32 i = 0; i < kSpawnGroupCount; ++i)
    if (g_pSpawnGroups[i].officer && g_pSpawnGroups[i].command == mount->m_stats.aiCommand) return &g_pSpawnGroups[i];
  return nullptr;
}

bool PlacedForRender(const CCharacter& c) {
  constexpr u64 kPlaced = kCharaStateAVisible | kCharaStateAActive;
  return (c.m_stateA & kPlaced) == kPlaced && (c.m_stateA & kCharaStateANotSorted) == 0;
}

}  // namespace

// Keeps the force's pointer and the group's held flag in step: wherever one is dropped here, so is
// the other. A null entry changes nothing.
void SetForceSpawnGroup(CForce* force, SSpawnGroup* entry, bool forceFlag) {
  if (!entry) return;
  if (entry->flags & kSpawnGroupHeldByForce) {
    // One force rides a group at a time: the other player force lets go.
    for (u32 f = 0; g_pForceTable && f < 2; ++f) {
      // The loop does not leave out `force` itself. A player force that asks for the group it
      // already holds loses it here and takes it again below.
      CForce* other = g_pForceTable->Get(f);
      if (other->spawnGroup == entry) other->spawnGroup = nullptr;
    }
    entry->flags &= static_cast<u8>(~kSpawnGroupHeldByForce);
  }
  if (!forceFlag && force->leaderSpawned && force->spawnGroup) return;
  if (force->spawnGroup) force->spawnGroup->flags &= static_cast<u8>(~kSpawnGroupHeldByForce);
  force->spawnGroup = entry;
  entry->flags |= kSpawnGroupHeldByForce;
}

void UpdateForceRiding(CForce* force, bool save) {
  const CCharacter* c = force->character;
  if (!c) return;
  if (save) {
    // A character placed for rendering is saved from its current position and facing, another from
    // its ground position and action facing.
    const orgl::S_FLOAT_VECTOR4 p = PlacedForRender(*c) ? c->m_position : c->m_groundPosition;
    force->savedPosition = p;
    if (const CRouteGrid* grid = GetBattleRouteGrid()) {
      orgl::S_FLOAT_VECTOR4 ground{};
      grid->GetGroundPoint(p.x, p.z, &ground);
      force->savedPosition.y = ground.y;
    }
    const orgl::S_FLOAT_VECTOR4& forward = PlacedForRender(*c) ? c->m_facing : c->m_actionFacing;
    force->savedFacing = std::atan2(forward.x, forward.z);
    if (std::isnan(force->savedFacing)) force->savedFacing = 0.0f;
  }
  const SSpawnGroup* group = RiddenGroupOf(c);
  if (!group) {
    // Only the force's own mount byte and group index are reset here; the troop's mounted flag is
    // taken off in SetForceMount.
    force->mount = kForceMountNone;
    force->riddenGroup = -1;
    return;
  }
  if (force->leaderTroop) force->leaderTroop->flags |= eTF_MOUNTED;
  const i32 row = group->troop && group->troop->personRecord ? g_PersonTable.IndexOf(group->troop->personRecord) : -1;
  force->mount = row < 0 ? kForceMountNone : static_cast<u8>(row + kMountPersonBase);
  // RiddenGroupOf returns a pointer into g_pSpawnGroups, so the difference is the entry's index,
  // which GetForceSpawnGroup turns back into a pointer.
  force->riddenGroup = static_cast<i32>(group - g_pSpawnGroups);
}

void FillForceStats(CForce* force, S_PERSON_RECORD* row) {
  const SForceUnitRecord* unit = ForceUnitRecord(force);
  if (!unit || !row) return;
  CCharaGrowth growth;
  // The raw bytes are copied into real objects before use, so GetTotalStat works on properly typed
  // and aligned data.
  std::memcpy(static_cast<void*>(&growth), unit->growth, sizeof growth);
  CEquipItem weapon;
  std::memcpy(static_cast<void*>(&weapon), unit->weapon, sizeof weapon);
  for (u32 s = 0; s < 5; ++s)
    PutRowWord(row, kPersonRowStatWord + s, static_cast<u16>(std::min<u32>(growth.GetTotalStat(s, &weapon), 0xFFFFu)));
}

// `on` decides whether leader, troop and force change. When it is false, only the person row is
// written: class, mount byte and stat totals outside game mode 0, and the totals alone in it.
void SetForceMount(CForce* force, bool on) {
  COfficer* leader = force->leader;
  CTroop* troop = force->leaderTroop;
  const auto takeOff = [&] {
    if (leader) leader->ClearState(eOS_MOUNTED);
    if (troop) troop->flags &= ~eTF_MOUNTED;
    force->mount = kForceMountNone;
  };
  S_PERSON_RECORD* row = LeaderPersonRow(force);
  const SForceUnitRecord* unit = ForceUnitRecord(force);
  if (g_BattleGlobals.gameMode == 0) {
    if (on) takeOff();
  } else if (unit) {
    const u32 k = unit->mountKind;
    u16 weaponClass;
    std::memcpy(&weaponClass, unit->weapon, sizeof weaponClass);
    if (row) PutRowWord(row, kPersonRowClassWord, weaponClass);
    // The old mount comes off before the new kind is checked, so a record without a mount leaves
    // the leader on foot.
    if (on) takeOff();
    if (k < kBattleMountNone) {
      if (row) PutRowByte(row, kPersonRowMountByte, static_cast<u8>(k));
      if (on) {
        if (leader) leader->SetState(eOS_MOUNTED);
        if (troop) troop->flags |= eTF_MOUNTED;
        force->mount = static_cast<u8>(k);
      }
    }
  }
  FillForceStats(force, row);
}

bool SetupForceCustomPerson(CForceTable* table, u32 f) {
  (void)table;
  if (f >= kForceCount || f >= kBattlePlayerSlots) return false;
  S_PERSON_RECORD* row = g_PersonTable.GetMutableRecord(kPlayerPersonFirst + f);
  const u8* unit = reinterpret_cast<const u8*>(&g_BattleGlobals.forceUnitRecords[f]);
  u32 chara;
  // The character id is read from the first four bytes of the unit record, where the growth copy
  // begins.
  std::memcpy(&chara, unit, sizeof chara);
  if (!row || chara > kBattleCustomChara) return false;
  const S_PERSON_RECORD* from = g_PersonTable.GetRecord(chara == kBattleCustomChara ? 0 : chara);
  if (!from) return false;
  std::memcpy(row, from, sizeof *row);
  if (chara == kBattleCustomChara) {
    const u8 body = unit[kUnitBodyByte];
    const i8 size = static_cast<i8>(unit[531]);
    const f32 scale = body >= 4 ? 0.0075f : 0.0125f;
    PutRowByte(row, 25, static_cast<u8>(body + kCustomBodyBase));
    // The size byte is signed. The product passes through i32 because converting a negative float
    // straight to u8 is undefined. For a body below 4, size 80 gives 100 and size -8 gives -10,
    // stored as 246.
    PutRowByte(row, 41, static_cast<u8>(static_cast<i32>(static_cast<f32>(size) * scale * 100.0f)));
    PutRowByte(row, 24, 2);
    PutRowByte(row, 27, static_cast<u8>(GetCustomModelId(unit[581], unit[580] != 0)));
  }
  PutRowByte(row, 28, 10);
  // Written after the row copy, which would otherwise bring along the member count of the source
  // character.
  PutRowByte(row, kPersonRowMembersByte, 0);
  return true;
}

u32 GetPlayerMadeBaseCharacter(u32 slot) {
  static_assert(sizeof(SForceUnitRecord) > kUnitBodyByte);
  if (slot >= kBattlePlayerSlots) return kBattleCharaNone;
  const u8* unit = reinterpret_cast<const u8*>(&g_BattleGlobals.forceUnitRecords[slot]);
  u32 chara;
  std::memcpy(&chara, unit, sizeof chara);
  if (chara != kBattleCustomChara) return kBattleCharaNone;
  // The byte can hold more than there are bodies, so the sum is checked: 1 gives 60, while a sum
  // of kBattleCustomChara or more gives kBattleCharaNone.
  const u32 base = unit[kUnitBodyByte] + kCustomBodyBase;
  return base < kBattleCustomChara ? base : kBattleCharaNone;
}

u32 GetForcePadSlot(const CForceTable* table, const CForce* force) {
  const u32 player = table ? table->GetPlayerSlotOfForce(force) : 2;
  if (player >= 2) return 2;
  const SBattleGlobals& g = g_BattleGlobals;
  // Online, the local player's force is read from pad 0 whichever slot that player has: with
  // localPlayer 1, slot 1 gives 0 and slot 0 gives 2.
  if (g.flags & eBF_ONLINE) return player == g.localPlayer ? 0 : 2;
  return player;
}
