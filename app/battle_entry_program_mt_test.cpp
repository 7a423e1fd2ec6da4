// The battle-entry sequence in the program: from the title the battle-entry
// driver (50) is entered at its sequence phase, pushes 51, and 51 runs on
// the program's own host (app/adapters/battle_entry.*) over the boot folder:
// no war map in the folder, so it goes on without one, with its icon layer,
// banner and pages made; closing the window gives them back. Headless.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/adapters/battle_entry.h"
#include "app/app_window.h"
#include "app/flow_state_manager.h"
#include "app/states/battle_entry_sequence_state.h"
#include "app/states/battle_entry_states.h"
#include "app/testing/game_start_run.h"
#include "game/menu/battleentry/title_banner.h"
#include "game/render/map_icon_layer.h"
#include "platform/window.h"

namespace battle_entry_program_test {
namespace {

using talv::testing::GameStart;
using talv::testing::NominalFrame;
using talv::testing::S_RUN;
using talv::testing::S_STARTUP_CONFIRM;

constexpr u32 kTitle = 6, kDriver = 50, kSequence = 51;
constexpr int kSequenceFrames = 20;

struct S_ENTRY_RUN {
  std::vector<u32> switches;  // states made, from 50 on
  bool entered = false;
  int sequenceFrames = 0;
  std::string step;
  bool iconLayer = false, banner = false;
};

S_ENTRY_RUN g_run;
S_STARTUP_CONFIRM g_confirm;
u32 g_titleFrames = 0;

void ScriptFrame() {
  NominalFrame();
  if (g_confirm.Release()) return;
  const u32 id = g_FlowStateManager.GetCurrentId();
  if (!g_titleFrames) g_confirm.PressOnMessage();
  if (id == kTitle && !g_FlowStateManager.IsLoading() && ++g_titleFrames == 30 && !g_run.entered) {
    ChangeFlowState(kDriver, CBattleEntryDriverState::kPhaseSequence, CBattleEntrySequenceState::kStepBattleSelect, 0,
                    0);
    g_run.entered = true;
  }
  if (id == kSequence && !g_FlowStateManager.IsLoading() && ++g_run.sequenceFrames == kSequenceFrames) {
    auto* seq = static_cast<CBattleEntrySequenceState*>(g_FlowStateManager.GetCurrentState());
    g_run.step = CBattleEntrySequenceState::StepName(seq->GetCurrentStep());
    g_run.iconLayer = adapters::BattleEntryIconLayer() != nullptr;
    g_run.banner = g_pTitleBanner != nullptr;
    plat::PostMessageA(plat::FindWindowA(kAppWindowClass, nullptr), plat::WM_CLOSE, 0, 0);
  }
}

void NoteSwitch(u32 id, u32) {
  if (id == kDriver || !g_run.switches.empty()) g_run.switches.push_back(id);
}

class BattleEntryProgram : public GameStart {};

TEST_F(BattleEntryProgram, TheDriverPushesTheSequenceWhichRunsOnTheProgramsHostAndLeavesNothingBehind) {
  g_run = {};
  g_confirm = {};
  g_titleFrames = 0;
  const S_RUN run = RunNominal(dir_.File("documents"), NoteSwitch, ScriptFrame);
  g_confirm.Release();

  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  ASSERT_TRUE(g_run.entered) << "the title was reached";
  ASSERT_EQ(g_run.sequenceFrames, kSequenceFrames) << "51 ran: " << ::testing::PrintToString(g_run.switches);
  EXPECT_EQ(g_run.switches, (std::vector<u32>{kDriver, kSequence}));
  // No war map in the folder: the map step went on at once to the choice.
  EXPECT_EQ(g_run.step, "BATTLE_SELECT");
  EXPECT_TRUE(g_run.iconLayer);
  EXPECT_TRUE(g_run.banner);
  EXPECT_EQ(adapters::BattleEntryIconLayer(), nullptr) << "given back when the program ended";
  EXPECT_EQ(g_pTitleBanner, nullptr);
}

}  // namespace
}  // namespace battle_entry_program_test
