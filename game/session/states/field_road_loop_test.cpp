// The exploration road on the game loop with the states' own classes over
// fake roads and a fake battle: 39 loads and pushes the preparation menu 40,
// whose decision changes to the entry 45, which changes to the field 46;
// leaving the field pops back to 39, which goes to the title. Every screen
// gives its memory back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "app/menu_road_test_support.h"
#include "game/session/states/battle_road_test_support.h"
#include "game/session/states/exploration_menu_states.h"
#include "game/session/states/field_road_test_support.h"
#include "game/session/states/field_state.h"
#include "game/session/states/field_states.h"
#include "game/session/states/in_battle_test_support.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/menu/fieldroots/field_menu_roots.h"
#include "platform/time.h"
#include "game/data/flow_state_ids.h"

namespace flowtest {
namespace {

class CRoadFieldHost final : public IFieldHost {
 public:
  void RefreshSupportOfficers() override {}
  void DispatchFieldStartEvent() override {}
  void SetActionCameraDraws(bool) override {}
  bool IsEventPhaseActive() override { return phaseEnds && fieldFrames >= 5; }
  bool TestHudStateBit() override { return false; }
  bool WaitBattleEndDelay(f32) override { return ++endWaits > 3; }
  void UpdateEventSystemAndAi(f32) override { ++fieldFrames; }
  bool FieldEventRunning() override { return false; }
  bool AreaChangeUnderway() override { return false; }
  void StepAreaChange(f32, bool) override {}
  bool GoalRequestsHeld() override { return false; }
  bool PartnerMenuAvailable() override { return false; }
  void EndActionCameras() override {}
  void SyncModelUpdates() override {}
  void FadeOutVoiceAndEffects() override {}
  void RecordFieldEnd() override {}
  bool SupportRequested() override { return false; }
  bool SupportPanelIdle() override { return true; }
  bool SupportCharacterOut() override { return false; }
  u32 SupportGauge() override { return 0; }
  void SetSupportGauge(u32) override {}
  u32 SupportCost() override { return 0; }
  void ShowSupportGauge(u32) override {}
  void StepSupportPart(f32) override {}
  bool SummonSupport() override { return true; }
  void DrawField2D(bool) override {}
  void QueueRenderMode(u32) override {}
  void UpdatePadMapping() override {}
  void UpdateViewProfile() override {}
  void ReleaseViewProfile() override {}
  u32 fieldFrames = 0;
  u32 endWaits = 0;
  bool phaseEnds = false;
};

CMenuWindow* RoadStubPage(orgl::IMemoryAllocator* a) {
  struct CPage : CMenuWindow {
    bool OnInit(orgl::IMemoryAllocator*) override { return true; }
    void OnTerm(orgl::IMemoryAllocator*) override {}
  };
  return CMenuObject::Create<CPage>(a);
}

const MenuPageFactory* RoadStubPages() {
  static MenuPageFactory pages[24];
  for (MenuPageFactory& f : pages) f = &RoadStubPage;
  return pages;
}

std::vector<std::string> g_fieldSwitches;
FakeUi* g_roadUi = nullptr;
CRoadFieldHost* g_roadFieldHost = nullptr;
FakeFieldRoad* g_roadField = nullptr;
u32 g_menuFrames = 0;
u32 g_roadFrames = 0;

class FieldRoadLoop : public MenuRoadFixture {
 protected:
  void SetUp() override {
    MenuRoadFixture::SetUp();
    g_FlowServices = {};
    battle.Install(&g_FlowServices);
    field.Install(&g_FlowServices);
    g_FlowServices.inBattle = &host;
    g_FlowServices.fieldHost = &fieldHost;
    g_BattleGlobals = SBattleGlobals{};
    g_BattleGlobals.gameMode = 1;
    exploration_menus::test::SetRootPageFactories(RoadStubPages());
    g_fieldSwitches.clear();
    g_roadUi = &ui_;
    g_roadFieldHost = &fieldHost;
    g_roadField = &field;
    g_menuFrames = 0;
    g_roadFrames = 0;
    test::SetFlowSwitchObserver(
        [](u32 id, u32 p1) { g_fieldSwitches.push_back(std::to_string(id) + ":" + std::to_string(p1)); });
    test::SetFlowFrameObserver(OnFrame);
    for (u32 id = 39; id <= 47; ++id) test::SetFlowStateCreator(id, nullptr);
    // The war entry changes to the field load with the preparation menu.
    g_scripts[1].onUpdate = [](ScriptedState&, int update) {
      if (update != 0) return;
      const bool goal = g_BattleGlobals.gameMode == field_road::kGameModeGoal;
      ChangeFlowState(eSTATE_FIELD_LOAD,
                      goal ? eSTATE_GOAL_EXPLORATION_MENU : eSTATE_EXPLORATION_MENU, 0, 0, 0);
    };
    for (u32 id : {6u, 48u, 49u}) g_scripts[id].onUpdate = QuitOnUpdate(0);
    test::SetFlowStateCreator(6, MakeScripted<6>);
    test::SetFlowStateCreator(48, MakeScripted<48>);
    test::SetFlowStateCreator(49, MakeScripted<49>);
  }
  void TearDown() override {
    test::SetFlowSwitchObserver(nullptr);
    test::SetFlowFrameObserver(nullptr);
    exploration_menus::test::SetRootPageFactories(nullptr);
    g_FlowServices = {};
    g_BattleGlobals = SBattleGlobals{};
    g_roadUi = nullptr;
    g_roadFieldHost = nullptr;
    g_roadField = nullptr;
    MenuRoadFixture::TearDown();
  }

  // Plays the player: the preparation menu is decided once open, a fade-in
  // ends at once, and the field is left after a few frames.
  static void OnFrame() {
    plat::test::AdvanceClock(16667);  // a 60 Hz frame, so the menus animate
    // A hang guard: a road that stalls quits and fails on its switches. The
    // frames spent waiting for the loader thread are not counted: how many
    // pass depends on the machine's load.
    if (!g_FlowStateManager.IsLoading() && ++g_roadFrames > 5000) g_FlowStateManager.RequestQuit();
    if (g_roadUi->fadeState == IFlowUiHooks::kFadeIn) g_roadUi->fadeState = IFlowUiHooks::kFadeClear;
    CFlowState* current = g_FlowStateManager.GetCurrentState();
    if (auto* menu = dynamic_cast<CPreparationMenuState*>(current); menu && menu->GetRoot()) {
      if (++g_menuFrames == 20) {
        CFieldMenuRoot* root = menu->GetRoot();
        root->exitCode = CMenuLayout::kNoExit;
        root->Close();
        root->closeResult = 1;
      }
    }
    // The field's leave entry (the fake field road keeps its own word).
    if (dynamic_cast<CFieldState*>(current) && g_roadFieldHost->fieldFrames == 5 && !g_roadFieldHost->phaseEnds) {
      g_BattleGlobals.flags |= eBF_LEFT_EXPLORATION;
      g_roadField->flags |= IFlowFieldGlobals::kFlagLeftField;
    }
  }

  FakeBattleRoad battle;
  FakeFieldRoad field;
  test::CFakeBattle host;
  CRoadFieldHost fieldHost;
};

TEST_F(FieldRoadLoop, IntoTheFieldThroughThePreparationMenuAndBackToTheTitle) {
  EXPECT_EQ(Run(), 1u) << "the loop's status after a quit request";
  EXPECT_FALSE(g_FlowStateManager.GetQuitReason()) << g_FlowStateManager.GetQuitReason();
  EXPECT_LT(g_roadFrames, 5000u) << "the road stalled in " << g_FlowStateManager.GetCurrentId();
  EXPECT_EQ(g_fieldSwitches, (std::vector<std::string>{"1:0", "39:40", "40:0", "45:0", "46:4294967295", "6:0"}));
  const std::vector<std::string> log = TakeLog();
  const auto count = [&](const char* entry) { return std::count(log.begin(), log.end(), std::string(entry)); };
  EXPECT_EQ(count("LoadField"), 1);
  EXPECT_EQ(count("QueueContents:1"), 1) << "the menu's first half";
  EXPECT_EQ(count("QueueContents:0"), 1) << "the entry's second half";
  EXPECT_EQ(count("Backup"), 1);
  EXPECT_EQ(count("QueueUnloadJob"), 1) << "when the field popped back";
  EXPECT_EQ(count("ReleaseKept"), 1) << "the decided menu released the kept object";
  EXPECT_GE(fieldHost.fieldFrames, 5u);
  EXPECT_TRUE(host.Has("Leave")) << "the field left the battle main object";
}

// A field whose events end waits its delay, fades, pops, and 39 goes on to
// the result screen of its mode.
TEST_F(FieldRoadLoop, ACompletedFieldGoesToTheResultScreenOfItsMode) {
  for (const u32 mode : {1u, 3u}) {
    SCOPED_TRACE(mode);
    g_BattleGlobals = SBattleGlobals{};
    g_BattleGlobals.gameMode = mode;
    field.gameMode = mode;
    fieldHost.phaseEnds = true;
    fieldHost.fieldFrames = 0;
    fieldHost.endWaits = 0;
    g_fieldSwitches.clear();
    g_menuFrames = 0;
    g_roadFrames = 0;
    g_FlowStateManager.DestroyFlowStates();
    test::ResetFlowStateManager();
    ASSERT_TRUE(g_FlowStateManager.Init(&heap_));
    g_FlowStateManager.ResetFrameClock();
    EXPECT_EQ(Run(), 1u);
    EXPECT_FALSE(g_FlowStateManager.GetQuitReason()) << g_FlowStateManager.GetQuitReason();
    const std::string menu = mode == 3 ? "39:42" : "39:40";
    const std::string result = mode == 3 ? "49:0" : "48:0";
    EXPECT_EQ(g_fieldSwitches,
              (std::vector<std::string>{"1:0", menu, menu.substr(3) + ":0", "45:0", "46:4294967295", result}));
    EXPECT_EQ(fieldHost.endWaits, 4u) << "the field polled the end wait until it ran out";
    host.log.clear();
  }
}

}  // namespace
}  // namespace flowtest
