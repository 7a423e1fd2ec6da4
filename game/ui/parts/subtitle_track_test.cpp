// Subtitle files: checked on load, entries shown within their span,
// wrapped when wide, cues vibrating the pad once per load.
#include "game/ui/parts/subtitle_track.h"

#include <cmath>
#include <cstring>
#include <string>

#include "game/data/game_options.h"
#include "game/ui/parts/parts_test_support.h"
#include "tools/fixtures/bytes.h"
#include "tools/fixtures/ui_subtitles.h"

namespace {

using talv::fixtures::SubtitleEntry;
using talv::fixtures::WriteSubtitleFile;

// The track and the options are globals, so ReleaseParts frees the one and zeroes the other to
// keep tests independent.
class SubtitleTrackTest : public talv::testing::UiPartsTest {
 protected:
  void SetUp() override {
    UiPartsTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so it has to be checked
    // for here.
    if (HasFatalFailure()) return;
    SetOption(1);
    track = GetSubtitleTrackMain();
    ASSERT_NE(track, nullptr);
  }
  void ReleaseParts() override {
    ReleaseSubtitleTrack();
    std::memset(&g_GameOptions, 0, sizeof g_GameOptions);
  }
  static void SetOption(u8 on) { reinterpret_cast<u8*>(&g_GameOptions)[kSubtitleOptionByte] = on; }
  void Load(u32 n, const std::vector<SubtitleEntry>& entries) {
    files.Set(CSubtitleTrack::kFirstFileId + n, WriteSubtitleFile(entries));
    track->Load(n);
  }
  // Starts a new frame on each call, so the count covers a single update and calls can be combined
  // in any order.
  u32 PrintedAt(f32 time) {
    NewFrame();
    track->Update(time);
    return g_TextPrinter.GetPrimitiveCount();
  }
  CSubtitleTrack* track = nullptr;
};

TEST_F(SubtitleTrackTest, EntriesShowWithinTheirSpanEndsIncluded) {
  EXPECT_EQ(GetSubtitleTrackMain(), track);  // one track
  // The empty third entry spans every time used below, so the zero counts also show that an empty
  // text prints nothing.
  Load(3, {{1.0f, 2.0f, "Hello"}, {1.5f, 3.0f, "World"}, {0.0f, 9.0f, ""}});
  ASSERT_TRUE(track->IsLoaded());
  EXPECT_EQ(PrintedAt(0.5f), 0u);
  const u32 one = PrintedAt(1.0f);
  EXPECT_GT(one, 0u);
  EXPECT_EQ(PrintedAt(2.0f), one + PrintedAt(3.0f));  // both together at 2.0
  EXPECT_GT(PrintedAt(3.0f), 0u);
  EXPECT_EQ(PrintedAt(3.01f), 0u);
  // Centred on the screen at y 930, on layer 14.
  NewFrame();
  track->Update(1.0f);
  u32 width = 0;
  g_TextPrinter.ResetStyle();
  g_TextPrinter.MeasureSize("Hello", &width, nullptr, 1);
  EXPECT_EQ(Glyph(0)->rect[0], (1920.0f - static_cast<f32>(width)) / 2);
  EXPECT_GT(Draw2DCountLayer(14), 0u);

  // The option off: nothing printed.
  SetOption(0);
  EXPECT_EQ(PrintedAt(1.0f), 0u);
  // Numbers past the files change nothing.
  track->Load(CSubtitleTrack::kFileCount);
  // Load returns on 246 before it unloads, so file 3 is still there.
  EXPECT_TRUE(track->IsLoaded());
  track->Unload();
  EXPECT_FALSE(track->IsLoaded());
  EXPECT_EQ(PrintedAt(1.0f), 0u);
}

TEST_F(SubtitleTrackTest, WideTextsWrapAndThreeLinesLoseTheirSpacing) {
  // Words until the text is wider than the wrap width, then twice that.
  g_TextPrinter.ResetStyle();
  std::string two, three;
  // The first text is just over 1344 wide and so needs two lines. The second is over 2800, more
  // than two full lines of 1344 (2688), and so needs at least three. The length limit ends the
  // loop if no text fits.
  for (std::string t = "Word"; two.empty() || three.empty(); t += " Word") {
    u32 w = 0;
    g_TextPrinter.MeasureSize(t.c_str(), &w, nullptr, 1);
    if (w > 1344 && w < 1500 && two.empty()) two = t;
    if (w > 2800 && three.empty()) three = t;
    ASSERT_LT(t.size(), 1000u);
  }
  Load(0, {{0.0f, 1.0f, two}, {2.0f, 3.0f, three}});
  NewFrame();
  track->Update(0.5f);
  // Readable after the update because DrawLine restores the wrap width but leaves the spacing as
  // it set it.
  EXPECT_EQ(g_TextPrinter.lineSpacing, 8.0f);
  EXPECT_EQ(g_TextPrinter.wrapWidth, kNoWrap);  // back to none
  NewFrame();
  track->Update(2.5f);
  EXPECT_EQ(g_TextPrinter.lineSpacing, 0.0f);
  // Lines 42 px apart.
  f32 lowest = 0;
  for (u32 i = 0; i < g_TextPrinter.GetPrimitiveCount(); ++i) lowest = std::max(lowest, Glyph(i)->rect[1]);
  // From the first line to the third are two steps of 42, or 84; with the spacing of 8 kept it
  // would be 100.
  EXPECT_NEAR(lowest - Glyph(0)->rect[1], 2 * 42, 1.0f);
}

TEST_F(SubtitleTrackTest, ACueVibratesOncePerLoadEvenWithTheOptionOff) {
  SetOption(0);
  SubtitleEntry cue{10.0f, 11.5f, "", true};
  Load(7, {cue});
  EXPECT_EQ(PrintedAt(10.25f), 0u);
  ASSERT_EQ(input.vibrations.size(), 2u);
  EXPECT_EQ(input.vibrations[0].player, 0u);
  EXPECT_EQ(input.vibrations[0].motor, 0u);
  // The cue runs for what is left of its span: (11.5 - 10.25) * 60 = 75 frames.
  EXPECT_EQ(input.vibrations[0].frames, 75u);
  EXPECT_EQ(input.vibrations[0].strength, 1.0f);
  EXPECT_EQ(input.vibrations[1].motor, 1u);
  EXPECT_EQ(input.vibrations[1].strength, 0.25f);
  // Still inside the span, but the first update zeroed the cue's first byte, so it now counts as
  // an empty text.
  track->Update(10.5f);
  EXPECT_EQ(input.vibrations.size(), 2u);  // spent
  // Reloading brings the cue's bytes back. At 11.0 half a second is left, hence 30 frames.
  track->Load(7);
  track->Update(11.0f);
  EXPECT_EQ(input.vibrations.size(), 4u);  // fires again after a reload
  EXPECT_EQ(input.vibrations[2].frames, 30u);

  // Times are data: a cue lasting for ever vibrates for a bounded count,
  // an entry with a NaN time never shows.
  input.vibrations.clear();
  SubtitleEntry forever{0.0f, 1e30f, "", true};
  SubtitleEntry nan{std::nanf(""), std::nanf(""), "", true};
  Load(8, {forever, nan});
  track->Update(1.0f);
  // Two calls are one cue's two motors; a NaN entry that fired would make it four.
  ASSERT_EQ(input.vibrations.size(), 2u);
  EXPECT_EQ(input.vibrations[0].frames, 4000000000u);
}

TEST_F(SubtitleTrackTest, MalformedFilesLoadAsEmpty) {
  const std::vector<u8> good = WriteSubtitleFile({{0.0f, 1.0f, "Hi"}});
  ASSERT_TRUE(IsValidSubtitleFile(good.data(), static_cast<u32>(good.size())));
  struct S_CASE {
    const char* what;
    std::vector<u8> bytes;
  };
  std::vector<S_CASE> cases;
  cases.push_back({"too short", {0, 0, 0, 0, 1, 0}});
  auto count = good;
  // Times 4 this wraps to 0 in 32 bits, so a check that multiplied would accept it.
  talv::fixtures::PutAt<u32>(&count, 4, 0x40000000);
  cases.push_back({"count past the file", count});
  auto offset = good;
  // Leaves 4 bytes for an entry that needs at least 9.
  talv::fixtures::PutAt<u32>(&offset, 8, static_cast<u32>(good.size()) - 4);
  cases.push_back({"entry past the end", offset});
  auto huge = good;
  // Adding 16 to this offset wraps to 0; the check must refuse it before doing any sum.
  talv::fixtures::PutAt<u32>(&huge, 8, 0xFFFFFFF0u);
  cases.push_back({"offset wraps", huge});
  auto open = good;
  open.pop_back();  // the text's terminator
  cases.push_back({"unterminated text", open});
  for (const S_CASE& c : cases) {
    EXPECT_FALSE(IsValidSubtitleFile(c.bytes.data(), static_cast<u32>(c.bytes.size()))) << c.what;
    files.Set(CSubtitleTrack::kFirstFileId + 1, c.bytes);
    track->Load(1);
    EXPECT_FALSE(track->IsLoaded()) << c.what;
    EXPECT_EQ(PrintedAt(0.5f), 0u) << c.what;
  }
  // An empty file list.
  files.Set(CSubtitleTrack::kFirstFileId + 2, WriteSubtitleFile({}));
  track->Load(2);
  // No entries is still a valid file: loaded, with a count of 0.
  EXPECT_TRUE(track->IsLoaded());
  EXPECT_EQ(PrintedAt(0.5f), 0u);
}

}  // namespace
