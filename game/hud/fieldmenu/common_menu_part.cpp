/*
 * Shows a point total as a row of stones and moves the shown count towards the total one stone at
 * a time. Update compares shownStones with the stones of the current total and sets busy while
 * they differ. IsShown accepts busy as a reason to draw, and Draw fades the changing stone by the
 * same stoneTime.
 */
#include "game/hud/fieldmenu/common_menu_part.h"

#include <algorithm>
#include <cstdio>

#include "game/data/war_records.h"
#include "game/hud/hud_common.h"
#include "game/hud/hud_services.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"

u32 CCommonMenuPart::Points() { return std::min(g_WarRecordData.m_warCounter, kPointsMax); }

void CCommonMenuPart::OpenWithParam(u32 index) {
  chapter = index;
  Open();
}

void CCommonMenuPart::Open() {
  shownStones = StonesOf(Points());
  stoneTime = 0.0f;
  busy = 0;
  CMenuPart::Open();
}

void CCommonMenuPart::Close() {
  busy = 0;
  stoneTime = 0.0f;
  CMenuPart::Close();
}

void CCommonMenuPart::MoveTo(f32 x, f32 y) {
  rect[0] = x;
  rect[1] = y;
  rect[2] = x + kWidth;
  rect[3] = y + kHeight;
}

u32 CCommonMenuPart::Update(f32 dt) {
  const u32 result = CMenuPart::Update(dt);
  const u32 target = StonesOf(Points());
  // A hidden part takes the new total at once, while a closing one keeps the stones it had.
  if (state == kHidden || state == kClosing || shownStones == target) {
    if (state == kHidden) shownStones = target;
    stoneTime = 0.0f;
    busy = 0;
    return result;
  }
  busy = 1;
  stoneTime += dt;
  if (stoneTime >= kStoneFrames) {
    stoneTime = 0.0f;
    // Equal counts returned above, so the subtraction only runs with at least one stone shown and
    // cannot wrap. Going from 3 to 5 stones, busy survives the first 20 frames and clears after
    // the second 20.
    shownStones = target > shownStones ? shownStones + 1 : shownStones - 1;
    busy = shownStones != target ? 1 : 0;
  }
  return result;
}

bool CCommonMenuPart::IsShown() const {
  return !IsHidden() && chapter < kChapterCount && (pinned || fieldMenuDisplay || busy);
}

void CCommonMenuPart::Draw(u32 layer) {
  if (!IsShown()) return;
  f32 r[4];
  GetRect(r);
  ApplySlide(r);
  const f32 x = r[0], y = r[1];
  const u8 a = GetAlpha();
  const u8 white[4] = {255, 255, 255, a};
  const f32 title[4] = {x, y, x + kWidth, y + 60.0f};
  DrawCommonFrame56(title, layer, white);

  char text[16];
  std::snprintf(text, sizeof text, "%u", Points());
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = 36.0f;
  p.alignment = 1;  // ends at x
  p.SetColor(static_cast<i32>(kTextColour));
  p.SetAlpha(a);
  p.Print(text, x + kWidth - 24.0f, y + 12.0f, layer);
  // The printer is shared, so its size, alignment and colour are reset for the next user.
  p.ResetStyle();

  const f32 divider[4] = {x + 12.0f, y + 60.0f, x + kWidth - 12.0f, y + 72.0f};
  DrawCommonBar60(divider, layer, a);
  // The stone counting in or out fades with its step; empty places show dim.
  const f32 step = std::clamp(stoneTime / kStoneFrames, 0.0f, 1.0f);
  const u32 target = StonesOf(Points());
  const SUiSpriteRecord* stone = HudSprite(kStoneSprite);
  for (u32 k = 0; k < kStoneCount; ++k) {
    f32 strength = k < shownStones ? 1.0f : 0.25f;
    // Counting up lights the first dim place: 10 of 20 frames give 0.25 + 0.75 * 0.5 = 0.625.
    // Counting down dims the last lit one to 0.25, so neither jumps when shownStones changes.
    if (busy && target > shownStones && k == shownStones) strength = 0.25f + 0.75f * step;
    if (busy && target < shownStones && k + 1 == shownStones) strength = 1.0f - 0.75f * step;
    const f32 left = x + 18.0f + kStonePitch * static_cast<f32>(k);
    const f32 box[4] = {left, y + 78.0f, left + 36.0f, y + 114.0f};
    DrawHudSprite(stone, box, layer, static_cast<u8>(static_cast<f32>(a) * strength));
  }
  const f32 bar[4] = {x + 12.0f, y + kHeight - 6.0f, x + kWidth - 12.0f, y + kHeight + 6.0f};
  DrawCommonBar85(bar, layer, a);
}

CMenuObject* CreateFieldMenuPart(orgl::IMemoryAllocator* allocator) {
  return CMenuObject::Create<CCommonMenuPart>(allocator);
}
