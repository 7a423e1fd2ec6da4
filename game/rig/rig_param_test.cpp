#include "game/rig/rig_param.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/link_data_test_support.h"
#include "game/rig/rig_test_support.h"
#include "tools/fixtures/rig_data.h"

namespace rig_param_test {

TEST(RigParamResource, RefusesSizesTheCopyCannotHold) {
  rig_test::CRigTestHeap heap;
  struct Case {
    u32 size;
    bool accepted;
  };
  const Case cases[] = {{0, false}, {4367, false}, {4368, true}, {4400, true}, {5120, true}, {5121, false}};
  for (const Case& c : cases) {
    const std::vector<u8> bytes = talv::fixtures::BuildRigParamBlock(c.size, c.size);
    CRigParamResource* r = CRigParamResource::Create(bytes.data(), c.size, heap.Get());
    EXPECT_EQ(r != nullptr, c.accepted) << c.size;
    if (!r) continue;
    EXPECT_EQ(r->GetRefCount(), 1u);
    EXPECT_EQ(r->GetSize(), c.size);
    EXPECT_EQ(std::memcmp(r->GetData(), bytes.data(), c.size), 0);
    EXPECT_EQ(reinterpret_cast<uptr>(r->GetData()) % 16, 0u);
    orgl::ReleaseOwnedResource(r);
  }
  EXPECT_EQ(heap.Get()->GetUsedSize(), 0u);
}

class RigParamArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    talv::fixtures::LinkDataWriter writer;
    for (u32 i : {0u, 1u, 2u, 5u, 70u}) {
      m_blocks[i] = talv::fixtures::BuildRigParamBlock(4368 + 8 * i, i);
      talv::fixtures::AddRigParamBlock(&writer, i, m_blocks[i], i == 5);
    }
    talv::fixtures::AddRigParamBlock(&writer, 3, talv::fixtures::BuildRigParamBlock(4367, 3));
    talv::fixtures::AddRigParamBlock(&writer, 4, talv::fixtures::BuildRigParamBlock(5121, 4));
    // File 10891 would be block 71: it must never be read.
    writer.Add(10891, talv::fixtures::BuildRigParamBlock(4368, 71));
    ASSERT_TRUE(m_env.Create(writer));
  }
  orgl::IMemoryAllocator* FileHeap() { return &m_env.FileHeap(); }

  orgl::test::CLinkDataTestEnv m_env;
  rig_test::CRigTestHeap m_heap;
  std::vector<u8> m_blocks[71];
};

TEST_F(RigParamArchive, LoadsBlockIndexFromFile10820PlusIndex) {
  struct Case {
    u32 index;
    bool loads;
  };
  const Case cases[] = {{0, true}, {5, true}, {70, true}, {71, false}, {3, false}, {4, false}, {9, false}};
  for (const Case& c : cases) {
    CRigParamResource* r = LoadRigParamBlock(c.index, m_heap.Get(), FileHeap());
    EXPECT_EQ(r != nullptr, c.loads) << c.index;
    if (!r) continue;
    ASSERT_EQ(r->GetSize(), m_blocks[c.index].size());
    EXPECT_EQ(std::memcmp(r->GetData(), m_blocks[c.index].data(), r->GetSize()), 0) << c.index;
    orgl::ReleaseOwnedResource(r);
  }
  EXPECT_EQ(m_heap.Get()->GetUsedSize(), 0u);
}

void NoEvaluation(JointPoseRecord*, void*, u64, f32*) {}

TEST_F(RigParamArchive, CacheAndModelSetsShareOneResource) {
  const u64 baseline = m_heap.Get()->GetUsedSize();
  const std::vector<JointPoseRecord> skeleton = rig_test::Skeleton(120, 4);
  {
    CRigParamCache cache(m_heap.Get(), FileHeap());
    EXPECT_TRUE(cache.RequestResident());
    EXPECT_TRUE(cache.IsResident(0));
    EXPECT_TRUE(cache.RequestForCharacter(0, 3));  // block 2
    EXPECT_TRUE(cache.RequestForCharacter(62, 3));  // none needed
    EXPECT_FALSE(cache.RequestForCharacter(7, 3));  // block 9 is missing
    EXPECT_TRUE(cache.RequestForCharacter(70, 3));
    CRigParamResource* block = cache.Get(2);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(cache.Get(71), nullptr);

    RigModelSet first, second;
    EXPECT_TRUE(AttachSupportJointRig(&first, NoEvaluation, 120, block, skeleton.data(), 120));
    EXPECT_TRUE(AttachSupportJointRig(&second, NoEvaluation, 120, block, skeleton.data(), 120));
    EXPECT_EQ(block->GetRefCount(), 3u);
    // A second attachment keeps what the set holds and the count.
    EXPECT_FALSE(AttachSupportJointRig(&first, NoEvaluation, 120, cache.Get(0), skeleton.data(), 120));
    EXPECT_EQ(first.block, block);
    EXPECT_EQ(block->GetRefCount(), 3u);
    // No evaluator attaches nothing, even with a block.
    RigModelSet none;
    EXPECT_FALSE(AttachSupportJointRig(&none, nullptr, 120, block, skeleton.data(), 120));
    EXPECT_FALSE(none.HasRig());
    // An entry of the second share attaches its own block through the cache.
    RigModelSet own;
    EXPECT_TRUE(AttachSupportJointRig(&own, 70, cache, skeleton.data(), 120));
    EXPECT_EQ(own.block, cache.Get(70));
    EXPECT_EQ(own.evaluator, GetSupportJointRig(70));
    DetachSupportJointRig(&own);

    DetachSupportJointRig(&first);
    EXPECT_FALSE(first.HasRig());
    EXPECT_EQ(block->GetRefCount(), 2u);
    // Release at level 3 drops blocks 2 and 70 but not the resident ones.
    cache.Release(3);
    EXPECT_EQ(cache.Get(2), nullptr);
    EXPECT_EQ(cache.Get(70), nullptr);
    EXPECT_NE(cache.Get(0), nullptr);
    EXPECT_EQ(block->GetRefCount(), 1u);
    const u64 held = m_heap.Get()->GetUsedSize();
    DetachSupportJointRig(&second);
    EXPECT_LT(m_heap.Get()->GetUsedSize(), held);
    // Reloaded on a new request.
    EXPECT_TRUE(cache.Request(2, false, 4));
    cache.Release(5);
    EXPECT_NE(cache.Get(2), nullptr);
  }
  EXPECT_EQ(m_heap.Get()->GetUsedSize(), baseline);
}

TEST(RigAttach, SkeletonMustFitTheMask) {
  rig_test::CRigTestHeap heap;
  const std::vector<u8> bytes = talv::fixtures::BuildRigParamBlock(4368, 1);
  CRigParamResource* block = CRigParamResource::Create(bytes.data(), 4368, heap.Get());
  ASSERT_NE(block, nullptr);
  struct Case {
    const char* name;
    u32 count;
    i32 brokenJoint;
    i32 brokenParent;
    bool attaches;
  };
  const Case cases[] = {{"fits", 120, -1, 0, true},
                        {"shorter than the mask", 119, -1, 0, false},
                        {"parent below -1", 120, 70, -2, false},
                        {"parent after its child", 120, 70, 71, false},
                        {"parent is itself", 120, 70, 70, false},
                        {"another root", 120, 70, -1, true}};
  for (const Case& c : cases) {
    std::vector<JointPoseRecord> skeleton = rig_test::Skeleton(c.count, 2);
    if (c.brokenJoint >= 0) skeleton[c.brokenJoint].parent = c.brokenParent;
    RigModelSet set;
    EXPECT_EQ(AttachSupportJointRig(&set, NoEvaluation, 120, block, skeleton.data(), c.count), c.attaches) << c.name;
    EXPECT_EQ(set.HasRig(), c.attaches) << c.name;
    DetachSupportJointRig(&set);
  }
  EXPECT_EQ(block->GetRefCount(), 1u);
  orgl::ReleaseOwnedResource(block);
}

}  // namespace rig_param_test
