#pragma once
// Base of the global parts' tests: the UI test set-up with the font, the
// common sheet (group 1) and the loading sheet 7406 (group 0) loaded.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "game/data/text_bank.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/draw2d/sprite_rects.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/saving_indicator.h"
#include "game/ui/parts/loading_screen.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_test_support.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/fixtures/ui_text.h"

namespace talv::testing {

// The sprite layer the parts under test draw to.
inline constexpr u32 kPartsLayer = 6;

// Whether the quad shows the whole of sprite n of the sheet (by its UVs;
// the fixture's textures are all alike).
inline bool ShowsSprite(const S_CAPTURED_QUAD& q, u32 n, u32 sheet = kCommonSheetId) {
  f32 uv[4];
  GetSpriteRectUV(GetSpriteRectRow(sheet, n), uv);
  const auto same = [](f32 a, f32 b) { return std::fabs(a - b) < 1e-6f; };
  return same(q.corner[0].u, uv[0]) && same(q.corner[0].v, uv[1]) && same(q.corner[3].u, uv[2]) &&
         same(q.corner[3].v, uv[3]);
}

// Whether the quad shows a part of sprite n of the sheet (a slice of a bar
// or frame, a strip cell).
inline bool ShowsPartOf(const S_CAPTURED_QUAD& q, u32 n, u32 sheet = kCommonSheetId) {
  f32 uv[4];
  GetSpriteRectUV(GetSpriteRectRow(sheet, n), uv);
  for (const S_2D_CORNER& c : q.corner)
    if (c.u < uv[0] - 1e-6f || c.u > uv[2] + 1e-6f || c.v < uv[1] - 1e-6f || c.v > uv[3] + 1e-6f) return false;
  return true;
}

inline u32 CountSprite(const std::vector<S_CAPTURED_QUAD>& quads, u32 n, u32 sheet = kCommonSheetId) {
  u32 count = 0;
  for (const S_CAPTURED_QUAD& q : quads) count += ShowsSprite(q, n, sheet);
  return count;
}

// A printed glyph as the printer queued it.
struct S_PRINTED_GLYPH {
  f32 rect[4];
  f32 tex[4];
  u32 colour;
  const UiTexture* texture;
  bool operator==(const S_PRINTED_GLYPH&) const = default;
};

// The glyph primitives the printer made since the frame began.
inline std::vector<S_PRINTED_GLYPH> PrintedGlyphs() {
  std::vector<S_PRINTED_GLYPH> out;
  for (u32 i = 0; i < g_TextPrinter.GetPrimitiveCount(); ++i) {
    const auto* s = static_cast<const CSprite2D*>(g_TextPrinter.GetPrimitive(i));
    S_PRINTED_GLYPH g{};
    std::copy(s->rect, s->rect + 4, g.rect);
    std::copy(s->texRect, s->texRect + 4, g.tex);
    g.colour = s->colour;
    g.texture = s->texture;
    out.push_back(g);
  }
  return out;
}

// The menus' side panel and caption bar, open as the camp root leaves a
// page; destroyed with the object.
struct SOpenMenuBanner {
  SOpenMenuBanner() {
    if (!CMenuBanner::Create(nullptr) || !CCaptionBar::Create(nullptr)) return;
    g_pMenuBanner->Open();
    g_pCaptionBar->Open();
    for (int i = 0; i < 30; ++i) {
      (void)g_pMenuBanner->Step(1.0f);
      (void)g_pCaptionBar->Step(1.0f);
    }
  }
  ~SOpenMenuBanner() {
    CCaptionBar::Destroy(nullptr);
    CMenuBanner::Destroy(nullptr);
  }
  SOpenMenuBanner(const SOpenMenuBanner&) = delete;
  SOpenMenuBanner& operator=(const SOpenMenuBanner&) = delete;
  static bool IsOpen() { return g_pMenuBanner && g_pMenuBanner->IsOpen() && g_pCaptionBar && g_pCaptionBar->IsOpen(); }
  static bool IsClosing() { return g_pMenuBanner && (g_pMenuBanner->IsClosing() || g_pMenuBanner->IsHidden()); }
  static bool CaptionClosing() { return g_pCaptionBar && (g_pCaptionBar->IsClosing() || g_pCaptionBar->IsHidden()); }
};

class UiPartsTest : public UiTest {
 protected:
  explicit UiPartsTest(u32 width = 1920, u32 height = 1080) : UiTest(width, height) {}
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
