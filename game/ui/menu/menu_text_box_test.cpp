// The text boxes: text states and fades, the zoom and slides, the
// typewriter, fitting a box about its text, pages, the message box's and
// the prompt's input, and what the boxes draw.
#include "game/ui/menu/menu_text_box.h"

#include <cstring>
#include <string>

#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/parts_test_support.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_test_support.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/fixtures/ui_text.h"

namespace {

using TextBoxTest = talv::testing::UiLogicTest;

// Steps until the state changes; the steps taken (a guard of 100).
int StepsUntilNot(CMenuTextBox& box, u32 state, f32 dt = 1.0f) {
  int n = 0;
  while (box.textState == state && n < 100) {
    box.StepBox(dt);
    ++n;
  }
  return n;
}

TEST_F(TextBoxTest, FadesInOverNineStepsAndIsShownOnTheTenth) {
  CMenuTextBox box;
  EXPECT_EQ(box.textState, CMenuTextBox::kIdle);
  box.Open();
  EXPECT_EQ(box.textState, CMenuTextBox::kFadingIn);
  EXPECT_EQ(box.GetFadeAlpha(), 0);
  for (int i = 1; i <= 9; ++i) {
    box.StepBox(1.0f);
    EXPECT_EQ(box.textState, CMenuTextBox::kFadingIn) << i;
  }
  EXPECT_EQ(box.fadeAlpha, 255);
  box.StepBox(1.0f);
  EXPECT_EQ(box.textState, CMenuTextBox::kShown);

  // Closing: alpha 0 after nine steps, closed one step after the timer
  // reached 0, the closed flag only in that step.
  box.Close();
  EXPECT_EQ(box.textState, CMenuTextBox::kFadingOut);
  for (int i = 1; i <= 9; ++i) box.StepBox(1.0f);
  EXPECT_EQ(box.fadeAlpha, 0);
  while (box.fadeTimer > 0.0f) box.StepBox(1.0f);
  EXPECT_EQ(box.textState, CMenuTextBox::kFadingOut);
  box.StepBox(1.0f);
  EXPECT_EQ(box.textState, CMenuTextBox::kClosed);
  EXPECT_EQ(box.closedFlag, 1u);
  box.StepBox(1.0f);
  EXPECT_EQ(box.closedFlag, 0u);
  EXPECT_EQ(box.textState, CMenuTextBox::kClosed);
}

TEST_F(TextBoxTest, ModeThreeSkipsTheFadesAndCloseIgnoresBoxesOnTheirWayOut) {
  CMenuTextBox box;
  box.openMode = box.closeMode = CMenuTextBox::kAtOnce;
  box.Open();
  EXPECT_EQ(box.textState, CMenuTextBox::kShown);
  box.StepBox(1.0f);
  EXPECT_EQ(box.textState, CMenuTextBox::kShown);
  EXPECT_EQ(box.fadeAlpha, 255);
  box.Close();
  EXPECT_EQ(box.textState, CMenuTextBox::kClosed);
  EXPECT_EQ(box.closedFlag, 1u);
  box.Close();
  EXPECT_EQ(box.closedFlag, 1u);  // until the next Update
  box.StepBox(1.0f);
  EXPECT_EQ(box.closedFlag, 0u);

  // Close while fading out, closed or idle: nothing changes.
  CMenuTextBox fading;
  fading.Open();
  StepsUntilNot(fading, CMenuTextBox::kFadingIn);
  fading.Close();
  fading.StepBox(3.0f);
  const f32 timer = fading.fadeTimer;
  fading.Close();
  EXPECT_EQ(fading.fadeTimer, timer);
  EXPECT_EQ(fading.textState, CMenuTextBox::kFadingOut);
  CMenuTextBox idle;
  idle.Close();
  EXPECT_EQ(idle.textState, CMenuTextBox::kIdle);
  EXPECT_TRUE(idle.IsHidden());

  fading.Stop();
  EXPECT_EQ(fading.textState, CMenuTextBox::kIdle);
  EXPECT_EQ(fading.fadeTimer, 0.0f);
}

TEST_F(TextBoxTest, ZoomAndSlideRectangles) {
  CMenuTextBox box;  // 660, 405, 660 x 324
  f32 x, y, w, h;
  EXPECT_FALSE(box.GetBoxRect(&x, &y, &w, &h));  // idle: nothing
  box.Open();
  ASSERT_TRUE(box.GetBoxRect(&x, &y, &w, &h));
  // 90 % about the centre (990, 567).
  EXPECT_FLOAT_EQ(w, 594.0f);
  EXPECT_FLOAT_EQ(h, 291.6f);
  EXPECT_FLOAT_EQ(x, 990 * 0.1f + 660 * 0.9f);
  EXPECT_FLOAT_EQ(y, 567 * 0.1f + 405 * 0.9f);
  StepsUntilNot(box, CMenuTextBox::kFadingIn);
  EXPECT_FALSE(box.GetBoxRect(&x, &y, &w, &h));
  EXPECT_EQ(x, 660);
  EXPECT_EQ(w, 660);

  // Integer halves of an odd size.
  box.SetRect(101, 50, 301, 201);
  box.Close();
  box.fadeTimer = 0.0f;
  box.GetBoxRect(&x, &y, &w, &h);
  EXPECT_FLOAT_EQ(x, 251 * 0.1f + 101 * 0.9f);
  EXPECT_FLOAT_EQ(y, 150 * 0.1f + 50 * 0.9f);

  // From the left and the right: off by half of (W + 1920) at the start.
  for (const auto& [mode, start] : {std::pair{CMenuTextBox::kFromLeft, 660.0f - 1290},
                                    {CMenuTextBox::kFromRight, 660.0f + 1290}}) {
    CMenuTextBox slide;
    slide.openMode = mode;
    slide.Open();
    slide.GetBoxRect(&x, &y, &w, &h);
    EXPECT_EQ(x, start);
    EXPECT_EQ(w, 660);
    EXPECT_EQ(y, 405);
    slide.fadeTimer = slide.fadeDuration * 0.5f;
    slide.GetBoxRect(&x, &y, &w, &h);
    EXPECT_EQ(x, mode == CMenuTextBox::kFromLeft ? 660 - 645 : 660 + 645);
  }
}

TEST_F(TextBoxTest, TheTypewriterRevealsACharacterEachFiftiethOfASecond) {
  CMenuTextBox box;
  box.typewriter = 1;
  box.SetText("Hello", 0);
  EXPECT_EQ(box.revealedCount, 1);
  EXPECT_EQ(box.revealTimer, 0.0f);
  EXPECT_TRUE(box.IsRevealing());
  box.Open();
  box.StepBox(2.0f);  // 2/60 s: one character, 0.0133 s kept
  EXPECT_EQ(box.revealedCount, 2);
  EXPECT_NEAR(box.revealTimer, 2.0f / 60 - 0.02f, 1e-6);
  box.StepBox(1.0f);  // 0.0300: one more
  EXPECT_EQ(box.revealedCount, 3);
  box.StepBox(6.0f);  // 0.11: five at once
  EXPECT_EQ(box.revealedCount, 8);
  box.ResetReveal();
  EXPECT_FALSE(box.IsRevealing());
  box.StepBox(6.0f);
  EXPECT_EQ(box.revealedCount, -1);

  // At 60 frames a second: the first character after the second step.
  box.SetText("Hello", 0);
  box.StepBox(1.0f);
  EXPECT_EQ(box.revealedCount, 1);
  box.StepBox(1.0f);
  EXPECT_EQ(box.revealedCount, 2);
}

TEST_F(TextBoxTest, FittingSizesAndCentresTheBox) {
  // A short text gives the minimum box.
  CMenuTextBox box;
  box.SetText("Yes or no?", 1);
  EXPECT_EQ(box.boxW, 576);
  EXPECT_EQ(box.boxH, 244);
  EXPECT_EQ(box.boxX, 672);
  EXPECT_EQ(box.boxY, 418);
  EXPECT_STREQ(box.GetText(), "Yes or no?");

  auto measure = [](const char* text, i32 wrap, f32 spacing) {
    CTextPrinter& p = g_TextPrinter;
    p.size = p.lineHeight = 30;
    p.lineSpacing = spacing;
    p.wrapWidth = wrap;
    f32 size[2];
    p.MeasureF(text, &size[0], &size[1], nullptr, 1);
    p.ResetStyle();
    return std::pair{size[0], size[1]};
  };
  // A wide text is measured again at the wrap width.
  std::string wide;
  for (int i = 0; i < 15; ++i) wide += "WWWW ";
  box.SetText(wide.c_str(), 1);
  const auto [wrappedW, wrappedH] = measure(wide.c_str(), 960, 18.0f);
  EXPECT_LE(wrappedW, 960);
  EXPECT_EQ(box.boxW, static_cast<i32>(wrappedW) + 216);
  EXPECT_EQ(box.boxH, std::max(static_cast<i32>(wrappedH) + 168, 244));
  EXPECT_EQ(box.boxX, 960 - box.boxW / 2);

  // The prompt: always text height + 246.
  for (const char* text : {"One line", "One\nTwo\nThree\nFour"}) {
    CMenuPromptBox prompt;
    prompt.SetText(text, 1);
    EXPECT_EQ(prompt.boxH, static_cast<i32>(measure(text, kNoWrap, 18.0f).second) + 246) << text;
  }

  // The message box: max(max(w, 10 x size) + 216, 516) by max(h + 204, 276).
  CMenuMessageBox message;
  message.SetText("OK", 1);
  EXPECT_EQ(message.boxW, 516);
  EXPECT_EQ(message.boxH, 276);
  message.SetText(wide.c_str(), 1);
  u32 messageW = 0;
  g_TextPrinter.size = g_TextPrinter.lineHeight = 30;
  g_TextPrinter.lineSpacing = 18;
  g_TextPrinter.wrapWidth = 960;
  g_TextPrinter.Measure(wide.c_str(), &messageW, nullptr, nullptr, 1);
  g_TextPrinter.ResetStyle();
  EXPECT_EQ(message.boxW, static_cast<i32>(messageW) + 216);
  EXPECT_EQ(message.boxY, 540 - message.boxH / 2);
}

TEST_F(TextBoxTest, TextsAreCutOnACharacterBoundaryAndPagesAreBounded) {
  CMenuTextBox box;
  const std::string ascii(600, 'a');
  box.SetText(ascii.c_str(), 0);
  EXPECT_EQ(std::strlen(box.GetText()), 511u);
  std::string kana;
  for (int i = 0; i < 200; ++i) kana += "\xE3\x81\x82";  // あ
  box.SetText(kana.c_str(), 0);
  EXPECT_EQ(std::strlen(box.GetText()), 510u);  // 170 whole characters

  CMenuTextBoxEx pages;
  pages.typewriter = 1;
  pages.AddText(std::string(512, 'x').c_str(), 0);  // 512 bytes: refused
  EXPECT_EQ(pages.pageCount, 0);
  for (int i = 0; i < 33; ++i) pages.AddText(("page " + std::to_string(i)).c_str(), 0);
  EXPECT_EQ(pages.pageCount, 32);
  EXPECT_STREQ(pages.GetText(), "page 0");
  EXPECT_STREQ(pages.pages[31], "page 31");
  EXPECT_FALSE(pages.IsLastPage());
  pages.revealedCount = -1;
  EXPECT_TRUE(pages.NextPage());
  EXPECT_STREQ(pages.GetText(), "page 1");
  EXPECT_EQ(pages.revealedCount, 1);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCursor});
  while (pages.NextPage()) {
  }
  EXPECT_TRUE(pages.IsLastPage());
  EXPECT_EQ(pages.currentPage, 31);
  pages.Clear();
  EXPECT_EQ(pages.pageCount, 0);
  EXPECT_EQ(pages.currentPage, 0);
  EXPECT_STREQ(pages.GetText(), "");
}

TEST_F(TextBoxTest, TheMessageBoxIgnoresDecideOnItsFirstShownStep) {
  CMenuMessageBox box;
  box.SetText("Saved.", 1);
  box.Open();
  input.Press(0, kUiButtonDecide);
  StepsUntilNot(box, CMenuTextBox::kFadingIn);
  EXPECT_EQ(box.textState, CMenuTextBox::kShown);  // the lock took this step's press
  EXPECT_EQ(box.inputLock, 0u);
  box.StepBox(1.0f);
  EXPECT_EQ(box.textState, CMenuTextBox::kFadingOut);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(box.inputLock, 1u);
  // Opened again: the first shown step ignores it again.
  StepsUntilNot(box, CMenuTextBox::kFadingOut);
  box.Open();
  StepsUntilNot(box, CMenuTextBox::kFadingIn);
  EXPECT_EQ(box.textState, CMenuTextBox::kShown);
  // Another player's pad does nothing.
  input.Release();
  input.Press(1, kUiButtonDecide);
  box.StepBox(1.0f);
  EXPECT_EQ(box.textState, CMenuTextBox::kShown);
  box.pad = 1;
  box.StepBox(1.0f);
  EXPECT_EQ(box.textState, CMenuTextBox::kFadingOut);

  // The blink flag toggles every quarter second.
  CMenuMessageBox blink;
  for (int i = 0; i < 16; ++i) blink.StepBox(1.0f);
  EXPECT_EQ(blink.blinkFlag, 1u);
}

TEST_F(TextBoxTest, PromptAnswers) {
  auto shown = [&](u32 firstAnswer) {
    auto prompt = std::make_unique<CMenuPromptBox>();
    prompt->SetText("Quit?", 1);
    prompt->Open();
    EXPECT_EQ(prompt->answer, 1u);  // opening chooses the second
    prompt->answer = firstAnswer;
    input.Release();
    StepsUntilNot(*prompt, CMenuTextBox::kFadingIn);  // the shown step takes no input
    sound.Take();
    return prompt;
  };
  // Cancel answers 1 whatever was chosen; decide keeps the choice.
  for (u32 chosen : {0u, 1u}) {
    auto prompt = shown(chosen);
    input.Press(0, kUiButtonCancel);
    prompt->StepBox(1.0f);
    EXPECT_EQ(prompt->answer, 1u);
    EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
    prompt = shown(chosen);
    input.Press(0, kUiButtonDecide);
    prompt->StepBox(1.0f);
    EXPECT_EQ(prompt->answer, chosen);
    EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
    EXPECT_EQ(prompt->textState, CMenuTextBox::kFadingOut);
    EXPECT_TRUE(prompt->IsActive());
    StepsUntilNot(*prompt, CMenuTextBox::kFadingOut);
    EXPECT_EQ(prompt->textState, CMenuTextBox::kClosed);
    EXPECT_TRUE(prompt->IsActive());  // an answer to read
    prompt->answer = 2;
    EXPECT_FALSE(prompt->IsActive());
    prompt->Stop();
    EXPECT_FALSE(prompt->IsActive());
  }
  // Left and right move the choice with the cursor sound; no sound where it is.
  auto prompt = shown(1);
  input.Press(0, kUiButtonRight);
  prompt->StepBox(1.0f);
  EXPECT_TRUE(sound.Take().empty());
  input.Press(0, kUiButtonLeft);
  prompt->StepBox(1.0f);
  EXPECT_EQ(prompt->answer, 0u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCursor});
  input.Press(0, kUiButtonRight);
  prompt->StepBox(1.0f);
  EXPECT_EQ(prompt->answer, 1u);
  // The cursor turns half a turn a second; the own pulse runs.
  const f32 angle = prompt->cursorAngle;
  input.Release();
  prompt->StepBox(30.0f);
  EXPECT_NEAR(prompt->cursorAngle, angle + 30 * 0.05235988f, 1e-5);
  EXPECT_EQ(prompt->pulse.running, 1u);
  EXPECT_GT(prompt->pulse.pulseValue, 0.0f);

  // Clear keeps the text, sets spacing 3 and no text area.
  prompt->textAreaW = 10;
  prompt->Clear();
  EXPECT_STREQ(prompt->GetText(), "Quit?");
  EXPECT_EQ(prompt->lineSpacing, 3.0f);
  EXPECT_EQ(prompt->textAreaW, 0);
}

TEST_F(TextBoxTest, TheFadePanelFadesWithoutText) {
  CMenuFadePanel panel;
  panel.Open();
  for (int i = 0; i < 5; ++i) panel.Step(1.0f);
  EXPECT_NEAR(panel.fadeAlpha, 141, 1);
  while (panel.textState == CMenuFadePanel::kFadingIn) panel.Step(1.0f);
  EXPECT_EQ(panel.textState, CMenuFadePanel::kShown);
  EXPECT_TRUE(panel.IsBoxVisible());
}

TEST_F(TextBoxTest, CreateAllocatesWithoutInitAndFailsWithTheAllocator) {
  CMenuPromptBox* prompt = CMenuPromptBox::Create(&heap);
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->answer, 1u);
  CMenuMessageBox* message = CMenuMessageBox::Create(nullptr);  // the main heap
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(heap.CountUsedBlocks(), 2u);
  CMenuObject::Delete(&heap, prompt);
  CMenuObject::Delete(nullptr, message);
  heap.SetFailAllocations(true);
  EXPECT_EQ(CMenuMessageBox::Create(&heap), nullptr);
  EXPECT_EQ(CMenuPromptBox::Create(&heap), nullptr);
  heap.SetFailAllocations(false);
}

// ---- drawing ----------------------------------------------------------------------------------

class TextBoxDrawTest : public talv::testing::UiPartsTest {
 protected:
  void ReleaseParts() override { g_BlinkPulse = CBlinkPulse{}; }
  // Draws and answers the glyphs printed and the quads drawn.
  std::pair<u32, std::vector<talv::testing::S_CAPTURED_QUAD>> Draw(CMenuTextBox& box) {
    BeginCapture();
    g_TextPrinter.BeginFrame();
    box.DrawIfActive(10);
    const u32 glyphs = g_TextPrinter.GetPrimitiveCount();
    Draw2DFlushLayers(device);
    return {glyphs, talv::testing::AllQuads(EndCapture())};
  }
};

TEST_F(TextBoxDrawTest, TheTextShowsOnlyOnceShownAndOnlyForAlignmentsZeroAndTwo) {
  CMenuTextBox box;
  box.SetText("AB", 0);
  EXPECT_EQ(Draw(box).second.size(), 0u);  // idle: nothing
  box.Open();
  box.StepBox(1.0f);
  auto [glyphs, quads] = Draw(box);
  EXPECT_EQ(glyphs, 0u);  // fading: the frame only
  EXPECT_EQ(quads.size(), 9u);
  StepsUntilNot(box, CMenuTextBox::kFadingIn);
  std::tie(glyphs, quads) = Draw(box);
  EXPECT_EQ(glyphs, 2u);
  EXPECT_EQ(quads.size(), 11u);
  EXPECT_EQ(quads[0].Left(), 660);
  EXPECT_EQ(quads[0].Top(), 405);
  EXPECT_EQ(quads[9].Left(), 660 + 108);  // at the margins
  EXPECT_EQ(quads[9].Top(), 405 + 84);

  box.alignment = 2;
  box.textAreaW = 200;
  box.textAreaH = 100;
  std::tie(glyphs, quads) = Draw(box);
  ASSERT_EQ(glyphs, 2u);
  // Centred on (X + margin + 100, Y + margin + 50): with the box's wrap
  // width the block starts half of it to the left.
  EXPECT_EQ(quads[9].Left(), 660 + 108 + 100 - 480);
  box.wrapWidth = kNoWrap;
  std::tie(glyphs, quads) = Draw(box);
  f32 width = 0;
  g_TextPrinter.size = 30;
  g_TextPrinter.MeasureWidth("AB", &width, nullptr, 1);
  g_TextPrinter.ResetStyle();
  EXPECT_NEAR(quads[9].Left(), 660 + 108 + 100 - width / 2, 1e-3);
  box.wrapWidth = 960;

  box.alignment = 1;
  std::tie(glyphs, quads) = Draw(box);
  EXPECT_EQ(glyphs, 0u);
  EXPECT_EQ(quads.size(), 9u);

  // The typewriter: what is revealed, then the reveal ends.
  box.alignment = 0;
  box.typewriter = 1;
  box.SetText("ABCD", 0);
  std::tie(glyphs, quads) = Draw(box);
  EXPECT_EQ(glyphs, 1u);
  box.revealedCount = 10;
  Draw(box);
  EXPECT_FALSE(box.IsRevealing());
}

TEST_F(TextBoxDrawTest, ThePromptDrawsItsPlatesAndTurningCursor) {
  CMenuPromptBox prompt;
  prompt.openMode = CMenuTextBox::kAtOnce;
  prompt.SetText("", 1);
  prompt.Open();
  prompt.answer = 0;
  prompt.pulse.pulseValue = 0.25f;
  auto [glyphs, quads] = Draw(prompt);
  EXPECT_EQ(glyphs, 0u);
  // Frame 9, rule 3, plate 80, its glow, plate 81, the cursor.
  ASSERT_EQ(quads.size(), 16u);
  const f32 cx = static_cast<f32>(prompt.boxX) + prompt.boxW * 0.5f;
  const f32 y0 = static_cast<f32>(prompt.boxY + prompt.boxH - 138);
  EXPECT_EQ(quads[9].Left(), prompt.boxX + 60);
  EXPECT_EQ(quads[11].Right(), prompt.boxX + prompt.boxW - 60);
  EXPECT_EQ(quads[12].Left(), cx - 168);
  EXPECT_EQ(quads[12].Top(), y0);
  EXPECT_EQ(quads[12].Colour() >> 24, 255u);
  EXPECT_EQ(quads[13].Left(), cx - 168);
  EXPECT_EQ(quads[13].Colour() >> 24, 127u);  // 255 x pulse x 2
  EXPECT_EQ(quads[14].Left(), cx + 42);
  EXPECT_EQ(quads[15].corner[0].x, cx - 204);  // not turned yet
  EXPECT_EQ(quads[15].Width(), 60);
  // Answer 1: the glow moves to the second plate, the cursor beside it.
  prompt.answer = 1;
  std::tie(glyphs, quads) = Draw(prompt);
  ASSERT_EQ(quads.size(), 16u);
  EXPECT_EQ(quads[13].Left(), cx + 42);
  EXPECT_EQ(quads[14].Left(), cx + 42);
  EXPECT_EQ(quads[15].corner[0].x, cx + 6);
}

TEST_F(TextBoxDrawTest, TheMessageBoxStartsThePulseForItsPageCursor) {
  CMenuMessageBox box;
  box.openMode = CMenuTextBox::kAtOnce;
  box.SetText("", 1);
  box.Open();
  EXPECT_EQ(g_BlinkPulse.running, 0u);
  const auto quads = Draw(box).second;
  EXPECT_EQ(g_BlinkPulse.running, 1u);
  ASSERT_EQ(quads.size(), 11u);  // frame, the cursor and its glow
  EXPECT_EQ(quads[10].Left(), box.boxX + box.boxW - 132 - 6);
}

}  // namespace
