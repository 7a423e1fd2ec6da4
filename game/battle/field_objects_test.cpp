/*
 * Drives field items, pickups and props through setup and repeated updates, then reads their
 * public matrices, flags and effect handles. The fixture plugs a fake graphics service into
 * g_BattleWorldServices, so a test moves the camera by setting cameraDistance between updates. The
 * two effect tests also build an effect manager and follow handles as the object becomes old
 * enough, hidden, far and near again. Prop and rotation tests need no fixture, as they work on
 * matrices alone. No check looks at a model set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/battle/battle_services_test_support.h"
#include "game/battle/pool_records.h"
#include "game/effect/effect_manager_test_support.h"
#include "tools/fixtures/effect_archive.h"

namespace {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

class FieldObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_BattleWorldServices.graphics = &m_graphics;
  }
  // The fakes are members and die with the test, so the global pointers must be cleared before the
  // next test runs.
  void TearDown() override {
    g_BattleWorldServices.graphics = nullptr;
    g_BattleWorldServices.tables = nullptr;
  }
  ::test::BattleWorldGraphicsFake m_graphics;
  ::test::BattleWorldTablesFake m_tables;
};

TEST_F(FieldObjectTest, ItemSpinsAndBobsAboveItsBaseAndItsAttachPointFollows) {
  CFieldItem item;
  const S_FLOAT_VECTOR4 base{100.0f, 20.0f, -50.0f, 1.0f};
  ASSERT_TRUE(item.Init(4, base, 0, true));
  // At spin 0 the bob is zero, so 20 + 70 is exact and needs no tolerance.
  EXPECT_EQ(item.world.m[3][1], 90.0f);  // raised by 70
  EXPECT_FALSE(item.IsCollectable());
  EXPECT_EQ(item.Update(0.5f, false), 1u);
  EXPECT_TRUE(item.IsCollectable());
  EXPECT_NEAR(item.world.m[0][0], std::cos(0.5f), 1e-6f);
  EXPECT_NEAR(item.world.m[0][2], -std::sin(0.5f), 1e-6f);
  EXPECT_NEAR(item.world.m[3][1], 20.0f + 70.0f + 15.0f * std::sin(0.5f), 1e-4f);
  EXPECT_EQ(item.world.m[3][0], 100.0f);

  S_FLOAT_MATRIX44 seen;
  item.attach.GetAttachMatrix(3, &seen);
  // A byte comparison works because attachMatrix is a plain copy of world, made in the same
  // update.
  EXPECT_EQ(std::memcmp(&seen, &item.world, sizeof seen), 0);
  EXPECT_EQ(item.attach.GetMatrixPointer(0), &item.attachMatrix);
  // The inverse undoes the matrix.
  S_FLOAT_MATRIX44 inverse, product;
  // Passing the inverse as the input multiplies it by the linked matrix, which must give the
  // identity within rounding.
  item.attach.GetAttachMatrix2(0, &inverse);
  item.attach.MultiplyByAttachMatrix(0, &product, &inverse);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-5f) << r << c;

  // The spin wraps once by a full turn.
  for (int i = 0; i < 13; ++i) (void)item.Update(0.5f, false);
  // Fourteen steps of 0.5 add up to 7.0. The spin passes a full turn at 6.5, wraps to about 0.217
  // and ends near 0.717, while the age stays at 7.0.
  EXPECT_LT(item.spin, 6.2831855f);
  EXPECT_NEAR(item.age, 7.0f, 1e-5f);
}

TEST_F(FieldObjectTest, ItemKindsPickTheirModelAndTexture) {
  struct Case {
    u32 kind;
    i32 model, texture;
  };
  // Kind 13 shares model 370 with kind 12, so the model number is not simply 358 plus the kind.
  // Kinds 18 and 20 have their own models but fall back to texture entry 358.
  const Case cases[] = {{0, 358, 358}, {10, 368, 358}, {11, 369, 369}, {12, 370, 370}, {13, 370, 370},
                        {14, 372, 372}, {17, 375, 375}, {18, 376, 358}, {20, 378, 358}};
  for (const Case& c : cases) {
    CFieldItem item;
    ASSERT_TRUE(item.Init(c.kind, {}, 0, true));
    EXPECT_EQ(item.modelId, c.model) << c.kind;
    EXPECT_EQ(CFieldItem::TextureEntryOf(CFieldItem::ModelIndexOf(c.kind)), c.texture) << c.kind;
  }
  // Kind 2 maps to model 358 + 2 = 360, the one refused; kind 3 maps to 361 and passes. The
  // earlier cases ran without a tables service, which refuses nothing.
  m_tables.itemModelAvailable = [](i32 model) { return model != 360; };
  g_BattleWorldServices.tables = &m_tables;
  CFieldItem item;
  EXPECT_FALSE(item.Init(2, {}, 0, true));
  EXPECT_TRUE(item.Init(3, {}, 0, true));
}

TEST_F(FieldObjectTest, FarOrHiddenObjectsStopTheirEffects) {
  CFieldItem item;
  ASSERT_TRUE(item.Init(1, {}, 0, true));
  EXPECT_EQ(item.far, 0u);
  // 4001 lies beyond the item limit and 3000 within it, so the flags must change in both
  // directions.
  m_graphics.cameraDistance = 4001.0f;
  (void)item.Update(0.1f, false);
  EXPECT_EQ(item.far, 1u);
  EXPECT_EQ(item.stopped, 1u);
  m_graphics.cameraDistance = 3000.0f;
  (void)item.Update(0.1f, false);
  EXPECT_EQ(item.far, 0u);
  EXPECT_EQ(item.stopped, 0u);
  (void)item.Update(0.1f, true);
  EXPECT_EQ(item.stopped, 1u);

  CFieldEffectItem pickup;
  // The camera distance is still 3000 from above. The same distance is far under a limit of 2500
  // and near under 3500, which shows that the limit is taken from each call.
  pickup.Init(2, 7, {0.0f, 0.0f, 0.0f, 1.0f}, 2500.0f);
  EXPECT_EQ(pickup.far, 1u);  // 3000 beyond the pickup limit
  EXPECT_EQ(pickup.Update(0.1f, false, 2500.0f), 1u);
  EXPECT_EQ(pickup.stopped, 1u);
  EXPECT_EQ(pickup.Update(0.1f, false, 3500.0f), 1u);
  EXPECT_EQ(pickup.far, 0u);
  EXPECT_EQ(pickup.stopped, 0u);
  EXPECT_EQ(pickup.value, 7u);
}

std::vector<talv::fixtures::EffectRecordFixture> FieldFxRecords() {
  std::vector<talv::fixtures::EffectRecordFixture> r(200);
  // Each record carries the number of the single object file the effect tests load. Two hundred
  // records leave room for effect 150, which the pickup test plays.
  for (auto& e : r) e.number = 1;
  return r;
}

TEST_F(FieldObjectTest, ItemEffectsPlayNearEndWhenHiddenAndGoWhenFar) {
  test::CEffectManagerFixture f{{{1, talv::fixtures::SimpleEffectObjectFile(1)}}, std::vector<u32>(1400, 0),
                                FieldFxRecords()};
  ASSERT_TRUE(f.ok);
  auto alive = [&](EffectHandle h) { return IsEffectAlive(f.manager, h) != 0; };
  CFieldItem item;
  ASSERT_TRUE(item.Init(6, {10.0f, 0.0f, 10.0f, 1.0f}, 0, true));
  (void)item.Update(0.1f, false);  // too young for effects
  EXPECT_FALSE(alive(item.effects[0]));
  (void)item.Update(0.2f, false);
  ASSERT_TRUE(alive(item.effects[0]));
  ASSERT_TRUE(alive(item.effects[1]));
  // Still 0 only if both effects really started; a failed play would have set it.
  EXPECT_EQ(item.playedOnce, 0u);
  const EffectHandle glow = item.effects[0];

  (void)item.Update(0.1f, true);  // hidden: told to end, handle kept
  EXPECT_EQ(item.stopped, 1u);
  // An unchanged serial shows that hiding kept the same effect instead of playing a new one.
  EXPECT_EQ(item.effects[0].serial, glow.serial);
  (void)item.Update(0.1f, false);
  EXPECT_EQ(item.stopped, 0u);

  m_graphics.cameraDistance = 5000.0f;  // far: released at once
  (void)item.Update(0.1f, false);
  EXPECT_FALSE(alive(item.effects[0]));
  EXPECT_FALSE(alive(item.effects[1]));
  EXPECT_EQ(item.effects[0].index, kInvalidEffectHandle.index);

  m_graphics.cameraDistance = 0.0f;
  (void)item.Update(0.1f, false);
  // The item is already old enough and playedOnce is still 0, so one near update is enough to play
  // again.
  ASSERT_TRUE(alive(item.effects[0]));
  item.Release();
  // Only the handle is checked, because Release tells the effects to end and forgets them rather
  // than removing them at once.
  EXPECT_EQ(item.effects[0].index, kInvalidEffectHandle.index);
  EXPECT_EQ(item.modelId, -1);
}

// A pickup (a field box) shows its one ground effect once older than 0.2 s,
// tells it to end while hidden, releases it when far and plays it again when
// near; a pickup without an effect plays none, and releasing the record ends
// the effect.
TEST_F(FieldObjectTest, APickupsGroundEffectPlaysNearEndsHiddenGoesFarAndWithTheRecord) {
  test::CEffectManagerFixture f{{{1, talv::fixtures::SimpleEffectObjectFile(1)}}, std::vector<u32>(1400, 0),
                                FieldFxRecords()};
  ASSERT_TRUE(f.ok);
  auto alive = [&](EffectHandle h) { return IsEffectAlive(f.manager, h) != 0; };
  CFieldEffectItem none;
  // No effect number is given, so even at age 0.3 nothing may start.
  none.Init(5, 0, {0.0f, 0.0f, 0.0f, 1.0f}, 4000.0f);
  (void)none.Update(0.3f, false, 4000.0f);
  EXPECT_FALSE(alive(none.effect));

  CFieldEffectItem pickup;
  // The ages after the next two updates are 0.1 and 0.3, one on each side of the delay.
  pickup.Init(5, 2, {10.0f, 0.0f, 10.0f, 1.0f}, 4000.0f, 150);
  (void)pickup.Update(0.1f, false, 4000.0f);  // too young
  EXPECT_FALSE(alive(pickup.effect));
  (void)pickup.Update(0.2f, false, 4000.0f);
  ASSERT_TRUE(alive(pickup.effect));
  const EffectHandle shown = pickup.effect;
  (void)pickup.Update(0.1f, true, 4000.0f);  // hidden: told to end, handle kept
  EXPECT_EQ(pickup.stopped, 1u);
  EXPECT_EQ(pickup.effect.serial, shown.serial);
  m_graphics.cameraDistance = 5000.0f;  // far: released at once
  (void)pickup.Update(0.1f, false, 4000.0f);
  EXPECT_EQ(pickup.effect.index, kInvalidEffectHandle.index);
  m_graphics.cameraDistance = 0.0f;
  (void)pickup.Update(0.1f, false, 4000.0f);
  ASSERT_TRUE(alive(pickup.effect));
  EXPECT_NE(pickup.effect.serial, shown.serial) << "a new effect, not the released one";
  pickup.Release();
  EXPECT_EQ(pickup.effect.index, kInvalidEffectHandle.index);
  EXPECT_EQ(pickup.alive, 0u);
}

TEST(PropModelTest, ScaleNearOneFollowsUnscaledAndModel288SitsHigher) {
  S_FLOAT_MATRIX44 follow = orgl::kIdentityMatrix;
  follow.m[3][0] = 10.0f;
  follow.m[3][1] = 20.0f;
  struct Case {
    i32 model;
    f32 scale;
    f32 diagonal, y;
  };
  // 1.0000119f is 100 float steps above 1, exactly the tolerance, so the first case fails if the
  // comparison becomes a strict less-than. In the second, the height stays 20 because the scale
  // does not touch the position.
  const Case cases[] = {{5, 1.0000119f, 1.0f, 20.0f}, {5, 2.0f, 2.0f, 20.0f}, {288, 1.0f, 1.0f, 25.0f}};
  for (const Case& c : cases) {
    CPropModel prop;
    // Setup alone links the matrix and builds no model, so the prop can be updated without model
    // pools.
    prop.Setup(c.model, &follow, 0, c.scale);
    EXPECT_EQ(prop.Update(), 1u);
    EXPECT_EQ(prop.world.m[0][0], c.diagonal) << c.model << " " << c.scale;
    EXPECT_EQ(prop.world.m[3][0], 10.0f);
    EXPECT_EQ(prop.world.m[3][1], c.y);
    EXPECT_EQ(std::memcmp(&prop.world, &prop.previousWorld, sizeof prop.world), 0);
  }
}

TEST(FieldRotationTest, PitchYawRowsMatchTheirAngles) {
  S_FLOAT_MATRIX44 m;
  MakeRotationPitchYaw(&m, 0.0f, 0.0f);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.m[r][c], r == c ? 1.0f : 0.0f, 1e-6f);
  // Pitch a quarter turn: the up row turns to +z.
  MakeRotationPitchYaw(&m, 1.5707964f, 0.0f);
  // Row 1 is (0, cos, sin) at yaw 0, so a quarter turn gives (0, 0, 1), and row 2 turns to point
  // down. Swapped signs in the pitch terms would show here.
  EXPECT_NEAR(m.m[1][2], 1.0f, 1e-6f);
  EXPECT_NEAR(m.m[2][1], -1.0f, 1e-6f);
  S_FLOAT_MATRIX44 y;
  // With no pitch the general rotation must reduce to the plain yaw matrix.
  MakeRotationPitchYaw(&m, 0.0f, 0.3f);
  MakeRotationY(&y, 0.3f);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(m.m[r][c], y.m[r][c]) << r << c;
}

}  // namespace
