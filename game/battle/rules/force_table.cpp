/*
 * Ties each force record to a leader officer and his first troop, with player slots pointing into
 * the same records. After a table reset, a setup function picks or fills an officer, makes sure he
 * has troops and passes him to AttachForceLeader, which marks the force active. Orders and event
 * directives then become the leader's move mode, target and destination, while the frame pass
 * keeps the stored position current. The suspend image holds table indexes in place of pointers.
 * Player counts and slot assignments are read from g_BattleGlobals, so they must be set
 * beforehand.
 */
#include "game/battle/rules/force_table.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/core/memory.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/force_control.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/battle_flags.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"

namespace {

constexpr u32 kForceTableTag = 45;
constexpr u32 kForceIndexNone = 0xFFFFFFFFu;
// A squared distance: 160,000 * 160,000 = 2.56e10, so the search can compare dx * dx + dz * dz
// without a square root.
constexpr f32 kForceNearestLimit = 2.56e10f;

void ResetForceSlots(CForce* f) {
  for (u32 s = 0; s < 2; ++s) {
    f->slotCounters[s] = 0;
    f->slotAreas[s] = kForceSlotAreaNone;
    f->slotObjectives[s] = -1;
  }
}

// The gauge level the player's unit record brings: the growth record's stars.
u32 UnitRecordGaugeLevel(u32 index) {
  // Indexes past the player slots have no unit record to read, so they get level 1.
  if (index >= kBattlePlayerSlots) return 1;
  static_assert(std::is_trivially_copyable_v<CCharaGrowth>);
  CCharaGrowth growth;
  // The record keeps the growth data as raw bytes, so it is copied into a real object before a
  // method is called on it; the assertion above keeps that copy legal.
  std::memcpy(static_cast<void*>(&growth), g_BattleGlobals.forceUnitRecords[index].growth, sizeof growth);
  return growth.GetLevelTierValue();
}

// Overwrites a pointer field of a saved record with an index widened to eight bytes. The upper
// half becomes zero, so "none" is stored as 0x00000000FFFFFFFF.
void StoreForceLink(u8* record, size_t offset, u32 index) {
  const u64 v = index;
  std::memcpy(record + offset, &v, sizeof v);
}
// The low four bytes of a stored link: none, or an index below `limit`.
bool ReadForceLink(const u8* record, size_t offset, u32 limit, u32* index) {
  u32 v;
  std::memcpy(&v, record + offset, sizeof v);
  // With a limit of 0 only "none" passes. On failure *index is left unwritten, so callers must
  // stop there.
  if (v != kForceIndexNone && v >= limit) return false;
  *index = v;
  return true;
}

}  // namespace

CForceTable* CreateForceTable(orgl::IMemoryAllocator* allocator) {
  assert(allocator);
  return orgl::NewObject<CForceTable>(allocator, kForceTableTag);
}

void DestroyForceTable(orgl::IMemoryAllocator* allocator, CForceTable* table) { orgl::DeleteObject(allocator, table); }

// Cuts the record's links and empties its slots, leaving the force inactive. The KO tallies are
// not touched here; AttachForceLeader zeroes them when its reset argument is set.
void ResetForceRecord(CForce* f, u32 index) {
  f->flags = 0;
  f->leader = nullptr;
  f->leaderTroop = nullptr;
  f->leaderCommand = nullptr;
  f->character = nullptr;
  f->spawnGroup = nullptr;
  f->riddenGroup = -1;
  f->tenths = 0;
  f->savedFacing = 0.0f;
  std::memset(f->itemRecords, 0, sizeof f->itemRecords);
  ResetForceSlots(f);
  f->index = static_cast<i32>(index);
}

bool IsForceLeaderInSpecial(const CForce* force) {
  IBattleRulesCharacters* characters = g_BattleRulesServices.characters;
  if (!force || !force->leaderCommand || !characters) return false;
  const CCharacter* leader = characters->CommandCharacter(force->leaderCommand);
  return leader && (leader->m_stats.flags & kCharaStatsLevelled) != 0;
}

const CForce* GetLocalPlayerForce(const CForceTable* table) {
  if (!table) return nullptr;
  const SBattleGlobals& g = g_BattleGlobals;
  const bool online = (g.flags & eBF_ONLINE) != 0;
  // The clamp keeps the lookup inside the two player entries whatever localPlayer holds.
  return table->Get(online ? g.forceOfPlayer[std::min<u32>(g.localPlayer, 1)] : 0);
}

void ResetForceTable(CForceTable* table) {
  table->modeWord = 0;
  table->counterWord = 0;
  for (u32 i = 0; i < kForceCount; ++i) ResetForceRecord(table->Get(i), i);
  table->playerForces[0] = table->Get(0);
  table->playerForces[1] = nullptr;
  // kForceCount is one past the last force index, so both targets name no force.
  table->switchTarget = table->forcedSwitchTarget = kForceCount;
  table->rewardCount = 0;
  std::fill(std::begin(table->skillIds), std::end(table->skillIds), -1);
  std::fill(std::begin(table->skillLevels), std::end(table->skillLevels), 0u);
  table->fieldSkillFlag = 0;
  std::fill(std::begin(table->materialCounts), std::end(table->materialCounts), 0u);
}

// The active flag is set only after the troop check. A failure for want of a troop therefore
// leaves f->leader assigned without this call having activated the force.
bool AttachForceLeader(CForce* f, u32 index, COfficer* officer, bool reset) {
  if (!f || !officer) return false;
  // Without reset, the KO tallies and objective slots already in the record carry over to the new
  // leader.
  if (reset) {
    f->index = static_cast<i32>(index);
    f->specialKos = f->tallyC = f->tallyD = f->killCount = 0;
    ResetForceSlots(f);
  }
  f->leader = officer;
  SetOfficerMoveMode(officer, 0);
  f->leaderTroop = officer->firstTroop;
  CTroop* troop = f->leaderTroop;
  if (!troop) return false;
  // Each gauge level is worth 1000: level 3 gives 3000.0, and an index without a unit record gives
  // 1000.0.
  troop->gaugeAMax = static_cast<f32>(UnitRecordGaugeLevel(index) * 1000);
  troop->gaugeBMax = 1000.0f;
  f->flags |= kForceFlagActive;
  f->leaderSpawned = 0;
  // The officer and the troop both point back to the force by index; these must agree with
  // f->leader and f->leaderTroop.
  officer->forceIndex = index;
  troop->force = index;
  f->priorityKills = f->coolDown = f->experienceGained = 0;
  f->pickupCountA = 0;
  f->flags &= ~(kForceFlagUnknownBit1 | kForceFlagUnknownBit2);
  // Reads the troop's stored coordinates, so the troop has to be linked and placed by now.
  StoreForcePosition(f);
  return true;
}

// Height is fixed at 0 and w at 1, since the searches here use x and z alone. Without a leader
// troop the previous position stays.
void StoreForcePosition(CForce* f) {
  if (!f->leaderTroop) return;
  f->storedPosition = {f->leaderTroop->storedX, 0.0f, f->leaderTroop->storedZ, 1.0f};
}

orgl::S_FLOAT_VECTOR4 GetForcePosition(const CForce* f) {
  return f->character ? f->character->m_groundPosition : f->storedPosition;
}

namespace {

// The event system's directive for a force that no player drives: the goal
// slot of the force's index while its value word is set; its mode is the
// directive's kind, its officer the one to attack, its argument the cell to
// go to (x in the low byte, z in the next).
enum EForceDirective : u32 { eFD_ATTACK = 0, eFD_GO_TO = 1, eFD_STOP = 2 };

}  // namespace

void RefreshForceOrders(CForceTable* table) {
  CBattleEventSystem* events = GetBattleEventSystem();
  if (!table || !events) return;
  const u32 count = std::min<u32>(g_BattleGlobals.playerForceCount, kForceCount);
  for (u32 i = 0; i < count; ++i) {
    CForce* f = &table->forces[i];
    COfficer* leader = f->leader;
    // Player slots are 0 and 1, so a result of 2 or more means that no player owns the force.
    if (table->GetPlayerSlotOfForce(f) < 2 || !leader || !leader->IsInUse()) continue;
    const u32 order = f->order;
    // An order of its own (or a course of its own) is kept.
    if (!((order == eFO_NONE && leader->moveMode != 2) || order == eFO_DIRECTED)) continue;
    const SEventGoalSlot* d = events->GetGoalSlot(i);
    // An empty goal slot is not a stop: a directed force keeps its last directive until eFD_STOP
    // arrives.
    if (!d || d->value == 0) continue;
    switch (d->mode) {
      case eFD_STOP:
        if (order == eFO_DIRECTED) SetForceOrder(table, f, eFO_NONE);
        break;
      case eFD_ATTACK: {
        COfficer* target = g_pOfficerTable ? g_pOfficerTable->Get(d->officer & 0xFF) : nullptr;
        // Must come before the state, target and destination calls, because the eFO_DIRECTED
        // branch of SetForceOrder clears all three.
        SetForceOrder(table, f, eFO_DIRECTED);
        leader->SetState(eOS_ADVANCING);
        if (target) SetOfficerTarget(leader, target, true);
        break;
      }
      case eFD_GO_TO:
        SetForceOrder(table, f, eFO_DIRECTED);
        leader->SetState(eOS_ADVANCING);
        // An argument of 0x0503 sends the leader to cell x = 3, z = 5.
        SetOfficerDestinationArea(leader, d->argument & 0xFF, (d->argument >> 8) & 0xFF);
        break;
      default:
        break;
    }
  }
}

// Each handled order sets the move mode and the advancing state afresh, so those do not leak from
// the previous order. Without a leader only the order and its value are recorded.
void SetForceOrder(CForceTable* table, CForce* f, u32 order) {
  f->order = order;
  f->orderValue = -1;
  COfficer* leader = f->leader;
  if (!leader) return;
  switch (order) {
    case eFO_ADVANCE: {
      SetOfficerMoveMode(leader, 2);
      ClearOfficerTarget(leader);
      if (const CTroop* t = f->leaderTroop) {
        // The destination becomes the place where the leader stands: live coordinates while the
        // troop is spawned, stored ones otherwise. Without a leader troop the old destination
        // remains.
        leader->destX = t->IsSpawned() ? t->liveX : t->storedX;
        leader->destZ = t->IsSpawned() ? t->liveZ : t->storedZ;
      }
      leader->ClearState(eOS_ADVANCING);
      break;
    }
    case eFO_ATTACK_LEADER: {
      SetOfficerMoveMode(leader, 3);
      leader->destX = leader->destZ = 0.0f;
      // Force 0 goes for the leader of force 1; every other force goes for the leader of force 0.
      const CForce* other = table->Get(f == table->Get(0) ? 1 : 0);
      SetOfficerTarget(leader, other->leader, true);
      leader->SetState(eOS_ADVANCING);
      break;
    }
    case eFO_NONE:
    case eFO_STOP:
    case eFO_DIRECTED:
      SetOfficerMoveMode(leader, 0);
      leader->destX = leader->destZ = 0.0f;
      ClearOfficerTarget(leader);
      leader->ClearState(eOS_ADVANCING);
      break;
    default:
      break;
  }
}

u32 GetForceKoCount(CForce* f, bool excludeSpecial, bool specialRunning) {
  if (!f->leader) return 0;
  const u32 count = f->leader->koCount;
  if (!specialRunning) {
    // This query also writes: asking while no special runs clears the tally, so the next special
    // starts counting from zero.
    f->specialKos = 0;
    return count;
  }
  if (!excludeSpecial) return count;
  // With 120 KOs, 15 of them from the special, the result is 105. The comparison keeps the
  // unsigned subtraction from wrapping when the tally exceeds the count.
  return count > f->specialKos ? count - f->specialKos : 0;
}

CForce* FindNearestPlayerForce2D(CForceTable* table, f32 x, f32 z, f32* distanceSq) {
  const SBattleGlobals& g = g_BattleGlobals;
  CForce* best = nullptr;
  f32 bestDistance = kForceNearestLimit;
  const u32 players = std::min<u32>(g.playerCount, 2);
  for (u32 p = 0; p < players; ++p) {
    // In an online battle only the local player's force is a candidate.
    if ((g.flags & eBF_ONLINE) && p != g.localPlayer) continue;
    CForce* f = table->playerForces[p];
    if (!f || !f->IsActive()) continue;
    const orgl::S_FLOAT_VECTOR4 at = GetForcePosition(f);
    const f32 dx = at.x - x;
    const f32 dz = at.z - z;
    const f32 d = dx * dx + dz * dz;
    // The strict comparison leaves out a force exactly at the limit and gives ties to the lower
    // player slot. A force 300 by 400 units away scores 90,000 + 160,000 = 250,000.
    if (d < bestDistance) {
      bestDistance = d;
      best = f;
    }
  }
  // Written even when nothing was found; the caller then gets the limit itself along with a null
  // result.
  if (distanceSq) *distanceSq = bestDistance;
  return best;
}

bool SetupPlayerForce(CForceTable* table, COfficerTable* officers, CTroopTable* troops,
                      std::span<const SOfficerPlacement> list, bool refreshPerson, u32 f) {
  if (f >= kForceCount || list.size() < 2) return false;
  // For a list of 50 entries, force 0 uses entry 48 and force 1 entry 49; force 2 would need entry
  // 50 and is refused below. The same number later picks the officer record, hence the second
  // bound.
  const size_t entryIndex = list.size() - 2 + f;
  if (entryIndex >= list.size() || entryIndex >= kOfficerCount) return false;
  const u32 person = 1929 + f;
  if (refreshPerson) (void)SetupForceCustomPerson(table, f);
  CForce* force = table->Get(f);
  u32 chara;
  // The character id is the first four bytes of the growth data.
  std::memcpy(&chara, g_BattleGlobals.forceUnitRecords[f].growth, sizeof chara);
  const SBattleRulesServices& s = g_BattleRulesServices;
  // In game mode 2 the progress service decides whether the character may take over a scenario
  // officer, and without that service none may. In other modes any id below kBattleCustomChara
  // qualifies.
  const bool known = g_BattleGlobals.gameMode == 2 ? s.progress && s.progress->IsExplorationChara(chara)
                                                   : chara < kBattleCustomChara;
  if (known) {
    const u32 wanted = chara < kBattleCustomChara ? chara : kOfficerPersonNone;
    for (u32 i = 0; i < officers->GetCount(); ++i) {
      COfficer* o = officers->Get(i);
      if (!o->IsInUse() || o->person != wanted || o->side != 0) continue;
      // The scenario officer's target, destination and move mode are dropped first, so he does not
      // carry on with them as the player's leader.
      ClearOfficerTarget(o);
      o->destX = o->destZ = 0.0f;
      SetOfficerMoveMode(o, 0);
      SetOfficerPerson(troops, o, person);
      const SOfficerPlacement& entry = list[entryIndex];
      // Placement coordinates are cells of 100 units: cell 12 becomes 1200.0.
      WarpOfficer(troops, o, static_cast<f32>(static_cast<i32>(entry.x)) * 100.0f,
                  static_cast<f32>(static_cast<i32>(entry.z)) * 100.0f, GetOfficerDirectionAngle(entry.direction),
                  o->Has(eOS_WITHDRAWN));
      if (!AttachForceLeader(force, f, o, refreshPerson)) return false;
      break;
    }
    // The active flag doubles as the sign that the loop found an officer, so the force must come
    // in inactive. If nobody matched, the code falls through to the player's own entry.
    if (force->IsActive()) {
      force->flags |= kForceFlagTookOfficer;
      return true;
    }
  }
  COfficer* o = officers->Get(static_cast<u32>(entryIndex));
  // Works on a copy, because the person is replaced and the caller's list is read-only.
  SOfficerPlacement entry = list[entryIndex];
  entry.person = person;
  SetupOfficerFromPlacement(o, entry);
  o->SetState(eOS_PLACED);
  // The order matters: AttachForceLeader takes officer->firstTroop, so the troops have to be
  // created first.
  if (!CreateOfficerTroops(troops, o) || !AttachForceLeader(force, f, o, refreshPerson)) return false;
  force->flags &= ~kForceFlagTookOfficer;
  return true;
}

bool SetupPlayerForceFromPersonIndex(CForceTable* table, COfficerTable* officers, CTroopTable* troops,
                                     std::span<const SPersonIndexPlacement> list, bool refreshPerson, u32 f) {
  if (f >= kForceCount || list.empty()) return false;
  if (refreshPerson) (void)SetupForceCustomPerson(table, f);
  u32 chara;
  std::memcpy(&chara, g_BattleGlobals.forceUnitRecords[f].growth, sizeof chara);
  const i32 record = g_PersonIndexTable.FindByChara(chara);
  // GetCount() is one past the last counted officer, so the leader takes a fresh record and no
  // scenario officer is displaced.
  COfficer* o = officers->Get(officers->GetCount());
  if (record < 0 || !o) return false;
  SPersonIndexPlacement entry = list.back();
  entry.record = static_cast<u16>(record);
  if (!SetupOfficerFromPersonIndex(o, entry)) return false;
  o->SetState(eOS_PLACED | eOS_PLAYER1);
  CForce* force = table->Get(f);
  if (!CreateOfficerTroops(troops, o) || !AttachForceLeader(force, f, o, refreshPerson)) return false;
  force->flags &= ~kForceFlagTookOfficer;
  return true;
}

CForce* FindNearestPlayerForce(CForceTable* table, const orgl::S_FLOAT_VECTOR4& point, f32* distanceSq) {
  return FindNearestPlayerForce2D(table, point.x, point.z, distanceSq);
}

// Returns the position just past the image, so a caller can go on writing there. The size is
// checked once up front; the copies that follow rely on it.
u8* WriteForceTable(const CForceTable* table, const COfficerTable* officers, const CTroopTable* troops, u8* image,
                    u64 size) {
  if (!image || size < kForceImageSize) return nullptr;
  u8* at = image;
  auto put = [&at](const void* data, size_t n) {
    std::memcpy(at, data, n);
    at += n;
  };
  put(&table->modeWord, 4);
  put(&table->secondWord, 4);
  put(&table->counterWord, 4);
  put(table->aiCounters, 4);
  put(table->skillIds, sizeof table->skillIds);
  put(table->skillLevels, sizeof table->skillLevels);
  put(&table->rewardCount, 4);
  const u8 fieldSkill = static_cast<u8>(table->fieldSkillFlag);
  // The flag takes a single byte, which gives the header its odd size: 12 + 4 + 128 + 4 + 1 = 149.
  put(&fieldSkill, 1);
  assert(at == image + kForceImageHeaderSize);
  for (u32 i = 0; i < kForceCount; ++i, at += sizeof(CForce)) {
    const CForce& f = *table->Get(i);
    // The riding update changes the record it is given, so it runs on a copy and the live force
    // stays as it was.
    CForce copy = f;
    if (copy.IsActive()) {
      UpdateForceRiding(&copy, true);
    } else {
      copy.riddenGroup = -1;
      copy.savedFacing = 0.0f;
    }
    // Records start at an odd offset, so they are copied as bytes and not accessed through a
    // CForce pointer. The link fields must be overwritten after this copy, or raw addresses would
    // end up in the image.
    std::memcpy(static_cast<void*>(at), &copy, sizeof copy);
    StoreForceLink(at, offsetof(CForce, leader), officers->IndexOf(f.leader));
    StoreForceLink(at, offsetof(CForce, leaderTroop), troops->IndexOf(f.leaderTroop));
    // The pointer is checked against the group table before the subtraction; one outside it is
    // saved as "none".
    const u32 group = f.spawnGroup && g_pSpawnGroups && f.spawnGroup >= g_pSpawnGroups &&
                              f.spawnGroup < g_pSpawnGroups + kSpawnGroupCount
                          ? static_cast<u32>(f.spawnGroup - g_pSpawnGroups)
                          : kForceIndexNone;
    StoreForceLink(at, offsetof(CForce, spawnGroup), group);
    // The 16 bytes cover two adjacent eight-byte pointers, so this depends on character directly
    // following leaderCommand in CForce.
    std::memset(at + offsetof(CForce, leaderCommand), 0, 16);  // command and character: not saved
  }
  return at;
}

// Works in two passes: the reward count and all links are checked first, and only then is the
// table written. Any new check that can refuse an image belongs before the first get call.
const u8* ReadForceTable(CForceTable* table, COfficerTable* officers, CTroopTable* troops, const u8* image,
                         u64 size) {
  if (!image || size < kForceImageSize) return nullptr;
  u32 rewardCount;
  // Offset 144 skips the three words, the AI counters and the 128 bytes of skill arrays.
  std::memcpy(&rewardCount, image + 12 + 4 + 128, 4);
  if (rewardCount > kForceSkillRewards) return nullptr;
  u32 links[kForceCount][3];
  const u8* records = image + kForceImageHeaderSize;
  for (u32 i = 0; i < kForceCount; ++i) {
    const u8* r = records + i * sizeof(CForce);
    // Without a group table the limit is 0, so a record is accepted only if it links no group.
    const u32 groupLimit = g_pSpawnGroups ? kSpawnGroupCount : 0;
    if (!ReadForceLink(r, offsetof(CForce, leader), kOfficerCount, &links[i][0]) ||
        !ReadForceLink(r, offsetof(CForce, leaderTroop), kTroopCount, &links[i][1]) ||
        !ReadForceLink(r, offsetof(CForce, spawnGroup), groupLimit, &links[i][2]))
      return nullptr;
  }

  const u8* at = image;
  auto get = [&at](void* data, size_t n) {
    std::memcpy(data, at, n);
    at += n;
  };
  get(&table->modeWord, 4);
  get(&table->secondWord, 4);
  get(&table->counterWord, 4);
  get(table->aiCounters, 4);
  get(table->skillIds, sizeof table->skillIds);
  get(table->skillLevels, sizeof table->skillLevels);
  get(&table->rewardCount, 4);
  u8 fieldSkill;
  get(&fieldSkill, 1);
  table->fieldSkillFlag = fieldSkill;
  for (u32 i = 0; i < kForceCount; ++i, at += sizeof(CForce)) {
    CForce* f = table->Get(i);
    // The pointer fields hold index bytes after this copy and must all be replaced before anything
    // follows them.
    std::memcpy(static_cast<void*>(f), at, sizeof(CForce));
    f->leader = links[i][0] == kForceIndexNone ? nullptr : officers->Get(links[i][0]);
    f->leaderTroop = links[i][1] == kForceIndexNone ? nullptr : troops->Get(links[i][1]);
    f->spawnGroup = links[i][2] == kForceIndexNone ? nullptr : &g_pSpawnGroups[links[i][2]];
    // The hold mark lives in the group, not in the force record, so it is set again here.
    if (f->spawnGroup) f->spawnGroup->flags |= kSpawnGroupHeldByForce;
    f->leaderCommand = nullptr;
    f->character = nullptr;
    if (std::isnan(f->savedFacing)) f->savedFacing = 0.0f;
    const orgl::S_FLOAT_VECTOR4& saved = f->savedPosition;
    if (std::isnan(saved.x) || std::isnan(saved.y) || std::isnan(saved.z) || std::isnan(saved.w))
      f->savedPosition = {0.0f, 0.0f, 0.0f, 1.0f};
    // Save data: a ridden group past the table rides nothing.
    if (f->riddenGroup < -1 || f->riddenGroup >= static_cast<i32>(kSpawnGroupCount)) f->riddenGroup = -1;
    if (f->IsActive()) (void)SetupForceCustomPerson(table, i);
  }
  const SBattleGlobals& g = g_BattleGlobals;
  // Player slots are not in the image; they are rebuilt from the globals, which must already
  // describe the resumed battle.
  for (u32 p = 0; p < 2; ++p)
    table->playerForces[p] = p < g.playerCount ? table->Get(g.forceOfPlayer[p]) : nullptr;
  return at;
}

void UpdatePlayerForces(CForceTable* table, f32 s, f32 step, u32 modeMask) {
  assert(table);
  const SBattleGlobals& g = g_BattleGlobals;
  const SBattleRulesServices& services = g_BattleRulesServices;
  for (u32 i = 0; i < std::min(g.playerForceCount, kForceCount); ++i) {
    CForce* f = table->Get(i);
    if (!f->IsActive()) continue;
    // Uses the live coordinates, unlike StoreForcePosition, so the stored position follows the
    // troop as it moves.
    if (f->leaderTroop) f->storedPosition = {f->leaderTroop->liveX, 0.0f, f->leaderTroop->liveZ, 1.0f};
    if ((modeMask & kBattleModeTime) && f->coolDown > 0) --f->coolDown;
  }
  if (services.characters) table->counterWord = std::max(table->counterWord, services.characters->WorldCount());
  // Without the force service the positions, cool-downs and counter above are still updated.
  if (!services.forces) return;
  const bool online = (g.flags & eBF_ONLINE) != 0;
  for (u32 p = 0; p < 2; ++p) {
    CForce* f = table->playerForces[p];
    if (!f || !f->IsActive() || !f->leaderCommand) continue;
    const bool remote = online && p != g.localPlayer;
    // The mask can only remove mode bits for a remote player, so a mode that is off this frame
    // stays off.
    services.forces->UpdateForce(f, s, step, remote ? modeMask & kBattleModeRemoteForce : modeMask);
  }
}
