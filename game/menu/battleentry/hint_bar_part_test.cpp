// The hint bar: SetText's restart, the arrow pulses at both frame rates,
// sides without a button, the pieces' places and the text's limit.
#include "game/menu/battleentry/hint_bar_part.h"

#include <cstring>
#include <string>

#include "game/menu/menu_test_support.h"
#include "game/ui/draw2d/sprite_rects.h"

namespace {

using talv::testing::PrintedGlyphs;
using talv::testing::S_CAPTURED_QUAD;
using talv::testing::SpritesOf;

constexpr f32 kBarX = 1248, kBarY = 252;
constexpr u32 kHintLayer = 7;

class HintBarTest : public talv::testing::MenuPartsTest {
 protected:
  void SetUp() override {
    MenuPartsTest::SetUp();
    if (HasFatalFailure()) return;
    bar = CreateHintBarPart(&mainHeap);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsHidden());
    EXPECT_EQ(bar->leftKind, CHintBarPart::kNoButton);
    bar->rect[0] = kBarX;
    bar->rect[1] = kBarY;
  }
  void ReleaseMenuObjects() override { CMenuObject::Destroy(&mainHeap, bar); }

  std::vector<S_CAPTURED_QUAD> Draw() {
    return Drawn([&] { bar->Render(kHintLayer); });
  }
  // Frames until the left pulse has run out.
  u32 FramesOfAPulse() {
    bar->PulseArrow(CHintBarPart::kLeft);
    u32 frames = 0;
    while (bar->leftPulse > 0.0f && frames < 100) {
      bar->Step(1.0f);
      ++frames;
    }
    return frames;
  }

  CHintBarPart* bar = nullptr;
};

TEST_F(HintBarTest, SetTextOnAnOpenBarStartsItsOpeningAgain) {
  LoadGameData();
  bar->SetText("Rewards", 1, 2);
  EXPECT_TRUE(bar->IsOpening());
  for (int i = 0; i < 9; ++i) bar->Step(1.0f);
  EXPECT_TRUE(bar->IsOpen());
  bar->SetText("Goals", 3, 3);
  EXPECT_TRUE(bar->IsOpening());
  EXPECT_EQ(bar->timer, 0.0f);
  EXPECT_STREQ(bar->text, "Goals");
  EXPECT_EQ(bar->rightKind, 3u);
  bar->SetButtons(1, 2);
  EXPECT_TRUE(bar->IsOpening()) << "the buttons alone change nothing else";
  EXPECT_EQ(bar->leftKind, 1u);
}

TEST_F(HintBarTest, APulseLastsAFifthOfASecondAtEitherFrameRate) {
  LoadGameData();
  EXPECT_EQ(FramesOfAPulse(), 12u) << "60 frames a second";
  frame.frameMode = 2;
  EXPECT_EQ(FramesOfAPulse(), 6u) << "30 frames a second";
  // A pulse restarted mid-way starts again at 0.2 s; the other side's runs on.
  frame.frameMode = 1;
  bar->PulseArrow(CHintBarPart::kLeft);
  bar->PulseArrow(CHintBarPart::kRight);
  for (int i = 0; i < 6; ++i) bar->Step(1.0f);
  EXPECT_NEAR(bar->leftPulse, 0.1f, 1e-5);
  bar->PulseArrow(CHintBarPart::kLeft);
  EXPECT_EQ(bar->leftPulse, CHintBarPart::kPulseTime);
  EXPECT_NEAR(bar->rightPulse, 0.1f, 1e-5);
  bar->PulseArrow(2);
  EXPECT_NEAR(bar->rightPulse, 0.1f, 1e-5) << "no third side";
}

TEST_F(HintBarTest, TheArrowsJumpOutwardsAndASideOfKind3ShowsNothing) {
  LoadGameData();
  bar->SetText("Goals", 1, 2);
  bar->Show();
  auto q = Draw();
  // Button pictures: sprites 4 and 5 of the menu sheet, 36 high, their width
  // from their proportions; the left from x 24, the right up to x 408.
  const SUiSpriteRect& left = GetSpriteRectRow(kMenuSheetId, 4);
  const SUiSpriteRect& right = GetSpriteRectRow(kMenuSheetId, 5);
  const auto l = SpritesOf(q, 4, kMenuSheetId), r = SpritesOf(q, 5, kMenuSheetId);
  ASSERT_EQ(l.size(), 1u);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(l[0].Left(), kBarX + 24);
  EXPECT_EQ(l[0].Top(), kBarY + 8);
  EXPECT_NEAR(l[0].Width(), 36.0f * left.w / left.h, 1e-3);
  EXPECT_EQ(l[0].Height(), 36);
  EXPECT_EQ(r[0].Right(), kBarX + 408);
  EXPECT_NEAR(r[0].Width(), 36.0f * right.w / right.h, 1e-3);
  ASSERT_EQ(SpritesOf(q, 24).size(), 1u);
  EXPECT_EQ(SpritesOf(q, 24)[0].Left(), kBarX - 6);
  EXPECT_EQ(SpritesOf(q, 25)[0].Left(), kBarX + 402);
  // The text centred on (216, 27).
  const auto glyphs = PrintedGlyphs();
  ASSERT_EQ(glyphs.size(), 5u);
  EXPECT_NEAR((glyphs.front().rect[0] + glyphs.back().rect[2]) / 2, kBarX + 216, 1e-3);
  EXPECT_NEAR((glyphs.front().rect[1] + glyphs.front().rect[3]) / 2, kBarY + 27, 1e-3);

  // 12 px out at a pulse's start, half of it half-way.
  bar->PulseArrow(CHintBarPart::kLeft);
  bar->PulseArrow(CHintBarPart::kRight);
  q = Draw();
  EXPECT_EQ(SpritesOf(q, 24)[0].Left(), kBarX - 6 - 12);
  EXPECT_EQ(SpritesOf(q, 25)[0].Left(), kBarX + 402 + 12);
  for (int i = 0; i < 6; ++i) bar->Step(1.0f);
  EXPECT_NEAR(SpritesOf(Draw(), 24)[0].Left(), kBarX - 6 - 6, 1e-3);

  // Kind 3 (and anything past the pictures): neither button nor arrow,
  // while its pulse still runs out.
  bar->SetButtons(3, 7);
  bar->PulseArrow(CHintBarPart::kLeft);
  q = Draw();
  EXPECT_TRUE(SpritesOf(q, 24).empty());
  EXPECT_TRUE(SpritesOf(q, 25).empty());
  EXPECT_TRUE(SpritesOf(q, 2, kMenuSheetId).empty() && SpritesOf(q, 4, kMenuSheetId).empty() &&
              SpritesOf(q, 5, kMenuSheetId).empty());
  EXPECT_FALSE(SpritesOf(q, 51).size() + [&] {
    u32 n = 0;
    for (const S_CAPTURED_QUAD& quad : q) n += talv::testing::ShowsPartOf(quad, 51);
    return n;
  }() == 0) << "the bar itself stays";
  for (int i = 0; i < 12; ++i) bar->Step(1.0f);
  EXPECT_EQ(bar->leftPulse, 0.0f);
}

TEST_F(HintBarTest, ALongTextIsCutOnACharacterBoundaryAt255Bytes) {
  LoadGameData();
  std::string text;
  for (int i = 0; i < 100; ++i) text += "\xE3\x81\x82";  // 300 bytes
  bar->SetText(text.c_str(), 1, 1);
  EXPECT_EQ(std::strlen(bar->text), 255u);
  text = std::string(254, 'a') + "\xC3\xA9";  // the last character would need byte 256
  bar->SetText(text.c_str(), 1, 1);
  EXPECT_EQ(std::strlen(bar->text), 254u);
  bar->SetText(nullptr, 1, 1);
  EXPECT_STREQ(bar->text, "");
}

}  // namespace
