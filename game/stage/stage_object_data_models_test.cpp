// Model files of the stage object data and its cloth models, on a test
// device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/stream.h"
#include "engine/gfx/gfx_test_support.h"
#include "game/data/fake_file_source.h"
#include "game/stage/stage_object_data.h"
#include "game/stage/stage_test_support.h"
#include "tools/fixtures/cloth_records.h"
#include "tools/fixtures/model_file.h"
#include "tools/fixtures/stage_objects.h"

namespace {

namespace fx = talv::fixtures;

// The file info is worked out from the finished mesh records, so this step has to follow
// McMeshModel and come before the writer turns the structure into bytes.
std::vector<u8> MeshModelFile(f32 x, u32 submeshes = 1) {
  fx::McMeshSpec spec;
  spec.x = x;
  spec.submeshes = submeshes;
  fx::McFile file = fx::McMeshModel(spec);
  fx::McComputeFileInfo(file);
  return fx::WriteModelFile(file);
}

// One verlet record makes this a cloth model. The bone count sets how much of the arena the joints
// need: the default 2 bones and the root take 3 matrices of 64 bytes, 192 in all, while 20 bones
// are too many.
std::vector<u8> ClothModelFile(u32 bones = 2) {
  fx::McClothRecords records;
  records.verlet = {fx::McVerletRecord({})};
  records.bones.resize(bones);
  return fx::WriteModelFile(fx::McClothModel(records));
}

// Registers every model and gives its meshes material slot 5 (as a scene
// resolving the names would).
class FakeModelStore final : public IStageModelStore {
 public:
  explicit FakeModelStore(orgl::CDX11GraphicsDevice* device) : m_device(device) {}
  orgl::CDX11GraphicsDevice* GetDevice() override { return m_device; }
  // Writes the slot through the model's mutable mesh groups, so the draw items built for a
  // registered model ask FakeMaterials for material 5.
  void RegisterModel(orgl::CModelData* model) override {
    ++registered;
    orgl::S_MODEL_MESH_GROUPS* groups = model->GetMutableMeshGroups();
    for (u32 g = 0; g < groups->count; ++g)
      for (u32 i = 0; i < groups->groups[g]->MeshCount(); ++i) groups->groups[g]->Meshes()[i]->resourceSlot = 5;
  }
  u32 registered = 0;

 private:
  orgl::CDX11GraphicsDevice* m_device;
};

// Material 64 has a shader (layout 1, technique 2); material 5 has one only
// when `haveFive`.
class FakeMaterials final : public IStageMaterialSource {
 public:
  // Layout 7 for material 5 and 1 for 64 let a test read from a draw item which of the two
  // answered. A refusal leaves both outputs unwritten, so the caller may use them only after true.
  bool PrepareMesh(u32 material, orgl::CModelData*, const orgl::S_MODEL_MESH&, u8* layout, u8* technique) override {
    asked.push_back(material);
    if (material != 64 && !(haveFive && material == 5)) return false;
    *layout = static_cast<u8>(material == 5 ? 7 : 1);
    *technique = 2;
    return true;
  }
  bool haveFive = false;
  std::vector<u32> asked;
};

class StageObjectModelsTest : public talv::testing::GfxTest {
 protected:
  // The order matters: data goes first, because it was created over block and allocates from heap.
  // Only then can the heap be expected empty and the block be freed. Both pointers may still be
  // null when a test stopped early, which Destroy and free accept.
  void ReleaseObjects() override {
    CStageObjectData::Destroy(data);
    data = nullptr;
    EXPECT_EQ(heap.GetUsedSize(), 0u);
    std::free(block);
    block = nullptr;
  }
  // The sample's two resources with two attached models on resource 0 (the
  // second with an empty box).
  bool Read() {
    fx::ObjectSectionFixture f;
    f.types = {{0, 0, 0}};
    f.models = {{0, 1, {}, {}}};
    f.parts = {{0, 0, 0, {}}};
    fx::ShapeFixture shape;
    for (u32 k = 0; k < 3; ++k) shape.box.max[k] = 1.0f;
    f.intact = {{shape}, {}};
    // Only the far x is set, which makes the box 0 to 2 in x and its half extent 1. The second
    // attached model keeps the fixture's default, the empty box.
    fx::AttachedModelFixture boxed;
    boxed.max[0] = 2.0f;
    f.attached = {{boxed, fx::AttachedModelFixture{}}, {}};
    const std::vector<u8> bytes = fx::WriteObjectSection(f);
    // aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes become 112. The
    // reader below is still given the unrounded size.
    block = static_cast<u8*>(std::aligned_alloc(16, (bytes.size() + 15) & ~size_t{15}));
    std::memcpy(block, bytes.data(), bytes.size());
    data = CStageObjectData::Create(StageObjectDataSource{block, bytes.size(), 3, false}, &heap);
    return data != nullptr;
  }
  // The model-file container: entry r x 16 + s for each given file, and the
  // attached models' containers after them when given.
  bool Load(const std::vector<std::pair<u32, std::vector<u8>>>& files,
            const std::vector<std::vector<u8>>& attached = {}) {
    // Sixteen entries a resource: with two resources, entry 2 is resource 0 slot 2 and entry 16 is
    // resource 1 slot 0. Entries left empty stand for slots without a model.
    const u32 r = data->GetResourceCount();
    std::vector<std::vector<u8>> entries(r * 16);
    for (const auto& [entry, bytes] : files) entries[entry] = bytes;
    // One container a resource, so for two resources they are entries 32 and 33. An empty one
    // brings no attached models.
    if (!attached.empty()) {
      for (const auto& a : attached) entries.push_back(a);
    }
    source = std::make_unique<stage_test::CVectorSTBSource>(fx::WriteSectionContainer(entries));
    return data->LoadModelFiles(STBSectionRange{source.get(), 0, source->GetSize()});
  }

  CTestHeap heap;
  u8* block = nullptr;
  CStageObjectData* data = nullptr;
  std::unique_ptr<stage_test::CVectorSTBSource> source;
};

TEST_F(StageObjectModelsTest, LoadsLevelsDrawItemsAttachedModelsAndPrivateCopies) {
  ASSERT_TRUE(Read());
  FakeModelStore store(device);
  FakeMaterials materials;
  ASSERT_FALSE(data->LoadModelFiles(STBSectionRange{}));  // no sources yet
  ASSERT_TRUE(data->SetSources(&materials, &store, &heap));
  EXPECT_FALSE(data->SetSources(&materials, &store, &heap));
  const std::vector<u8> attached =
      fx::WriteSectionContainer({MeshModelFile(0.0f), MeshModelFile(10.0f)});
  ASSERT_TRUE(Load({{0, MeshModelFile(0.0f, 2)}, {2, MeshModelFile(1.0f)}}, {attached, {}}));
  EXPECT_EQ(store.registered, 4u);

  StageModelSlot* slot0 = data->GetSlot(0, 0);
  StageModelSlot* slot2 = data->GetSlot(0, 2);
  ASSERT_NE(slot0->model, nullptr);
  ASSERT_NE(slot2->model, nullptr);
  EXPECT_EQ(data->GetSlot(0, 1)->model, nullptr);
  const StageResourceBox* box = data->GetBox(0, 0);
  const StageModelSlot* levels[4] = {slot0, slot0, slot2, slot2};
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(box->levels[k], levels[k]) << k;
  EXPECT_EQ(data->GetFarModel(0), slot2);

  // One draw item a mesh; material 5 lacks a shader: 64's record.
  ASSERT_GE(slot0->drawItemCount, 1u);
  const StageDrawItem& item = slot0->drawItems[0];
  EXPECT_EQ(item.material, kStageMaterialFallback);
  EXPECT_EQ(item.inputLayout, 1u);
  EXPECT_EQ(item.technique, 2u);
  EXPECT_EQ(item.groupFlag, 0u);
  EXPECT_NE(item.mesh, nullptr);

  // The attached model with an empty box takes the loaded model's bounds.
  StageAttachedModel* sized = data->GetAttached(0, 0);
  StageAttachedModel* empty = data->GetAttached(0, 1);
  ASSERT_NE(sized->slot.model, nullptr);
  ASSERT_NE(empty->slot.model, nullptr);
  EXPECT_EQ(sized->halfExtent.x, 1.0f);
  const orgl::S_FLOAT_VECTOR4& lo = empty->slot.model->GetBoundsMin();
  const orgl::S_FLOAT_VECTOR4& hi = empty->slot.model->GetBoundsMax();
  // The midpoint of the bounds also becomes the translation of the local matrix. Bounds from 10 to
  // 12, say, would give 11 there and a half extent of 1.
  EXPECT_EQ(empty->local.m[3][0], (lo.x + hi.x) * 0.5f);
  EXPECT_EQ(empty->halfExtent.x, hi.x - (lo.x + hi.x) * 0.5f);
  EXPECT_EQ(empty->centre.w, 1.0f);

  // Level 3 of the intact look gets a private copy of level 2's model; the
  // broken look, with no model, gets none. The box now holds the models.
  data->FinishModels();
  StageModelSlot* slot3 = data->GetSlot(0, 3);
  ASSERT_NE(slot3->model, nullptr);
  EXPECT_NE(slot3->model, slot2->model);
  EXPECT_EQ(slot3->ownsCopy, 1u);
  EXPECT_EQ(slot3->drawItemCount, slot2->drawItemCount);
  // Before FinishModels this level pointed at slot2; now the private copy has taken its place, and
  // level 2 is untouched.
  EXPECT_EQ(box->levels[3], slot3);
  EXPECT_EQ(box->levels[2], slot2);
  EXPECT_EQ(data->GetSlot(0, 7)->model, nullptr);
  // The shape's box, 0 to 1, gives 0.5 by itself, so taking in the models must not shrink it.
  EXPECT_GE(box->halfExtent.x, 0.5f);
  EXPECT_FALSE(data->LoadModelFiles(STBSectionRange{}));  // sources forgotten
}

TEST_F(StageObjectModelsTest, MaterialsWithShadersKeepTheirIndex) {
  ASSERT_TRUE(Read());
  FakeModelStore store(device);
  FakeMaterials materials;
  materials.haveFive = true;
  ASSERT_TRUE(data->SetSources(&materials, &store, &heap));
  ASSERT_TRUE(Load({{16, MeshModelFile(0.0f)}}));
  const StageModelSlot* slot = data->GetSlot(1, 0);
  ASSERT_GE(slot->drawItemCount, 1u);
  EXPECT_EQ(slot->drawItems[0].material, 5u);
  EXPECT_EQ(slot->drawItems[0].inputLayout, 7u);
}

TEST_F(StageObjectModelsTest, AFileThatIsNoModelRefusesTheLoad) {
  ASSERT_TRUE(Read());
  FakeModelStore store(device);
  ASSERT_TRUE(data->SetSources(nullptr, &store, &heap));
  EXPECT_FALSE(Load({{0, std::vector<u8>(64, 0x5A)}}));
  EXPECT_EQ(data->GetSlot(0, 0)->model, nullptr);
}

// Resource 0 uses up both nodes. Running out is no failure: Load still returns true, and slot 0 of
// resource 1 has its model without cloth.
TEST_F(StageObjectModelsTest, ClothModelsTakePoolNodesAndStepWithTheWind) {
  ASSERT_TRUE(Read());
  FakeModelStore store(device);
  ASSERT_TRUE(data->SetSources(nullptr, &store, &heap));
  ASSERT_TRUE(Load({{0, ClothModelFile()}, {1, ClothModelFile()}, {16, ClothModelFile()}}));
  // Two nodes (one a resource): the third cloth model goes without.
  EXPECT_EQ(data->GetClothNodeCount(), 2u);
  EXPECT_EQ(data->GetActiveClothCount(), 2u);
  EXPECT_NE(data->GetSlot(0, 0)->cloth, nullptr);
  EXPECT_NE(data->GetSlot(0, 1)->cloth, nullptr);
  EXPECT_EQ(data->GetSlot(1, 0)->cloth, nullptr);
  CStageClothModel* cloth = data->GetActiveCloth(0);
  ASSERT_NE(cloth, nullptr);
  ASSERT_NE(cloth->GetClothSet(), nullptr);
  data->SetClothParam(1, 9);
  EXPECT_EQ(data->GetActiveCloth(1)->m_param, 9u);
  // The wind has to be set before the update: with none, the step is 0. The 0.05 below is cut to a
  // thirtieth of a second.
  data->SetClothWind({1.0f, 0.0f, 0.0f, 0.0f});
  data->UpdateCloth(0.05f);
  data->FinishModels();
}

class StageClothModelTest : public talv::testing::GfxTest {
 protected:
  void ReleaseObjects() override {
    for (orgl::CModelData* m : loaded) orgl::ReleaseResourceRef(m);
    loaded.clear();
  }
  // Callers pass temporary byte vectors, so the bytes last no longer than the call and the model
  // has to be whole when Load returns. The fixture keeps one reference of each model until
  // ReleaseObjects.
  orgl::CModelData* LoadModel(const std::vector<u8>& bytes) {
    orgl::CByteArrayInputStream stream;
    EXPECT_TRUE(stream.Open(bytes.data(), 0, bytes.size()));
    orgl::CModelData* model = orgl::CModelData::Load(&stream, device, nullptr, nullptr);
    if (model) loaded.push_back(model);
    return model;
  }
  std::vector<orgl::CModelData*> loaded;
};

TEST_F(StageClothModelTest, JointsComeFromTheArenaAndReleaseFreesItOnce) {
  orgl::CModelData* model = LoadModel(ClothModelFile());
  ASSERT_NE(model, nullptr);
  CTestHeap heap;
  {
    CStageClothModel cloth;
    EXPECT_EQ(cloth.GetArenaCapacity(), 0u);
    ASSERT_TRUE(cloth.Init(&heap, model));
    EXPECT_NE(cloth.GetClothSet(), nullptr);
    EXPECT_EQ(cloth.GetArenaCapacity(), kStageClothArenaBytes);
    EXPECT_EQ(cloth.GetArenaUsed(), (orgl::GetLocalBoneCount(cloth) + 1) * sizeof(orgl::S_FLOAT_MATRIX44));
    ASSERT_NE(cloth.boneMatrices, nullptr);
    cloth.StepCloth(1.0f / 60);
    // Frees the arena and clears the cloth set, so the second release below finds nothing and
    // hands the heap no pointer that is not its own.
    cloth.ReleaseModelData();
    EXPECT_EQ(cloth.GetClothSet(), nullptr);
    EXPECT_EQ(heap.GetUsedSize(), 0u);
    cloth.ReleaseModelData();  // nothing left to free
    cloth.StepCloth(1.0f / 60);  // no set: nothing happens
    EXPECT_EQ(heap.GetForeignFrees(), 0u);
  }
  EXPECT_EQ(heap.GetUsedSize(), 0u);
  // Just the fixture's reference is left, so the cloth has given back any it took.
  EXPECT_EQ(model->GetRefCount(), 1u);
}

TEST_F(StageClothModelTest, JointsBeyondTheArenaOrNoClothCannotAttach) {
  // 20 bones and the root: 21 matrices, 1,344 bytes.
  orgl::CModelData* big = LoadModel(ClothModelFile(20));
  ASSERT_NE(big, nullptr);
  fx::McClothRecords none;
  orgl::CModelData* bare = LoadModel(fx::WriteModelFile(fx::McClothModel(none)));
  ASSERT_NE(bare, nullptr);
  CTestHeap heap;
  CStageClothModel cloth;
  // Init allocates the arena before it tries to fit the joints, so a failed Init still holds
  // memory. ReleaseModelData gives it back before the same object is tried with the next model.
  EXPECT_FALSE(cloth.Init(&heap, big));
  EXPECT_EQ(orgl::GetLocalBoneCount(cloth), 20u);
  EXPECT_EQ(cloth.GetArenaCapacity(), kStageClothArenaBytes);
  EXPECT_EQ(cloth.GetArenaUsed(), 0u);  // the joints did not fit
  EXPECT_EQ(cloth.GetClothSet(), nullptr);
  cloth.ReleaseModelData();
  EXPECT_FALSE(cloth.Init(&heap, bare));
  EXPECT_GT(cloth.GetArenaUsed(), 0u);  // the joints fit; no cloth set
  cloth.ReleaseModelData();
  EXPECT_EQ(heap.GetUsedSize(), 0u);
}

}  // namespace
