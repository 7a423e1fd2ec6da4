/*
 * Draws the library's boxes and percentages from a part's rectangle, slide and alpha. Each part's
 * Draw copies its rectangle, slides the copy, then lays frames and text at fixed offsets from the
 * left top corner. The completion box shows what SetValue last stored, the play record reads the
 * global counters at each draw, and the now-playing box advances its own clock in Update. Text
 * goes through the one global printer, so DrawText resets its style before and after use.
 */
#include "game/menu/library/library_parts.h"

#include <cmath>

#include "game/data/game_flags.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/digit_strip.h"
#include "game/ui/text/text_printer.h"

namespace library {

namespace {

constexpr u32 kPartsPercentFull = 0xFF3068FCu, kPartsPercentPartial = 0xFFB8F0FFu;
// Digits are passed to the strip as their own cell numbers 0 to 9, so the sign has a cell beyond
// them.
constexpr u32 kPartsPercentSignCell = 12;
constexpr f32 kPartsDigitW = 36, kPartsDigitH = 48;

}  // namespace

// Draws nothing for null text. Only the glyph size shrinks to meet the limit; the line height
// keeps the requested size.
void DrawText(const char* text, f32 x, f32 y, f32 size, i32 colour, i32 outline, i32 alignment, f32 limit, u32 layer,
              u8 alpha) {
  if (!text) return;
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = size;
  // Measures again after each step of 1: a name 560 wide at size 30 is retried at 29, 28 and so on
  // until it fits. The loop also ends at size 1, so a very long text may still exceed the limit.
  while (limit > 0 && p.size > 1.0f) {
    f32 w = 0;
    p.MeasureWidth(text, &w, nullptr, 1);
    if (w <= limit) break;
    p.size -= 1.0f;
  }
  if (outline >= 0) {
    p.SetEdge(3);
    p.SetOutlineColor(outline);
  }
  p.SetColor(colour);
  p.SetAlpha(alpha);
  p.alignment = alignment;
  p.Print(text, x, y, layer);
  // The printer is shared, so the edge, alpha and alignment set here must not reach the next text.
  p.ResetStyle();
}

void ArgbBytes(u32 argb, u8 alpha, u8 out[4]) {
  out[0] = static_cast<u8>(argb >> 16);
  out[1] = static_cast<u8>(argb >> 8);
  out[2] = static_cast<u8>(argb);
  // Integer scaling rounds down: a word alpha of 128 with a part alpha of 128 gives 128 * 128 /
  // 255 = 64.
  out[3] = static_cast<u8>(((argb >> 24) * alpha) / 255);
}

// Every digit has a fixed slot, 30 apart for cells 36 wide, so the units and the sign stay put as
// the number grows. 5 draws at +60 and the sign at +90.
u32 DrawPercentDigits(u32 value, f32 x, f32 y, u32 layer, u8 alpha) {
  if (value > 100) value = 100;
  u8 colour[4];
  ArgbBytes(value == 100 ? kPartsPercentFull : kPartsPercentPartial, alpha, colour);
  u32 cells = 0;
  const auto cell = [&](u32 n, f32 offset) {
    const f32 r[4] = {x + offset, y, x + offset + kPartsDigitW, y + kPartsDigitH};
    DrawCommonDigit(n, r, layer, colour);
    ++cells;
  };
  if (value == 100) cell(1, 0);
  // At 100 the tens digit is 0 and would be dropped by the first test, hence the second.
  if ((value / 10) % 10 != 0 || value == 100) cell((value / 10) % 10, 30);
  cell(value % 10, 60);
  cell(kPartsPercentSignCell, 90);
  return cells;
}

}  // namespace library

// ---- the completion part ------------------------------------------------------------------------

namespace {

constexpr u32 kPartsCompletionLabel = 364;
constexpr i32 kPartsCompletionLabelColour = 173, kPartsValueColour = 51;

// Works on a copy: sliding the part's own rectangle would add the offset again at every draw.
void PartsSlidRect(const CMenuObject& part, f32 out[4]) {
  for (u32 i = 0; i < 4; ++i) out[i] = part.rect[i];
  part.ApplySlide(out);
}

}  // namespace

void CCompletionPart::SetValue(u32 newValue, u32 newKind) {
  if (newValue > 100) return;
  value = newValue;
  // The kind is added to label entry 364, so this limit keeps the label within 364 to 367; entry
  // 368 is the now-playing time format.
  if (newKind < 4) kind = newKind;
}

void CCompletionPart::Place(f32 left, f32 top, f32 right, f32 bottom) {
  rect[0] = left;
  rect[1] = top;
  rect[2] = right;
  rect[3] = bottom;
}

void CCompletionPart::Draw(u32 layer) {
  f32 r[4];
  PartsSlidRect(*this, r);
  const u8 alpha = GetAlpha();
  // The size is fixed at 618 x 72, so only the left and top given to Place move the box.
  const f32 frame[4] = {r[0], r[1], r[0] + 618, r[1] + 72};
  DrawCommonFrame63(frame, layer, alpha);
  library::DrawText(g_MenuTextBank.GetText(library::kLabelList, kPartsCompletionLabel + kind), r[0] + 72, r[1] + 18, 36,
                    kPartsCompletionLabelColour, -1, 0, 0, layer, alpha);
  char text[16];
  const i32 args[] = {static_cast<i32>(value)};
  FormatText(text, sizeof text, "%d%%", S_FORMAT_ARGS{args, 1, nullptr, 0});
  // Right-aligned, so 9% and 100% end at the same column.
  library::DrawText(text, r[0] + 420, r[1] + 18, 36, kPartsValueColour, -1, 1, 0, layer, alpha);
}

CCompletionPart* CreateCompletionPart(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CCompletionPart>(allocator);
}

// ---- the play record part -----------------------------------------------------------------------

namespace {

constexpr u32 kPartsPlayTimeLabel = 360, kPartsKoLabel = 361, kPartsPlayTimeFormat = 362, kPartsKoFormat = 363;
constexpr i32 kPartsRecordLabelColour = 65, kPartsRecordLabelOutline = 66;
constexpr u32 kPartsTicksPerSecond = 60, kPartsMaxHours = 999;

}  // namespace

void CPlayRecordPart::Draw(u32 layer) {
  f32 r[4];
  PartsSlidRect(*this, r);
  const u8 alpha = GetAlpha();
  const f32 back[4] = {r[0], r[1], r[0] + 618, r[1] + 252};
  const f32 edge[4] = {r[0] - 6, r[1] - 6, r[0] + 624, r[1] + 258};
  DrawCommonFrame63(back, layer, alpha);
  DrawCommonFrame99(edge, layer, alpha);
  const f32 bar1[4] = {r[0] + 36, r[1] + 66, r[0] + 582, r[1] + 78};
  const f32 bar2[4] = {r[0] + 36, r[1] + 168, r[0] + 582, r[1] + 180};
  DrawCommonBar60(bar1, layer, alpha);
  DrawCommonBar60(bar2, layer, alpha);
  library::DrawText(g_MenuTextBank.GetText(library::kLabelList, kPartsPlayTimeLabel), r[0] + 72, r[1] + 30, 36,
                    kPartsRecordLabelColour, kPartsRecordLabelOutline, 0, 0, layer, alpha);
  library::DrawText(g_MenuTextBank.GetText(library::kLabelList, kPartsKoLabel), r[0] + 72, r[1] + 132, 36,
                    kPartsRecordLabelColour, kPartsRecordLabelOutline, 0, 0, layer, alpha);
  // The counter runs at 60 ticks a second: 450000 ticks are 7500 seconds, shown as 2 hours, 5
  // minutes and 0 seconds.
  const u32 seconds = g_GameFlags.m_playTime / kPartsTicksPerSecond;
  // Only the hours are capped; after 1000 hours and 5 minutes the box shows 999 hours and 5
  // minutes.
  const u32 hours = seconds / 3600 > kPartsMaxHours ? kPartsMaxHours : seconds / 3600;
  const i32 time[] = {static_cast<i32>(hours), static_cast<i32>(seconds / 60 % 60), static_cast<i32>(seconds % 60)};
  char text[64];
  FormatText(text, sizeof text, g_MenuTextBank.GetText(library::kLabelList, kPartsPlayTimeFormat),
             S_FORMAT_ARGS{time, 3, nullptr, 0});
  library::DrawText(text, r[0] + 222, r[1] + 78, 36, kPartsValueColour, -1, 0, 0, layer, alpha);
  const i32 kos[] = {static_cast<i32>(g_RosterData.m_secondCounter)};
  FormatText(text, sizeof text, g_MenuTextBank.GetText(library::kLabelList, kPartsKoFormat), S_FORMAT_ARGS{kos, 1, nullptr, 0});
  library::DrawText(text, r[0] + 294, r[1] + 180, 36, kPartsValueColour, -1, 0, 0, layer, alpha);
}

// ---- the now-playing part -----------------------------------------------------------------------

namespace {

constexpr u32 kPartsTimeFormat = 368;
constexpr f32 kPartsMaxPlayTime = 3599.0f;
constexpr u32 kPartsPlateColour = 0xFF0C1840u;
constexpr i32 kPartsNameColour = 67, kPartsTimeColour = 68, kPartsTimeOutline = 69;
constexpr u32 kPartsRecordIcon = 181;

}  // namespace

// The clock restarts but the phase is kept, so the icon turns on from its present angle.
void CNowPlayingPart::SetTrack(i32 newTrack) {
  track = newTrack;
  playTime = 0.0f;
  Open();
}

u32 CNowPlayingPart::Update(f32 dt) {
  (void)CMenuPart::Update(dt);
  // Any playing track moves the clock, not just the one shown. dt counts sixtieths of a second,
  // hence the division.
  if (menu::PlayingBgmTrack() >= 0) {
    playTime += dt / 60.0f;
    if (playTime > kPartsMaxPlayTime) playTime = kPartsMaxPlayTime;
    phase += dt / 60.0f;
    // Subtracting the floor also copes with a step longer than one turn: 2.25 becomes 0.25.
    if (phase >= 1.0f) phase -= std::floor(phase);
  }
  return 0;
}

void CNowPlayingPart::Draw(u32 layer) {
  f32 r[4];
  PartsSlidRect(*this, r);
  const u8 alpha = GetAlpha();
  const f32 frame[4] = {r[0], r[1], r[0] + 720, r[1] + 168};
  DrawCommonFrame63(frame, layer, alpha);
  u8 plate[4];
  library::ArgbBytes(kPartsPlateColour, alpha, plate);
  const f32 plateRect[4] = {r[0] + 72, r[1] + 36, r[0] + 696, r[1] + 96};
  DrawCommonFrame56(plateRect, layer, plate);
  // The sign is tested before the cast, as -1 would become a huge index; without a valid track the
  // plate stays blank.
  if (track >= 0 && static_cast<u32>(track) < library::kTrackCount) {
    library::DrawText(g_MainTextBank.GetText(library::kTrackNameList, static_cast<u32>(track)), r[0] + 120,
                      r[1] + 51, 30, kPartsNameColour, -1, 0, 540, layer, alpha);
  }
  const u32 seconds = static_cast<u32>(playTime);
  const i32 time[] = {static_cast<i32>(seconds / 60), static_cast<i32>(seconds % 60)};
  char text[32];
  FormatText(text, sizeof text, g_MenuTextBank.GetText(library::kLabelList, kPartsTimeFormat),
             S_FORMAT_ARGS{time, 2, nullptr, 0});
  library::DrawText(text, r[0] + 492, r[1] + 108, 30, kPartsTimeColour, kPartsTimeOutline, 0, 0, layer, alpha);
  if (const SUiSpriteRecord* icon = GetCommonSprite(kPartsRecordIcon)) {
    // Turned by the phase about the icon's centre.
    const f32 cx = r[0] + 66, cy = r[1] + 66, half = 48;
    const f32 a = phase * 6.2831853f;
    const f32 c = std::cos(a) * half, s = std::sin(a) * half;
    // Corners in the order left top, right top, left bottom, right bottom. At phase 0.25 c is 0
    // and s is 48, so the left top corner moves to the right top: the icon turns clockwise.
    const f32 corners[8] = {cx - c + s, cy - s - c, cx + c + s, cy + s - c, cx - c - s, cy - s + c, cx + c - s, cy + s + c};
    u8 white[4] = {255, 255, 255, alpha};
    g_Renderer2D.DrawQuadXY(*icon, corners, white, layer);
  }
}
