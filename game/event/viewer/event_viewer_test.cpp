/*
 * Plays small scripted scenes through EventViewerDriver in frames of 1/60 s and checks which line,
 * portrait state or sound results. The fixture writes script and messages into a fake file source,
 * and the fakes record voice and sound requests. Most timed limits are tested from both sides, a
 * few frames before and a few after, so changing a wait in the viewer means changing the run
 * lengths here. After each test the fixture tears the viewer down and expects an empty main heap.
 */
#include "game/event/viewer/event_viewer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/event/viewer/event_viewer_driver.h"
#include "game/ui/text/text_printer.h"
#include "tools/fixtures/viewer_folder.h"

namespace fx = talv::fixtures;

namespace {

constexpr f32 kStep = 1.0f / 60.0f;
constexpr u32 kScene = 3;
constexpr u32 kConfirm = 0x20;

// A requested voice plays until the test clears `playing` or the viewer cancels it; it never ends
// by itself. Tests choose the voice's length this way, and one that forgets to clear it keeps the
// scene held.
class CFakeVoice final : public ITalkVoicePlayer {
 public:
  bool IsPlaying() override { return playing; }
  void Cancel() override { playing = false, ++cancels; }
  void Request(i32 id) override { requested.push_back(id), playing = true; }
  bool playing = false;
  int cancels = 0;
  std::vector<i32> requested;
};

// Keeps the calls in order, so comparing the whole list also catches a sound played twice.
class CFakeSounds final : public IViewerSounds {
 public:
  void PlaySe(u32 id) override { se.push_back(id); }
  void StopMusic(u32 frames) override { musicStops.push_back(frames); }
  std::vector<u32> se, musicStops;
};

class EventViewerTest : public ::testing::Test {
 protected:
  // Runs after tests that already destroyed the viewer too: the driver then finds no singleton and
  // owns nothing, so the three calls do nothing.
  void TearDown() override {
    driver.ReleaseResources();
    driver.Unload();
    driver.Destroy();
    EXPECT_EQ(CEventViewer::Get(), nullptr);
    EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u) << "viewer memory left allocated";
  }

  // Made, initialised, loaded and faded in: the 4-s lead-in starts with
  // the next update.
  CEventViewer& Start(const fx::ViewerScene& scene) {
    // A second Start in one test reuses the viewer: Create returns true at once, and Init and Load
    // run again on the same object.
    for (auto& [id, bytes] : fx::WriteViewerScene(kScene, scene)) env.source.Set(id, bytes);
    EXPECT_TRUE(driver.Create());
    driver.Init();
    driver.Load(kScene);
    driver.Update(0.0f);
    driver.StartFade();
    Run(1.0f);  // the frame fade
    return *CEventViewer::Get();
  }
  // One frame: the pad, then the update.
  void Frame(u32 pressed = 0) {
    driver.ReadInput(pressed, kConfirm);
    driver.Update(kStep);
  }
  void Run(f32 seconds) {
    // The 1e-4 slack absorbs the rounding of the summed steps: Run(1.0f) gives 60 frames, not a
    // 61st when the sum ends just below 1.
    for (f32 t = 0.0f; t < seconds - 1e-4f; t += kStep) Frame();
  }
  // Frames until the page shows `line` as its last one (at most `seconds`).
  bool RunToLine(i32 line, f32 seconds = 10.0f) {
    for (f32 t = 0.0f; t < seconds; t += kStep) {
      // Looked at before the frame, so a line already on the page costs no frame and a confirm
      // sent next is the first input it gets.
      if (CEventViewer::Get()->GetTextPage().GetLastLine() == line) return true;
      Frame();
    }
    return CEventViewer::Get()->GetTextPage().GetLastLine() == line;
  }

  CGameDataTestEnvironment env;
  CFakeVoice voice;
  CFakeSounds sounds;
  EventViewerDriver driver{&sounds, &voice};
};

TEST_F(EventViewerTest, AMissingScriptEndsAfterTheLeadIn) {
  ASSERT_TRUE(driver.Create());
  driver.Init();
  driver.Load(kScene);
  CEventViewer& viewer = *CEventViewer::Get();
  EXPECT_EQ(viewer.GetScript().GetCount(), 0);
  driver.Update(0.0f);
  driver.StartFade();
  Run(1.0f);
  Frame();
  EXPECT_TRUE(viewer.IsStarted());
  EXPECT_FALSE(viewer.IsDone());
  // 4 s are 240 frames. One frame has started the lead-in and 3.9 s add 234, which makes 235; the
  // 0.15 s below add 9 more, 244 in all, just past the limit.
  Run(3.9f);
  EXPECT_FALSE(viewer.IsDone()) << "the lead-in lasts 4 s";
  Run(0.15f);
  EXPECT_TRUE(viewer.IsDone());
}

TEST_F(EventViewerTest, ALineWithoutVoiceWaitsForConfirmAndOneWithAVoiceGoesOnAfterIt) {
  CEventViewer& viewer = Start({{fx::ViewerStartVoice(7), fx::ViewerLine(0), fx::ViewerLine(1, 20), fx::ViewerLine(2)},
                                {"first", "second", "third"}});
  EXPECT_EQ(viewer.GetStartVoice(), 7 + 3995);
  Frame();
  EXPECT_EQ(voice.requested, (std::vector<i32>{7 + 3995})) << "the start voice plays with the lead-in";
  voice.playing = false;
  ASSERT_TRUE(RunToLine(0, 4.5f));
  // 5 s is well over the 1.5-s line wait, so a line that went on by itself would show here.
  Run(5.0f);
  EXPECT_EQ(viewer.GetTextPage().GetLastLine(), 0) << "a line without voice waits for confirm";
  EXPECT_TRUE(viewer.IsWaitingForInput());

  Frame(kConfirm);
  EXPECT_EQ(sounds.se, (std::vector<u32>{0}));
  EXPECT_EQ(viewer.GetTextPage().GetLastLine(), 1) << "the confirmed frame runs on to the next line";
  EXPECT_EQ(voice.requested.back(), 20 + 3995);
  Run(2.0f);
  EXPECT_EQ(viewer.GetTextPage().GetLastLine(), 1) << "nothing goes on while the voice plays";
  voice.playing = false;
  // The line wait of 1.5 s is 90 frames: 87 run here and the line must stay, 6 more below make 93
  // and it must have changed.
  Run(1.45f);
  EXPECT_EQ(viewer.GetTextPage().GetLastLine(), 1);
  Run(0.1f);
  EXPECT_EQ(viewer.GetTextPage().GetLastLine(), 2) << "1.5 s after the voice ended";
  EXPECT_FALSE(viewer.IsDone());
}

// Voice ids are the number plus 3995: a number whose id would pass the i32
// range names no voice, the largest that fits still plays.
TEST_F(EventViewerTest, VoiceNumbersPastTheIdRangeRequestNothing) {
  constexpr i32 kMax = std::numeric_limits<i32>::max();
  // With 3995 added, kMax - 3994 would be one past the i32 range, while kMax - 3995 gives exactly
  // kMax. Only the second may reach the voice player.
  CEventViewer& viewer = Start({{fx::ViewerStartVoice(kMax), fx::ViewerVoice(kMax - 3994),
                                 fx::ViewerVoice(kMax - 3995), fx::ViewerLine(0, kMax)},
                                {"only"}});
  EXPECT_EQ(viewer.GetStartVoice(), TalkVoiceRequest::kNoVoice);
  Run(4.5f);  // the lead-in, then the voices
  EXPECT_EQ(voice.requested, (std::vector<i32>{kMax}));
  voice.playing = false;
  ASSERT_TRUE(RunToLine(0, 3.0f));
  EXPECT_EQ(voice.requested, (std::vector<i32>{kMax})) << "the line's voice number names none";
}

// Without a voice on any line each line is confirmed in turn, the last one
// too, and the scene ends.
TEST_F(EventViewerTest, VoicelessLinesAreConfirmedOneByOneToTheEnd) {
  CEventViewer& viewer = Start({{fx::ViewerLine(0), fx::ViewerLine(1), fx::ViewerLine(2)}, {"a", "b", "c"}});
  for (i32 line = 0; line < 3; ++line) {
    ASSERT_TRUE(RunToLine(line, 4.5f)) << line;
    // One idle second with no voice must neither change the line nor end the scene, the last line
    // included; only the confirm below does.
    Run(1.0f);
    ASSERT_EQ(viewer.GetTextPage().GetLastLine(), line);
    ASSERT_FALSE(viewer.IsDone());
    ASSERT_TRUE(viewer.IsWaitingForInput()) << line;
    Frame(kConfirm);
  }
  Frame();
  EXPECT_TRUE(viewer.IsDone());
}

TEST_F(EventViewerTest, ConfirmDuringASlideEndsItAndGoesToTheNextLine) {
  // The slide starts with line 0 and holds it.
  CEventViewer& viewer =
      Start({{fx::ViewerLine(0), fx::ViewerSlideIn(120, 4, 0, 900, 500), fx::ViewerLine(1)}, {"a", "b"}});
  ASSERT_TRUE(RunToLine(0, 4.5f));
  // 120 frames are 2 s, so the slide is about a quarter done. It starts 100 units (kSlideOffset)
  // from its target x of 900, hence the range 800 to 900 below.
  Run(0.5f);
  const ViewerPortraitSlot* slot = &viewer.GetPortraits().GetSlot(0);
  ASSERT_EQ(slot->portraitId, 4);
  ASSERT_EQ(slot->state, ViewerPortraitSlot::eSLIDE_IN);
  f32 x, y;
  slot->GetPoint(&x, &y);
  EXPECT_LT(x, 900.0f);
  EXPECT_GE(x, 800.0f);
  EXPECT_LT(slot->Alpha(), 255);
  Frame(kConfirm);
  EXPECT_EQ(slot->state, ViewerPortraitSlot::eSHOWN);
  slot->GetPoint(&x, &y);
  EXPECT_EQ(x, 900.0f);
  EXPECT_EQ(slot->Alpha(), 255);
  EXPECT_EQ(viewer.GetTextPage().GetLastLine(), 1);
}

TEST_F(EventViewerTest, TheEleventhTextCommandIsNotAStop) {
  std::vector<fx::TalkCmd> commands;
  std::vector<std::string> lines;
  for (i32 n = 0; n < 12; ++n) {
    commands.push_back(fx::ViewerLine(n));
    lines.push_back("line " + std::to_string(n));
  }
  CEventViewer& viewer = Start({commands, lines});
  for (u32 i = 0; i < 10; ++i) EXPECT_EQ(viewer.GetScript().GetStop(i), static_cast<i32>(i));
  for (i32 line = 0; line < 9; ++line) {
    ASSERT_TRUE(RunToLine(line, 4.5f)) << line;
    Frame(kConfirm);
  }
  EXPECT_EQ(viewer.GetTextPage().GetLastLine(), 11) << "line 9 runs on through lines 10 and 11";
  EXPECT_EQ(viewer.GetTextPage().GetFirstLine(), 0);
}

TEST_F(EventViewerTest, SkipEndsTheSceneInTheSameFrame) {
  CEventViewer& viewer = Start({{fx::ViewerLine(0, 3), fx::ViewerSlideIn(600, 1, 1, 900, 500)}, {"a"}});
  ASSERT_TRUE(RunToLine(0, 4.5f));
  // The line's voice is still playing and the slide has most of its 600 frames left; neither may
  // hold back a skip.
  Frame(EventViewerDriver::kSkipButton);
  EXPECT_TRUE(viewer.IsDone());
  EXPECT_FALSE(driver.CanAdvance());
  Frame(EventViewerDriver::kSkipButton);
  EXPECT_EQ(sounds.se, (std::vector<u32>{2})) << "skip is taken once";
}

// The end waits for the last line's voice, then 2 s.
TEST_F(EventViewerTest, TheLastLineEndsTheScene2SecondsAfterItsVoice) {
  CEventViewer& viewer = Start({{fx::ViewerLine(0, 9)}, {"only"}});
  ASSERT_TRUE(RunToLine(0, 4.5f));
  Frame();
  // The voice outlasts the 2-s end wait here, so the scene can only be held by the voice. Once it
  // stops, 117 frames (1.95 s) must not end the scene and 6 more, 123 in all, must pass the 120 of
  // the wait.
  Run(3.0f);
  EXPECT_FALSE(viewer.IsDone());
  voice.playing = false;
  Run(1.95f);
  EXPECT_FALSE(viewer.IsDone());
  Run(0.1f);
  EXPECT_TRUE(viewer.IsDone());
}

TEST_F(EventViewerTest, ChangingPlacesSwapsTheDrawOrderAtHalfTime) {
  // The swap starts with line 0.
  CEventViewer& viewer = Start({{fx::ViewerSlideIn(0, 1, 2, 500, 500), fx::ViewerSlideIn(0, 2, 2, 700, 500),
                                 fx::ViewerLine(0), fx::ViewerChangePlaces(60, 1, 2), fx::ViewerLine(1)},
                                {"a", "b"}});
  ASSERT_TRUE(RunToLine(0, 4.5f));
  const ViewerPortraits& p = viewer.GetPortraits();
  EXPECT_EQ(p.GetDrawOrder(0), 0);
  EXPECT_EQ(p.GetDrawOrder(1), 1);
  // The swap lasts 60 frames. 27 frames are before its half, 6 more make 33 and are past it, and
  // the last 30 bring it to 63, when it has ended.
  Run(0.45f);
  EXPECT_EQ(p.GetDrawOrder(0), 0) << "the old order before half time";
  EXPECT_LT(p.GetSlot(0).Alpha(), 255);
  Run(0.1f);
  EXPECT_EQ(p.GetDrawOrder(0), 1) << "the new order after it";
  Run(0.5f);
  EXPECT_EQ(p.GetSlot(0).state, ViewerPortraitSlot::eSHOWN);
  EXPECT_EQ(p.GetSlot(0).Alpha(), 255);
}

// Outside bytes: a script whose commands do not fit is refused; bad
// message offsets read ""; lines past the list and unknown portraits change
// nothing; a size preset outside 0-2 takes preset 1.
TEST_F(EventViewerTest, MalformedFilesAndArgumentsChangeNothing) {
  {
    std::vector<u8> script = fx::WriteTalkScript({fx::ViewerLine(0)}, 2);
    env.source.Set(15840 + kScene, script);
    ASSERT_TRUE(driver.Create());
    driver.Init();
    // Called on the viewer itself, because the driver's Load drops the result.
    EXPECT_FALSE(CEventViewer::Get()->Load(kScene));
    EXPECT_EQ(CEventViewer::Get()->GetScript().GetCount(), 0);
  }
  // Portrait 6 first slides in with preset 2 and then with 7, so the default size expected below
  // shows that 7 replaces the old preset and does not leave it standing.
  CEventViewer& viewer = Start({{fx::ViewerSlideIn(10, 6, 0, 100, 100, 2), fx::ViewerSlideIn(10, 6, 0, 100, 100, 7),
                                 fx::ViewerSlideIn(10, 8, 0, 1, 1), fx::ViewerExchange(6, 99), fx::ViewerLine(5),
                                 fx::ViewerLine(-1), fx::ViewerLine(1)},
                                {"good", "bad"}});
  // Message 1's text offset points past the file.
  std::vector<u8> list = fx::WriteViewerMessages({"good", "bad"});
  // The offsets follow the 20-byte header, two u32 to a message. The text of message 1 is entry 2
  // * 1 + 1 = 3, at byte 12 of the table.
  PutField<u32>(list, 20 + 12, 0xFFFFFF);
  // Take keeps the buffer and frees it through the allocator passed with it, so it has to come
  // from that heap and is not freed here.
  void* file = env.mainHeap.Alloc(list.size(), nullptr);
  std::memcpy(file, list.data(), list.size());
  ViewerTextPage& page = viewer.GetTextPage();
  ASSERT_TRUE(page.Take(file, static_cast<u32>(list.size()), &env.mainHeap));
  EXPECT_STREQ(page.GetLine(0), "good");
  EXPECT_STREQ(page.GetLine(1), "");
  EXPECT_STREQ(page.GetLine(2), "");
  Run(4.5f);
  EXPECT_TRUE(viewer.IsLineNew()) << "line 5 ran and waits";
  EXPECT_EQ(page.GetFirstLine(), -1) << "line 5 is not on the page";
  EXPECT_EQ(viewer.GetPortraits().GetSlot(0).size, ViewerPortraitSlot::kDefaultSize);
  EXPECT_EQ(viewer.GetPortraits().GetDrawOrder(0), 0) << "an unregistered portrait exchanges nothing";
  EXPECT_EQ(viewer.GetPortraits().GetDrawOrder(1), 1);
  Frame(kConfirm);
  EXPECT_EQ(page.GetFirstLine(), -1) << "line -1 is not on the page";
  Frame(kConfirm);
  EXPECT_EQ(page.GetFirstLine(), 1);
  EXPECT_STREQ(page.GetLine(page.GetLastLine()), "");

  std::vector<u8> shortList(12, 0);
  void* shortFile = env.mainHeap.Alloc(shortList.size(), nullptr);
  // 12 bytes are less than the 20-byte header. The page owns the buffer even when it refuses it:
  // the test does not free it, and TearDown would count it as left over.
  EXPECT_FALSE(page.Take(shortFile, 12, &env.mainHeap));
  EXPECT_EQ(page.GetLineCount(), 0);
}

TEST_F(EventViewerTest, LongPagesShrinkTheirFontTogether) {
  std::vector<std::string> lines;
  std::string text;
  for (int n = 0; n < 24; ++n) text += "words ";
  for (int n = 0; n < 8; ++n) lines.push_back(text);
  CEventViewer& viewer = Start({{fx::ViewerLine(0)}, lines});
  ASSERT_TRUE(RunToLine(0, 4.5f));
  ViewerTextPage& page = viewer.GetTextPage();
  const i32 size = page.FitFontSize();
  EXPECT_LT(size, ViewerTextPage::kFontSize);
  EXPECT_GT(size, 1);
  // At the fitted size all lines from the first to the list's end need
  // fewer than 15 rows; one point larger they do not.
  auto rows = [&](i32 s) {
    // The printer is one global object, so its style is reset before measuring and again
    // afterwards; the page's spacing and wrap width must be set here for the row counts to match.
    g_TextPrinter.ResetStyle();
    g_TextPrinter.size = g_TextPrinter.lineHeight = static_cast<f32>(s);
    g_TextPrinter.lineSpacing = ViewerTextPage::kLineSpacing;
    g_TextPrinter.wrapWidth = ViewerTextPage::kWrap;
    u32 total = 0;
    for (i32 l = 0; l < page.GetLineCount(); ++l) {
      u32 n = 0;
      g_TextPrinter.Measure(page.GetLine(l), nullptr, nullptr, &n, 1);
      total += n;
    }
    g_TextPrinter.ResetStyle();
    return total;
  };
  EXPECT_LT(rows(size), 15u);
  EXPECT_GE(rows(size + 1), 15u);

  std::vector<u8> small = fx::WriteViewerMessages({"short", "lines"});
  void* file = env.mainHeap.Alloc(small.size(), nullptr);
  std::memcpy(file, small.data(), small.size());
  ASSERT_TRUE(page.Take(file, static_cast<u32>(small.size()), &env.mainHeap));
  page.ShowLine(0);
  EXPECT_EQ(page.FitFontSize(), ViewerTextPage::kFontSize);
}

TEST_F(EventViewerTest, UnloadStopsTheMusicAndLeavesNothing) {
  Start({{fx::ViewerLine(0)}, {"a"}});
  driver.ReleaseResources();
  driver.Unload();
  // The list must hold exactly one entry: the music is stopped once, with the 60-frame fade of
  // kMusicStopFrames.
  EXPECT_EQ(sounds.musicStops, (std::vector<u32>{60}));
  driver.Destroy();
  EXPECT_EQ(CEventViewer::Get(), nullptr);
}

}  // namespace
