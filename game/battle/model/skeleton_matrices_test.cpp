// Joint matrices against hand-computed chains: plain products, per-axis
// scale accumulation and the body shape's offsets.
#include "game/battle/model/skeleton_matrices.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/battle/model/model_test_support.h"

namespace {

using orgl::S_FLOAT_MATRIX44;

void ExpectRow(const S_FLOAT_MATRIX44& m, int row, f32 x, f32 y, f32 z, const char* what) {
  EXPECT_NEAR(m.m[row][0], x, 1e-5f) << what << " row " << row;
  EXPECT_NEAR(m.m[row][1], y, 1e-5f) << what << " row " << row;
  EXPECT_NEAR(m.m[row][2], z, 1e-5f) << what << " row " << row;
}

// Joint 1 turned 90 degrees about z and moved 1 along x from joint 0, which
// stands 1 above the root; joint 2 one further along joint 1's x.
void PoseChain(::test::PoseRig* rig) {
  const f32 h = std::sqrt(0.5f);
  rig->working[0].position[1] = 1.0f;
  rig->working[1].rotation[2] = h;
  rig->working[1].rotation[3] = h;
  rig->working[1].position[0] = 1.0f;
  rig->working[2].position[0] = 1.0f;
}

TEST(SkeletonMatricesTest, PlainChainMatchesHandComputedProducts) {
  ::test::PoseRig rig(3);
  rig.set.blocks[0].root.m[3][0] = 10.0f;  // root at x = 10
  UpdateCharacterMatrices(&rig.set);
  for (u32 j = 0; j < 3; ++j) ExpectRow(rig.matrices[j], 3, 10, 0, 0, "identity pose gives the root");

  PoseChain(&rig);
  UpdateCharacterMatrices(&rig.set);
  ExpectRow(rig.matrices[0], 3, 10, 1, 0, "joint 0");
  ExpectRow(rig.matrices[1], 3, 11, 1, 0, "joint 1");
  ExpectRow(rig.matrices[1], 0, 0, 1, 0, "joint 1");  // x turned onto y
  ExpectRow(rig.matrices[1], 1, -1, 0, 0, "joint 1");
  ExpectRow(rig.matrices[2], 3, 11, 2, 0, "joint 2");
  EXPECT_EQ(rig.matrices[2].m[3][3], 1.0f);
}

TEST(SkeletonMatricesTest, ScaleModeCarriesScaleAlongEachAxis) {
  // Joint 0 scaled by 2 along x; joint 1 turned 90 degrees about z.
  for (const u32 mode : {0u, 1u}) {
    ::test::PoseRig rig(2);
    rig.set.scaleMode = mode;
    const f32 h = std::sqrt(0.5f);
    rig.working[0].scale[0] = 2.0f;
    rig.working[1].rotation[2] = h;
    rig.working[1].rotation[3] = h;
    rig.working[1].position[0] = 1.0f;
    UpdateCharacterMatrices(&rig.set);
    ExpectRow(rig.matrices[1], 3, 2, 0, 0, "the parent's x scale doubles the child's x travel");
    if (mode == 0) {
      // A plain product shears the scale onto the child's y axis.
      ExpectRow(rig.matrices[1], 0, 0, 1, 0, "plain");
      ExpectRow(rig.matrices[1], 1, -2, 0, 0, "plain");
    } else {
      ExpectRow(rig.matrices[1], 0, 0, 2, 0, "scaled");
      ExpectRow(rig.matrices[1], 1, -1, 0, 0, "scaled");
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(rig.matrices[1].m[k][3], 0.0f) << "the scale is baked";
  }

  // Before baking every axis is unit and the accumulated scale rides in w.
  S_FLOAT_MATRIX44 m[2] = {orgl::kIdentityMatrix, orgl::kIdentityMatrix};
  m[0].m[0][0] = 2.0f;
  m[1].m[1][1] = 3.0f;
  const i16 parents[2] = {-1, 0};
  NormalizeScaleChain(m, 2, parents, nullptr);
  ExpectRow(m[1], 1, 0, 1, 0, "unit axis");
  EXPECT_EQ(m[1].m[0][3], 2.0f);
  EXPECT_EQ(m[1].m[1][3], 3.0f);
  EXPECT_EQ(m[1].m[2][3], 1.0f);
}

TEST(SkeletonMatricesTest, BodyShapeOffsetsMoveAJointAndItsPlainDescendants) {
  ::test::PoseRig plain(3);
  PoseChain(&plain);
  UpdateCharacterMatrices(&plain.set);

  auto table = std::make_unique<SBodyShapeTable>();
  for (u32 i = 0; i < SBodyShapeTable::kEntries; ++i) table->entries[i] = {1.0f, 1.0f, 1.0f, 0.0f};
  for (u32 i = SBodyShapeTable::kEntries; i < 3 * SBodyShapeTable::kEntries; ++i) table->entries[i] = {};

  ::test::PoseRig shaped(3);
  PoseChain(&shaped);
  shaped.set.bodyShape = table.get();
  UpdateCharacterMatrices(&shaped.set);
  for (u32 j = 0; j < 3; ++j)
    for (int r = 0; r < 4; ++r)
      ExpectRow(shaped.matrices[j], r, plain.matrices[j].m[r][0], plain.matrices[j].m[r][1], plain.matrices[j].m[r][2],
                "zero offsets change nothing");

  // An offset of 0.5 along joint 1's own x moves joint 1 by 0.5 along world
  // y; joint 2, without an offset, moves with it.
  table->Offset(1) = {0.5f, 0.0f, 0.0f, 0.0f};
  ::test::PoseRig moved(3);
  PoseChain(&moved);
  moved.set.bodyShape = table.get();
  UpdateCharacterMatrices(&moved.set);
  ExpectRow(moved.matrices[0], 3, 0, 1, 0, "joint 0");
  ExpectRow(moved.matrices[1], 3, 1, 1.5f, 0, "joint 1");
  ExpectRow(moved.matrices[2], 3, 1, 2.5f, 0, "joint 2");

  // A joint scale shapes its own axes only.
  table->Offset(1) = {};
  table->entries[2] = {1.0f, 2.0f, 1.0f, 0.0f};
  ::test::PoseRig scaled(3);
  PoseChain(&scaled);
  scaled.set.bodyShape = table.get();
  UpdateCharacterMatrices(&scaled.set);
  ExpectRow(scaled.matrices[2], 1, -2, 0, 0, "joint 2's y axis");
  ExpectRow(scaled.matrices[2], 3, 1, 2, 0, "joint 2 stays");
}

}  // namespace
