#include "game/battle/model/swing_point.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/effect/effect_test_support.h"
#include "tools/testing/failing_allocator.h"

namespace {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

S_FLOAT_MATRIX44 SwingJointAt(f32 x, f32 y, f32 z) {
  S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// A joint turned a quarter turn about y: local x runs along world -z.
S_FLOAT_MATRIX44 SwingTurnedJointAt(f32 x, f32 y, f32 z) {
  S_FLOAT_MATRIX44 m = SwingJointAt(x, y, z);
  m.m[0][0] = 0.0f;
  m.m[0][2] = -1.0f;
  m.m[2][0] = 1.0f;
  m.m[2][2] = 0.0f;
  return m;
}

TEST(SwingPointTest, InitSetsTheCharacterSettingsAndBox) {
  CCharaSwingPoint p;
  EXPECT_EQ(p.GetRefCount(), 0u);
  EXPECT_EQ(p.initialised, 0u);
  for (u32 flag : {0u, 1u}) {
    SCOPED_TRACE(flag);
    EXPECT_EQ(p.Reset(SwingJointAt(1.0f, 2.0f, 3.0f), flag), 0u);
    EXPECT_EQ(p.damping, 0.35f);
    EXPECT_EQ(p.stiffness, 0.1f);
    EXPECT_EQ(p.boxMin.x, flag ? -2.0f : 0.0f);
    EXPECT_EQ(p.boxMin.y, 0.0f);
    EXPECT_EQ(p.boxMax.z, 2.0f);
    EXPECT_EQ(p.current.z, 3.0f);
    EXPECT_EQ(p.previous.z, 3.0f);
    EXPECT_EQ(p.initialised, 1u);
  }
}

TEST(SwingPointTest, AStillJointIsReachedAndThenLeftAlone) {
  CCharaSwingPoint p;
  S_FLOAT_MATRIX44 joint = SwingJointAt(10.0f, 20.0f, 30.0f);
  static_cast<void>(p.Init(joint, 1));
  // Pushed off by 1.5 in local x and z, inside the box.
  p.current = p.previous = {11.5f, 20.0f, 31.5f, 1.0f};
  f32 gap = 1.5f;
  for (u32 i = 0; i < 400; ++i) {
    S_FLOAT_MATRIX44 m = SwingJointAt(10.0f, 20.0f, 30.0f);
    p.Update(&m);
    gap = std::fabs(m.m[3][0] - 10.0f);
    EXPECT_LE(gap, 1.5f + 1e-4f);
  }
  EXPECT_LT(gap, 1e-4f);
  S_FLOAT_MATRIX44 m = SwingJointAt(10.0f, 20.0f, 30.0f);
  p.Update(&m);
  EXPECT_NEAR(m.m[3][0], 10.0f, 1e-4f);
  EXPECT_NEAR(m.m[3][2], 30.0f, 1e-4f);
  EXPECT_EQ(m.m[0][0], 1.0f);  // only the translation is written
}

TEST(SwingPointTest, TheFirstStepsFromRestAreExact) {
  // From rest 2 units behind the joint in local x (the flag allows it): the
  // velocity is 0, so the first step closes 10 % of the gap and the second
  // carries 65 % of that on.
  CCharaSwingPoint p;
  static_cast<void>(p.Init(SwingJointAt(0.0f, 0.0f, 0.0f), 1));
  p.current = p.previous = {-2.0f, 0.0f, 0.0f, 1.0f};
  S_FLOAT_MATRIX44 m = SwingJointAt(0.0f, 0.0f, 0.0f);
  p.Update(&m);
  EXPECT_FLOAT_EQ(m.m[3][0], -1.8f);
  m = SwingJointAt(0.0f, 0.0f, 0.0f);
  p.Update(&m);
  EXPECT_FLOAT_EQ(m.m[3][0], -1.8f + 0.2f * 0.65f + 1.8f * 0.1f);
  EXPECT_FLOAT_EQ(m.m[3][3], 1.0f);
}

TEST(SwingPointTest, AJumpingJointDragsThePointWithinTheBox) {
  CCharaSwingPoint p;
  static_cast<void>(p.Init(SwingTurnedJointAt(0.0f, 0.0f, 0.0f), 1));
  S_FLOAT_MATRIX44 m = SwingTurnedJointAt(100.0f, 0.0f, 0.0f);
  p.Update(&m);
  // Left behind toward -x in world: local z runs along world +x, clamped at -2.
  EXPECT_FLOAT_EQ(m.m[3][0], 98.0f);
  EXPECT_FLOAT_EQ(m.m[3][1], 0.0f);
  EXPECT_FLOAT_EQ(m.m[3][2], 0.0f);
}

TEST(SwingPointTest, WithoutTheFlagThePointNeverGoesBehindTheJoint) {
  CCharaSwingPoint p;
  static_cast<void>(p.Init(SwingJointAt(0.0f, 0.0f, 0.0f), 0));
  for (u32 i = 0; i < 30; ++i) {
    // The joint runs along +x: the point lags toward local -x and is held at 0.
    const f32 x = static_cast<f32>(i) * 3.0f;
    S_FLOAT_MATRIX44 m = SwingJointAt(x, 0.0f, 0.0f);
    p.Update(&m);
    EXPECT_GE(m.m[3][0] - x, -1e-4f) << i;
  }
}

TEST(SwingPointTest, TheOffsetMovesWithTheJointsTurn) {
  CCharaSwingPoint p;
  S_FLOAT_MATRIX44 m = SwingTurnedJointAt(5.0f, 0.0f, 0.0f);
  static_cast<void>(p.Init(m, 1));
  p.SetOffset(1.0f, 0.0f, 0.0f, 0.0f);
  p.current = p.previous = {5.0f, 0.0f, -1.0f, 1.0f};  // already at the offset point
  p.Update(&m);
  EXPECT_FLOAT_EQ(m.m[3][0], 5.0f);
  EXPECT_FLOAT_EQ(m.m[3][2], -1.0f);  // local x is world -z
}

TEST(SwingPointTest, StepStartsOnceAndRunsTheSubSteps) {
  CCharaSwingPoint p;
  S_FLOAT_MATRIX44 m = SwingJointAt(0.0f, 0.0f, 0.0f);
  StepSwingPoint(&p, &m, 1, 0);
  EXPECT_EQ(p.initialised, 1u);
  EXPECT_EQ(m.m[3][0], 0.0f);
  p.current = p.previous = {-1.0f, 0.0f, 0.0f, 1.0f};
  CCharaSwingPoint q;
  static_cast<void>(q.Init(m, 1));
  q.current = q.previous = p.current;
  S_FLOAT_MATRIX44 a = SwingJointAt(0.0f, 0.0f, 0.0f);
  S_FLOAT_MATRIX44 b = a;
  StepSwingPoint(&p, &a, 1, 2);
  for (u32 i = 0; i < 3; ++i) q.Update(&b);
  EXPECT_EQ(a.m[3][0], b.m[3][0]);
  EXPECT_NE(a.m[3][0], -1.0f);
}

TEST(SwingPointTest, ReleaseFreesThroughTheAllocatorItCameFrom) {
  orgl::test::CTestHeap heap;
  ASSERT_NE(heap.Get(), nullptr);
  const u64 before = heap.Used();
  CSwingPoint* points[2] = {};
  ASSERT_TRUE(CreateCharaSwingPoints(heap.Get(), points));
  ASSERT_NE(points[0], nullptr);
  EXPECT_EQ(points[1]->GetRefCount(), 1u);
  EXPECT_EQ(points[0]->allocator, heap.Get());
  EXPECT_GT(heap.Used(), before);
  ReleaseSwingPoint(&points[0]);
  ReleaseSwingPoint(&points[1]);
  EXPECT_EQ(points[0], nullptr);
  EXPECT_EQ(heap.Used(), before);
}

TEST(SwingPointTest, WhenOneCannotBeMadeNeitherIsKept) {
  orgl::test::CTestHeap heap;
  ASSERT_NE(heap.Get(), nullptr);
  const u64 before = heap.Used();
  for (i64 budget : {i64{0}, i64{1}}) {
    SCOPED_TRACE(budget);
    talv::testing::CFailingAllocator failing(heap.Get(), budget);
    CSwingPoint* points[2] = {};
    EXPECT_FALSE(CreateCharaSwingPoints(&failing, points));
    EXPECT_EQ(points[0], nullptr);
    EXPECT_EQ(points[1], nullptr);
    EXPECT_EQ(heap.Used(), before);
  }
}

}  // namespace
