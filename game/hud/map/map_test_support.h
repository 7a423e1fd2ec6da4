/*
 * Lets the battle map run in tests without a battle. CFakeMapData answers the map's queries from
 * public members that a test writes directly, with defaults that describe an open, walkable map,
 * so a test states only what differs. BattleMapTest puts that fake and a battle main object into
 * the globals the map reads, and Make then creates the map from them. SetUp has to run first,
 * because it loads the sheets and resets the globals; ReleaseParts destroys the map and puts the
 * globals back.
 */
#pragma once
// The battle map's tests: a fixture battle behind IHudMapData (officers,
// troops and forces as the battle's own records, a stage map, route grid,
// area map, fog bits and map records held in plain tables), the map's two
// sheets loaded (7405 in the common group, the HUD sheet and map image 7506 +
// 3 in the HUD group) and a battle main object holding the map.
#include <array>
#include <bitset>
#include <deque>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/hud/battle_hud.h"
#include "game/hud/hud_test_support.h"
#include "game/hud/map/battle_sub_hud.h"

namespace talv::testing {

// Answers from plain tables. Most queries treat an absent entry as 0, false or null, and a getter
// that returns false leaves its outputs untouched unless noted.
class CFakeMapData : public IHudMapData {
 public:
  CFakeMapData() {
    // cellPoint and scenarioMaps have no initialisers of their own, so they are filled here. Each
    // scenario slot names map 3, which has a blank record and whose image the fixture loads.
    for (u32 i = 0; i < 32 * 32; ++i) cellPoint[i] = kHudNoPoint;
    for (u32 k = 0; k < 8; ++k) scenarioMaps[k] = 3;
    records[3] = SHudMapRecord{};
  }
  // ---- records
  u32 GetOfficerCount() override { return static_cast<u32>(officers.size()); }
  const COfficer* GetOfficer(u32 i) override { return i < officers.size() ? &officers[i] : nullptr; }
  void GetOfficerMapInfo(const COfficer* o, u32* kind, u32* iconMode, u32* visible) override {
    const auto it = officerMap.find(o);
    // An officer without an entry is visible, with kind and icon mode 0.
    const std::array<u32, 3> v = it == officerMap.end() ? std::array<u32, 3>{0, 0, 1} : it->second;
    *kind = v[0];
    *iconMode = v[1];
    *visible = v[2];
  }
  u32 GetTroopSecondFlags(const CTroop* t) override { return Lookup(troopSecond, t); }
  u32 GetTroopMapState(const CTroop* t) override { return Lookup(troopState, t); }
  bool GetTroopMember(const CTroop* t, u32 n, SHudTroopMember* out) override {
    const auto it = members.find(t);
    // False both for a troop without a list and for a member past its end; DrawPlayerMarkers then
    // falls back to an angle of 0.
    if (it == members.end() || n >= it->second.size()) return false;
    *out = it->second[n];
    return true;
  }
  u32 GetForceCount() override { return forceCount; }
  // Checked against the array size and not forceCount, so lowering forceCount changes the reported
  // number but still lets each force be fetched.
  const CForce* GetForce(u32 i) override { return i < kForceCount ? &forces[i] : nullptr; }
  bool GetForcePosition(u32 i, f32* x, f32* z) override {
    // Succeeds for inactive forces as well; the position is then whatever the table holds, 0 by
    // default.
    if (i >= kForceCount) return false;
    *x = forcePos[i][0];
    *z = forcePos[i][1];
    return true;
  }
  u32 GetForceRouteLayer(u32 i) override { return i < kForceCount ? routeLayer[i] : 0; }
  bool GetForceSecondUnit(u32 i, f32* x, f32* z) override {
    if (i >= kForceCount || !hasSecondUnit[i]) return false;
    *x = secondUnit[i][0];
    *z = secondUnit[i][1];
    return true;
  }
  // ---- stage map
  bool HasStageMap() override { return stageMap; }
  u32 GetPointCount() override { return static_cast<u32>(points.size()); }
  bool GetPoint(u32 p, SHudStagePoint* out) override {
    if (p >= points.size()) return false;
    *out = points[p];
    return true;
  }
  bool GetPointCell(u32 p, u32 n, u8* x, u8* y) override {
    if (p >= pointCells.size() || n >= pointCells[p].size()) return false;
    *x = pointCells[p][n].first;
    *y = pointCells[p][n].second;
    return true;
  }
  // Stored row by row: cell (3, 2) is entry 2 * 32 + 3 = 67. Cells off the table have no point.
  u32 GetCellPoint(u32 x, u32 y) override { return x < 32 && y < 32 ? cellPoint[y * 32 + x] : kHudNoPoint; }
  // The map number is ignored; markers are looked up by cell alone.
  u32 GetMapCellMarker(u32, u32 x, u32 y) override { return Lookup(cellMarkers, std::pair<u32, u32>{x, y}); }
  u32 GetStagePointState(u32, u32 p) override { return Lookup(pointStates, p); }
  bool IsPointCellBlocked(u32 p) override { return Lookup(blocked, p) != 0; }
  // ---- route grid
  bool HasRouteGrid() override { return routeGrid; }
  void GetRouteGridSize(u32* w, u32* h) override {
    *w = gridWidth;
    *h = gridHeight;
  }
  bool GetRouteCell(i32 x, i32 y, SHudRouteCell* out) override {
    // Limits come from gridWidth and gridHeight, so a test can shrink the grid without touching
    // cells.
    if (x < 0 || y < 0 || static_cast<u32>(x) >= gridWidth || static_cast<u32>(y) >= gridHeight) return false;
    // A cell without an entry is walkable with no flags, so tests list only the special ones.
    const auto it = cells.find({x, y});
    *out = it == cells.end() ? SHudRouteCell{1, 0, static_cast<u8>(x), static_cast<u8>(y)} : it->second;
    return true;
  }
  bool IsRouteGridRebuilding() override { return rebuilding; }
  void GetRouteEntry(i32 fx, i32 fy, i32 tx, i32 ty, u32 layer, u32* mask, u32* distance) override {
    *mask = 0;
    *distance = 65535;
    // The outputs already hold no directions and the distance 65535, so a callback need only write
    // the entries it wants to change.
    if (routeEntry) routeEntry(fx, fy, tx, ty, layer, mask, distance);
  }
  bool StepRouteCell(i32 x, i32 y, u32 dir, i32* ox, i32* oy) override {
    // Indexed by direction 1 to 8, starting at +x and turning through -y: from (4, 4), direction 2
    // leads to (5, 3). Entry 0 is filler, since direction 0 is refused before the lookup.
    static constexpr i32 kDx[9] = {0, 1, 1, 0, -1, -1, -1, 0, 1};
    static constexpr i32 kDy[9] = {0, 0, -1, -1, -1, 0, 1, 1, 1};
    // Link 9 jumps to one fixed cell whatever the start. While link9 is unset, 9 falls through to
    // the range check and fails.
    if (dir == 9 && link9[0] >= 0) {
      *ox = link9[0];
      *oy = link9[1];
      return true;
    }
    if (dir < 1 || dir > 8) return false;
    *ox = x + kDx[dir];
    *oy = y + kDy[dir];
    // The outputs are written even when the step leaves the grid; only the result tells the caller
    // that the cell isn't valid.
    return *ox >= 0 && *oy >= 0 && static_cast<u32>(*ox) < gridWidth && static_cast<u32>(*oy) < gridHeight;
  }
  bool CanRouteStep(i32, i32, u32, u32) override { return canStep; }
  // ---- area map
  bool HasAreaMap() override { return areaMap; }
  // Both area lookups share one callback; with none set, no area is found.
  i32 FindAreaAt(f32 x, f32 z) override { return areaAt ? areaAt(x, z) : -1; }
  i32 FindAreaAtMapPos(f32 x, f32 z) override { return areaAt ? areaAt(x, z) : -1; }
  i32 ConvertWorldToAreaMap(f32 x, f32 z, f32* ox, f32* oz) override {
    // Without a shift the conversion fails with -1; with one it always lands in area 0.
    if (!areaShift) return -1;
    *ox = x + areaShift[0];
    *oz = z + areaShift[1];
    return 0;
  }
  i32 TransformToAreaMap(f32 x, f32 z, f32* ox, f32* oz) override { return ConvertWorldToAreaMap(x, z, ox, oz); }
  f32 GetAreaRotationAt(f32, f32) override { return areaRotation; }
  bool IsAreaCellInRoom(i32, i32) override { return false; }
  bool IsAreaCellRoomOpen(i32, i32) override { return false; }
  // ---- fog
  bool IsFogBitSet(u32 x, u32 y) override { return x < 50 && y < 50 && fog[y * 50 + x]; }
  void ClearFogBit(u32 x, u32 y) override {
    // Positions outside the 50 by 50 fog grid are ignored here and read as not set in IsFogBitSet.
    if (x < 50 && y < 50) fog[y * 50 + x] = false;
  }
  // Only counted, so a test can check how often the map asks for it.
  void UpdateExplorationProgress() override { ++progressUpdates; }
  // ---- data
  bool GetMapRecord(u32 id, SHudMapRecord* out) override {
    const auto it = records.find(id);
    if (it == records.end()) return false;
    *out = it->second;
    return true;
  }
  u16 GetScenarioMapId(u32 k) override { return k < 8 ? scenarioMaps[k] : 0; }
  i32 GetSightRadius() override { return sightRadius; }
  SHudSightParams GetSightParams() override { return sight; }
  bool HasPlayerLoadoutKind(u32 kind) override { return kind == loadoutKind; }
  u32 GetCurrentStageNumber() override { return stageNumber; }
  bool GetFlowEntry(u32 n, SHudFlowEntry* out) override {
    // The false past the last entry is what ends loops such as the one in DrawFlowArrows.
    if (n >= flows.size()) return false;
    *out = flows[n];
    return true;
  }
  // Each listed site counts as having a record, so the skip for sites without one isn't reached
  // through this fake.
  bool GetSiteObject(u32 n, SHudSiteObject* out, bool* shown) override {
    if (n >= sites.size()) return false;
    *out = sites[n];
    *shown = true;
    return true;
  }
  bool IsWorldSiteShown(u32) override { return true; }
  // pendingSite and completeSite each name a single site. Their default, 999, is above the site
  // numbers DrawWorldSites accepts, so no site is in either state until a test picks one.
  bool IsWorldSitePending(u32 s) override { return s == pendingSite; }
  bool IsWorldSiteComplete(u32 s) override { return s == completeSite; }
  u8 GetPersonFlagByte(u32 p) override { return static_cast<u8>(Lookup(personFlags, p)); }
  u32 GetPersonProgressState(u32 p) override { return Lookup(personStates, p); }
  const SUiSpriteRecord* GetPlayerPortrait(u32) override { return portrait; }

  // An officer with its own troop at (x, z); both stay at their addresses.
  COfficer& AddOfficer(u32 side, f32 x, f32 z, u64 state = eOS_IN_USE) {
    COfficer& o = officers.emplace_back();
    o.state = state;
    o.side = side;
    CTroop& t = troops.emplace_back();
    // Flagged as in use, leader and priority but not as spawned, so a player arrow for this troop
    // would use its stored heading.
    t.flags = eTF_IN_USE | eTF_LEADER | eTF_PRIORITY;
    t.officer = &o;
    t.storedX = x;
    t.storedZ = z;
    // Officer and troop point at each other, so neither may move in memory afterwards.
    o.firstTroop = &t;
    return o;
  }
  // Activates the force and places it but leaves leaderTroop alone. DrawPlayerMarkers skips a
  // force without a leader, so a test that wants its arrow has to link a troop as well.
  void SetForce(u32 i, f32 x, f32 z) {
    forces[i].flags |= kForceFlagActive;
    forcePos[i][0] = x;
    forcePos[i][1] = z;
  }

  // Uses find so that the table stays const and a query never adds an entry; a missing key reads
  // as 0.
  template <class K>
  static u32 Lookup(const std::map<K, u32>& m, const K& k) {
    const auto it = m.find(k);
    return it == m.end() ? 0 : it->second;
  }

  // A deque because adding at its end leaves the existing elements where they are. A vector could
  // move them and break the links between officers and troops, as well as the tables keyed by
  // their addresses.
  std::deque<COfficer> officers;
  std::deque<CTroop> troops;
  std::map<const COfficer*, std::array<u32, 3>> officerMap;
  std::map<const CTroop*, u32> troopSecond, troopState;
  std::map<const CTroop*, std::vector<SHudTroopMember>> members;
  CForce forces[kForceCount];
  u32 forceCount = kForceCount;
  f32 forcePos[kForceCount][2] = {};
  u32 routeLayer[kForceCount] = {};
  bool hasSecondUnit[kForceCount] = {};
  f32 secondUnit[kForceCount][2] = {};
  bool stageMap = true;
  std::vector<SHudStagePoint> points;
  std::vector<std::vector<std::pair<u8, u8>>> pointCells;
  u32 cellPoint[32 * 32];
  std::map<std::pair<u32, u32>, u32> cellMarkers;
  std::map<u32, u32> pointStates, blocked;
  bool routeGrid = true;
  u32 gridWidth = 12, gridHeight = 12;
  std::map<std::pair<i32, i32>, SHudRouteCell> cells;
  bool rebuilding = false;
  std::function<void(i32, i32, i32, i32, u32, u32*, u32*)> routeEntry;
  bool canStep = true;
  i32 link9[2] = {-1, -1};  // the cell every cell's link 9 leads to
  bool areaMap = false;
  std::function<i32(f32, f32)> areaAt;
  // Points at two floats, x then z, owned by the test; they must outlive the queries.
  const f32* areaShift = nullptr;
  f32 areaRotation = 0.0f;
  // One bit for each cell of the 50 by 50 grid, row by row, all clear at the start.
  std::bitset<2500> fog;
  u32 progressUpdates = 0;
  std::map<u32, SHudMapRecord> records;
  u16 scenarioMaps[8];
  i32 sightRadius = -1;
  SHudSightParams sight;
  u32 loadoutKind = 0xFFFF;
  u32 stageNumber = 0;
  std::vector<SHudFlowEntry> flows;
  std::vector<SHudSiteObject> sites;
  u32 pendingSite = 999, completeSite = 999;
  std::map<u32, u32> personFlags, personStates;
  const SUiSpriteRecord* portrait = nullptr;
};

// The map's sheets loaded, the fake battle installed and a battle main
// object holding the composite (its banners idle) and a map made by
// CreateBattleSubHud for one or two views.
class BattleMapTest : public UiPartsTest {
 protected:
  // The 3 matches the map number that the fake gives for its scenario slots.
  static constexpr u32 kMapImage = CBattleSubHud::kMapSheetBase + 3;
  void SetUp() override {
    UiPartsTest::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so it has to be checked here
    // before going on.
    if (HasFatalFailure()) return;
    // Group 1 is emptied first because LoadTwo fills it again with the sheets the map needs.
    g_UiResourceGroups[1].Unload();
    LoadTwo(1, kCommonSheetId, 231, CBattleSubHud::kSymbolSheet, 60);
    LoadTwo(2, kHudSheetId, 167, kMapImage, 1);
    // The reset comes before the fake is installed, as it would otherwise wipe the pointer.
    g_HudServices = SHudServices{};
    g_HudServices.mapData = &data;
    g_BattleGlobals = SBattleGlobals{};
    g_BattleGlobals.gameMode = 1;
    g_BattleGlobals.viewPlayers[0] = 0;
    g_BattleGlobals.forceOfPlayer[0] = 0;
    // Players 0 and 1 lead the forces of the same number, so a test can use either index for both.
    g_BattleGlobals.forceOfPlayer[1] = 1;
    g_ScreenFade = CScreenFade{};
    // Kept so that ReleaseParts can put the earlier battle object back.
    saved = g_pBattleMain;
    g_pBattleMain = &main;
    main.m_battleHud = &hud;
  }
  void ReleaseParts() override {
    // The map goes first, while the battle object, HUD and data it may refer to are still in
    // place.
    DestroyBattleSubHud();
    main.m_battleHud = nullptr;
    g_pBattleMain = saved;
    g_HudServices = SHudServices{};
    g_BattleGlobals = SBattleGlobals{};
    g_ScreenFade = CScreenFade{};
    ResetPrimMaskDefaults();
  }
  // Loads a pair of sheets into one group. Both get made-up contents; only the ids and sprite
  // counts matter to the map's lookups.
  void LoadTwo(u32 group, u32 a, u32 na, u32 b, u32 nb) {
    S_UI_GROUP_FILE f[2];
    f[0].fileId = a;
    f[0].spriteCount = na;
    f[1].fileId = b;
    f[1].spriteCount = nb;
    for (S_UI_GROUP_FILE& x : f) {
      x.compressed = 1;
      // The files must be registered before Load is called for the group.
      files.Set(x.fileId, fixtures::WriteSheetFile(4, true));
    }
    ASSERT_TRUE(g_UiResourceGroups[group].Load(f, 2, nullptr));
    // The load has to be finished by the first Poll; the fixture doesn't wait any longer.
    ASSERT_TRUE(g_UiResourceGroups[group].Poll());
  }
  // The battle's map for `views` views.
  CBattleSubHud* Make(u32 views = 1) {
    // The view settings are written before the map is created, so that it already finds them then.
    g_BattleGlobals.viewCount = views;
    g_BattleGlobals.viewPlayers[1] = 1;
    // The flag is only ever added, so a Make(1) after a Make(2) in the same test would still have
    // the split view.
    if (views == 2) g_BattleGlobals.flags |= eBF_SPLIT_VIEW;
    EXPECT_TRUE(CreateBattleSubHud(&mainHeap));
    return GetBattleSubHud();
  }
  // The briefing banner showing, `elapsed` seconds in.
  void ShowBriefing(f32 elapsed) {
    hud.briefingBanner.bannerState = CHudBannerBase::kStarted;
    // The timer counts down, so the time left is the full duration minus the time elapsed.
    hud.briefingBanner.timer = CHudBannerBase::kDuration - elapsed;
  }
  void EndBriefing() { hud.briefingBanner.bannerState = CHudBannerBase::kEnded; }

  // Owned by the fixture while the globals hold their addresses, which is why ReleaseParts has to
  // clear or restore those globals.
  CFakeMapData data;
  CBattleMain main;
  CBattleMain* saved = nullptr;
  CBattleHud hud;
};

}  // namespace talv::testing
