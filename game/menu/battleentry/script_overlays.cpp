/*
 * Draws a panel naming two persons and a framed portrait pin, from sheet sprites, image-bank
 * pictures and printed names. The panel's slide runs on item timers: Open and Close start one,
 * Update turns its end into a state change, and GetSlide turns its progress into an offset and an
 * alpha. In both classes Draw works out the object's own transition and passes it to DrawAt, which
 * a caller can also use directly with values of its own. A sprite that cannot be found is skipped
 * and the rest is still drawn.
 */
#include "game/menu/battleentry/script_overlays.h"

#include <algorithm>

#include "game/data/chara_rules.h"
#include "game/data/texts.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/text/text_printer.h"

namespace {

constexpr u32 kNoPortraitField = 65535;
constexpr u32 kPortraitSet = 1;  // the image bank's on-demand set

const SUiSpriteRecord* SheetSprite(u32 group, u32 sheet, u32 index) {
  const CUiResourceGroup& g = g_UiResourceGroups[group];
  return g.HasSheet(sheet) ? g.GetSprite(sheet, index) : nullptr;
}

// The battle-entry sequence holds the name plates' portraits in a group of
// its own; elsewhere they come on demand.
const SUiSpriteRecord* BankPicture(u32 id) {
  // Pictures already held by a group come first. The on-demand set is asked only once it is
  // initialised; before that the portrait is simply absent.
  if (const SUiSpriteRecord* held = g_ImageBank.FindGroupSprite(id)) return held;
  return g_ImageBank.Set(kPortraitSet).IsInitialized() ? g_ImageBank.GetSprite(id) : nullptr;
}

void DrawIn(const SUiSpriteRecord* sprite, f32 left, f32 top, f32 width, f32 height, u8 alpha, u32 layer) {
  // Callers pass lookup results straight in, so a failed lookup ends here.
  if (!sprite) return;
  const f32 r[4] = {left, top, left + width, top + height};
  g_Renderer2D.DrawSpriteInRect(*sprite, r, layer, alpha, nullptr, true);
}

// A name centred on (x, y) in the plates' style: eight-way outline.
void DrawName(const char* text, f32 x, f32 y, u32 colour, u32 outline, u8 alpha, u32 layer) {
  constexpr f32 kNameSize = 30.0f;
  constexpr u32 kEightWay = 3;
  if (!text || !*text) return;
  CTextPrinter& p = g_TextPrinter;
  // The printer is global, so the style is reset before use and again afterwards; otherwise size
  // and outline would carry over to the next text.
  p.ResetStyle();
  p.size = p.lineHeight = kNameSize;
  p.SetEdge(kEightWay);
  p.SetColor(static_cast<i32>(colour));
  p.SetOutlineColor(static_cast<i32>(outline));
  p.SetAlpha(alpha);
  // Measured after the size is set, since the width depends on it. A name 120 wide centred on 1467
  // starts at 1407.
  f32 w = 0.0f, h = 0.0f;
  (void)p.MeasureWidth(text, &w, &h, 0);
  (void)p.Print(text, x - w * 0.5f, y - h * 0.5f, layer);
  p.ResetStyle();
}

}  // namespace

// ---- The name plates --------------------------------------------------------------

CScriptNamePlates::CScriptNamePlates() {
  rect[0] = 1278.0f;
  rect[1] = 246.0f;
  rect[2] = 1278.0f + 624.0f;
  rect[3] = 246.0f + 150.0f;
}

void CScriptNamePlates::SetPersons(i32 firstPerson, u32 firstName, i32 secondPerson, u32 secondName) {
  personA = firstPerson;
  nameA = firstName;
  personB = secondPerson;
  nameB = secondName;
}

void CScriptNamePlates::StartTransition(u32 which) { SetItemTimer(which, kSlideTime); }

void CScriptNamePlates::Open() {
  state = kOpening;
  timer = 0.0f;
  StartTransition(kSlideIn);
}

void CScriptNamePlates::Close() {
  // Without this guard a second Close would restart the slide-out, and hidden plates would begin
  // closing.
  if (state != kOpen && state != kOpening) return;
  CMenuObject::Close();
  StartTransition(kSlideOut);
}

u32 CScriptNamePlates::Update(f32) {
  // Closing ends only once the slide-out item has run out.
  if (state == kOpening && !IsItemRunning(kSlideIn)) state = kOpen;
  else if (state == kClosing && !IsItemRunning(kSlideOut)) state = kHidden;
  return 0;
}

// A quarter of the way in, the plates stand 225 to the right with alpha 63 (63.75 cut off).
void CScriptNamePlates::GetSlide(f32* dx, u8* alpha) const {
  f32 offset = 0.0f, a = 1.0f;
  if (IsItemRunning(kSlideIn)) {
    const f32 p = GetItemProgress(kSlideIn, kSlideTime, 0.0f, kSlideTime);
    offset = kSlideReach * (1.0f - p);
    a = p;
  } else if (IsItemRunning(kSlideOut)) {
    const f32 p = GetItemProgress(kSlideOut, kSlideTime, 0.0f, kSlideTime);
    offset = kSlideReach * p;
    a = 1.0f - p;
  }
  *dx = offset;
  *alpha = static_cast<u8>(std::clamp(a * 255.0f, 0.0f, 255.0f));
}

const SUiSpriteRecord* CScriptNamePlates::GetPortrait(i32 person) {
  // Tested before the cast, which would turn -1 into a huge record number.
  if (person < 0) return nullptr;
  const u32 field = GetPersonPortraitField(static_cast<u32>(person));
  return field == kNoPortraitField ? nullptr : BankPicture(kPortraitBase + field);
}

void CScriptNamePlates::Draw(u32 layer) {
  f32 dx = 0.0f;
  u8 alpha = 255;
  GetSlide(&dx, &alpha);
  DrawAt(layer, dx, alpha);
}

void CScriptNamePlates::DrawAt(u32 layer, f32 dx, u8 alpha) const {
  // One absent person suppresses the whole panel, while a person who merely lacks a picture loses
  // just the portrait.
  if (personA == kNoPerson || personB == kNoPerson) return;
  const f32 x = rect[0] + dx, y = rect[1];
  DrawIn(SheetSprite(kSpriteGroup, kSheet, kPlateSprite), x, y + 12.0f, 624.0f, 108.0f, alpha, layer);
  DrawIn(GetPortrait(personA), x + 120.0f, y, 144.0f, 144.0f, alpha, layer);
  DrawIn(GetPortrait(personB), x + 384.0f, y, 144.0f, 144.0f, alpha, layer);
  DrawName(GetCharaNameText(nameA), x + 189.0f, y + 135.0f, 60, 61, alpha, layer);
  DrawName(GetCharaNameText(nameB), x + 453.0f, y + 135.0f, 62, 63, alpha, layer);
}

// ---- A person pin -----------------------------------------------------------------

const CScriptPersonPin::SArrow CScriptPersonPin::kArrows[kNoArrow] = {
    {78, 30, 48, 36, 17, false, false},  {-30, 30, 48, 36, 17, true, false}, {66, 66, 48, 36, 18, false, false},
    {66, -6, 48, 36, 18, false, true},   {-18, 66, 48, 36, 18, true, false}, {-18, -6, 48, 36, 18, true, true},
    {30, 78, 36, 48, 19, false, false},  {30, -30, 36, 48, 19, false, true},
};

void CScriptPersonPin::SetPin(f32 centreX, f32 centreY, u32 pinPerson, u32 pinDirection) {
  x = centreX - kFrameSize * 0.5f;
  y = centreY - kFrameSize * 0.5f;
  person = pinPerson;
  direction = pinDirection;
}

const SUiSpriteRecord* CScriptPersonPin::GetPortrait(u32 pinPerson) {
  const u32 field = GetPersonPortraitField(pinPerson);
  // The range test also rejects 65535, the field that stands for no portrait. The highest field
  // accepted is 129, picture 16325.
  return field < kPortraitImages ? BankPicture(kPortraitBase + field) : nullptr;
}

void CScriptPersonPin::Draw(u32 layer) { DrawAt(layer, GetAlpha()); }

void CScriptPersonPin::DrawAt(u32 layer, u8 alpha) const {
  DrawIn(SheetSprite(kSpriteGroup, kSheet, kFrameSprite), x, y, kFrameSize, kFrameSize, alpha, layer);
  // Besides meaning no arrow, the limit keeps the index inside the table.
  if (direction < kNoArrow) {
    const SArrow& a = kArrows[direction];
    if (const SUiSpriteRecord* sprite = SheetSprite(kSpriteGroup, kSheet, a.sprite)) {
      // Mirroring swaps the texture's edges.
      const SUiSpriteRect& t = GetSpriteRect(*sprite);
      // The screen rectangle stays as it is and just the source edges swap: direction 1 shows
      // direction 0's sprite flipped, at x - 30 instead of x + 78.
      f32 tl = static_cast<f32>(t.x), tr = static_cast<f32>(t.x + t.w);
      f32 tt = static_cast<f32>(t.y), tb = static_cast<f32>(t.y + t.h);
      if (a.mirrorX) std::swap(tl, tr);
      if (a.mirrorY) std::swap(tt, tb);
      g_Renderer2D.DrawSpriteUV(*sprite, x + a.x, y + a.y, x + a.x + a.w, y + a.y + a.h, tl, tt, tr, tb, layer, alpha,
                                nullptr, true);
    }
  }
  // Drawn last, over frame and arrow; a border of 6 on each side makes 6 + 84 + 6 = 96.
  DrawIn(GetPortrait(person), x + 6.0f, y + 6.0f, 84.0f, 84.0f, alpha, layer);
}
