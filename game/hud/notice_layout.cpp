/*
 * Lays out and draws a message box: frame, speaker name, up to three text lines, portrait, and
 * highlights around parts of the text. SetText copies the strings in and rearms the typewriter,
 * AdvanceReveal moves its counter on by the elapsed time, and Draw prints as many characters as
 * the counter allows. DrawLines sets revealedCount and revealTimer to -1 once a typewriter text is
 * complete, which stops the timer and changes the indicator. The highlight arrays are held only as
 * pointers, so they must outlive the drawing.
 */
#include "game/hud/notice_layout.h"

#include <algorithm>
#include <numbers>

#include "game/data/chara_rules.h"
#include "game/data/game_flags.h"
#include "game/hud/hud_services.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"

namespace {

constexpr f32 kTextDepth = 5.0f * 5.960465e-8f;  // draw level 5
constexpr f32 kWrapWidth = 900.0f;
constexpr f32 kLineStep = 45.0f;
constexpr f32 kNameWidth = 240.0f;
// Row 0 is the left side, row 1 the right, each 432 by 480. These are screen positions that do not
// follow OriginX() and OriginY().
constexpr f32 kPortrait[2][4] = {{78, 600, 510, 1080}, {1410, 600, 1842, 1080}};
constexpr u32 kUnderlineFlagBase = 10145;

// A null source clears the line. Each destination, the speaker name included, must have room for
// kLineBytes.
void CopyLine(char* dst, const char* src) { CTextPrinter::CopyText(dst, CNoticeLayout::kLineBytes, src ? src : ""); }

}  // namespace

bool CNoticeLayout::Init(orgl::IMemoryAllocator*) {
  highlightIndex = -1;
  highlightRects = nullptr;
  highlightIds = nullptr;
  highlightCount = 0;
  highlightNameFirst = 0;
  return true;
}

void CNoticeLayout::Term(orgl::IMemoryAllocator*) {}

void CNoticeLayout::SetText(const char* line0, const char* name, u32 count, i32 person, u32 variant,
                             const char* line1, const char* line2, u32 right) {
  CopyLine(lines[0], line0);
  CopyLine(lines[1], line1);
  CopyLine(lines[2], line2);
  CopyLine(speakerName, name);
  if (speakerName[0]) {
    // The plate rectangle is fixed with the origin of this moment; an empty name leaves the old
    // one, which DrawHighlights then ignores.
    const f32 x = OriginX(), y = OriginY();
    namePlateRect[0] = x + 108.0f;
    namePlateRect[1] = y - 6.0f;
    namePlateRect[2] = x + 324.0f;
    namePlateRect[3] = y + 60.0f;
  }
  // More than three lines would be read past the texts.
  lineCount = std::min(count, 3u);
  cursor = 0;
  portraitPerson = person;
  portraitVariant = variant <= 4 ? variant : 0;
  rightSide = right;
  if (typewriter) {
    // The reveal restarts with one character shown, replacing the -1 values that a completed text
    // left behind.
    revealedCount = 1;
    revealTimer = 0.0f;
  }
}

void CNoticeLayout::ClearTexts() {
  for (char* line : lines) line[0] = 0;
}

void CNoticeLayout::NextChoice() {
  if (++cursor >= static_cast<i32>(lineCount)) cursor = 0;
}

void CNoticeLayout::PrevChoice() {
  if (--cursor < 0) cursor = static_cast<i32>(lineCount) - 1;
}

void CNoticeLayout::AdvanceReveal(f32 seconds) {
  if (indicatorPhase > 0.0f) {
    indicatorPhase -= seconds;
    // Adding 1 keeps the overshoot: phase 0.02 less 0.03 becomes 0.99. A phase of 0 stays 0, and
    // the arrow stands still.
    if (indicatorPhase <= 0.0f) indicatorPhase += 1.0f;
  }
  const f32 step = indicatorMode == 2 ? seconds * 0.25f * 10.0f : seconds;
  // Tested after the phase update, so the indicator keeps turning once the text is complete.
  if (!typewriter || revealTimer < 0.0f) return;
  revealTimer += step;
  if (revealTimer > secondsPerChar && secondsPerChar > 0.0f) {
    // Only whole characters are taken off the timer. At 0.05 s a character, a timer of 0.125
    // reveals 2 and carries 0.025 over.
    const i32 n = static_cast<i32>(revealTimer / secondsPerChar);
    revealedCount += n;
    revealTimer = std::max(0.0f, revealTimer - static_cast<f32>(n) * secondsPerChar);
  }
}

void CNoticeLayout::Draw(u32 layer) {
  if (state == kHidden) return;
  const u8 alpha = std::min(fadeAlpha, GetAlpha());
  const f32 x = OriginX(), y = OriginY();

  const u8 frameColour[4] = {255, 255, 255, static_cast<u8>(static_cast<f32>(alpha) * 0.8f)};
  DrawNineSliceSprite(GetCommonSprite(89), x, y + 36.0f, x + 1152.0f, y + 192.0f, 288, 30, 300, 42, frameColour,
                      layer);
  if (speakerName[0]) {
    if (const SUiSpriteRecord* plate = GetCommonSprite(84)) {
      const SUiSpriteRect& row = GetSpriteRect(*plate);
      const f32 u = row.x;
      const f32 tx[4] = {u, u + 72.0f, u + 84.0f, static_cast<f32>(row.x + row.w)};
      const f32 v0 = row.y, v1 = static_cast<f32>(row.y + row.h);
      if (rightSide)
        g_Renderer2D.DrawThreeSlice(*plate, x + 726.0f, y, x + 1122.0f, y + 48.0f, tx, v0, v1, layer, alpha, nullptr,
                                    1.0f, true);
      else
        g_Renderer2D.DrawThreeSliceMirrored(*plate, x + 30.0f, y, x + 426.0f, y + 48.0f, tx, v0, v1, layer, alpha,
                                            nullptr, 1.0f);
    }
  }
  DrawHighlights(layer);
  // The text has to come before the underlines and the indicator: both depend on whether it is
  // complete, and DrawLines settles that for this same frame.
  const bool done = DrawLines(alpha, layer);
  if (done) DrawUnderlines(layer);
  DrawIndicator(alpha, layer);
  DrawPortrait(alpha, layer);
}

void CNoticeLayout::DrawHighlights(u32 layer) {
  if (highlightIndex < 0) return;
  // When highlightNameFirst is set, entry 0 stands for the speaker name and is framed by
  // namePlateRect; DrawUnderlines starts at entry 1 for the same reason.
  if (highlightNameFirst && highlightIndex == 0) {
    if (speakerName[0]) DrawCommonFrame133(namePlateRect, layer, 128);
    return;
  }
  if (!highlightRects || highlightCount < 1 || highlightIndex >= highlightCount) return;
  const f32 ox = static_cast<f32>(static_cast<i32>(OriginX() + static_cast<f32>(textOffsetX)));
  const f32 oy = static_cast<f32>(static_cast<i32>(OriginY() + static_cast<f32>(textOffsetY)));
  const SNoticeHighlight& entry = highlightRects[highlightIndex];
  for (u32 k = 0; k < 2; ++k) {
    const f32* r = entry.rects[k];
    // The second rectangle is optional; a width of 0 or less marks it as absent.
    if (k == 1 && r[2] - r[0] <= 0.0f) break;
    const f32 grown[4] = {r[0] + ox - 20.0f, r[1] + oy - 20.0f, r[2] + ox + 20.0f, r[3] + oy + 20.0f};
    DrawCommonFrame133(grown, layer, 255);
  }
}

bool CNoticeLayout::DrawLines(u8 alpha, u32 layer) {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = 30.0f;
  p.lineSpacing = 6.0f;
  p.wrapWidth = static_cast<i32>(kWrapWidth);
  p.SetColor(51);
  p.SetAlpha(alpha);
  bool result = false;
  const f32 x = OriginX() + static_cast<f32>(textOffsetX);
  for (u32 i = 0; i < lineCount; ++i) {
    const f32 y = OriginY() + static_cast<f32>(textOffsetY) + kLineStep * static_cast<f32>(i);
    // A line of four or more wrapped lines is condensed, never made taller.
    p.size = 30.0f;
    for (;;) {
      u32 wrapped = 0;
      p.Measure(lines[i], nullptr, nullptr, &wrapped, 1);
      if (wrapped < 4 || p.size <= 1.0f) break;
      p.size -= 1.0f;
    }
    // All lines share one count and so reveal side by side; result keeps only the last line's
    // answer, and stays false when there are no lines.
    result = p.PrintN(revealedCount, lines[i], x, y, kTextDepth, layer) != 0;
    if (lineCount >= 2 && static_cast<i32>(i) == cursor) DrawPageCursor(x - 60.0f, y - 24.0f, layer, alpha);
  }
  if (speakerName[0]) {
    p.SetColor(52);
    p.wrapWidth = kNoWrap;
    p.size = 30.0f;
    f32 width = 0.0f;
    for (;;) {
      p.MeasureWidth(speakerName, &width, nullptr, 1);
      if (width <= kNameWidth || p.size <= 1.0f) break;
      p.size -= 1.0f;
    }
    // Centres the name in its 240 pixels, cut to a whole pixel: a width of 200 shifts it by 20.
    const f32 left = OriginX() + (rightSide ? 786.0f : 126.0f) +
                     static_cast<f32>(static_cast<i32>((kNameWidth - width) / 2.0f));
    p.PrintN(-1, speakerName, left, OriginY() + 12.0f, kTextDepth, layer);
  }
  if (result && typewriter) {
    revealedCount = -1;
    revealTimer = -1.0f;
  }
  p.ResetStyle();
  return result;
}

void CNoticeLayout::DrawUnderlines(u32 layer) {
  if (!highlightRects || !highlightIds) return;
  const f32 ox = static_cast<f32>(static_cast<i32>(OriginX() + static_cast<f32>(textOffsetX)));
  const f32 oy = static_cast<f32>(static_cast<i32>(OriginY() + static_cast<f32>(textOffsetY)));
  for (i32 i = highlightNameFirst ? 1 : 0; i < highlightCount; ++i) {
    u8 colour[4];
    HudColour(IsGameFlagSet(highlightIds[i] + kUnderlineFlagBase) ? 140 : 139, colour);
    for (u32 k = 0; k < 2; ++k) {
      const f32* r = highlightRects[i].rects[k];
      if (k == 1 && r[2] - r[0] <= 0.0f) break;
      g_Renderer2D.FillRectXY(r[0] + ox, r[3] + oy, r[2] + ox, r[3] + oy + 2.0f, colour, layer, true);
    }
  }
}

void CNoticeLayout::DrawIndicator(u8 alpha, u32 layer) {
  const f32 x = OriginX(), y = OriginY();
  const auto arrow = [&](u8 a) {
    const SUiSpriteRecord* s = GetCommonSprite(78);
    if (!s) return;
    const f32 r[4] = {x + 1025.0f, y + 114.0f, x + 1073.0f, y + 162.0f};
    f32 q[8];
    // One cycle of the phase is a full turn; at 0.25 the angle is -pi/2. The arrow shares its
    // centre (x + 1049, y + 138) with sprite 77 below.
    RotateRect(r, indicatorPhase * -2.0f * std::numbers::pi_v<f32>, q);
    const u8 colour[4] = {255, 255, 255, a};
    g_Renderer2D.DrawQuad(*s, &q[0], &q[2], &q[4], &q[6], colour, layer);
  };
  if (indicatorMode == 0) {
    // A count of -1 means that the whole text is shown; until then the arrow turns at half
    // opacity.
    if (revealedCount == -1)
      DrawPageCursor(x + 1031.0f, y + 120.0f, layer, alpha);
    else
      arrow(static_cast<u8>(alpha / 2));
    return;
  }
  if (const SUiSpriteRecord* s = GetCommonSprite(77)) {
    const f32 r[4] = {x + 1031.0f, y + 120.0f, x + 1067.0f, y + 156.0f};
    g_Renderer2D.DrawSpriteInRect(*s, r, layer, alpha, nullptr, true);
  }
  arrow(alpha);
}

void CNoticeLayout::DrawPortrait(u8 alpha, u32 layer) {
  if (portraitPerson < 0) return;
  const u32 file = GetPersonAssetFileId(static_cast<u32>(portraitPerson), portraitVariant);
  // Still loading: nothing this frame.
  const SUiSpriteRecord* sprite = g_ImageBank.GetSprite(file);
  if (!sprite) return;
  g_Renderer2D.DrawSpriteInRect(*sprite, kPortrait[rightSide ? 1 : 0], layer, alpha, nullptr, true);
}
