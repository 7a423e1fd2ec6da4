#pragma once
// Test base for cloth records in model files: models loaded on a test
// device and their sets over a binding with joint matrices.
#include <vector>

#include "engine/cloth/cloth_test_support.h"
#include "engine/core/stream.h"
#include "engine/gfx/gfx_test_support.h"
#include "tools/fixtures/cloth_records.h"

namespace test {

// Model files with cloth records loaded on a test device, their sets over
// a binding with joint matrices (bone matrices [-1] is the root) and a pose.
class ClothDataTest : public talv::testing::GfxTest {
 protected:
  void ReleaseObjects() override {
    for (orgl::CClothObjectSet* s : sets) orgl::CClothObjectSet::Destroy(s);
    sets.clear();
    for (orgl::CModelData* m : loaded) orgl::ReleaseResourceRef(m);
    loaded.clear();
  }
  orgl::CModelData* Load(const talv::fixtures::McFile& file) {
    const talv::fixtures::McBytes bytes = talv::fixtures::WriteModelFile(file);
    orgl::CByteArrayInputStream stream;
    EXPECT_TRUE(stream.Open(bytes.data(), 0, bytes.size()));
    orgl::CModelData* model = orgl::CModelData::Load(&stream, device, nullptr, nullptr);
    if (model) loaded.push_back(model);
    return model;
  }
  // Null when the model does not load or has no cloth.
  orgl::CClothObjectSet* MakeSet(const talv::fixtures::McClothRecords& records, u8 doubleBuffered = 0,
                                 u32 extraColliders = 0) {
    orgl::CModelData* data = Load(talv::fixtures::McClothModel(records));
    if (!data) return nullptr;
    joints.assign(records.bones.size() + 1, orgl::kIdentityMatrix);
    binding.modelData = data;
    binding.boneMatrices = joints.data() + 1;
    orgl::CClothObjectSet* set =
        orgl::CClothObjectSet::Create(&binding, &pose, nullptr, extraColliders, doubleBuffered, 0);
    if (set) sets.push_back(set);
    return set;
  }
  // A double-buffered set over the last set's model with joint matrices of
  // its own (twinJoints), for comparing buffered with live steps.
  orgl::CClothObjectSet* MakeBufferedTwin() {
    twinJoints.assign(joints.size(), orgl::kIdentityMatrix);
    twinBinding = binding;
    twinBinding.boneMatrices = twinJoints.data() + 1;
    orgl::CClothObjectSet* set = orgl::CClothObjectSet::Create(&twinBinding, &pose, nullptr, 0, 1, 0);
    if (set) sets.push_back(set);
    return set;
  }
  std::vector<orgl::CModelData*> loaded;
  std::vector<orgl::CClothObjectSet*> sets;
  std::vector<S_FLOAT_MATRIX44> joints;
  orgl::S_MODEL_OBJECT binding;
  std::vector<S_FLOAT_MATRIX44> twinJoints;
  orgl::S_MODEL_OBJECT twinBinding;
  CTestPose pose{8};
};

}  // namespace test
