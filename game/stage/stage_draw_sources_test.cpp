/*
 * Checks, on small hand-made inputs, how part records, resource boxes, model slots and draw items
 * become the records that culling and drawing read. The conversion tests call one maker function
 * at a time and compare its result field by field, so no stage has to be loaded. The last test
 * goes further: it runs detail entries through the culling job and looks at the level of the item
 * that comes out. DistinctPart is the shared starting point of the instance tests.
 */
#include "game/stage/stage_draw_sources.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

#include "game/stage/stage_object.h"
#include "game/stage/stage_visibility_test_support.h"
#include "tools/fixtures/battle_stage.h"

namespace {

// A part record with a distinct value in every field the instance reads.
StagePartRecord DistinctPart() {
  StagePartRecord p{};
  p.objectIndex = 91;
  p.byte4 = 3;
  p.broken = 1;
  // Resource 7 and detail index 3 are the last that fit the 8 resources and 4 detail entries of
  // the first test, so the part is accepted right at the edge.
  p.resource = 7;
  p.hitPoints = 0x1234;
  p.one = 0.75f;
  p.value[0] = 0.5f;
  p.value[1] = 0.25f;
  p.resource2 = 11;
  p.slot = 12;
  p.distanceFlag = 1;
  // The cells count from 1 to 16 row by row, m[2][3] holding 12, so a transposed or shifted copy
  // fails the comparison.
  for (u32 r = 0; r < 4; ++r)
    for (u32 c = 0; c < 4; ++c) p.world.m[r][c] = static_cast<f32>(r * 4 + c + 1);
  p.effectFlag = 1;
  p.fadeLevel = 9;
  p.flagsB2 = 4;
  p.zero = 2;
  p.typeByte5 = 5;
  p.flagsB4 = 16;
  return p;
}

TEST(StageDrawSources, EachInstanceFieldIsItsPartRecordsField) {
  const StagePartRecord p = DistinctPart();
  // Starts as true so that the check passes only if the function itself writes false.
  bool refused = true;
  const StageDrawInstanceRecord r = MakeStageDrawInstanceRecord(p, 8, 4, &refused);
  EXPECT_FALSE(refused);
  EXPECT_EQ(r.detailIndex, p.byte4);
  EXPECT_EQ(r.type, p.broken);
  EXPECT_EQ(r.model, p.resource);
  EXPECT_EQ(r.fadeFactor, p.one);
  EXPECT_EQ(r.playerFade[0], p.value[0]);
  EXPECT_EQ(r.playerFade[1], p.value[1]);
  EXPECT_EQ(r.meshTableIndex, p.resource2);
  EXPECT_EQ(r.drawFlag, p.distanceFlag);
  EXPECT_EQ(std::memcmp(&r.world, &p.world, sizeof r.world), 0);
  EXPECT_EQ(r.drawn, p.effectFlag);
  EXPECT_EQ(r.detailScale, p.fadeLevel);
  EXPECT_EQ(r.seeThrough, p.flagsB2);
  EXPECT_EQ(r.fadeCap, p.zero);
}

// An index equal to the count is already out of range: resource 8 of 8 and detail entry 4 of 4 are
// both refused. Either one clears the model and the drawn flag but keeps the detail index as
// given, whereas a part with no resource is accepted and stays drawn.
TEST(StageDrawSources, HiddenNoModelAndBadIndexes) {
  struct Case {
    const char* what;
    u16 resource;
    u8 detail;
    u8 hidden;
    u32 detailCount;
    bool refused;
    u16 model;
    u8 drawn;
    u8 detailIndex;
  } cases[] = {
      {"a part without a resource is a point instance", kStageNoModel, 0, 0, 4, false, kStageNoModel, 1, 0},
      {"a hidden part is not drawn", 2, 1, 1, 4, false, 2, 0, 1},
      {"a resource past the table", 8, 1, 0, 4, true, kStageNoModel, 0, 1},
      {"a detail index past the table", 2, 4, 0, 4, true, kStageNoModel, 0, 4},
      {"no table: every part takes the default entry", 2, 200, 0, 0, false, 2, 1, 0},
  };
  for (const Case& c : cases) {
    StagePartRecord p = DistinctPart();
    p.resource = c.resource;
    p.byte4 = c.detail;
    p.hidden = c.hidden;
    // Set to the opposite of the expected answer, so a result that is never written fails the
    // case.
    bool refused = !c.refused;
    const StageDrawInstanceRecord r = MakeStageDrawInstanceRecord(p, 8, c.detailCount, &refused);
    EXPECT_EQ(refused, c.refused) << c.what;
    EXPECT_EQ(r.model, c.model) << c.what;
    EXPECT_EQ(r.drawn, c.drawn) << c.what;
    EXPECT_EQ(r.detailIndex, c.detailIndex) << c.what;
  }
}

TEST(StageDrawSources, ModelMeshAndPartFieldsAreTheBoxSlotAndDrawItems) {
  StageModelSlot slots[2] = {};
  // The addresses are made up and only compared as numbers; nothing may follow them.
  slots[0].model = reinterpret_cast<orgl::CModelData*>(0x1000);
  slots[0].ownsCopy = 1;
  slots[0].singleMesh = 1;
  slots[0].drawFlag = 6;
  slots[0].cloth = reinterpret_cast<CStageClothModel*>(0x2000);
  StageResourceBox box{};
  box.centre = {1, 2, 3, 1};
  box.halfExtent = {4, 5, 6, 0};
  // Levels 1 and 2 still share level 0's slot (not loaded yet); level 3 has its own.
  box.levels[0] = box.levels[1] = box.levels[2] = &slots[0];
  box.levels[3] = &slots[1];
  StageMesh meshes[2] = {};
  // The pointer difference is the slot's index and picks the mesh at the same index, so levels
  // that share a slot get the same mesh.
  const StageDrawModelRecord m = MakeStageDrawModelRecord(box, [&](const StageModelSlot* s) -> const StageMesh* {
    return s ? &meshes[s - slots] : nullptr;
  });
  EXPECT_EQ(m.centre[2], 3.0f);
  EXPECT_EQ(m.centre[3], 1.0f);
  EXPECT_EQ(m.halfExtent[1], 5.0f);
  EXPECT_EQ(m.mesh[0], &meshes[0]);
  EXPECT_EQ(m.mesh[1], m.mesh[0]) << "an empty level draws the level below";
  EXPECT_EQ(m.mesh[2], m.mesh[0]);
  EXPECT_EQ(m.mesh[3], &meshes[1]) << "the shadow mesh is level 3";

  const StageMeshPart parts[3] = {};
  const StageMesh mesh = MakeStageMesh(slots[0], parts, 3);
  EXPECT_EQ(mesh.word0, 0x1000u);
  EXPECT_EQ(mesh.bytes[0], 1);
  EXPECT_EQ(mesh.bytes[1], 1);
  EXPECT_EQ(mesh.bytes[2], 6);
  EXPECT_EQ(mesh.meshByte, 6) << "the draw flag groups the draws";
  EXPECT_EQ(mesh.partCount, 3u);
  EXPECT_EQ(mesh.parts, parts);
  EXPECT_EQ(mesh.word3, 0x2000u);
  EXPECT_EQ(MakeStageMesh(slots[0], parts, 0).parts, nullptr) << "a slot without draw items is skipped";

  StageDrawItem item{};
  item.material = 66;
  item.inputLayout = 3;
  item.technique = 9;
  item.groupFlag = 1;
  const StageMeshDrawRecord draw{};
  const StageMeshPart part = MakeStageMeshPart(item, &draw);
  EXPECT_EQ(part.type, 66);
  EXPECT_EQ(part.sort1, 3);
  EXPECT_EQ(part.sort2, 9);
  EXPECT_EQ(part.sort3, 1);
  EXPECT_EQ(part.draw, &draw);
  item.material = kStageMaterialNone;
  EXPECT_EQ(MakeStageMeshPart(item, nullptr).type, kStagePartNeverDrawn) << "a group without material";
}

// The detail levels the culling chooses with the fixture's table (entry 1,
// thresholds 0, 20000, 40000) and with the default entry.
TEST(StageDrawSources, DetailLevelsOfTheDecidedTable) {
  // Two entries of 16 bytes each, so offset 16 is entry 1.
  const std::vector<u8> table = talv::fixtures::BuildFixtureStageDetailTable();
  ASSERT_EQ(table.size(), 32u);
  const StageDetailLevelEntry fixture = ReadStageDetailEntry(table.data() + 16);
  EXPECT_EQ(fixture.threshold[1], 20000.0f);
  const StageDetailLevelEntry fallback{0, {FLT_MAX, FLT_MAX, FLT_MAX}};
  // At 10 tenths the thresholds give level 0 at 1000, level 1 at 25000 and level 2 at 50000. With
  // 20 tenths 25000 is back at level 0, and with 0 tenths even 50000 is.
  struct Case {
    StageDetailLevelEntry entry;
    f32 z;
    u8 tenths;
    u8 level;
  } cases[] = {{fixture, 1000, 10, 0},  {fixture, 25000, 10, 1}, {fixture, 50000, 10, 2},
               {fixture, 50000, 0, 0},  {fixture, 25000, 20, 0}, {fallback, 1e30f, 10, 0}};
  for (const Case& c : cases) {
    ::test::CullFixture f;
    f.detail = {c.entry};
    f.instances.push_back(::test::Instance(0, 0, c.z));
    f.instances[0].detailScale = c.tenths;
    f.GatherAll(::test::Gathered(0, 1.0f));
    RunCullJob(&f.Prepare(::test::SimplePlanes(false)), f.work.get());
    // Ends the test on any other count, because the next check reads items[0].
    ASSERT_EQ(f.ownCount, 1u) << c.z;
    EXPECT_EQ(f.items[0].level, c.level) << c.z << " " << int{c.tenths};
  }
}

}  // namespace
