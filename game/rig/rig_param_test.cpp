/*
 * Creates a resource from each block size in a table and checks what it holds, whether the
 * evaluators may run on it, and that releasing it hands its memory back to the test heap.
 */
#include "game/rig/rig_param.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/rig/rig_test_support.h"
#include "tools/fixtures/rig_data.h"

namespace rig_param_test {

TEST(RigParamResource, HoldsTheWholeFileAndTellsWhetherTheEvaluatorsMayRunOnIt) {
  rig_test::CRigTestHeap heap;
  struct Case {
    u32 size;
    bool fits;
  };
  // Both limits are hit from either side: 4367 and 5121 must not fit, 4368 and 5120 must. Create
  // still has to return a resource for every size here, the empty one included.
  const Case cases[] = {{0, false}, {4, false}, {4367, false}, {4368, true}, {4400, true}, {5120, true}, {5121, false}};
  const std::vector<u8> block = talv::fixtures::BuildRigParamBlock(4368, 1);
  EXPECT_EQ(CRigParamResource::Create(block.data(), 4368, nullptr), nullptr) << "no allocator";
  for (const Case& c : cases) {
    const std::vector<u8> bytes = talv::fixtures::BuildRigParamBlock(c.size, c.size);
    CRigParamResource* r = CRigParamResource::Create(bytes.data(), c.size, heap.Get());
    ASSERT_NE(r, nullptr) << c.size;
    EXPECT_EQ(r->FitsEvaluators(), c.fits) << c.size;
    EXPECT_EQ(r->GetRefCount(), 1u);
    EXPECT_EQ(r->GetSize(), c.size);
    // An empty vector's data may be null.
    if (c.size) {
      EXPECT_EQ(std::memcmp(r->GetData(), bytes.data(), c.size), 0);
    }
    // The data must start on a 16-byte boundary even though the source vector promises none.
    EXPECT_EQ(reinterpret_cast<uptr>(r->GetData()) % 16, 0u);
    orgl::ReleaseOwnedResource(r);
  }
  EXPECT_EQ(heap.Get()->GetUsedSize(), 0u);
}

}  // namespace rig_param_test
