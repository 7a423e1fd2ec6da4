#include "game/battle/rules/battle_managers.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <iterator>
#include <limits>

#include "engine/core/memory.h"
#include "game/battle/rules/battle_frame.h"
#include "game/battle/rules/battle_load.h"
#include "game/battle/rules/event_support.h"
#include "game/battle/rules/force_control.h"
#include "game/battle/rules/item_queue.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/troop_table.h"
#include "game/data/campaign_data.h"
#include "game/online/net_shared_state.h"
#include "platform/saturate.h"

SBattleRulesServices g_BattleRulesServices = {};
COfficerTable* g_pOfficerTable = nullptr;
CTroopTable* g_pTroopTable = nullptr;
SSpawnGroup* g_pSpawnGroups = nullptr;

namespace {

constexpr u32 kBattleHeapTag = 45;

const u8* ScenarioBytes() {
  const S_SCENARIO_RECORD* record = g_ScenarioTable.GetRecord(g_BattleGlobals.scenarioId);
  return record ? reinterpret_cast<const u8*>(record) : nullptr;
}
u16 ScenarioU16(const u8* record, u32 offset) {
  u16 v;
  std::memcpy(&v, record + offset, sizeof v);
  return v;
}

u32 OnlineStatus() { return g_BattleRulesServices.online ? g_BattleRulesServices.online->OnlineStatus() : 0; }

void ClearRewardLists() {
  for (SBattleRewardList& list : g_BattleGlobals.rewardLists) {
    list.used = 0;
    std::fill(std::begin(list.kinds), std::end(list.kinds), kBattleRewardKindFree);
  }
}

void ClearItemQueue() {
  SBattleGlobals& g = g_BattleGlobals;
  std::fill(std::begin(g.itemQueue), std::end(g.itemQueue), kBattleItemFree);
  std::fill(std::begin(g.itemTimers), std::end(g.itemTimers), 0.0f);
  g.itemCount = 0;
  g.itemCursor = kBattleItemCursorNone;
}

void ClearSideValues() {
  SBattleGlobals& g = g_BattleGlobals;
  for (u32 s = 0; s < 2; ++s) {
    g.sideEvents[s] = {};
    g.sideGains[s] = {};
    g.sideTally[s] = g.tallyRemainder[s] = 0;
    g.sideCountA[s] = g.sideCountB[s] = g.sideCountC[s] = 0;
    g.sideGaugeCarry[s] = 0;
    g.sideGaugeMax[s] = 1000;
  }
  g.sideGaugeBase[0] = 600;
  g.sideGaugeBase[1] = 400;
}

// The gauge level of a side's gauge value against the scenario's thresholds.
u32 GaugeLevelOf(u32 value) {
  const u8* record = ScenarioBytes();
  const u32 v = std::clamp<u32>(value, 1, 1000);
  if (!record || v <= ScenarioU16(record, 24)) return 0;
  return v > ScenarioU16(record, 22) ? 2 : 1;
}

// The reset the boot makes once its managers exist.
void ResetStateAtCreation() {
  SBattleGlobals& g = g_BattleGlobals;
  g.flags = 0;
  g.damageTallyA = g.damageTallyB = 0;
  g.weather = 0;
  g.dayCount = 0;
  for (u32 s = 0; s < 2; ++s) {
    g.sideGauge[s] = g.sideGaugeStart[s] = 1000;
    g.gaugeLevel[s] = g.gaugeLevelStart[s] = 0;
    g.keyOfficerCount[s] = 0;
  }
  g.clockStart = g.clock = g.timeLimit = g.elapsed = g.slowTimer = 0.0f;
  g.clockFrozen = 0;
  g.forceOfPlayer[0] = 0;
  g.forceOfPlayer[1] = 1;
  ClearSideValues();
  g.periodicBonusTimer = 0.0f;
  std::fill(std::begin(g.objectiveDone), std::end(g.objectiveDone), 0u);
  g.lastVoiceShown = -1;
  g.queuedCutsceneCount = 0;
  g.saleTotal = 0;
  ClearRewardLists();
  ClearItemQueue();
}

void RaiseSessionRequest() {
  g_BattleGlobals.flags |= eBF_REQUEST;
  if ((g_BattleGlobals.flags & eBF_ONLINE) && (OnlineStatus() & kNetStatusHost) &&
      g_BattleRulesServices.online)
    g_BattleRulesServices.online->SendSessionNotice(2);
}

}  // namespace

SBattleManagers MakeBattleManagers(orgl::IMemoryAllocator* heap) {
  assert(heap);
  // The AI command table is game/ai's: the boot makes it right after these.
  SBattleManagers m;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(kBattleHeapTag);
  bool made = (m.forces = CreateForceTable(heap)) && (m.officers = CreateOfficerTable(heap)) &&
              (m.troops = CreateTroopTable(heap));
  if (made) {
    if (void* block = heap->Alloc(sizeof(SSpawnGroup) * kSpawnGroupCount, &info)) {
      m.spawnGroups = static_cast<SSpawnGroup*>(block);
      for (u32 i = 0; i < kSpawnGroupCount; ++i) new (&m.spawnGroups[i]) SSpawnGroup();
    }
    made = m.spawnGroups && (m.main = orgl::NewObject<CBattleMain>(heap, kBattleHeapTag));
  }
  if (!made) FreeBattleManagers(heap, m);
  return m;
}

void FreeBattleManagers(orgl::IMemoryAllocator* heap, SBattleManagers& m) {
  assert((!m.main || m.main != g_pBattleMain) && (!m.forces || m.forces != g_pForceTable) &&
         (!m.officers || m.officers != g_pOfficerTable) && "take the managers out of their slots first");
  if (m.main) orgl::DeleteObject(heap, m.main);
  if (m.spawnGroups) heap->Free(m.spawnGroups);
  DestroyTroopTable(m.troops);
  DestroyOfficerTable(m.officers);
  DestroyForceTable(heap, m.forces);
  m = {};
}

void ResetBattleStateAtBoot() { ResetStateAtCreation(); }

void SetGameMode(u32 mode, u32 playerMode) {
  SBattleGlobals& g = g_BattleGlobals;
  g.flags &= ~(eBF_KEEP_A | eBF_KEEP_B);
  g.gameMode = mode;
  g.playerMode = 2;
  g.lightLevel = -1.0f;
  g.scenarioId = kBattleScenarioNone;
  std::fill(std::begin(g.playerCharacterIds), std::end(g.playerCharacterIds), kBattleCharaNone);
  g.playerForceCount = 0;
  std::fill(std::begin(g.onlineWords), std::end(g.onlineWords), 0u);
  g.hudWordA = g.hudRequestBits = 0;
  g.routeFlags = 0;
  g.sightRadius = -1;
  g.localPlayer = 0;
  g.bgmTrackBVariant = 0;
  g.bgmTrackA = g.bgmTrackB = -1;
  if (playerMode != 2) {
    g.playerMode = playerMode;
    g.forceOfPlayer[0] = 0;
    g.playerCount = playerMode == 0 ? 1 : 2;
    g.forceOfPlayer[1] = playerMode == 0 ? kBattleForceNone : 1;
  }
  g.queuedCutsceneCount = 0;
  ClearRewardLists();
}

void SetScenario(u32 id) {
  SBattleGlobals& g = g_BattleGlobals;
  g.scenarioId = id;
  std::fill(std::begin(g.onlineWords), std::end(g.onlineWords), 0u);
  g.hudWordA = g.hudRequestBits = 0;
  if (const u8* record = ScenarioBytes()) {
    g.stageId = ScenarioU16(record, 4);
    g.scenarioByte46 = record[46];
    g.scenarioByte47 = record[47];
  }
}

bool PrepareBattle(u32 scenario, u32 players, i32 difficulty, i32 character1, i32 character2, u32 mode, u32 weather,
                   u32 startPeriod) {
  SBattleGlobals& g = g_BattleGlobals;
  const SBattleRulesServices& s = g_BattleRulesServices;
  g.clockFrozen = 0;
  for (SForceUnitRecord& record : g.forceUnitRecords) record.mountKind = kBattleMountNone;
  SetGameMode(mode, 2);
  SetScenario(scenario);
  const u8* record = ScenarioBytes();
  g.weather = weather == 4 && record ? record[58] : weather;

  bool clockSet = false;
  i32 period = static_cast<i32>(startPeriod);
  if (startPeriod == 12) {
    if (g.gameMode == 0) {
      SetClockFromProgress();
      clockSet = true;
    } else if (g.gameMode == 3) {
      const bool ownHours = record && record[36] == 3 && scenario >= 225 && scenario <= 252;
      const i32 h = ownHours ? record[44] : static_cast<i32>(s.progress ? s.progress->ExplorationHour() : 0);
      const bool night = s.progress && s.progress->IsChapterNight();
      period = ((night ? 4 : 10) - h / 2) % 12;
    } else {
      period = record ? record[37] : 0;
    }
  }
  if (!clockSet) {
    const i32 seconds = ((period + 12) * 7200) % 86400;
    g.clock = g.clockStart = static_cast<f32>(seconds < 0 ? seconds + 86400 : seconds);
  }

  g.resumeFromSuspend = 0;
  g.forceOfPlayer[0] = 0;
  if (players == 2) {
    g.playerMode = 1;
    g.playerCount = 2;
    g.forceOfPlayer[1] = 1;
  } else {
    g.playerMode = 0;
    g.playerCount = 1;
    g.forceOfPlayer[1] = kBattleForceNone;
  }
  if (s.progress) s.progress->SetOptionDifficulty(difficulty < 0 ? 1 : static_cast<u32>(difficulty));

  // The players' force unit records are refilled from the roster: the
  // force's person row (life, attack, defence) is built from them.
  SetPlayerCharacter(0, character1 < 0 ? 0 : static_cast<u32>(character1), true);
  if (character2 != static_cast<i32>(kBattleCharaNone))
    SetPlayerCharacter(1, character2 < 0 ? 8 : static_cast<u32>(character2), true);
  return ResetBattleState();
}

bool ResetBattleState() {
  SBattleGlobals& g = g_BattleGlobals;
  const SBattleRulesServices& s = g_BattleRulesServices;
  if (g.gameMode == 0) g.snapshotHeld = s.story && s.story->SnapshotHoldsSuspend() ? 1 : 0;
  g.playerForceCount = 0;
  if (g.resumeFromSuspend || (g.gameMode == 0 && g.snapshotHeld))
    return s.story ? s.story->RestoreFromSuspend() : false;

  const bool keep = (g.flags & eBF_KEEP_A) != 0;
  g.flags = keep ? (eBF_KEEP_A | eBF_KEEP_B) : 0;
  for (u32 p = 0; p < std::min<u32>(g.playerCount, 2); ++p) SetPlayerForce(p, p);
  g.damageTallyA = g.damageTallyB = 0;
  ResetEventOfficerLists();
  g.elapsed = g.slowTimer = 0.0f;
  g.result = kBattleResultUndecided;

  const u32 online = OnlineStatus();
  if (keep) {
    g.difficulty = 1;
  } else if ((online & kNetStatusOnline) && !(online & kNetStatusHost)) {
    g.difficulty = s.online ? s.online->SessionDifficulty() : 1;
  } else {
    g.difficulty = s.progress ? s.progress->OptionDifficulty() : 1;
  }
  g.difficulty = std::min<u32>(g.difficulty, 3);

  const u8* record = ScenarioBytes();
  g.enemyLevel = record ? std::min<u32>(record[39 + g.difficulty], 99) : 0;
  g.levelFloor = g.levelFloorCopy = std::clamp<u32>(record ? record[40] : 1, 1, 99);

  // An exploration slot that gives no minutes leaves the battle without a
  // limit: a limit of 0 would decide it on its first running frame.
  const u32 minutes = GetScenarioBattleLength(g.scenarioId);
  g.timeLimit = minutes == 0 && IsExplorationTimed(g.scenarioId) ? kBattleNoTimeLimit : 60.0f * static_cast<f32>(minutes);
  g.clockScale = 1.0f / 60.0f;

  const f32 level = static_cast<f32>(g.enemyLevel);
  if (g.enemyLevel < 70) {
    g.attackFactor = 1.0f + 0.0725f * level;
    g.defenceFactor = 1.0f + 0.05f * level;
  } else {
    g.attackFactor = 2.0f * level - 133.5f;
    g.defenceFactor = 0.85f * level - 54.5f;
  }

  std::fill(std::begin(g.resetWords), std::end(g.resetWords), ~u64{0});
  for (u32 side = 0; side < 2; ++side) g.sideTroopCount[side] = g.sideTroopCountStart[side] = 0;
  g.sideZeroTroopShortfall = g.troopAllowance = 0;
  g.timerA = g.timerB = 0.0f;
  g.bgmTrackA = g.bgmTrackB = -1;
  g.leaderOfficer = g.lastShownOfficer = nullptr;

  switch (g.playerMode) {
    case 0:
      g.flags |= eBF_ONE_PLAYER;
      g.localPlayer = 0;
      g.viewCount = 1;
      g.viewPlayers[0] = 0;
      g.viewPlayers[1] = 2;
      if (online & kNetStatusLocalOnly) g.flags |= eBF_ONLINE_HOST;
      break;
    case 1:
      g.flags |= eBF_TWO_PLAYERS;
      if (online & kNetStatusOnline) {
        g.flags |= eBF_ONLINE;
        g.viewCount = 1;
        g.localPlayer = g.viewPlayers[0] = s.online ? s.online->SessionLocalPlayer() : 0;
        g.viewPlayers[1] = 2;
      } else {
        g.flags |= eBF_SPLIT_VIEW;
        g.viewCount = 2;
        g.localPlayer = 0;
        g.viewPlayers[0] = 0;
        g.viewPlayers[1] = 1;
      }
      break;
    default:
      g.flags |= eBF_ONE_PLAYER;
      g.localPlayer = 0;
      break;
  }

  g.objectiveCount = g.objectivesWonCount = g.objectivesLostCount = g.objectiveResultBits = 0;
  for (u32 i = 0; i < kBattleObjectiveSlots; ++i) {
    g.objectiveId[i] = 0xFFFFFFFFu;
    g.objectiveState[i] = 6;
    g.objectiveText[i][0] = 0;
    g.objectiveTitle[i][0] = 0;
    g.objectiveIcon[i] = 0;
    g.objectiveValue[i] = 0xFFFFFFFFu;
  }
  g.rewardTotal = g.bonusTotal = 0;

  for (u32 side = 0; side < 2; ++side) {
    const u32 start = side == 0 && (g.gameMode == 1 || g.gameMode == 2) && record ? ScenarioU16(record, 26) : 1000;
    g.sideGauge[side] = g.sideGaugeStart[side] = start;
    g.gaugeLevel[side] = g.gaugeLevelStart[side] = GaugeLevelOf(start);
  }
  ClearSideValues();

  std::fill(std::begin(g.objectiveDone), std::end(g.objectiveDone), 0u);
  g.remainingTime = std::numeric_limits<f32>::max();
  g.suspendWord628 = -1;
  g.endWaitTimer = 0.0f;
  g.requestId = kBattleRequestNone;
  g.queuedCutsceneCount = 0;
  ClearRewardLists();
  ClearItemQueue();
  return true;
}

bool IsNonDefaultGameMode() { return g_BattleGlobals.gameMode != 0; }

void SetPlayerForce(u32 player, u32 force) {
  if (player >= 2) return;
  g_BattleGlobals.forceOfPlayer[player] = force;
  if (g_pForceTable) g_pForceTable->playerForces[player] = g_pForceTable->Get(force);
}

u32 FindPlayerOfForce(u32 force) {
  for (u32 p = 0; p < 2; ++p)
    if (g_BattleGlobals.forceOfPlayer[p] == force) return p;
  return 2;
}

void SetPlayerCharacter(u32 slot, u32 character, bool refresh) {
  if (slot >= kBattlePlayerSlots) return;
  g_BattleGlobals.playerCharacterIds[slot] = character;
  if (refresh) (void)FillForceUnitRecord(&g_BattleGlobals.forceUnitRecords[slot], character);
  if (g_BattleGlobals.gameMode == 0 && slot < 2 && g_BattleRulesServices.story)
    g_BattleRulesServices.story->SetSequenceChara(slot, character);
}

void ApplyPlayerCharacters() {
  SBattleGlobals& g = g_BattleGlobals;
  RefillItemQueue();
  if (g.playerCharacterIds[0] > kBattleCustomChara) g.playerCharacterIds[0] = 0;
  (void)FillForceUnitRecord(&g.forceUnitRecords[0], g.playerCharacterIds[0]);
  if (g.playerCharacterIds[1] <= kBattleCustomChara)
    (void)FillForceUnitRecord(&g.forceUnitRecords[1], g.playerCharacterIds[1]);
  if (g.gameMode == 0 && g_BattleRulesServices.story) {
    g_BattleRulesServices.story->SetSequenceChara(0, g.playerCharacterIds[0]);
    g_BattleRulesServices.story->SetSequenceChara(1, g.playerCharacterIds[1]);
  }
}

u32 ClampCharacterIndex(u32 id) { return id < kBattleCustomChara ? id : kBattleCharaNone; }

void SetBattleResult(u32 code) {
  g_BattleGlobals.flags |= eBF_DECIDED;
  g_BattleGlobals.result = code;
}

void SetBattleRequestId(u32 id) {
  if (id > kBattleRequestNone) return;
  g_BattleGlobals.requestId = id;
  RaiseSessionRequest();
}

void SetBattleRequestByKey(u32 key) {
  g_BattleGlobals.requestId = g_GalleryTable.FindType1(key);
  RaiseSessionRequest();
}

u32 GetScenarioEntryByte(u32 n) {
  const S_SCENARIO_RECORD* record = g_ScenarioTable.GetRecord(g_BattleGlobals.scenarioId);
  return record && n < std::size(record->entryBytes) ? record->entryBytes[n] : 0;
}

u32 GetScenarioSideOfArmy(u32 army) {
  const u8* record = ScenarioBytes();
  if (!record) return 1;
  for (u32 i = 0; i < 5; ++i)
    if (record[48 + i] == army) return 0;
  return 1;
}

u32 GetScenarioPersonId() {
  const u8* record = ScenarioBytes();
  return record ? ScenarioU16(record, 28) : kOfficerPersonNone;
}

bool IsExplorationTimed(u32 scenarioId) {
  return g_BattleGlobals.gameMode == 3 && (scenarioId < 225 || scenarioId > 252);
}

u32 GetScenarioBattleLength(u32 scenarioId) {
  const SBattleGlobals& g = g_BattleGlobals;
  if (g.gameMode == 0) return 6;
  if (IsExplorationTimed(scenarioId)) {
    const SBattleRulesServices& s = g_BattleRulesServices;
    return s.progress ? s.progress->ExplorationMinutes() : 0;
  }
  const S_SCENARIO_RECORD* record = g_ScenarioTable.GetRecord(scenarioId);
  return record ? reinterpret_cast<const u8*>(record)[44] : 0;
}

void GetScenarioGaugeThresholds(u32* first, u32* second) {
  const u8* record = ScenarioBytes();
  *first = record ? ScenarioU16(record, 22) : 0;
  *second = record ? ScenarioU16(record, 24) : 0;
}

i32 GetPlayingBgmGroup() {
  const i32 track = g_BattleRulesServices.sound ? g_BattleRulesServices.sound->PlayingMusicTrack() : -1;
  return track < 0 ? -1 : track / 10;
}

void AddSideKillCount(u32 side, u32 n) {
  assert(side < 2);
  SBattleGlobals& g = g_BattleGlobals;
  const u32 old = g.sideTally[side];
  g.sideTally[side] = static_cast<u32>(std::min<u64>(u64{old} + n, 9999));
  const u64 remainder = u64{g.tallyRemainder[side]} + n;
  g.sideEvents[side].words[0] += static_cast<u32>(remainder / 50);
  g.tallyRemainder[side] = static_cast<u32>(remainder % 50);
  g.sideEvents[side].words[1] += g.sideTally[side] / 1000 - old / 1000;
}

void AddSideCountA(u32 side, u32 n) {
  assert(side < 2);
  SBattleGlobals& g = g_BattleGlobals;
  const u32 old = g.sideCountA[side];
  g.sideCountA[side] = static_cast<u32>(std::min<u64>(u64{old} + n, 255));
  g.sideEvents[side].words[2] += g.sideCountA[side] - old;
}

void AddSideCountB(u32 side, u32 n) {
  assert(side < 2);
  SBattleGlobals& g = g_BattleGlobals;
  const u32 old = g.sideCountB[side];
  g.sideCountB[side] = static_cast<u32>(std::min<u64>(u64{old} + n, 255));
  g.sideEvents[side].words[3] += g.sideCountB[side] - old;
}

void AddSideCountC(u32 side, u32 n) {
  assert(side < 2);
  SBattleGlobals& g = g_BattleGlobals;
  const u32 old = g.sideCountC[side];
  g.sideCountC[side] = static_cast<u32>(std::min<u64>(u64{old} + n, 1000));
  if (g.sideCountC[side] != old) ++g.sideGains[side].bonusCounter;
}

void AddRewardTotal(u32 n) {
  g_BattleGlobals.rewardTotal = static_cast<u32>(std::min<u64>(u64{g_BattleGlobals.rewardTotal} + n, 999999));
}

u32 GetSideGauge(u32 side) {
  assert(side < 2);
  return std::clamp<u32>(g_BattleGlobals.sideGauge[side], 1, 1000);
}

u32 GetSideGaugeLevel(u32 side) {
  assert(side < 2);
  return GaugeLevelOf(g_BattleGlobals.sideGauge[side]);
}

f32 GetDifficultyFactor(u32 side) {
  static constexpr f32 kFactors[2][4] = {{0.8f, 1.0f, 1.0f, 1.0f}, {1.2f, 1.0f, 1.0f, 0.9f}};
  return kFactors[side != 0][std::min<u32>(g_BattleGlobals.difficulty, 3)];
}

u32 GetBattleTimePeriod() {
  const f32 clock = g_BattleGlobals.clock;
  const u32 period = SaturateToInt<u32>(clock / 7200.0f);
  return std::min<u32>(period, 11);
}
