/*
 * Runs the UI system's start, boot load, boot finish, frame work and stop on fixture files, with a
 * heap that records frees and can refuse one block size. A logging file source shows which archive
 * entries are read and in what order. The release step is a check of its own: it does what the
 * owner does at termination and then compares the main heap's block count with the one taken
 * before start. That way failed starts are tested for leftovers as well.
 */
#include "game/menu/ui_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/loading_screen.h"
#include "game/ui/parts/saving_indicator.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_test_support.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/fixtures/ui_text.h"

namespace {

using talv::testing::CWatchedHeap;
using talv::testing::UiTest;

// The archive as the UI reads it, with the ids of the files read, in order.
class CLoggedFiles final : public IGameDataFileSource {
 public:
  // Holds a plain pointer, so the wrapped source has to outlive this object.
  explicit CLoggedFiles(IGameDataFileSource* files) : m_files(files) {}

  void* LoadLinkDataFile(u32 id, orgl::IMemoryAllocator* allocator, u32* outSize, bool inflate) override {
    // Logged before the call is passed on, so a read that fails is listed too.
    reads.push_back(id);
    return m_files->LoadLinkDataFile(id, allocator, outSize, inflate);
  }
  void* LoadLinkDataFileTo(u32 id, void* buffer, u32* outSize, bool inflate) override {
    reads.push_back(id);
    return m_files->LoadLinkDataFileTo(id, buffer, outSize, inflate);
  }
  void* LoadLinkDataFilePart(u32 id, void* buffer, u32 offset, u32 size, bool inflate) override {
    reads.push_back(id);
    return m_files->LoadLinkDataFilePart(id, buffer, offset, size, inflate);
  }
  orgl::IMemoryAllocator* GetFileHeap() override { return m_files->GetFileHeap(); }

  std::vector<u32> Take() {
    std::vector<u32> out;
    // The swap hands over the ids and empties the log, so each Take covers only the reads since
    // the last one.
    out.swap(reads);
    return out;
  }
  std::vector<u32> reads;
  bool IsLinkDataFileCompressed(u32) override { return false; }

 private:
  IGameDataFileSource* m_files;
};

// The ids that UiSystemBootLoad asks for, in its order; SetUp stores a fixture file under each.
constexpr u32 kCommonRows[3][2] = {{kMenuSheetId, 82}, {7405, 54}, {kCommonSheetId, 231}};

class UiSystemTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so it has to be checked
    // for here.
    if (HasFatalFailure()) return;
    // Before start-up the 2-D layer has no ring.
    Draw2DTerm();
    // UiSystemStart, UiSystemBootFinish and UiSystemStop take their heap from here, so what they
    // create through it can be refused and its frees are recorded.
    g_UiServices.mainHeap = &heap;
    SetGameDataFileSource(&log, &mainHeap);
    files.Set(kFontFileId, talv::fixtures::WriteFontFile());
    files.Set(kBootSheetId, talv::fixtures::WriteSheetFile(4, true));
    for (const auto& row : kCommonRows) files.Set(row[0], talv::fixtures::WriteSheetFile(4, true));
    // Counted last, so the fixture's own blocks are not mistaken for a leak.
    blocksBeforeStart = mainHeap.CountUsedBlocks();
  }
  // Tests also call this inside their loops, so it has to leave a state from which UiSystemStart
  // can run again.
  void ReleaseUiObjects() override {
    // What the owner of start-up does at termination.
    UiSystemStop();
    // UiSystemStop leaves these two alone, so they are destroyed separately, after it.
    CLoadingScreen::Destroy(&heap);
    CSavingIndicator::Destroy(&heap);
    // The pulse is a global value that no stop resets; a running one would carry over into the
    // next test.
    g_BlinkPulse = CBlinkPulse{};
    EXPECT_EQ(mainHeap.CountUsedBlocks(), blocksBeforeStart) << "termination left UI memory";
  }

  // The wrapped heap and files belong to the base class, so they are made before these wrappers
  // and destroyed after them.
  CWatchedHeap heap{&mainHeap};
  CLoggedFiles log{&files};
  u32 blocksBeforeStart = 0;
};

TEST_F(UiSystemTest, MenuSheetIsTheSameWhateverTheSystemsState) {
  EXPECT_EQ(GetMenuSheetId(), 17226u);
  ASSERT_TRUE(UiSystemStart());
  EXPECT_EQ(GetMenuSheetId(), 17226u);
  UiSystemStop();
  EXPECT_EQ(GetMenuSheetId(), 17226u);
}

TEST_F(UiSystemTest, StartMakesTheBootPiecesBehindAnOpaqueScreen) {
  ASSERT_TRUE(UiSystemStart());
  EXPECT_TRUE(IsUiSystemUp());
  // The font comes first because the text printer is set up before the boot group is loaded.
  EXPECT_EQ(log.Take(), (std::vector<u32>{kFontFileId, kBootSheetId}));
  const CUiResourceGroup& boot = g_UiResourceGroups[kUiBootGroup];
  // Ready without a further call, since UiSystemStart polls the group itself.
  EXPECT_TRUE(boot.IsReady());
  EXPECT_EQ(boot.GetFileCount(), 1u);
  EXPECT_TRUE(boot.HasSheet(kBootSheetId));
  EXPECT_EQ(boot.GetRecordCount(), 16u);
  EXPECT_TRUE(g_UiResourceGroups[kUiCommonGroup].IsEmpty());
  ASSERT_NE(g_pLoadingScreen, nullptr);
  EXPECT_TRUE(g_pLoadingScreen->IsVisible());
  EXPECT_NE(g_pSavingIndicator, nullptr);
  EXPECT_TRUE(g_TextPrinter.HasFont());
  EXPECT_NE(Draw2DScratchStart(), nullptr);
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kOut);
  EXPECT_EQ(g_ScreenFade.GetAlpha(), 255.0f);
  EXPECT_EQ(g_ScreenFade.GetColour(), 0xFF000000u);
  EXPECT_EQ(g_ScreenFade.GetLayer(), 14u);
  // Nothing of boot finish yet.
  EXPECT_EQ(g_pMenuBanner, nullptr);
  EXPECT_EQ(g_pHintLabel, nullptr);
  EXPECT_EQ(g_pCaptionBar, nullptr);
}

TEST_F(UiSystemTest, AFailedStartIsTakenDownByTheNormalTermination) {
  struct Case {
    const char* what;
    u32 missingFile;
    u64 refusedSize;
    bool busyIcon;
  };
  // The saving indicator is made after the loading screen but before the font and the boot sheet
  // are read. Both missing files therefore leave it standing, while a refused loading screen ends
  // the start before it exists. A 0 in either column means that nothing is removed or refused.
  const Case cases[] = {
      {"no font", kFontFileId, 0, true},
      {"no boot sheet", kBootSheetId, 0, true},
      {"no room for the loading screen", 0, sizeof(CLoadingScreen), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<u8> kept = files.Get(c.missingFile);
    if (c.missingFile) files.Remove(c.missingFile);
    heap.refusedSize = c.refusedSize;
    EXPECT_FALSE(UiSystemStart());
    EXPECT_EQ(g_pSavingIndicator != nullptr, c.busyIcon);
    heap.refusedSize = 0;
    // Put back so that the next case fails only for its own reason.
    if (c.missingFile) files.Set(c.missingFile, kept);
    // UiSystemStart marks the system as up before its first step. Without that, the stop would
    // return early after a failed start and leave the pieces already made.
    ReleaseUiObjects();
    EXPECT_FALSE(IsUiSystemUp());
    EXPECT_EQ(g_pLoadingScreen, nullptr);
    EXPECT_EQ(g_pSavingIndicator, nullptr);
    EXPECT_FALSE(g_TextPrinter.HasFont());
    EXPECT_TRUE(g_UiResourceGroups[kUiBootGroup].IsEmpty());
  }
}

TEST_F(UiSystemTest, BootLoadReadsTheCommonSheetsAndBootFinishMakesTheMenusObjects) {
  ASSERT_TRUE(UiSystemStart());
  // Drops the font and boot sheet reads of the start.
  log.Take();
  ASSERT_TRUE(UiSystemBootLoad());
  EXPECT_EQ(log.Take(), (std::vector<u32>{17226, 7405, 17217}));
  const CUiResourceGroup& common = g_UiResourceGroups[kUiCommonGroup];
  EXPECT_FALSE(common.IsReady()) << "the textures are made on the main thread";
  EXPECT_EQ(g_pMenuBanner, nullptr);

  ASSERT_TRUE(UiSystemBootFinish());
  EXPECT_TRUE(common.IsReady());
  // The rows' sprite counts place each sheet.
  EXPECT_EQ(common.GetBaseIndex(GetMenuSheetId()), 0u);
  // Each base is the sum of the counts before it: 82, then 82 + 54 = 136, and 136 + 231 = 367
  // records in all.
  EXPECT_EQ(common.GetBaseIndex(7405), 82u);
  EXPECT_EQ(common.GetBaseIndex(kCommonSheetId), 136u);
  EXPECT_EQ(common.GetRecordCount(), 367u);
  EXPECT_NE(g_pMenuBanner, nullptr);
  EXPECT_NE(g_pHintLabel, nullptr);
  EXPECT_NE(g_pCaptionBar, nullptr);
}

TEST_F(UiSystemTest, BootFinishWithASheetThatIsNoTextureMakesNothing) {
  // The file exists, so the load succeeds; its eight bytes fail only when UiSystemBootFinish polls
  // the group, which is before it creates anything.
  files.Set(7405, {1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_TRUE(UiSystemStart());
  ASSERT_TRUE(UiSystemBootLoad());
  EXPECT_FALSE(UiSystemBootFinish());
  EXPECT_FALSE(g_UiResourceGroups[kUiCommonGroup].IsReady());
  EXPECT_EQ(g_pMenuBanner, nullptr);
  EXPECT_EQ(g_pHintLabel, nullptr);
  EXPECT_EQ(g_pCaptionBar, nullptr);
}

// The three are made in order and the first that cannot be made ends the
// boot: the game stops instead of a menu reading a null object.
TEST_F(UiSystemTest, BootFinishMakesBannerLabelAndCaptionBarInThisOrder) {
  const u64 sizes[] = {sizeof(CMenuBanner), sizeof(CHintLabel), sizeof(CCaptionBar)};
  // The heap picks the block to refuse by its size, so two equal sizes would make the wrong
  // creation fail.
  ASSERT_NE(sizes[0], sizes[1]);
  ASSERT_NE(sizes[1], sizes[2]);
  ASSERT_NE(sizes[0], sizes[2]);
  for (u32 refused = 0; refused < 3; ++refused) {
    SCOPED_TRACE(refused);
    ASSERT_TRUE(UiSystemStart());
    ASSERT_TRUE(UiSystemBootLoad());
    heap.refusedSize = sizes[refused];
    EXPECT_FALSE(UiSystemBootFinish());
    heap.refusedSize = 0;
    // With refused at 1 the banner exists, the label fails and the caption bar is not tried. The
    // caption bar is null in all three passes, because in the last it is the one refused.
    EXPECT_EQ(g_pMenuBanner != nullptr, refused > 0);
    EXPECT_EQ(g_pHintLabel != nullptr, refused > 1);
    EXPECT_EQ(g_pCaptionBar, nullptr);
    // Takes down the half-made set, so every pass starts afresh and has its own leak check.
    ReleaseUiObjects();
  }
}

TEST_F(UiSystemTest, ThePulseRunsThroughTheFrameUpdate) {
  // Factor 1 is one frame of 1/60 s.
  const auto run = [](u32 frames) {
    for (u32 i = 0; i < frames; ++i) UiSystemUpdate(1.0f);
    return g_BlinkPulse.pulseValue;
  };
  // No start is needed, since UiSystemUpdate touches only the pulse.
  EXPECT_EQ(g_BlinkPulse.period, 0.8f);
  EXPECT_EQ(run(30), 0.0f) << "inactive at time 0";
  EXPECT_EQ(g_BlinkPulse.phaseTime, 0.0f);

  g_BlinkPulse.Start();
  EXPECT_EQ(g_BlinkPulse.pulseValue, 0.0f);
  for (u32 cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    // The value follows 0.5 * sin(pi * t / 0.8). Twelve frames are 0.2 s, a quarter of the period,
    // which gives about 0.354; the peak of 0.5 comes at 24 frames and the wrap at 48.
    EXPECT_NEAR(run(12), 0.5f * std::sin(0.25f * 3.14159265f), 1e-4f);
    EXPECT_NEAR(run(12), 0.5f, 1e-5f) << "0.4 s";
    EXPECT_NEAR(run(24), 0.0f, 1e-6f) << "0.8 s";
    // The wrap leaves no remainder, so the second cycle meets the same numbers at the same frames.
    EXPECT_EQ(g_BlinkPulse.phaseTime, 0.0f);
  }

  // Stopped mid-cycle, it runs to the wrap and rests there.
  EXPECT_GT(run(18), 0.0f);
  g_BlinkPulse.Stop();
  // 18 + 29 = 47 frames, one short of the wrap, so the pulse is still above 0; the next frame ends
  // it.
  EXPECT_GT(run(29), 0.0f);
  EXPECT_EQ(run(1), 0.0f);
  EXPECT_EQ(g_BlinkPulse.phaseTime, 0.0f);
  EXPECT_EQ(run(60), 0.0f);
  EXPECT_EQ(g_BlinkPulse.phaseTime, 0.0f);
}

TEST_F(UiSystemTest, AnEmptyFrameStillStepsTheFadeResetsTheTextAndRewindsTheRing) {
  ASSERT_TRUE(UiSystemStart());
  g_ScreenFade.FadeIn(1.0f);
  g_TextPrinter.size = 20.0f;
  g_TextPrinter.lineSpacing = 7.0f;
  g_TextPrinter.wrapWidth = 300;
  g_TextPrinter.SetColor(5);
  g_TextPrinter.SetOutlineColor(9);
  (void)Draw2DScratchAlloc(4096);
  // Shows that the ring has moved on from its start, without which the rewind check at the end
  // would prove nothing.
  EXPECT_NE(Draw2DScratchAlloc(8), Draw2DScratchStart());

  BeginFrame2D();
  UiSystemDraw2D(device);
  EndFrame();

  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingIn);
  // One frame of a one-second fade takes off 255 / 60 = 4.25, leaving 250.75.
  EXPECT_NEAR(g_ScreenFade.GetAlpha(), 255.0f - 255.0f / 60.0f, 1e-3f);
  EXPECT_EQ(g_TextPrinter.size, 42.0f);
  EXPECT_EQ(g_TextPrinter.lineSpacing, 3.0f);
  EXPECT_EQ(g_TextPrinter.wrapWidth, kNoWrap);
  EXPECT_EQ(g_TextPrinter.GetColorIndex(), 0);
  EXPECT_EQ(g_TextPrinter.SetOutlineColor(1), 1) << "outline colour 1";
  EXPECT_EQ(Draw2DScratchAlloc(8), Draw2DScratchStart());
  for (u32 layer = 0; layer < kDraw2DLayerCount; ++layer) EXPECT_EQ(Draw2DCountLayer(layer), 0u) << layer;
}

TEST_F(UiSystemTest, StopUnloadsTheBankBeforeTheGroupsAndEndsWithTheCaptionBar) {
  ASSERT_TRUE(UiSystemStart());
  ASSERT_TRUE(UiSystemBootLoad());
  ASSERT_TRUE(UiSystemBootFinish());
  // Gives the image bank something to free, so that its place in the order can be seen.
  files.Set(16747, talv::fixtures::WriteSheetFile(1, true));
  ASSERT_TRUE(g_ImageBank.Group(2).LoadOne(16747, 1));
  ASSERT_TRUE(g_ImageBank.Group(2).Poll());
  // A record array's first record is its block.
  const void* bankRecords = g_ImageBank.Group(2).GetRecord(0);
  const void* bootRecords = g_UiResourceGroups[kUiBootGroup].GetRecord(0);
  // The addresses are copied now because the stop clears the global pointers.
  const void* objects[] = {g_pMenuBanner, g_pHintLabel, g_pCaptionBar};
  // Emptied so that the positions compared below count from the stop.
  heap.frees.clear();

  UiSystemStop();
  EXPECT_LT(heap.FreedAt(bankRecords), heap.FreedAt(bootRecords));
  EXPECT_LT(heap.FreedAt(bootRecords), heap.FreedAt(objects[0]));
  EXPECT_LT(heap.FreedAt(objects[0]), heap.FreedAt(objects[1]));
  EXPECT_LT(heap.FreedAt(objects[1]), heap.FreedAt(objects[2]));
  // The caption bar's position lies inside the list, and by the comparisons above so do those of
  // all the others, so each was really freed.
  EXPECT_LT(heap.FreedAt(objects[2]), heap.frees.size());
  EXPECT_TRUE(g_ImageBank.Group(2).IsEmpty());
  EXPECT_TRUE(g_UiResourceGroups[kUiCommonGroup].IsEmpty());
  EXPECT_EQ(g_pCaptionBar, nullptr);
  EXPECT_FALSE(g_TextPrinter.HasFont());
  EXPECT_EQ(Draw2DScratchStart(), nullptr);
  // What start-up's owner destroys stays for it.
  EXPECT_NE(g_pLoadingScreen, nullptr);
  EXPECT_NE(g_pSavingIndicator, nullptr);

  // The boot state's shut-down, then the step's release: the second stop
  // does nothing.
  const size_t freed = heap.frees.size();
  UiSystemStop();
  EXPECT_EQ(heap.frees.size(), freed);
}

}  // namespace
