// The pop-up panel: page turning with its caption guides, show-once, the
// embedded mode, the battle flag, the caption bar given back, and the page
// text made smaller until it fits.
#include "game/ui/menu/popup_panel.h"

#include <set>
#include <string>

#include "game/data/campaign_data.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_flags.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/parts_test_support.h"
#include "tools/fixtures/bytes.h"

namespace {

constexpr u32 kOnePage = 0, kThreePages = 1, kLongText = 2;

class PopupPanelTest : public talv::testing::UiPartsTest {
 protected:
  void SetUp() override {
    UiPartsTest::SetUp();
    if (HasFatalFailure()) return;
    // Rows: one page; three pages; one long page. No pictures.
    std::vector<u8> table(CPopupPanel::kEntryCount * 16, 255);
    // Rows are 16 bytes with the page texts from byte 9. Row 1 with {1, 2, 3} fills bytes 25 to 27
    // of the table; what is not written stays 255, which the panel reads as an empty slot.
    auto pages = [&](u32 row, std::initializer_list<u8> texts) {
      u32 k = 0;
      for (u8 t : texts) table[row * 16 + 9 + k++] = t;
    };
    pages(kOnePage, {0});
    pages(kThreePages, {1, 2, 3});
    pages(kLongText, {4});
    files.Set(7497, table);
    ASSERT_TRUE(g_HelpTopicTable.Load());
    // List 0 holds the titles and list 1 the page texts. Text 4 is 120 times five characters, 600
    // in all, so that it has to shrink.
    files.Set(g_HelpTextBank.GetFileId(), BuildTextBankFile(g_HelpTextBank, [](u32 list, u32 entry) {
                if (list == 0) return "Title " + std::to_string(entry);
                if (list == 1 && entry == 4) {
                  std::string t;
                  for (int i = 0; i < 120; ++i) t += "Word ";
                  return t;
                }
                return list == 1 ? "Page " + std::to_string(entry) : std::string();
              }));
    ASSERT_TRUE(g_HelpTextBank.Load());
    ASSERT_TRUE(g_HelpTextBank.Commit(&mainHeap));
    ASSERT_TRUE(CCaptionBar::Create(nullptr));
    ASSERT_NE(CPopupPanel::Create(nullptr), nullptr);
  }
  void ReleaseParts() override {
    CPopupPanel::Destroy(nullptr);
    CCaptionBar::Destroy(nullptr);
    g_HelpTopicTable.Unload();
    g_HelpTextBank.Unload();
    // The seen flags are global, so one set by a test would otherwise suppress a show-once entry
    // in a later one.
    std::memset(&g_GameFlags, 0, sizeof g_GameFlags);
  }
  void OpenFully() {
    // The step limit turns a panel that never opens into a failed assertion instead of an endless
    // loop.
    for (int i = 0; i < 12 && !g_pPopupPanel->IsOpen(); ++i) g_pPopupPanel->Step(1.0f);
    ASSERT_TRUE(g_pPopupPanel->IsOpen());
  }
  // One step with the buttons pressed; the caption bar's message after it.
  u32 Press(u32 buttons) {
    input.Press(0, buttons);
    g_pPopupPanel->Step(1.0f);
    input.Release();
    return g_pCaptionBar->messageId;
  }
  // Steps until closed: how often 2 was reported.
  u32 StepClosed() {
    u32 twos = 0;
    // Keeps stepping after the panel is hidden, so a second report would be counted too.
    for (int i = 0; i < 15; ++i) twos += g_pPopupPanel->Step(1.0f) == 2;
    return twos;
  }
};

TEST_F(PopupPanelTest, OnePageShowsItsGuideAndDecideCloses) {
  // The pop-up replaces this message with 185; reading 42 at the end proves that previousCaption
  // was put back.
  g_pCaptionBar->SetMessage(42);
  g_pPopupPanel->Show(0, kOnePage, CPopupPanel::kNormal, 0, 0, 0);
  EXPECT_EQ(g_pCaptionBar->messageId, CPopupPanel::kCaptionOnePage);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeOpen});
  OpenFully();
  EXPECT_TRUE(g_pPopupPanel->IsLastPage());
  Press(kUiButtonDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_TRUE(g_pPopupPanel->IsClosing());
  EXPECT_EQ(StepClosed(), 1u);
  EXPECT_TRUE(g_pPopupPanel->IsHidden());
  EXPECT_EQ(g_pCaptionBar->messageId, 42u);  // given back
}

TEST_F(PopupPanelTest, PagesTurnWithDecideAndCancel) {
  g_pPopupPanel->Show(0, kThreePages, CPopupPanel::kNormal, 0, 0, 0);
  EXPECT_EQ(g_pCaptionBar->messageId, CPopupPanel::kCaptionFirst);
  OpenFully();
  EXPECT_EQ(Press(kUiButtonDecide), CPopupPanel::kCaptionMiddle);
  EXPECT_EQ(Press(kUiButtonDecide), CPopupPanel::kCaptionLast);
  EXPECT_EQ(g_pPopupPanel->page, 2);
  EXPECT_EQ(Press(kUiButtonCancel), CPopupPanel::kCaptionMiddle);
  EXPECT_EQ(Press(kUiButtonCancel), CPopupPanel::kCaptionFirst);
  // Drops the cursor sounds of the turns above, so the check below sees just the cancel on page 0.
  sound.Take();
  EXPECT_EQ(Press(kUiButtonCancel), CPopupPanel::kCaptionFirst);  // page 0: nothing
  EXPECT_TRUE(sound.Take().empty());
  EXPECT_EQ(g_pPopupPanel->page, 0);
  Press(kUiButtonDecide);
  Press(kUiButtonDecide);
  // Page 2 is the last, so this third press closes instead of turning.
  Press(kUiButtonDecide);
  EXPECT_TRUE(g_pPopupPanel->IsClosing());

  // 0x800 closes on any page.
  g_pPopupPanel->Show(0, kThreePages, CPopupPanel::kNormal, 0, 0, 0);
  // The pop-up was shown again while still closing, which starts it over at page 0, opening.
  OpenFully();
  Press(kUiButtonStart);
  EXPECT_TRUE(g_pPopupPanel->IsClosing());
}

TEST_F(PopupPanelTest, ShowOnceAndTheSeenFlag) {
  g_pPopupPanel->Show(0, kOnePage, CPopupPanel::kNormal, 1, 0, 1);
  // The call above asks for show-once and sets the flag together; the flag is tested first, so
  // this first showing goes through.
  EXPECT_TRUE(IsGameFlagSet(CPopupPanel::kSeenFlag + kOnePage));
  OpenFully();
  Press(kUiButtonDecide);
  StepClosed();
  g_pCaptionBar->SetMessage(42);
  sound.Take();
  g_pPopupPanel->Show(0, kOnePage, CPopupPanel::kNormal, 1, 0, 0);
  // The refused call returns before it touches the state, the sound or the caption bar.
  EXPECT_TRUE(g_pPopupPanel->IsHidden());
  EXPECT_TRUE(sound.Take().empty());
  EXPECT_EQ(g_pCaptionBar->messageId, 42u);
  // Entries outside the table show nothing.
  g_pPopupPanel->Show(0, 98, CPopupPanel::kNormal, 0, 0, 0);
  g_pPopupPanel->Show(0, -1, CPopupPanel::kNormal, 0, 0, 0);
  EXPECT_TRUE(g_pPopupPanel->IsHidden());
}

TEST_F(PopupPanelTest, EmbeddedShowsNoGuideAndTurnsNoPage) {
  // Hidden first, so captionWasOpen becomes 0 and the pop-up's end closes the bar.
  g_pCaptionBar->Hide();
  g_pPopupPanel->Show(0, kThreePages, CPopupPanel::kEmbedded, 0, 1, 0);
  EXPECT_EQ(g_pCaptionBar->messageId, CCaptionBar::kNoMessage);
  EXPECT_TRUE(sound.Take().empty());
  EXPECT_EQ(battle.word, kBattleFlagPopup);
  OpenFully();
  Press(kUiButtonDecide);
  EXPECT_EQ(g_pPopupPanel->page, 0);
  // Decide did nothing because Update returns before it reads the pad; embedded pages are turned
  // by this call instead.
  g_pPopupPanel->NextPage();
  EXPECT_EQ(g_pPopupPanel->page, 1);
  g_pPopupPanel->Close();
  EXPECT_EQ(StepClosed(), 1u);
  EXPECT_EQ(battle.word, 0u);
  EXPECT_TRUE(g_pCaptionBar->IsHidden());  // it was not open before

  // Term clears the flag too.
  g_pPopupPanel->Show(0, kOnePage, CPopupPanel::kNormal, 0, 1, 0);
  EXPECT_EQ(battle.word, kBattleFlagPopup);
  g_pPopupPanel->Term(nullptr);
  EXPECT_EQ(battle.word, 0u);
}

TEST_F(PopupPanelTest, ALongPageTextIsMadeSmallerUntilItTakesTenLines) {
  // At size 36 the text takes more than ten lines.
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = 36;
  p.wrapWidth = 720;
  p.lineSpacing = 12;
  u32 lines = 0;
  p.Measure(g_HelpTextBank.GetText(1, 4), nullptr, nullptr, &lines, 1);
  // Without this the test could pass with a text that never needed to shrink.
  ASSERT_GE(lines, 11u);
  p.ResetStyle();

  g_pPopupPanel->Show(0, kLongText, CPopupPanel::kNormal, 0, 0, 0);
  OpenFully();
  NewFrame();
  g_pPopupPanel->Render(9);
  // Text-only panel at (930, 264): the page text from y 381 to the counter.
  std::set<f32> rows;
  // Distinct glyph tops stand for lines. 996 is 930 + 66, the text's left edge; 381 is 264 + 117,
  // its top; 858 is 264 + 594, the counter's top. Title and counter glyphs fall outside.
  for (u32 i = 0; i < p.GetPrimitiveCount(); ++i) {
    const CSprite2D* g = Glyph(i);
    if (g->rect[0] >= 996 && g->rect[1] >= 381 && g->rect[1] < 858) rows.insert(g->rect[1]);
  }
  // More than five rows shows that the text was drawn and not shrunk far beyond need.
  EXPECT_GT(rows.size(), 5u);
  EXPECT_LE(rows.size(), 10u);
}

}  // namespace
