// The menu screens' roles (g_MenuServices).
#include "game/session/adapters/menu.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>

#include "game/session/adapters/hud.h"
#include "game/session/adapters/model_preview.h"
#include "game/session/adapters/portrait_scene.h"
#include "game/session/flow_state_manager.h"
#include "game/session/sequence_queue.h"
#include "game/session/shell_data.h"
#include "game/session/shell_services.h"
#include "engine/core/not_built.h"
#include "game/ai/ai_command.h"
#include "game/audio/bgm_player.h"
#include "game/audio/sound_system.h"
#include "game/audio/voice_player.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_frame.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_load.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_start_copies.h"
#include "game/battle/rules/battle_text.h"
#include "game/battle/rules/force_control.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/objective_table.h"
#include "game/battle/rules/person_portraits.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/rules/stage_result.h"
#include "game/data/campaign_services.h"
#include "game/data/game_data_files.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/war_records.h"
#include "game/hud/hud_services.h"
#include "game/hud/map/battle_sub_hud.h"
#include "game/menu/menu_battle.h"
#include "game/menu/menu_battle_results.h"
#include "game/stage/area_map.h"
#include "game/stage/stage_map.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/troop_record.h"
#include "game/battle/character.h"
#include "game/battle/chara_sound.h"
#include "game/menu/player_chara_record.h"
#include "game/render/map_renderer.h"
#include "game/render/scene_root.h"
#include "game/render/orbit_camera.h"
#include "game/stage/route_grid.h"

namespace adapters {

namespace {
// The menus read the battle state's unit records as player chara records.
static_assert(sizeof(CPlayerCharaRecord) == sizeof(SForceUnitRecord));
static_assert(offsetof(CPlayerCharaRecord, weapon) == offsetof(SForceUnitRecord, weapon) &&
              offsetof(CPlayerCharaRecord, mountKind) == offsetof(SForceUnitRecord, mountKind) &&
              offsetof(CPlayerCharaRecord, attributes) == offsetof(SForceUnitRecord, attributes) &&
              offsetof(CPlayerCharaRecord, attributeCount) == offsetof(SForceUnitRecord, attributeCount));
constexpr u32 kOwnSlotRecordBit = 16;
// The menus read the notice history's records as log entries.
static_assert(sizeof(SMenuLogEntry) == sizeof(SBattleNotice) && kMenuLogEntries == kNoticeHistorySize);
static_assert(offsetof(SMenuLogEntry, text) == offsetof(SBattleNotice, text) &&
              offsetof(SMenuLogEntry, points) == offsetof(SBattleNotice, markers) &&
              offsetof(SMenuLogEntry, markerKinds) == offsetof(SBattleNotice, icons) &&
              offsetof(SMenuLogEntry, markerValues) == offsetof(SBattleNotice, refIds));  // of the battle world's flag word

const CPlayerCharaRecord* SlotRecord(u32 slot) {
  if (slot >= kBattlePlayerSlots) return nullptr;
  return reinterpret_cast<const CPlayerCharaRecord*>(&g_BattleGlobals.forceUnitRecords[slot]);
}

// The player slots over the battle state: its game mode, slot charas, pad
// map (the battle world's, 0 and 1 without a world), player count and unit
// records, which SyncPlayerCharaRecord refills from the roster.
class CMenuPlayerSlots final : public IMenuPlayerSlots {
 public:
  u32 GameModeWord() override { return g_BattleGlobals.gameMode; }
  u32 PlayerSlotChara(u32 slot) override {
    return slot < kBattlePlayerSlots ? g_BattleGlobals.playerCharacterIds[slot] : kBattleCharaNone;
  }
  u32 PlayerSlotOfPad(u32 entry) override {
    if (entry >= 2) return ~0u;
    return g_pBattleWorld ? GetPlayerSlotOfIndex(entry) : entry;
  }
  u32 PlayerSlotCount() override { return g_BattleGlobals.playerCount; }
  const CPlayerCharaRecord* PlayerCharaRecord(u32 slot) override { return SlotRecord(slot); }
  bool CopyPlayerCharaRecord(u32 slot, CPlayerCharaRecord* out) override {
    const CPlayerCharaRecord* record = SlotRecord(slot);
    if (!record || !out) return false;
    std::memcpy(static_cast<void*>(out), record, sizeof *out);
    return true;
  }
  void SyncPlayerCharaRecord(u32 slot, u32 chara) override {
    if (slot < kBattlePlayerSlots) (void)FillForceUnitRecord(&g_BattleGlobals.forceUnitRecords[slot], chara);
  }
  bool OwnSlotRecordOnly() override { return g_pBattleWorld && (g_pBattleWorld->m_flags & kOwnSlotRecordBit) != 0; }
  // The moves chart's seen levels, in the record's growth copy.
  void MarkPlayerCharaFlag(u32 slot, u32 bit) override {
    constexpr u32 kFlagArea = 462, kFlagBits = 48;
    if (slot >= kBattlePlayerSlots || bit >= kFlagBits) return;
    auto* record = reinterpret_cast<CPlayerCharaRecord*>(&g_BattleGlobals.forceUnitRecords[slot]);
    record->growth[kFlagArea + bit / 8] |= static_cast<u8>(1u << (bit % 8));
  }
  // The battle item sets page writes its battle-start copy too while a battle runs.
  void WriteBattleItemSetCopy(u32 set, u32 place, u32 id) override {
    if (!g_pBattleWorld || set >= kBattleItemSetCount || place >= kBattleItemSetPlaces) return;
    WriteBattleStartRosterByte(offsetof(CRosterData, m_battleItemSets) + kBattleItemSetPlaces * set + place,
                               static_cast<u8>(id));
  }
  void WriteChosenItemSetCopy(u32 set) override {
    if (g_pBattleWorld && set < kBattleItemSetCount)
      WriteBattleStartRosterByte(offsetof(CRosterData, m_battleItemSet), static_cast<u8>(set));
  }
};
CMenuPlayerSlots g_menuPlayerSlots;
// ---- the field menus' battle ----------------------------------------------------------------------
// The running battle for the field menus: the officer table (flag bytes,
// rank, side, troop kind, the first troop's flags and stored positions), the
// battle event system's objectives as the goal list (state, officers, large
// stage points), the battle text manager's names, the war progress (live
// record and battle-start copy), force 1's leader troop, the pick-ups and
// gathered materials, and the stage map's large points.
class CMenuBattleAdapter final : public IMenuBattle {
  static constexpr u64 kCharaLedTroop = u64{1} << 21;

 public:
  bool GetOfficer(u32 n, SMenuOfficer* out) override {
    const COfficer* o = g_pOfficerTable ? g_pOfficerTable->Get(n) : nullptr;
    if (!o || !out) return false;
    *out = SMenuOfficer{};
    std::memcpy(out->flagBytes, &o->state, sizeof o->state);
    out->flagBytes[8] = static_cast<u8>(o->moreState);
    out->rank = static_cast<i32>(o->rank);
    out->side = static_cast<i32>(o->side);
    out->type = static_cast<i32>(o->troopKind);
    if (const CTroop* troop = o->firstTroop) {
      out->hasTroop = 1;
      out->troopFlags = troop->flags;
      out->positions[0][0] = troop->storedX;
      out->positions[0][1] = troop->storedZ;
      out->positions[1][0] = troop->liveX;
      out->positions[1][1] = troop->liveZ;
      // The leader's two counters are the troop's life on the officer list.
      out->maxLife = static_cast<i32>(troop->leaderMaxLife);
      out->life = static_cast<i32>(troop->leaderLife);
      const SCharaStats* stats = troop->firstCommand ? troop->firstCommand->GetCharacterStats() : nullptr;
      if ((troop->flags & kCharaLedTroop) && stats) {
        out->charaLife = 1;
        out->maxLife = stats->maxLife;
        out->life = stats->life;
      }
    }
    out->tagged = TestFlagBitOrAny(o, 22) ? 1 : 0;
    FillCommandFields(*o, out);
    return true;
  }
  void GetOfficerName(u32 n, char* out, u32 size) override {
    if (!size) return;
    out[0] = '\0';
    if (GetBattleOfficer(n)) CBattleTextManager::GetOfficerName({out, size}, n, false, true, true);
  }
  void GetSideName(i32 side, char* out, u32 size) override {
    if (!size) return;
    out[0] = '\0';
    if (g_pBattleTextManager && side >= 0) CBattleTextManager::GetSideName({out, size}, static_cast<u32>(side), false, false);
  }
  bool HasEventSystem() override { return GetBattleEventSystem() != nullptr; }
  u32 GetGoalCount() override { return Objectives() ? kObjectiveCount : 0; }
  bool GetGoal(u32 n, SMenuGoal* out) override {
    const CObjectiveTable* table = Objectives();
    const SObjective* o = table ? table->Get(n) : nullptr;
    if (!o || !out) return false;
    out->state = o->state;
    std::memcpy(out->officers, o->officers, sizeof out->officers);
    std::memcpy(out->points, o->largePoints, sizeof out->points);
    return true;
  }
  bool HasTextManager() override { return g_pBattleTextManager != nullptr; }
  // The text manager's objective and goal texts are not built: nothing to print.
  bool GetObjectiveText(char* out, u32 size, u32) override { return Empty(out, size); }
  bool GetGoalText(char* out, u32 size, u32) override { return Empty(out, size); }
  const u8* GetFieldWarProgress(u32 war) override {
    const S_WAR_PROGRESS* progress = g_pBattleMain ? g_WarRecordData.GetWar(war) : nullptr;
    return progress ? progress->subSlots : nullptr;
  }
  const u8* GetSavedWarProgress(u32 war) override {
    if (!g_pBattleMain || war >= CWarRecordData::kWarCount) return nullptr;
    return GetBattleStartCopyBytes(eBSC_WAR) + offsetof(CWarRecordData, m_wars) + sizeof(S_WAR_PROGRESS) * war;
  }
  // The field's flag word is the battle flag word's low half (bit 2 two
  // local views, bit 3 online, bits 12 and 13 the exploration's leave and
  // give-up); its current-player word is the online battle's local player.
  u32 GetFieldFlagWord() override { return static_cast<u32>(g_BattleGlobals.flags); }
  u32 GetCurrentPlayerWord() override { return g_BattleGlobals.localPlayer; }
  bool GetForceObjectFlags(u32 force, u8* firstFlagByte) override {
    const CForce* f = g_pForceTable ? g_pForceTable->Get(force) : nullptr;
    if (!f || !f->leaderTroop || !firstFlagByte) return false;
    *firstFlagByte = static_cast<u8>(f->leaderTroop->flags);
    return true;
  }
  bool HasBattleRewardCounts() override { return g_pForceTable && HasPickups(g_pForceTable); }
  bool HasGatheredMaterials() override { return g_pBattleMain && HasNewAcquisitions(); }
  bool GetStagePoint(u32 point, f32 out[2]) override {
    const CStageMap* map = g_pBattleMain ? g_pBattleMain->m_stageMap : nullptr;
    if (!map || !map->IsPointValid(point)) return false;
    const StagePoint& p = *map->GetPoint(point);
    if (g_BattleGlobals.gameMode == 3) return ConvertAreaMapToWorld(p.centreX, p.centreZ, &out[0], &out[1]) >= 0;
    out[0] = p.centreX;
    out[1] = p.centreZ;
    return true;
  }
  void GetStagePointName(u32 point, char* out, u32 size) override {
    if (!size) return;
    out[0] = '\0';
    CBattleTextManager::GetLargePointName({out, size}, point, 0);
  }
  // The battle's notice history is the message log the menus show.
  bool HasMessageLog() override { return GetNoticeHistoryRecord(0) != nullptr; }
  bool GetLogEntry(u32 slot, SMenuLogEntry* out) override {
    const SBattleNotice* notice = slot < kMenuLogEntries ? GetNoticeHistoryRecord(slot) : nullptr;
    if (!notice || !out) return false;
    std::memcpy(static_cast<void*>(out), notice, sizeof *out);
    return true;
  }
  u32 GetLogWriteIndex() override { return GetNoticeHistoryWriteIndex(); }
  const SUiSpriteRecord* GetPersonIcon(u32 person, u32) override {
    return PersonImageSprite(GetPersonIconImage(person));
  }
  // A person has one portrait image; the side's variant selects no other.
  const SUiSpriteRecord* GetPersonPortrait(u32 person, u32) override {
    return PersonImageSprite(::GetPersonPortrait(person));
  }

  // The battle's objective slots are the goal display table: a slot's
  // objective id is the goal's index, its title and text the objective
  // message's title and main line, its icon byte the display flag.
  bool GetGoalDisplay(u32 goal, SMenuGoalDisplay* out) override {
    static_assert(sizeof out->title == sizeof g_BattleGlobals.objectiveTitle[0] &&
                  sizeof out->detail == sizeof g_BattleGlobals.objectiveText[0]);
    if (!out || goal == kGoalSlotFree) return false;
    for (u32 s = 0; s < kBattleObjectiveSlots; ++s) {
      if (g_BattleGlobals.objectiveId[s] != goal) continue;
      CopyTerminated(out->title, g_BattleGlobals.objectiveTitle[s]);
      CopyTerminated(out->detail, g_BattleGlobals.objectiveText[s]);
      out->flag = g_BattleGlobals.objectiveIcon[s];
      return true;
    }
    return false;
  }

  // ---- the field command page: the force table's orders and target cells,
  // the leaders' move goals and targets, the stage's route grid
  bool GetForce(u32 n, SMenuForce* out) override {
    const CForce* f = g_pForceTable ? g_pForceTable->Get(n) : nullptr;
    if (!f || !out) return false;
    out->order = f->order;
    out->leader = OfficerIndex(f->leader);
    const orgl::S_FLOAT_VECTOR4 at = GetForcePosition(f);
    out->position[0] = at.x;
    out->position[1] = at.z;
    return true;
  }
  // The page's orders are the record's: 0 none, 1 go to the target cell,
  // 2 go for the other player's leader, 3-5 held orders shown as 0.
  void SetForceOrder(u32 n, u32 order) override {
    if (CForce* f = g_pForceTable ? g_pForceTable->Get(n) : nullptr) ::SetForceOrder(g_pForceTable, f, order);
  }
  void SetForceTargetCell(u32 n, i32 column, i32 row) override {
    CForce* f = g_pForceTable ? g_pForceTable->Get(n) : nullptr;
    if (!f) return;
    f->orderValue = column;
    if (column >= 0) f->orderValue2 = row;
  }
  void SetOfficerTarget(u32 n, i32 target) override {
    COfficer* o = Officer(n);
    if (!o) return;
    COfficer* t = target >= 0 ? Officer(static_cast<u32>(target)) : nullptr;
    if (t) ::SetOfficerTarget(o, t, true);
    else ClearOfficerTarget(o);
  }
  void SetOfficerMoveGoal(u32 n, const f32 goal[2]) override {
    if (COfficer* o = Officer(n)) {
      o->destX = goal[0];
      o->destZ = goal[1];
    }
  }
  void SetOfficerMoveGoalX(u32 n, f32 x) override {
    if (COfficer* o = Officer(n)) o->destX = x;
  }
  void SetOfficerMoveWords(u32 n, u32 mode, u32 second) override {
    COfficer* o = Officer(n);
    if (!o) return;
    SetOfficerMoveMode(o, mode);
    o->moveWord2 = second;
  }
  // The route-dirty bit is state byte 2 bit 6 (eOS_ADVANCING).
  void SetOfficerRouteDirty(u32 n, bool dirty) override {
    COfficer* o = Officer(n);
    if (!o) return;
    if (dirty) o->SetState(eOS_ADVANCING);
    else o->ClearState(eOS_ADVANCING);
  }
  void RaiseOfficerUpdateFlag(u32 n) override {
    if (COfficer* o = Officer(n)) o->dirty = 1;
  }
  bool GetRouteCell(i32 x, i32 z, SMenuRouteCell* out) override {
    const CRouteGrid* grid = RouteGrid();
    const RouteCell* cell = grid ? grid->GetCell(x, z) : nullptr;
    if (!cell || !out) return false;
    out->column = cell->X() + 1;
    out->row = cell->Y() + 1;
    out->walkable = cell->walkable != 0 ? 1 : 0;
    out->fort = (cell->flags & kCellFlagArea) != 0 ? 1 : 0;
    return true;
  }
  void StopRouteTableBuild() override {
    if (CStageMap* map = g_pBattleMain ? g_pBattleMain->m_stageMap : nullptr) map->StopRouteTableBuild();
  }
  u32 PlayGroupVoice(u32 group, u32 index, u32 variant, f32 pitch) override {
    if (group == kVoiceSetNone) return 0;
    u32 handle = 0;
    PlayGroupSe(group, index, variant, pitch, &handle);
    return handle;
  }
  bool IsVoicePlaying(u32 handle) override { return handle != 0 && IsSePlaying(handle); }

 private:
  static const CObjectiveTable* Objectives() {
    CBattleEventSystem* events = GetBattleEventSystem();
    return events ? events->GetObjectiveTable() : nullptr;
  }
  static constexpr u32 kGoalSlotFree = 0xFFFFFFFFu;
  template <u64 N>
  static void CopyTerminated(char (&out)[N], const char (&in)[N]) {
    std::memcpy(out, in, N - 1);
    out[N - 1] = '\0';
  }
  static COfficer* Officer(u32 n) { return g_pOfficerTable ? g_pOfficerTable->Get(n) : nullptr; }
  static i32 OfficerIndex(const COfficer* o) {
    const u32 n = o && g_pOfficerTable ? g_pOfficerTable->IndexOf(o) : ~0u;
    return n < kOfficerCount ? static_cast<i32>(n) : -1;
  }
  static CRouteGrid* RouteGrid() {
    const CStageMap* map = g_pBattleMain ? g_pBattleMain->m_stageMap : nullptr;
    return map ? map->GetRouteGrid() : nullptr;
  }
  // What the field command page reads of an officer as a leader or target.
  // The voice group is the force leader's character's; no pitch byte is kept
  // (0, the group's own pitch).
  static void FillCommandFields(const COfficer& o, SMenuOfficer* out) {
    const i32 target = OfficerIndex(o.target);
    out->hasTarget = target >= 0 ? 1 : 0;
    out->targetOfficer = target >= 0 ? static_cast<u32>(target) : 0;
    out->moveGoal[0] = o.destX;
    out->moveGoal[1] = o.destZ;
    out->stateWord = o.tagBits2;
    out->voiceGroup = kVoiceSetNone;
    const CForce* force = g_pForceTable ? g_pForceTable->Get(o.forceIndex) : nullptr;
    if (force && force->leader == &o && force->character) out->voiceGroup = force->character->m_voiceSet;
    const CTroop* t = o.firstTroop;
    if (!t) return;
    out->position[0] = t->IsSpawned() ? t->liveX : t->storedX;
    out->position[1] = t->IsSpawned() ? t->liveZ : t->storedZ;
    out->gridCell[0] = static_cast<i32>(t->routeCell[0]) + 1;
    out->gridCell[1] = static_cast<i32>(t->routeCell[1]) + 1;
    out->leaderTroopOnField = IsLeaderTroopOnField(t) ? 1 : 0;
    const CStageMap* map = g_pBattleMain ? g_pBattleMain->m_stageMap : nullptr;
    if (map && out->leaderTroopOnField) out->stagePointLevel = map->GetStagePointState(1, GetTroopOfficerSlot(t), nullptr);
  }
  static bool Empty(char* out, u32 size) {
    if (size) out[0] = '\0';
    return false;
  }
};

// The battle's map (CBattleSubHud) for the field menus: compact is its
// normal mode, full its large mode; list A its growing pings, list B its
// shrinking pings; the icon flag of (bit, index) is whether coarse cell
// (bit, index) belongs to the current map (every cell of a map without a
// record). The HUD state object is the
// event HUD state: its 8 id pairs are the label entries, its flag word the
// route word (bit 2, raised by the leader switch too, redraws the routes).
class CMenuBattleMapAdapter final : public IMenuBattleMap {
  static constexpr i32 kMapRows = 12;

 public:
  explicit CMenuBattleMapAdapter(CBattleSubHud* map) : m_map(map) {}
  void SetCompactMode() override { m_map->EnterNormalMode(); }
  void SetFullMode() override { m_map->EnterLargeMode(); }
  void SetViewRect(const f32 rect[4]) override { m_map->SetMapRect(rect); }
  // The field's contents load in the background under the menus, setting
  // up the stage map the battle map reads: it waits for them.
  void Update(f32 seconds) override {
    if (!IsBattleJobPending()) m_map->Update(seconds);
  }
  void Draw(u32 flag) override {
    if (!IsBattleJobPending()) m_map->Draw(flag);
  }
  void WorldToScreen(f32 out[2], const f32 world[2]) override { m_map->ProjectToMap(world[0], world[1], out); }
  bool TestIconFlag(u8 bit, i32 index) override {
    if (index < 0 || index >= kMapRows) return false;
    // A map the game data's map table has no record of holds every cell.
    SHudMapRecord record;
    IHudMapData* data = g_HudServices.mapData;
    if (!data || !data->GetMapRecord(m_map->GetCurrentMapId(), &record)) return true;
    return m_map->IsMapCellShown(bit, static_cast<u32>(index));
  }
  bool AddMarkerA(const f32 position[2], u32) override {
    const u32 before = m_map->page.growingPingCount;
    m_map->AddGrowingPing(position[0], position[1]);
    return m_map->page.growingPingCount != before;
  }
  bool AddMarkerB(const f32 position[2], u32) override {
    const u32 before = m_map->page.shrinkingPingCount;
    m_map->AddShrinkingPing(position[0], position[1]);
    return m_map->page.shrinkingPingCount != before;
  }
  bool AddHudPageEntry(const f32 position[2], i32 kind, u32 value) override {
    const u32 before = m_map->page.markerCount;
    m_map->AddPageEntry(position[0], position[1], static_cast<u32>(kind), value);
    return m_map->page.markerCount != before;
  }
  void SetRoutePreview(const f32 goal[2], const f32 start[2], u32 slot) override {
    m_map->SetForceRoute(goal, start, slot);
  }
  u32 GetMapIndex() override { return m_map->GetCurrentMapId(); }
  void GetDrawOffset(f32 out[2]) override {
    out[0] = m_map->offsetX;
    out[1] = m_map->viewOffsetY;
  }
  void GetLabelEntries(u32 (&out)[kMenuMapLabels]) override {
    static_assert(kMenuMapLabels == kHudIdPairCount);
    for (u32 k = 0; k < kMenuMapLabels; ++k) {
      const SHudIdPair pair = g_pBattleEventHudState ? g_pBattleEventHudState->Data().idPairs[k] : SHudIdPair{};
      out[k] = PackMapLabel(pair.id, pair.extra);
    }
  }
  u32 GetRouteWord() override { return g_pBattleEventHudState ? g_pBattleEventHudState->Data().hudFlags : 0; }
  void RaiseRouteWordBits(u32 bits) override {
    if (g_pBattleEventHudState) g_pBattleEventHudState->Data().hudFlags |= bits;
  }
  CBattleSubHud* Map() const { return m_map; }
  void Rebind(CBattleSubHud* map) { m_map = map; }

 private:
  CBattleSubHud* m_map;
};

CMenuBattleAdapter g_menuBattle;
CMenuBattleMapAdapter g_menuBattleMap{nullptr};

// The battle result screen over the stage-result state of the battle rules
// and the battle's objective slots.
class CMenuBattleResults final : public IMenuBattleResults {
 public:
  u32 ScenarioMissionCount() override { return CountMissions(g_BattleGlobals); }
  bool ObtainedSkills() override { return g_pForceTable && HasPickups(g_pForceTable); }
  bool MaterialGained() override { return HasNewAcquisitions(); }
  SMenuGradeResult GradeResult() override {
    const SStageResultState& stage = GetStageResultState();
    SMenuGradeResult r;
    for (u32 k = 0; k < kStageCriteria; ++k) {
      r.rows[k].kind = static_cast<u16>(GetStageCriterionKind(k));
      r.rows[k].value = stage.criteria[k].value;
      r.rows[k].value2 = stage.criteria[k].value2;
      r.rows[k].rank = stage.criteria[k].grade;
    }
    r.grade = stage.grade;
    r.bonus = stage.gradeReward;
    return r;
  }
  void AddGradeBonus() override { CollectGradeReward(); }
  // A best grade counts the won wars stored with grade 0, the stage's own
  // among them: achievements 5 (one) and 6 (ten), never in a locked chapter.
  void CountBestGradeAchievements(i32 stage, u32 grade) override {
    if (grade != 0 || stage < 0 || static_cast<u32>(stage) >= CWarRecordData::kWarCount) return;
    CheckWarResultAchievements(static_cast<u32>(stage), 0);
  }
  void MissionTables(SMenuMissionTables& out) override { FillMissionTables(g_BattleGlobals, out); }
  u32 RewardTotal() override { return g_WarRecordData.m_warCounter; }
  bool RewardBoosted(u32 slot) override { return IsStageRewardBoosted(slot); }
  void AddStageReward(u32 slot) override { CollectItemReward(slot); }
  u32 PlayerCharacter(u32 slot) override {
    return slot < 2 ? GetStageResultState().characters[slot] : 70u;  // 70: none
  }
  bool GrowthRecord(u32 position, CCharaGrowth& out) override {
    if (position >= kBattlePlayerSlots) return false;
    std::memcpy(&out, g_BattleGlobals.forceUnitRecords[position].growth, sizeof out);
    return out.m_charaId < 70;  // the custom chara (69) too
  }
  bool RosterRecordBefore(u32 chara, CCharaGrowth& out) override {
    const u8* roster = GetBattleStartCopyBytes(eBSC_ROSTER);
    if (!roster || chara >= kRosterCharaCount) return false;
    std::memcpy(&out, roster + offsetof(CRosterData, m_growth) + sizeof(CCharaGrowth) * chara, sizeof out);
    return true;
  }
  u32 ObtainedSkillList(SMenuObtainedSkill (&out)[kObtainedSkills]) override {
    if (!g_pForceTable) return 0;
    const u32 count = std::min<u32>(g_pForceTable->rewardCount, std::min<u32>(kForceSkillRewards, kObtainedSkills));
    for (u32 i = 0; i < count; ++i) {
      const i32 id = g_pForceTable->skillIds[i];
      out[i].skill = id >= 0 ? static_cast<u32>(id) : 50u;  // 50: no skill
      out[i].level = g_pForceTable->skillLevels[i];
    }
    return count;
  }
  bool ExtraSkill(SMenuObtainedSkill& out) override {
    if (g_BattleGlobals.gameMode != 3 || !g_pForceTable || g_pForceTable->fieldSkillFlag == 0) return false;
    return GetExplorationRewardSkill(&out.skill, &out.level);
  }
  u32 MoneyGain() override { return g_BattleGlobals.rewardTotal; }
  u32 SkillCompensation() override { return g_BattleGlobals.saleTotal; }
  i32 StartGoalLevel(u32 row, u32 goal) override { return GetBattleStartGoalLevel(row, goal); }
  u32 ResultCode() override { return g_BattleGlobals.result; }
};

}  // namespace

u32 CountMissions(const SBattleGlobals& battle) {
  u32 count = 0;
  for (u32 id : battle.objectiveId) count += id < SMenuMissionTables::kSlots;
  return count;
}

void FillMissionTables(const SBattleGlobals& battle, SMenuMissionTables& out) {
  static_assert(kBattleObjectiveSlots == SMenuMissionTables::kSlots);
  static_assert(sizeof out.slots[0].title == sizeof battle.objectiveTitle[0] &&
                sizeof out.slots[0].description == sizeof battle.objectiveText[0]);
  static_assert(1 + SMenuMission::kCharaWords == sizeof battle.objectiveRecord[0] / sizeof(u32));
  out = SMenuMissionTables{};
  for (u32 s = 0; s < kBattleObjectiveSlots; ++s) {
    const u32 id = battle.objectiveId[s];
    SMenuMission& m = out.slots[s];
    if (id >= SMenuMissionTables::kSlots) {
      m.number = SMenuMissionTables::kSlots;  // found by no number
      continue;
    }
    out.count = std::max(out.count, id + 1);
    m.number = id;
    m.state = battle.objectiveState[s];
    m.kind = 0;
    m.listingClass = -1;
    m.charaKind = battle.objectiveRecord[s][0];
    std::copy(battle.objectiveRecord[s] + 1, battle.objectiveRecord[s] + 1 + SMenuMission::kCharaWords, m.charas);
    std::memcpy(m.title, battle.objectiveTitle[s], sizeof m.title - 1);
    std::memcpy(m.description, battle.objectiveText[s], sizeof m.description - 1);
  }
}

namespace {

class CMenuRunningBattle final : public IMenuRunningBattle {
 public:
  IMenuBattle* Battle() override { return g_pOfficerTable ? &g_menuBattle : nullptr; }
  IMenuBattleMap* BattleMap() override {
    CBattleSubHud* map = GetBattleSubHud();
    if (!map) return nullptr;
    g_menuBattleMap.Rebind(map);
    return &g_menuBattleMap;
  }
  i32 CurrentWarIndex() override { return GetStageResultState().war; }
  // The material list page: the counts the roster had when the battle
  // began, and the battle's points and reward counter.
  bool MaterialSnapshot(u16 (&out)[130]) override {
    const u8* roster = GetBattleStartCopyBytes(eBSC_ROSTER);
    if (!roster) return false;
    std::memcpy(out, roster + offsetof(CRosterData, m_materialStock), sizeof out);
    return true;
  }
  u32 BattlePointsGained() override { return g_BattleGlobals.bonusTotal; }
  u32 BattleRewardCounter() override { return g_BattleGlobals.rewardTotal; }
  IMenuBattleResults* BattleResults() override {
    static CMenuBattleResults results;
    return &results;
  }
  u32 HudMapPins(u32 (&)[8]) override {
    NotBuilt(EStandIn::kMenuHudMapPins);
    return 0;
  }
};
CMenuRunningBattle g_menuRunningBattle;

// The war record page's scenario events go into a battle event system of
// its own while it shows a war: made at its first load (the main heap, the
// file heap for files, the battle's capacities 128, 10 and 64) and
// destroyed when the page releases the lists or a load fails. Nothing is
// loaded into a battle's own system.
constexpr u32 kWarEventGameMode = 1;  // war scenarios' event data is the war battles'
bool g_warEventSystemOwned = false;

void ReleaseWarEvents() {
  if (!g_warEventSystemOwned) return;
  CBattleEventSystem::Destroy();
  g_warEventSystemOwned = false;
}

bool LoadWarEvents(const u8* data, u32 size) {
  // A load that fails leaves no data of an earlier war behind.
  if (!data || size == 0) {
    ReleaseWarEvents();
    return false;
  }
  if (!g_warEventSystemOwned) {
    if (GetBattleEventSystem()) return false;
    orgl::IMemoryAllocator* main = GetGameDataMainHeap();
    IGameDataFileSource* source = GetGameDataFileSource();
    orgl::IMemoryAllocator* files = source ? source->GetFileHeap() : nullptr;
    if (!main || !files || !CBattleEventSystem::Create(main, main, files, SEventSystemParams{128, 10, 64}))
      return false;
    g_warEventSystemOwned = true;
  }
  CBattleEventSystem* system = GetBattleEventSystem();
  const std::span<const u8> file(data, size);
  if (system->SetUp({&file, 1}, kWarEventGameMode)) return true;
  ReleaseWarEvents();
  return false;
}

class CMenuSound final : public IMenuSound {
 public:
  void StopVoice(u32 channel, u32 fadeMs, u32 flush) override {
    if (g_pVoicePlayer) g_pVoicePlayer->Stop(channel, fadeMs, flush != 0);
  }
  bool RequestVoice(i32 id) override { return g_pVoicePlayer && g_pVoicePlayer->RequestVoice(0, id); }
  void StartVoice() override { StartRequestedVoice(0); }
  bool IsVoiceBusy() override { return ::IsVoiceBusy(); }
  // The music pages play through the music player; its playing section
  // holds the track x 10 + the variant.
  void PlayBgm(u32 track, u32 second, bool fromStart) override { ::PlayBgm(track, second, fromStart); }
  void StopBgm(u32 frames) override { ::StopBgm(frames); }
  i32 PlayingBgmTrack() override { return GetPlayingBgmGroup(); }
  i32 PlayingBgmSection() override { return g_pBgmPlayer ? g_pBgmPlayer->GetPlayingTrack() : -1; }
  u32 PendingBgmTrack() override { return g_pBgmPlayer ? g_pBgmPlayer->GetPendingTrack() : kBgmNoTrack; }
  void ResetBgmTrackFlags() override {
    if (g_pBgmPlayer) g_pBgmPlayer->ForgetBattleTracks();
  }
};

class CMenuShell final : public IMenuShell {
 public:
  u32 DecideButtonMask() override { return ::DecideButtonMask; }
  bool IsKeyDown(u32 code) override { return g_ShellServices.input && g_ShellServices.input->IsKeyDown(code); }
  bool AnyKeyDown() override { return g_ShellServices.input && g_ShellServices.input->AnyKeyDown(); }
  u32 KeySlotCode(u32 slot) override { return g_ShellServices.input ? g_ShellServices.input->KeySlotCode(slot) : 0u; }
  // Quit from the title: the application's exit flag, then the game's quit.
  void QuitFromTitle() override {
    if (IShellWindow* window = g_ShellServices.window) window->RequestAppExit();
    RequestQuit();
  }
};

class CMenuScenes final : public IMenuScenes {
 public:
  // The stored shadows setting reaches the scene root (its shadow maps) at once.
  void RefreshSceneRenderSettings(u32) override {
    if (!g_pSceneRoot) return;
    const u32 shadows = g_ShellServices.window ? g_ShellServices.window->ConfigValue(kOptionSettingShadows) : 0;
    (void)::RefreshSceneRenderSettings(g_pSceneRoot, shadows);
  }
  // The custom character's 3-D portrait: built and posed, not drawn yet.
  IMenuPortraitScene* PortraitScene() override { return adapters::PortraitScene(); }
  // The costume screen's chara preview over the scene views, the resource
  // manager and the unit manager.
  IMenuModelPreview* ModelPreview() override { return MenuModelPreview(); }
  const SUiSpriteRecord* CustomCharaPortrait() override {
    NotBuilt(EStandIn::kMenuCustomCharaPortrait);
    return nullptr;
  }
};

class CMenuWarEvents final : public IMenuWarEvents {
 public:
  void ReleaseWarEventLists() override { ReleaseWarEvents(); }
  bool LoadWarEventData(const u8* data, u32 size) override { return LoadWarEvents(data, size); }
  bool ComposeWarGoal(u32, u32, SMenuGoalText*) override {
    NotBuilt(EStandIn::kMenuComposeWarGoal);
    return false;
  }
  u32 WarGoalState(u32) override {
    NotBuilt(EStandIn::kMenuWarGoalState);
    return 0;
  }
  u32 WarGoalKind(u32) override {
    NotBuilt(EStandIn::kMenuWarGoalKind);
    return 0;
  }
};

class CMenuField final : public IMenuField {
 public:
  bool RequestSequenceType15(i32 priority) override { return ::RequestSequenceType15(priority); }
  bool RequestSequenceType4(i32 priority) override { return ::RequestSequenceType4(priority); }
  u32 CafeVisitChara() override { return GetCafeVisitChara(); }
  void SetCafeVisitChara(u32 chara) override { ::SetCafeVisitChara(chara); }
  // The field and exploration menus' leader switch entry.
  void RequestFieldSwitch() override { RequestLeaderSwitch(); }
  bool IsFieldSwitchAllowed() override { return CanSwitchLeader(); }
  u32 PlayerCharacterCount() override { return CountPlayableCharacters(); }
  // The field event manager keeps no character index for the page.
  u32 FieldEventChara() override {
    NotBuilt(EStandIn::kMenuFieldEventChara);
    return 70;  // none
  }
};

CMenuSound g_menuSound;
CMenuShell g_menuShell;
CMenuScenes g_menuScenes;
CMenuWarEvents g_menuWarEvents;
CMenuField g_menuField;

}  // namespace

// The menus' roles of the providers in the build; the war map's is the
// battle session's (the battle entry's icon layer). The custom chara's portrait
// is none outside a battle (null: none drawn).
SMenuServices MenuServices() {
  SMenuServices m{};
  m.sound = &g_menuSound;
  m.shell = &g_menuShell;
  m.scenes = &g_menuScenes;
  m.playerSlots = &g_menuPlayerSlots;
  m.battle = &g_menuRunningBattle;
  m.warEvents = &g_menuWarEvents;
  m.field = &g_menuField;
  return m;
}

}  // namespace adapters
