// The menu-screen road tests' fixture: a flow fixture whose UI runs on a
// heap of its own with fake pads and sounds, the 2-D queue, and the
// campaign's game data in a fake file source, from a cleared campaign. The
// screen under test must give all of its memory back: TearDown checks the
// heap is empty.
#pragma once

#include <initializer_list>

#include "game/session/flow_test_support.h"
#include "game/data/campaign_fakes.h"
#include "game/data/campaign_test_support.h"
#include "game/data/fake_file_source.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/ui_test_support.h"

namespace flowtest {

class MenuRoadFixture : public FlowFixture {
 protected:
  void SetUp() override {
    // The campaign as a new process has it: what earlier tests of the
    // binary set (flags such as the new-item badges) is not this road's.
    ClearCampaignState();
    FlowFixture::SetUp();
    g_UiServices = S_UI_SERVICES{};
    g_UiServices.mainHeap = &uiHeap_;
    g_UiServices.input = &pads_;
    g_UiServices.sound = &sounds_;
    // The 2-D queue on this test's heap: the states draw their roots.
    ASSERT_TRUE(Draw2DInit());
    AddCampaignGameData(data_.source);
  }
  void TearDown() override {
    FlowFixture::TearDown();
    Draw2DTerm();
    EXPECT_EQ(uiHeap_.CountUsedBlocks(), 0u) << "the screen and its pages were given back";
    g_UiServices = S_UI_SERVICES{};
  }
  // Loads the tables from the fixture's data, once the test has edited it.
  static void LoadTables(std::initializer_list<CGameDataTable*> tables) {
    for (CGameDataTable* table : tables) ASSERT_TRUE(table->Load());
  }

  CGameDataTestEnvironment data_;
  CTestHeap uiHeap_;
  talv::testing::CFakeUiInput pads_;
  talv::testing::CFakeUiSound sounds_;
};

}  // namespace flowtest
