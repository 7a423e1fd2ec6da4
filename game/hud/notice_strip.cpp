/*
 * Holds one notice at a time. Show stores the text, derives a world position, line colour and icon
 * from the kind and the record, and starts the countdown that Update runs down. Draw paints while
 * the timer is above 0: it measures the text first, because that width gives the one horizontal
 * offset shared by plate, icon and text. Units, map and player panels are borrowed and may be
 * null, in which case the notice still shows its text but lacks a place or effect.
 */
#include "game/hud/notice_strip.h"

#include <cassert>
#include <cmath>

#include "game/battle/state/battle_flags.h"
#include "game/hud/hud_common.h"
#include "game/hud/hud_player_panel.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

// Left, top, right, bottom relative to the strip origin, which GetSlotRect adds: slot 1 becomes
// (1422, 473, 1482, 521).
constexpr f32 kSlots[3][4] = {{0, 6, 420, 54}, {6, 0, 66, 48}, {66, 12, 396, 42}};

struct SIconRow {
  u32 sprite;
  i32 colour;
};
// Indexed by kind 0 to 4. Kinds 2 and 3 use their rows only when Show obtained no troop picture.
constexpr SIconRow kIcons[5] = {{132, 24}, {132, 25}, {130, 24}, {130, 25}, {133, 25}};

// At most `capacity` - 1 bytes, never splitting a UTF-8 sequence.
void CopyCut(char* dst, u32 capacity, const char* src) {
  u32 n = 0;
  if (src)
    while (src[n] && n + 1 < capacity) ++n;
  // After a cut, src[n] is the first byte left out. If it is a continuation byte, its character
  // began earlier, so n moves back to the lead byte and the whole character is dropped.
  if (src && src[n])
    while (n > 0 && (static_cast<u8>(src[n]) & 0xC0) == 0x80) --n;
  for (u32 i = 0; i < n; ++i) dst[i] = src[i];
  dst[n] = 0;
}

}  // namespace

void CHudNoticeStrip::GetSlotRect(u32 n, f32 out[4]) const {
  assert(n < 3);
  out[0] = kSlots[n][0] + kOriginX;
  out[1] = kSlots[n][1] + kOriginY;
  out[2] = kSlots[n][2] + kOriginX;
  out[3] = kSlots[n][3] + kOriginY;
}

// Icon and target are cleared before the switch, so a case that breaks early leaves neither.
// lineColor may then keep its previous value, which does not show because Draw needs a target for
// the line.
void CHudNoticeStrip::Show(const char* noticeText, i32 noticeKind, const SHudNoticeRecord& record) {
  CopyCut(text, kTextBytes, noticeText);
  kind = noticeKind;
  timer = kShowSeconds;
  iconSprite = nullptr;
  targetPos[0] = targetPos[1] = 0.0f;
  UiPlaySe(kNoticeSe);
  IHudUnits* units = g_HudServices.units;
  IHudBattleMap* map = g_HudServices.battleMap;
  switch (noticeKind) {
    case 0:
    case 1:
      lineColor = noticeKind == 0 ? 97 : 98;
      // The centre of a 1000-unit cell.
      targetPos[0] = static_cast<f32>(record.words[7]) * 1000.0f + 500.0f;
      targetPos[1] = static_cast<f32>(record.words[8]) * 1000.0f + 500.0f;
      break;
    case 2:
    case 3:
    case 5: {
      const SUiSpriteRecord* icon = nullptr;
      u32 side = 0;
      f32 x = 0.0f, z = 0.0f;
      if (!units || !units->GetOfficerTroop(record.words[4], &icon, &side, &x, &z)) break;
      targetPos[0] = x;
      targetPos[1] = z;
      if (noticeKind == 5) {
        lineColor = 98;
        // Makes Draw leave out the icon; plate, text and map line remain.
        kind = -1;
      } else {
        iconSprite = icon;
        lineColor = side == 0 ? 97 : 98;
      }
      break;
    }
    case 4: {
      if (!map) break;
      const u32 bits = record.words[4];
      // __builtin_ctz is undefined for 0. Otherwise it gives the lowest set bit, so 0b1000 means
      // point 3 and higher bits are ignored.
      if (bits == 0) break;
      const u32 point = static_cast<u32>(__builtin_ctz(bits));
      map->AddPointFlash(point);
      f32 x = 0.0f, z = 0.0f;
      if (map->GetStagePoint(point, &x, &z)) {
        targetPos[0] = x;
        targetPos[1] = z;
      }
      lineColor = 98;
      // Panel 1 is tried only if panel 0 is absent or did not play the effect.
      if (!(panels[0] && panels[0]->PlayCaptureEffect(point)) && HudFlag(eBF_SPLIT_VIEW) && panels[1])
        (void)panels[1]->PlayCaptureEffect(point);
      break;
    }
    default:
      break;
  }
}

void CHudNoticeStrip::Update(f32 seconds) {
  if (timer <= 0.0f) return;
  timer -= seconds;
  if (timer > 0.0f) return;
  text[0] = 0;
  kind = -1;
  timer = 0.0f;
}

void CHudNoticeStrip::Draw(u32 layer) {
  if (HudIsPlayerResourceSetFlagged() || HudIsHudSuppressed() || timer <= 0.0f) return;
  CTextPrinter& printer = g_TextPrinter;
  printer.ResetStyle();
  printer.size = 30.0f;
  printer.lineHeight = 30.0f;
  u32 width = 0;
  printer.MeasureSize(text, &width, nullptr, 0);
  // A 100-wide text shifts the strip right by 230; one wider than 330 makes dx negative and the
  // strip extends further left.
  const f32 dx = kTextField - static_cast<f32>(static_cast<i32>(width));

  f32 icon[4];
  GetSlotRect(1, icon);
  icon[0] += dx;
  icon[2] += dx;

  IHudBattleMap* map = g_HudServices.battleMap;
  if (targetPos[0] != 0.0f && targetPos[1] != 0.0f && map && map->IsNormalMode() && !HudIsHudSuppressed()) {
    f32 point[2];
    map->ProjectToMap(targetPos[0], targetPos[1], point);
    u8 colour[4];
    HudColour(static_cast<u32>(lineColor), colour);
    g_Renderer2D.DrawLine(point[0], point[1], (icon[0] + icon[2]) * 0.5f, (icon[1] + icon[3]) * 0.5f, colour, 18,
                          layer);
  }

  f32 plate[4];
  GetSlotRect(0, plate);
  // Only the left edge moves, so the plate stretches instead of sliding.
  plate[0] += dx;
  // Caps of 72 (left) and 80 (right) source pixels.
  if (const SUiSpriteRecord* plateSprite = HudSprite(122)) {
    const f32 rightStart = static_cast<f32>(GetSpriteRect(*plateSprite).w) - 80.0f;
    g_Renderer2D.DrawThreeSliceSprite(plateSprite, plate[0], plate[1], plate[2], plate[3], 72.0f, rightStart, layer,
                                      255, nullptr, 1.0f);
  }

  if (kind != -1) {
    u8 colour[4];
    // The troop picture takes precedence over the table. In the 60-wide slot a 100 by 120 picture
    // becomes 72 high, with its top at 521 - 72 = 449.
    const SUiSpriteRecord* sprite = iconSprite;
    if (sprite) {
      HudColour(0, colour);
      // Keep the picture's aspect at the rectangle's width, bottom fixed.
      if (sprite->width > 0.0f) icon[1] = icon[3] - (icon[2] - icon[0]) * sprite->height / sprite->width;
    } else if (kind >= 0 && kind < 5) {
      sprite = HudSprite(kIcons[kind].sprite);
      HudColour(static_cast<u32>(kIcons[kind].colour), colour);
    }
    if (sprite) g_Renderer2D.DrawSpriteInRect(*sprite, icon, layer, 255, colour, true);
  }

  f32 field[4];
  GetSlotRect(2, field);
  printer.ResetStyle();
  // Must match the size used for measuring, or dx would not fit the printed text.
  printer.size = 30.0f;
  printer.lineHeight = 30.0f;
  printer.SetColor(52);
  printer.Print(text, field[0] + dx, field[1], 12);
  printer.ResetStyle();
}
