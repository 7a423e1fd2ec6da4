/*
 * Builds small area maps from fixture files in memory and checks conversions, gates, door effects,
 * names and the refusal of damaged files. Most tests start from AreaRooms, whose bytes
 * AreaMapHolder writes and hands to CreateFromFiles, which also sets g_pAreaMap. The two fakes
 * stand in for the effect manager and the battle, and a test attaches them only where it needs
 * them. The expected numbers follow from the room layout, so a change to AreaRooms moves results
 * in nearly all the tests. Only one map may be alive at a time, because the global holds a single
 * pointer.
 */
#include "game/stage/area_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/data/fake_file_source.h"
#include "tools/fixtures/area_map_file.h"
#include "tools/fixtures/bytes.h"

namespace {

using talv::fixtures::AreaMapFixture;

// Records each effect played and never removes an entry, so a handle's index stays valid and a
// test can still look at stopped effects. The serial is the index plus 1, which leaves serial 0
// free to mean no effect.
class FakeDoorEffects final : public IAreaMapEffects {
 public:
  struct Played {
    u32 id;
    orgl::S_FLOAT_MATRIX44 transform;
    bool stopped;
  };
  std::vector<Played> played;

  EffectHandle PlayEffectOnLayer1(u32 effectId) override {
    played.push_back(Played{effectId, {}, false});
    return EffectHandle{static_cast<u32>(played.size()), static_cast<u32>(played.size() - 1)};
  }
  bool IsEffectAlive(EffectHandle handle) override {
    return handle.serial != 0 && handle.index < played.size() && !played[handle.index].stopped;
  }
  // Stopping counts as the effect's end here, so IsEffectAlive turns false at once. The index is
  // not checked, so the handle must be one this fake gave out.
  void NotifyEffectEmitters(EffectHandle handle) override { played[handle.index].stopped = true; }
  void SetEffectTransform(EffectHandle handle, const orgl::S_FLOAT_MATRIX44& transform) override {
    played[handle.index].transform = transform;
  }
  u32 Alive() const {
    u32 n = 0;
    for (const Played& p : played) n += !p.stopped;
    return n;
  }
};

// Answers with values that show what was asked: the height is x / 1000, so the height in a result
// tells which x was looked up. Name id 0 gives a text with a number in it, every other id a plain
// one.
class FakeAreaServices final : public IAreaMapServices {
 public:
  GateNoticeList notices{};
  bool sideLocked = false;
  f32 GetTerrainHeight(f32 x, f32) override { return x * 0.001f; }
  bool IsSideScenarioLocked() override { return sideLocked; }
  GateNoticeList* GetGateNotices() override { return &notices; }
  const char* GetAreaNameText(u32 nameId) override { return nameId == 0 ? "Hall %d of the keep" : "Room"; }
};

// Area 0: tiles (0,0)-(1,0) placed at (100000, 200000) turned 180 degrees;
// area 1: tile (2,0) placed at the origin; area 2 unplaced. Gate 0 (area 0)
// links gate 1 (area 1); gate 2 lies in the unplaced area; area 1 has four
// more gates.
AreaMapFixture AreaRooms() {
  AreaMapFixture f;
  f.areas = {{0, 0, 0, 1, 0}, {1, 2, 0, 2, 0}, {2, 5, 5, 5, 5}};
  f.gates = {{0, 1, 0, 1}, {1, 2, 0, 2}, {2, 5, 5, 0}, {3, 2, 0, 0}, {4, 2, 0, 1}, {5, 2, 0, 3}, {6, 2, 0, 0}};
  // Angle 65535 marks area 2 as unplaced, and the last record names area -1, which must be passed
  // over.
  f.placements = {{0, 100000, 200000, 180, 0}, {1, 0, 0, 0, 7}, {2, 0, 0, 65535, 0}, {-1, 0, 0, 0, 0}};
  f.links = {{0, 1}};
  return f;
}

// Owns the heap and the map made in it. The destructor body runs before the members are destroyed,
// so the map is freed while its heap still exists. Copying is off because two holders would
// destroy the same map.
struct AreaMapHolder {
  CTestHeap heap;
  CAreaMap* map = nullptr;
  explicit AreaMapHolder(const AreaMapFixture& f) {
    const std::vector<u8> a = talv::fixtures::WriteAreaMapFileA(f), b = talv::fixtures::WriteAreaMapFileB(f);
    map = CAreaMap::CreateFromFiles(&heap, a.data(), static_cast<u32>(a.size()), b.data(), static_cast<u32>(b.size()));
  }
  ~AreaMapHolder() { CAreaMap::Destroy(map); }
  AreaMapHolder(const AreaMapHolder&) = delete;
  AreaMapHolder& operator=(const AreaMapHolder&) = delete;
};

TEST(AreaMap, PlacementsTurnAreasIntoTheMap) {
  AreaMapHolder holder(AreaRooms());
  CAreaMap* map = holder.map;
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(g_pAreaMap, map);
  f32 x = 0, z = 0;
  // Area 0 covers 10000 x 5000 units from the world origin. After the half turn, map x = 110000 -
  // world x and map z = 205000 - world z, so the origin lands on the far corner of the placed
  // rectangle.
  EXPECT_EQ(ConvertWorldToAreaMap(0, 0, &x, &z), 0);
  EXPECT_NEAR(x, 110000.0f, 0.05f);
  EXPECT_NEAR(z, 205000.0f, 0.05f);
  EXPECT_EQ(ConvertWorldToAreaMap(10000, 5000, &x, &z), 0);
  EXPECT_NEAR(x, 100000.0f, 0.05f);
  EXPECT_NEAR(z, 200000.0f, 0.05f);
  // The same rule backwards: 110000 - 102500 = 7500 and 205000 - 201000 = 4000.
  EXPECT_EQ(ConvertAreaMapToWorld(102500, 201000, &x, &z), 0);
  EXPECT_NEAR(x, 7500.0f, 0.05f);
  EXPECT_NEAR(z, 4000.0f, 0.05f);
  // Area 1 starts at world x = 10000 and sits unturned at the map origin, so 12000 becomes 2000.
  // The return value is the area's index.
  EXPECT_EQ(map->ConvertWorldToAreaMap(12000, 1000, &x, &z), 1);
  EXPECT_NEAR(x, 2000.0f, 0.05f);
  EXPECT_NEAR(z, 1000.0f, 0.05f);
  // A placement of 180 degrees is reported as minus pi: the rotation has the opposite sign to the
  // file's angle.
  EXPECT_NEAR(map->GetAreaRotation(1000, 1000), -3.14159265f, 1e-5f);

  // Unplaced area 2 and points outside: nobody finds them; outputs untouched.
  x = z = -7;
  EXPECT_EQ(FindAreaAt(27500, 27500), 0xFFFFFFFFu);
  EXPECT_EQ(map->ConvertWorldToAreaMap(27500, 27500, &x, &z), -1);
  EXPECT_EQ(map->ConvertAreaMapToWorld(-50000, 0, &x, &z), -1);
  // Both outputs must still hold the -7 set above, since a failed conversion writes nothing.
  EXPECT_EQ(x + z, -14.0f);
  EXPECT_EQ(map->FindAreaAtMapPoint(2500, 2500), 1);
  EXPECT_EQ(map->GetAreaRecordAt(27500, 27500), nullptr);
  EXPECT_EQ(map->GetAreaRecordAt(12500, 2500), &map->Area(1));
}

TEST(AreaMap, GatesGetAreasZonesAndLinks) {
  AreaMapHolder holder(AreaRooms());
  CAreaMap* map = holder.map;
  ASSERT_NE(map, nullptr);
  const AreaMapGate& west = map->Gate(0);
  EXPECT_EQ(west.area, 0);
  EXPECT_EQ(west.linked, 1);
  EXPECT_EQ(map->Gate(1).linked, 0);
  // The tile's centre is (7500, 2500), which puts the door point at x = 6000. The zone reaches 500
  // to either side of it, from 5500 to 6500.
  EXPECT_EQ(west.zone[0], 5500.0f);  // direction 1: door point c - (1500, 0)
  EXPECT_EQ(west.zone[2], 6500.0f);
  EXPECT_EQ(west.normal[0], 1.0f);
  // The effect stands 30 percent of the way from the tile's centre to the door point: 5250 + 1800
  // = 7050.
  EXPECT_FLOAT_EQ(west.effectPoint[0], 0.7f * 7500.0f + 0.3f * 6000.0f);
  const AreaMapGate& lost = map->Gate(2);
  EXPECT_EQ(lost.area, -1);
  EXPECT_EQ(lost.linked, -1);
  // A gate without a placed area gets a zone of no width.
  EXPECT_EQ(lost.zone[2] - lost.zone[0], 0.0f);
  EXPECT_EQ(map->Gate(3).linked, -1);

  EXPECT_TRUE(map->IsInDoorZone(6000, 2500, true));
  EXPECT_TRUE(map->IsInDoorZone(12500, 1000, false));
  // Only the unlinked gates 3 and 6 have their door here, so asking for linked doors alone finds
  // none.
  EXPECT_FALSE(map->IsInDoorZone(12500, 1000, true));
  EXPECT_FALSE(map->IsInDoorZone(0, 0, false));
  EXPECT_TRUE(map->IsMapSubCellInDoorZone(4, 2, true));  // world (14500, 2500)

  f32 x = 0, z = 0;
  EXPECT_EQ(map->FindNearestDoorExit(13900, 2600, &x, &z), 1);
  // The exit lies 400 units back from the door point, towards the middle of the room: 14000 - 400
  // = 13600.
  EXPECT_EQ(x, 13600.0f);  // gate 1 at (14000, 2500), direction 2
  EXPECT_EQ(z, 2500.0f);
  EXPECT_EQ(map->FindNearestDoorExit(-1, -1, &x, &z), -1);
}

TEST(AreaMap, DoorSubCellsFollowClosedAreasAndTheSideLock) {
  AreaMapHolder holder(AreaRooms());
  CAreaMap* map = holder.map;
  ASSERT_NE(map, nullptr);
  FakeAreaServices services;
  map->SetServices(&services);
  EXPECT_TRUE(map->IsMapSubCellPassable(4, 2));  // linked door into area 0
  map->SetAreaClosed(0, true);
  EXPECT_FALSE(map->IsMapSubCellPassable(4, 2));
  map->SetAreaClosed(0, false);
  map->SetAreaClosed(40, true);  // no bit past 31
  EXPECT_TRUE(map->IsMapSubCellPassable(4, 2));
  // The sub-cell's centre is map (2500, 1500), world (12500, 1500), at the door of gates 3 and 6.
  EXPECT_TRUE(map->IsMapSubCellPassable(2, 1));  // unlinked door
  services.sideLocked = true;
  EXPECT_FALSE(map->IsMapSubCellPassable(2, 1));
  EXPECT_TRUE(map->IsMapSubCellPassable(1, 3));  // no door there
  // Outside every placed area a sub-cell is impassable, even with no door near.
  EXPECT_FALSE(map->IsMapSubCellPassable(-5, -5));
}

TEST(AreaMap, DoorEffectsFollowThePlayerAcrossAreas) {
  AreaMapHolder holder(AreaRooms());
  CAreaMap* map = holder.map;
  ASSERT_NE(map, nullptr);
  FakeDoorEffects effects;
  FakeAreaServices services;
  map->SetEffects(&effects);
  map->SetServices(&services);

  map->UpdateDoorEffects(2500, 2500);
  EXPECT_EQ(map->CurrentArea(), 0);
  ASSERT_EQ(effects.played.size(), 1u);
  EXPECT_EQ(effects.played[0].id, kDoorEffectOpen);
  const orgl::S_FLOAT_MATRIX44& t = effects.played[0].transform;
  // The door point 6000 plus 500 times the normal's 1.
  EXPECT_FLOAT_EQ(t.m[3][0], 6500.0f);  // moved 500 along direction 1
  // Terrain is sampled at the moved point, 6500 / 1000 = 6.5, and the effect is then raised by 10.
  EXPECT_FLOAT_EQ(t.m[3][1], 6.5f + 10.0f);
  EXPECT_NEAR(t.m[0][0], 0.0f, 1e-6f);  // turned by -pi/2
  EXPECT_NEAR(t.m[0][2], 1.0f, 1e-6f);
  ASSERT_EQ(services.notices.count, 1u);
  EXPECT_EQ(services.notices.notices[0].linkedArea, 1);
  // The notice keeps the unmoved door point: its height is 6000 / 1000 = 6, with neither the 500
  // shift nor the lift of 10.
  EXPECT_FLOAT_EQ(services.notices.notices[0].point.y, 6.0f);

  map->UpdateDoorEffects(7500, 1000);  // same area: nothing recreated
  EXPECT_EQ(effects.played.size(), 1u);

  map->SetAreaClosed(0, true);
  map->UpdateDoorEffects(12500, 2500);
  EXPECT_EQ(map->CurrentArea(), 1);
  EXPECT_TRUE(effects.played[0].stopped);
  ASSERT_EQ(effects.played.size(), 6u);  // area 1's five doors
  EXPECT_EQ(effects.Alive(), 5u);
  // Gate 1 leads back to area 0, closed just before. The closed effect belongs to the door that
  // leads into a closed area.
  EXPECT_EQ(effects.played[1].id, kDoorEffectClosed);
  EXPECT_EQ(effects.played[2].id, kDoorEffectUnlinked);
  // Five doors but four places: the fifth notice is dropped, while all five effects still play.
  EXPECT_EQ(services.notices.count, kGateNoticeCapacity);
  // Leaving an area also clears the effect id of its gates.
  EXPECT_EQ(map->Gate(0).doorEffectId, 0xFFFFFFFFu);

  // Changing the lock rebuilds nothing by itself. The player has to leave and come back, because
  // doors are made only when the current area changes.
  services.sideLocked = true;
  map->UpdateDoorEffects(-100, -100);  // out of every area
  EXPECT_EQ(map->CurrentArea(), -1);
  EXPECT_EQ(effects.Alive(), 0u);
  EXPECT_EQ(services.notices.count, 0u);
  map->UpdateDoorEffects(12500, 2500);
  EXPECT_EQ(effects.played.back().id, kDoorEffectClosed);  // unlinked and locked

  map->SetEffects(nullptr);  // no effect manager: the door list still fills
  map->UpdateDoorEffects(2500, 2500);
  EXPECT_EQ(services.notices.count, 1u);
}

TEST(AreaMap, AreaNames) {
  AreaMapHolder holder(AreaRooms());
  CAreaMap* map = holder.map;
  ASSERT_NE(map, nullptr);
  EXPECT_STREQ(map->GetAreaName(0, 3), "");  // no services: no table
  FakeAreaServices services;
  map->SetServices(&services);
  // The buffers hold 16 bytes, so the text is cut to 15 characters and the terminator.
  EXPECT_STREQ(map->GetAreaName(0, 3), "Hall 3 of the k");  // 15 characters kept
  EXPECT_STREQ(map->GetAreaName(1, 3), "Room");
  // The map has only areas 0 to 2, so 5 has no name, though it is below the 32 buffers.
  EXPECT_STREQ(map->GetAreaName(5, 3), "");
  // From 32 on, n is no area index: the numbered name is written to the one shared buffer, so the
  // next such call overwrites it.
  EXPECT_STREQ(map->GetAreaName(40, 12), "Hall 12 of the ");
  services.sideLocked = true;
  EXPECT_STREQ(map->GetAreaName(40, 12), "");
}

TEST(AreaMap, MalformedFilesAreRefused) {
  const std::vector<u8> a = talv::fixtures::WriteAreaMapFileA(AreaRooms());
  const std::vector<u8> b = talv::fixtures::WriteAreaMapFileB(AreaRooms());
  using talv::fixtures::PutAt;
  struct Case {
    const char* name;
    std::function<void(std::vector<u8>*, std::vector<u8>*)> mutate;
  };
  // The file starts with the entry count, followed by the offsets at bytes 4 and 8, and the area
  // list's own count is at byte 12. The count 0x40000000 times 4 bytes is 2^32, which is 0 in 32
  // bits, so a check done in u32 would let it through.
  const Case cases[] = {
      {"file A empty", [](std::vector<u8>* fa, std::vector<u8>*) { fa->clear(); }},
      {"one entry", [](std::vector<u8>* fa, std::vector<u8>*) { PutAt<u32>(fa, 0, 1); }},
      {"offset list past the end", [](std::vector<u8>* fa, std::vector<u8>*) { PutAt<u32>(fa, 0, 0x40000000); }},
      {"list past the end", [](std::vector<u8>* fa, std::vector<u8>*) { PutAt<u32>(fa, 4, 0xFFFFFFF0); }},
      {"count x stride past the end", [](std::vector<u8>* fa, std::vector<u8>*) { PutAt<u32>(fa, 12, 0x20000000); }},
      {"placements truncated", [](std::vector<u8>*, std::vector<u8>* fb) { fb->resize(fb->size() - 1); }},
      {"file B empty", [](std::vector<u8>*, std::vector<u8>* fb) { fb->clear(); }},
  };
  for (const Case& c : cases) {
    // Fresh copies, so each case carries just its own damage.
    std::vector<u8> fa = a, fb = b;
    c.mutate(&fa, &fb);
    CTestHeap heap;
    EXPECT_EQ(CAreaMap::CreateFromFiles(&heap, fa.data(), static_cast<u32>(fa.size()), fb.data(),
                                        static_cast<u32>(fb.size())),
              nullptr)
        << c.name;
    EXPECT_EQ(g_pAreaMap, nullptr) << c.name;
    // A file may be refused after some blocks were taken, and these must all be returned.
    EXPECT_EQ(heap.CountUsedBlocks(), 0u) << c.name;
  }
  // Out-of-range placement area ids and link ids are skipped.
  AreaMapFixture f = AreaRooms();
  f.placements.push_back({90, 0, 0, 0, 0});
  f.links.push_back({0, 400});
  AreaMapHolder holder(f);
  ASSERT_NE(holder.map, nullptr);
  // The later link wins: {0, 400} replaces gate 0's link to gate 1, and the missing gate's id is
  // kept as it stands. Gate 1 still links to gate 0, so its door below stays passable.
  EXPECT_EQ(holder.map->Gate(0).linked, 400);
  EXPECT_TRUE(holder.map->IsMapSubCellPassable(4, 2));
}

TEST(AreaMap, LoadReadsTheFilePairFromTheArchives) {
  CGameDataTestEnvironment env;
  // The two numbers are added to the base ids separately: the pair (2, 1) reads files 15870 and
  // 15873.
  env.source.Set(kAreaMapFileA + 2, talv::fixtures::WriteAreaMapFileA(AreaRooms()));
  env.source.Set(kAreaMapFileB + 1, talv::fixtures::WriteAreaMapFileB(AreaRooms()));
  CTestHeap heap;
  CAreaMap* map = CAreaMap::Load(&heap, 2, 1);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->AreaCount(), 3u);
  CAreaMap::Destroy(map);
  EXPECT_EQ(g_pAreaMap, nullptr);
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
  // File A exists but 15874 was never set, so the load fails halfway and must give back what it
  // took.
  EXPECT_EQ(CAreaMap::Load(&heap, 2, 2), nullptr);
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
}

}  // namespace

TEST(AreaMap, GateExitsFollowLinksAndDeadEnds) {
  AreaMapHolder h(AreaRooms());
  ASSERT_NE(h.map, nullptr);
  FakeAreaServices services;
  h.map->SetServices(&services);
  // A zone is stored as minX, minZ, maxX, maxZ, so x is the mean of elements 0 and 2 and z that of
  // 1 and 3.
  const auto zoneCentre = [&](u32 gate) {
    const f32* z = h.map->Gate(gate).zone;
    return orgl::S_FLOAT_VECTOR4{(z[0] + z[2]) * 0.5f, 0.0f, (z[1] + z[3]) * 0.5f, 1.0f};
  };
  orgl::S_FLOAT_VECTOR4 point{}, normal{};
  // Gate 0 leads to gate 1 (area 1): its effect point and normal.
  ASSERT_EQ(h.map->Gate(0).linked, 1);
  EXPECT_EQ(h.map->FindGateExit(zoneCentre(0), &point, &normal), 1u);
  const AreaMapGate& exit = h.map->Gate(1);
  EXPECT_EQ(point.x, exit.effectPoint[0]);
  EXPECT_EQ(point.y, 0.0f);
  EXPECT_EQ(point.z, exit.effectPoint[1]);
  EXPECT_EQ(point.w, 1.0f);
  EXPECT_EQ(normal.x, exit.normal[0]);
  EXPECT_EQ(normal.z, exit.normal[1]);
  EXPECT_EQ(normal.w, 0.0f);
  // A closed linked area is no exit; the search goes on and finds none.
  h.map->SetAreaClosed(1, true);
  EXPECT_EQ(h.map->FindGateExit(zoneCentre(0), &point, &normal), 0u);
  // A dead end (gate 3 has no link) gives 2 on an ordinary stage, 0 while
  // the side scenario locks it.
  ASSERT_LT(h.map->Gate(3).linked, 0);
  // Gate 6 has the same tile and direction as gate 3 and no link either, so the answer does not
  // depend on which is found first.
  EXPECT_EQ(h.map->FindGateExit(zoneCentre(3), &point, &normal), 2u);
  services.sideLocked = true;
  EXPECT_EQ(h.map->FindGateExit(zoneCentre(3), &point, &normal), 0u);
  // Outside every zone.
  EXPECT_EQ(h.map->FindGateExit({-50000.0f, 0.0f, -50000.0f, 1.0f}, &point, &normal), 0u);
}
