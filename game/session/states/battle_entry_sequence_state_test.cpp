// Flow states 51 and 52 on the game loop with a fake war map and pages: the
// start step, the step machine, the way out and its results, the tint, the
// music, the introduction's preload and the teardown.
#include "game/session/states/battle_entry_sequence_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "game/session/flow_services.h"
#include "game/session/flow_test_support.h"
#include "game/session/sequence_queue.h"
#include "game/session/states/battle_entry_host.h"
#include "game/data/game_flags.h"
#include "game/data/war_records.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/session/flow_role_fakes.h"

using test::s_flowFakes;

namespace flowtest {
namespace battle_entry_sequence_test {
namespace {

using Seq = CBattleEntrySequenceState;
using Host = IBattleEntryHost;

// SetUp selects this war and the fake's GetCurrentWar answers with it. As a record number it also
// gives entry 23 through GetWarRecordEntry, so the logs can tell a record from its entry.
constexpr u32 kWar = 3;

// A war map whose answers a test sets before the run: plain fields for lasting conditions, queues
// for answers taken one call at a time. The calls that matter for order or arguments go to the
// shared log, and the frequent ones are counted in fields instead.
class FakeEntryHost final : public IBattleEntryHost {
 public:
  u32 GetBattleEntryFlags() override { return flags; }
  void SetBattleEntryFlags(u32 bits) override { flags = bits; }
  void SetWarEntryStatus(u32 status) override { warEntryStatus = status; }
  void ResetPlayMode() override {}
  bool IsStoryStepMusicFlag() override { return storyMusicFlag; }
  // One bit stands for one record, so 0b1100 means records 2 and 3. The shift needs a record below
  // 32, which matches kWarRecordCount.
  bool IsWarRecordUnlocked(u32 record) override { return unlocked & (1u << record); }
  bool IsWarRecordAnnounced(u32 record) override { return announced & (1u << record); }
  void SetWarRecordAnnounced(u32 record) override { announced |= 1u << record; }
  // The offset keeps entry and record numbers apart: record 3 gives 23, so a log line with 3 where
  // an entry belongs would fail the test.
  u32 GetWarRecordEntry(u32 record) override { return 20 + record; }
  void CopyUnlockedToSeen() override { seen = unlocked; }
  bool LoadEntryScreen(u32 war, bool) override {
    Log("HostLoad:" + std::to_string(war));
    return loadResult;
  }
  bool EnterEntryScreen(bool) override { return enterResult; }
  void LeaveEntryScreen() override { Log("HostLeave"); }
  bool HasMapRenderer() override { return hasRenderer; }
  void UpdateMap(f32) override {}
  void DrawMap() override {}
  // Counts its own calls. With arriveAfter at 3 the first two calls answer false and the third
  // true, and it stays true from then on, because the count is not taken back.
  bool TakeCameraArrived() override { return ++cameraFrames >= arriveAfter; }
  bool IsSceneReady() override { return true; }
  bool IsFrameReady() override { return true; }
  bool IsCameraMoving() override { return false; }
  void MoveCamera(u32 move) override { Log("MoveCamera:" + std::to_string(move)); }
  void ResetCamera() override {}
  void SetCaptureTint(u8 brightness, u8 alpha, f32) override {
    // The post-increment lets just the first call store firstAlpha, while the minimum and maximum
    // below follow every call.
    if (tints++ == 0) firstAlpha = alpha;
    minAlpha = std::min(minAlpha, alpha);
    maxBrightness = std::max(maxBrightness, brightness);
  }
  bool CaptureFrame() override {
    ++captures;
    return true;
  }
  void ReleaseCapture() override {}
  void AdvanceCaptureFade(f32 seconds) override { fadeSeconds += seconds; }
  void StartCaptureFade(f32 seconds) override { Log("CaptureFade:" + std::to_string(seconds)); }
  void DrawCaptureFade() override { ++fadeDraws; }
  void UpdateIcons(f32) override {}
  void RebuildIcons(bool, bool) override {}
  void FocusEntry(u32 entry) override { Log("FocusEntry:" + std::to_string(entry)); }
  void FocusCurrentRow() override { Log("FocusRow"); }
  void ListWar(u32 war, u32 mode, bool) override {
    Log("ListWar:" + std::to_string(war) + "," + std::to_string(mode));
  }
  void OpenLayout() override {}
  void CloseLayout() override {}
  bool IsLayoutHidden() override { return true; }
  // With nothing queued the layout has the focus, so the guide stays hidden in tests that do not
  // script this flag.
  bool IsLayoutFocused() override { return Take(focused, true); }
  bool IsLayoutIdleOnBattleList() override { return true; }
  void ShowNotice(u32 entry) override { Log("Notice:" + std::to_string(entry)); }
  bool IsEntryNoticeDone() override { return true; }
  SLayoutStep StepLayout(f32) override {
    // Counts layout steps made while prompt answers are still queued. A sequence that waits for
    // its prompt leaves this at 0.
    if (!prompt.empty()) ++stepsWhilePrompt;
    return Take(layout, SLayoutStep{});
  }
  u32 GetCurrentRowEntry() override { return kNone; }
  void OpenCharacterPage(u32 choice, bool party) override {
    Log("CharaPage:" + std::to_string(choice) + (party ? ",party" : ""));
  }
  // The braces make the fallback a u32, so that both arguments of Take give the same T.
  u32 StepCharacterPage(f32) override { return Take(chara, u32{kNoResult}); }
  void OpenWarList() override {}
  u32 StepWarList(f32) override { return Take(warList, u32{kNoResult}); }
  u32 GetCurrentWar() override { return kWar; }
  bool StepPrompt(f32) override { return Take(prompt, false); }
  void StepMenus(f32) override {}
  bool StepHelp(f32) override { return false; }
  void ShowInHelp() override { Log("InHelp"); }
  bool IsCancelPressed() override { return Take(cancel, false); }
  void DrawEntryBoxes(u32) override { ++boxDraws; }
  void CloseMapItemSet() override { Log("CloseMapItemSet"); }
  void DrawMapOverlays(u32 layer) override { itemSetLayer = layer; }
  void DrawEntry2D(u32 step, bool guideHidden) override {
    // Counts in the battle list step alone, so draws in other steps cannot disturb the exact count
    // a test expects.
    if (step == static_cast<u32>(Seq::kStepBattleSelect) && !guideHidden) ++guideShownDraws;
  }

  // Hands out one queued answer per call, then the fallback for as long as the queue is empty.
  // With a layout queue of one Cancelled, the first StepLayout cancels and later ones report
  // nothing.
  template <class T>
  static T Take(std::deque<T>& q, T none) {
    if (q.empty()) return none;
    T v = q.front();
    q.pop_front();
    return v;
  }

  u32 flags = 0;
  bool storyMusicFlag = false;
  u32 warEntryStatus = 0;
  u32 unlocked = 0, announced = 0, seen = 0;
  bool loadResult = true, enterResult = true, hasRenderer = true;
  // MAP_IN asks for the camera's arrival frame by frame. A larger arriveAfter keeps the sequence
  // in that step longer.
  int arriveAfter = 3, cameraFrames = 0;
  std::deque<SLayoutStep> layout;
  std::deque<u32> chara, warList;
  std::deque<bool> cancel;
  std::deque<bool> prompt;  // the prompt box's answers to StepPrompt, one a frame
  int stepsWhilePrompt = 0, boxDraws = 0;
  // The minimum starts at the top of the range and the maximum at the bottom, so the first tint
  // replaces both.
  u8 firstAlpha = 0, minAlpha = 255, maxBrightness = 0;
  int tints = 0, captures = 0;
  std::deque<bool> focused;  // the layout's focus flag, one a frame in BATTLE_SELECT
  f32 fadeSeconds = 0.0f;
  int fadeDraws = 0, guideShownDraws = 0;
  u32 itemSetLayer = 0;
};

FakeEntryHost* g_host = nullptr;
// The step names in the order seen, without repeats in a row. A step that is visited again later
// appears again.
std::vector<std::string> g_steps;
std::vector<u32> g_result;
// The mode and list option that state 1 hands to state 51. A test changes them after SetUp and
// before the run.
u32 g_start[2] = {};
bool g_scriptRuns = false;
// Counts the script's running frames from SetUp on; it is not reset between two scripts of one
// run.
int g_scriptFrames = 0;
bool g_captureValid = false;
bool g_pulseSeen = false;
bool g_quiet = false;
u32 g_frames = 0;

// Puts a scripted state 1 at the bottom of the flow stack, which pushes state 51 and quits when it
// is resumed. The global war records, flags and services are replaced for each run and given back
// in TearDown, so a test may call TearDown and SetUp itself to start afresh.
class SequenceStates : public FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    // A fatal failure in the base SetUp returns from that function only, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    // Copied before anything below changes them; TearDown writes these copies back.
    savedWars = g_WarRecordData;
    savedFlags = g_GameFlags;
    (void)InitSequenceState();
    // No war has an introduction pending by default. A test that wants one sets its own war's
    // cursor, and the others cannot add an INTRODUCTION step by chance.
    for (S_CHAPTER_LIST_CURSOR& c : g_WarRecordData.m_cursors) {
      c.introductionEvent = kNoIntroductionEvent;
      c.currentWar = 255;
    }
    // A new value rather than the old object: tests with a table call SetUp several times on one
    // fixture, where the member initializers do not run again and used queues and counts would
    // remain.
    host = FakeEntryHost();
    g_host = &host;
    g_steps.clear();
    g_result.clear();
    // Mode 6 goes from MAP_IN straight to the battle list, without the IN or WAR_NAME step that
    // modes 0 and 1 pass through.
    g_start[0] = 6;
    g_start[1] = 0;
    g_scriptRuns = false;
    g_scriptFrames = 0;
    g_captureValid = false;
    g_pulseSeen = false;
    g_quiet = false;
    g_frames = 0;
    road.selectedWar = kWar;
    // Clearing has to come first, then the common fakes, then this fixture's own. In another order
    // the later assignment would wipe or replace the fakes the sequence is meant to meet.
    g_FlowServices = {};
    s_flowFakes.Install(&g_FlowServices);
    g_FlowServices.battleEntry = &host;
    g_FlowServices.battleRoad = &road;
    g_FlowServices.loadScreen = &road;
    g_FlowServices.battleMusic = &road;
    g_FlowServices.progress = &road;
    s_flowFakes.sound.playBgm = [](u32 track) { Log("PlayBgm:" + std::to_string(track)); };
    s_flowFakes.sound.stopBgm = [](u32 frames) { Log("StopBgm:" + std::to_string(frames)); };
    s_flowFakes.sound.playSe = [](u32 id) { Log("PlaySe:" + std::to_string(id)); };
    // Reads the global on each call, so a test can still change the answer after SetUp.
    s_flowFakes.battleData.isCaptureValid = [] { return g_captureValid; };
    g_FlowServices.sceneScripts = &s_flowFakes.sceneScripts;
    // Call 3 answers whether the script is still running: true three times, then false on the
    // fourth, as the count reaches 4. Without g_scriptRuns it answers false at once and counts
    // nothing. Calls 3 and 4 are kept out of the log; the other calls are logged with their script
    // and succeed.
    s_flowFakes.sceneScripts.runSceneScriptStep = [](u32 call, u32 script, f32) {
      if (call != 3 && call != 4) Log("Script:" + std::to_string(call) + "," + std::to_string(script));
      if (call == 3) return g_scriptRuns && ++g_scriptFrames < 4;
      return true;
    };
    test::SetFlowStateCreator(51, NewFlowState<CBattleEntrySequenceState>);
    test::SetFlowStateCreator(52, NewFlowState<CScriptPreloadState>);
    // Pushes on the first update only. Later updates of state 1 must not start a second sequence.
    g_scripts[1].onUpdate = [](ScriptedState&, int update) {
      if (update == 0) PushFlowState(51, g_start[0], g_start[1], 0, 0);
    };
    g_scripts[1].onResume = [] { RequestQuit(); };
    g_scripts[1].logParams = true;
    // The step names the sequence passes through, and a hang guard; the
    // clock moves a 60th of a second a frame.
    test::SetFlowFrameObserver([] {
      plat::test::AdvanceClock(16667);
      // The cast below holds only for state 51, so the id is checked first. While state 52 lies on
      // top nothing is recorded, and coming back to the same step adds no second name.
      if (g_FlowStateManager.GetCurrentId() == 51) {
        auto* seq = static_cast<Seq*>(g_FlowStateManager.GetCurrentState());
        const std::string name = Seq::StepName(seq->GetCurrentStep());
        if (!name.empty() && (g_steps.empty() || g_steps.back() != name)) g_steps.push_back(name);
        if (g_BlinkPulse.running) g_pulseSeen = true;
      }
      // Frames spent waiting for the loader thread do not count: how many
      // pass depends on the machine.
      if (!g_FlowStateManager.IsLoading() && ++g_frames == 600) RequestQuit();
    });
  }
  void TearDown() override {
    // The observer goes first, so it cannot run during the rest of the teardown. The base TearDown
    // comes last, after the globals have their old values again.
    test::SetFlowFrameObserver(nullptr);
    g_FlowServices = {};
    g_WarRecordData = savedWars;
    g_GameFlags = savedFlags;
    (void)InitSequenceState();
    g_host = nullptr;
    FlowFixture::TearDown();
  }
  // Runs until 51 pops back to state 1; the result it popped with.
  u32 RunToResult() {
    // Throws away what was logged before, so that the log holds this run alone.
    TakeLog();
    EXPECT_EQ(Run(), 1u);
    EXPECT_FALSE(g_FlowStateManager.GetQuitReason()) << g_FlowStateManager.GetQuitReason();
    EXPECT_LT(g_frames, 600u) << "the sequence never popped: " << ::testing::PrintToString(g_steps);
    log = TakeRoadLog(true);
    // The result is the first parameter in the line for state 1's resume. The prefix "Resume:1("
    // is 9 characters long, and stoul stops at the first character that is not a digit, so a line
    // beginning "Resume:1(5," gives 5.
    for (const std::string& line : log)
      if (line.rfind("Resume:1(", 0) == 0) return static_cast<u32>(std::stoul(line.substr(9)));
    // No result has the value 0, so a run without a resume fails the caller's comparison.
    return 0;
  }
  // Compares whole lines: "Notice:2" would not match "Notice:23".
  bool Logged(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
  static std::vector<std::string> Steps(std::initializer_list<const char*> names) {
    return {names.begin(), names.end()};
  }

  FakeEntryHost host;
  // One object stands in for four services with fixed answers: nothing is loading, no track is
  // reserved and the data is ready. The selected war is the only thing it remembers, and SetUp
  // sets that again for each run.
  struct FakeRoad final : public IFlowBattleRoad, public IFlowLoadScreen, public IFlowBattleMusic, public IFlowProgress {
    u8 GetStatus() override { return 0; }
    void MarkSetupFailed() override {}
    bool PreloadCommon() override { return true; }
    bool LoadBattle() override { return true; }
    void UnloadBattle() override {}
    void QueueSetup() override {}
    void QueueResourceSetup() override {}
    bool IsBackgroundJobRunning() override { return false; }
    void PreparePlayerModels() override {}
    bool SetUpField() override { return true; }
    u32 GetRequestId() override { return 0; }
    u64 GetBattleFlags() override { return 0; }
    void PostNetError(u32) override {}
    void ClearResumeFromSave() override {}
    void KickLoads() override {}
    bool HasLoadCommand() override { return false; }
    void ClearLoadQueue() override {}
    void SetLoadHold(bool) override {}
    void ResetLoadingIndicator() override {}
    void ResetLoadingProgress(i32) override {}
    i32 GetLoadingProgressCount() override { return 0; }
    bool IsLoadingIndicatorFull() override { return true; }
    void OpenLoadScreen(u32) override {}
    bool LoadScreenHasPage() override { return false; }
    void DrawLoadScreen(f32, u32) override {}
    void ShowCaptionMessage(u32) override {}
    i32 GetBattleTrack(u32) override { return -1; }
    void ClearBattleTrack(u32) override {}
    bool LoadReservedTrack(i32) override { return true; }
    bool SelectTrack(i32) override { return true; }
    i32 GetPlayingBgmGroup() override { return -1; }
    bool IsGameDataReady() override { return true; }
    bool IsStoryPending() override { return false; }
    void ResetStageResultState() override {}
    void SetStageResultFlag(u32) override {}
    void SelectWar(u32 war) override { selectedWar = war; }
    u32 GetSelectedWar() override { return selectedWar; }
    u32 selectedWar = 13;
  } road;
  std::vector<std::string> log;
  CWarRecordData savedWars{};
  CGameFlags savedFlags{};
};

// A decision on the given sub page. The defaults leave the row without a war or an event, so no
// introduction comes between the choice and the character page.
Host::SLayoutStep Decided(u32 subPage, u32 commandChoice = 0, u32 rowWar = Host::kNone, u32 rowEvent = Host::kNone) {
  Host::SLayoutStep r;
  r.result = Host::kDecided;
  r.subPage = subPage;
  r.commandChoice = commandChoice;
  r.rowWar = rowWar;
  r.rowEvent = rowEvent;
  return r;
}

Host::SLayoutStep Cancelled() {
  Host::SLayoutStep r;
  r.result = Host::kCancelled;
  return r;
}

TEST_F(SequenceStates, TheStepMachineRunsFromTheMapToEachResult) {
  struct Case {
    const char* name;
    u32 mode;
    std::deque<Host::SLayoutStep> layout;
    std::deque<u32> chara;
    u32 result;
    std::vector<std::string> steps;
  };
  // Each case queues one answer per step call. In the last one the battle is decided, the
  // character page is cancelled, the empty step passes one frame on the battle list again, and
  // Cancelled then leaves with 5. The command page's first choice also leaves with 5, without
  // opening the character page.
  const Case cases[] = {
      {"cancel on the battle list leaves", 6, {Cancelled()}, {}, 5, Steps({"MAP_IN", "BATTLE_SELECT", "OUT"})},
      {"a battle chosen, then the characters", 6, {Decided(Host::kBattleList)}, {Host::kDecided}, 2,
       Steps({"MAP_IN", "BATTLE_SELECT", "CHARA_SELECT", "OUT"})},
      {"the command page's second choice", 0, {Decided(Host::kCommandPage, 1)}, {Host::kDecided}, 3,
       Steps({"MAP_IN", "IN", "BATTLE_SELECT", "CHARA_SELECT", "OUT"})},
      {"the command page's first choice", 1, {Decided(Host::kCommandPage, 0)}, {}, 5,
       Steps({"MAP_IN", "WAR_NAME", "BATTLE_SELECT", "OUT"})},
      {"the character page cancelled goes back to the battle list", 6,
       {Decided(Host::kBattleList), Host::SLayoutStep{}, Cancelled()}, {Host::kCancelled}, 5,
       Steps({"MAP_IN", "BATTLE_SELECT", "CHARA_SELECT", "BATTLE_SELECT", "OUT"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is already set up when the body starts, so each round tears down before it sets
    // up. The last SetUp is matched by the framework's own TearDown.
    TearDown();
    SetUp();
    // Has to follow SetUp, which puts back mode 6 and a new host.
    g_start[0] = c.mode;
    host.layout = c.layout;
    host.chara = c.chara;
    EXPECT_EQ(RunToResult(), c.result);
    EXPECT_EQ(g_steps, c.steps);
    EXPECT_GE(host.cameraFrames, host.arriveAfter) << "MAP_IN waits for the camera";
    EXPECT_TRUE(Logged("HostLeave"));
    // Only leaving stops the music; after a choice of battle or of the command page the log must
    // not hold this line.
    EXPECT_EQ(Logged("StopBgm:14"), c.result == 5);
    EXPECT_EQ(Logged("InHelp"), c.mode == 0) << "the IN step asks for its help";
    if (c.result == 5) {
      EXPECT_EQ(host.flags & Seq::kBattleEntryLeft, Seq::kBattleEntryLeft);
      EXPECT_EQ(host.warEntryStatus, 2u);
      EXPECT_TRUE(g_SequenceState.flags & (1ull << 40)) << "bit 40 = not free selection";
      EXPECT_TRUE(Logged("FadeOut:0.500000")) << "the leave fades out over 0.5 s";
    } else {
      EXPECT_GE(host.captures, 1) << "a choice captures the last map frame";
      // The page opens with the choice made: 1 for a battle, 2 with the party form for the command
      // page's second choice.
      EXPECT_TRUE(Logged(std::string("CharaPage:") + (c.result == 2 ? "1" : "2,party")));
      EXPECT_EQ(host.warEntryStatus, 0u);
    }
  }
}

// While the prompt box is open (or holds an answer not yet taken) nothing
// else runs; the boxes draw every frame.
TEST_F(SequenceStates, AnOpenPromptHoldsTheSequence) {
  // Twenty answers hold the sequence for twenty frames. The queued Cancelled may be taken only
  // after they are used up.
  host.prompt = std::deque<bool>(20, true);
  host.layout = {Cancelled()};
  EXPECT_EQ(RunToResult(), 5u);
  EXPECT_TRUE(host.prompt.empty());
  EXPECT_EQ(host.stepsWhilePrompt, 0) << "the layout waited for the prompt";
  EXPECT_GT(host.boxDraws, 0);
}

TEST_F(SequenceStates, FreeSelectionStartsOnTheWarListAndItsCancelButtonReturnsThere) {
  host.flags = Seq::kBattleEntryFreeSelection;
  // The first Decided leads to the map and the battle list, where the cancel button goes back to
  // the war list. The last two answers belong to that second visit, and Cancelled there ends the
  // sequence.
  host.warList = {Host::kNoResult, Host::kDecided, Host::kNoResult, Host::kCancelled};
  host.cancel = {true};
  g_start[0] = 6;
  EXPECT_EQ(RunToResult(), 5u);
  EXPECT_EQ(g_steps, Steps({"WAR_SELECT", "MAP_IN", "BATTLE_SELECT", "WAR_SELECT", "OUT"}));
  EXPECT_TRUE(Logged("PlaySe:2"));
  EXPECT_FALSE(g_SequenceState.flags & (1ull << 40)) << "free selection clears bit 40";
  EXPECT_TRUE(Logged("PlayBgm:123"));
}

// A war chosen on the list starts the capture fade, which every frame
// advances and Draw draws; the map item set draws on layer 7 and closes on
// the way out; the UI pulse runs while the sequence does.
TEST_F(SequenceStates, TheCaptureFadeMapItemSetAndPulseFollowTheSequence) {
  host.flags = Seq::kBattleEntryFreeSelection;
  // Here the layout itself is cancelled, which leaves with 5 at once, unlike the cancel button,
  // which goes back to the war list.
  host.warList = {Host::kDecided};
  host.layout = {Host::SLayoutStep{}, Cancelled()};
  // Stopped beforehand, so that g_pulseSeen can come only from this run.
  g_BlinkPulse.Stop();
  EXPECT_EQ(RunToResult(), 5u);
  EXPECT_TRUE(g_pulseSeen) << "on while the sequence runs";
  EXPECT_TRUE(Logged("CaptureFade:0.500000"));
  EXPECT_TRUE(Logged("CloseMapItemSet"));
  EXPECT_GT(host.fadeSeconds, 0.0f);
  EXPECT_GT(host.fadeDraws, 0);
  EXPECT_EQ(host.itemSetLayer, 7u);
  EXPECT_EQ(g_BlinkPulse.running, 0u) << "off at Leave";
}

// The guide (the minimap) shows while the player has put the layout aside;
// each change of the layout's focus flag refocuses the row's icon.
TEST_F(SequenceStates, TheGuideShowsWhileTheLayoutIsPutAside) {
  host.layout = {Host::SLayoutStep{}, Host::SLayoutStep{}, Host::SLayoutStep{}, Cancelled()};
  // Two changes, true to false and false to true, give two FocusRow lines. The fourth frame finds
  // the queue empty and reads true, which is no change.
  host.focused = {true, false, true};
  EXPECT_EQ(RunToResult(), 5u);
  EXPECT_EQ(host.guideShownDraws, 1) << "one frame with the layout aside";
  EXPECT_EQ(std::count(log.begin(), log.end(), "FocusRow"), 2);
}

TEST_F(SequenceStates, ANewWarIsAnnouncedOnceAndAPendingIntroductionPlaysFirst) {
  // Records 2 and 3 are unlocked and 2 has been announced, which leaves 3 as the new one.
  // Afterwards both masks hold 0b1100.
  host.unlocked = 0b1100;
  host.announced = 0b0100;
  // NOTICE_PLACE steps the layout once before the battle list.
  host.layout = {Host::SLayoutStep{}, Cancelled()};
  EXPECT_EQ(RunToResult(), 5u);
  EXPECT_EQ(g_steps, Steps({"MAP_IN", "NOTICE_PLACE", "BATTLE_SELECT", "OUT"}));
  EXPECT_TRUE(Logged("Notice:23")) << "record 3 is the new one";
  EXPECT_TRUE(Logged("ListWar:3,1")) << "a new war lists in its new-war form";
  EXPECT_EQ(host.announced, 0b1100u);
  EXPECT_EQ(host.seen, 0b1100u);

  // The next visit announces nothing; the war's pending, unseen
  // introduction plays first, then the icon of its stored entry gets the focus.
  TearDown();
  SetUp();
  // Both masks are equal, so no record is new and the notice step drops out of the expected list.
  host.unlocked = host.announced = 0b1100;
  // Event 7 is pending and its seen flag, 258 + 7 = 265, is still clear, so it plays. Playing it
  // sets that flag and empties the cursor's event.
  g_WarRecordData.m_cursors[kWar].introductionEvent = 7;
  g_WarRecordData.m_cursors[kWar].currentWar = 40;
  g_scriptRuns = true;
  host.layout = {Cancelled()};
  EXPECT_EQ(RunToResult(), 5u);
  EXPECT_EQ(g_steps, Steps({"INTRODUCTION", "BATTLE_SELECT", "OUT"}));
  EXPECT_FALSE(Logged("Notice:23"));
  EXPECT_TRUE(Logged("Script:0,7")) << "Load loads the introduction";
  EXPECT_TRUE(Logged("Script:2,7"));
  EXPECT_TRUE(Logged("FocusEntry:40"));
  EXPECT_TRUE(IsGameFlagSet(Seq::kEventSeenFlagBase + 7));
  EXPECT_EQ(g_WarRecordData.m_cursors[kWar].introductionEvent, kNoIntroductionEvent);

  // Seen already: skipped.
  TearDown();
  SetUp();
  g_WarRecordData.m_cursors[kWar].introductionEvent = 8;
  // Flag 266 marks event 8 as seen. The event is still pending in the cursor, so the flag alone
  // makes the sequence skip it.
  SetGameFlag(Seq::kEventSeenFlagBase + 8);
  host.layout = {Cancelled()};
  EXPECT_EQ(RunToResult(), 5u);
  EXPECT_EQ(g_steps, Steps({"MAP_IN", "BATTLE_SELECT", "OUT"}));
  EXPECT_FALSE(Logged("Script:2,8"));
}

TEST_F(SequenceStates, AChosenBattleWithAnUnseenIntroductionPreloadsItThroughState52) {
  g_WarRecordData.m_wars[30].state = eWAR_AVAILABLE;
  // The row carries war 30 and event 9. That unseen event puts the two introduction steps between
  // the choice and the character page.
  host.layout = {Decided(Host::kBattleList, 0, 30, 9)};
  host.chara = {Host::kDecided};
  g_scriptRuns = true;
  g_scripts[1].onResume = nullptr;
  int resumes = 0;
  // Counts the resumes of state 1. State 52 pops back to 51, not to 1, so one resume is expected
  // for the whole run.
  g_scripts[1].onResume = [&resumes] { RequestQuit(); ++resumes; };
  s_flowFakes.campaignScreens.hideCaptionBar = [] { Log("CaptionHide"); };
  EXPECT_EQ(RunToResult(), 2u);
  EXPECT_EQ(g_steps, Steps({"MAP_IN", "BATTLE_SELECT", "INTRODUCTION_PRE", "INTRODUCTION", "CHARA_SELECT", "OUT"}));
  EXPECT_TRUE(Logged("Script:1,9")) << "52's Load starts the script";
  EXPECT_TRUE(Logged("Script:2,9"));
  EXPECT_TRUE(Logged("FocusEntry:30"));
  EXPECT_TRUE(Logged("IndicatorDraw:13")) << "52 draws the loading indicator";
  EXPECT_TRUE(Logged("CaptionHide")) << "52's Enter hides the caption bar";
  // 4294967295 is 0xFFFFFFFF, the value of kNone: the call names no script.
  const auto scriptGone = std::find(log.begin(), log.end(), "Script:5,4294967295");
  EXPECT_NE(scriptGone, log.end()) << "the player is destroyed at Leave";
  // Both iterators point into the same log, so the smaller one is the earlier line.
  EXPECT_LT(scriptGone, std::find(log.begin(), log.end(), "HostLeave")) << "before the map goes";
  EXPECT_EQ(resumes, 1);
}

TEST_F(SequenceStates, TheTintDarkensAndBrightensByTheFormula) {
  struct Case {
    f32 t;
    u8 brightness, alpha;
  };
  // Brightness falls from 255 to 64 and alpha rises from 0 to 255 as t goes from 0 to 1. Halfway
  // they are 159.5 and 127.5, cut to 159 and 127. Values of t outside 0 to 1 give the same result
  // as the nearer end.
  const Case cases[] = {{0.0f, 255, 0}, {0.5f, 159, 127}, {1.0f, 64, 255}, {1.5f, 64, 255}, {-1.0f, 255, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    u8 b = 0, a = 0;
    Seq::TintFor(c.t, &b, &a);
    EXPECT_EQ(b, c.brightness);
    EXPECT_EQ(a, c.alpha);
  }
  // With a captured frame the map brightens over 1.0 s while the camera draws back.
  g_captureValid = true;
  // 90 frames are 1.5 s, longer than the 1.0 s of brightening, so the camera's arrival cannot cut
  // the tint short.
  host.arriveAfter = 90;
  host.layout = {Cancelled()};
  EXPECT_EQ(RunToResult(), 5u);
  EXPECT_TRUE(Logged("MoveCamera:0"));
  EXPECT_GE(host.tints, 50) << "about 60 frames of brightening";
  // After one frame of 1/60 s, t is about 0.98 and alpha about 250, so the limit leaves room for a
  // few frames. The two limits below allow the last tint to fall a frame short of clear.
  EXPECT_GE(host.firstAlpha, 230) << "the captured frame starts dark";
  EXPECT_LE(host.minAlpha, 8) << "and ends clear";
  EXPECT_GE(host.maxBrightness, 250);
}

TEST_F(SequenceStates, MusicIs122OnAFlaggedStoryStepWithoutFreeSelection) {
  struct Case {
    bool storyFlag;
    u32 entryFlags;
    const char* track;
  };
  // The third case has the story flag set and still expects 123, since free selection takes
  // precedence.
  const Case cases[] = {{true, 0, "PlayBgm:122"},
                        {false, 0, "PlayBgm:123"},
                        {true, Seq::kBattleEntryFreeSelection, "PlayBgm:123"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    TearDown();
    SetUp();
    host.storyMusicFlag = c.storyFlag;
    host.flags = c.entryFlags;
    // Both ways out are queued: free selection leaves from the war list, the other cases from the
    // battle list. The queue that is not reached stays unused.
    host.warList = {Host::kCancelled};
    host.layout = {Cancelled()};
    EXPECT_EQ(RunToResult(), 5u);
    EXPECT_TRUE(Logged(c.track));
  }
}

TEST_F(SequenceStates, WithoutAWarMapTheSequenceLeavesTowardsTheBattle) {
  // Taken away after SetUp has installed it. With no host to give answers the steps still run in
  // order, and the result is the same 5 as for leaving.
  g_FlowServices.battleEntry = nullptr;
  EXPECT_EQ(RunToResult(), 5u);
  EXPECT_EQ(g_steps, Steps({"MAP_IN", "BATTLE_SELECT", "OUT"}));
  EXPECT_TRUE(Logged("StopBgm:14"));
}

// The game ends; what the host made before a failed Load or Enter is still
// given back, once.
TEST_F(SequenceStates, AFailedHostLoadEndsTheGame) {
  host.loadResult = false;
  TakeLog();
  // Calls Run directly, since RunToResult expects a run without a quit reason and this one has to
  // end with one.
  EXPECT_EQ(Run(), 1u);
  EXPECT_NE(g_FlowStateManager.GetQuitReason(), nullptr);
  const std::vector<std::string> road = TakeRoadLog(true);
  EXPECT_EQ(std::count(road.begin(), road.end(), "HostLeave"), 1) << ::testing::PrintToString(road);
}

TEST_F(SequenceStates, AFailedHostEnterEndsTheGameAndReleasesTheHost) {
  // Load succeeds here, so the failure comes one stage later than in the test above, with the host
  // already loaded.
  host.enterResult = false;
  TakeLog();
  EXPECT_EQ(Run(), 1u);
  EXPECT_NE(g_FlowStateManager.GetQuitReason(), nullptr);
  const std::vector<std::string> road = TakeRoadLog(true);
  EXPECT_EQ(std::count(road.begin(), road.end(), "HostLeave"), 1) << ::testing::PrintToString(road);
}

}  // namespace
}  // namespace battle_entry_sequence_test
}  // namespace flowtest
