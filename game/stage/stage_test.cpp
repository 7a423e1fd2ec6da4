/*
 * Checks the free query functions that stand in front of a stage: QueryStageCollision turns away a
 * null stage and bad coordinates before it calls the virtual SegmentBlocked, and GetGroundHeight
 * asks the stage or answers 0.
 */
#include "game/stage/stage.h"

#include <gtest/gtest.h>

#include <limits>

namespace test::stage_queries {

// Every segment is blocked; counts what reaches the stage.
class WallStage : public CStage {
 public:
  f32 GroundHeightAt(const orgl::S_FLOAT_VECTOR4& p) const override { return p.x * 0.5f; }
  bool SegmentBlocked(orgl::S_FLOAT_VECTOR4* hit, orgl::S_FLOAT_VECTOR4* normal, const orgl::S_FLOAT_VECTOR4& from,
                      const orgl::S_FLOAT_VECTOR4&, f32) const override {
    ++calls;
    *hit = from;
    *normal = {0.0f, 1.0f, 0.0f, 0.0f};
    return true;
  }
  // Mutable because SegmentBlocked is const and still has to count its calls.
  mutable u32 calls = 0;
};

TEST(StageQueriesTest, CollisionRefusesNaNAndNegativeCoordinatesBeforeAsking) {
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  struct Case {
    orgl::S_FLOAT_VECTOR4 from, to;
    i32 expected;
  };
  // One bad component in either end point is enough for a refusal. Zero is accepted, as the first
  // case shows with a y of 0, while -0.5 is not.
  const Case cases[] = {{{10, 10, 10, 1}, {20, 0, 20, 1}, 1},
                        {{-1, 10, 10, 1}, {20, 0, 20, 1}, 0},
                        {{10, 10, 10, 1}, {20, -0.5f, 20, 1}, 0},
                        {{nan, 10, 10, 1}, {20, 0, 20, 1}, 0},
                        {{10, 10, 10, 1}, {20, 0, nan, 1}, 0}};
  WallStage stage;
  u32 asked = 0;
  for (const Case& c : cases) {
    orgl::S_FLOAT_VECTOR4 hit{}, normal{};
    EXPECT_EQ(QueryStageCollision(&stage, &hit, &normal, c.from, c.to, 4.0f), c.expected);
    asked += c.expected;
  }
  // Expected is 1 or 0, so the sum is the number of queries allowed through: one of the five.
  EXPECT_EQ(stage.calls, asked);
  orgl::S_FLOAT_VECTOR4 hit{}, normal{};
  EXPECT_EQ(QueryStageCollision(nullptr, &hit, &normal, {1, 1, 1, 1}, {2, 2, 2, 1}, 0.0f), 0);
}

TEST(StageQueriesTest, GroundHeightComesFromTheStageOrIsFlat) {
  WallStage stage;
  EXPECT_EQ(GetGroundHeight(&stage, {100, 0, 0, 1}), 50.0f);
  EXPECT_EQ(GetGroundHeight(nullptr, {100, 0, 0, 1}), 0.0f);
  const CStage flat;
  EXPECT_EQ(GetGroundHeight(&flat, {100, 0, 0, 1}), 0.0f);
}

}  // namespace test::stage_queries
