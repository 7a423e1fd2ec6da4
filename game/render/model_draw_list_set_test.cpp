#include "game/render/model_draw_list_set.h"

#include <gtest/gtest.h>

#include "game/data/fake_file_source.h"

namespace {

TEST(ModelDrawListSet, InitSizesSettingsAndTerm) {
  CTestHeap heap;
  {
    CModelDrawListSet set;
    ASSERT_TRUE(set.Init(nullptr, &heap));
    EXPECT_EQ(set.WordStack().Capacity(), CModelDrawListSet::kWordStackWords);
    EXPECT_EQ(set.WordStack().Used(), 1u);
    CModelDrawListSet::SView& view = set.View(0);
    EXPECT_EQ(view.main.BucketCount(), 1024u);
    EXPECT_EQ(view.blended.EntryCapacity(), 6144u);
    EXPECT_EQ(view.translucent.BucketCount(), 512u);
    EXPECT_EQ(view.cascades.lists[3].InstanceCapacity(), 3072u);
    EXPECT_EQ(set.Player(1).EntryCapacity(), 128u);
    EXPECT_EQ(set.Player(1).viewIndex, 1u);
    EXPECT_EQ(set.View(1).opaque.viewIndex, 1u);
    EXPECT_EQ(view.opaque.stencilWriteMask, 136u);
    EXPECT_EQ(view.opaque.stencilRef, 8u);
    EXPECT_EQ(view.opaque.stencilPassOp, 2u);
    EXPECT_EQ(view.opaque.alphaTest, 1u);
    EXPECT_EQ(view.cascades.lists[0].remapMode, 1u);
    EXPECT_EQ(view.cascades.lists[0].stencilEnable, 0u);
    set.Term();
    EXPECT_EQ(heap.GetUsedSize(), 0u);
    set.Term();  // nothing to free
  }
  for (u32 allowed : {0u, 1u, 5u, 11u}) {
    heap.FailAfter(allowed);
    CModelDrawListSet set;
    EXPECT_FALSE(set.Init(nullptr, &heap)) << allowed;
    heap.SetFailAllocations(false);
    set.Term();
    EXPECT_EQ(heap.GetUsedSize(), 0u) << allowed;
  }
}

TEST(ModelDrawListSet, CollectionBracketAndSecondClear) {
  CTestHeap heap;
  CModelDrawListSet set;
  ASSERT_TRUE(set.Init(nullptr, &heap));
  const u32 top = set.WordStack().Top();
  ASSERT_TRUE(set.OpenViewLists(0));
  EXPECT_TRUE(set.View(0).cascades.lists[2].IsOpen());
  orgl::S_MODEL_MESH part{};
  part.resourceSlot = 4;
  struct {
    orgl::S_MODEL_MESH_GROUP head{};
    orgl::S_MODEL_MESH* meshes[1]{};
  } group;
  group.head.meshCountA = 1;
  group.meshes[0] = &part;
  SDrawMesh mesh;
  mesh.group = &group.head;
  ASSERT_TRUE(AddMeshToDrawList(&set.View(0).opaque, &mesh, 3.0f, 0, 0, 0, 0, nullptr));
  set.ClearCascadeLists(true, false, false, false);
  EXPECT_EQ(set.View(0).opaque.OpaqueTotal(), 1u);
  EXPECT_FALSE(set.View(0).main.IsOpen());
  EXPECT_EQ(set.OpenMain(), nullptr);
  EXPECT_EQ(set.WordStack().Top(), top);
  set.ClearCascadeLists(true, false, false, false);
  EXPECT_EQ(set.WordStack().Top(), top) << "the second clear changes nothing";
  EXPECT_EQ(set.View(0).opaque.OpaqueTotal(), 1u);
  set.ResetDrawLists();
  EXPECT_EQ(set.View(0).opaque.OpaqueTotal(), 0u);
}

TEST(ModelDrawListSet, SingletonCreateAndDestroy) {
  CTestHeap heap;
  CTestHeap buffers;
  buffers.SetFailAllocations(true);
  EXPECT_EQ(CreateModelDrawListSet(&heap, nullptr, &buffers), nullptr);
  EXPECT_EQ(heap.GetUsedSize(), 0u) << "a failed Init keeps nothing";
  buffers.SetFailAllocations(false);
  CModelDrawListSet* set = CreateModelDrawListSet(&heap, nullptr, &buffers);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(g_pModelDrawListSet, set);
  EXPECT_EQ(CreateModelDrawListSet(&heap, nullptr, &buffers), set);
  DestroyModelDrawListSet();
  EXPECT_EQ(g_pModelDrawListSet, nullptr);
  EXPECT_EQ(heap.GetUsedSize(), 0u);
  EXPECT_EQ(buffers.GetUsedSize(), 0u);
}

TEST(ModelDrawListSet, ModelBox) {
  const orgl::S_FLOAT_VECTOR4 min{-1, 0, 2, 0}, max{3, 4, 6, 0};
  const orgl::S_FLOAT_MATRIX44 plain = ComputeModelBox(min, max, nullptr);
  const f32 expected[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 2, 4, 1}};
  for (u32 r = 0; r < 4; ++r)
    for (u32 c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(plain.m[r][c], expected[r][c]) << r << c;
  // A transform that swaps x and y and moves by (10, 0, 0).
  const orgl::S_FLOAT_MATRIX44 swap = {{{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 1}}};
  const orgl::S_FLOAT_MATRIX44 moved = ComputeModelBox(min, max, &swap);
  EXPECT_FLOAT_EQ(moved.m[0][1], 2.0f);
  EXPECT_FLOAT_EQ(moved.m[1][0], 2.0f);
  EXPECT_FLOAT_EQ(moved.m[3][0], 12.0f);
  EXPECT_FLOAT_EQ(moved.m[3][1], 1.0f);
  EXPECT_FLOAT_EQ(moved.m[3][2], 4.0f);
  EXPECT_FLOAT_EQ(moved.m[3][3], 1.0f);
}

}  // namespace
