// The effect camera's projection and the instanced effect groups: culling,
// sorting, the abandoned full list and the camera moved into each placement.
#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <vector>

#include "engine/effect/effect_display_list_test_support.h"
#include "engine/effect/effect_instances.h"

namespace orgl::camera_test {
namespace {

TEST(EffectCamera, ProjectionPutsViewDepthOverFarIntoW) {
  S_CAMERA block = ::orgl::test::TestCamera(1.0f, 100.0f);
  // At a field of view of 90 degrees the half-angle tangent is 1, so t in SetupFromCamera equals
  // farZ, 100. That gives 1 / (100 * 2) = 0.005 for x and 1 / 100 = 0.01 for y.
  block.fieldOfView = 3.14159265f / 2.0f;
  block.aspect = 2.0f;
  CEffectCamera camera;
  camera.SetupFromCamera(block);
  const auto& p = camera.effectProjection.m;
  EXPECT_NEAR(p[0][0], 0.005f, 1e-8f);
  EXPECT_NEAR(p[1][1], 0.01f, 1e-8f);
  EXPECT_FLOAT_EQ(p[2][2], -101.0f / 9900.0f);
  EXPECT_FLOAT_EQ(p[2][3], -0.01f);
  EXPECT_FLOAT_EQ(p[3][2], -2.0f / 99.0f);
  EXPECT_EQ(p[0][1], 0.0f);
  EXPECT_EQ(p[3][3], 0.0f);

  // The camera looks down -z and sees this point at depth 50; m[2][3] = -1/100 turns z = -50 into
  // w = 0.5.
  const S_FLOAT_VECTOR4 point = {0, 0, -50, 1};
  S_FLOAT_VECTOR4 clip;
  Vec4Transform(&clip, &camera.effectViewProjection, &point);
  EXPECT_FLOAT_EQ(clip.w, 0.5f);
  // z / w runs from -1 at the near plane to +1 at the far plane.
  const S_FLOAT_VECTOR4 nearPoint = {0, 0, -1, 1}, farPoint = {0, 0, -100, 1};
  Vec4Transform(&clip, &camera.effectViewProjection, &nearPoint);
  EXPECT_NEAR(clip.z / clip.w, -1.0f, 1e-5f);
  Vec4Transform(&clip, &camera.effectViewProjection, &farPoint);
  EXPECT_NEAR(clip.z / clip.w, 1.0f, 1e-5f);
}

TEST(EffectCamera, UnusableCamerasGetZeroMatrices) {
  // Each row breaks one condition of a usable camera: far equal to near, far below near, a zero
  // and a negative field of view, a zero and a negative aspect.
  struct Case {
    f32 n, f, fov, aspect;
  } cases[] = {{1, 1, 1, 1}, {10, 1, 1, 1}, {1, 100, 0, 1}, {1, 100, -1, 1}, {1, 100, 1, 0}, {1, 100, 1, -2}};
  for (const Case& c : cases) {
    S_CAMERA block = ::orgl::test::TestCamera(c.n, c.f);
    block.fieldOfView = c.fov;
    block.aspect = c.aspect;
    CEffectCamera camera;
    camera.SetupFromCamera(block);
    for (u32 r = 0; r < 4; ++r)
      for (u32 k = 0; k < 4; ++k) {
        EXPECT_EQ(camera.effectProjection.m[r][k], 0.0f);
        EXPECT_EQ(camera.effectViewProjection.m[r][k], 0.0f);
      }
  }
}

TEST(EffectCamera, CopyAndTransformCarryTheEffectMatrices) {
  CEffectCamera camera;
  camera.SetupFromCamera(::orgl::test::TestCamera(1.0f, 100.0f));
  CEffectCamera copy(camera);
  EXPECT_EQ(copy.effectViewProjection.m[2][3], camera.effectViewProjection.m[2][3]);
  EXPECT_EQ(copy.farZ, 100.0f);
  S_FLOAT_MATRIX44 placement = kIdentityMatrix;
  placement.m[3][2] = -10.0f;
  TransformEffectCamera(&copy, &placement);
  S_FLOAT_MATRIX44 expected;
  Mat44Multiply(&expected, &placement, &camera.effectViewProjection);
  for (u32 r = 0; r < 4; ++r)
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(copy.effectViewProjection.m[r][k], expected.m[r][k]);
  // The origin of the placement's space is 10 in front of the camera.
  EXPECT_FLOAT_EQ(copy.view.m[3][2], -10.0f);
}

// A set over one buffer: `capacity` visible records, then the group table.
class InstancedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    object = ::orgl::test::LoadObject(::orgl::test::GPUEffectFile(), heap.Get());
    ASSERT_NE(object, nullptr);
    auto* effect = static_cast<::orgl::test::CTestEffect*>(object->GetContainer(0)->GetEffect(0));
    // Records which placement was current and the matrix the camera held at that moment. Both
    // lists keep growing over several Run calls, so a test that has filled order clears it before
    // running again.
    effect->onRegister = [this](IEffectEngine* engine, CCamera* cam) {
      EXPECT_EQ(engine, set.engine);
      order.push_back(set.currentPlacement);
      moved.push_back(static_cast<CEffectCamera*>(cam)->effectViewProjection);
    };
    // Clip space is the placed centre itself: rx = ry = rz = the radius.
    camera.effectProjection = kIdentityMatrix;
    camera.effectViewProjection = kIdentityMatrix;
  }
  void TearDown() override {
    // gtest runs TearDown even after a fatal failure in SetUp, so object can still be null here.
    if (object) ReleaseResourceRef(object);
  }
  // A placement whose centre lands at (x, 0, 0, w) with the given factor element.
  static S_FLOAT_MATRIX44 Placement(f32 w, f32 x = 0.0f, f32 factor = 0x1p-112f) {
    // With the identity camera the centre's clip position is simply row 3, (x, 0, 0, w), so w
    // serves directly as sort key and as bound. The factor sits in m[1][3], which a centre at the
    // origin does not pick up.
    S_FLOAT_MATRIX44 m = kIdentityMatrix;
    m.m[3][0] = x;
    m.m[3][3] = w;
    m.m[1][3] = factor;
    return m;
  }
  // The group table sits right after `capacity` visible records, which
  // bounds the list.
  void Run(u32 capacity, f32 radius) {
    static_assert(sizeof(S_EFFECT_INSTANCE_GROUP) <= sizeof(S_EFFECT_VISIBLE_INSTANCE));
    // One extra record at the end gives the table its place, and the assertion above makes sure a
    // group fits in it. assign may move the buffer, so the pointers in set are taken afterwards.
    storage.assign(capacity + 1, {});
    auto* table = new (static_cast<void*>(storage.data() + capacity))
        S_EFFECT_INSTANCE_GROUP{object, placements.data(), radius, {0, 0}, u16(placements.size())};
    set = {};
    set.groupCount = 1;
    set.visible = storage.data();
    set.groups = table;
    set.engine = reinterpret_cast<IEffectEngine*>(&storage);
    RegisterInstancedEffects(&set, nullptr, &camera);
  }

  ::orgl::test::CScopedTestEffectLoader loader;
  ::orgl::test::CTestHeap heap;
  CEffectObject* object = nullptr;
  CEffectCamera camera;
  std::vector<S_FLOAT_MATRIX44> placements;
  std::vector<S_EFFECT_VISIBLE_INSTANCE> storage;
  EffectInstanceSet set{};
  std::vector<const S_FLOAT_MATRIX44*> order;
  std::vector<S_FLOAT_MATRIX44> moved;
};

TEST_F(InstancedTest, VisiblePlacementsRegisterNearestFirstAndEqualKeysInOrder) {
  placements = {Placement(0.5f), Placement(0.2f), Placement(0.5f), Placement(0.1f)};
  Run(8, 0.0f);
  ASSERT_EQ(set.visibleCount, 4u);
  EXPECT_EQ(set.visibleEnd, set.visible + 4);
  // The keys are 0.5, 0.2, 0.5 and 0.1, so the indices come out as 3, 1, then 0 before 2, because
  // a tie keeps the order of the placements.
  const std::vector<const S_FLOAT_MATRIX44*> expected = {&placements[3], &placements[1], &placements[0],
                                                          &placements[2]};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(set.visible[0].key, 0.1f);
  // Each registration sees the camera moved into its placement.
  ASSERT_EQ(moved.size(), 4u);
  EXPECT_EQ(moved[0].m[3][3], 0.1f);
}

TEST_F(InstancedTest, RadiusZeroIsVisibleOnlyStrictlyInside) {
  placements = {Placement(1.0f, 1.0f), Placement(1.0f, 0.5f), Placement(1.0f, -1.0f)};
  // At radius 0 an x of 1 or -1 against w = 1 lies on the edge and is rejected, while 0.5 passes;
  // a radius of 0.25 reaches inside for all three.
  Run(8, 0.0f);
  EXPECT_EQ(order, (std::vector<const S_FLOAT_MATRIX44*>{&placements[1]}));
  order.clear();
  Run(8, 0.25f);
  EXPECT_EQ(order.size(), 3u);
}

TEST_F(InstancedTest, OnlyPositiveOpacityFactorsAreTested) {
  // The sign decides, not the size: 2^-120 is far below the usual 2^-112 and still passes, while
  // zero and the negative value drop out.
  placements = {Placement(0.5f, 0.0f, 0x1p-112f), Placement(0.5f, 0.0f, 0.0f), Placement(0.5f, 0.0f, -0x1p-112f),
                Placement(0.5f, 0.0f, 0x1p-120f)};
  Run(8, 0.0f);
  EXPECT_EQ(order, (std::vector<const S_FLOAT_MATRIX44*>{&placements[0], &placements[3]}));
}

TEST_F(InstancedTest, AFullVisibleListAbandonsTheWholeSet) {
  placements = {Placement(0.5f), Placement(0.2f), Placement(0.3f)};
  // Three visible placements against two records leave nothing registered, not even the two that
  // fitted. With one removed the count equals the capacity, which still succeeds.
  Run(2, 0.0f);
  EXPECT_TRUE(order.empty());
  placements.pop_back();
  Run(2, 0.0f);
  EXPECT_EQ(order.size(), 2u);
}

TEST(InstancedInsert, InsertionKeepsKeysAscendingAndFailsAtTheTable) {
  std::vector<S_EFFECT_VISIBLE_INSTANCE> storage(4);
  EffectInstanceSet set{};
  set.visible = storage.data();
  // The groups pointer marks the end of the list, so three of the four records are usable and the
  // fourth insert fails even though its key of 0.1 would sort first.
  set.groups = reinterpret_cast<const S_EFFECT_INSTANCE_GROUP*>(storage.data() + 3);
  S_FLOAT_MATRIX44 m[4];
  const f32 keys[] = {0.5f, 0.2f, 0.5f};
  for (u32 i = 0; i < 3; ++i) ASSERT_TRUE(InsertVisibleInstance(&set, nullptr, keys[i], &m[i]));
  EXPECT_FALSE(InsertVisibleInstance(&set, nullptr, 0.1f, &m[3]));
  EXPECT_EQ(set.visibleCount, 3u);
  EXPECT_EQ(storage[0].placement, &m[1]);
  EXPECT_EQ(storage[1].placement, &m[0]);
  EXPECT_EQ(storage[2].placement, &m[2]);
}

}  // namespace
}  // namespace orgl::camera_test
