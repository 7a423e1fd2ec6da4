// The picture viewer: pictures loaded on the background-read thread into
// the slot after the current one, shown a step after they are ready; the
// zoom and pan by the sticks; the close.
#include "game/ui/menu/image_slideshow.h"

#include "engine/core/back_read.h"
#include "game/ui/ui_test_support.h"
#include "tools/fixtures/ui_sheets.h"

namespace {

constexpr u32 kLayer = 5;

class ImageSlideshowMt : public talv::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(CBackReadMgr::Create(&mainHeap), nullptr);
    for (u32 i = 0; i < 6; ++i) files.Set(CImageSlideshow::kFirstPictureId + i, talv::fixtures::WriteSheetFile(1, true));
    ASSERT_NE(CImageSlideshow::Create(nullptr), nullptr);
  }
  void ReleaseUiObjects() override {
    CImageSlideshow::Destroy(nullptr);
    CBackReadMgr::Destroy();
  }
  // Runs the queued jobs to their end; whether there was one.
  bool RunJobs() {
    const bool had = g_pBackReadMgr->HasJobs();
    for (int frame = 0; frame < 100 && g_pBackReadMgr->HasJobs(); ++frame) g_pBackReadMgr->Update(true);
    EXPECT_FALSE(g_pBackReadMgr->HasJobs());
    return had;
  }
  // Shows picture `index` and steps until it is open and its load queued.
  void ShowOpen(i32 index, u32 mode = 0) {
    g_pImageSlideshow->Show(0, 0, index, mode);
    for (int i = 0; i < 12 && !g_pImageSlideshow->IsOpen(); ++i) g_pImageSlideshow->Step(1.0f);
    ASSERT_TRUE(g_pImageSlideshow->IsOpen());
  }
  std::vector<talv::testing::S_CAPTURED_QUAD> Drawn() {
    BeginCapture();
    g_pImageSlideshow->Render(kLayer);
    Draw2DFlushLayers(device);
    return talv::testing::AllQuads(EndCapture());
  }
};

TEST_F(ImageSlideshowMt, APictureShowsTheStepAfterItsLoadAndLoadsOncePerIndex) {
  CImageSlideshow& v = *g_pImageSlideshow;
  ShowOpen(3);
  v.Step(1.0f);  // queues the load
  EXPECT_EQ(v.loadRequested, 1u);
  EXPECT_FALSE(v.HasPicture());
  ASSERT_TRUE(RunJobs());
  EXPECT_FALSE(v.HasPicture());
  v.Step(1.0f);
  EXPECT_TRUE(v.HasPicture());
  EXPECT_EQ(v.currentSlot.load(), 1);
  auto quads = Drawn();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_NEAR(quads[0].Left(), 58, 1e-3);
  EXPECT_NEAR(quads[0].Width(), 1804, 1e-3);
  EXPECT_NEAR(quads[0].Height(), 1024, 1e-3);

  // The same index: no second load.
  v.Show(0, 0, 3, 0);
  for (int i = 0; i < 8; ++i) v.Step(1.0f);
  EXPECT_FALSE(RunJobs());
  // Another index and back: each loads, at least five units apart.
  v.Show(0, 0, 4, 0);
  v.Step(1.0f);
  EXPECT_TRUE(RunJobs());
  v.Show(0, 0, 3, 0);
  v.Step(1.0f);
  EXPECT_FALSE(g_pBackReadMgr->HasJobs());  // too soon after the last request
  for (int i = 0; i < 5; ++i) v.Step(1.0f);
  EXPECT_TRUE(RunJobs());
}

TEST_F(ImageSlideshowMt, APictureBeyondTheSetLoadsNothingAndTheOldOneStays) {
  CImageSlideshow& v = *g_pImageSlideshow;
  ShowOpen(2);
  v.Step(1.0f);
  ASSERT_TRUE(RunJobs());
  v.Step(1.0f);
  ASSERT_TRUE(v.HasPicture());
  const i32 slot = v.currentSlot.load();
  v.Show(0, 0, 70, 0);
  for (int i = 0; i < 6; ++i) v.Step(1.0f);
  EXPECT_TRUE(RunJobs());  // queued, loads nothing
  v.Step(1.0f);
  EXPECT_EQ(v.currentSlot.load(), slot);
  EXPECT_TRUE(v.HasPicture());
}

TEST_F(ImageSlideshowMt, ThePreviewIsHalfSizeAndTheSticksZoomAndPanWithinBounds) {
  CImageSlideshow& v = *g_pImageSlideshow;
  ShowOpen(1, 1);
  v.Step(1.0f);
  ASSERT_TRUE(RunJobs());
  input.pads[0].stick[0] = input.pads[0].stick[3] = 1.0f;
  v.Step(1.0f);
  auto quads = Drawn();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_NEAR(quads[0].Width(), 902, 1e-3);
  EXPECT_NEAR(quads[0].Height(), 512, 1e-3);
  EXPECT_NEAR(quads[0].Left(), 869.8, 1e-2);
  EXPECT_EQ(v.zoom, 0.5f);  // the sticks do nothing in the preview

  v.Show(0, 0, 1, 0);
  for (int i = 0; i < 200; ++i) v.Step(1.0f);
  EXPECT_EQ(v.zoom, 2.0f);
  EXPECT_EQ(v.panX, -1.0f);
  input.pads[0].stick[1] = 1.0f;
  input.pads[0].stick[3] = -1.0f;
  for (int i = 0; i < 200; ++i) v.Step(1.0f);
  EXPECT_EQ(v.zoom, 0.5f);
  EXPECT_EQ(v.panY, 1.0f);
}

TEST_F(ImageSlideshowMt, ClosingDrawsNothingAndReportsTwoOnce) {
  CImageSlideshow& v = *g_pImageSlideshow;
  ShowOpen(0);
  v.Step(1.0f);
  ASSERT_TRUE(RunJobs());
  v.Step(1.0f);
  ASSERT_TRUE(v.HasPicture());
  v.Close();
  EXPECT_TRUE(Drawn().empty());
  u32 twos = 0;
  for (int i = 0; i < 15; ++i) twos += v.Step(1.0f) == 2;
  EXPECT_EQ(twos, 1u);
  EXPECT_TRUE(v.IsHidden());
  EXPECT_FALSE(v.HasPicture());
  v.Reset();
  EXPECT_EQ(v.index, -1);
}

}  // namespace
