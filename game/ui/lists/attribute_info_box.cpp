/*
 * Draws the framed box that explains one attribute. The shared drawing code asks the derived box
 * for a kind and for whether to draw at all, then adds icon, name and fitted description only for
 * a real kind. Both derived boxes keep plain pointers to the page's origin and record, which must
 * stay valid while the box is drawn.
 */
#include "game/ui/lists/attribute_info_box.h"

#include "game/data/roster_data.h"
#include "game/data/texts.h"
#include "game/ui/lists/camp_panel_draw.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"

namespace {

constexpr f32 kDescriptionSize = 24.0f;
constexpr u32 kDescriptionMaxLines = 3;
constexpr u32 kInfoNameColour = 70;

}  // namespace

void CAttributeInfoBoxBase::DrawBox(u32 layer) {
  if (!origin) return;
  bool drawn = true;
  const u32 kind = GetKind(&drawn);
  if (!drawn) return;
  const f32 at[2] = {origin[0] + GetSlideX(slideKind), origin[1] + GetSlideY(slideKind)};
  const u8 alpha = GetAlpha();
  f32 r[4];
  camp_panel::At(r, at, 0, 0, 720, 180);
  DrawCommonFrame63(r, layer, alpha);
  // This return must stay ahead of GetIconSprite: the weapon box reads its record there without a
  // check, and here the record may be null.
  if (kind >= kAttributeNone) return;

  camp_panel::DrawCommonSpriteAt(GetIconSprite(), at, 54, 18, 102, 66, layer, alpha);
  CTextPrinter& p = g_TextPrinter;
  camp_panel::BeginText(kInfoNameColour, 36, 36, alpha);
  p.Print(GetAttributeName(kind), at[0] + 108, at[1] + 24, layer);

  const char* description = GetAttributeDescription(kind);
  camp_panel::BeginText(camp_panel::kTextColour, kDescriptionSize, kDescriptionSize, alpha);
  p.wrapWidth = 600;
  p.lineSpacing = 6;
  u32 lines = 0;
  p.MeasureF(description, nullptr, nullptr, &lines, 1);
  // Only the size shrinks; the line height stays 24, so with spacing 6 the lines keep starting 30
  // apart, in step with the rules below. The floor of 1 ends the loop for a text that never fits.
  while (lines > kDescriptionMaxLines && p.size > 1.0f) {
    p.size -= 1.0f;
    p.MeasureF(description, nullptr, nullptr, &lines, 1);
  }
  p.Print(description, at[0] + 60, at[1] + 70, layer);

  for (const f32 top : {90.0f, 120.0f, 150.0f}) {
    camp_panel::At(r, at, 42, top, 678, top + 12);
    DrawCommonBar60(r, layer, alpha);
  }
  p.ResetStyle();
}

// ---- element box --------------------------------------------------------------------------------

void CElementInfoBox::SetContent(const f32* boxOrigin, const S_SLOT_RECORD* slotRecord, i32 slot) {
  origin = boxOrigin;
  record = slotRecord;
  index = slot;
}

u32 CElementInfoBox::GetKind(bool* drawn) const {
  *drawn = true;
  // The sign is tested before the cast; slot 2, if present, gives kind 43 + 2 = 45.
  const bool has = record && index >= 0 && camp_panel::HasElementSlot(*record, static_cast<u32>(index));
  return has ? camp_panel::kFirstElementKind + static_cast<u32>(index) : kElementNone;
}

u32 CElementInfoBox::GetIconSprite() const { return camp_panel::kFirstElementSprite + static_cast<u32>(index); }

// ---- attribute box ------------------------------------------------------------------------------

void CAttributeInfoBox::SetContent(const f32* boxOrigin, const CEquipItem* weapon, i32 row) {
  origin = boxOrigin;
  record = weapon;
  index = row;
}

// A missing weapon and an empty row differ: the first reports "none" but drawn, leaving the frame,
// while the second clears `drawn`. Kinds above 46 from bad data count as empty too.
u32 CAttributeInfoBox::GetKind(bool* drawn) const {
  if (!record) {
    *drawn = true;
    return kAttributeNone;
  }
  const u32 kind = index >= 0 && index < static_cast<i32>(kAttributeSlots) ? record->kinds[index] : kAttributeNone;
  *drawn = kind < kAttributeNone;
  return kind;
}

u32 CAttributeInfoBox::GetIconSprite() const {
  return camp_panel::GetAttributeIconSprite(record->kinds[index]);
}
