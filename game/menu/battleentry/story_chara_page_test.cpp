// The story character page: the swap of the two slots, a single choosable
// slot's question, the list waiting for the first chara's line, goal mode's
// confirmation with the first chara alone, a cleared war's offer and the
// stored pair.
#include "game/menu/battleentry/story_chara_page.h"

#include <string>
#include <vector>

#include "game/data/suspend_data.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "tools/fixtures/ui_sheets.h"
#include "game/menu/battleentry/chara_choice_test_support.h"

namespace {

using talv::testing::SVoiceRecorder;

// Drives a real page through pad presses and single steps, then checks the stored pair, sounds,
// voice requests and drawn quads. Chara 70 stands for an empty slot throughout.
class StoryCharaPageTest : public talv::testing::CharaChoiceTest {
 protected:
  void SetUp() override {
    CharaChoiceTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so it has to be checked
    // before going on.
    if (HasFatalFailure()) return;
    // Gives the three questions distinct openings, so a test can tell from the text which one was
    // asked; other entries are empty.
    menuText = [](u32 list, u32 entry) {
      if (list == 5 && entry == 127) return std::string("Fight with them at %s?");
      if (list == 5 && entry == 129) return std::string("Take them to %s?");
      if (list == 5 && entry == 130) return std::string("Alone at %s?");
      return std::string();
    };
    // Gives each chara its own voice number, so a recorded request shows whose line was asked for.
    for (u32 c = 0; c < 20; ++c) SetVoice(c, 0, static_cast<u16>(c));
  }
  void ReleaseMenuObjects() override { CMenuObject::Destroy(&mainHeap, page); }

  void Open(u32 mode, u32 subject, u32 a, u32 b) {
    page = CreateStoryCharaPage(&mainHeap);
    ASSERT_NE(page, nullptr);
    SetupStoryCharaPage(page, mode, subject, a, b);
    page->OpenWithParam(0);
    // Opening takes several steps; the limit turns a page that never opens into a failure instead
    // of an endless loop.
    for (int n = 0; n < 20 && !page->IsOpen(); ++n) page->Step(1.0f);
    ASSERT_TRUE(page->IsOpen());
    (void)sound.Take();
  }
  // Holds the buttons for exactly one step and releases them, so the next call counts as a new
  // press.
  void Press(u32 bits) {
    input.Press(0, bits);
    page->Step(1.0f);
    input.Release();
  }
  // Sets the cursor directly instead of moving it with the pad, so no time passes. The check fails
  // if the chara is not listed.
  void CursorTo(u32 chara) {
    CStoryCharaList& list = *page->charaList;
    for (u32 n = 0; n < list.rowCount; ++n)
      if (list.rows[n].chara == chara) list.cursor = n;
    ASSERT_EQ(list.CursorRow()->chara, chara);
  }
  std::vector<u32> Rows() const {
    std::vector<u32> out;
    for (u32 n = 0; n < page->charaList->rowCount; ++n) out.push_back(page->charaList->rows[n].chara);
    return out;
  }
  std::vector<u32> Choosable() const {
    std::vector<u32> out;
    for (u32 n = 0; n < page->charaList->rowCount; ++n) out.push_back(page->charaList->rows[n].choosable);
    return out;
  }
  void Answer(bool yes) {
    // Pressing repeats because the box may not take an answer at once, and it stops as soon as the
    // box is gone so the page gets no extra press.
    for (int n = 0; n < 60 && page->IsBoxBusy(); ++n) Press(yes ? kUiButtonDecide : kUiButtonCancel);
    ASSERT_FALSE(page->IsBoxBusy());
  }
  // Gives the result of the step on which the page became hidden. 0 means it never hid, which is
  // neither of the page's two results.
  u32 StepToClose() {
    for (int n = 0; n < 30; ++n) {
      const u32 r = page->Step(1.0f);
      if (page->IsHidden()) return r;
    }
    return 0;
  }

  CStoryCharaPage* page = nullptr;
};

TEST_F(StoryCharaPageTest, ChoosingTheSecondSlotsCharaSwapsAndTheListWaitsForTheLine) {
  SetWar(3, {3, 4, 5}, 0x00);
  Load();
  g_WarRecordData.m_wars[3].state = 4;
  Open(kChoiceWar, 3, 3, 4);
  EXPECT_EQ(page->choosableSlots, 2u);
  EXPECT_EQ(Rows(), (std::vector<u32>{3, 4, 5}));
  // Three rows are listed, so the caption is the one for a real choice, not the single one.
  EXPECT_EQ(page->captionMessage, 9u);
  CursorTo(4);
  // Set before the press, or the page could see the voice as finished and leave the step under
  // test.
  SVoiceRecorder::busy = true;
  Press(kUiButtonDecide);
  EXPECT_EQ(page->charas[0], 4u);
  EXPECT_EQ(page->charas[1], 3u) << "the old first chara takes the second slot";
  EXPECT_EQ(page->step, u32{CStoryCharaPage::kStepFirstVoice});
  // Chara 4's voice number is 4, added to the base 3587.
  EXPECT_EQ(SVoiceRecorder::requests, (std::vector<i32>{3587 + 4}));
  EXPECT_EQ(SVoiceRecorder::starts, 1u);
  EXPECT_TRUE(page->slotPanels[0]->IsOpening() || page->slotPanels[0]->IsVisible());
  EXPECT_EQ(page->slotPanels[0]->chara, 4u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  const u32 cursor = page->charaList->cursor;
  // Right would move the cursor if the list took input; the page cleared `inputAllowed` when the
  // first chara was chosen.
  for (int n = 0; n < 5; ++n) Press(kUiButtonRight);
  EXPECT_EQ(page->charaList->cursor, cursor) << "the list waits while the line plays";
  EXPECT_EQ(page->step, u32{CStoryCharaPage::kStepFirstVoice});
  SVoiceRecorder::busy = false;
  page->Step(1.0f);
  EXPECT_EQ(page->step, u32{CStoryCharaPage::kStepSecond});
  EXPECT_TRUE(sound.Take().empty()) << "the line's end goes on without a sound";
  EXPECT_EQ(Rows(), (std::vector<u32>{3, 5})) << "slot 1 without the first chara";
  CursorTo(3);
  Press(kUiButtonDecide);
  EXPECT_EQ(page->step, u32{CStoryCharaPage::kStepConfirm});
  EXPECT_EQ(page->charas[1], 3u);
  EXPECT_TRUE(page->IsBoxBusy());
  Answer(true);
  EXPECT_EQ(StepToClose(), 1u);
  // Yes has to reach both places: the queued request and the war's own record.
  EXPECT_EQ(queue.firstChara, 4u);
  EXPECT_EQ(queue.secondChara, 3u);
  EXPECT_EQ(g_WarRecordData.m_wars[3].charas[0], 4);
  EXPECT_EQ(g_WarRecordData.m_wars[3].charas[1], 3);
}

TEST_F(StoryCharaPageTest, DecideInStepOneGoesOnAndCancelGoesBack) {
  SetWar(3, {3, 4, 5}, 0x00);
  Load();
  g_WarRecordData.m_wars[3].state = 4;
  // Opened with both slots empty, so the cursor starts on the first choosable row and decide takes
  // chara 3.
  Open(kChoiceWar, 3, 70, 70);
  SVoiceRecorder::busy = true;
  Press(kUiButtonDecide);
  ASSERT_EQ(page->step, u32{CStoryCharaPage::kStepFirstVoice});
  (void)sound.Take();
  // The voice is still busy here, so only the button can move the step on, and that way makes the
  // decide sound.
  Press(kUiButtonDecide);
  EXPECT_EQ(page->step, u32{CStoryCharaPage::kStepSecond});
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  Press(CStoryCharaPage::kButtonSolo);
  EXPECT_FALSE(page->IsBoxBusy()) << "war mode ignores 0x800";
  Press(kUiButtonCancel);
  EXPECT_EQ(page->step, u32{CStoryCharaPage::kStepFirst});
  EXPECT_TRUE(page->slotPanels[1]->IsHidden() || page->slotPanels[1]->IsClosing());
  EXPECT_EQ(Rows(), (std::vector<u32>{3, 4, 5}));
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  // The same button now acts in the first step, where it closes the page with 2 instead of going
  // back.
  Press(kUiButtonCancel);
  EXPECT_EQ(StepToClose(), 2u);
}

TEST_F(StoryCharaPageTest, AWarWithOneChoosableSlotAsksAtOnceAndNoGoesBackToStepZero) {
  SetWar(3, {3, 4, 5}, 0x01);
  Load();
  g_WarRecordData.m_wars[3].state = 1;
  Open(kChoiceWar, 3, 3, 70);
  EXPECT_EQ(page->choosableSlots, 1u);
  Press(kUiButtonDecide);
  EXPECT_TRUE(page->IsBoxBusy());
  // Only the start of the question is compared, so the scenario name that follows does not matter.
  EXPECT_EQ(std::string(page->question).rfind("Fight with them at ", 0), 0u);
  // The question is asked without leaving the first step, so a no has no other step to undo.
  EXPECT_EQ(page->step, u32{CStoryCharaPage::kStepFirst});
  Answer(false);
  EXPECT_EQ(page->step, u32{CStoryCharaPage::kStepFirst});
  EXPECT_TRUE(page->slotPanels[0]->IsClosing() || page->slotPanels[0]->IsHidden());
  EXPECT_TRUE(page->IsOpen());
  // The queue still holds the empty value because storing happens only on yes.
  EXPECT_EQ(queue.firstChara, 70u) << "nothing stored";
}

TEST_F(StoryCharaPageTest, AClearedWarMakesEveryListedCharaChoosable) {
  SetWar(3, {3, 4, 5}, 0x02);
  Load();
  g_WarRecordData.m_wars[3].state = 1;
  Open(kChoiceWar, 3, 70, 70);
  // The war is not cleared yet: all three are listed, but only the first can be taken.
  EXPECT_EQ(Choosable(), (std::vector<u32>{1, 0, 0}));
  CursorTo(5);
  Press(kUiButtonDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_EQ(page->charas[0], 70u);
  // Destroyed and nulled before the second page is made, so the release after the test does not
  // destroy the same page twice.
  CMenuObject::Destroy(&mainHeap, page);
  page = nullptr;
  g_WarRecordData.m_wars[3].state = 4;
  Open(kChoiceWar, 3, 70, 70);
  EXPECT_EQ(Choosable(), (std::vector<u32>{1, 1, 1}));
}

TEST_F(StoryCharaPageTest, GoalModeConfirmsWithTheFirstCharaAloneOn0x800) {
  SetFixedGoal(2, 1, 12, 14);
  Load();
  Open(kChoiceGoal, 2, 70, 70);
  EXPECT_EQ(page->choosableSlots, 2u);
  EXPECT_EQ(Rows(), (std::vector<u32>{12}));
  // One row per slot selects the single captions, 14 for the first step and 16 for the second.
  EXPECT_EQ(page->captionMessage, 14u);
  Press(kUiButtonDecide);
  page->Step(1.0f);  // no line plays
  ASSERT_EQ(page->step, u32{CStoryCharaPage::kStepSecond});
  EXPECT_EQ(Rows(), (std::vector<u32>{14}));
  EXPECT_EQ(page->captionMessage, 16u);
  Press(CStoryCharaPage::kButtonSolo);
  ASSERT_TRUE(page->IsBoxBusy());
  EXPECT_EQ(std::string(page->question).rfind("Alone at ", 0), 0u);
  Answer(true);
  EXPECT_EQ(StepToClose(), 1u);
  EXPECT_EQ(g_SelectionState.pair[0], 12u);
  // The solo button emptied the second slot, so the pair is stored as 12 and none.
  EXPECT_EQ(g_SelectionState.pair[1], 70u);
  EXPECT_EQ(queue.firstChara, 70u) << "goal mode leaves the scene request";
  // The selection is global, so it is put back for the tests that follow.
  ResetSelection();
}

// Chara c's face is sheet 16066 + the portrait offset of c's person in the
// sequence's face group; an offset past its 70 sheets has none.
TEST_F(StoryCharaPageTest, TheFacesOfRefusedCharasAreGreyAndTheCursorsFaceGrows) {
  SetWar(3, {3, 4, 5, 6}, 0x02);
  // Charas 3 to 5 get offsets that have sheets; 70 is the first offset past the group's range of 0
  // to 69.
  const u16 offsets[] = {10, 11, 12, 70};
  for (u32 k = 0; k < 4; ++k) {
    const u32 person = 3 + k;
    // Links each chara to the person of the same number, so the offset written on the next line is
    // the one its face lookup reads.
    PutField<u16>(File(kPersonFile), 44 * person + 18, static_cast<u16>(person));
    PutField<u16>(File(kPersonFile), CPersonTable::kAppearanceOffset + 28 * person + 2, offsets[k]);
  }
  Load();
  g_WarRecordData.m_wars[3].state = 1;
  std::vector<S_UI_GROUP_FILE> sheets;
  // Three sheets are enough, since the fourth chara's offset must be rejected before any sheet is
  // looked up.
  for (u32 offset : {10u, 11u, 12u}) {
    files.Set(kFaceSheetBase + offset, talv::fixtures::WriteSheetFile(1, true));
    S_UI_GROUP_FILE sheet;
    sheet.fileId = kFaceSheetBase + offset;
    sheet.spriteCount = 1;
    sheet.compressed = 1;
    sheets.push_back(sheet);
  }
  CUiResourceGroup faces;
  ASSERT_TRUE(faces.Load(sheets.data(), static_cast<u32>(sheets.size()), nullptr));
  ASSERT_TRUE(faces.Poll());
  for (const u32 c : {3u, 4u, 5u})
    EXPECT_EQ(GetCharaFace(&faces, c), faces.GetSprite(kFaceSheetBase + offsets[c - 3], 0)) << c;
  EXPECT_EQ(GetCharaFace(&faces, 6), nullptr) << "offset 70: past the group's sheets";
  EXPECT_EQ(GetCharaFace(&faces, 70), nullptr);
  EXPECT_EQ(GetCharaFace(nullptr, 3), nullptr);

  Open(kChoiceWar, 3, 70, 70);
  // Lets the opening run on for a few steps so that positions and alpha have settled before quads
  // are compared.
  for (int n = 0; n < 12; ++n) page->Step(1.0f);
  // The quads drawn with chara c's face texture.
  const auto facesDrawn = [&](const std::vector<talv::testing::S_CAPTURED_DRAW>& draws, u32 chara) {
    std::vector<S_CAPTURED_QUAD> out;
    const SUiSpriteRecord* face = GetCharaFace(&faces, chara);
    // A face may be drawn through either view of its texture, so both count as a match.
    for (const auto& d : draws)
      if (face && face->texture && (d.texture == face->texture->view.get() || d.texture == face->texture->srgbView.get()))
        out.insert(out.end(), d.quads.begin(), d.quads.end());
    return out;
  };
  const auto draw = [&] {
    NewFrame();
    BeginCapture();
    // Renders the list alone, so the portrait and panels add no quads to the capture.
    page->charaList->Render(7);
    Draw2DFlushLayers(device);
    return EndCapture();
  };
  EXPECT_TRUE(facesDrawn(draw(), 3).empty()) << "no faces without the face group";
  g_BattleEntryState.faceGroup = &faces;
  const std::vector<talv::testing::S_CAPTURED_DRAW> drawn = draw();
  const auto face3 = facesDrawn(drawn, 3);
  const auto face4 = facesDrawn(drawn, 4);
  const auto face5 = facesDrawn(drawn, 5);
  ASSERT_EQ(face3.size(), 1u);
  ASSERT_EQ(face4.size(), 1u);
  ASSERT_EQ(face5.size(), 1u);
  // The cursor starts on chara 3, the only choosable one, so its face is 144 px wide against 120.
  EXPECT_FLOAT_EQ(face3[0].Width(), face4[0].Width() + 24) << "the cursor's face is 12 larger each side";
  // Charas 4 and 5 are neighbours and neither is grown, so their distance is exactly the row
  // pitch.
  EXPECT_FLOAT_EQ(face5[0].Left() - face4[0].Left(), 132.0f);
  EXPECT_NE(face3[0].Colour(), face4[0].Colour()) << "white for the choosable, grey for the others";
  EXPECT_EQ(face4[0].Colour(), face5[0].Colour());
  std::vector<S_CAPTURED_QUAD> all;
  for (const auto& d : drawn) all.insert(all.end(), d.quads.begin(), d.quads.end());
  EXPECT_EQ(talv::testing::SpritesOf(all, CStoryCharaList::kCursorSprite).size(), 2u)
      << "the frame, and again at the pulse";
  // The group is a local of this test, so the global pointer is cleared before it is unloaded and
  // goes out of scope.
  g_BattleEntryState.faceGroup = nullptr;
  faces.Unload();
}

}  // namespace
