// The stage's river service over the engine's river (whose tile workers run
// under these tests): the fixed tile, the record's level and distance, the
// level the stage moves, and the rivers it cannot make.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "game/session/adapters/stage_battle.h"
#include "game/session/adapters/stage_views.h"
#include "engine/core/resource.h"
#include "engine/environment/river.h"
#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/texture.h"
#include "game/stage/stage_player_view.h"

namespace {

class StageRiverServiceTest : public talv::testing::GfxTest {
 protected:
  // Zeroing the record leaves the gravity at 228 at 0, so a river made from it stays calm unless a
  // test writes a flow. The result points into the fixture's one record: a second call overwrites
  // what the first result refers to.
  SStageRiverCreate Create(const orgl::S_FLOAT_VECTOR4* points, u32 count, orgl::CDX11GraphicsDevice* on) {
    std::memset(record, 0, sizeof record);
    const f32 level = 120.0f, distance = 9000.0f;
    std::memcpy(record + 116, &level, 4);
    std::memcpy(record + 236, &distance, 4);
    return SStageRiverCreate{record, points, count, nullptr, Heap(), Heap(), on};
  }
  u8 record[256];
};

TEST_F(StageRiverServiceTest, TheRiverIsTheEnginesFixedTileAtTheRecordsLevel) {
  const orgl::S_FLOAT_VECTOR4 points[3] = {{0, 0, 0, 800}, {5000, 0, 2000, 800}, {10000, 0, 0, 600}};
  std::unique_ptr<IStageRiver> made(adapters::CreateStageRiver(Create(points, 3, device)));
  ASSERT_NE(made, nullptr);
  // The cast holds because the service returns this class for every river it makes; the interface
  // itself does not give out the engine river.
  auto* object = static_cast<adapters::CStageRiverObject*>(made.get());
  orgl::CRiver* river = object->GetRiver();
  ASSERT_NE(river, nullptr);
  EXPECT_EQ(river->GetPointCount(), 3u);
  EXPECT_EQ(river->GetLevelCount(), 3u);
  EXPECT_EQ(river->m_resolutionX, 64u);
  EXPECT_EQ(river->m_tileSizeZ, 10000.0f);
  EXPECT_EQ(river->m_cycleTime, 100.0f);
  EXPECT_EQ(river->m_riverScale, 9000.0f);
  EXPECT_TRUE(river->HasVertexUV());
  EXPECT_EQ(river->fWaterLevel, 120.0f);
  // The new level must reach the engine river at once, without waiting for an update.
  made->SetLevel(150.0f);
  EXPECT_EQ(river->fWaterLevel, 150.0f);
  made->Update(1.0f / 60.0f);
  made.reset();  // the engine river goes with it (the fixture checks the device's memory)
}

// Two different outcomes: one point still gives an object, which has no engine river but remembers
// its level, while two points without a device give no object at all.
TEST_F(StageRiverServiceTest, AShortRiverKeepsItsLevelAndNoDeviceMakesNone) {
  const orgl::S_FLOAT_VECTOR4 points[2] = {{0, 0, 0, 800}, {5000, 0, 0, 800}};
  std::unique_ptr<IStageRiver> shortRiver(adapters::CreateStageRiver(Create(points, 1, device)));
  ASSERT_NE(shortRiver, nullptr);
  auto* object = static_cast<adapters::CStageRiverObject*>(shortRiver.get());
  EXPECT_EQ(object->GetRiver(), nullptr);
  EXPECT_EQ(object->GetLevel(), 120.0f);
  // Both calls must cope with the missing engine river; the level is then kept in the object
  // alone.
  shortRiver->SetLevel(90.0f);
  shortRiver->Update(0.5f);
  EXPECT_EQ(object->GetLevel(), 90.0f);
  EXPECT_EQ(adapters::CreateStageRiver(Create(points, 2, nullptr)), nullptr);
}

// The record's flow reaches the river's tile at its first update; a record
// whose flow no water has leaves the tile calm.
TEST_F(StageRiverServiceTest, TheRecordsFlowBlowsOverTheTileUnlessNoWaterHasIt) {
  struct Case {
    const char* name;
    f32 windX, height, gravity;
    bool applied;
  };
  // Each refused case changes one value of the first, so only that value can be the cause. The
  // wind of 1.0e7 lies beyond the 1e6 limit.
  const Case cases[] = {
      {"a flow", 300.0f, 30.0f, 980.0f, true},
      {"no gravity (a record without a flow)", 300.0f, 30.0f, 0.0f, false},
      {"a negative wave height", 300.0f, -1.0f, 980.0f, false},
      {"a wind beyond any", 1.0e7f, 30.0f, 980.0f, false},
      {"a wind that is not a number", std::nanf(""), 30.0f, 980.0f, false},
  };
  const orgl::S_FLOAT_VECTOR4 points[2] = {{0, 0, 0, 800}, {5000, 0, 0, 800}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SStageRiverCreate create = Create(points, 2, device);
    // Pairs of record offset and value. The offsets are stored as floats so that one array type
    // holds both; whole numbers this small are exact, so the cast back gives the same offset.
    const f32 words[][2] = {{120, c.windX}, {124, 400.0f}, {132, c.height}, {136, 1.0f}, {140, 1.0f},
                            {228, c.gravity}};
    // Writing after the request was built still works, since the request holds the record's
    // address and the service reads it only in the call below.
    for (const auto& [at, value] : words) std::memcpy(record + static_cast<u32>(at), &value, 4);
    std::unique_ptr<IStageRiver> made(adapters::CreateStageRiver(create));
    ASSERT_NE(made, nullptr);
    orgl::CRiver* river = static_cast<adapters::CStageRiverObject*>(made.get())->GetRiver();
    ASSERT_NE(river, nullptr);
    // Read before the first update, while the tile still has the height it was made with; a
    // refused flow must leave exactly this value.
    const f32 calmHeight = river->GetTile()->fWaveHeight;
    made->Update(1.0f / 60.0f);
    // The record's second wind word, 400 at 124, lands in z, not y. A refused flow leaves both
    // parts at 0, even where only the height or the gravity was bad.
    EXPECT_EQ(river->GetTileWind().x, c.applied ? c.windX : 0.0f);
    EXPECT_EQ(river->GetTileWind().z, c.applied ? 400.0f : 0.0f);
    EXPECT_EQ(river->GetTile()->fWaveHeight, c.applied ? c.height : calmHeight);
    if (c.applied) {
      EXPECT_EQ(river->GetTile()->fGravity, c.gravity);
    }
  }
}

// The river pass's drawing object: the pass's resource held while bound
// (bound again it stays alive), the surface sizes clamped before a draw,
// no draw without the render system's river shader.
TEST_F(StageRiverServiceTest, TheRiverPassHoldsItsResourceAndClampsTheSurfaceSizes) {
  const orgl::S_FLOAT_VECTOR4 points[3] = {{0, 0, 0, 800}, {5000, 0, 2000, 800}, {10000, 0, 0, 600}};
  std::unique_ptr<IStageRiver> made(adapters::CreateStageRiver(Create(points, 3, device)));
  ASSERT_NE(made, nullptr);
  orgl::CRiver* river = static_cast<adapters::CStageRiverObject*>(made.get())->GetRiver();
  ASSERT_NE(river, nullptr);
  IStageRiverDrawing* drawing = adapters::StageViewServices()->GetRiverDrawing();
  ASSERT_NE(drawing, nullptr);
  orgl::CDX11Texture* resource = device->CreateTexture(4, 4, 1, 0, 0, 0);
  ASSERT_NE(resource, nullptr);
  // The counts below are compared with this starting value, so the test does not depend on how
  // many references a new texture has.
  const u32 refs = orgl::ReadResourceRefCount(resource);
  // Only the addresses of these two integers matter; they stand in for the pass's lists and are
  // compared as pointers.
  const int listA = 1, listB = 2;
  const void* lists[2] = {&listA, &listB};

  // The counter belongs to the adapter, not to this test, so only its growth is checked.
  const u64 passes = adapters::RiverPassesRun();
  drawing->BindRiverPass(resource, lists);
  // The second bind counts as another pass but must not add a second reference: the total stays at
  // refs + 1, and the resource must survive being replaced by itself.
  drawing->BindRiverPass(resource, lists);
  EXPECT_EQ(adapters::RiverPassesRun(), passes + 2);
  EXPECT_EQ(adapters::RiverPassSlot(), resource);
  EXPECT_EQ(adapters::RiverPassList(1), &listB);
  EXPECT_EQ(orgl::ReadResourceRefCount(resource), refs + 1);

  StagePassDrawContext pass;
  pass.resource = resource;
  const orgl::S_CAMERA camera{};
  const u64 drawn = adapters::RiversDrawn();
  // One size below the minimum and one above it: 0 is raised to 1.1920929e-5, 64 stays as it is.
  // The raise is visible although nothing is drawn, so the clamp has to come before the shader
  // check.
  river->m_surfaceSizeX = 0.0f;
  river->m_surfaceSizeZ = 64.0f;
  drawing->DrawRiver(made.get(), &pass, camera);
  EXPECT_EQ(river->m_surfaceSizeX, 1.1920929e-5f);
  EXPECT_EQ(river->m_surfaceSizeZ, 64.0f);
  EXPECT_EQ(adapters::RiversDrawn(), drawn) << "no scene root: no river shader";
  EXPECT_EQ(orgl::ReadResourceRefCount(resource), refs + 1);

  // Binding null ends the hold: the slot and list are cleared and the reference is given back, but
  // it does not count as a pass, so the total stays at passes + 2.
  drawing->BindRiverPass(nullptr, nullptr);
  EXPECT_EQ(adapters::RiverPassesRun(), passes + 2);
  EXPECT_EQ(adapters::RiverPassSlot(), nullptr);
  EXPECT_EQ(adapters::RiverPassList(0), nullptr);
  EXPECT_EQ(orgl::ReadResourceRefCount(resource), refs);
  // Gives back the test's own reference from creating the texture, once the pass no longer holds
  // one.
  orgl::ReleaseResourceRef(resource);
  made.reset();
}

}  // namespace
