#include "game/session/flow_state_table.h"

#include <gtest/gtest.h>

#include <set>

#include "game/session/flow_test_support.h"

namespace flowtest {
namespace {

const std::set<u32> kNotStates = {0, 13, 38, 73, 74};
const std::set<u32> kStepped = {6, 18, 41, 43, 44, 48, 49, 51};
const std::set<u32> kLoadsInline = {2,  5,  9,  10, 14, 17, 18, 19, 20, 21, 22, 31,
                                    32, 33, 41, 43, 45, 46, 47, 50, 53, 54, 71};

TEST(FlowStateTable, EveryIdHasItsBaseAndLoadingMode) {
  for (u32 id = 0; id <= 74; ++id) {
    const S_FLOW_STATE_INFO* info = GetFlowStateInfo(id);
    if (kNotStates.count(id)) {
      EXPECT_EQ(info, nullptr) << id;
      continue;
    }
    ASSERT_NE(info, nullptr) << id;
    EXPECT_EQ(info->id, id);
    EXPECT_EQ(info->base, kStepped.count(id) ? eFLOW_BASE_STEPPED : eFLOW_BASE_PLAIN) << id;
    EXPECT_EQ(info->needsAsyncLoad, kLoadsInline.count(id) == 0) << id;
  }
  EXPECT_STREQ(GetFlowStateInfo(1)->className, "CBootState");
  EXPECT_STREQ(GetFlowStateInfo(71)->className, "CSaveLoadState");
}

class FlowStateFactory : public FlowFixture {};

TEST_F(FlowStateFactory, UnassignedIdsAndMissingClassesYieldNull) {
  EFlowCreateResult result;
  for (u32 id : kNotStates) {
    EXPECT_EQ(CreateFlowState(id, &result), nullptr);
    EXPECT_EQ(result, EFlowCreateResult::kNotAState) << id;
  }
  RemoveScriptedStates();
  test::RemoveFlowStateCreator(48);  // every row has its class: one taken away
  EXPECT_EQ(CreateFlowState(48, &result), nullptr);
  EXPECT_EQ(result, EFlowCreateResult::kNotBuilt);
}

TEST_F(FlowStateFactory, AFullFlowAllocatorYieldsNull) {
  struct Huge : CFlowState {
    u8 bytes[kFlowBlockSize];
  };
  test::SetFlowStateCreator(3, NewFlowState<Huge>);
  EFlowCreateResult result;
  EXPECT_EQ(CreateFlowState(3, &result), nullptr);
  EXPECT_EQ(result, EFlowCreateResult::kNoMemory);
}

TEST_F(FlowStateFactory, BuiltMeansARowWithACreator) {
  RemoveScriptedStates();
  EXPECT_TRUE(IsFlowStateBuilt(33));
  test::RemoveFlowStateCreator(48);
  EXPECT_FALSE(IsFlowStateBuilt(48)) << "a row without its class";
  EXPECT_FALSE(IsFlowStateBuilt(13)) << "no row";
  EXPECT_FALSE(IsFlowStateBuilt(200));
  test::SetFlowStateCreator(48, NewFlowState<CFlowState>);
  EXPECT_TRUE(IsFlowStateBuilt(48)) << "a creator a test put in";
  test::SetFlowStateCreator(48, nullptr);
}

// Classes that exist answer as their row says.
TEST_F(FlowStateFactory, BuiltClassesMatchTheirRows) {
  RemoveScriptedStates();
  for (u32 id = kFirstFlowStateId; id <= kLastFlowStateId; ++id) {
    const S_FLOW_STATE_INFO* info = GetFlowStateInfo(id);
    if (!info || !info->creator) continue;
    CFlowState* state = CreateFlowState(id);
    ASSERT_NE(state, nullptr) << id;
    EXPECT_EQ(state->NeedsAsyncLoad(), info->needsAsyncLoad) << id;
    EXPECT_EQ(dynamic_cast<CSteppedFlowState*>(state) != nullptr, info->base == eFLOW_BASE_STEPPED) << id;
    delete state;
  }
}

}  // namespace
}  // namespace flowtest
