// The talk-script runner: the file check, the pre-scan, the set-up part,
// blocks, loops and the opcodes that reach the scene and the devices.
#include "game/event/scene/event_sound_table.h"
#include "game/event/talk/talk_script.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/event/scene/fake_music_player.h"
#include "game/event/talk/talk_script_recorder.h"
#include "tools/fixtures/talk_script.h"

namespace {

namespace fx = ::talv::fixtures;
using talv::testing::FakeMusicPlayer;
using talv::testing::RecordingTalkScriptHost;

// A script with its host and player, bound and ready to run. A step of 1 means the talk is
// playing; tests of the set-up part pass 0. The members are built before the constructor body in
// the order they are declared, so `host` exists when the runner is given its address.
struct Talk {
  explicit Talk(const std::vector<fx::TalkCmd>& commands, u32 step = 1) : bytes(fx::WriteTalkScript(commands)) {
    host.words.step = step;
    const i64 count = TalkScriptCommandCount(bytes);
    // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_GE(count, 0);
    runner.SetCommands(bytes.data() + kTalkScriptHeaderSize, static_cast<u32>(count));
    runner.SetMusicPlayer(&music);
    // Several tests read places, face slots, characters and the lead actor straight after
    // construction, so all the commands have to be in place before this call.
    runner.Bind(nullptr, nullptr, nullptr);
  }
  // Runs until the script ends or stops; the result of the last Run.
  i32 RunToStop() { return runner.Run(); }
  // Runs, resuming after every stop, until the script ends (a hang guard of `limit` runs).
  bool RunToEnd(int limit = 100) {
    for (int i = 0; i < limit; ++i) {
      // Raises the continue word and clears the warm-up by hand in place of the scene. No time is
      // ticked, so waits are cut short here; tests of wait lengths use TickWait instead.
      host.words.scriptRuns = 1;
      host.words.warmUp = 0;
      // Run returns 1 when the script has ended and 0 when it stopped part way.
      if (runner.Run() == 1) return true;
    }
    return false;
  }
  i32 Arg(u32 command, u32 n) const {
    // Reads the command as it stands after binding, so the slot numbers that the pre-scan writes
    // into arguments can be checked.
    return runner.Command(command).Arg(n);
  }

  std::vector<u8> bytes;
  RecordingTalkScriptHost host;
  FakeMusicPlayer music;
  CTalkScriptRunner runner{&host, GetGameMusicPlayer()};
};

TEST(TalkScriptFile, CommandsMustFitTheFile) {
  std::vector<u8> two = fx::WriteTalkScript({fx::TalkBegin(), fx::TalkWait(3)});
  EXPECT_EQ(TalkScriptCommandCount(two), 2);
  // One byte short of the second command refuses the whole file; the first command, still
  // complete, is not counted on its own.
  two.pop_back();
  EXPECT_EQ(TalkScriptCommandCount(two), -1);
  // The file holds one command but claims 0x40000000. Times any command size that is a multiple of
  // four, that wraps to 0 in 32 bits, so a size check done in 32 bits would let it through.
  EXPECT_EQ(TalkScriptCommandCount(fx::WriteTalkScript({fx::TalkBegin()}, 0x40000000)), -1);
  EXPECT_EQ(TalkScriptCommandCount(std::vector<u8>(15)), -1);
  // A script without commands is valid and gives 0, which callers must keep apart from the -1 of a
  // refused file.
  EXPECT_EQ(TalkScriptCommandCount(fx::WriteTalkScript({})), 0);
}

TEST(TalkScriptRunner, ConstructionAndResetLeaveEveryIdNone) {
  RecordingTalkScriptHost host;
  // Built without a host; it must start with the same empty values as the one that has a host.
  CTalkScriptRunner plain{GetGameMusicPlayer()};
  CTalkScriptRunner owned(&host, GetGameMusicPlayer());
  for (const CTalkScriptRunner* r : {&plain, &owned}) {
    EXPECT_EQ(r->GetPlace(0), kTalkNone);
    EXPECT_EQ(r->GetLeadActor(), kTalkNone);
    EXPECT_EQ(r->GetActorId(9), kTalkNone);
    EXPECT_EQ(r->GetLayoutEntry(0), kTalkNone);
    EXPECT_EQ(r->GetPositionSet(), 6);
    EXPECT_EQ(r->GetSetupArgument(), -1);
    EXPECT_EQ(r->GetCurrentOpcode(), -1);
  }
  EXPECT_EQ(owned.Run(), 1);  // no commands
}

TEST(TalkScriptBind, PlacesFaceSlotsInitialActorsAndLead) {
  Talk t({fx::TalkPlace(7, 0), fx::TalkPlaceChange(7, 0, 1), fx::TalkEnter(1, {4, 9}), fx::TalkPlace(8, 0),
          fx::TalkFace(4, -1, -1, 1), fx::TalkLine(9, 0, -1, -1, -1, 1), fx::TalkLine(4, 1, -1, -1, -1, 0),
          fx::TalkFace(4, -1, -1, 0), fx::TalkLine(9, 2, -1, -1, -1, 5), fx::TalkPlace(3, 0),
          fx::TalkEnter(1, {12}), fx::TalkOp(55, {321}), fx::TalkVariant(30, 2)});
  // The place change to 7 between the two place commands adds no second entry, so 8 comes next.
  EXPECT_EQ(t.runner.GetPlace(0), 7);
  EXPECT_EQ(t.runner.GetPlace(1), 8);
  // Slots in script order over opcodes 11 (arg4) and 3 (arg6); others -1.
  EXPECT_EQ(t.Arg(4, 4), 0);
  // A command gets a slot when its last argument is not 0: commands 4, 5 and 8 hold 1, 1 and 5
  // there and get 0, 1 and 2. Commands 6 and 7 hold 0 and get -1, without using up a number.
  EXPECT_EQ(t.Arg(5, 6), 1);
  EXPECT_EQ(t.Arg(6, 6), -1);
  EXPECT_EQ(t.Arg(7, 4), -1);
  EXPECT_EQ(t.Arg(8, 6), 2);
  EXPECT_EQ(t.runner.GetFaceSlotCount(), 3u);
  // Actor 12 enters after the first line: a character, not an initial actor.
  EXPECT_EQ(t.runner.GetInitialActor(0), 4);
  EXPECT_EQ(t.runner.GetInitialActor(1), 9);
  EXPECT_EQ(t.runner.GetInitialActor(2), kTalkNone);
  EXPECT_EQ(t.runner.GetLeadActor(), 9);  // the first speaker, an initial actor
  EXPECT_EQ(t.runner.GetSetupArgument(), 321);
  // The characters are 4, 9, 12 and 30. The lines spoken by 9 and 4 add no second entry for them.
  ASSERT_EQ(t.host.words.characterCount, 4u);
  EXPECT_EQ(t.host.words.characterIds[2], 12);
  EXPECT_EQ(t.host.words.characterIds[3], 30);
  EXPECT_EQ(t.host.words.characterFlags[3], 2u);
}

TEST(TalkScriptBind, LeadIsTheFirstInitialActorWhenTheSpeakerDidNotEnter) {
  Talk t({fx::TalkEnter(1, {5, 6}), fx::TalkLine(11, 0)});
  EXPECT_EQ(t.runner.GetLeadActor(), 5);
  // Nobody enters, so there is no initial actor to fall back on and the speaker 11 does not become
  // the lead.
  Talk none({fx::TalkLine(11, 0)});
  EXPECT_EQ(none.runner.GetLeadActor(), kTalkNone);
}

TEST(TalkScriptRun, ALineInTheSetUpWaitsAndRunsOnceTheTalkPlays) {
  Talk t({fx::TalkBackdrop(3), fx::TalkLine(2, 0), fx::TalkGazeAt(2, 0), fx::TalkWait(10)}, 0);
  EXPECT_EQ(t.runner.Run(), 0);
  EXPECT_EQ(t.host.backdrop, 3);
  EXPECT_EQ(t.runner.GetIndex(), 1);  // back at the line
  EXPECT_EQ(t.host.words.scriptRuns, 0u);
  EXPECT_FALSE(t.runner.WasLineShown());
  t.host.words.step = 1;
  // The held line left the continue word at 0, and setting step does not raise it, so both are set
  // before the script can go on.
  t.host.words.scriptRuns = 1;
  EXPECT_EQ(t.runner.Run(), 0);
  EXPECT_TRUE(t.runner.WasLineShown());
  EXPECT_EQ(t.host.words.speaker, 2);
  // The line has now run and yielded, with the index already past it, so a further run would not
  // show it twice.
  EXPECT_EQ(t.runner.GetIndex(), 2);
}

TEST(TalkScriptRun, Opcode63NextEndsTheSetUpPart) {
  Talk t({fx::TalkBackdrop(1), fx::TalkGazeAt(4, 3), fx::TalkBackdrop(2)}, 0);
  EXPECT_EQ(t.runner.Run(), 0);
  EXPECT_TRUE(t.runner.IsSetupHeld());
  EXPECT_EQ(t.runner.Run(), 0);  // still setting up: held
  EXPECT_EQ(t.runner.GetIndex(), 1);
  t.host.words.step = 1;
  EXPECT_EQ(t.runner.Run(), 0);  // 63 yields (mode 3 warms up)
  EXPECT_EQ(t.host.words.openingSpeaker, 4);
  EXPECT_EQ(t.runner.GetIndex(), 2);
  EXPECT_EQ(t.host.backdrop, 1);
  // The yield of 63 left the warm-up set; it is cleared here before the last backdrop is expected.
  t.host.words.warmUp = 0;
  EXPECT_EQ(t.runner.Run(), 1);
  EXPECT_EQ(t.host.backdrop, 2);
}

TEST(TalkScriptRun, AYieldReturnsAfterTheCommand) {
  Talk t({fx::TalkEnter(1, {3}), fx::TalkBackdrop(9)});
  EXPECT_EQ(t.runner.Run(), 0);
  EXPECT_EQ(t.host.words.warmUp, 1u);
  // The index is past the Enter while the backdrop has not run: the stop falls between two
  // commands, so resuming does not bring the actor in again.
  EXPECT_EQ(t.runner.GetIndex(), 1);
  EXPECT_EQ(t.host.backdrop, -1);
  ASSERT_EQ(t.host.actorSlots.size(), 1u);
  EXPECT_EQ(t.host.defaultMotions[0], 3u);
}

// Each case: slot 0 holds `result`; the If's mode and value; the backdrop set
// by the branch that runs (1 in the If's block, 2 in the Else's, 3 after).
struct BlockCase {
  i32 mode, value;
  u16 result;
  // Given to SetSpecialActorFlag before the run. Mode 1 compares `value` with this flag, mode 0
  // with the slot's result. -1 stands for no record.
  i32 specialFlag;
  std::vector<i32> expected;
};

TEST(TalkScriptBlocks, IfElseEndIfTable) {
  // In the second row slot 0 holds 1 and mode 0 asks for 2, so the If's block is skipped: the Else
  // sets 2 and the common tail sets 3.
  const std::vector<BlockCase> cases = {
      {0, 1, 1, -1, {1, 3}},     {0, 2, 1, -1, {2, 3}}, {0, 0, 1, -1, {2, 3}},
      {2, 1, 1, -1, {2, 3}},     // mode 2 always skips
      {1, 0, 0, -1, {2, 3}},     // no record reads 2: neither 0 nor 1
      {1, 1, 0, -1, {2, 3}},     {1, 1, 0, 0, {1, 3}},  {1, 0, 0, 1, {1, 3}},
      {1, 0, 0, 0, {2, 3}},      {7, 0, 0, -1, {1, 2, 3}},  // unknown mode: no block opens; the Else at depth 0 runs on
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " value " << c.value << " flag " << c.specialFlag);
    Talk t({fx::TalkIf(c.mode, c.value, 0), fx::TalkBackdrop(1), fx::TalkElse(), fx::TalkBackdrop(2),
            fx::TalkEndIf(), fx::TalkBackdrop(3)});
    // Written after binding and before the run, so the If has to read the slot when it executes.
    t.host.words.choiceResults[0] = c.result;
    t.runner.SetSpecialActorFlag(c.specialFlag);
    ASSERT_TRUE(t.RunToEnd());
    EXPECT_EQ(t.host.backdrops, c.expected);
    EXPECT_EQ(t.runner.GetBlockDepth(), 0);
  }
}

TEST(TalkScriptBlocks, NestedIfsSkipAsAUnitAndLoneElseDoesNothing) {
  // The outer If never holds. Its skip must pass over the inner If with that one's Else and EndIf
  // and land on the outer Else, which gives 4. The Else and EndIf after that stand at depth 0 and
  // do nothing, so 5 and 6 run as well.
  Talk t({fx::TalkIf(2, 0), fx::TalkIf(0, 0, 0), fx::TalkBackdrop(1), fx::TalkElse(), fx::TalkBackdrop(2),
          fx::TalkEndIf(), fx::TalkBackdrop(3), fx::TalkElse(), fx::TalkBackdrop(4), fx::TalkEndIf(),
          fx::TalkElse(), fx::TalkBackdrop(5), fx::TalkEndIf(), fx::TalkBackdrop(6)});
  ASSERT_TRUE(t.RunToEnd());
  EXPECT_EQ(t.host.backdrops, (std::vector<i32>{4, 5, 6}));
  EXPECT_EQ(t.runner.GetBlockDepth(), 0);
}

TEST(TalkScriptBlocks, SkipsStopAtTheScriptEnd) {
  // Neither If has an EndIf, so the search for the end of the block has to stop at the command
  // count. The Break below has no Loop to find and must stop in the same way.
  Talk t({fx::TalkIf(2, 0), fx::TalkBackdrop(1), fx::TalkIf(0, 0, 0)});
  EXPECT_EQ(t.runner.Run(), 1);
  EXPECT_TRUE(t.host.backdrops.empty());
  Talk b({fx::TalkRepeat(), fx::TalkBreak(), fx::TalkBackdrop(1)});
  EXPECT_EQ(b.runner.Run(), 1);
  EXPECT_TRUE(b.host.backdrops.empty());
}

TEST(TalkScriptLoops, RepeatLoopsUntilBreakWhichLeavesAfterTheLoop) {
  // Slot 0 counts the rounds through the pending word; the If breaks on round 3.
  Talk t({fx::TalkBackdrop(0), fx::TalkRepeat(), fx::TalkBackdrop(1), fx::TalkIf(0, 3, 0), fx::TalkBreak(),
          fx::TalkEndIf(), fx::TalkWait(1), fx::TalkLoop(), fx::TalkBackdrop(2)});
  int rounds = 0;
  for (int guard = 0; guard < 20; ++guard) {
    t.host.words.scriptRuns = 1;
    if (t.runner.Run() == 1) break;
    ++rounds;
    // The slot is 2 after the first run and 3 after the second, so the If holds in the third. Each
    // run sets backdrop 1 once, and the third goes on through Break to backdrop 2, which gives 0,
    // 1, 1, 1, 2.
    t.host.words.choiceResults[0] = static_cast<u16>(rounds + 1);
  }
  EXPECT_EQ(t.host.backdrops, (std::vector<i32>{0, 1, 1, 1, 2}));
  // Break must also drop the loop's entry, or the depth would stay at 1 after leaving.
  EXPECT_EQ(t.runner.GetLoopDepth(), 0u);
}

TEST(TalkScriptLoops, LoopWithoutRepeatAndDeepRepeats) {
  // With no Repeat to go back to, Loop is passed over and the script runs to its end.
  Talk lone({fx::TalkLoop(), fx::TalkBackdrop(1)});
  EXPECT_EQ(lone.runner.Run(), 1);
  EXPECT_EQ(lone.host.backdrops, (std::vector<i32>{1}));
  std::vector<fx::TalkCmd> nine(9, fx::TalkRepeat());
  nine.push_back(fx::TalkBackdrop(7));
  Talk deep(nine);
  EXPECT_EQ(deep.runner.Run(), 1);
  EXPECT_EQ(deep.runner.GetLoopDepth(), CTalkScriptRunner::kLoopDepth);
}

// A loop with no wait in it gives the frame back after the script's length
// of commands and goes on at the next call.
TEST(TalkScriptLoops, ALoopWithoutAWaitGivesTheFrameBack) {
  Talk t({fx::TalkRepeat(), fx::TalkBackdrop(1), fx::TalkLoop()});
  EXPECT_EQ(t.runner.Run(), 0);
  // The three commands that fit in one call are Repeat, the backdrop and Loop, so the backdrop is
  // set once.
  EXPECT_EQ(t.host.backdrops.size(), 1u);
  EXPECT_EQ(t.runner.Run(), 0);
  // Only a lower bound: the second call starts inside the loop, so the same number of commands can
  // hold two backdrops.
  EXPECT_GE(t.host.backdrops.size(), 2u);
}

TEST(TalkScriptOpcodes, PlaceChangeWaitsOneSecondInSixtiethTicks) {
  for (const u32 mode : {2u, 1u}) {
    Talk t({fx::TalkPlaceChange(5, 2, 1), fx::TalkBackdrop(1)});
    t.host.words.frameMode = mode;
    EXPECT_EQ(t.runner.Run(), 0);
    EXPECT_EQ(t.runner.GetWaitLength(), mode == 2 ? 30.0f : 60.0f);
    EXPECT_EQ(t.host.requestedPlace, 5);
    EXPECT_EQ(t.host.requestedVariant, 2);
    EXPECT_EQ(t.runner.GetPositionSet(), 1);
    EXPECT_EQ(t.host.words.closePending, 1u);
    ASSERT_EQ(t.host.fades.size(), 1u);
    EXPECT_EQ(t.host.fades[0].seconds, 0.5f);
    // The talk scene ticks seconds x 60 a frame: 2 at 30 fps, 1 at 60 fps.
    const f32 tick = mode == 2 ? 2.0f : 1.0f;
    // Mode 2 uses up its length of 30 in 15 frames of 2, mode 1 its 60 in 60 frames of 1.
    const int frames = mode == 2 ? 15 : 60;
    // Stops one frame short to show that the script is still held; the single tick after it must
    // release it.
    for (int i = 0; i < frames - 1; ++i) t.runner.TickWait(tick);
    EXPECT_EQ(t.host.words.scriptRuns, 0u);
    t.runner.TickWait(tick);
    EXPECT_EQ(t.host.words.scriptRuns, 1u);
    EXPECT_FALSE(t.runner.IsWaiting());
  }
}

TEST(TalkScriptOpcodes, LineVoiceIds) {
  Talk t({fx::TalkLine(1, 0, -1, -1, 100000), fx::TalkLine(1, 0, -1, -1, 99999), fx::TalkLine(1, 0, -1, -1, -1)});
  ASSERT_TRUE(t.RunToEnd());
  // Numbers from 100000 up are used as they are, smaller ones are moved up by 4106, so 99999
  // becomes 104105. -1 asks for no voice and leaves no entry.
  EXPECT_EQ(t.host.voices, (std::vector<i32>{100000, 99999 + 4106}));
}

TEST(TalkScriptOpcodes, FadesByColour) {
  Talk t({fx::TalkFadeOut(2, 0, 30), fx::TalkFadeOut(1, 1, 0), fx::TalkFadeIn(0, 0, 120), fx::TalkFadeOutHalf()});
  ASSERT_TRUE(t.RunToEnd());
  EXPECT_EQ(t.host.crossFades, (std::vector<f32>{0.5f}));
  ASSERT_EQ(t.host.fades.size(), 3u);  // colour 2 only cross-fades
  EXPECT_TRUE(t.host.fades[0].out);
  EXPECT_EQ(t.host.fades[0].colour, 0xFFFFFFFFu);
  // This fade was given 0 frames and still takes half a second. The fade in was given 120 and
  // takes 120 / 60 = 2 seconds.
  EXPECT_EQ(t.host.fades[0].seconds, 0.5f);
  EXPECT_TRUE(t.host.fades[0].layer7);
  EXPECT_FALSE(t.host.fades[1].out);
  EXPECT_EQ(t.host.fades[1].colour, 0xFF000000u);
  EXPECT_EQ(t.host.fades[1].seconds, 2.0f);
  EXPECT_EQ(t.host.voiceCancels, 2);  // the fade out and the half fade; not the fade in
}

TEST(TalkScriptOpcodes, SoundsGoToAmbienceOrTheSoundManager) {
  Talk t({fx::TalkSound(0), fx::TalkSound(11), fx::TalkSound(37), fx::TalkSound(12), fx::TalkSound(100)});
  ASSERT_TRUE(t.RunToEnd());
  // Each id is the script's number plus 542. 0, 11 and 37 go to the ambience, while 12 and 100
  // become 554 and 642 and are played.
  EXPECT_EQ(t.host.ambient, (std::vector<u32>{542, 553, 579}));
  EXPECT_EQ(t.host.sounds, (std::vector<u32>{554, 642}));
  t.runner.StopSound();
  // Only the sound played last is stopped, and by its handle: 1000 + 642.
  EXPECT_EQ(t.host.stoppedSounds, (std::vector<u32>{1642}));
  Talk ff({fx::TalkSound(0), fx::TalkSound(12)});
  ff.runner.SetFastForward(true);
  ASSERT_TRUE(ff.RunToEnd());
  // Fast-forward keeps the ambience, which has to be there afterwards, and drops the sounds that
  // are merely played.
  EXPECT_EQ(ff.host.ambient, (std::vector<u32>{542}));
  EXPECT_TRUE(ff.host.sounds.empty());
}

TEST(TalkScriptOpcodes, VibrationLevels) {
  Talk t({fx::TalkVibrate(2, 20), fx::TalkVibrate(0, 5), fx::TalkVibrate(3, 5)});
  ASSERT_TRUE(t.RunToEnd());
  // Four records from three commands: level 2 makes two calls, at strengths 1.0 and 0.5 and both
  // from the first command, and levels 0 and 3 make one each at 0.1.
  ASSERT_EQ(t.host.vibrations.size(), 4u);
  EXPECT_EQ(t.host.vibrations[0].strength, 1.0f);
  EXPECT_EQ(t.host.vibrations[1].motor, 1u);
  EXPECT_EQ(t.host.vibrations[1].strength, 0.5f);
  EXPECT_EQ(t.host.vibrations[1].frames, 20u);
  EXPECT_EQ(t.host.vibrations[2].strength, 0.1f);
  EXPECT_EQ(t.host.vibrations[3].strength, 0.1f);
}

TEST(TalkScriptOpcodes, InvalidOpcodesDoNothing) {
  for (const i32 op : {18, 19, 44, 77, 1000, -1}) {
    SCOPED_TRACE(op);
    Talk t({fx::TalkOp(op, {1, 2, 3}), fx::TalkBackdrop(1)});
    t.host.words.scriptRuns = 1;
    // Exec is called directly, without Run, so the index must still be 0 afterwards.
    t.runner.Exec(t.runner.Command(0));
    EXPECT_EQ(t.runner.GetCurrentOpcode(), -1);
    EXPECT_EQ(t.runner.GetIndex(), 0);
    ASSERT_TRUE(t.RunToEnd());
    EXPECT_EQ(t.host.backdrops, (std::vector<i32>{1}));
  }
  // 46 and 50 keep the continue flag as it is.
  Talk keep({fx::TalkOp(46), fx::TalkBackdrop(1)});
  // Starts from 0 so that an opcode which raised the flag would show up.
  keep.host.words.scriptRuns = 0;
  keep.runner.Exec(keep.runner.Command(0));
  EXPECT_EQ(keep.host.words.scriptRuns, 0u);
}

TEST(TalkScriptOpcodes, LayoutsActorsAndSceneWords) {
  Talk t({fx::TalkPlace(4, 1), fx::TalkActors({10, 11, 12}), fx::TalkLayouts({0, 3, 65535}),
          fx::TalkOrigin(100, 0, -50, 90), fx::TalkLight(2, 1000, -500, 0, 250), fx::TalkCameraScale(5),
          fx::TalkStageWord(0), fx::TalkPendingWord(8), fx::TalkGazeSubject(70), fx::TalkShake(3),
          fx::TalkMusic(12, 1), fx::TalkStopMusic(60), fx::TalkStopSounds(), fx::TalkBegin(1)});
  t.host.words.frameMode = 2;
  // The thirteen commands before Begin all run in this one call, since none of them yields.
  EXPECT_EQ(t.runner.Run(), 0);  // Begin stops
  EXPECT_EQ(t.host.places, (std::vector<i32>{4}));
  EXPECT_EQ(t.runner.GetActorId(2), 12);
  EXPECT_EQ(t.runner.GetActorId(3), kTalkNone);
  // Actors and layouts pair up by position, and in this script an entry is 12 plus the layout
  // number: actor 10 with 0 gives 12, actor 11 with 3 gives 15. 65535 means no layout, and actor
  // 99 is not in the list.
  EXPECT_EQ(t.runner.FindLayout(10), 12);
  EXPECT_EQ(t.runner.FindLayout(11), 15);
  EXPECT_EQ(t.runner.FindLayout(12), kTalkNone);
  EXPECT_EQ(t.runner.FindLayout(99), kTalkNone);
  EXPECT_EQ(t.host.origin[3], 90.0f);
  // Light arguments are in thousandths: -500 is -0.5 and 250 is 0.25.
  EXPECT_EQ(t.host.light[1], -0.5f);
  EXPECT_EQ(t.host.light[3], 0.25f);
  EXPECT_EQ(t.host.words.cameraScaleOn, 1u);
  EXPECT_EQ(t.host.words.stageWord, 0u);
  EXPECT_EQ(t.host.pendingWord, 8);
  EXPECT_EQ(t.host.words.gazeSubject, 70);
  EXPECT_EQ(t.host.shake, 3);
  EXPECT_EQ(t.music.played, (std::vector<FakeMusicPlayer::Played>{{12, 1, true, 0, false}}));
  EXPECT_EQ(t.music.stops, (std::vector<u32>{500}));  // 30 frames at 30 a second
  EXPECT_EQ(t.host.stopAll, 1);
  EXPECT_EQ(t.host.words.openingDone, 1u);
  EXPECT_EQ(t.host.words.fadeOnLayer7, 1u);
}

TEST(TalkScriptOpcodes, WaitHoldsTheScriptForItsTicks) {
  Talk t({fx::TalkWait(3), fx::TalkBackdrop(1)});
  EXPECT_EQ(t.runner.Run(), 0);
  EXPECT_EQ(t.host.words.closePending, 1u);
  // Leaves 1 of the 3 ticks, so the script stays held. The next tick brings it to exactly 0, which
  // already releases it.
  t.runner.TickWait(2.0f);
  EXPECT_EQ(t.host.words.scriptRuns, 0u);
  t.runner.TickWait(1.0f);
  EXPECT_EQ(t.host.words.scriptRuns, 1u);
  EXPECT_EQ(t.runner.Run(), 1);
  EXPECT_EQ(t.host.backdrops, (std::vector<i32>{1}));
}

TEST(TalkScriptOpcodes, MusicPlaysTheReservedTrackOrGoesOnFromThePlayingStream) {
  // -1 in `playing` or `reserved` means none. A track starts from its beginning only when nothing
  // plays; with 51 playing, track 12 goes on from that stream. The reserved track is used only
  // when the requested one is of class 1 and a reserved track exists.
  struct Case {
    const char* name;
    i32 track, playing, reserved;
    bool reservedPlay, fromStart;
  };
  // Track 40 is of class 1 in the fake player.
  for (const Case& c : std::vector<Case>{{"silent", 12, -1, -1, false, true},
                                         {"playing", 12, 51, -1, false, false},
                                         {"reserved for class 1", 40, 51, 7, true, false},
                                         {"class 1 without a reserved track", 40, -1, -1, false, true},
                                         {"class 0 with a reserved track", 12, -1, 7, false, true}}) {
    SCOPED_TRACE(c.name);
    Talk t({fx::TalkMusic(c.track, 2)});
    t.music.playing = c.playing;
    t.music.reserved = c.reserved;
    EXPECT_EQ(t.runner.Run(), 1);
    EXPECT_EQ(t.music.reservedPlays, c.reservedPlay ? 1 : 0);
    // The player is told the track the script asked for, 40, and not the reserved one, 7.
    EXPECT_EQ(t.music.lastScene, c.reservedPlay ? c.track : -1);
    if (c.reservedPlay) {
      EXPECT_TRUE(t.music.played.empty());
    } else {
      ASSERT_EQ(t.music.played.size(), 1u);
      EXPECT_EQ(t.music.played[0].track, static_cast<u32>(c.track));
      EXPECT_EQ(t.music.played[0].variant, 2u);
      EXPECT_EQ(t.music.played[0].fromStart, c.fromStart);
    }
  }
  // A negative track and a negative variant are each enough to leave the music alone.
  Talk negative({fx::TalkMusic(-1, 0), fx::TalkMusic(3, -2)});
  EXPECT_EQ(negative.runner.Run(), 1);
  EXPECT_TRUE(negative.music.played.empty());
}

TEST(TalkScriptOpcodes, StopMusicFadesAreCountedWithoutOverflow) {
  Talk t({fx::TalkStopMusic(-5), fx::TalkStopMusic(0x7FFFFFFF), fx::TalkStopMusic(120)});
  EXPECT_EQ(t.runner.Run(), 1);
  // Fades are passed in milliseconds: 120 frames are 120 / 60 s = 2000. A negative count becomes
  // 0, and 0x7FFFFFFF frames, about 3.6e10 ms, are capped at the largest u32.
  EXPECT_EQ(t.music.stops, (std::vector<u32>{0, 0xFFFFFFFFu, 2000}));
}

}  // namespace
