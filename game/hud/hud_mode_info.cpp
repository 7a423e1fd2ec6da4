/*
 * Copies a stage's score, target and medals into the panel and draws them from there. Init zeroes
 * the fields, SetupModeInfo fills them and Draw only reads them, so set-up has to follow Init and
 * a changed record shows only after another set-up. Update ends the opening and closing
 * animations. All text goes through the shared g_TextPrinter, whose style is reset around each
 * use.
 */
#include "game/hud/hud_mode_info.h"

#include <cassert>

#include "game/data/text_format.h"
#include "game/hud/hud_services.h"
#include "game/ui/draw2d/renderer2d.h"

bool CHudModeInfoPanel::Init(orgl::IMemoryAllocator*) {
  score = target = 0;
  medals[0] = medals[1] = medals[2] = 0;
  return true;
}

u32 CHudModeInfoPanel::Update(f32) {
  if (state == kOpening && IsAnimDone()) state = kOpen;
  if (state == kClosing && IsAnimDone()) {
    Hide();
    // 1 reports that closing has finished and the panel is hidden; otherwise the result is 0.
    return 1;
  }
  return 0;
}

// Medals are 48 px squares, 52 px apart: medal 1 spans 1632 to 1680 across and 730 to 778 down.
void CHudModeInfoPanel::MedalRect(u32 k, f32 out[4]) {
  const f32 step = 52.0f * static_cast<f32>(k);
  out[0] = kMedalPlate[0] + 230.0f + step;
  out[1] = kMedalPlate[1] + 10.0f;
  out[2] = kMedalPlate[0] + 278.0f + step;
  out[3] = kMedalPlate[1] + 58.0f;
}

namespace {

// A plate's title: glyphs as high as the title row, outline colour 0, colour 1.
void PrintTitle(CTextPrinter& printer, const char* text, const f32 plate[4]) {
  const f32* t = CHudModeInfoPanel::kTitle;
  printer.ResetStyle();
  printer.size = printer.lineHeight = t[3] - t[1];
  printer.alignment = 2;
  printer.SetOutlineColor(0);
  printer.SetColor(1);
  printer.Print(text, plate[0] + t[0], plate[1] + t[1], kHudLayerText);
  printer.ResetStyle();
}

}  // namespace

void CHudModeInfoPanel::Draw(u32 layer) {
  if (!IsVisible()) return;
  CTextPrinter& printer = g_TextPrinter;
  const SUiSpriteRecord* plate = HudSprite(kPlateSprite);
  // Score plate: title, then score and target right-anchored in their row.
  const f32* s = kScorePlate;
  DrawHudThreeSlice(plate, s[0], s[1], s[2], s[3], kPlateCap, kPlateCap, layer, 255);
  PrintTitle(printer, hud::HudText(eHT_MODE_SCORE_TITLE, 0), s);
  char text[64];
  const i32 values[2] = {static_cast<i32>(score), static_cast<i32>(target)};
  FormatValues(text, sizeof text, hud::HudText(eHT_MODE_SCORE_FORMAT, 0), values, 2);
  printer.ResetStyle();
  printer.size = printer.lineHeight = kScoreText[3] - kScoreText[1];
  printer.SetOutlineColor(0);
  printer.SetColor(1);
  f32 w = 0.0f, h = 0.0f;
  // Measured only after the size is set, since the width places the text: its right edge is at
  // 1300 + 446 = 1746, so a text 100 px wide starts at 1646.
  printer.MeasureF(text, &w, &h, nullptr, 0);
  printer.Print(text, s[0] + kScoreText[2] - w, s[1] + kScoreText[1], kHudLayerText);
  printer.ResetStyle();
  // Medal plate: title and three medals, grey when not won.
  const f32* m = kMedalPlate;
  DrawHudThreeSlice(plate, m[0], m[1], m[2], m[3], kPlateCap, kPlateCap, layer, 255);
  PrintTitle(printer, hud::HudText(eHT_MODE_MEDAL_TITLE, 0), m);
  const SUiSpriteRecord* medal = CommonSprite(kMedalSprite);
  const u8 alpha = GetAlpha();
  u8 grey[4];
  HudColour(kMedalOffColour, grey);
  for (u32 k = 0; k < 3; ++k) {
    f32 r[4];
    MedalRect(k, r);
    DrawHudSprite(medal, r, layer, alpha, medals[k] ? nullptr : grey);
  }
}

void SetupModeInfo(CHudModeInfoPanel* panel, u32 record) {
  assert(panel);
  u8 medals[3];
  (void)hud::ModeRecord(record, &panel->score, medals);
  for (u32 k = 0; k < 3; ++k) panel->medals[k] = medals[k];
  u32 word = 0;
  // The return value decides, not the word: an event word of 0 still becomes the target.
  panel->target = hud::FirstEventWord(CHudModeInfoPanel::kEventTargetWord, &word)
                      ? word
                      : hud::BattleConstant(CHudModeInfoPanel::kTargetConstant);
}
