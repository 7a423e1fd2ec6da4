// Flow states 50, 32 and 72 on the game loop: the battle-entry driver's
// auto-save, pre-battle event and sequence and the route of each sequence
// result; the war entry's stage-result event and field load by game mode;
// the fade return's prepared pop.
#include "game/session/states/battle_entry_states.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/session/sequence_queue.h"
#include "game/session/states/battle_road_test_support.h"
#include "game/data/campaign_data.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_flags.h"
#include "game/data/war_records.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/session/flow_role_fakes.h"

using test::s_flowFakes;

namespace flowtest {
namespace battle_entry_test {
namespace {

// The one war SetUp gives list entries to. It is also the first half of the "4:6" that the
// introduction checks expect.
constexpr u32 kWar = 4;
// Serves twice: as the battle the war entry passes to state 33, seen as "Enter:33(0,77,0,0)", and
// as a current sequence that names a battle, which lets result 5 reach state 14.
constexpr u32 kScenario = 77;

// Frames counted in the current run. SetUp and Restart set it back to 0; the observer quits on
// exactly 30, so a count carried past 30 would leave a waiting state running.
u32 g_frames = 0;
// The fakes and scripts capture nothing, so what a case varies is kept in globals that they read
// when called.
u32 g_sequenceResult = 0;
u32 g_gameMode = 0;
bool g_stageResultEvent = false;
bool g_selectionRefused = false;

// The battle side's set-up, refused on demand.
class RefusingSequenceSetup final : public ISequenceSetup {
 public:
  bool refuse = false;
  bool RecordHoldsSequence(i32, u32) override { return true; }
  // A false return makes ResetResultRecordsAndApply fail, which sends the driver back to the
  // sequence or to the title.
  bool SetupBattleState(u32, u32, u8*, u32, u32, u32, u32, u32) override { return !refuse; }
  void SetProgressGlobals(u8, u32, u16) override {}
  void StoreSequenceRecord(i32, u8, u32) override {}
  void StoreSequenceRecordId(i32, u32) override {}
};
// The four parameters of state 50's Enter, in order: phase, sequence mode, list option, skip
// events.
u32 g_start[4] = {};

// One "war:event" string for each SetWarIntroduction call, in call order.
std::vector<std::string> g_introductions;

class BattleEntryStates : public FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    // A fatal assertion leaves only the function it is in, so a failed base set-up has to be
    // caught here before its results are used.
    if (HasFatalFailure()) return;
    AddMinimalGameData(env.source);
    // War 4's list: entries 7-10 (all list roots of chapter list 4).
    std::vector<u8>& wars = env.source.Get(g_WarTable.GetFileId());
    // Introduction events of entries 7, 8, 9 and 10 in that order. 49 is one past
    // kLastIntroductionEvent, so entry 8 can never qualify.
    const u16 events[] = {3, 49, 5, 6};
    for (u32 k = 0; k < 4; ++k) {
      // War records are 112 bytes apart, so k = 3 writes entry 10 at 1120 bytes past kWarOffset.
      const u32 at = CWarTable::kWarOffset + 112 * (7 + k);
      PutField<u16>(wars, at + 0, kWar);
      PutField<u16>(wars, at + 2, static_cast<u16>(10 + k));
      PutField<u16>(wars, at + 90, events[k]);
      PutField<u16>(wars, at + 108, 0x8000);
    }
    // The bytes above have to be patched before this load, since the tables are built from them.
    ASSERT_TRUE(LoadGameDataTables());
    ASSERT_TRUE(SetupGameDataTables());
    // Copied after the tables are set up and before the edits below, so TearDown puts back the
    // state without this fixture's entries and flags.
    savedWars = g_WarRecordData;
    savedFlags = g_GameFlags;
    // Entry 7 is won; 8's event is past 48; 9's event was seen; 10 qualifies.
    for (u32 entry = 7; entry <= 10; ++entry) g_WarRecordData.m_wars[entry].state = eWAR_AVAILABLE;
    // Has to follow the loop that marks all four entries available. The driver takes only
    // eWAR_AVAILABLE, so a won entry is passed over.
    g_WarRecordData.m_wars[7].state = eWAR_WON;
    // Sets flag 258 + 5 = 263, which rules out entry 9 and leaves entry 10 with event 6 as the
    // first match.
    g_GameFlags.SetFlag(story::kEventSeenFlagBase + 5, 1);
    (void)InitSequenceState();
    g_frames = 0;
    g_introductions.clear();
    road.selectedWar = kWar;
    road.dataReady = true;
    s_flowFakes.Install(&g_FlowServices);
    road.Install(&g_FlowServices);
    // The driver asks for state 32 before it commits, yet the log shows the commit first:
    // ChangeFlowState only files a request, and the new state is entered later.
    s_flowFakes.story.commitWarEntry = [] { Log("CommitWarEntry"); };
    s_flowFakes.story.commitBattleEntry = [] { Log("CommitBattleEntry"); };
    s_flowFakes.story.applyStoredSelection = [] {
      Log("ApplyStoredSelection");
      return !g_selectionRefused;
    };
    s_flowFakes.battleData.createCaptureSurface = [] { Log("CreateCaptureSurface"); };
    s_flowFakes.story.setWarIntroduction = [](u32 war, u32 event) {
      g_introductions.push_back(std::to_string(war) + ":" + std::to_string(event));
    };
    s_flowFakes.battleData.battleGameMode = [] { return g_gameMode; };
    s_flowFakes.battleData.battleScenario = [] { return kScenario; };
    s_flowFakes.story.hasStageResultEvent = [] { return g_stageResultEvent; };
    // A state that waits ends the run after 30 frames.
    test::SetFlowFrameObserver([] {
      // Testing for equality asks for the quit once per run, not on every frame after the 30th.
      if (++g_frames == 30) RequestQuit();
    });
    // State 1 is where the loop starts. It hands over on its first update only.
    g_scripts[1].onUpdate = [](ScriptedState&, int update) {
      if (update == 0) ChangeFlowState(50, g_start[0], g_start[1], g_start[2], g_start[3]);
    };
    // Both pop with 0, which is also kPhaseEvent. The driver ignores it because it set
    // m_resumePhase before they ran: after 71 it goes on to the event, after 33 to the sequence.
    // Using the 0 after 33 would play entry 10's event again, as its seen flag is still clear.
    for (u32 id : {33u, 71u}) {
      g_scripts[id].logParams = true;
      g_scripts[id].onUpdate = [](ScriptedState&, int) { PopFlowState(0, 0, 0, 0); };
    }
    g_scripts[51].logParams = true;
    // Here the popped value does count: m_resumePhase is kResumeNone, so Resume takes the result
    // as the next phase.
    g_scripts[51].onUpdate = [](ScriptedState&, int) { PopFlowState(g_sequenceResult, 0, 0, 0); };
    // These are the ends of the driver's routes. Each quits on its first update, so its entry is
    // the last line of a run's log.
    for (u32 id : {6u, 14u, 32u, 39u}) {
      g_scripts[id].logParams = true;
      g_scripts[id].onUpdate = QuitOnUpdate(0);
    }
    // State 50 is left out, so the driver under test is the real one.
    for (u32 id : {6u, 14u, 32u, 33u, 39u, 51u, 71u}) test::SetFlowStateCreator(id, CreatorOf(id));
  }
  void TearDown() override {
    test::SetFlowFrameObserver(nullptr);
    g_FlowServices = {};
    // One test points this at a local object, so the pointer must not be carried into the next
    // test.
    g_FrameServices.sequenceSetup = nullptr;
    g_selectionRefused = false;
    g_WarRecordData = savedWars;
    g_GameFlags = savedFlags;
    (void)InitSequenceState();
    FlowFixture::TearDown();
  }
  // MakeScripted needs its id at compile time, hence the switch. An id added to the lists in SetUp
  // without a case here would get state 71's script.
  static FlowStateCreator CreatorOf(u32 id) {
    switch (id) {
      case 6: return MakeScripted<6>;
      case 14: return MakeScripted<14>;
      case 32: return MakeScripted<32>;
      case 33: return MakeScripted<33>;
      case 39: return MakeScripted<39>;
      case 51: return MakeScripted<51>;
      default: return MakeScripted<71>;
    }
  }
  // Runs the loop from state 1's change; the scripted states' entries with
  // their parameters and the calls the states made.
  std::vector<std::string> RunLog() {
    // The result is dropped so that lines logged before this run do not mix with its own.
    TakeLog();
    EXPECT_EQ(Run(), 1u) << "the loop's status after a quit request";
    EXPECT_FALSE(g_FlowStateManager.GetQuitReason()) << g_FlowStateManager.GetQuitReason();
    std::vector<std::string> log;
    for (const std::string& line : TakeLog()) {
      // Only the service calls and the state entries are kept. State 1 logs no parameters, so its
      // entry is the bare "Enter:1" and the exact comparison does not drop 14.
      const bool call = line == "CommitWarEntry" || line == "CommitBattleEntry" || line == "ApplyStoredSelection" ||
                        line == "CreateCaptureSurface";
      if (call || (line.rfind("Enter:", 0) == 0 && line != "Enter:1")) log.push_back(line);
    }
    return log;
  }
  // A run ends with a quit, so the manager is rebuilt before the next case. Scripts, fakes, war
  // records and game flags keep their values.
  void Restart() {
    g_FlowStateManager.DestroyFlowStates();
    test::ResetFlowStateManager();
    ASSERT_TRUE(g_FlowStateManager.Init(&heap_));
    g_FlowStateManager.ResetFrameClock();
    g_frames = 0;
    g_introductions.clear();
  }

  CGameDataTestEnvironment env;
  FakeBattleRoad road;
  CWarRecordData savedWars{};
  CGameFlags savedFlags{};
};

TEST_F(BattleEntryStates, TheDriverSavesPlaysTheWarsEventRunsTheSequenceAndRoutesItsResult) {
  struct Case {
    const char* name;
    u32 start[4];  // 50's Enter
    bool dataReady;
    u32 result;  // 51's
    std::vector<std::string> log;
  };
  // The first case in steps: phase 6 pushes 71 with the auto-save request 3, phase 0 finds entry
  // 10 and pushes 33 with mode 10 and entry 10, phase 1 pushes 51 with mode 1 and list option 2,
  // and result 2 commits and opens 32. The skip flag drops only the event, not the save, and is
  // passed on as 51's third parameter.
  const Case cases[] = {
      {"result 2: the war entry committed, then 32", {6, 1, 2, 0}, true, 2,
       {"CreateCaptureSurface", "Enter:71(3,0,0,0)", "Enter:33(10,10,0,0)", "Enter:51(1,2,0,0)", "CommitWarEntry",
        "Enter:32(0,0,0,0)"}},
      {"no save without ready data; result 3: the stored selection, then 32", {6, 0, 0, 0}, false, 3,
       {"CreateCaptureSurface", "Enter:33(10,10,0,0)", "Enter:51(0,0,0,0)", "ApplyStoredSelection",
        "Enter:32(0,0,0,0)"}},
      {"result 4: the title", {0, 6, 2, 0}, true, 4,
       {"CreateCaptureSurface", "Enter:33(10,10,0,0)", "Enter:51(6,2,0,0)", "Enter:6(0,0,0,0)"}},
      {"events skipped; result 5: the battle entry committed, then 14", {6, 1, 0, 1}, true, 5,
       {"CreateCaptureSurface", "Enter:71(3,0,0,0)", "Enter:51(1,0,1,0)", "CommitBattleEntry", "Enter:14(0,0,0,0)"}},
      {"entered at the sequence", {1, 1, 0, 0}, true, 4,
       {"CreateCaptureSurface", "Enter:51(1,0,0,0)", "Enter:6(0,0,0,0)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (u32 k = 0; k < 4; ++k) g_start[k] = c.start[k];
    road.dataReady = c.dataReady;
    g_sequenceResult = c.result;
    // A mark to be wiped: only the battle phase calls ResetResultRecordsAndApply, so after any
    // other result the 1 must still be there.
    g_SequenceState.results[0].type = 1;
    g_SequenceState.currentId = kScenario;  // the chapter's battle
    EXPECT_EQ(RunLog(), c.log);
    // The event is expected unless the driver starts at the sequence phase or is told to skip
    // events. Missing ready data stops only the save.
    const bool eventPlayed = c.start[0] != 1 && !c.start[3];
    EXPECT_EQ(g_introductions, eventPlayed ? std::vector<std::string>{"4:6"} : std::vector<std::string>{})
        << "entry 10's event waits for the battle-entry sequence";
    EXPECT_EQ(g_SequenceState.results[0].type, c.result == 5 ? kSequenceTypeNone : 1u)
        << "the battle entry resets the result records";
    Restart();
  }
}

// A stored selection the battle side refuses is said; the war entry opens.
TEST_F(BattleEntryStates, AStoredSelectionTheBattleSideRefusesIsReportedAndTheWarEntryOpens) {
  // Starting at phase 1 bypasses the save and the event, leaving only the sequence and its result.
  g_start[0] = 1;
  g_start[1] = 1;
  g_start[2] = g_start[3] = 0;
  g_sequenceResult = 3;
  g_selectionRefused = true;
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunLog(), (std::vector<std::string>{"CreateCaptureSurface", "Enter:51(1,0,0,0)", "ApplyStoredSelection",
                                                "Enter:32(0,0,0,0)"}));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("the stored selection's battle could not be set up"), std::string::npos) << said;
}

// Leaving the war map by its first choice or by cancel while the current
// sequence names no battle (a fresh campaign, or a save made before any
// chapter battle): never the pre-battle road, whose load would fail and end
// the game. With the war map the sequence runs again; without it (it would
// leave at once again) the title. A battle the leaving committed is taken,
// unless the battle side refuses to set it up: then as without a battle.
TEST_F(BattleEntryStates, ResultFiveWithoutABattleGoesBackToTheWarMapOrTheTitle) {
  struct Case {
    const char* name;
    bool warMap;
    // The driver commits first and reads currentId afterwards, so a run that starts without a
    // battle can still gain one here.
    u32 committed;  // the sequence the commit leaves current
    bool refused;   // by the battle side's set-up
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"the war map again, then the title by its result", true, kScenarioNone, false,
       {"CreateCaptureSurface", "Enter:51(1,0,0,0)", "CommitBattleEntry", "Enter:51(1,0,0,0)", "Enter:6(0,0,0,0)"}},
      {"no war map: the title", false, kScenarioNone, false,
       {"CreateCaptureSurface", "Enter:51(1,0,0,0)", "CommitBattleEntry", "Enter:6(0,0,0,0)"}},
      {"an unlock entry chosen on the way out: its battle", true, kScenario, false,
       {"CreateCaptureSurface", "Enter:51(1,0,0,0)", "CommitBattleEntry", "Enter:14(0,0,0,0)"}},
      {"its battle refused: the war map again", true, kScenario, true,
       {"CreateCaptureSurface", "Enter:51(1,0,0,0)", "CommitBattleEntry", "Enter:51(1,0,0,0)", "Enter:6(0,0,0,0)"}},
      {"its battle refused, no war map: the title", false, kScenario, true,
       {"CreateCaptureSurface", "Enter:51(1,0,0,0)", "CommitBattleEntry", "Enter:6(0,0,0,0)"}},
  };
  RefusingSequenceSetup setup;
  g_FrameServices.sequenceSetup = &setup;
  // Static, so that the lambdas below can use them without a capture. Both are set again for each
  // case.
  static u32 visits = 0;
  static u32 committed = 0;
  g_start[0] = 1;
  g_start[1] = 1;
  g_start[2] = g_start[3] = 0;
  // The first visit leaves by result 5, the next by 4 (the title).
  g_scripts[51].onUpdate = [](ScriptedState&, int) { PopFlowState(visits++ == 0 ? 5 : 4, 0, 0, 0); };
  // Replaces the fixture's hook, which only logs, so that the commit also decides the current
  // sequence.
  s_flowFakes.story.commitBattleEntry = [] {
    Log("CommitBattleEntry");
    g_SequenceState.currentId = committed;
  };
  // Only its presence is read by the driver.
  alignas(IBattleEntryHost*) static u8 host[sizeof(void*)];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    visits = 0;
    committed = c.committed;
    // Each case starts without a battle; only the commit can supply one.
    g_SequenceState.currentId = kScenarioNone;
    g_SequenceState.results[0].type = 1;
    // With a host the driver returns to the sequence phase, giving a second "Enter:51"; with null
    // it goes to the title.
    g_FlowServices.battleEntry = c.warMap ? reinterpret_cast<IBattleEntryHost*>(host) : nullptr;
    setup.refuse = c.refused;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunLog(), c.log);
    const std::string said = testing::internal::GetCapturedStderr();
    // The message belongs to a refused set-up. A sequence that names no battle is turned back
    // silently.
    EXPECT_EQ(said.find("could not be set up") != std::string::npos, c.refused) << said;
    // The refused cases expect the wiped type too: the records are reset even when the set-up then
    // fails.
    EXPECT_EQ(g_SequenceState.results[0].type, c.committed == kScenario ? kSequenceTypeNone : 1u)
        << "only a battle applies the current sequence";
    Restart();
  }
}

TEST_F(BattleEntryStates, WithoutAQualifyingEntryOrWarTheDriverGoesToTheSequence) {
  struct Case {
    const char* name;
    u32 war;
    u32 seenEvent;  // set as seen too
  };
  // Event 6 belongs to entry 10, the only one SetUp leaves open, so marking it seen exhausts war
  // 4. The other two cases leave the flags alone and change the war.
  const Case cases[] = {
      {"every entry seen, won or past 48", kWar, 6},
      {"no war chosen", 13, 0},
      {"a war without entries", 5, 0},
  };
  // Starts at phase 0, unlike a start at phase 1, so the search for an entry does run and has to
  // come back empty.
  g_scripts[1].onUpdate = [](ScriptedState&, int update) {
    if (update == 0) ChangeFlowState(50, 0, 1, 0, 0);
  };
  g_sequenceResult = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    road.selectedWar = c.war;
    // Restart does not clear this flag. The later cases use other wars, and TearDown restores the
    // flags.
    if (c.seenEvent) g_GameFlags.SetFlag(story::kEventSeenFlagBase + c.seenEvent, 1);
    EXPECT_EQ(RunLog(), (std::vector<std::string>{"CreateCaptureSurface", "Enter:51(1,0,0,0)", "Enter:6(0,0,0,0)"}));
    EXPECT_TRUE(g_introductions.empty());
    Restart();
  }
}

TEST_F(BattleEntryStates, TheWarEntryPlaysTheStageResultEventOnceThenLoadsTheField) {
  struct Case {
    const char* name;
    u32 mode;
    bool event;
    std::vector<std::string> log;  // empty: 32 stays
  };
  // Modes 1 and 2 play the event through 33 with scenario 77 and then load the field with menu 40.
  // Mode 3 goes straight to menu 42 even with an event pending. Mode 0 requests nothing, so the
  // frame limit ends that run with an empty log.
  const Case cases[] = {
      {"mode 1 with an event", 1, true, {"Enter:33(0,77,0,0)", "Enter:39(40,0,0,0)"}},
      {"mode 2 with an event", 2, true, {"Enter:33(0,77,0,0)", "Enter:39(40,0,0,0)"}},
      {"mode 1 without", 1, false, {"Enter:39(40,0,0,0)"}},
      {"mode 3: no event", 3, true, {"Enter:39(42,0,0,0)"}},
      {"mode 0 stays", 0, true, {}},
  };
  // Clears the scripted creator that SetUp installed for this id.
  test::SetFlowStateCreator(32, nullptr);  // the real war entry
  g_scripts[1].onUpdate = [](ScriptedState&, int update) {
    if (update == 0) ChangeFlowState(32, 0, 0, 0, 0);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_gameMode = c.mode;
    g_stageResultEvent = c.event;
    EXPECT_EQ(RunLog(), c.log);
    Restart();
  }
}

TEST_F(BattleEntryStates, TheFadeReturnPreparesAPopThatOthersApply) {
  const CScreenFade savedFade = g_ScreenFade;
  // The state is driven by hand here, with no loop to apply its requests, so the prepared pop can
  // be looked at between updates.
  test::SetFlowStackDepth(1);
  CFadeReturnState state;
  ASSERT_TRUE(state.Load(0, 0, 0, 0));
  ASSERT_TRUE(state.Enter(0, 0, 0, 0));
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingIn);
  // Several updates show that the state goes on preparing the pop and restarting the fade without
  // ever applying the request itself.
  for (int frame = 0; frame < 3; ++frame) {
    state.Update(1.0f);
    EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingOut) << "a fade-out restarts every frame";
    EXPECT_EQ(g_FlowStateManager.GetPreparedKind(), static_cast<u32>(eFLOW_POP)) << "prepared";
    EXPECT_EQ(g_FlowStateManager.GetRequestKind(), static_cast<u32>(eFLOW_NONE)) << "and not applied";
  }
  // Turns the prepared pop into the actual request, the step the state leaves to others.
  ApplyFlowStateRequest();
  EXPECT_EQ(g_FlowStateManager.GetRequestKind(), static_cast<u32>(eFLOW_POP)) << "applied by another";
  // The hand-driven stack and the fade go back for the tests after this one.
  g_FlowStateManager.DestroyFlowStates();
  test::ResetFlowStateManager();
  ASSERT_TRUE(g_FlowStateManager.Init(&heap_));
  g_ScreenFade = savedFade;
}

}  // namespace
}  // namespace battle_entry_test
}  // namespace flowtest
