/*
 * Drives the page through its owner's calls with a simulated pad, then draws one slot line on its
 * own and inspects the quads and glyphs it produced. The first fixture builds both text banks from
 * callbacks, so a test that wants other words fills the override map and reloads the texts before
 * drawing. Page tests open a screen with a chosen mode, remembered slot and mask of used slots,
 * step it frame by frame and take the recorded sounds. The slot line fixture builds on that setup
 * and reuses one panel for its draws, setting the summary and slot 0's mark each time.
 */
#include "game/menu/save/save_load_page.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

#include "game/data/person_data.h"
#include "game/menu/options/options_test_support.h"
#include "game/ui/lists/camp_panel_draw.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/loading_screen.h"
#include "game/ui/parts/saving_indicator.h"
#include "tools/fixtures/save_screen_data.h"

namespace talv::testing {
namespace {

using Summary = std::array<u32, kSlotSummaryWords>;

class SaveLoadPageTest : public OptionsTest {
 protected:
  void SetUp() override {
    // The lookup runs whenever a bank file is built, so an entry added to mainOverride after SetUp
    // takes effect at the next ReloadTexts.
    mainText = [this](u32 list, u32 entry) {
      const auto found = mainOverride.find({list, entry});
      return found != mainOverride.end() ? found->second : fixtures::SaveScreenMainText(list, entry);
    };
    OptionsTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so the failure has to be
    // checked here before more is built on it.
    if (HasFatalFailure()) return;
    menuText = fixtures::SaveScreenMenuText;
    ReloadTexts();
    ASSERT_TRUE(CCaptionBar::Create(&mainHeap));
    ASSERT_TRUE(CSavingIndicator::Create(&mainHeap));
  }
  void ReleaseMenuObjects() override {
    OptionsTest::ReleaseMenuObjects();
    CCaptionBar::Destroy(&mainHeap);
    CSavingIndicator::Destroy(&mainHeap);
  }
  // Replaces the contents of both banks: each is unloaded, its file is rebuilt from the current
  // callbacks, and it is loaded and committed again. Text pointers taken before this call must not
  // be used after it.
  void ReloadTexts() {
    g_PersonTable.Unload();
    ASSERT_TRUE(g_PersonTable.Load());
    // The casts give both elements the same pointer type, which a braced list in a range-based for
    // requires.
    for (CTextBank* bank : {static_cast<CTextBank*>(&g_MenuTextBank), static_cast<CTextBank*>(&g_MainTextBank)})
      bank->Unload();
    files.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, menuText));
    files.Set(g_MainTextBank.GetFileId(), BuildTextBankFile(g_MainTextBank, mainText));
    for (CTextBank* bank : {static_cast<CTextBank*>(&g_MenuTextBank), static_cast<CTextBank*>(&g_MainTextBank)}) {
      ASSERT_TRUE(bank->Load());
      ASSERT_TRUE(bank->Commit(&mainHeap));
    }
  }

  // The page in `mode` with the remembered slot and the slots of `usedMask`
  // in use, opened and taking input.
  CSaveLoadPage* OpenScreen(u32 mode, u32 remembered, u32 usedMask) {
    // Must be set before the page opens, because the first cursor comes from it: 2 in load mode
    // opens on slot 2, while 0 in save mode opens on slot 1.
    host.settings[20] = remembered;
    CSaveLoadPage* page = Own(CreateSaveLoadPage(&mainHeap));
    if (!page) return nullptr;
    for (u32 i = 0; i < 4; ++i) {
      // Bit i stands for slot i, so 0b0100 makes slot 2 the only used one.
      const Summary words = (usedMask >> i) & 1 ? fixtures::UsedSlotSummary() : fixtures::EmptySlotSummary();
      page->AddSlotSummary(words.data());
    }
    page->SetMode(mode);
    OpenPage(page);
    return page;
  }
  // One step with pressed and repeat words.
  void StepPad(CMenuWindow* page, u32 pressed, u32 repeat) {
    // A press also counts as a repeat, but a repeat alone leaves the pressed word at 0. That is
    // how a held button is imitated, and the cursor cases rely on it because only a fresh press
    // wraps.
    input.pads[0] = S_UI_PAD{pressed | repeat, pressed, repeat | pressed, {}};
    page->Step(1.0f);
    input.Release();
  }
  // Confirms the cursor's slot with the prompt answered yes.
  void Confirm(CSaveLoadPage* page) {
    Tap(page, kDecide);
    // The starting answer differs by prompt: saves start on no (1), a load starts on yes (0). It
    // is read first so that the left press is sent only when the answer has to change.
    const u32 answer = page->GetPromptBox()->answer;
    Run(page, 20);
    if (answer != 0) Tap(page, kUiButtonLeft);
    Tap(page, kDecide);
    for (int i = 0; i < 30 && page->GetPromptBox()->IsActive(); ++i) page->Step(1.0f);
    // Drops the sounds of the prompt, so the caller's next Take sees only what follows.
    sound.Take();
  }

  std::map<std::pair<u32, u32>, std::string> mainOverride;
};

// The expected cursor and caption are those after the optional input step. Caption 283 is used
// throughout save mode and for used slots in load mode; 285 is for an empty slot in load mode.
struct SCursorCase {
  const char* name;
  u32 mode;
  u32 remembered;
  u32 usedMask;
  u32 pressed;  // one step with these words; 0 0: none
  u32 repeat;
  u32 cursor;
  u32 caption;
  std::vector<u32> sounds;
};

TEST_F(SaveLoadPageTest, CursorMovesByTheTable) {
  constexpr u32 S = CSaveLoadPage::kModeSave, L = CSaveLoadPage::kModeLoad;
  constexpr u32 up = kUiButtonUp, down = kUiButtonDown;
  // Slot 0 can't be chosen in save mode, so going down from 3 wraps to 1 there, and going up from
  // 1 wraps to 3. Load mode wraps between 0 and 3. Sound 0 is expected only where the cursor
  // moved.
  const SCursorCase cases[] = {
      {"save mode never opens on slot 0", S, 0, 0, 0, 0, 1, 283, {}},
      {"save: pressed up on slot 1 wraps to 3", S, 1, 0, up, 0, 3, 283, {0}},
      {"save: held down on slot 3 stays", S, 3, 0, 0, down, 3, 283, {}},
      {"save: pressed down on slot 3 wraps to 1", S, 3, 0, down, 0, 1, 283, {0}},
      {"save: held up on slot 1 stays", S, 1, 0, 0, up, 1, 283, {}},
      {"load reaches slot 0", L, 1, 0b0001, up, 0, 0, 283, {0}},
      {"load: pressed up on slot 0 wraps to 3", L, 0, 0b1000, up, 0, 3, 283, {0}},
      {"load: an empty slot shows 285", L, 0, 0b0001, down, 0, 1, 285, {0}},
      {"load opens on the remembered slot", L, 2, 0, 0, 0, 2, 285, {}},
  };
  for (const SCursorCase& c : cases) {
    SCOPED_TRACE(c.name);
    CSaveLoadPage* page = OpenScreen(c.mode, c.remembered, c.usedMask);
    ASSERT_NE(page, nullptr);
    if (c.pressed | c.repeat) StepPad(page, c.pressed, c.repeat);
    // A further step without buttons, so that cases with no input are also stepped once before the
    // checks.
    page->Step(1.0f);
    EXPECT_EQ(page->GetCursor(), c.cursor);
    EXPECT_EQ(page->captionMessage, c.caption);
    EXPECT_EQ(g_pCaptionBar->messageId, c.caption);
    EXPECT_EQ(sound.Take(), c.sounds);
    EXPECT_EQ(page->titleIcon->group, c.mode == S ? 32u : 33u);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(page->panels[i]->selected, i == c.cursor ? 1u : 0u);
  }
}

struct SDecideCase {
  const char* name;
  u32 mode;
  u32 usedMask;
  u32 start;
  const char* prompt;  // null: none
  u32 answer;          // the prompt's starting answer (0 yes, 1 no)
  std::vector<u32> sounds;
};

// The cursor move must be applied before the decision. Each case starts on slot 1 and presses down
// and decide together, so slot 2 is the one decided. With mask 0b0100 only slot 2 is used: acting
// on slot 1 would ask m5.50 instead of m5.51, or refuse the load.
TEST_F(SaveLoadPageTest, DownAndDecideInOneFrameActOnTheLowerSlot) {
  constexpr u32 S = CSaveLoadPage::kModeSave, L = CSaveLoadPage::kModeLoad;
  const SDecideCase cases[] = {
      {"save over a used slot asks to overwrite", S, 0b0100, 1, "m5.51", 1, {0, 1}},
      {"save into an empty slot", S, 0, 1, "m5.50", 1, {0, 1}},
      {"load of a used slot", L, 0b0100, 1, "m5.55", 0, {0, 1}},
      {"load of an empty slot is refused", L, 0, 1, nullptr, 0, {0, 4}},
  };
  for (const SDecideCase& c : cases) {
    SCOPED_TRACE(c.name);
    CSaveLoadPage* page = OpenScreen(c.mode, c.start, c.usedMask);
    ASSERT_NE(page, nullptr);
    StepPad(page, kUiButtonDown | kDecide, 0);
    EXPECT_EQ(page->GetCursor(), 2u);
    EXPECT_EQ(sound.Take(), c.sounds);
    EXPECT_EQ(page->GetPromptBox()->IsActive(), c.prompt != nullptr);
    // The refused load opens no prompt, so there is no text or answer to compare.
    if (!c.prompt) continue;
    EXPECT_STREQ(page->GetPromptBox()->GetText(), c.prompt);
    EXPECT_EQ(page->GetPromptBox()->answer, c.answer);
  }
}

TEST_F(SaveLoadPageTest, NoOnThePromptKeepsBrowsing) {
  CSaveLoadPage* page = OpenScreen(CSaveLoadPage::kModeSave, 1, 0);
  ASSERT_NE(page, nullptr);
  Tap(page, kDecide);
  Answer(page, false);
  EXPECT_EQ(page->phase, CSaveLoadPage::kPhaseBrowsing);
  EXPECT_FALSE(page->TakeDecision());
}

TEST_F(SaveLoadPageTest, CancelClosesWithTwo) {
  CSaveLoadPage* page = OpenScreen(CSaveLoadPage::kModeLoad, 0, 0);
  ASSERT_NE(page, nullptr);
  Tap(page, kCancel);
  EXPECT_EQ(sound.Take(), std::vector<u32>{2});
  u32 result = 0;
  // Step gives 0 while the page is still closing and the result once it is done; the limit of 30
  // keeps a page that never closes from hanging the test.
  for (int i = 0; i < 30 && !result; ++i) result = page->Step(1.0f);
  EXPECT_EQ(result, 2u);
  EXPECT_TRUE(page->titleIcon->IsHidden());
}

TEST_F(SaveLoadPageTest, SaveShowsTheIndicatorForTwoSecondsThenTheMessage) {
  CSaveLoadPage* page = OpenScreen(CSaveLoadPage::kModeSave, 2, 0);
  ASSERT_NE(page, nullptr);
  Confirm(page);
  EXPECT_EQ(page->phase, CSaveLoadPage::kPhaseWorking);
  EXPECT_TRUE(page->TakeDecision());
  // The decision is handed out once; a second true would make the owner start the save manager
  // again.
  EXPECT_FALSE(page->TakeDecision());
  EXPECT_FALSE(g_pSavingIndicator->IsHidden());
  EXPECT_TRUE(page->spinner->IsHidden());

  // The manager finished at once: nothing before 120 frame units.
  for (int i = 0; i < 119; ++i) {
    // ShowSuccess is called every frame, as the owner does, and must have no effect while the time
    // is short. The loop leaves the working time at 119, the call after it is still too early, and
    // one more step reaches 120.
    page->ShowSuccess();
    EXPECT_EQ(page->Step(1.0f), 0u);
  }
  page->ShowSuccess();
  EXPECT_EQ(page->phase, CSaveLoadPage::kPhaseWorking);
  page->Step(1.0f);
  page->ShowSuccess();
  EXPECT_EQ(page->phase, CSaveLoadPage::kPhaseFinishing);
  EXPECT_TRUE(g_pSavingIndicator->IsHidden());
  EXPECT_STREQ(page->GetMessageBox()->GetText(), "m5.52");
  EXPECT_EQ(sound.Take(), std::vector<u32>{17});

  // Dismissed: closes with 1.
  Run(page, 20);
  Tap(page, kDecide);
  u32 result = 0;
  for (int i = 0; i < 40 && !result; ++i) result = page->Step(1.0f);
  EXPECT_EQ(result, 1u);
}

TEST_F(SaveLoadPageTest, LoadClosesAtOnceOnSuccessAndFailureResumes) {
  CSaveLoadPage* page = OpenScreen(CSaveLoadPage::kModeLoad, 1, 0b0010);
  ASSERT_NE(page, nullptr);
  // Hidden beforehand so that the later check shows whether the load itself opened the saving
  // indicator; a load must use the spinner instead.
  g_pSavingIndicator->Hide();
  Confirm(page);
  ASSERT_TRUE(page->TakeDecision());
  EXPECT_FALSE(page->spinner->IsHidden());
  EXPECT_TRUE(g_pSavingIndicator->IsHidden());

  // A failure returns to browsing with the spinner closing.
  page->ResumeAfterFailure();
  EXPECT_EQ(page->phase, CSaveLoadPage::kPhaseBrowsing);
  EXPECT_TRUE(page->spinner->IsClosing());
  // The owner may repeat this call each frame, so a second one must leave the browsing phase as it
  // is.
  page->ResumeAfterFailure();
  EXPECT_EQ(page->phase, CSaveLoadPage::kPhaseBrowsing);

  Confirm(page);
  ASSERT_TRUE(page->TakeDecision());
  // The working time starts again with the second decision, so the full 120 steps are needed here
  // too.
  Run(page, 120);
  page->ShowSuccess();
  EXPECT_EQ(page->phase, CSaveLoadPage::kPhaseFinishing);
  // Unlike a save, a successful load plays no sound and waits for no message to be dismissed; the
  // page closes by itself with 1.
  EXPECT_TRUE(sound.Take().empty());
  u32 result = 0;
  for (int i = 0; i < 30 && !result; ++i) result = page->Step(1.0f);
  EXPECT_EQ(result, 1u);
}

TEST_F(SaveLoadPageTest, SummariesPastTheFourthAreIgnored) {
  CSaveLoadPage* page = OpenScreen(CSaveLoadPage::kModeLoad, 0, 0);
  ASSERT_NE(page, nullptr);
  const Summary used = fixtures::UsedSlotSummary();
  // OpenScreen has already filled all four panels with empty summaries, so a used one landing in
  // any of them would show up in the loop below.
  page->AddSlotSummary(used.data());
  page->SetSlotSummary(4, used.data());
  for (CSaveSlotPanel* panel : page->panels) EXPECT_FALSE(panel->IsUsed());
  page->SetSlotSummary(3, used.data());
  EXPECT_TRUE(page->panels[3]->IsUsed());
  page->SetMode(7);
  EXPECT_EQ(page->mode, CSaveLoadPage::kModeLoad);
}

// ---- the slot line ----------------------------------------------------------

class SaveSlotLineTest : public SaveLoadPageTest {
 protected:
  void SetUp() override {
    SaveLoadPageTest::SetUp();
    if (HasFatalFailure()) return;
    panel = Own(CreateSaveSlotPanel(&mainHeap));
    ASSERT_NE(panel, nullptr);
    panel->Show();
  }
  // Sets both the summary and the mark on every call, because the panel is shared and would
  // otherwise keep them from the previous draw.
  std::vector<S_CAPTURED_QUAD> DrawLine(const Summary& words, u32 emblem = 0) {
    panel->SetSummary(words.data());
    panel->emblem = emblem;
    return Drawn([&] { panel->Render(kPartsLayer); });
  }
  // Sprite n whole, or a slice of it (frames and bars).
  static bool Has(const std::vector<S_CAPTURED_QUAD>& quads, u32 sprite) {
    for (const S_CAPTURED_QUAD& q : quads)
      if (ShowsPartOf(q, sprite)) return true;
    return false;
  }

  CSaveSlotPanel* panel = nullptr;
};

// Each case changes one word of a good summary, and the missing sprites show how far the line got.
// The parts come in the order title bar, texts, chapter emblem, kind emblem, name plate; a bad
// first character drops only its plate and leaves both emblems.
TEST_F(SaveSlotLineTest, EarlyStopsAndMissingCharas) {
  struct SCase {
    const char* name;
    u32 word;
    u32 value;
    bool chapterEmblem, kindEmblem, namePlate;
  };
  const SCase cases[] = {
      {"a whole line", 0, 1, true, true, true},
      {"title A of 20 stops after the title bar", 0, 20, false, false, false},
      {"emblem 4 stops after the underlines", 3, 4, false, false, false},
      {"kind 4 stops after the chapter emblem", 2, 4, true, false, false},
      {"first chara 70 draws no plate", 13, 70, true, true, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    Summary words = fixtures::UsedSlotSummary();
    words[c.word] = c.value;
    const auto quads = DrawLine(words);
    EXPECT_TRUE(Has(quads, 119));
    EXPECT_EQ(Has(quads, 173 + words[3]), c.chapterEmblem);
    // The sprite ranges touch: kind 4 asks for 169 + 4 = 173, which is also chapter emblem 0. The
    // kind 4 case therefore needs a fixture summary whose emblem word is not 0.
    EXPECT_EQ(Has(quads, 169 + words[2]), c.kindEmblem);
    EXPECT_EQ(Has(quads, 161), c.namePlate);
    // Only the title A case uses the value 20, and it stops before any text is printed.
    EXPECT_EQ(g_TextPrinter.GetPrimitiveCount() > 0, c.value != 20);
  }
}

TEST_F(SaveSlotLineTest, PortraitsOnlyForCharasBelowSeventy) {
  // A portrait is drawn only after its picture has loaded, so both are loaded before the quads are
  // counted.
  LoadPortraits({3, 4});
  Summary words = fixtures::UsedSlotSummary();
  const auto both = DrawLine(words);
  words[14] = 70;
  const auto one = DrawLine(words);
  words[13] = 70;
  const auto none = DrawLine(words);
  // The portraits come from the image bank's own sheets: count what is not
  // of the common sheet by the quads that differ between the draws.
  EXPECT_GT(both.size(), one.size());
  EXPECT_GT(one.size(), none.size());
  EXPECT_FALSE(Has(none, 161));
}

TEST_F(SaveSlotLineTest, SlotZeroEmblemAlsoOnAnEmptySlot) {
  const auto empty = DrawLine(fixtures::EmptySlotSummary(), 1);
  EXPECT_TRUE(Has(empty, 177));
  EXPECT_TRUE(Has(empty, 119));
  EXPECT_FALSE(Has(empty, 178));
  EXPECT_FALSE(Has(DrawLine(fixtures::EmptySlotSummary(), 0), 177));
  EXPECT_TRUE(Has(DrawLine(fixtures::UsedSlotSummary(), 1), 177));
}

TEST_F(SaveSlotLineTest, TitleBMovesRightByTheExcessOfTitleA) {
  // Title B's first glyph follows title A's glyphs (one a character).
  auto titleBLeft = [&](const Summary& words, size_t lengthA) {
    DrawLine(words);
    const std::vector<S_PRINTED_GLYPH> glyphs = PrintedGlyphs();
    // Index lengthA is title B's first glyph; -1 means the line printed too few glyphs to have
    // one.
    return glyphs.size() > lengthA ? glyphs[lengthA].rect[0] : -1.0f;
  };
  mainOverride[{2, 5}] = "i";
  mainOverride[{2, 6}] = "WWWWWWWWWWWW";
  ReloadTexts();
  Summary words = fixtures::UsedSlotSummary();
  words[0] = 5;
  const f32 narrow = titleBLeft(words, 1);
  words[0] = 6;
  const f32 wide = titleBLeft(words, 12);
  camp_panel::BeginText(67, 30.0f, 30.0f, 255);
  const f32 narrowWidth = camp_panel::TextWidth("i"), wideWidth = camp_panel::TextWidth("WWWWWWWWWWWW");
  g_TextPrinter.ResetStyle();
  // The comparison needs one title narrower than 90 and one wider. The narrow one leaves title B
  // in place, and the wide one pushes it by the excess: a width of 200 would move it by 110.
  ASSERT_LT(narrowWidth, 90.0f);
  ASSERT_GT(wideWidth, 90.0f);
  EXPECT_NEAR(wide - narrow, wideWidth - 90.0f, 0.01f);
}

TEST_F(SaveSlotLineTest, ANameAsWideAsItsBoxKeepsItsSize) {
  // Glyphs of the name's size: one character's advance at 24 gives how many
  // fill the 144-px box exactly.
  camp_panel::BeginText(1, 24.0f, 24.0f, 255);
  const f32 one = camp_panel::TextWidth("W");
  g_TextPrinter.ResetStyle();
  ASSERT_GT(one, 0.0f);
  // With an advance of 12, for example, n is 12 and 12 glyphs fill the 144 box exactly.
  const u32 n = static_cast<u32>(144.0f / one);
  ASSERT_FLOAT_EQ(one * static_cast<f32>(n), 144.0f) << "the fixture font's advance must divide 144";
  NamePerson(3, 50);
  NamePerson(4, 51);
  mainOverride[{0, 50}] = std::string(n, 'W');
  mainOverride[{0, 51}] = std::string(n + 1, 'W');
  ReloadTexts();
  Summary words = fixtures::UsedSlotSummary();
  // Leaves out the second character, so its name can't add glyphs to the measurement.
  words[14] = 70;
  DrawLine(words);
  auto heights = [&] {
    std::vector<f32> h;
    for (const S_PRINTED_GLYPH& g : PrintedGlyphs())
      if (g.rect[0] >= 1055.0f && g.rect[1] >= 55.0f && g.rect[1] < 90.0f)
        h.push_back(g.rect[3] - g.rect[1]);
    return h;
  };
  const std::vector<f32> exact = heights();
  // The position filter must have caught exactly the first name's glyphs, or the height comparison
  // would mean nothing.
  ASSERT_EQ(exact.size(), n);
  words[13] = 4;
  DrawLine(words);
  const std::vector<f32> wider = heights();
  ASSERT_EQ(wider.size(), n + 1);
  EXPECT_LT(wider[0], exact[0]);
}

TEST_F(SaveSlotLineTest, AKindArgumentPastItsTablePrintsNothing) {
  Summary words = fixtures::UsedSlotSummary();  // kind 2: scenario name "S7"
  DrawLine(words);
  const size_t named = PrintedGlyphs().size();
  words[eSLOT_KIND_ARG] = 0xFFFFFFFFu;
  DrawLine(words);
  // Exactly the two glyphs of "S7" may be missing; the rest of the line must still be printed.
  EXPECT_EQ(PrintedGlyphs().size() + 2, named);
  words[eSLOT_KIND] = 3;  // a goal row past the (empty) goal table
  DrawLine(words);
  EXPECT_EQ(PrintedGlyphs().size() + 2, named);
}

}  // namespace
}  // namespace talv::testing
