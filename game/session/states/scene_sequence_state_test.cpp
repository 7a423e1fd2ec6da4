// Flow state 33: what each mode collects from the war and goal tables, and
// on the game loop the entries it plays one after the other, the follow-up
// of event 25, and an entry whose scene state the build lacks.
#include "game/session/states/scene_sequence_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/session/event_scene_state.h"
#include "game/session/flow_test_support.h"
#include "game/data/campaign_data.h"
#include "game/data/fake_file_source.h"
#include "game/data/resources/game_resource_manager.h"

namespace flowtest {
namespace {

constexpr u32 kWar = 4, kEmptyWar = 5;
constexpr u32 kGoalRow = 5, kBadGoalRow = 6;
// Slots 0-1 serve mode 10, 2-3 mode 0 and 4-7 mode 3. 246 is the first index Append rejects by
// range, while 21 is in range but missing from the gallery.
constexpr u16 kWarScenes[8] = {10, 11, 20, 21, 246, 12, 246, 30};

// Copies bytes, so `at` needs no alignment. There is no bounds check: at + 2 must fit in the
// buffer.
void Put16(std::vector<u8>& bytes, u32 at, u16 value) { std::memcpy(bytes.data() + at, &value, sizeof value); }

// The war records are 112 bytes apart with their eight u16 gallery entries from byte 92 on. Slot 3
// of war 4 thus lies at kWarOffset + 448 + 92 + 6.
std::vector<u8> WarFile() {
  std::vector<u8> bytes(CWarTable::kMinSize, 0);
  for (u32 k = 0; k < 8; ++k) {
    Put16(bytes, CWarTable::kWarOffset + 112 * kWar + 92 + 2 * k, kWarScenes[k]);
    Put16(bytes, CWarTable::kWarOffset + 112 * kEmptyWar + 92 + 2 * k, 0xFFFF);
  }
  return bytes;
}

// The setup rows are 12 bytes apart with the scene entry at byte 2, so row 5 holds its 40 at
// kSetupOffset + 62. The buffer stops where the definitions would begin.
std::vector<u8> GoalFile() {
  std::vector<u8> bytes(CGoalTable::kDefinitionOffset, 0);
  Put16(bytes, CGoalTable::kSetupOffset + 12 * kGoalRow + 2, 40);
  Put16(bytes, CGoalTable::kSetupOffset + 12 * kBadGoalRow + 2, 300);
  return bytes;
}

class SceneSequence : public FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // before the tables are loaded.
    if (HasFatalFailure()) return;
    env.source.Set(g_WarTable.GetFileId(), WarFile());
    env.source.Set(g_GoalTable.GetFileId(), GoalFile());
    ASSERT_TRUE(g_WarTable.Load());
    ASSERT_TRUE(g_GoalTable.Load());
    // Entries 10, 11, 20, 12 and 40 are event-script scenes, 30 an event
    // player's, 244 a movie; 21 is not in the gallery.
    for (u32 entry : {10u, 11u, 20u, 12u, 40u}) gameData_.gallery[entry] = {0, static_cast<u16>(100 + entry)};
    // The pair is kind and parameter. The kind picks the scene state and the parameter shows up as
    // its p1, so entry 30 is logged as 35:130 by the loop tests.
    gameData_.gallery[30] = {1, 130};
    gameData_.gallery[244] = {2, 7};
  }
  void TearDown() override {
    // The observer is global and would outlive the test; clearing it does no harm where none was
    // set.
    test::SetFlowSwitchObserver(nullptr);
    g_WarTable.Unload();
    g_GoalTable.Unload();
    FlowFixture::TearDown();
  }

  CGameDataTestEnvironment env;
};

// Calls Enter alone, without the loop, so nothing is pushed. Indices 62 and 43 are each one past
// the last row accepted, and the 300 of the bad goal row is dropped by Append.
TEST_F(SceneSequence, EachModeCollectsItsEntries) {
  struct Case {
    const char* name;
    u32 mode, index;
    std::vector<u16> entries;  // empty: done at once
  };
  const Case cases[] = {
      {"mode 10: the first two", 10, kWar, {10, 11}},
      {"mode 0: the next two, one not in the gallery", 0, kWar, {20}},
      {"mode 3: the last four", 3, kWar, {12, 30}},
      {"mode 3 of a war without scenes", 3, kEmptyWar, {}},
      {"mode 0 of war 62", 0, 62, {}},
      {"mode 9: the goal row's entry", 9, kGoalRow, {40}},
      {"mode 9: an entry past 245", 9, kBadGoalRow, {}},
      {"mode 9 of row 43", 9, 43, {}},
      {"mode 6 (pre-battle)", 6, kWar, {}},
      {"mode 7 (post-battle)", 7, kWar, {}},
      {"an unknown mode", 13, kWar, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case, because Enter adds to whatever the list already holds.
    CSceneSequenceState state;
    ASSERT_TRUE(state.Enter(c.mode, c.index, 0, 0));
    EXPECT_EQ(state.IsDone(), c.entries.empty());
    std::vector<u16> listed;
    for (u32 n = 0; n < CSceneSequenceState::kListSize; ++n)
      if (state.GetListEntry(n).index != CSceneSequenceState::kNone) listed.push_back(state.GetListEntry(n).index);
    EXPECT_EQ(listed, c.entries);
    EXPECT_EQ(state.GetCurrentEntry(), c.entries.empty() ? CSceneSequenceState::kNone : c.entries.front());
  }
}

// The resource manager's sequence word: set while the sequence resumes
// after a scene, cleared by the next scene state's Enter.
TEST_F(SceneSequence, AResumeSetsTheSequenceWordAndTheNextSceneClearsIt) {
  auto manager = std::make_unique<CGameResourceManager>();
  g_pGameResourceManager = manager.get();
  CSceneSequenceState sequence;
  ASSERT_TRUE(sequence.Enter(3, kWar, 0, 0));
  // p1 is 0, not 25, so no follow-up is tried and Resume advances from entry 12 to 30 without
  // pushing a scene.
  ASSERT_TRUE(sequence.Resume(0, 1, 0, 0));
  EXPECT_EQ(manager->GetSequenceWord(), 1u);
  CEventSceneState scene;
  ASSERT_TRUE(scene.Enter(112, 0, 0, 0));
  EXPECT_EQ(manager->GetSequenceWord(), 0u);
  scene.Leave();
  // The global does not own the manager, so it is reset before the unique_ptr frees the object.
  g_pGameResourceManager = nullptr;
}

std::vector<std::string> g_sequenceSwitches;

// Runs state 1, which pushes 33 (mode 3 of the war) and quits when it is
// back; the switches the loop made.
class SceneSequenceLoop : public SceneSequence {
 protected:
  void SetUp() override {
    SceneSequence::SetUp();
    if (HasFatalFailure()) return;
    g_sequenceSwitches.clear();
    // Logs each switch as "id:p1". A return to a state further down the stack adds no line, as the
    // expected lists show.
    test::SetFlowSwitchObserver([](u32 id, u32 p1) { g_sequenceSwitches.push_back(std::to_string(id) + ":" + std::to_string(p1)); });
    // Update 0 pushes the sequence with war 4 as p2; update 1 comes only after the sequence has
    // popped, so quitting there ends the run.
    g_scripts[1].onUpdate = [](ScriptedState&, int update) {
      if (update == 0) PushFlowState(33, 3, kWar, 0, 0);
      if (update == 1) RequestQuit();
    };
    // Popping with zeros keeps Resume from taking the event 25 branch, so by default no follow-up
    // appears.
    for (u32 id : {34u, 35u, 70u}) g_scripts[id].onUpdate = [](ScriptedState&, int) { PopFlowState(0, 0, 0, 0); };
    // A registered creator is what makes IsFlowStateBuilt accept an id; without these PushEntry
    // would report the scenes as absent.
    test::SetFlowStateCreator(34, MakeScripted<34>);
    test::SetFlowStateCreator(35, MakeScripted<35>);
    test::SetFlowStateCreator(70, MakeScripted<70>);
  }
  // Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
  std::vector<std::string> RunAndTakeSwitches() {
    EXPECT_EQ(Run(), 1u) << "the loop's status after a quit request";
    EXPECT_FALSE(g_FlowStateManager.GetQuitReason()) << g_FlowStateManager.GetQuitReason();
    return g_sequenceSwitches;
  }
};

TEST_F(SceneSequenceLoop, PlaysTheWarsEntriesInOrderAndPopsBack) {
  // Mode 3 keeps entries 12 and 30. Entry 12 is kind 0 with parameter 112, giving 34:112; entry 30
  // is kind 1 with 130, giving 35:130.
  EXPECT_EQ(RunAndTakeSwitches(), (std::vector<std::string>{"1:0", "33:3", "34:112", "35:130"}));
}

// Resume goes by the values the scene pops with, not by the entry played: entry 12 is on screen
// here, yet its script reports event 25. The follow-up 70:7 comes before entry 30 because the list
// has not advanced yet.
TEST_F(SceneSequenceLoop, Event25EndedWithoutASkipIsFollowedByEntry244) {
  struct Case {
    const char* name;
    u32 skipped;
    std::vector<std::string> switches;
  };
  const Case cases[] = {
      {"not skipped", 0, {"1:0", "33:3", "34:112", "70:7", "35:130"}},
      {"skipped", 1, {"1:0", "33:3", "34:112", "35:130"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_sequenceSwitches.clear();
    const u32 skipped = c.skipped;
    // Replaces the default script of state 34 only; state 35 still pops with zeros, so no second
    // follow-up is pushed.
    g_scripts[34].onUpdate = [skipped](ScriptedState&, int) { PopFlowState(25, skipped, 0, 0); };
    EXPECT_EQ(RunAndTakeSwitches(), c.switches);
    // A fresh manager for the next run.
    g_FlowStateManager.DestroyFlowStates();
    test::ResetFlowStateManager();
    ASSERT_TRUE(g_FlowStateManager.Init(&heap_));
    g_FlowStateManager.ResetFrameClock();
  }
}

// Entry 30 needs state 35. With its creator gone PushEntry returns kAbsent, Advance finds no
// further slot, and the sequence pops on its next update, so the log ends at 34:112.
TEST_F(SceneSequenceLoop, AnEntryWhoseStateIsNotBuiltIsPassedOver) {
  test::RemoveFlowStateCreator(35);
  ASSERT_FALSE(IsFlowStateBuilt(35));
  EXPECT_EQ(RunAndTakeSwitches(), (std::vector<std::string>{"1:0", "33:3", "34:112"}));
}

}  // namespace
}  // namespace flowtest
