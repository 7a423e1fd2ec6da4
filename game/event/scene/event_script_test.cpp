/*
 * Runs small command streams through the event script interpreter and compares what reaches a
 * recording scene. A rig writes the commands into a block, loads it and attaches a context; tests
 * then step whole frames (frame run, then check run) or call one pass directly. The scene logs
 * each command with its pass, its stamp and the scene's own frame, so a trace shows both when and
 * in which pass it ran. Expected byte positions are sums of a 28-byte start offset, a 4-byte
 * command header and 8 bytes per cell.
 */
#include "game/event/scene/event_script.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tools/fixtures/event_script.h"

namespace {

using talv::fixtures::EventCmd;
using talv::fixtures::EventCommand;
using talv::fixtures::EventEnd;
using talv::fixtures::EventStamp;

// Records every command the interpreter hands to the scene.
class RecordingEventScene : public IEventScriptScene {
 public:
  // `stamp` comes from the script and `frame` from the scene's clock. They differ after a clock
  // jump, or in a pass that runs ahead of the clock, such as the start pass reporting stamp 4 at
  // frame 0.
  struct Entry {
    EventScriptPass pass;
    u16 code;
    i32 stamp;
    std::vector<u32> args;
    i32 frame;
  };
  bool RunCommand(CEventScriptContext&, EventScriptPass pass, const EventScriptCall& call) override {
    // Logged before the refusal check, so a refused command still shows in the trace. The cells
    // are copied, so the entry does not depend on call.args afterwards.
    log.push_back({pass, call.code, call.stamp, std::vector<u32>(call.args, call.args + call.argCount), frame});
    return refused.count(call.code) == 0;
  }
  void ApplyMusicRequest(CEventScriptContext&) override { ++musicApplied; }

  // "code@frame" for every command of `pass`, in order.
  std::vector<std::string> Trace(EventScriptPass pass) const {
    std::vector<std::string> out;
    for (const Entry& e : log) {
      if (e.pass == pass) out.push_back(std::to_string(e.code) + "@" + std::to_string(e.frame));
    }
    return out;
  }

  std::vector<Entry> log;
  // Codes for which RunCommand returns false, which stops the running pass.
  std::set<u16> refused;
  int musicApplied = 0;
};

// A script block with its context attached to a recording scene.
struct EventScriptRig {
  // A given `count` is written in place of the real number of commands, so a block can claim fewer
  // or more than its stream holds.
  explicit EventScriptRig(std::vector<EventCommand> commands, std::optional<u16> count = {}) {
    talv::fixtures::EventBlockSpec spec;
    spec.commands = std::move(commands);
    spec.commandCount = count;
    bytes = talv::fixtures::WriteEventScriptBlock(spec);
    EXPECT_TRUE(block.SetData(bytes.data(), bytes.size()));
    // The context works on this rig's own scene and block, so the rig has to stay where it was
    // built.
    context.Attach(&scene, &block, 7);
  }
  // One frame as the scene runs it: frame run, then check run.
  bool Frame(i32 frame) {
    // Set first, because RunCommand copies it into every log entry. The result is that of the
    // check run, false once the script has ended; tests that expect the frame run itself to fail
    // call RunToFrame directly.
    scene.frame = frame;
    EXPECT_TRUE(context.RunToFrame(frame));
    return context.RunCheckPass();
  }

  // Members are destroyed in reverse order: the context goes before the scene and block it was
  // attached to, and the bytes go last.
  std::vector<u8> bytes;
  CEventScriptBlock block;
  RecordingEventScene scene;
  CEventScriptContext context;
};

using Pass = EventScriptPass;
using Trace = std::vector<std::string>;

}  // namespace

// Indexes do not follow numeric order, since 10040 comes before 10. An unknown code such as 5750
// gives kEventScriptCodeCount instead of an index, and the pass mask for that value is 0, so no
// pass claims it.
TEST(EventScriptTest, CodeTableOrder) {
  EXPECT_EQ(FindEventScriptCode(10040), 0u);
  EXPECT_EQ(FindEventScriptCode(10), 1u);
  EXPECT_EQ(FindEventScriptCode(970), 75u);
  EXPECT_EQ(FindEventScriptCode(5000), 76u);
  EXPECT_EQ(FindEventScriptCode(5700), 146u);
  EXPECT_EQ(FindEventScriptCode(5800), 147u);
  EXPECT_EQ(FindEventScriptCode(5750), kEventScriptCodeCount);
  EXPECT_EQ(FindEventScriptCode(0), kEventScriptCodeCount);
  EXPECT_EQ(EventScriptFamily(FindEventScriptCode(5320)), EventCommandFamily::kCameraParams);
  EXPECT_EQ(EventScriptFamily(FindEventScriptCode(5010)), EventCommandFamily::kEnvironment);
  EXPECT_EQ(EventScriptFamily(FindEventScriptCode(5230)), EventCommandFamily::kSceneSetup);
  EXPECT_EQ(EventScriptPassMask(kEventScriptCodeCount), 0);
}

// A stamp holds back everything behind it until the clock gets there. The repeated stamp 5 adds no
// delay, so 320 and 350 both run in frame 5. 200 belongs to the check pass and appears only in
// that trace.
TEST(EventScriptTest, CommandsRunOnceInTheFrameTheirStampIsReached) {
  EventScriptRig rig({EventCmd(220, {1}), EventStamp(3), EventCmd(310, {}), EventStamp(5), EventCmd(320, {2}),
                      EventStamp(5), EventCmd(350, {3}), EventCmd(200, {4}), EventStamp(8), EventEnd()});
  for (i32 frame = 0; frame <= 7; ++frame) EXPECT_TRUE(rig.Frame(frame)) << frame;
  EXPECT_EQ(rig.scene.Trace(Pass::kMain), (Trace{"220@0", "310@3", "320@5", "350@5"}));
  EXPECT_EQ(rig.scene.Trace(Pass::kCheck), (Trace{"200@5"}));
  // The end command lies at stamp 8: the check run reports the end there.
  EXPECT_FALSE(rig.Frame(8));
  EXPECT_EQ(rig.scene.endFrame, 8);
  EXPECT_EQ(rig.context.GetNow(), 8);
}

// Going from frame 10 to 100 runs stamps 20 and 15 in one call, although 15 is lower than the
// stamp before it, while stamp 101 still waits.
TEST(EventScriptTest, AClockJumpRunsEveryReachedStampPrePassFirst) {
  EventScriptRig rig({EventStamp(10), EventCmd(310, {}), EventStamp(20), EventCmd(430, {1}), EventCmd(360, {}),
                      EventStamp(15), EventCmd(220, {}), EventStamp(101), EventCmd(520, {9}), EventEnd()});
  EXPECT_TRUE(rig.Frame(10));
  EXPECT_TRUE(rig.Frame(100));
  EXPECT_EQ(rig.scene.Trace(Pass::kMain), (Trace{"310@10", "360@100", "220@100"}));
  EXPECT_EQ(rig.scene.Trace(Pass::kFrame), (Trace{"430@100"}));
  // The pre-pass command of the jump ran before its main-pass neighbours.
  EXPECT_EQ(rig.scene.log[1].code, 430);
  // A clock that goes back does not lower now.
  EXPECT_TRUE(rig.Frame(50));
  EXPECT_EQ(rig.context.GetNow(), 100);
  EXPECT_FALSE(rig.Frame(101));
  EXPECT_EQ(rig.scene.Trace(Pass::kMain).back(), "520@101");
}

TEST(EventScriptTest, WithoutStampsEverythingRunsInTheFirstFrame) {
  EventScriptRig rig({EventCmd(310, {}), EventCmd(5000, {1, 2}), EventCmd(200, {3})});
  EXPECT_FALSE(rig.Frame(0));  // the stream runs out: the script has ended
  EXPECT_EQ(rig.scene.Trace(Pass::kMain), (Trace{"310@0", "5000@0"}));
  EXPECT_EQ(rig.scene.Trace(Pass::kCheck), (Trace{"200@0"}));
  // Entry 1 is 5000, because the frame run logs both main commands before the check run logs 200.
  EXPECT_EQ(rig.scene.log[1].args, (std::vector<u32>{1, 2}));
}

TEST(EventScriptTest, CellKindsReachTheSceneAsBits) {
  EventCommand command = EventCmd(5000, {});
  // A cell is a kind and 32 bits. Kind 1 keeps only the low 16 bits, so 0xABCD1234 arrives as
  // 0x1234; the integer -5 arrives as 0xFFFFFFFB and the float 2.5 as its bit pattern 0x40200000.
  command.cells = {talv::fixtures::EventInt(-5), {1, 0xABCD1234u}, talv::fixtures::EventFloat(2.5f)};
  EventScriptRig rig({command});
  EXPECT_TRUE(rig.context.RunToFrame(0));
  ASSERT_EQ(rig.scene.log.size(), 1u);
  EXPECT_EQ(rig.scene.log[0].args, (std::vector<u32>{0xFFFFFFFBu, 0x1234u, 0x40200000u}));
}

TEST(EventScriptTest, EndMidStreamStopsTheCheckRun) {
  EventScriptRig rig({EventStamp(2), EventCmd(200, {1}), EventEnd(), EventCmd(200, {2}), EventCmd(310, {})});
  EXPECT_TRUE(rig.Frame(0));
  EXPECT_FALSE(rig.Frame(2));
  EXPECT_EQ(rig.scene.endFrame, 2);
  // The second 200 lies behind the end command, where the check run has already halted.
  EXPECT_EQ(rig.scene.Trace(Pass::kCheck), (Trace{"200@2"}));
  // The frame run still reaches past the end; the scene stops on endFrame.
  EXPECT_EQ(rig.scene.Trace(Pass::kMain).front(), "310@2");
}

TEST(EventScriptTest, PassesIgnoredCodesStepByTheirCells) {
  // No pass acts on these codes, 9999 being unknown altogether, but their cells still have to be
  // stepped over by count. Otherwise the next header would be read from the middle of a cell and
  // 200 would be missed.
  for (const u16 code : {60, 120, 380, 410, 9999}) {
    SCOPED_TRACE(code);
    EventScriptRig rig({EventCmd(code, {1, 2, 3}), EventCmd(200, {})});
    rig.context.Prescan();
    EXPECT_EQ(rig.context.GetCommandNumber(), 0);  // rewound
    EXPECT_TRUE(rig.context.RunToFrame(0));
    EXPECT_EQ(rig.context.GetPosition(), 28u);  // restored
    EXPECT_FALSE(rig.context.RunCheckPass());
    // From offset 28: a header of 4, three cells of 8, then the header of 200, which has no cells,
    // ending at 60.
    EXPECT_EQ(rig.context.GetPosition(), 28u + 4 + 24 + 4);
    EXPECT_EQ(rig.context.GetCommandNumber(), 2);
    EXPECT_EQ(rig.scene.Trace(Pass::kCheck), (Trace{"200@0"}));
    EXPECT_EQ(rig.context.GetFault(), EventScriptFault::kNone);
  }
}

TEST(EventScriptTest, NoOpCommandsDoNotMoveThePosition) {
  EventScriptRig rig({EventCmd(140, {}), EventCmd(370, {}), EventCmd(420, {}), EventCmd(200, {})});
  EXPECT_FALSE(rig.Frame(0));
  EXPECT_EQ(rig.scene.Trace(Pass::kCheck), (Trace{"200@0"}));
  EXPECT_EQ(rig.context.GetPosition(), rig.bytes.size() - 4);  // before the empty value table
}

// 30 and 130 act in both passes, 680 only in the prescan, and 20, 710, 960 and 750 only in the
// start pass, which also reaches past the end command to 750. The prescan takes the end command's
// stamp, 9, as the scene's endFrame.
TEST(EventScriptTest, PrescanAndStartPassActOnTheirCodesAndRewind) {
  EventScriptRig rig({EventCmd(30, {1}), EventStamp(4), EventCmd(130, {2}), EventCmd(680, {3}), EventCmd(20, {4}),
                      EventCmd(710, {}), EventCmd(960, {}), EventCmd(200, {}), EventStamp(9), EventEnd(),
                      EventCmd(750, {})});
  rig.context.Prescan();
  EXPECT_EQ(rig.scene.Trace(Pass::kPrescan), (Trace{"30@0", "130@0", "680@0"}));
  EXPECT_EQ(rig.scene.endFrame, 9);
  EXPECT_EQ(rig.context.GetStamp(), 0);
  EXPECT_EQ(rig.context.GetPosition(), 28u);
  rig.context.RunStartPass();
  EXPECT_EQ(rig.scene.Trace(Pass::kStart), (Trace{"30@0", "130@0", "20@0", "710@0", "960@0", "750@0"}));
  // Entries 0 to 2 come from the prescan, so entry 4 is the start pass's 130, which lies behind
  // stamp 4.
  EXPECT_EQ(rig.scene.log[4].stamp, 4);
  EXPECT_EQ(rig.context.GetCommandNumber(), 0);
}

// 810 belongs to the start pass while the stamp is 0 and to the check pass after that. Each of the
// two halts at an 810 that is not its own instead of stepping over it.
TEST(EventScriptTest, StepOverrideIsRoutedByStamp) {
  EventScriptRig rig({EventCmd(810, {1}), EventStamp(3), EventCmd(810, {2}), EventCmd(200, {})});
  rig.context.RunStartPass();  // runs the stamp-0 override, stops at the other
  EXPECT_EQ(rig.scene.Trace(Pass::kStart), (Trace{"810@0"}));
  EXPECT_EQ(rig.context.GetCommandNumber(), 3);
  // 12 is the first 810 with its one cell, 20 the stamp with its two cells, and 4 the header of
  // the second 810, whose cell is still unread.
  EXPECT_EQ(rig.context.GetPosition(), 28u + 12 + 20 + 4);  // after the stopping header

  EventScriptRig check({EventCmd(810, {1}), EventStamp(3), EventCmd(810, {2})});
  EXPECT_FALSE(check.Frame(0));  // the check run stops at a stamp-0 override
  EXPECT_TRUE(check.scene.Trace(Pass::kCheck).empty());

  // The trailing stamp 9 keeps the script running; without it the stream would run out and
  // Frame(3) would return false.
  EventScriptRig later({EventStamp(3), EventCmd(810, {2}), EventStamp(9)});
  EXPECT_TRUE(later.Frame(3));
  EXPECT_EQ(later.scene.Trace(Pass::kCheck), (Trace{"810@3"}));
}

// The movie clock is the argument, not the scene's frame, which stays 0 here; that is why 180 is
// traced at 0 although it waits for clock 6. 200 is no movie command, and the last 170 lies behind
// the end.
TEST(EventScriptTest, MoviePassRunsTheMusicCommandsAgainstItsClock) {
  EventScriptRig rig({EventCmd(200, {}), EventCmd(170, {1}), EventStamp(6), EventCmd(180, {}), EventCmd(190, {1000, 0}),
                      EventCmd(700, {}), EventEnd(), EventCmd(170, {})});
  EXPECT_TRUE(rig.context.RunMoviePass(0));
  // Adds nothing to the trace: 170 has already run and stamp 6 is not reached yet.
  EXPECT_TRUE(rig.context.RunMoviePass(5));
  EXPECT_EQ(rig.scene.Trace(Pass::kMovie), (Trace{"170@0"}));
  EXPECT_FALSE(rig.context.RunMoviePass(6));
  EXPECT_EQ(rig.scene.Trace(Pass::kMovie), (Trace{"170@0", "180@0", "190@0", "700@0"}));
  EXPECT_EQ(rig.scene.endFrame, 6);
}

TEST(EventScriptTest, SkipRunsEndStatesThenMovesToTheEnd) {
  EventScriptRig rig({EventStamp(2), EventCmd(70, {}), EventCmd(110, {1}), EventStamp(40), EventCmd(640, {}),
                      EventCmd(170, {5}), EventCmd(200, {}), EventStamp(50), EventEnd(), EventCmd(650, {})});
  EXPECT_TRUE(rig.Frame(2));
  rig.scene.log.clear();
  const size_t position = rig.context.GetPosition();
  EXPECT_FALSE(rig.context.RunSkipPass());
  // The skip pass puts the position back, so the skip-check pass walks the same commands again and
  // 640 is logged in both.
  EXPECT_EQ(rig.context.GetPosition(), position);
  EXPECT_EQ(rig.scene.Trace(Pass::kSkip), (Trace{"640@2"}));  // up to the end command
  EXPECT_FALSE(rig.context.RunSkipCheckPass());
  EXPECT_EQ(rig.scene.Trace(Pass::kSkipCheck), (Trace{"640@2", "170@2"}));
  // 40 is the stamp that Frame(2) read and stopped at; stamp 50 further on is passed over.
  EXPECT_EQ(rig.scene.endFrame, 40);  // time stamps are not read while skipping
  EXPECT_EQ(rig.context.musicRequest.pending, 1u);
  EXPECT_EQ(rig.scene.musicApplied, 1);

  EventScriptRig movie({EventCmd(700, {1})});
  movie.scene.requestWord = 1;  // the movie state carries music out itself
  EXPECT_FALSE(movie.context.RunSkipCheckPass());
  EXPECT_EQ(movie.context.musicRequest.pending, 1u);
  EXPECT_EQ(movie.scene.musicApplied, 0);
}

TEST(EventScriptTest, ARefusingCommandStopsThePass) {
  EventScriptRig rig({EventCmd(310, {}), EventCmd(320, {}), EventCmd(350, {}), EventStamp(5)});
  rig.scene.refused = {320};
  EXPECT_FALSE(rig.context.RunToFrame(0));
  EXPECT_EQ(rig.scene.Trace(Pass::kMain), (Trace{"310@0", "320@0"}));
  // Counts the refused command itself. A frame run that completes goes back to where it started,
  // but a refused one stays where it stopped.
  EXPECT_EQ(rig.context.GetCommandNumber(), 2);  // not restored
}

TEST(EventScriptTest, AnEmptyOrDetachedScriptReturnsAtOnce) {
  // The stream holds one command but the count says none, so 310 must never reach the scene. The
  // frame and movie runs report success, while the check run reports an ended script.
  EventScriptRig rig({EventCmd(310, {})}, 0);
  EXPECT_TRUE(rig.context.RunToFrame(3));
  EXPECT_FALSE(rig.context.RunCheckPass());
  EXPECT_TRUE(rig.context.RunMoviePass(3));
  EXPECT_TRUE(rig.scene.log.empty());

  CEventScriptContext detached;
  // With neither scene nor block the runners give the same answers as for an empty script, and the
  // prescan simply returns.
  detached.Attach(nullptr, nullptr, 0);
  EXPECT_FALSE(detached.IsAttached());
  EXPECT_TRUE(detached.RunToFrame(0));
  EXPECT_FALSE(detached.RunCheckPass());
  detached.Prescan();
  EXPECT_FALSE(detached.RunSkipCheckPass());
}

TEST(EventScriptTest, MalformedScriptsStopWithAFault) {
  struct Case {
    const char* name;
    std::vector<EventCommand> commands;
    std::optional<u16> count;
    EventScriptFault fault;
    u16 lastCommand;  // commandNumber when the run stopped
  };
  EventCommand badKind = EventCmd(310, {0});
  badKind.cells[0].kind = 2;
  EventCommand kind4 = EventCmd(5000, {0, 0});
  kind4.cells[1].kind = 4;
  // A stamp takes two cells, so one cell is as much a fault as none.
  EventCommand shortStamp = EventCmd(10040, {5});
  // 60 is a code no pass acts on, but its cells must still be stepped over, and 200 cells of 8
  // bytes need 1600 bytes.
  EventCommand overclaim = EventCmd(60, {1});
  overclaim.cellCount = 200;  // more cells than the block holds
  const Case cases[] = {
      {"stamp without cells", {EventCmd(10040, {})}, {}, EventScriptFault::kMissingCell, 1},
      {"stamp with one cell", {shortStamp}, {}, EventScriptFault::kMissingCell, 1},
      {"cell of kind 2", {EventCmd(220, {}), badKind}, {}, EventScriptFault::kBadCellKind, 2},
      {"cell of kind 4", {kind4}, {}, EventScriptFault::kBadCellKind, 1},
      {"cells beyond the block", {overclaim}, {}, EventScriptFault::kTruncated, 1},
      {"count beyond the stream", {EventCmd(220, {})}, 60000, EventScriptFault::kTruncated, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventScriptRig rig(c.commands, c.count);
    EXPECT_FALSE(rig.context.RunToFrame(0));
    EXPECT_EQ(rig.context.GetFault(), c.fault);
    // The failing command is included in the number: a bad cell in the second command gives 2, and
    // so does a count of 60000 over a single command, where reading the second one fails.
    EXPECT_EQ(rig.context.GetCommandNumber(), c.lastCommand);
    EXPECT_LE(rig.context.GetPosition(), rig.bytes.size());
    // Every other runner refuses the same bytes without reading past them.
    EventScriptRig again(c.commands, c.count);
    // These runners use a fresh rig, so the fault of the first run cannot influence them.
    again.context.Prescan();
    again.context.RunStartPass();
    EXPECT_FALSE(again.context.RunCheckPass());
    again.context.RunSkipPass();
    again.context.RunSkipCheckPass();
    EXPECT_LE(again.context.GetPosition(), again.bytes.size());
  }
}
