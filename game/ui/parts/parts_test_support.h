#pragma once
// Base of the global parts' tests: the UI test set-up with the font, the
// common sheet (group 1) and the loading sheet 7406 (group 0) loaded.
#include <functional>
#include <vector>

#include "game/data/text_bank.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/loading_screen.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_test_support.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/fixtures/ui_text.h"

namespace talv::testing {

// The sprite layer the parts under test draw to.
inline constexpr u32 kPartsLayer = 6;

class UiPartsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (HasFatalFailure()) return;
    files.Set(kFontFileId, fixtures::WriteFontFile());
    ASSERT_TRUE(g_TextPrinter.Init());
    LoadGroup(1, kCommonSheetId, 231);
    LoadGroup(0, kLoadingSheetId, 16);
  }
  void ReleaseUiObjects() override {
    ReleaseParts();
    for (CUiResourceGroup& g : g_UiResourceGroups) g.Unload();
    g_TextPrinter.Term();
    g_MenuTextBank.Unload();
  }
  virtual void ReleaseParts() {}

  void LoadGroup(u32 group, u32 sheet, u32 sprites) {
    files.Set(sheet, fixtures::WriteSheetFile(4, true));
    S_UI_GROUP_FILE f;
    f.fileId = sheet;
    f.spriteCount = sprites;
    f.compressed = 1;
    ASSERT_TRUE(g_UiResourceGroups[group].Load(&f, 1, nullptr));
    ASSERT_TRUE(g_UiResourceGroups[group].Poll());
  }
  // A new frame of the ring, the layers and the printer.
  void NewFrame() {
    BeginCapture();
    Draw2DFlushLayers(device);
    (void)EndCapture();
    g_TextPrinter.BeginFrame();
    g_TextPrinter.ResetStyle();
  }
  // What `draw` queues, drawn and read back.
  std::vector<S_CAPTURED_QUAD> Capture(const std::function<void()>& draw) {
    BeginCapture();
    draw();
    Draw2DFlushLayers(device);
    return AllQuads(EndCapture());
  }
  const CSprite2D* Glyph(u32 i) const { return static_cast<const CSprite2D*>(g_TextPrinter.GetPrimitive(i)); }
};

}  // namespace talv::testing
