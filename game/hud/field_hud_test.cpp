// The field HUD: its life in the battle main object, the caption bar it
// holds, and the event camera with its letterbox.
#include "game/hud/field_hud.h"

#include <gtest/gtest.h>

#include <string>

#include "game/battle/state/battle_state.h"
#include "game/data/fake_file_source.h"
#include "game/hud/hud_test_support.h"
#include "game/ui/parts/caption_bar.h"

namespace {

constexpr u32 kGuide = 10, kOtherGuide = 11;

// Runs the field HUD against a real caption bar and a text bank with two guide messages, with main
// set as the battle main object. The watched heap wraps base, so a test can refuse one allocation
// size and then count the blocks left in use.
class FieldHudTest : public talv::testing::UiPartsTest {
 protected:
  void SetUp() override {
    UiPartsTest::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so it is checked here before
    // going on.
    if (HasFatalFailure()) return;
    files.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, [](u32 list, u32 entry) {
                if (list != CCaptionBar::kMessageList) return std::string();
                if (entry == kGuide || entry == kOtherGuide) return std::string("\xEE\x80\x82" "Back");
                return std::string();
              }));
    ASSERT_TRUE(g_MenuTextBank.Load());
    ASSERT_TRUE(g_MenuTextBank.Commit(&mainHeap));
    ASSERT_TRUE(CCaptionBar::Create(nullptr));
    g_pBattleMain = &main;
  }
  void TearDown() override {
    // main is a member of the fixture, so the global must not keep pointing at it after the test.
    g_pBattleMain = nullptr;
    UiPartsTest::TearDown();
  }
  void ReleaseParts() override { CCaptionBar::Destroy(nullptr); }

  CTestHeap base;
  talv::testing::CWatchedHeap heap{&base};
  CBattleMain main;
};

TEST_F(FieldHudTest, ItLivesInTheBattleMainObjectAndGoesBackToItsHeap) {
  g_pBattleMain = nullptr;
  EXPECT_FALSE(CreateFieldHud(&heap)) << "no battle";
  g_pBattleMain = &main;
  // Refusing exactly this size makes the HUD's own allocation fail, which must leave m_fieldHud
  // null.
  heap.refusedSize = sizeof(CFieldHud);
  EXPECT_FALSE(CreateFieldHud(&heap));
  EXPECT_EQ(main.m_fieldHud, nullptr);
  heap.refusedSize = 0;
  ASSERT_TRUE(CreateFieldHud(&heap));
  EXPECT_EQ(GetFieldHud(), main.m_fieldHud);
  EXPECT_FALSE(main.IsEmpty());
  DestroyFieldHud(&heap);
  EXPECT_EQ(main.m_fieldHud, nullptr);
  EXPECT_EQ(base.CountUsedBlocks(), 0u);
  DestroyFieldHud(&heap);  // nothing without one
}

TEST_F(FieldHudTest, TheCaptionBarStepsAndDrawsOnlyWhileTheFieldHudHoldsIt) {
  CFieldHud hud;
  NewFrame();
  hud.Draw();
  EXPECT_EQ(Draw2DCountLayer(CFieldHud::kCaptionLayer), 0u);

  hud.SetCaption(kGuide);
  EXPECT_EQ(g_pCaptionBar->messageId, kGuide);
  // Ten steps of 1/60 s advance the bar by ten frames.
  for (int i = 0; i < 10; ++i) hud.Update(1.0f / 60.0f);
  EXPECT_TRUE(g_pCaptionBar->IsOpen());
  NewFrame();
  hud.Draw();
  EXPECT_GT(Draw2DCountLayer(CFieldHud::kCaptionLayer), 0u);

  hud.SetCaption(CFieldHud::kNoCaption);
  EXPECT_TRUE(g_pCaptionBar->IsClosing());
  EXPECT_EQ(g_pCaptionBar->messageId, CCaptionBar::kNoMessage);
  // The bar is still closing here, yet nothing is drawn, because Draw goes by the HUD's caption
  // and that is already kNoCaption.
  NewFrame();
  hud.Draw();
  EXPECT_EQ(Draw2DCountLayer(CFieldHud::kCaptionLayer), 0u);

  // A bar another owner took since is left to it.
  hud.SetCaption(kGuide);
  // The bar now shows 11 while the HUD remembers 10, so giving the caption up must not close it.
  g_pCaptionBar->SetMessage(kOtherGuide);
  hud.SetCaption(CFieldHud::kNoCaption);
  EXPECT_EQ(g_pCaptionBar->messageId, kOtherGuide);
  EXPECT_FALSE(g_pCaptionBar->IsClosing());
}

TEST_F(FieldHudTest, AnEventCameraIsCopiedWholeAndLetterboxesTheView) {
  CFieldHud hud;
  const SFieldHudView view{0.0f, 0.0f, 1920.0f, 1080.0f};
  NewFrame();
  hud.DrawView(view);
  EXPECT_EQ(Draw2DCountLayer(CFieldHud::kViewLayer), 0u);

  CSceneCamera camera;
  camera.SetClipRange(12.0f, 3400.0f);
  camera.SetFieldOfView(0.7f);
  hud.SetEventCamera(camera);
  ASSERT_TRUE(hud.HasEventCamera());
  CSceneCamera copy;
  hud.CopyFieldCameraParams(&copy);
  EXPECT_EQ(copy.nearZ, 12.0f);
  EXPECT_EQ(copy.farZ, 3400.0f);
  EXPECT_EQ(copy.fieldOfView, 0.7f);

  // A tenth of 1080 is 108, so the upper bar ends at 108 and the lower one starts at 1080 - 108 =
  // 972.
  const auto quads = Capture([&] { hud.DrawView(view); });
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_NEAR(quads[0].Top(), 0.0f, 1e-3);
  EXPECT_NEAR(quads[0].Bottom(), 108.0f, 1e-3);
  EXPECT_NEAR(quads[1].Top(), 972.0f, 1e-3);
  EXPECT_NEAR(quads[1].Bottom(), 1080.0f, 1e-3);

  hud.ClearEventCamera();
  NewFrame();
  hud.DrawView(view);
  EXPECT_EQ(Draw2DCountLayer(CFieldHud::kViewLayer), 0u);
}

}  // namespace
