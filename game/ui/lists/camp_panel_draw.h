#pragma once
// What the camp's weapon and slot panels and the attribute boxes share:
// rectangles relative to a panel's origin, common sprites that stay inside
// the common sheet, and texts fitted to their boxes. Main thread only.
#include "platform/types.h"

struct SUiSpriteRecord;
struct S_SLOT_RECORD;

namespace camp_panel {

// Common sprites.
constexpr u32 kEmblemSprite = 116;  // equipped
constexpr u32 kCoinSprite = 75;     // beside prices and numbers
constexpr u32 kFirstElementSprite = 209;
// Element slot i of a slot record is attribute kind 43 + i.
constexpr u32 kFirstElementKind = 43;
// Text-table colours.
constexpr u32 kPlateColour = 167, kTitleColour = 67, kTextColour = 51, kChangedColour = 130, kMaxColour = 128;

// Element slot i (0-2) exists in the slot record.
bool HasElementSlot(const S_SLOT_RECORD& record, u32 i);

// The rect (left, top, right, bottom) moved to the origin.
void At(f32 out[4], const f32 origin[2], f32 left, f32 top, f32 right, f32 bottom);

// Common sprite n, null past the common sheet's sprites or while not loaded
// (an index from data never reaches the next sheet of the group).
const SUiSpriteRecord* CommonSprite(u32 n);
// Common sprite n in the origin-relative rect; nothing without it.
void DrawCommonSpriteAt(u32 n, const f32 origin[2], f32 left, f32 top, f32 right, f32 bottom, u32 layer, u8 alpha);
// The attribute kind's icon sprite (198 + the icon index of its record);
// past the sheet or without a record: none (a value past the sheet).
u32 GetAttributeIconSprite(u32 kind);

// The printer reset, in table colour `colour` at `size` with the alpha.
void BeginText(u32 colour, f32 size, f32 lineHeight, u8 alpha);
// The current size lowered by 1 (not below 1) while the text is wider than
// `room` (or, with `strict`, not narrower than it); the width it ends at.
f32 FitWidth(const char* text, f32 room, bool strict);
// The text's width at the current style.
f32 TextWidth(const char* text);
// A label in table colour 72 at size 30, shrunk until narrower than 2.5 x 30
// (`strict`, else until not wider), centred in the origin-relative box.
void PrintFittedLabel(const char* text, const f32 origin[2], f32 left, f32 top, f32 right, f32 bottom, bool strict,
                      u32 layer, u8 alpha);
// The three-step highlight of a selected card: frame 120, then again added
// on with the blink pulse's strength.
void DrawSelectedCardFrame(const f32 rect[4], u32 layer, u8 alpha);

}  // namespace camp_panel
