/*
 * Exercises the model set list with a mesh group of three parts, two opaque and one translucent
 * under kSplitByCounts. Each list test opens a frame, adds meshes, closes and draws, then reads
 * the draw count, the shader's begin and end counts or the device state. The last two tests cover
 * the material colour cache and the override shader table without a device.
 */
#include "game/effect/model_set_draw_list.h"

#include <gtest/gtest.h>

#include "engine/gfx/render_state.h"
#include "game/render/draw_list_test_support.h"

namespace {

int g_setDraws = 0;
// A global because the draw callback has no fixture to reach; SetUp fills it and the release
// clears it.
orgl::CDX11GraphicsDevice* g_setDevice = nullptr;
// Draws that change the cull mode, as parts with their own cull byte do.
void CullingDraw(SDrawContext*, orgl::CShader*) {
  ++g_setDraws;
  g_setDevice->SetCullMode(orgl::kCullFront);
}

class ModelSetDrawListTest : public talv::testing::SceneSlotDrawTest {
 protected:
  void SetUp() override {
    SceneSlotDrawTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so it has to be checked
    // here before the scene is used.
    if (HasFatalFailure()) return;
    SetUpScene(&CullingDraw);
    if (HasFatalFailure()) return;
    g_setDraws = 0;
    g_setDevice = device;
    group.head.meshCountA = 2;
    group.head.meshCountB = 1;
    for (u32 i = 0; i < 3; ++i) {
      // All parts share one slot, which is what lets the first test expect a single shader run.
      parts[i].resourceSlot = 3;
      group.meshes[i] = &parts[i];
    }
    mesh.group = &group.head;
    // 128 buckets, 4 items and 4 records: small enough for the overflow test to fill.
    ASSERT_TRUE(list.Init(Heap(), 128, 4, 4));
  }
  void ReleaseListObjects() override {
    if (!scene) return;
    // The list returns its memory to the heap before the base class releases its own objects.
    list.Release();
    g_setDevice = nullptr;
    SceneSlotDrawTest::ReleaseListObjects();
  }

  // The mesh pointers directly follow the head, because only the head's address is handed to the
  // list.
  struct {
    orgl::S_MODEL_MESH_GROUP head{};
    orgl::S_MODEL_MESH* meshes[3]{};
  } group;
  orgl::S_MODEL_MESH parts[3] = {};
  SDrawMesh mesh;
  CModelSetDrawList list;
};

TEST_F(ModelSetDrawListTest, OneShaderRunBeginsOnceAndTheCullModeComesBack) {
  ASSERT_TRUE(list.BeginFrame());
  EXPECT_FALSE(list.BeginFrame()) << "already open";
  ASSERT_TRUE(list.AddMesh(mesh, 5, kSplitByCounts, 0, 0));
  list.Close();
  EXPECT_EQ(list.OpaqueTotal(), 2u);
  EXPECT_EQ(list.TranslucentTotal(), 1u);
  // CullingDraw leaves the mode at front, so reading back afterwards proves that it was restored.
  device->SetCullMode(orgl::kCullBack);
  list.Draw(scene);
  EXPECT_EQ(g_setDraws, 3);
  EXPECT_EQ(shader.begins, 1);
  EXPECT_EQ(shader.ends, 1);
  EXPECT_EQ(device->GetCullMode(), orgl::kCullBack);
  EXPECT_EQ(device->GetAlphaFunc(), orgl::kCompareGreater);
  EXPECT_EQ(device->GetAlphaRef(), 100u);
  // The next frame opens again.
  ASSERT_TRUE(list.BeginFrame());
  list.Close();
}

TEST_F(ModelSetDrawListTest, AllTranslucentModeBlendsEverySection) {
  ASSERT_TRUE(list.BeginFrame());
  ASSERT_TRUE(list.AddMesh(mesh, 0, kSplitAllTranslucent, 0, 0));
  list.Close();
  EXPECT_EQ(list.OpaqueTotal(), 0u);
  EXPECT_EQ(list.TranslucentTotal(), 3u);
  // Both are switched off first, so finding them on afterwards can only come from Draw.
  device->SetBlendEnable(0, false);
  device->SetAlphaTest(false);
  list.Draw(scene);
  EXPECT_EQ(g_setDraws, 3);
  EXPECT_TRUE(device->GetBlendEnable(0));
  EXPECT_TRUE(device->GetAlphaTest());
  EXPECT_EQ(device->GetAlphaFunc(), orgl::kCompareGreater);
  EXPECT_EQ(device->GetAlphaRef(), 100u);
}

TEST_F(ModelSetDrawListTest, AnEmptyRangeDrawsNothingAndRecordsNoState) {
  ASSERT_TRUE(list.BeginFrame());
  list.Close();
  // An unmoved write pointer means that Draw recorded no command, not even a state change.
  const u32* before = device->GetWritePointer();
  list.Draw(scene);
  EXPECT_EQ(device->GetWritePointer(), before);
  EXPECT_EQ(shader.begins, 0);
  // A start past the total is empty too.
  ASSERT_TRUE(list.BeginFrame());
  ASSERT_TRUE(list.AddMesh(mesh, 0, kSplitAllOpaque, 0, 0));
  list.Close();
  // The mesh has 3 opaque sections in this mode, so a start of 3 leaves 0 to draw.
  list.opaqueFirst = 3;
  before = device->GetWritePointer();
  list.Draw(scene);
  EXPECT_EQ(device->GetWritePointer(), before);
  EXPECT_EQ(g_setDraws, 0);
}

TEST_F(ModelSetDrawListTest, ItemsBeyondTheRoomAreSkipped) {
  ASSERT_TRUE(list.BeginFrame());
  for (u32 i = 0; i < 4; ++i) EXPECT_TRUE(list.AddMesh(mesh, i, kSplitByCounts, 0, 0));
  // The four mesh slots are taken, so a fifth mesh is refused whatever its bucket.
  EXPECT_FALSE(list.AddMesh(mesh, 0, kSplitByCounts, 0, 0));
  EXPECT_FALSE(list.AddMesh(mesh, 128, kSplitByCounts, 0, 0)) << "bucket outside the list";
  list.Close();
  EXPECT_EQ(list.ItemCount(), 4u);
  EXPECT_EQ(list.SkippedCount(), 2u);
  list.Draw(scene);
  // Only the 4 accepted meshes are drawn, with 3 sections each.
  EXPECT_EQ(g_setDraws, 12);
}

TEST(ModelSetDrawListHelpersTest, MaterialColourWritesOnlyOnChange) {
  SMaterialColourObject object;
  object.factor[0] = {1, 2, 3, 4};
  object.factor[1] = {0.5f, 0.5f, 0.5f, 0.5f};
  SetMaterialColor(&object, {1, 1, 2, 1});
  EXPECT_EQ(object.dirtyMask, 3u);
  // Colour z is 2, so the two constants are 2 x 3 = 6 and 2 x 0.5 = 1.
  EXPECT_FLOAT_EQ(object.constants[0].z, 6.0f);
  EXPECT_FLOAT_EQ(object.constants[1].z, 1.0f);
  // Cleared by hand so that a second write would show up as set bits.
  object.dirtyMask = 0;
  SetMaterialColor(&object, {1, 1, 2, 1});
  EXPECT_EQ(object.dirtyMask, 0u);
}

TEST(ModelSetDrawListHelpersTest, OverrideShaderEndsTheOldOne) {
  ::talv::testing::CountingShader a, b;
  auto* scene = reinterpret_cast<orgl::CScene*>(&a);  // only its address is used
  EXPECT_TRUE(SetSceneOverrideShader(scene, &a));
  // Setting the same shader again succeeds but does not begin it a second time.
  EXPECT_TRUE(SetSceneOverrideShader(scene, &a));
  EXPECT_EQ(a.begins, 1);
  EXPECT_TRUE(SetSceneOverrideShader(scene, &b));
  EXPECT_EQ(a.ends, 1);
  EXPECT_EQ(GetSceneOverrideShader(scene), &b);
  // Null ends b and also empties the table entry, which is global and would otherwise outlive this
  // test.
  EXPECT_TRUE(SetSceneOverrideShader(scene, nullptr));
  EXPECT_EQ(b.ends, 1);
  EXPECT_EQ(GetSceneOverrideShader(scene), nullptr);
}

}  // namespace
