/*
 * Checks how a character record becomes bone scales, offsets and rotations, and how the pool hands
 * out bone sets. The shape tests install synthetic tables, change a few fields of a zeroed record,
 * build into one reused bone set and compare single bones with results worked out by hand. The
 * tables are shared state, so the fixture puts the built-in ones back after each test. The pool
 * tests install a test heap instead, go through start-up and shut-down in their required order and
 * force allocations to fail.
 */
#include "game/render/body_shape.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/data/fake_file_source.h"

namespace {

using orgl::S_FLOAT_VECTOR4;

// Synthetic tables: every value of body record r and bone b differs.
SBodyShapeTables MakeTables() {
  // Of the tables in use, only the extra values, with the height factors, are kept; the loops
  // below replace the rest.
  auto t = std::make_unique<SBodyShapeTables>(GetBodyShapeTables());
  for (u32 r = 0; r < kBodyRecords; ++r)
    for (u32 b = 0; b < kBodyBones; ++b) {
      // Record 4, bone 30 gives v = 4030: scale x 1.0403, offset x 4030, rotation x -4030. The w
      // values are markers: a build has to keep the 7 of the scale and turn each 9 into 0.
      const f32 v = static_cast<f32>(r * 1000 + b);
      t->body[r].scale[b] = {1 + v / 1e5f, 2 + v / 1e5f, 3 + v / 1e5f, 7};
      t->body[r].offset[b] = {v, v + 0.25f, v + 0.5f, 9};
      t->body[r].rotation[b] = {-v, -v - 0.25f, -v - 0.5f, 9};
    }
  // Body records are mirror-symmetric (the face sliders copy bones onto their partners).
  for (u32 r = 0; r < kBodyRecords; ++r)
    for (u32 b = 0; b < kBodyBones; ++b) {
      const i32 m = GetMirrorBone(b);
      // Each pair is handled once, from its lower bone: 98 is copied onto 99, and 99 is then
      // skipped because 98 < 99. Bones without a partner give -1 and fail the same test.
      if (m < static_cast<i32>(b)) continue;
      SBodyRecord& body = t->body[r];
      body.scale[m] = body.scale[b];
      body.offset[m] = {-body.offset[b].x, body.offset[b].y, body.offset[b].z, 9};
      body.rotation[m] = {body.rotation[b].x, -body.rotation[b].y, -body.rotation[b].z, 9};
    }
  for (u32 row = 0; row < kProportionRows; ++row)
    for (u32 b = 0; b < kBodyBones; ++b) {
      // Row 0 gives factors 1.01 and 0.98, row 7 gives 1.08 and 0.84, so a result shows which row
      // was applied.
      t->proportion[row][b][0] = 1 + 0.01f * static_cast<f32>(row + 1);
      t->proportion[row][b][1] = 1 - 0.02f * static_cast<f32>(row + 1);
      t->proportion[row][b][2] = 1;
    }
  for (u32 i = 0; i < kFaceAdjustments; ++i) {
    const f32 v = static_cast<f32>(i + 1);
    // Entry 0 scales x by 1.01 and moves it by 1; entry 3 has 1.04 and 4. The x offset is the
    // index plus 1, which identifies the entry in a result.
    t->face[i] = {{1 + v / 100, 1, 1}, {v, 0, 0}, {0, v / 10, -v / 10}};
  }
  return *t;
}

class BodyShapeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBodyShapeTables(*tables);
    std::memset(&record, 0, sizeof(record));
  }
  void TearDown() override { ResetBodyShapeTables(); }
  // Each call overwrites the same set, so a reference kept from an earlier call shows the new
  // values.
  SBoneSet& Build() {
    BuildBodyShape(record, *set);
    return *set;
  }
  const SBodyRecord& Body(u32 r) const { return tables->body[r]; }

  std::unique_ptr<SBodyShapeTables> tables = std::make_unique<SBodyShapeTables>(MakeTables());
  std::unique_ptr<SBoneSet> set = std::make_unique<SBoneSet>();
  SCustomChara record;
};

void ExpectVec(const S_FLOAT_VECTOR4& v, f32 x, f32 y, f32 z, f32 w, const char* what) {
  EXPECT_FLOAT_EQ(v.x, x) << what;
  EXPECT_FLOAT_EQ(v.y, y) << what;
  EXPECT_FLOAT_EQ(v.z, z) << what;
  EXPECT_FLOAT_EQ(v.w, w) << what;
}

TEST_F(BodyShapeTest, NeutralRecordIsTheBodyRecordWithFourthValuesZero) {
  record.bodyRecord = 4;
  const SBoneSet& s = Build();
  for (u32 b = 0; b < kBodyBones; ++b) {
    const SBodyRecord& body = Body(4);
    ExpectVec(s.scale[b], body.scale[b].x, body.scale[b].y, body.scale[b].z, 7, "scale");
    ExpectVec(s.offset[b], body.offset[b].x, body.offset[b].y, body.offset[b].z, 0, "offset");
    ExpectVec(s.rotation[b], body.rotation[b].x, body.rotation[b].y, body.rotation[b].z, 0, "rotation");
  }
}

TEST_F(BodyShapeTest, ProportionsSkipAtZeroAndApplyFullyAtMinusTen) {
  record.bodyThickness = -10;  // k = 0, s = -1: row 0 at full weight
  const SBoneSet& s = Build();
  EXPECT_FLOAT_EQ(s.scale[30].x, Body(0).scale[30].x * tables->proportion[0][30][0]);
  EXPECT_FLOAT_EQ(s.scale[30].y, Body(0).scale[30].y * tables->proportion[0][30][1]);
  record.bodyThickness = 0;
  record.bodySize = 5;  // k = 1, s = 0.5: row 3 at half weight
  record.genderGroup = 1;  // rows + 4; the bust step leaves bone 30 alone
  Build();
  // Row 7 has the x factor 1.08, so half weight gives 0.5 + 0.54 = 1.04.
  EXPECT_FLOAT_EQ(s.scale[30].x, Body(0).scale[30].x * (0.5f + 0.5f * tables->proportion[7][30][0]));
}

TEST_F(BodyShapeTest, SliderWeightsFollowTheirRanges) {
  // Slider 0 on bone 12: adjustments 0 (positive) and 3 (negative).
  const S_FLOAT_VECTOR4 base = Body(0).scale[12];
  const f32 pos = tables->face[0].scale[0], neg = tables->face[3].scale[0];
  struct Case {
    i8 value;
    f32 t;
    f32 factor;
  } cases[] = {{-5, 1, neg}, {5, 1, pos}, {10, 2, pos}, {-10, 2, neg}};
  // Beyond 5 the weight passes 1 and the blend extrapolates: value 10 gives t = 2, factor -1 + 2 *
  // 1.01 = 1.02 and a move of 2; value -10 gives -1 + 2 * 1.04 = 1.08 and a move of 8.
  for (const Case& c : cases) {
    record.face[0] = c.value;
    const SBoneSet& s = Build();
    EXPECT_FLOAT_EQ(s.scale[12].x, base.x * ((1 - c.t) + c.t * c.factor)) << int{c.value};
    EXPECT_FLOAT_EQ(s.offset[12].x, Body(0).offset[12].x + c.t * (c.value < 0 ? 4.0f : 1.0f)) << int{c.value};
  }
  // Slider 10 divides positive values by 1: value 3 is t = 3 on bone 114.
  std::memset(record.face, 0, sizeof(record.face));
  record.face[10] = 3;
  const SBoneSet& s = Build();
  const u32 adjustment = GetFaceAdjustmentIndex(10) + 5;  // bone 114 is the sixth of the slider
  EXPECT_FLOAT_EQ(s.offset[114].x, Body(0).offset[114].x + 3 * tables->face[adjustment].offset[0]);
}

TEST_F(BodyShapeTest, MirroredBoneCopiesWithOffsetXAndRotationYZNegated) {
  // Slider 0 moves bone 99, whose partner is 98; slider 12 moves 99 again.
  record.face[0] = 5;
  record.face[12] = -4;
  const SBoneSet& s = Build();
  EXPECT_EQ(GetMirrorBone(99), 98);
  // The expected values are bone 99's final ones, so the copy on 98 has to include the change from
  // slider 12, not just that from slider 0.
  ExpectVec(s.scale[98], s.scale[99].x, s.scale[99].y, s.scale[99].z, s.scale[99].w, "scale");
  ExpectVec(s.offset[98], -s.offset[99].x, s.offset[99].y, s.offset[99].z, 0, "offset");
  ExpectVec(s.rotation[98], s.rotation[99].x, -s.rotation[99].y, -s.rotation[99].z, 0, "rotation");
}

TEST(BodyShapeMirrors, PairsAreSymmetricAndTheListedBonesHaveNone) {
  u32 paired = 0;
  for (u32 b = 0; b < kBodyBones; ++b) {
    const i32 m = GetMirrorBone(b);
    if (m < 0) continue;
    ++paired;
    EXPECT_EQ(GetMirrorBone(static_cast<u32>(m)), static_cast<i32>(b));
  }
  // The sum is 50, so 100 of the 120 bones have a partner, each pair being counted from both
  // sides.
  EXPECT_EQ(paired, 2u * (3 + 24 + 5 + 1 + 2 + 3 + 4 + 1 + 7));
  // 120 is one past the last bone and has to give -1 as well.
  for (u32 b : {0u, 1u, 2u, 9u, 12u, 61u, 74u, 75u, 86u, 87u, 96u, 97u, 100u, 108u, 116u, 119u, 120u})
    EXPECT_EQ(GetMirrorBone(b), -1) << b;
  EXPECT_EQ(GetMirrorBone(66), 71);
  EXPECT_EQ(GetMirrorBone(82), 85);
  EXPECT_EQ(GetMirrorBone(107), 115);
}

TEST_F(BodyShapeTest, BustRunsOnlyForGroupOne) {
  record.bust = 2;
  const SBoneSet& s = Build();
  EXPECT_FLOAT_EQ(s.scale[60].x, Body(0).scale[60].x);
  record.genderGroup = 1;
  Build();
  EXPECT_FLOAT_EQ(s.scale[60].x, Body(0).scale[60].x * 1.4f);
  EXPECT_FLOAT_EQ(s.offset[60].z, Body(0).offset[60].z - 1.0f);
  // Bone 59 takes the opposite signs: its base z is negated, and 1 is added where bone 60 loses 1.
  EXPECT_FLOAT_EQ(s.offset[59].z, -Body(0).offset[59].z + 1.0f);
  EXPECT_FLOAT_EQ(s.rotation[59].x, -Body(0).rotation[59].x);
}

TEST_F(BodyShapeTest, BodyValuesOutOfRangeReadAsNeutral) {
  std::memset(&record, 0x7F, sizeof(record));  // body record 127, every value 127
  // Sliders, size and thickness go back to 0, so their ranges are not tested here. Group 1 makes
  // the bust step run with its value of 127, and body record 127 has to fall back to record 0.
  std::memset(record.face, 0, sizeof(record.face));
  record.bodySize = record.bodyThickness = 0;
  record.genderGroup = 1;
  const SBoneSet& s = Build();
  for (u32 b = 0; b < kBodyBones; ++b) EXPECT_FLOAT_EQ(s.scale[b].x, Body(0).scale[b].x) << b;
}

TEST_F(BodyShapeTest, HeightScaleIsTheRowTimesTheBodyFactor) {
  // The factors below belong to the built-in tables, so the synthetic ones are dropped first. Body
  // 3 has 0.925: height -4 in group 0 gives 0.9 * 0.925 = 0.8325.
  ResetBodyShapeTables();
  record.bodyRecord = 3;
  record.height = -4;
  EXPECT_FLOAT_EQ(GetCustomCharaHeightScale(record), 0.9f * 0.925f);
  record.genderGroup = 1;
  record.height = -2;
  EXPECT_FLOAT_EQ(GetCustomCharaHeightScale(record), 0.97f * 0.925f);
  record.height = 3;  // out of range: row 0
  EXPECT_FLOAT_EQ(GetCustomCharaHeightScale(record), 0.925f);
  // The height row also scales the legs' x.
  record.height = -4;
  record.bodyRecord = 0;
  // Built-in bones are neutral, so the built scale is the height row's factor itself.
  const SBoneSet& s = Build();
  EXPECT_FLOAT_EQ(s.scale[3].x, 0.94f);
  EXPECT_FLOAT_EQ(s.scale[86].x, 0.92f);
}

TEST(BoneSetPool, ThirtyThirdAcquisitionIsNullAndReleasesAreChecked) {
  CTestHeap heap;
  // The pool allocates from this heap, so it has to be installed before CreateBoneSetPool.
  SetGameDataFileSource(nullptr, &heap);
  ASSERT_TRUE(CreateBoneSetPool());
  ASSERT_TRUE(InitBoneSetPool());
  CBoneSetPool* pool = g_pBoneSetPool;
  std::vector<SBoneSet*> sets;
  for (u32 i = 0; i < kBoneSetPoolCapacity; ++i) {
    sets.push_back(AcquireBoneSet(pool));
    ASSERT_NE(sets.back(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(sets.back()) % 16, 0u);
  }
  EXPECT_EQ(AcquireBoneSet(pool), nullptr);
  EXPECT_EQ(pool->used, 32u);
  ReleaseBoneSet(pool, sets[5]);
  ReleaseBoneSet(pool, sets[5]);  // not in use any more: ignored
  SBoneSet stranger{};
  ReleaseBoneSet(pool, &stranger);
  EXPECT_EQ(pool->used, 31u);
  // Set 5 is the one free set, so it comes back, now at the tail of the used list.
  EXPECT_EQ(AcquireBoneSet(pool), sets[5]);
  EXPECT_EQ(pool->usedTail, sets[5]);
  ReleaseBoneSet(pool, sets[0]);
  // After that reuse the used order is 0 to 4, 6 to 31, then 5. Releasing 0 removes the head,
  // while releasing 31 unlinks an inner entry.
  ReleaseBoneSet(pool, sets[31]);
  EXPECT_EQ(pool->usedHead, sets[1]);
  EXPECT_EQ(pool->used, 30u);
  // Thirty sets are still in use here; the count has to drop to 0 all the same, and the pool
  // object stays readable until DestroyBoneSetPool.
  TermBoneSetPool();
  EXPECT_EQ(pool->used, 0u);
  DestroyBoneSetPool();
  EXPECT_EQ(g_pBoneSetPool, nullptr);
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
  // The heap is a local, so it is uninstalled before it goes out of scope.
  SetGameDataFileSource(nullptr, nullptr);
}

TEST(BoneSetPool, FailedAllocationsReportFalse) {
  CTestHeap heap;
  SetGameDataFileSource(nullptr, &heap);
  // One allocation succeeds, in CreateBoneSetPool, and the next one, in InitBoneSetPool, fails.
  heap.FailAfter(1);
  ASSERT_TRUE(CreateBoneSetPool());
  EXPECT_FALSE(InitBoneSetPool());
  EXPECT_EQ(AcquireBoneSet(g_pBoneSetPool), nullptr);
  // Both shut-down calls have to cope with a pool whose initialisation failed.
  TermBoneSetPool();
  DestroyBoneSetPool();
  heap.SetFailAllocations(true);
  EXPECT_FALSE(CreateBoneSetPool());
  EXPECT_EQ(g_pBoneSetPool, nullptr);
  SetGameDataFileSource(nullptr, nullptr);
}

}  // namespace
