/*
 * Keeps a speech box's speaker, portrait variant and name, and draws the frame, portrait, name
 * plate and indicator from them. The setters store the outgoing value beside the new one and start
 * one shared countdown; AdvanceReveal runs it down and DrawFrame turns what is left into two
 * opacities. The fitting methods borrow the global text printer to measure, so they put back the
 * style fields they change.
 */
#include "game/ui/text/message_window.h"

#include <algorithm>
#include <cstring>
#include <numbers>

#include "game/data/chara_rules.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"

namespace {

constexpr f32 kSpeechWrapWidth = 900.0f;
constexpr f32 kSpeechNameArea[2] = {240.0f, 30.0f};
constexpr i32 kSpeechLastNumbered = 56;  // higher ids have one portrait

// Portrait rectangles (left, top, right, bottom) by side.
constexpr f32 kSpeechPortrait[2][4] = {{78, 600, 510, 1080}, {1410, 600, 1842, 1080}};
// Name plates and name areas (window x, y), by side.
constexpr f32 kSpeechPlateAt[2][2] = {{30, 0}, {726, 0}};
constexpr f32 kSpeechNameAt[2][2] = {{126, 12}, {786, 12}};

}  // namespace

CMessageWindow::CMessageWindow(const CUiResourceGroup& g) : group(g) {
  // The box starts 36 below the window's origin and the top margin gives those 36 back, so the
  // text starts at x 384 + 126 = 510 and y 762 + 36 + 24 = 822.
  SetRect(kWindowX, kWindowY + 36, 1152, 156);
  SetMargins(126, 60 - 36);
  colourIndex = 51;
  size = lineHeight = 30;
  lineSpacing = 6.0f;
  wrapWidth = static_cast<i32>(kSpeechWrapWidth);
  typewriter = 1;
}

void CMessageWindow::SetSpeaker(i32 id) {
  previousSpeaker = speaker;
  speaker = id;
  if (previousSpeaker != speaker) crossFadeTimer = kCrossFade;
  // With no speaker the variant drops to 0, but the old one is kept so that the outgoing portrait
  // fades in the variant it was shown with.
  if (id == -1) {
    previousVariant = variant;
    variant = 0;
  }
}

void CMessageWindow::SetVariant(i32 v) {
  previousVariant = variant;
  variant = v;
  if (previousVariant != variant) crossFadeTimer = kCrossFade;
}

void CMessageWindow::SetName(const char* text) {
  // The old name has to be saved before CopyText overwrites it; DrawFrame compares the two buffers
  // to decide whether the plate blends.
  std::memcpy(previousName, name, kNameBytes);
  CTextPrinter::CopyText(name, kNameBytes, text ? text : "");
  if (std::strcmp(previousName, name) != 0) crossFadeTimer = kCrossFade;
}

void CMessageWindow::Dismiss() {
  if (textState == kShown) return CMenuTextBox::Close();
  // Fading in: fades back out from where it stands.
  if (textState == kFadingIn) BeginFadeOut();
}

// The previous speaker can stay, as a negative timer keeps DrawFrame from reading it. The next
// SetSpeaker copies -1 over it, so a new speaker fades in from nothing.
void CMessageWindow::OnClose() {
  speaker = -1;
  crossFadeTimer = -1.0f;
  variant = 0;
  name[0] = previousName[0] = 0;
}

void CMessageWindow::AdvanceReveal(f32 s) {
  CMenuTextBoxEx::AdvanceReveal(s);
  // Clamped to exactly 0, which ends the fade. Five frames of 1/60 s come to slightly more than
  // 0.0833 s, so the fifth one finishes it.
  if (crossFadeTimer > 0.0f) crossFadeTimer = std::max(crossFadeTimer - s, 0.0f);
  indicatorTimer -= s;
  // Adding 1 keeps the remainder, so the turn has no jump: one unit is one full rotation in
  // DrawIndicator. Steps of up to a second leave the timer above 0 and at most 1.
  if (indicatorTimer <= 0.0f) indicatorTimer += 1.0f;
}

void CMessageWindow::DrawDecoration(u32) { g_TextPrinter.wrapWidth = static_cast<i32>(kSpeechWrapWidth); }

// Tries whole sizes from the line height downward and takes the first that gives three lines. Line
// height and spacing stay fixed, so only the glyphs shrink, not the line pitch. Size 1 is returned
// without being measured.
i32 CMessageWindow::FitPageSize() const {
  CTextPrinter& p = g_TextPrinter;
  const f32 keep[3] = {p.size, p.lineHeight, p.lineSpacing};
  const i32 keepWrap = p.wrapWidth;
  p.lineHeight = static_cast<f32>(lineHeight);
  p.lineSpacing = lineSpacing;
  p.wrapWidth = static_cast<i32>(kSpeechWrapWidth);
  i32 fit = lineHeight;
  for (; fit > 1; --fit) {
    p.size = static_cast<f32>(fit);
    u32 lines = 0;
    p.Measure(text, nullptr, nullptr, &lines, 1);
    if (lines <= static_cast<u32>(kMaxLines)) break;
  }
  p.size = keep[0];
  p.lineHeight = keep[1];
  p.lineSpacing = keep[2];
  p.wrapWidth = keepWrap;
  return fit;
}

f32 CMessageWindow::FitNameSize(const char* text) {
  CTextPrinter& p = g_TextPrinter;
  const f32 keep[2] = {p.size, p.lineHeight};
  const i32 keepWrap = p.wrapWidth;
  // Without a wrap width a name containing spaces is measured as one line.
  p.wrapWidth = kNoWrap;
  p.lineHeight = kSpeechNameArea[1];
  f32 fit = kSpeechNameArea[1];
  for (; fit > 1.0f; fit -= 1.0f) {
    p.size = fit;
    f32 width = 0.0f;
    p.MeasureWidth(text, &width, nullptr, 1);
    if (width <= kSpeechNameArea[0]) break;
  }
  p.size = keep[0];
  p.lineHeight = keep[1];
  p.wrapWidth = keepWrap;
  return fit;
}

void CMessageWindow::DrawFrame(u32 layer) {
  if (!IsBoxVisible()) return;
  const u8 a = std::min(fadeAlpha, GetAlpha());
  // Worked out again on each visible draw, so a new page needs no separate call to get its size.
  size = FitPageSize();

  f32 x = 0, y = 0, w = 0, h = 0;
  GetBoxRect(&x, &y, &w, &h);
  x += GetSlideX(slideKind);
  y += GetSlideY(slideKind);
  const u8 white[4] = {255, 255, 255, static_cast<u8>(0.75f * static_cast<f32>(a))};
  DrawNineSliceSprite(GetCommonSprite(89), x, y, x + w, y + h, 288, 30, 300, 42, white, layer);

  const bool fading = crossFadeTimer > 0.0f;
  // t falls from 1 to 0. Two frames in, it is about 0.6, so at a = 255 the outgoing part gets 152
  // and the incoming one 102.
  const f32 t = fading ? crossFadeTimer / kCrossFade : 0.0f;
  const u8 outgoing = static_cast<u8>(static_cast<f32>(a) * t);
  const u8 incoming = static_cast<u8>(static_cast<f32>(a) * (1.0f - t));
  // The timer is shared, so the values are compared as well: a change of name alone leaves the
  // portrait at full opacity.
  if (fading && (speaker != previousSpeaker || variant != previousVariant)) {
    DrawPortrait(previousSpeaker, previousVariant, outgoing, layer);
    DrawPortrait(speaker, variant, incoming, layer);
  } else {
    DrawPortrait(speaker, variant, a, layer);
  }
  if (fading && std::strcmp(name, previousName) != 0) {
    DrawNamePlate(previousName, outgoing, layer);
    DrawNamePlate(name, incoming, layer);
  } else {
    DrawNamePlate(name, a, layer);
  }
  DrawIndicator(a, layer);
}

void CMessageWindow::DrawPortrait(i32 id, i32 v, u8 alpha, u32 layer) const {
  if (id < 0) return;
  const u32 sheet = GetPersonAssetFileId(static_cast<u32>(id), 0);
  // A sheet missing from the group has no portrait (its base would be the
  // group's first record); a variant beyond the sheet shows its first.
  if (!group.HasSheet(sheet)) return;
  const u32 n = id <= kSpeechLastNumbered && v > 0 ? static_cast<u32>(v) : 0;
  const SUiSpriteRecord* sprite = group.GetSprite(sheet, n);
  // An index past the sheet's end can land on a record of the next sheet in the group, which the
  // sheet id reveals.
  if (!sprite || sprite->sheetId != sheet) sprite = group.GetSprite(sheet, 0);
  if (!sprite) return;
  g_Renderer2D.DrawSpriteInRect(*sprite, kSpeechPortrait[side & 1], layer, alpha, nullptr, true);
}

void CMessageWindow::DrawNamePlate(const char* text, u8 alpha, u32 layer) const {
  if (!text[0]) return;
  const u32 s = side & 1;
  const f32 dx = GetSlideX(slideKind), dy = GetSlideY(slideKind);
  const f32 left = kWindowX + kSpeechPlateAt[s][0] + dx, top = kWindowY + kSpeechPlateAt[s][1] + dy;
  if (const SUiSpriteRecord* plate = GetCommonSprite(84)) {
    const SUiSpriteRect& row = GetSpriteRect(*plate);
    const f32 u = row.x;
    // Texture columns of the three slices: a 72-wide cap, a 12-wide middle and the rest as the
    // other cap.
    const f32 tx[4] = {u, u + 72, u + 84, static_cast<f32>(row.x + row.w)};
    const f32 v0 = row.y, v1 = static_cast<f32>(row.y + row.h);
    if (s == 0)
      g_Renderer2D.DrawThreeSliceMirrored(*plate, left, top, left + 396, top + 48, tx, v0, v1, layer, alpha, nullptr,
                                          1.0f);
    else
      g_Renderer2D.DrawThreeSlice(*plate, left, top, left + 396, top + 48, tx, v0, v1, layer, alpha, nullptr, 1.0f,
                                  true);
  }
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = FitNameSize(text);
  p.lineHeight = kSpeechNameArea[1];
  p.SetColor(52);
  p.SetAlpha(alpha);
  p.alignment = 2;
  p.wrapWidth = kNoWrap;
  // With alignment 2 and no wrap width the point given is the text's centre both ways. On side 0
  // that is x 384 + 126 + 120 = 630 and y 762 + 12 + 15 = 789, before any slide.
  p.Print(text, kWindowX + kSpeechNameAt[s][0] + kSpeechNameArea[0] / 2 + dx, kWindowY + kSpeechNameAt[s][1] + kSpeechNameArea[1] / 2 + dy,
          layer);
  p.ResetStyle();
}

void CMessageWindow::DrawIndicator(u8 a, u32 layer) const {
  const f32 marker[2] = {kWindowX + 1031.0f, kWindowY + 120.0f};
  const auto arrow = [&](u8 alpha) {
    const SUiSpriteRecord* s = GetCommonSprite(78);
    if (!s) return;
    const f32 r[4] = {kWindowX + 1025.0f, kWindowY + 114.0f, kWindowX + 1073.0f, kWindowY + 162.0f};
    f32 q[8];
    // A timer of 1 is a full turn, so the arrow then stands as if unrotated.
    RotateRect(r, -2.0f * std::numbers::pi_v<f32> * indicatorTimer, q);
    const u8 colour[4] = {255, 255, 255, alpha};
    g_Renderer2D.DrawQuad(*s, &q[0], &q[2], &q[4], &q[6], colour, layer);
  };
  if (indicatorMode == 0) {
    if (IsRevealing())
      arrow(static_cast<u8>(a / 2));
    else
      DrawPageCursor(marker[0], marker[1], layer, a);
    return;
  }
  if (const SUiSpriteRecord* s = GetCommonSprite(77)) {
    const f32 r[4] = {marker[0], marker[1], marker[0] + 36, marker[1] + 36};
    g_Renderer2D.DrawSpriteInRect(*s, r, layer, a, nullptr, true);
  }
  arrow(a);
}
