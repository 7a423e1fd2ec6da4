#include "game/stage/stage_object_drawers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gfx/stream_test_support.h"
#include "game/stage/stage_draw_list_set.h"

namespace {

class DrawnLists : public IStageMeshLists {
 public:
  void DrawMeshList(u32 list) override { drawn.push_back("mesh " + std::to_string(list)); }
  void DrawMeshListMasked(u32 list) override { drawn.push_back("masked " + std::to_string(list)); }
  void DrawShadowList(u32 cascade, u32 list) override {
    drawn.push_back("shadow " + std::to_string(cascade) + " " + std::to_string(list));
  }
  std::vector<std::string> drawn;
};

class StageObjectDrawersTest : public talv::testing::OneListStreamTest {};

TEST_F(StageObjectDrawersTest, EachDrawerDrawsItsListsInTheBankOfItsPassNumber) {
  struct Case {
    StageObjectDrawer drawer;
    u32 passNumber;
    std::vector<std::string> lists;
  };
  const Case cases[] = {
      {StageObjectDrawer::kA, 0, {"mesh 0", "mesh 1"}},
      {StageObjectDrawer::kA, 2, {"mesh 0", "mesh 1"}},
      {StageObjectDrawer::kB, 2, {"mesh 3"}},
      {StageObjectDrawer::kC, 0, {"mesh 5"}},
      {StageObjectDrawer::kShadow, 3, {"masked 8"}},
  };
  StageObjectDrawData data;
  StagePassDrawContext passContext;
  passContext.context = device;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.passNumber);
    DrawnLists lists;
    DrawStageObjectLists(device, false, c.drawer, &lists);
    EXPECT_EQ(lists.drawn, c.lists);

    StageViewDrawRecord record;
    record.pass = &passContext;
    record.passNumber = c.passNumber;
    const StageMeshPass pass = MakeStageObjectPass(data, record, {});
    EXPECT_EQ(pass.bank, c.passNumber);
    EXPECT_EQ(pass.context, device);
    EXPECT_EQ(pass.stage, &data.part);
  }
}

TEST_F(StageObjectDrawersTest, NothingIsRecordedWithoutMaterialsLightsOrLists) {
  CStageDrawListSet* lists = CStageDrawListSet::Create(16, 16, 16, Heap());
  ASSERT_NE(lists, nullptr);
  StageObjectDrawData data;  // no material table
  StagePassDrawContext passContext;
  passContext.context = device;
  StageViewDrawRecord record;
  record.objectDrawData = &data;
  record.drawLists = lists;
  record.pass = &passContext;
  const u32* before = device->GetWritePointer();
  EXPECT_FALSE(DrawStageObjects(record, StageObjectDrawer::kA, {}));
  EXPECT_FALSE(DrawStageObjectCascade(record, 0, {}));
  record.objectDrawData = nullptr;
  EXPECT_FALSE(DrawStageObjects(record, StageObjectDrawer::kC, {}));
  EXPECT_EQ(device->GetWritePointer(), before);
  lists->Destroy(Heap());
}

}  // namespace
