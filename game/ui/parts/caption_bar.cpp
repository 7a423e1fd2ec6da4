/*
 * Lays out and draws two global pieces of on-screen text, each made and released through a static
 * Create and Destroy pair. SetMessage splits a text into icon and label pairs, works out the bar's
 * width and restarts the slide; Draw then walks the same pairs with the same spacings, so the
 * numbers in both must change together. SetText likewise picks the size that the hint label's Draw
 * uses. Both objects work through the one global g_TextPrinter, whose style they put back or reset
 * when finished.
 */
#include "game/ui/parts/caption_bar.h"

#include <algorithm>

#include "game/data/text_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/common_parts.h"

CCaptionBar* g_pCaptionBar = nullptr;
CHintLabel* g_pHintLabel = nullptr;

namespace {

constexpr u32 kCaptionBarSprite = 83;
constexpr f32 kBarRight = 1836.0f, kBarTop = 936.0f;

// Width of a label at size and line height 30 (the style otherwise kept).
f32 LabelWidth(const char* label) {
  CTextPrinter& p = g_TextPrinter;
  // Measuring depends on the printer's current style, so size and line height are swapped in and
  // put back for the caller.
  const f32 size = p.size, lineHeight = p.lineHeight;
  p.size = p.lineHeight = 30.0f;
  u32 w = 0;
  p.MeasureSize(label, &w, nullptr, 1);
  p.size = size;
  p.lineHeight = lineHeight;
  return static_cast<f32>(w);
}

template <class T>
bool CreateGlobal(orgl::IMemoryAllocator* allocator, T** global) {
  *global = CMenuObject::Create<T>(allocator);
  // The old pointer is overwritten by now, so destroy an existing object before creating another.
  return *global != nullptr;
}

template <class T>
void DestroyGlobal(orgl::IMemoryAllocator* allocator, T** global) {
  CMenuObject::Destroy(allocator, *global);
  *global = nullptr;
}

}  // namespace

// ---- caption bar --------------------------------------------------------------------------

bool CCaptionBar::Create(orgl::IMemoryAllocator* allocator) { return CreateGlobal(allocator, &g_pCaptionBar); }
void CCaptionBar::Destroy(orgl::IMemoryAllocator* allocator) { DestroyGlobal(allocator, &g_pCaptionBar); }

bool CCaptionBar::Init(orgl::IMemoryAllocator*) {
  Show();
  return true;
}

void CCaptionBar::SetMessage(u32 id) {
  messageId = id;
  if (id != kNoMessage) {
    CTextPrinter::SplitButtonGuide(g_MenuTextBank.GetText(kMessageList, id), &guide);
    const u32 n = guide.count;
    // 84 leads in, 60 trails and 18 separates pairs. One pair with a label 70 wide gives 250: the
    // bar starts at 1586, the icon at 1670 and the label at 1706, ending at 1776, 60 short of the
    // bar's right edge. With no pairs the test keeps the unsigned n - 1 from wrapping.
    f32 w = 84.0f + 60.0f + 36.0f * static_cast<f32>(n) + 18.0f * static_cast<f32>(n > 0 ? n - 1 : 0);
    for (u32 i = 0; i < n; ++i) w += LabelWidth(guide.labels[i]);
    width = std::max(w, 144.0f);
  }
  slideKind = kSlideRight;
  // Going back to 0 makes a bar that is already open slide in again.
  timer = 0.0f;
  Open();
}

void CCaptionBar::Draw(u32 layer) {
  if (messageId == kNoMessage) return;
  const u8 alpha = GetAlpha();
  const f32 dx = GetSlideX(slideKind), dy = GetSlideY(slideKind);
  if (const SUiSpriteRecord* bar = GetCommonSprite(kCaptionBarSprite)) {
    const SUiSpriteRect& r = GetSpriteRect(*bar);
    const f32 u = r.x;
    const f32 tx[4] = {u, u + 84.0f, u + 92.0f, u + r.w};
    g_Renderer2D.DrawThreeSlice(*bar, kBarRight - width + dx, kBarTop + dy, kBarRight + dx,
                                kBarTop + static_cast<f32>(r.h) + dy, tx, r.y, static_cast<f32>(r.y + r.h), layer,
                                alpha, nullptr, 1.0f, true);
  }
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.SetColor(0);
  p.SetAlpha(alpha);
  f32 x = 1920.0f - width;
  for (u32 i = 0; i < guide.count && i < SButtonGuide::kEntries; ++i) {
    p.size = p.lineHeight = 36.0f;
    p.Print(guide.icons[i], x + dx, 958.0f + dy, layer);
    x += 36.0f;
    p.size = p.lineHeight = 30.0f;
    p.SetEdge(2);
    p.SetOutlineColor(1);
    p.Print(guide.labels[i], x + dx, 960.0f + dy, layer);
    // Measured at size 30 as in LabelWidth, so the pairs fill exactly the width SetMessage
    // reserved.
    u32 w = 0;
    p.MeasureSize(guide.labels[i], &w, nullptr, 1);
    x += static_cast<f32>(w) + 18.0f;
  }
  p.ResetStyle();
}

// ---- hint label ---------------------------------------------------------------------------

bool CHintLabel::Create(orgl::IMemoryAllocator* allocator) { return CreateGlobal(allocator, &g_pHintLabel); }
void CHintLabel::Destroy(orgl::IMemoryAllocator* allocator) { DestroyGlobal(allocator, &g_pHintLabel); }

bool CHintLabel::Init(orgl::IMemoryAllocator*) {
  Show();
  position[0] = position[1] = 0.0f;
  return true;
}

u32 CHintLabel::Update(f32) {
  if (IsOpening()) Show();
  if (IsClosing()) Hide();
  return 0;
}

void CHintLabel::SetText(const char* newText, const f32* newPosition) {
  text = newText;
  if (newPosition) {
    position[0] = newPosition[0];
    position[1] = newPosition[1];
  }
  size = kMaxSize;
  CTextPrinter& p = g_TextPrinter;
  p.size = p.lineHeight = static_cast<f32>(kMaxSize);
  u32 w = 0;
  if (text) p.MeasureSize(text, &w, nullptr, 1);
  // Narrower than one glyph (an empty text): the size stays.
  const u32 n = w / static_cast<u32>(kMaxSize);
  // A width of 600 to 629 counts as 20 glyphs and gives 540 / 20 = 27; 540 to 569 counts as 18 and
  // gives 30. The test also prevents a division by zero.
  if (n > 0) size = std::min<i32>(kMaxSize, kMaxWidth / static_cast<i32>(n));
  p.ResetStyle();
}

void CHintLabel::Draw(u32 layer) {
  if (!text) return;
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.SetColor(active ? 56 : 58);
  p.SetOutlineColor(active ? 57 : 59);
  p.SetEdge(3);
  // Only the size shrinks; the line height stays 30.
  p.lineHeight = static_cast<f32>(kMaxSize);
  p.size = static_cast<f32>(size);
  p.Print(text, position[0], position[1], layer);
  p.ResetStyle();
}
