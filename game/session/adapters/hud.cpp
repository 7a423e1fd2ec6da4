// The battle HUD's roles (g_HudServices).
#include "game/session/adapters/hud.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "game/session/adapters/hud_units.h"
#include "game/session/shell_services.h"
#include "game/session/shell_data.h"
#include "engine/core/back_read.h"
#include "engine/core/not_built.h"
#include "game/ai/ai_command.h"
#include "game/audio/battle_sound_director.h"
#include "game/audio/sound_system.h"
#include "game/audio/voice_player.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_frame.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/event_conditions.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/person_portraits.h"
#include "game/battle/rules/scenario_event_system.h"
#include "game/battle/rules/support_orders.h"
#include "game/battle/rules/unit_effect_set.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/data/campaign_data.h"
#include "game/data/game_data_table.h"
#include "game/data/roster_data.h"
#include "game/battle/rules/item_queue.h"
#include "game/data/names.h"
#include "game/event/event_director_state.h"
#include "game/battle/action_tables.h"
#include "game/battle/character.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/effect/effect_manager.h"
#include "game/battle/player/player_data.h"
#include "game/hud/battle_hud.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/online/net_shared_state.h"
#include "game/hud/hud_player_panel.h"
#include "game/data/progress_data.h"
#include "game/data/item_data.h"
#include "game/data/item_rules.h"
#include "game/data/text_bank.h"
#include "game/online/net_room.h"
#include "game/online/net_session.h"
#include "game/data/mode_records.h"
#include "game/data/progress_queries.h"
#include "game/data/suspend_data.h"
#include "game/data/world_state.h"
#include "game/hud/map/battle_sub_hud.h"
#include "game/hud/map/map_units.h"
#include "game/menu/equip/cafe_screen.h"
#include "game/stage/area_map.h"
#include "game/stage/route_grid.h"
#include "game/stage/stage_map.h"
#include "game/ui/ui_services.h"
#include "platform/saturate.h"

namespace adapters {

namespace {

// The voice player keeps a fade-in of at most 30 s.
constexpr f32 kHudVoiceFadeMaxMs = 30000.0f;

// The help bank's lists the tips read: a tip's text is its topic's (list 0,
// the pop-up titles: tips and pop-ups share their rows and seen bits), the
// alternative texts the bank's third list, by a row's byte 5.
constexpr u32 kTipTextList = 0, kTipAlternativeList = 2;
constexpr u32 kBattleItemNames = 56;  // the pouch's items 0-55, category 1

// The other member of the online session's room (two members: the one that
// is not the local one), copied out terminated (a room's name field may be
// full); null without a room.
const char* OnlinePartnerName() {
  static char name[kNetMemberNameSize + 1];
  const CNetRoom* room = g_NetSession.room;
  if (!room) return nullptr;
  const char* member = room->GetMemberName(room->GetLocalMemberIndex() == 0 ? 1 : 0);
  const size_t length = strnlen(member, kNetMemberNameSize);
  std::memcpy(name, member, length);
  name[length] = 0;
  return name;
}

// The texts the HUD's panels print that the game data places: the battle
// items' names, the tips' texts and alternatives, the online partner's
// name. The rest (the plate, goal, counter and mode-3 formats and titles,
// the call names, the field menu cards' entries) have no bank or list
// (stand_ins.inc: kHudTextsSeam): null, the HUD's defaults.
const char* HudTextOf(u32 which, u32 n) {
  switch (which) {
    case eHT_ITEM_NAME: return n < kBattleItemNames ? g_ItemTable.GetName(kFirstCategory1Id + n) : nullptr;
    case eHT_TIP: return g_HelpTextBank.GetText(kTipTextList, n);
    case eHT_TIP_ALTERNATIVE: return g_HelpTextBank.GetText(kTipAlternativeList, n);
    case eHT_PARTNER_NAME: return OnlinePartnerName();
    default: return nullptr;
  }
}

// The current exploration map: the field's goal row, bounded by the rows
// (it comes from a save); -1 without one.
i32 ExplorationRow() {
  const i32 row = GetCurrentFieldGoalRow();
  return row >= 0 && static_cast<u32>(row) < kGoalRowCount ? row : -1;
}

}  // namespace

bool IsHudFogBitSet(u32 x, u32 y) {
  const i32 row = ExplorationRow();
  return row >= 0 && x < kGridSize && y < kGridSize && !g_ProgressData.IsCellExplored(static_cast<u32>(row), x, y);
}

void ClearHudFogBit(u32 x, u32 y) {
  const i32 row = ExplorationRow();
  if (row >= 0 && x < kGridSize && y < kGridSize) g_ProgressData.SetCellUnexplored(static_cast<u32>(row), x, y, false);
}

namespace {

// What the battle map reads of the battle: the officer and force tables, the
// stage map with its points and route grid (cells, table entries, steps), the
// area map with its rooms, the scenario's sub-map ids, the battle globals'
// sight radius and stage, the current exploration map's fog and the stage's
// site objects with their world-state sites. Each answers "none" while its
// owner does not exist. The map table of the game data, the flow list, the
// point bands, the sensing and sight distances, the loadout, a force's route
// layer and second unit and the officers', troops' and persons' map words
// are not given a place (app/README.md).
class CBattleMapData final : public IHudMapData {
 public:
  u32 GetOfficerCount() override { return g_pOfficerTable ? g_pOfficerTable->GetCount() : 0; }
  const COfficer* GetOfficer(u32 i) override {
    return g_pOfficerTable && i < g_pOfficerTable->GetCount() ? g_pOfficerTable->Get(i) : nullptr;
  }
  // The troop's command list: its leader's command first, while spawned.
  bool GetTroopMember(const CTroop* troop, u32 n, SHudTroopMember* out) override {
    u32 k = 0;
    for (const CAiCommand* c = troop ? troop->firstCommand : nullptr; c && c->troop == troop && k < 256;
         c = c->next, ++k) {
      if (k != n) continue;
      out->flags = c->flags;
      out->hasCharacter = c->character != nullptr;
      const orgl::S_FLOAT_VECTOR4 p = c->GetPosition(), f = c->GetFacing();
      out->x = p.x;
      out->z = p.z;
      out->facingX = f.x;
      out->facingZ = f.z;
      return true;
    }
    return false;
  }
  u32 GetForceCount() override { return g_pForceTable ? kForceCount : 0; }
  const CForce* GetForce(u32 i) override { return g_pForceTable ? g_pForceTable->Get(i) : nullptr; }
  bool GetForcePosition(u32 i, f32* x, f32* z) override {
    const CForce* force = GetForce(i);
    if (!force) return false;
    const orgl::S_FLOAT_VECTOR4 p = ::GetForcePosition(force);
    *x = p.x;
    *z = p.z;
    return true;
  }
  // ---- the stage map
  bool HasStageMap() override { return Stage() != nullptr; }
  u32 GetPointCount() override { return Stage() ? Stage()->GetPointCount() : 0; }
  bool GetPoint(u32 n, SHudStagePoint* out) override {
    const CStageMap* map = Stage();
    const StagePoint* p = map && n < map->GetPointCount() ? map->GetPoint(n) : nullptr;
    if (!p) return false;
    out->active = p->active;
    out->cellX = p->cellX;
    out->cellY = p->cellY;
    out->x = p->centreX;
    out->z = p->centreZ;
    for (u32 k = 0; k < kHudPointOfficers; ++k) out->officers[k] = p->officers[k];
    return true;
  }
  bool GetPointCell(u32 point, u32 n, u8* x, u8* y) override {
    return Stage() && Stage()->GetPointCell(point, n, x, y);
  }
  u32 GetCellPoint(u32 x, u32 y) override { return Stage() ? Stage()->GetCellPointId332(x, y) : kHudNoPoint; }
  u32 GetMapCellMarker(u32 kind, u32 x, u32 y) override {
    return Stage() ? Stage()->GetMapCellMarker(kind, x, y, nullptr) : 0;
  }
  u32 GetStagePointState(u32 kind, u32 point) override {
    return Stage() ? Stage()->GetStagePointState(kind, point, nullptr) : 0;
  }
  // ---- the route grid: the record's cell bytes name the cell in the
  // 32 x 32 point grid; bit 0 of its flags is the enclosed bit.
  bool HasRouteGrid() override { return Grid() != nullptr; }
  void GetRouteGridSize(u32* w, u32* h) override {
    const CRouteGrid* grid = Grid();
    *w = grid ? grid->Width() : 0;
    *h = grid ? grid->Height() : 0;
  }
  bool GetRouteCell(i32 x, i32 y, SHudRouteCell* out) override {
    const CRouteGrid* grid = Grid();
    const RouteCell* cell = grid ? grid->GetCell(x, y) : nullptr;
    if (!cell) return false;
    out->walkable = cell->walkable;
    out->flags = static_cast<u8>(cell->flags);
    out->pointX = cell->X();
    out->pointY = cell->Y();
    return true;
  }
  bool IsRouteGridRebuilding() override { return Grid() && Grid()->IsTableBuildPending(); }
  void GetRouteEntry(i32 fromX, i32 fromY, i32 toX, i32 toY, u32 layer, u32* mask, u32* distance) override {
    const CRouteGrid* grid = Grid();
    RouteLookup lookup{};
    lookup.entry = kRouteEntryUnusable;
    if (grid) grid->LookupEntry(&lookup, grid->GetCell(fromX, fromY), grid->GetCell(toX, toY), layer, false);
    *mask = RouteEntryMask(lookup.entry);
    *distance = RouteEntryDistance(lookup.entry);
  }
  bool StepRouteCell(i32 x, i32 y, u32 direction, i32* outX, i32* outY) override {
    const CRouteGrid* grid = Grid();
    const RouteCell* next = grid ? grid->GetNeighbourCell(grid->GetCell(x, y), direction) : nullptr;
    if (!next) return false;
    *outX = next->X();
    *outY = next->Y();
    return true;
  }
  bool CanRouteStep(i32 x, i32 y, u32 direction, u32 layer) override {
    const CRouteGrid* grid = Grid();
    return grid && grid->IsSlotOpen(grid->GetCell(x, y), layer, direction);
  }
  // ---- the area map
  bool HasAreaMap() override { return g_pAreaMap != nullptr; }
  i32 FindAreaAt(f32 x, f32 z) override {
    return g_pAreaMap ? static_cast<i32>(g_pAreaMap->FindAreaAt(x, z)) : -1;
  }
  i32 FindAreaAtMapPos(f32 x, f32 z) override { return g_pAreaMap ? g_pAreaMap->FindAreaAtMapPoint(x, z) : -1; }
  i32 ConvertWorldToAreaMap(f32 x, f32 z, f32* outX, f32* outZ) override {
    return g_pAreaMap ? g_pAreaMap->ConvertWorldToAreaMap(x, z, outX, outZ) : -1;
  }
  i32 TransformToAreaMap(f32 x, f32 z, f32* outX, f32* outZ) override {
    if (!g_pAreaMap) return -1;
    orgl::S_FLOAT_VECTOR4 out{};
    const i32 area = g_pAreaMap->ConvertPointToAreaMap({x, 0.0f, z, 1.0f}, &out);
    if (area >= 0) {
      *outX = out.x;
      *outZ = out.z;
    }
    return area;
  }
  f32 GetAreaRotationAt(f32 x, f32 z) override { return g_pAreaMap ? g_pAreaMap->GetAreaRotation(x, z) : 0.0f; }
  // Fine map cell (x, y) (1000 units from world 0, in area-map space) is in
  // a room when its centre converts to a world point inside an area.
  bool IsAreaCellInRoom(i32 x, i32 y) override { return RoomOfMapCell(x, y) >= 0; }
  bool IsAreaCellRoomOpen(i32 x, i32 y) override {
    const i32 room = RoomOfMapCell(x, y);
    return room >= 0 && !g_pAreaMap->IsAreaClosed(room);
  }
  bool IsPointCellBlocked(u32 point) override { return Stage() && Stage()->IsPointCellBlocked(point); }
  // ---- the exploration fog of the current goal row
  bool IsFogBitSet(u32 x, u32 y) override { return IsHudFogBitSet(x, y); }
  void ClearFogBit(u32 x, u32 y) override { ClearHudFogBit(x, y); }
  void UpdateExplorationProgress() override {
    if (const i32 row = ExplorationRow(); row >= 0) g_ProgressData.UpdateExplorationGoals(static_cast<u32>(row));
  }
  u32 GetCurrentStageNumber() override { return g_BattleGlobals.stageId; }
  // ---- the stage's site objects: the field point list's bound parts with
  // their field points (listed afresh on the first), shown by their
  // world-state site's bit
  bool GetSiteObject(u32 n, SHudSiteObject* out, bool* shown) override {
    const u32 count = n == 0 ? ListHudFieldSites() : m_siteCount;
    if (n == 0) m_siteCount = count;
    if (n >= count) return false;
    SHudFieldSite site;
    *shown = ReadHudFieldSite(n, &site);
    *out = SHudSiteObject{};
    if (!*shown) return true;
    out->kind = site.kind;
    out->site = site.site;
    out->x = site.position[0];
    out->z = site.position[2];
    return true;
  }
  bool IsWorldSiteShown(u32 site) override {
    const S_WORLD_SITE* record = site < kWorldSiteCount ? g_WorldStateData.GetSite(site) : nullptr;
    return record && (record->byte0 & 1u) != 0;
  }
  bool IsWorldSitePending(u32 site) override { return site < kWorldSiteCount && ::IsWorldSitePending(site); }
  bool IsWorldSiteComplete(u32 site) override { return site < kWorldSiteCount && ::IsWorldSiteComplete(site); }
  i32 GetSightRadius() override { return g_BattleGlobals.sightRadius; }
  // Player slot n's portrait, as the UI shows it; null for an empty slot or
  // while the image is not loaded.
  const SUiSpriteRecord* GetPlayerPortrait(u32 slot) override {
    if (slot >= kBattlePlayerSlots || g_BattleGlobals.playerCharacterIds[slot] >= kBattleCharaNone) return nullptr;
    return PersonImageSprite(::GetCharacterPortrait(g_BattleGlobals.playerCharacterIds[slot], nullptr, slot));
  }
  // ---- the scenario's sub-map ids: the eight u16 words at bytes 6-20 of its
  // record (the words the event actions search for a HUD page)
  u16 GetScenarioMapId(u32 k) override {
    const S_SCENARIO_RECORD* record = g_ScenarioTable.GetRecord(g_BattleGlobals.scenarioId);
    if (!record || k >= 8) return 0;
    u16 id = 0;
    std::memcpy(&id, reinterpret_cast<const u8*>(record) + 6 + 2 * k, sizeof id);
    return id;
  }

 private:
  static CStageMap* Stage() { return g_pBattleMain ? g_pBattleMain->m_stageMap : nullptr; }
  static CRouteGrid* Grid() { return Stage() ? Stage()->GetRouteGrid() : nullptr; }
  static constexpr u32 kWorldSiteCount = 72;
  // The area holding the world point of fine map cell (x, y)'s centre; -1
  // for none.
  static i32 RoomOfMapCell(i32 x, i32 y) {
    if (!g_pAreaMap) return -1;
    f32 wx = 0.0f, wz = 0.0f;
    if (g_pAreaMap->ConvertAreaMapToWorld(static_cast<f32>(x) * 1000.0f + 500.0f, static_cast<f32>(y) * 1000.0f + 500.0f,
                                          &wx, &wz) < 0)
      return -1;
    const u32 room = g_pAreaMap->FindAreaAt(wx, wz);
    return room < 32 ? static_cast<i32>(room) : -1;
  }

  u32 m_siteCount = 0;
};

CBattleMapData g_BattleMapData;

// The game effect manager alive at each call, as the HUD plays its result,
// lamp and capture effects; no manager: nothing plays.
class CHudEffects final : public IHudEffects {
 public:
  void PlayAtOrigin(u32 effect, SHudEffect* out) override {
    *out = SHudEffect{};
    CEffectManager* m = CEffectManager::Get();
    if (!m) return;
    EffectHandle h = kInvalidEffectHandle;
    PlayEffect(m, &h, static_cast<i32>(effect));
    SetEffectPosition(m, h, 0.0f, 0.0f, 0.0f);
    *out = ToHud(h);
  }
  bool IsAlive(const SHudEffect& e) override {
    CEffectManager* m = CEffectManager::Get();
    return m && IsEffectAlive(m, FromHud(e)) != 0;
  }
  void Release(const SHudEffect& e) override {
    if (CEffectManager* m = CEffectManager::Get()) (void)ReleaseEffect(m, FromHud(e));
  }
  void PlayOnScreen(u32 effect, u32 layer, const f32 screen[3], f32 emitterScale, SHudEffect* out) override {
    *out = SHudEffect{};
    CEffectManager* m = CEffectManager::Get();
    if (!m) return;
    EffectHandle h = kInvalidEffectHandle;
    const i32 record = static_cast<i32>(effect);
    switch (layer) {
      case 1: PlayEffectLayer1(m, &h, record); break;
      case 2: PlayEffectLayer2(m, &h, record); break;
      case 3: PlayEffectLayer3(m, &h, record); break;
      default: PlayEffect(m, &h, record); break;
    }
    if (!IsEffectAlive(m, h)) return;
    SetEffectScreenPosition(m, h, screen[0], screen[1], screen[2]);
    ScaleEffectEmitters(m, h, emitterScale);
    *out = ToHud(h);
  }
  void StopEmitters(const SHudEffect& e) override {
    if (CEffectManager* m = CEffectManager::Get()) (void)NotifyEffectEmitters(m, FromHud(e));
  }

 private:
  // The HUD's {0, 0xFFFFFFFF} "none" is the invalid handle's serial and index.
  static SHudEffect ToHud(EffectHandle h) { return SHudEffect{h.serial, h.index, 0}; }
  static EffectHandle FromHud(const SHudEffect& e) { return EffectHandle{e.id, e.serial}; }
};
CHudEffects g_HudEffects;

// The battle's item queue (g_BattleGlobals) as the player panel's pouch:
// places 0-3, the cursor as the current slot (4: none), a free place as the
// empty item; an item is used on the player's force character.
class CHudPouch final : public IHudPouch {
 public:
  u32 GetSlotCount() override { return std::min<u32>(g_BattleGlobals.itemCount, kBattleItemPlaces); }
  u32 GetCurrentSlot() override { return g_BattleGlobals.itemCursor; }
  void SetCurrentSlot(u32 slot) override {
    g_BattleGlobals.itemCursor = static_cast<u8>(std::min<u32>(slot, kBattleItemCursorNone));
  }
  u32 GetSlotItem(u32 slot) override {
    if (slot >= kBattleItemPlaces) return kHudNoItem;
    const u32 item = g_BattleGlobals.itemQueue[slot];
    return item < kHudNoItem ? item : kHudNoItem;
  }
  // The queue answers for the place under the cursor, which holds the item
  // the pouch asks about.
  bool IsUsableNow(u32 /*item*/) override { return IsQueuedItemUsableNow(g_BattleGlobals.itemCursor); }
  void UseItem(u32 player, u32 /*item*/) override {
    const u32 force = player < 2 ? g_BattleGlobals.forceOfPlayer[player] : kBattleForceNone;
    CForce* f = g_pForceTable ? g_pForceTable->Get(force) : nullptr;
    if (f && f->character) UseQueuedItem(f->character, player);
  }
};
CHudPouch g_HudPouch;

// An event lookup's point: the small point or the large point.
bool PointLookupPosition(u32 id, u32 lookup, f32* x, f32* z) {
  if (lookup != kPointLookupSmall && lookup != kPointLookupLarge) return false;
  const SMapPosition p = lookup == kPointLookupSmall ? GetSmallPointPosition(id) : GetLargePointPosition(id);
  if (p.x == -1.0f && p.z == -1.0f) return false;
  *x = p.x;
  *z = p.z;
  return true;
}

}  // namespace

void CHudSetPieceCameras::SetLockOnIndicatorTarget(CCharacter* target, u32 view) {
  CBattleHud* hud = g_pBattleMain ? g_pBattleMain->m_battleHud : nullptr;
  if (!hud || !hud->unitLabels || view >= 2) return;
  const CAiCommand* unit = nullptr;
  for (u32 i = 0; target && g_pAiCommandTable && i < kAiCommandCount && !unit; ++i) {
    const CAiCommand* c = g_pAiCommandTable->Get(i);
    if (c->character == target) unit = c;
  }
  (void)hud->unitLabels->SetLockOnTarget(unit, view);
}

bool CHudSetPieceCameras::HasAiCommand(const CCharacter& character) const {
  return character.m_stats.aiCommand != nullptr;
}

u32 CHudSetPieceCameras::GetAiCommandFlags(const CCharacter& character) const {
  const CAiCommand* command = character.m_stats.aiCommand;
  return command ? static_cast<u32>(command->flags) : 0u;
}

u16 CHudSetPieceCameras::GetAttackClass(const CCharacter& character) const {
  const ActionRecord* running = character.m_action.CurrentAction();
  return running ? running->attackClass : u16{0};
}

u32 CHudSetPieceCameras::GetLevelSetting() const { return std::min<u32>(g_BattleGlobals.difficulty, 3u); }

bool CHudSetPieceCameras::IsFieldEventBusy() const { return IsFieldEventManagerBusy(); }

namespace {

class CHudSound final : public IHudSound {
 public:
  bool RequestVoice(u32 channel, i32 id) override {
    return g_pVoicePlayer && g_pVoicePlayer->RequestVoice(channel, id);
  }
  void StopVoice(u32 channel, u32 fadeMs, bool cancel) override {
    if (g_pVoicePlayer) g_pVoicePlayer->Stop(channel, fadeMs, cancel);
  }
  bool IsVoiceBusy(u32) override { return g_pVoicePlayer && g_pVoicePlayer->IsBusy(); }
  // A line the HUD requests starts only once its start settings come (the
  // fade-in below), which the panels give once it is in memory: in memory
  // counts as started.
  bool IsVoicePlaying(u32) override {
    return g_pVoicePlayer && (g_pVoicePlayer->IsLoaded() || g_pVoicePlayer->IsPlaying());
  }
  bool IsVoiceStreamBusy() override { return g_pVoicePlayer && g_pVoicePlayer->IsChannelSounding(); }
  // The start settings of the requested line: level 1.0, its fade-in over
  // the time.
  void FadeInVoice(u32 channel, f32 seconds) override {
    if (channel != 0) return;
    const f32 ms = std::isfinite(seconds) ? std::clamp(seconds * 1000.0f, 0.0f, kHudVoiceFadeMaxMs) : 0.0f;
    StartRequestedVoice(static_cast<u32>(ms));
  }
  void PauseAllSound(bool withVoice) override { ::PauseAllSound(withVoice); }
  void ResumeAllSound() override { ::ResumeAllSound(false); }
};

class CHudGameData final : public IHudGameData {
 public:
  void PersonDisplayName(u32 person, char* out, u32 size) override { GetPersonDisplayName(person, out, size, true, 0); }
  const SUiSpriteRecord* PersonIconImage(u32 person, u32) override {
    return PersonImageSprite(GetPersonIconImage(person));
  }
  // The body type of the player-made character a slot person stands for.
  u32 CustomBodyIndex(u32 person) override {
    if (person < kFirstCustomPerson || person >= kFirstCustomPerson + kBattlePlayerSlots) return 0;
    const u32 slot = person - kFirstCustomPerson;
    if (g_BattleGlobals.playerCharacterIds[slot] != kBattleCustomChara) return 0;
    const auto* bytes = reinterpret_cast<const u8*>(&g_BattleGlobals.forceUnitRecords[slot]);
    return bytes[sizeof(SForceUnitRecord::growth) + CCharaLookRecord::kBodyType];
  }
  u8 ScenarioEntryByte(u32 n) override { return static_cast<u8>(GetScenarioEntryByte(n)); }
  void ScenarioGaugeThresholds(u32* first, u32* second) override { GetScenarioGaugeThresholds(first, second); }
  // The clock gauge's span: the battle's time limit in minutes is its
  // length in hours of the battle clock.
  u32 ScenarioBattleLength(u32 scenarioId) override { return GetScenarioBattleLength(scenarioId); }
  // Game mode 3 explores a goal row: its record is the row's (no row: none).
  u32 ModeRecordIndex() override { return static_cast<u32>(GetCurrentFieldGoalRow()); }
  bool ModeRecord(u32 index, u32* score, u8 medals[3]) override { return GetModeRecord(index, score, medals); }
  // A person's portrait of the image bank (16196 + the person table's
  // index); null for a person outside the table or an image not loaded.
  const SUiSpriteRecord* PersonPortrait(u32 person, u32) override {
    return PersonImageSprite(GetPersonPortrait(person));
  }
  // A tip is the pop-up entry table's row: its alternative text is byte 5
  // (255 none). No byte of the row is placed as the display kind: every
  // tip displays (kind 0).
  void TipRecord(u32 tip, u8* displayKind, u8* alternative) override {
    *displayKind = 0;
    const S_HELP_TOPIC* row = tip < kHelpTopicCount ? g_HelpTopicTable.GetRecord(tip) : nullptr;
    const u8 byte5 = row ? row->reserved4[1] : u8{255};
    *alternative = byte5 < g_HelpTextBank.GetEntryCount(kTipAlternativeList) ? byte5 : u8{255};
  }
  const char* HudText(u32 which, u32 n) override { return HudTextOf(which, n); }
  // A goal notice: the definition's kind, subject (its event word) and level
  // count with the progress's level and ratio.
  bool GoalInfo(u32 row, u32 goal, SHudGoalInfo* out) override {
    const S_GOAL_DEFINITION* d = g_GoalTable.GetGoal(row, goal);
    if (!d) return false;
    out->kind = d->kind;
    out->subject = d->event;
    out->levelCount = g_GoalTable.GetLevelCount(row, goal);
    out->level = g_ProgressData.GetGoalLevel(row, goal);
    out->ratio = g_ProgressData.GetGoalRatio(row, goal);
    return true;
  }
  // The title card's category of the current scenario.
  i32 TitleCategory() override { return FindUnlockCategory(g_BattleGlobals.scenarioId); }
  u32 CurrentAreaIndex() override {
    NotBuilt(EStandIn::kBattleHudCurrentAreaIndex);
    return 13;  // no gauge
  }
};

class CHudShell final : public IHudShell {
 public:
  u32 DecideButtonMask() override { return ::DecideButtonMask; }
  // The online layer's status word (bit 16 keeps briefings and tips away).
  u32 OnlineStatus() override { return g_NetSharedState.NetStatusFlags.load(); }
  // The field menu: the input mapping after a page and the background
  // reads' flush.
  void SetPlayerMapping(u32 player, u32 shared, u32 flag) override {
    if (IShellInput* input = g_ShellServices.input) input->SetPlayerMapping(player, shared, flag);
  }
  void FlushBackReads() override {
    if (g_pBackReadMgr) (void)g_pBackReadMgr->Flush();
  }
  bool MenuResourcesLoading() override {
    NotBuilt(EStandIn::kBattleHudMenuResourcesLoading);
    return false;
  }
  void UnloadMenuResources() override { NotBuilt(EStandIn::kBattleHudUnloadMenuResources); }
};

class CHudFieldPages final : public IHudFieldPages {
 public:
  // The field menu's page 3 is the café page; page 4 (the award page) is not
  // built and stays the inert page.
  CFieldFamilyPage* CreateFieldFamilyPage(u32 page, orgl::IMemoryAllocator* allocator) override {
    if (page == 3) return static_cast<CCafeCharaPage*>(CreateCafeCharaPage(allocator));
    return CMenuObject::Create<CFieldInertPage>(allocator);
  }
  // The info and result parts: the field menu's own stand-ins, which show
  // nothing and are ready at once.
  CFieldInfoPart* CreateFieldInfoPart(orgl::IMemoryAllocator* allocator) override {
    NotBuilt(EStandIn::kBattleHudCreateFieldInfoPart);
    return CMenuObject::Create<CFieldInfoPart>(allocator);
  }
  CFieldResultPart* CreateFieldResultPart(orgl::IMemoryAllocator* allocator) override {
    NotBuilt(EStandIn::kBattleHudCreateFieldResultPart);
    return CMenuObject::Create<CFieldResultPart>(allocator);
  }
};

class CHudMapMarkers final : public IHudMapMarkers {
 public:
  // The battle map, while the battle has one. The rectangle comes as x, y,
  // width and height.
  void EnterMapLargeMode() override {
    if (CBattleSubHud* map = GetBattleSubHud()) map->EnterLargeMode();
  }
  bool IsMapLargeMode() override {
    const CBattleSubHud* map = GetBattleSubHud();
    return map && map->mode == CBattleSubHud::kModeLarge;
  }
  void LeaveMapLargeMode() override {
    if (CBattleSubHud* map = GetBattleSubHud()) map->EnterNormalMode();
  }
  void SetMapRect(f32 x, f32 y, f32 w, f32 hgt) override {
    const f32 rect[4] = {x, y, x + w, y + hgt};
    if (CBattleSubHud* map = GetBattleSubHud()) map->SetMapRect(rect);
  }
  void AddMapMarker(f32 x, f32 z, u32 colour, u32 style) override {
    const f32 p[2] = {x, z};
    AddHudPageEntry(p, colour, style);
  }
  void AddMapGrowingPing(f32 x, f32 z, u32) override {
    const f32 p[2] = {x, z};
    AddHudPageGrowingPing(p);
  }
  void AddMapShrinkingPing(f32 x, f32 z, u32) override {
    const f32 p[2] = {x, z};
    AddHudPageShrinkingPing(p);
  }
  void SetForceRoute(u32 force, f32 fromX, f32 fromZ, f32 toX, f32 toZ) override {
    const f32 start[2] = {fromX, fromZ}, goal[2] = {toX, toZ};
    if (CBattleSubHud* map = GetBattleSubHud()) map->SetForceRoute(goal, start, force);
  }
  // The mission panel's targets, from the records the map's markers read:
  // an officer on the field at its own troop (live once spawned), a force's
  // leader at its first troop.
  bool OfficerMapPosition(u32 officer, f32* x, f32* z, u32* force) override {
    const COfficer* o =
        g_pOfficerTable && officer < g_pOfficerTable->GetCount() ? g_pOfficerTable->Get(officer) : nullptr;
    if (!o || !o->IsPresent() || !o->firstTroop) return false;
    f32 p[2];
    ::TroopMapPosition(o->firstTroop, p);
    *x = p[0];
    *z = p[1];
    *force = o->forceIndex;
    return true;
  }
  bool ForceLeaderPosition(u32 force, f32* x, f32* z) override {
    const CForce* f = g_pForceTable ? g_pForceTable->Get(force) : nullptr;
    if (!f || !f->leader || !f->leader->firstTroop) return false;
    f32 p[2];
    ::TroopMapPosition(f->leader->firstTroop, p);
    *x = p[0];
    *z = p[1];
    return true;
  }
  // The event system's two lookups behind an event marker set's "troop" ids
  // are the stage points' positions: the first the small point's, the
  // second the large point's (the reward list's announcement names kinds 1
  // and 2 as small and large points). No stage map, or a point outside it:
  // no position.
  bool TroopMapPosition(u32 troop, u32 lookup, f32* x, f32* z) override {
    return PointLookupPosition(troop, lookup, x, z);
  }
  // The mission's world markers are the event HUD state's blinking alerts,
  // the marker kind their side flag (the map draws it as the style): the
  // officers, the large points, the small points and the cells as x, z pairs
  // (`EHudWorldMarkerList`). Ids outside their tables are dropped; without
  // the state nothing is raised.
  void SetWorldMarkers(u32 list, u32 kind, const i32* values, u32 count) override {
    CBattleEventHudState* state = g_pBattleEventHudState;
    if (!state || !values || list > eHWM_CELLS) return;
    const i32 side = static_cast<i32>(kind);
    for (u32 i = 0; i < count; ++i) {
      if (list == eHWM_CELLS) {
        state->AddCellAlert(static_cast<f32>(values[2 * i]), static_cast<f32>(values[2 * i + 1]), side);
        continue;
      }
      if (values[i] < 0) continue;
      const u32 id = static_cast<u32>(values[i]);
      f32 x = 0.0f, z = 0.0f;
      if (list == eHWM_OFFICERS) {
        if (g_pOfficerTable && id < g_pOfficerTable->GetCount()) state->AddOfficerAlert(id, side);
      } else if (list == eHWM_LARGE_POINTS) {
        if (PointLookupPosition(id, kPointLookupLarge, &x, &z)) state->AddLargePointAlert(id, side);
      } else if (PointLookupPosition(id, kPointLookupSmall, &x, &z)) {
        state->AddSmallPointAlert(id, side);
      }
    }
  }
  // Event marker set n is the battle's reward list n (the event action fills
  // both). Copied out so the HUD reads it as it stands this frame; kinds
  // beyond 3 end the list early.
  const SHudEventMarkerSet* EventMarkerSet(u32 n) override {
    static SHudEventMarkerSet set;
    if (n >= kBattleRewardLists) return nullptr;
    static_assert(sizeof(SBattleRewardList) == sizeof(SHudEventMarkerSet));
    std::memcpy(&set, &g_BattleGlobals.rewardLists[n], sizeof set);
    for (u8& kind : set.kinds)
      if (kind > 3) kind = kBattleRewardKindFree;
    return &set;
  }
};

class CHudBattleRules final : public IHudBattleRules {
 public:
  // The mode 3 panel's target: a raw word of the first event set's file.
  bool FirstEventWord(u32 word, u32* out) override {
    const CBattleEventSystem* system = GetBattleEventSystem();
    return system && system->GetFirstEventWord(word, out);
  }
  // The HUD's parameter block (u64 0, u64 what, u32 value, then -1 words) as
  // the rules' event record.
  void PostBattleEvent(u32 kind, const u8* block, u32 size) override {
    if (size < 20) return;
    u64 first = 0, what = 0;
    u32 value = 0;
    std::memcpy(&first, block, 8);
    std::memcpy(&what, block + 8, 8);
    std::memcpy(&value, block + 16, 4);
    DispatchBattleEvent(kind, {static_cast<i32>(first), static_cast<i32>(what), static_cast<i32>(value), -1, -1});
  }
  // The talk windows' timers are the battle messages' window timers.
  void ExpireIdleWindowTimers() override {
    IEventSystem* s = GetBattleEventSystem();
    if (!s) s = GetScenarioEventSystem();
    if (CBattleMessageManager* m = s ? s->GetMessageManager() : nullptr) m->ExpireIdleWindowTimers();
  }
  // Player n's view: the camera parameter block of the player's record.
  bool PlayerCamera(u32 player, f32 viewProjection[16], f32 eye[3]) override {
    const CSceneCamera* params =
        g_pPlayerDataManager && player < 2 ? g_pPlayerDataManager->GetCameraParams(player) : nullptr;
    if (!params) return false;
    const CSceneCamera& camera = *params;
    std::memcpy(viewProjection, &camera.viewProjection, 16 * sizeof(f32));
    eye[0] = camera.eye.x;
    eye[1] = camera.eye.y;
    eye[2] = camera.eye.z;
    return true;
  }
  // What the player panels show of player n's force while a battle runs: its
  // leader's KO count, its command's activity, its character's life, gauges
  // and gauge-2 mode, the battle world's combo, the status list and the
  // portrait. The HUD visibility mode, the lamp suppression, the life flash
  // and the force's emblem wait for their providers (the defaults).
  bool PlayerReadout(u32 player, SHudPlayerReadout* out) override {
    const u32 force = player < 2 ? g_BattleGlobals.forceOfPlayer[player] : kBattleForceNone;
    const CForce* f = g_pForceTable ? g_pForceTable->Get(force) : nullptr;
    if (!f) return false;
    *out = SHudPlayerReadout{};
    out->decided = (g_BattleGlobals.flags & eBF_DECIDED) != 0;
    out->force = force;
    out->leaderTroop = f->leaderTroop;
    out->koTally = f->leader ? f->leader->koCount : 0;
    const CAiCommand* command = f->leaderCommand;
    out->commandActive = command && command->inUse != 0;
    if (const SCharaStats* stats = command ? command->GetCharacterStats() : nullptr) {
      out->maxLife = stats->maxLife;
      out->life = stats->life;
      out->secondaryLife = stats->shownLife;
      // Gauge A is the stock gauge (1,000 a segment), gauge B the special
      // gauge whose lamps take 200 each; the lamps the force's unit record
      // allows (its growth tier) are gauge B's maximum in lamps.
      out->stockMax = SaturateToInt<i32>(stats->gauge1.max);
      out->stockValue = SaturateToInt<i32>(stats->gauge1.value);
      out->specialValue = SaturateToInt<i32>(stats->gauge2.value);
      out->lampLimit = std::min(SaturateToInt<u32>(stats->gauge2.max / f32{CHudPlayerPanel::kLampSpecialStep}),
                                CHudPlayerPanel::kLampCount);
      // The gauge-2 mode: on (bit 56) its ring shows until the finishing
      // action starts (bit 57); while a run is under way (bit 59) it stops
      // once the stocks used reach the limit. The ring is the mode's time
      // left, the inner pie gauge 3.
      out->awakened = (stats->flags & kCharaStatsLevelled) != 0;
      out->chargeEnabled = out->awakened && !(stats->flags & kCharaStatsLevelHold);
      out->chargeStopsAtLimit = (stats->flags & kCharaStatsGauge2Run) != 0;
      out->chargeFill = stats->levelGauge;
      if (const CCharacter* c = command->character) {
        out->chargeCount = c->m_hits.gauge2Counter;
        out->chargeValue = c->m_execution.statTimer1636;
      }
    }
    // The battle world's combo: the count, and its timer as the display
    // value (shown above 0, fading through its last second).
    if (const CBattleWorld* world = g_pBattleWorld) {
      out->comboCount = static_cast<u32>(std::max(world->GetComboCount(), 0));
      out->comboDisplay = std::max(world->m_comboTimer, 0.0f);
    }
    // The portrait of the player's own character; the player-made one (69)
    // and an empty slot show none.
    if (const u32 chara = g_BattleGlobals.playerCharacterIds[player]; chara < kBattleCustomChara) {
      out->person = chara;
      out->portraitIndex = GetPersonPortrait(PlayableToPersonId(chara)).imageId - kHudFirstPortraitImage;
    }
    // The status icons are the command's timed item effects (id 56: a free slot).
    static_assert(std::size(SHudPlayerReadout{}.status) == kUnitEffectSlots);
    for (u32 i = 0; command && i < kUnitEffectSlots; ++i)
      out->status[i] = {command->effects.ids[i], command->effects.timers[i]};
    return true;
  }
  // The officer rows and the partner panel: a spawned troop's leader life
  // is its character's; a dormant one's is its record's x 10 while in use
  // and outside 0x8a880.
  bool TroopLeaderLife(const CTroop* troop, f32* life, f32* maxLife) override {
    if (!troop) return false;
    if (troop->IsSpawned()) {
      const CAiCommand* command = troop->firstCommand;
      const CCharacter* c = command && command->troop == troop ? command->character : nullptr;
      if (!c) return false;
      *life = static_cast<f32>(std::max(c->m_stats.life, 0));
      *maxLife = static_cast<f32>(c->m_stats.maxLife);
      return true;
    }
    if (!troop->IsInUse() || troop->Has(kTroopExclusionMask)) return false;
    *life = 10.0f * static_cast<f32>(troop->leaderLife);
    *maxLife = 10.0f * static_cast<f32>(troop->leaderMaxLife);
    return true;
  }
  void TroopDisplayName(const CTroop* troop, char* out, u32 size) override {
    if (!troop || size == 0) return;
    const S_TROOP_VIEW view{troop->flags, troop->person, troop->force < kForceCount ? troop->force : 0};
    GetTroopDisplayName(view, out, size, true, 0);
  }
  // The briefing banner's early end of the announcement's briefing layout:
  // the mission on show asks for it.
  bool MissionEndsBriefingLayout() override {
    const CBattleHud* hud = g_pBattleMain ? g_pBattleMain->m_battleHud : nullptr;
    return hud && hud->missionPanel.OnShowEndsBriefingLayout();
  }
  // The mission panel's target rows fade in as the briefing banner moves on.
  void StartTargetFade() override {
    CBattleHud* hud = g_pBattleMain ? g_pBattleMain->m_battleHud : nullptr;
    if (hud) hud->missionPanel.targetRows.StartFade();
  }
  bool EffectTimer(u32, f32*, f32*) override {
    NotBuilt(EStandIn::kBattleHudEffectTimer);
    return false;
  }
  bool StagePointValue(u32, i32*, i32*) override {
    NotBuilt(EStandIn::kBattleHudStagePointValue);
    return false;
  }
};

class CHudSupportCall final : public IHudSupportCall {
 public:
  // The support call's constants are the battle parameter words; the call
  // points and the order-active bit are the battle rules' support orders.
  u32 BattleConstant(u32 word) override { return g_BattleParamTable.GetWord(word); }
  u32 CallPoints() override { return GetCallPoints(); }
  u32 SpendCallPoints(u32 cost) override { return ::SpendCallPoints(cost); }
  void RaiseOrderActive() override { ::RaiseOrderActive(); }
  void ClearOrderActive() override { ::ClearOrderActive(); }
  bool IsCallCutInRunning() override { return IsOrderActive(); }
  void StartCallCutIn() override { adapters::StartCallCutIn(); }
};

CHudSound g_hudSound;
CHudGameData g_hudGameData;
CHudShell g_hudShell;
CHudFieldPages g_hudFieldPages;
CHudMapMarkers g_hudMapMarkers;
CHudBattleRules g_hudBattleRules;
CHudSupportCall g_hudSupportCall;

}  // namespace

// The HUD panels' roles. The award records have no provider (the role stays
// empty). The object entries (units, battle map, battle, speakers) are put
// in by their owners while a battle runs; the map's battle data, the
// effects and the pouch are filled here.
const SUiSpriteRecord* PersonImageSprite(const SPersonImage& image) {
  constexpr u32 kFirstPortrait = 16196, kLastPortrait = 16325, kFirstIcon = 8982, kLastIcon = 9461;
  switch (image.source) {
    case EPersonImageSource::kImageBank:
    case EPersonImageSource::kPortraitGroup:
      if (image.imageId >= kFirstPortrait && image.imageId <= kLastPortrait)
        return g_ImageBank.GetModeSprite8(image.imageId);
      if (image.imageId >= kFirstIcon && image.imageId <= kLastIcon) return g_ImageBank.GetModeSprite9(image.imageId);
      return g_ImageBank.GetSprite(image.imageId);
    default:
      return nullptr;
  }
}

SHudServices HudServices() {
  SHudServices h{};
  h.sound = &g_hudSound;
  h.gameData = &g_hudGameData;
  h.shell = &g_hudShell;
  h.fieldPages = &g_hudFieldPages;
  h.markers = &g_hudMapMarkers;
  h.rules = &g_hudBattleRules;
  h.support = &g_hudSupportCall;
  h.mapData = &g_BattleMapData;
  h.effects = &g_HudEffects;
  h.pouch = &g_HudPouch;
  return h;
}

namespace {
class CHudGoalNoticeAdapter final : public IGoalNoticeQueue {
 public:
  void QueueGoalNotice(u32 row, u32 goal) override {
    CBattleHud* hud = g_pBattleMain ? g_pBattleMain->m_battleHud : nullptr;
    if (hud && hud->noticeQueue) hud->noticeQueue->AddGoalNotice(row, goal);
  }
};
}  // namespace

IGoalNoticeQueue* HudGoalNotices() {
  static CHudGoalNoticeAdapter adapter;
  return &adapter;
}

}  // namespace adapters
