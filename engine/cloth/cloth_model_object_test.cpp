/*
 * Feeds in-memory model files through the stream loader and checks the cloth set that results: its
 * slots, collider counts, rebuild and removal, and where skinned points land. The tests share one
 * pattern: a fixture record set is serialised, Load turns it into model data and remembers the
 * reference, and a set is then made through a model object or directly. Model data has to outlive
 * the sets built from it, so its references are dropped only in ReleaseObjects.
 */
#include "engine/cloth/cloth_model_object.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/cloth/cloth_test_support.h"
#include "engine/cloth/verlet_cloth_object.h"
#include "engine/core/stream.h"
#include "engine/gfx/gfx_test_support.h"
#include "tools/fixtures/cloth_records.h"

namespace {

namespace fx = talv::fixtures;

class ClothModelTest : public talv::testing::GfxTest {
 protected:
  // Gives back one reference per successful Load, then empties the list so that a second call
  // releases nothing twice.
  void ReleaseObjects() override {
    for (orgl::CModelData* m : loaded) orgl::ReleaseResourceRef(m);
    loaded.clear();
  }
  // A failed load returns null without being recorded, so callers assert on the pointer before
  // using it.
  orgl::CModelData* Load(const fx::McFile& file) {
    const fx::McBytes bytes = fx::WriteModelFile(file);
    orgl::CByteArrayInputStream stream;
    EXPECT_TRUE(stream.Open(bytes.data(), 0, bytes.size()));
    orgl::CModelData* model = orgl::CModelData::Load(&stream, device, nullptr, nullptr);
    if (model) loaded.push_back(model);
    return model;
  }
  std::vector<orgl::CModelData*> loaded;
};

fx::McFile TwoGridsAndASphere() {
  fx::McVerletGrid bad;
  bad.rate = 0;  // refused at creation
  fx::McVerletGrid grid;
  // Refers to collider group 0, the one holding two spheres; the third record names no group and
  // should end up with no colliders.
  grid.groups = {0};
  fx::McCollider sphere;
  sphere.radius[0] = sphere.radius[1] = sphere.radius[2] = 4;
  sphere.position[0] = 7;
  sphere.position[1] = -8;
  sphere.position[2] = 2;
  return fx::McClothModel({fx::McVerletRecord(grid), fx::McVerletRecord(bad), fx::McVerletRecord({})},
                          {fx::McColliderGroup(1, {sphere, sphere})});
}

TEST_F(ClothModelTest, ModelDataBuildsTheSetWithCollidersAndNullEntries) {
  orgl::CModelData* data = Load(TwoGridsAndASphere());
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->GetVertexNodeSets().count, 3u);
  orgl::CClothModelObject model;
  model.SetModelData(data, nullptr, nullptr, nullptr);
  ASSERT_TRUE(model.CreateClothSet(nullptr, 2, 0, 1));
  orgl::CClothObjectSet* set = model.GetClothSet();
  ASSERT_EQ(set->GetVerletCount(), 3u);
  ASSERT_NE(set->GetVerlet(0), nullptr);
  // A refused record keeps its slot as null, so index 2 still matches record 2.
  EXPECT_EQ(set->GetVerlet(1), nullptr);
  ASSERT_NE(set->GetVerlet(2), nullptr);
  EXPECT_EQ(set->GetVerlet(0)->GetColliderCount(), 2u);
  EXPECT_GE(set->GetVerlet(0)->GetColliderCapacity(), 4u);  // the group's two plus two extra
  EXPECT_EQ(set->GetVerlet(2)->GetColliderCount(), 0u);
  // No mesh of the model names the records: every variant masks them out.
  EXPECT_EQ(set->GetVerlet(0)->GetVariantMask() & 1u, 1u);

  // Same data: the set the release took down is rebuilt.
  model.SetModelDataWithCloth(nullptr, data, nullptr, nullptr, nullptr, 0, 0, 0);
  // Fetched again, since the earlier `set` pointer belonged to the set that was taken down.
  ASSERT_NE(model.GetClothSet(), nullptr);
  model.GetClothSet()->Update(1.0f / 60);
  EXPECT_EQ(model.GetClothSet()->GetVerlet(0)->GetFullSteps(), 1u);
  model.ReleaseModelData();
  EXPECT_EQ(model.GetClothSet(), nullptr);
}

TEST_F(ClothModelTest, FixedPointWithOneWeightFollowsItsFirstSkinMatrixFully) {
  fx::McVerletGrid grid;
  grid.rootJoint = 1;
  // Applied as a blend weight, 0.25 would lift the points by 2.5 rather than the 10 expected
  // below.
  grid.firstWeight = 0.25f;
  orgl::CModelData* data = Load(fx::McClothModel({fx::McVerletRecord(grid)}, {}));
  ASSERT_NE(data, nullptr);
  orgl::S_MODEL_OBJECT binding;
  binding.modelData = data;
  ::test::CTestPose pose;
  pose.matrices[0] = ::test::Translation(0, 10, 0);  // the skin entry's driving joint
  pose.matrices[1] = ::test::Translation(100, 0, 0);  // the root
  orgl::CClothObjectSet* set = orgl::CClothObjectSet::Create(&binding, &pose, nullptr, 0, 0, 0);
  ASSERT_NE(set, nullptr);
  set->Update(1.0f / 60);
  const orgl::CVerletClothObject* o = set->GetVerlet(0);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetVariantMask(), 0u);
  EXPECT_EQ(o->GetFullSteps(), 1u);
  for (u32 j = 0; j < o->GetFixedCount(); ++j) {
    // Positions are relative to the root: point 2 rests at x = 10, and taking off the root's 100
    // gives -90.
    EXPECT_NEAR(o->GetCurrent()[j].x, 5.0f * j - 100, 1e-3f) << j;
    EXPECT_NEAR(o->GetCurrent()[j].y, 10, 1e-3f) << j;
  }
  // No model object owns this set, so the test destroys it itself.
  orgl::CClothObjectSet::Destroy(set);
}

TEST_F(ClothModelTest, ModelWithoutClothHasNoSet) {
  orgl::CModelData* data = Load(fx::McClothModel({}, {}));
  ASSERT_NE(data, nullptr);
  orgl::CClothExpressiveModelObject model;
  model.SetModelDataWithCloth(nullptr, data, nullptr, nullptr, nullptr, 0, 1, 1);
  EXPECT_EQ(model.GetClothSet(), nullptr);
}

}  // namespace
