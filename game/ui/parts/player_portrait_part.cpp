/*
 * Finds the person of each shown slot, then that person's portrait, and draws it at the start of
 * the slot's half, passing over slots that lack either.
 */
#include "game/ui/parts/player_portrait_part.h"

#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/ui_services.h"

void CPlayerPortraitPart::GetPortraitRect(u32 slot, f32 out[4]) const {
  f32 r[4];
  GetRect(r);
  ApplySlide(r);
  const f32 half = (r[2] - r[0]) / static_cast<f32>(kSlots);
  const f32 side = r[3] - r[1];
  out[0] = r[0] + half * static_cast<f32>(slot);
  out[1] = r[1];
  // Capped at the half's width, so in a tall, narrow rectangle portrait 0 cannot reach into slot
  // 1.
  out[2] = out[0] + (side < half ? side : half);
  out[3] = r[3];
}

void CPlayerPortraitPart::Draw(u32 layer) {
  if (!IsVisible()) return;
  const u8 alpha = GetAlpha();
  for (u32 slot = 0; slot < ShownSlots(); ++slot) {
    const u32 person = UiPlayerPerson(slot);
    if (person == kUiNoPerson) continue;
    const SUiSpriteRecord* portrait = UiCharacterPortrait(person, slot);
    if (!portrait) continue;
    f32 at[4];
    GetPortraitRect(slot, at);
    (void)g_Renderer2D.DrawSpriteInRect(*portrait, at, layer, alpha, nullptr, true);
  }
}
