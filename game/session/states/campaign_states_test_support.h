#pragma once
// The flow fixture of the campaign states' tests: the campaign game data
// loaded and reset, the UI's services, fake flow services that write the
// shared log, scripted states for the ones the campaign states lead to, and
// a UI hook that answers the boxes the states open.
#include <functional>
#include <string>

#include "game/session/boot_states.h"
#include "game/session/flow_role_fakes.h"
#include "game/session/flow_services.h"
#include "game/session/flow_test_support.h"
#include "game/session/states/campaign_states.h"
#include "game/data/campaign_test_support.h"
#include "game/data/game_data_table.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/ui/ui_services.h"
#include "game/ui/ui_test_support.h"
#include "platform/time.h"

namespace flowtest {

using test::s_flowFakes;

// A weapon number, equip item and slot kind marked as extra content in the
// fixture's data.
inline constexpr u32 kAddOnWeapons[2] = {162, 163};
inline constexpr u32 kExtraItems[2] = {30, 31};
inline constexpr u8 kExtraItemStartLevel = 3;
inline constexpr u32 kExtraSkillKinds[2] = {16, 17};

// Marks the fixture's extra content in the game data files.
inline void PutExtraContentRecords(CFakeFileSource& source) {
  std::vector<u8>& charas = source.Get(7480);
  for (u32 weapon : kAddOnWeapons) {
    const u32 at = CCharaParamTable::kWeaponOffset + 12 * weapon;
    PutField<u32>(charas, at, 1);
    charas[at + 11] = 0x40;
  }
  for (u32 kind : kExtraSkillKinds) charas[CCharaParamTable::kSlotKindOffset + 12 * kind + 4] = 0x40 | 0x05;
  std::vector<u8>& items = source.Get(7485);
  for (u32 item : kExtraItems) {
    items[CItemTable::kEquipItemOffset + 8 * item + 1] = kExtraItemStartLevel;
    items[CItemTable::kEquipItemOffset + 8 * item + 6] = 0x40;
  }
}

// The screen fade and a hook run once a frame (before the states update).
class CampaignUi : public FakeUi {
 public:
  void Update(f32 factor) override {
    FakeUi::Update(factor);
    // The next frame is one 60th of a second later on the manual clock.
    plat::test::AdvanceClock(16667);
    // Frames of the loader thread's work do not count: its speed is the machine's.
    if (g_FlowStateManager.IsLoading()) return;
    // A road that never arrives fails instead of running on.
    if (++frames > kMaxFrames) {
      if (frames == kMaxFrames + 1) ADD_FAILURE() << "the road is still running after " << kMaxFrames << " frames";
      RequestQuit();
      return;
    }
    if (onFrame) onFrame();
  }
  static constexpr int kMaxFrames = 3000;
  int frames = 0;
  std::function<void()> onFrame;
};

// Whether `wanted` appears in `log` in its order (other entries between).
inline ::testing::AssertionResult InRoadOrder(const std::vector<std::string>& wanted,
                                              const std::vector<std::string>& log) {
  size_t at = 0;
  for (const std::string& entry : log)
    if (at < wanted.size() && entry == wanted[at]) ++at;
  if (at == wanted.size()) return ::testing::AssertionSuccess();
  std::string all;
  for (const std::string& entry : log) all += entry + " ";
  return ::testing::AssertionFailure() << "missing \"" << wanted[at] << "\" in order in: " << all;
}

// The text each box showed, in order, as "<box>:<text>".
inline std::vector<std::string> g_shown;

// Records what a box shows and closes it (as a decide would), once a frame.
inline void AnswerBox(const char* name, CMenuTextBox& box) {
  if (box.textState != CMenuFadePanel::kFadingIn && box.textState != CMenuFadePanel::kShown) return;
  g_shown.push_back(std::string(name) + ":" + box.GetText());
  box.textState = CMenuFadePanel::kClosed;
}

class CampaignFlowTest : public FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    ClearCampaignState();
    AddCampaignGameData(env_.source);
    PutExtraContentRecords(env_.source);
    ASSERT_TRUE(LoadGameDataTables());
    ASSERT_TRUE(SetupGameDataTables());
    g_CampaignServices.addOns = &addOns_;
    g_UiServices = S_UI_SERVICES{};
    g_UiServices.mainHeap = &uiHeap_;
    g_UiServices.input = &pads_;
    g_UiServices.sound = &sounds_;
    // The 2-D queue on this test's heap: the states draw their boxes and pages.
    ASSERT_TRUE(Draw2DInit());
    g_FrameServices.ui = &campaignUi_;
    g_shown.clear();
    InstallFlowServices();
    for (u32 id : {6u, 39u, 54u, 70u, 71u}) {
      g_scripts[id].logParams = true;
    }
    // The fixture scripts 1-5; the campaign states 4 and 5 are the real ones.
    test::SetFlowStateCreator(4, nullptr);
    test::SetFlowStateCreator(5, nullptr);
    test::SetFlowStateCreator(6, MakeScripted<6>);
    test::SetFlowStateCreator(39, MakeScripted<39>);
    test::SetFlowStateCreator(54, MakeScripted<54>);
    test::SetFlowStateCreator(70, MakeScripted<70>);
    test::SetFlowStateCreator(71, MakeScripted<71>);
    // The states the campaign leads to end the run.
    for (u32 id : {6u, 39u, 54u}) g_scripts[id].onUpdate = QuitOnUpdate(0);
  }
  void TearDown() override {
    FlowFixture::TearDown();
    Draw2DTerm();
    EXPECT_EQ(uiHeap_.CountUsedBlocks(), 0u) << "the states gave their boxes and pages back";
    g_FlowServices = {};
    g_BootServices = {};
    g_UiServices = S_UI_SERVICES{};
    g_CampaignServices = {};
    SetAutoSaveBlock(false);
  }

  static void InstallFlowServices() {
    g_FlowServices = {};
    s_flowFakes.Install(&g_FlowServices);
    test::FlowCampaignScreensFake& f = s_flowFakes.campaignScreens;
    f.loadCampaignScreen = [](u32 state) {
      Log("LoadScreen:" + std::to_string(state));
      return true;
    };
    f.enterCampaignScreen = [](u32 state) {
      Log("EnterScreen:" + std::to_string(state));
      return true;
    };
    f.leaveCampaignScreen = [](u32 state) { Log("LeaveScreen:" + std::to_string(state)); };
    f.getCampaignText = [](u32 role) { return TextOf(role); };
    s_flowFakes.battleData.resetFieldNotices = [] { Log("ResetFieldNotices"); };
    s_flowFakes.sound.stopBgm = [](u32 frames) { Log("StopBgm:" + std::to_string(frames)); };
    s_flowFakes.sound.playSe = [](u32 id) { Log("Se:" + std::to_string(id)); };
    s_flowFakes.battleData.flushBackReads = [] { Log("FlushBackReads"); };
    s_flowFakes.battleData.prepareBattleResume = [](u32 mode) { Log("ResumeMode:" + std::to_string(mode)); };
    g_BootServices = {};
    g_BootServices.createSaveDataManager = [] {
      Log("CreateSaveManager");
      return true;
    };
    g_BootServices.destroySaveDataManager = [] { Log("DestroySaveManager"); };
    g_BootServices.applyDisplayOptions = [] { Log("ApplyDisplayOptions"); };
  }

  // "T<role>", with the bonus texts as format texts of two values and a string.
  static const char* TextOf(u32 role) {
    static std::string texts[eCAMPAIGN_TEXT_COUNT];
    if (role >= eCAMPAIGN_TEXT_COUNT) return nullptr;
    std::string& text = texts[role];
    text = "T" + std::to_string(role);
    if (role >= eCAMPAIGN_TEXT_BONUS && role < eCAMPAIGN_TEXT_BONUS + 4) text += " %d %s %d";
    return text.c_str();
  }

  // The log without the frame's own entries.
  static std::vector<std::string> Road() {
    std::vector<std::string> out;
    for (const std::string& entry : TakeLog())
      if (entry.rfind("Update", 0) != 0 && entry.rfind("Draw", 0) != 0 && entry != "Wait" && entry != "Render" &&
          entry != "Flush" && entry != "UnbindAll" && entry.rfind("Indicator", 0) != 0 && entry.rfind("FadeIn", 0) != 0 &&
          entry.rfind("FadeOut", 0) != 0)
        out.push_back(entry);
    return out;
  }

  // Starts the run in `id` with p1 (a change from the scripted boot state).
  void StartIn(u32 id, u32 p1 = 0) {
    g_scripts[1].onUpdate = [id, p1](ScriptedState&, int update) {
      if (update == 0) ChangeFlowState(id, p1);
    };
  }

  CGameDataTestEnvironment env_;
  CFakeAddOns addOns_;
  CTestHeap uiHeap_;
  talv::testing::CFakeUiInput pads_;
  talv::testing::CFakeUiSound sounds_;
  CampaignUi campaignUi_;
};

}  // namespace flowtest
