// Flow states 54 and 53 on the game loop: a story step's scenes played
// through 53, then the route the step record or the pending entry asks
// for, with the battle set-up of a chapter's sequence.
#include "game/session/states/story_states.h"
#include "game/session/battle_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/session/sequence_queue.h"
#include "game/session/states/battle_road_test_support.h"
#include "game/data/campaign_data.h"
#include "game/data/fake_file_source.h"
#include "game/data/progress_data.h"
#include "game/data/progress_queries.h"
#include "game/data/system_data.h"
#include "tools/fixtures/game_data.h"
#include "game/session/flow_role_fakes.h"

using test::s_flowFakes;

namespace flowtest {
namespace story_test {
namespace {

constexpr u32 kStep = 20;
constexpr u16 kStepFlags = eCHAPTER_STEP | eCHAPTER_STOP;  // the advance stops at the step
// The three values differ from one another, so a category passed where a sequence or a war belongs
// shows up in the log. The war must stay at or below kWarLast to be selected.
constexpr u32 kCategory = 2, kSequence = 160, kWar = 4;
// Four entries of 246 or more: 53 pops at once.
const std::vector<u16> kNoScenes = {246, 300, 0xFFFF, 246};

// The battle set-up the chapter's sequence asks for.
class FakeSequenceSetup final : public ISequenceSetup {
 public:
  bool RecordHoldsSequence(i32, u32) override { return true; }
  // A refusal is still logged first, so a test can see both that the set-up was asked for and that
  // it failed.
  bool refuse = false;
  bool SetupBattleState(u32 id, u32, u8*, u32, u32, u32 mode, u32, u32) override {
    Log("SetupBattle:" + std::to_string(id) + "," + std::to_string(mode));
    return !refuse;
  }
  void SetProgressGlobals(u8, u32, u16) override {}
  void StoreSequenceRecord(i32, u8, u32) override {}
  void StoreSequenceRecordId(i32, u32) override {}
};

// The hooks below are lambdas without captures, so whatever they record or read has to live at
// namespace scope. SetUp puts these values back before each test.
std::vector<std::string> g_switches;
u32 g_frames = 0;
u32 g_skipSave = 0;
// War 13 is one past kWarLast, which makes it the value for no stored war.
S_PENDING_STORY_ENTRY g_pending{CStoryDispatchState::kPendingNone, 0, 0, 13};
bool g_chapterBytesStored = false;

class StoryStates : public FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    // A fatal assertion in the base SetUp returns from that function only, so this one has to stop
    // by itself.
    if (HasFatalFailure()) return;
    AddMinimalGameData(env.source);
    // Unlock entry 1: the chapter list 2's sequence 160.
    std::vector<u8>& unlocks = env.source.Get(7484);
    // An entry takes 16 bytes, so entry 1 starts 16 bytes in: its category is at byte 0 and its
    // sequence, a u16, at byte 2. The bytes are patched in the source file and count from the next
    // Load on.
    unlocks[CUnlockListTable::kEntryOffset + 16] = kCategory;
    PutField<u16>(unlocks, CUnlockListTable::kEntryOffset + 16 + 2, kSequence);
    (void)InitSequenceState();
    g_ProgressData.m_chapter = kStep;
    g_ProgressData.m_chapterFlags = kStoryScenesPending;
    g_switches.clear();
    g_frames = 0;
    g_skipSave = 0;
    g_pending = {CStoryDispatchState::kPendingNone, 0, 0, 13};
    g_chapterBytesStored = false;
    g_FrameServices.sequenceSetup = &setup;
    s_flowFakes.Install(&g_FlowServices);
    road.Install(&g_FlowServices);
    test::SetFlowSwitchObserver([](u32 id, u32 p1) { g_switches.push_back(std::to_string(id) + ":" + std::to_string(p1)); });
    // A state that waits ends the run after 30 frames.
    test::SetFlowFrameObserver([] {
      if (++g_frames == 30) RequestQuit();
    });
    // State 1 is the starting point: its first update hands over to 54 with g_skipSave as the
    // first parameter, which is why a skipped save shows as 54:1 in the switches.
    g_scripts[1].onUpdate = [](ScriptedState&, int update) {
      if (update == 0) ChangeFlowState(54, g_skipSave, 0, 0, 0);
    };
    // These are the ends of the three routes. Each logs its four parameters and quits on its first
    // update, so a run stops as soon as a route has been taken.
    for (u32 id : {5u, 14u, 50u}) {
      g_scripts[id].logParams = true;
      g_scripts[id].onUpdate = QuitOnUpdate(0);
    }
    // Stands in for a scene that ends at once, which returns control to 53 for its next slot.
    g_scripts[34].onUpdate = [](ScriptedState&, int) { PopFlowState(0, 0, 0, 0); };
    // The neighbours 14, 34 and 50 are replaced by scripted states, while 53 and 54 are left alone
    // here because they are the states under test.
    test::SetFlowStateCreator(14, MakeScripted<14>);
    test::SetFlowStateCreator(34, MakeScripted<34>);
    test::SetFlowStateCreator(50, MakeScripted<50>);
    // Gallery entries 10 and 11 are event-script scenes 110 and 111.
    gameData_.gallery[10] = {0, 110};
    // An entry's second number arrives as the first parameter of state 34: pushing entry 11 shows
    // as the switch 34:111.
    gameData_.gallery[11] = {0, 111};
  }
  void TearDown() override {
    test::SetFlowSwitchObserver(nullptr);
    test::SetFlowFrameObserver(nullptr);
    // The road installed into these global services is a member of the fixture and ends with it,
    // so the services are emptied first.
    g_FlowServices = {};
    g_ProgressData.m_chapter = 0;
    g_ProgressData.m_chapterFlags = 0;
    (void)InitSequenceState();
    FlowFixture::TearDown();
  }
  // Writes the record into the source file, so it takes effect with the next Load and not in
  // tables already loaded. The scenes are indexed without a check: pass at least kStorySceneCount
  // of them.
  void PutStep(u32 step, std::vector<u16> scenes, u8 kind, u16 value, u16 flags) {
    S_STORY_STEP record{};
    for (u32 k = 0; k < kStorySceneCount; ++k) record.scenes[k] = scenes[k];
    record.value = value;
    record.kind = kind;
    record.flags = flags;
    talv::fixtures::PutStoryStep(&env.source.Get(7479), step, record);
  }
  // The tables' set-up resets the campaign: the step and its pending bit
  // come after it.
  void Load(u8 chapterFlags = kStoryScenesPending) {
    ASSERT_TRUE(LoadGameDataTables());
    ASSERT_TRUE(SetupGameDataTables());
    g_ProgressData.m_chapter = kStep;
    g_ProgressData.m_chapterFlags = chapterFlags;
    (void)InitSequenceState();
  }
  // A fresh manager for the next case.
  void RestartFlow() {
    g_FlowStateManager.DestroyFlowStates();
    test::ResetFlowStateManager();
    ASSERT_TRUE(g_FlowStateManager.Init(&heap_));
    g_FlowStateManager.ResetFrameClock();
    g_switches.clear();
    // The frame count has to start over as well, or the frames of earlier cases would add up to 30
    // and cut a later run short.
    g_frames = 0;
  }
  // Runs the loop from state 1's change to 54; the switches and the log
  // (the scripted states' entries with their parameters, the road's calls).
  std::vector<std::string> RunLog() {
    // Throws away what was logged before the run, so the result holds this run's lines alone.
    TakeLog();
    EXPECT_EQ(Run(), 1u) << "the loop's status after a quit request";
    EXPECT_FALSE(g_FlowStateManager.GetQuitReason()) << g_FlowStateManager.GetQuitReason();
    // Lines are kept by prefix and in order. State 34 is not set to log its parameters, so it
    // reads Enter:34 where 14 reads Enter:14(0,0,0,0). The comparison with Enter:1 is exact and
    // drops the starting state without touching Enter:14.
    std::vector<std::string> log;
    for (const std::string& line : TakeLog())
      if (line.rfind("Enter:", 0) == 0 || line.rfind("SetupBattle", 0) == 0 || line.rfind("Select", 0) == 0 ||
          line.rfind("ResetStage", 0) == 0 || line.rfind("StageResultFlag", 0) == 0)
        if (line != "Enter:1") log.push_back(line);
    return log;
  }

  CGameDataTestEnvironment env;
  FakeSequenceSetup setup;
  FakeBattleRoad road;
};

// Runs one step per case through the whole loop. In the first, step 20 is pending, so 54 pushes
// 53, which plays entries 10 and 11 and skips 246 and 300. Back in 54 no step is due, and the
// noted chapter target turns category 2 into sequence 160 and changes to 14.
TEST_F(StoryStates, AStepWithATargetPlaysItsScenesThenRoutes) {
  struct Case {
    const char* name;
    std::vector<u16> scenes;
    u8 kind;
    u16 value, flags;
    // A chapter hands this on to 14 unchanged, while a war turns it round: 0 becomes 6 for state
    // 50, and 1 becomes 0.
    u32 skipSave;
    std::vector<std::string> switches, log;
    // Compared as a whole word, so a flag set by mistake fails the case too. Bit 40 is the one a
    // step's sequence flag asks for.
    u64 sequenceFlags;
  };
  const u16 f = kStepFlags;
  const Case cases[] = {
      {"chapter: the sequence of its unlock list, then 14",
       {10, 246, 11, 300}, eSTORY_STEP_CHAPTER, kCategory, f, 0,
       {"1:0", "54:0", "53:0", "34:110", "34:111", "14:0"},
       {"Enter:34", "Enter:34", "SetupBattle:160,0", "Enter:14(0,0,0,0)"}, 0},
      {"chapter with skip save and the sequence flag",
       kNoScenes, eSTORY_STEP_CHAPTER, kCategory, f | eSTORY_STEP_SEQUENCE_FLAG, 1,
       {"1:0", "54:1", "53:0", "14:1"}, {"SetupBattle:160,0", "Enter:14(1,0,0,0)"}, 1ull << 40},
      {"war: the stage-result state reset, the war chosen, then 50 with its save",
       {246, 246, 246, 246}, eSTORY_STEP_WAR, kWar, f, 0,
       {"1:0", "54:0", "53:0", "50:6"}, {"ResetStageResult", "SelectWar:4", "Enter:50(6,0,0,0)"}, 0},
      {"war with skip save",
       {246, 246, 246, 246}, eSTORY_STEP_WAR, kWar, f, 1,
       {"1:0", "54:1", "53:0", "50:0"}, {"ResetStageResult", "SelectWar:4", "Enter:50(0,0,0,0)"}, 0},
      {"a war past the last is none",
       {246, 246, 246, 246}, eSTORY_STEP_WAR, 13, f, 0,
       {"1:0", "54:0", "53:0", "50:6"}, {"ResetStageResult", "Enter:50(6,0,0,0)"}, 0},
      {"ending",
       {246, 246, 246, 246}, eSTORY_STEP_ENDING, 0, f, 0,
       {"1:0", "54:0", "53:0", "5:0"}, {"Enter:5(0,0,0,0)"}, 0},
      {"kind 3 with flag 4 routes as the ending",
       {246, 246, 246, 246}, 3, 0, f | eSTORY_STEP_FORCE_TARGET, 0,
       {"1:0", "54:0", "53:0", "5:0"}, {"Enter:5(0,0,0,0)"}, 0},
      {"kind 3 with flag 4 on an achievement-locked step",
       {246, 246, 246, 246}, 3, 0, f | eSTORY_STEP_FORCE_TARGET | eCHAPTER_ACHIEVEMENTS_LOCKED, 0,
       {"1:0", "54:0", "53:0", "5:2"}, {"Enter:5(2,0,0,0)"}, 0},
      {"kind 3 alone is no target: the dispatcher waits",
       {246, 246, 246, 246}, 3, 0, f, 0, {"1:0", "54:0", "53:0"}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The record has to be in the source file before Load builds the tables from it.
    PutStep(kStep, c.scenes, c.kind, c.value, c.flags);
    Load();
    g_skipSave = c.skipSave;
    EXPECT_EQ(RunLog(), c.log);
    EXPECT_EQ(g_switches, c.switches) << "53 pops back to 54, which advances again and routes";
    EXPECT_EQ(g_ProgressData.m_chapterFlags & kStoryScenesPending, 0) << "53's Leave clears the pending bit";
    EXPECT_EQ(g_SequenceState.flags, c.sequenceFlags);
    EXPECT_EQ((GetSystemFlagByte() & kSystemFlagGalleryPass) != 0, (c.flags & eSTORY_STEP_FORCE_TARGET) != 0)
        << "a forced target opens the gallery pass";
    // The bit is system data, which nothing else in this loop clears. Left set by a forced case,
    // it would fail the last one, whose kind 3 is not forced.
    SetSystemFlagBits(kSystemFlagGalleryPass, false);
    // Wars and endings do not pass through EnterChapter, so the current id says nothing about
    // them.
    if (c.kind == eSTORY_STEP_CHAPTER) {
      EXPECT_EQ(g_SequenceState.currentId, kSequence);
    }
    // A fresh manager and campaign for the next case.
    RestartFlow();
    // Dropping the tables lets the next case's Load read its own step record.
    UnloadGameDataTables();
    (void)InitSequenceState();
    g_ProgressData.m_chapterFlags = kStoryScenesPending;
  }
}

// Several steps in a row: each plays its scenes through its own visit of 53
// before the last one's target routes.
TEST_F(StoryStates, StepsInARowEachPlayTheirScenes) {
  // Without the stop flag the advance runs on from step 20 to 21. Being kind 3 and unforced, this
  // step plays its scene but notes no target.
  PutStep(kStep, {10, 246, 246, 246}, 3, 0, eCHAPTER_STEP);
  // The stop flag ends the advance here, so this step's war is the target that is left to route.
  PutStep(kStep + 1, {11, 246, 246, 246}, eSTORY_STEP_WAR, kWar, kStepFlags);
  // Step 21's condition (kind 5 of the chapter step) always holds.
  env.source.Get(7479)[CPersonTable::kChapterStepOffset + 28 * (kStep + 1) + 5] = 5;
  Load();
  EXPECT_EQ(RunLog(), (std::vector<std::string>{"Enter:34", "Enter:34", "ResetStageResult", "SelectWar:4",
                                                "Enter:50(6,0,0,0)"}));
  // 53 appears twice, one visit per step, but 54 only once: popping back resumes the dispatcher
  // without entering it again, so its fields last across both steps.
  EXPECT_EQ(g_switches, (std::vector<std::string>{"1:0", "54:0", "53:0", "34:110", "53:0", "34:111", "50:6"}));
  EXPECT_EQ(g_ProgressData.m_chapter, kStep + 1);
}

TEST_F(StoryStates, WithoutAStepThePendingEntryRoutes) {
  struct Case {
    const char* name;
    S_PENDING_STORY_ENTRY pending;
    std::vector<std::string> log;
  };
  // For kind 0 the id is an unlock value: 160 leads to category 2, which leads back to 160. Kinds
  // 1 and 2 take the war from the id, kind 3 from the last field, where 13 is past the last war
  // and leaves SelectWar out.
  const Case cases[] = {
      {"kind 0: the unlock value's chapter, its stored parameter out of range",
       {0, kSequence, 69, 13}, {"SetupBattle:160,0", "Enter:14(0,0,0,0)"}},
      {"kind 1: the war", {1, kWar, 0, 13}, {"ResetStageResult", "SelectWar:4", "Enter:50(6,0,0,0)"}},
      {"kind 2: the war chosen freely",
       {2, kWar, 0, 13}, {"ResetStageResult", "StageResultFlag:1", "SelectWar:4", "Enter:50(6,0,0,1)"}},
      {"kind 3: the stored war", {3, 0, 0, 7}, {"ResetStageResult", "SelectWar:7", "Enter:50(6,6,2,0)"}},
      {"kind 3 without a stored war", {3, 0, 0, 13}, {"ResetStageResult", "Enter:50(6,6,2,0)"}},
      {"kind 4 waits", {4, 0, 0, 13}, {}},
  };
  s_flowFakes.story.getPendingEntry = [](S_PENDING_STORY_ENTRY* entry) {
    *entry = g_pending;
    return true;
  };
  // An unforced kind 3 notes no target, and the stop flag keeps the advance at this step, so the
  // pending entry is all that can route.
  PutStep(kStep, {246, 246, 246, 246}, 3, 0, kStepFlags);
  Load();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Load sets the pending bit, so it is cleared after it; otherwise 54 would play the step first
    // and count it as played.
    g_ProgressData.m_chapterFlags = 0;  // no step pending
    g_pending = c.pending;
    EXPECT_EQ(RunLog(), c.log);
    if (c.pending.kind == 0) {
      EXPECT_EQ(g_SequenceState.currentId, kSequence);
      EXPECT_EQ(g_SequenceState.params[0], GetUnlockCharaForChapter(kCategory)) << "a stored parameter past 68";
    }
    RestartFlow();
  }
}

// A chapter battle the battle side refuses to set up is said on the error
// stream; the pre-battle road's load answers for it.
TEST_F(StoryStates, AChapterBattleTheBattleSideRefusesIsReported) {
  s_flowFakes.story.getPendingEntry = [](S_PENDING_STORY_ENTRY* entry) {
    *entry = g_pending;
    return true;
  };
  PutStep(kStep, {246, 246, 246, 246}, 3, 0, kStepFlags);
  Load();
  // Has to follow Load, which sets the bit.
  g_ProgressData.m_chapterFlags = 0;  // no step pending
  g_pending = {0, kSequence, 69, 13};
  setup.refuse = true;
  // Capturing starts before the run because the message is written while 54 routes.
  testing::internal::CaptureStderr();
  // The refusal does not stop the route: 14 is still entered, with the same parameters as after a
  // set-up that worked.
  EXPECT_EQ(RunLog(), (std::vector<std::string>{"SetupBattle:160,0", "Enter:14(0,0,0,0)"}));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("battle 160 could not be set up"), std::string::npos) << said;
}

// A chapter reached by a step compares the flag bytes stored with the
// chapter's sequence record with the step's bytes 4 and 3.
TEST_F(StoryStates, ChangedChapterBytesSetSequenceFlags41And42) {
  struct Case {
    const char* name;
    u8 first, second;
    u64 flags;
  };
  // The step's own bytes are 7 and 9, so the first case matches them and each of the others
  // differs in one byte. The first byte answers for bit 41, the second for bit 42.
  const Case cases[] = {
      {"both as stored", 7, 9, 0},
      {"the first changed", 8, 9, 1ull << 41},
      {"the second changed", 7, 10, 1ull << 42},
  };
  PutStep(kStep, {246, 246, 246, 246}, eSTORY_STEP_CHAPTER, kCategory, kStepFlags);
  std::vector<u8>& persons = env.source.Get(7479);
  // A step record takes 28 bytes, so step 20 starts 560 bytes into the chapter steps, and its
  // bytes 4 and 3 are at 564 and 563.
  persons[CPersonTable::kChapterStepOffset + 28 * kStep + 4] = 7;
  persons[CPersonTable::kChapterStepOffset + 28 * kStep + 3] = 9;
  Load();
  // Static, so that the lambda below can read it without a capture while the loop changes it from
  // case to case.
  static u8 stored[2];
  s_flowFakes.story.getStoredChapterBytes = [](i32 category, u8* first, u8* second) {
    // Another category counts as having nothing stored, so a wrong one would skip the comparison
    // and set no flag.
    if (category != static_cast<i32>(kCategory)) return false;
    *first = stored[0];
    *second = stored[1];
    return true;
  };
  static u8 kept[3];
  s_flowFakes.story.storeChapterBytes = [](i32 category, u8 first, u8 second) {
    kept[0] = static_cast<u8>(category);
    kept[1] = first;
    kept[2] = second;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stored[0] = c.first;
    stored[1] = c.second;
    // Zeroed for each case, so values kept by the one before cannot pass for a fresh store.
    kept[0] = kept[1] = kept[2] = 0;
    // The tables are loaded once for all cases, and each run's visit to 53 clears the bit, so it
    // has to be set again here.
    g_ProgressData.m_chapterFlags = kStoryScenesPending;
    (void)InitSequenceState();
    EXPECT_EQ(RunLog(), (std::vector<std::string>{"SetupBattle:160,0", "Enter:14(0,0,0,0)"}));
    EXPECT_EQ(g_SequenceState.flags, c.flags);
    EXPECT_EQ(kept[0], kCategory);
    EXPECT_EQ(kept[1], 7) << "the step's bytes are kept for the next comparison";
    EXPECT_EQ(kept[2], 9);
    RestartFlow();
  }
  s_flowFakes.story.storeChapterBytes = nullptr;
}

// The in-battle state's story-step check reads the same step: its kind,
// category and first scene from the person table's record, bytes 3 and 4
// beside them; the advance reports and the clear takes the pending bit. A
// step the table does not hold names no scene and no category.
TEST_F(StoryStates, TheInBattleHostReadsTheStepTheDispatcherReads) {
  // The first slot is 300, an empty one, and 12 follows it. The host is expected to hand over slot
  // 0 as it stands and not to look for the first scene that can be played.
  PutStep(kStep, {300, 12, 246, 246}, eSTORY_STEP_WAR, kWar, kStepFlags);
  std::vector<u8>& persons = env.source.Get(7479);
  persons[CPersonTable::kChapterStepOffset + 28 * kStep + 4] = 7;
  persons[CPersonTable::kChapterStepOffset + 28 * kStep + 3] = 9;
  Load();
  IInBattleHost* host = &CBattleSession::Program();
  const SBattleStoryStep step = host->CurrentStoryStep();
  EXPECT_EQ(step.kind, eSTORY_STEP_WAR);
  EXPECT_EQ(step.value, kWar);
  EXPECT_EQ(step.firstScene, 300u);
  // The names run against the byte order: flags2 is byte 3 and flags is byte 4. The different
  // values 9 and 7 would show a swap.
  EXPECT_EQ(step.flags2, 9);
  EXPECT_EQ(step.flags, 7) << "byte 4, the step's time of day";
  EXPECT_EQ(host->UnlockValueForChapter(static_cast<i32>(kCategory)), kSequence);
  EXPECT_EQ(host->UnlockValueForChapter(-1), kScenarioNone) << "a battle outside every list";

  // The order matters: the bit set by Load makes the advance report the step, and only after the
  // clear does the step's stop flag decide, giving false.
  EXPECT_TRUE(host->AdvanceStoryStep()) << "the pending bit";
  host->ClearPendingStoryScenes();
  EXPECT_EQ(g_ProgressData.m_chapterFlags & kStoryScenesPending, 0);
  EXPECT_FALSE(host->AdvanceStoryStep()) << "the step stops the advance";

  // The kind of a missing step reads as a chapter, the same as a real one, so the value 0xFFFF and
  // the empty scene are what mark the miss.
  g_ProgressData.m_chapter = 500;
  const SBattleStoryStep none = host->CurrentStoryStep();
  EXPECT_EQ(none.firstScene, kStorySceneNone);
  EXPECT_EQ(none.value, 0xFFFF);
  EXPECT_EQ(none.kind, eSTORY_STEP_CHAPTER);
}

// Needs no loop or fixture, since Enter and Leave touch just the member and the global flags.
// Starting from 0xFF shows that the other seven bits stay: 0xFF without bit 0 is 0xFE.
TEST(StoryScenes, LeaveClearsOnlyThePendingBit) {
  g_ProgressData.m_chapterFlags = 0xFF;
  CStoryScenesState state;
  ASSERT_TRUE(state.Enter(0, 0, 0, 0));
  EXPECT_EQ(state.GetNextEntry(), 0);
  state.Leave();
  EXPECT_EQ(g_ProgressData.m_chapterFlags, 0xFE);
  // The flags are global and no fixture puts them back here, so the test does it for those that
  // follow.
  g_ProgressData.m_chapterFlags = 0;
}

}  // namespace
}  // namespace story_test
}  // namespace flowtest
