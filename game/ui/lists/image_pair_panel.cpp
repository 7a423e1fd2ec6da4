/*
 * Runs a cursor-driven column of picture choices for one or two players. A page fills the table
 * with SetEntry or AddPlacedEntry, then Select places the cursors and starts the opening. From
 * then on Update turns pad input into cursor moves, reports them as result 3 and advances the
 * highlight's animation clocks. Draw reads the same entries, cursors and clocks and changes none
 * of them. Entries are added in order, so an entry's index is both its cursor position and the
 * basis of its default row.
 */
#include "game/ui/lists/image_pair_panel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/icon_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

// Times below are in seconds. AdvanceGlow converts its step before comparing with them.
constexpr f32 kTwoPi = 6.28318530718f;
constexpr f32 kSparkleDelay = 0.1f, kSparkleGrow = 0.3f;
constexpr f32 kWobblePeriodB = 0.7f, kWobblePeriodC = 1.0f;
constexpr u32 kBarSprite = 97, kBandSprite = 95, kSparkleSprite = 96, kBadgeSprite = 98;
constexpr u32 kDefaultRows = 10;

// A cleared entry is selectable by both players and drawn by the panel. Its all-zero rect has no
// area, which GetEntryOrigin takes as having no place of its own.
void ClearEntry(CImagePairPanel::SEntry* e) {
  e->lit = e->plain = nullptr;
  std::fill(e->rect, e->rect + 4, 0.0f);
  e->text[0] = '\0';
  e->value = -1;
  e->hint = nullptr;
  e->allowed[0] = e->allowed[1] = 1;
  e->drawn = 1;
}

// Subtracts one period at most, so the step added beforehand must be shorter than the period.
f32 Wrap(f32 v, f32 period) { return v >= period ? v - period : v; }

}  // namespace

CImagePairPanel* CImagePairPanel::Create(orgl::IMemoryAllocator* allocator) {
  CImagePairPanel* panel = New<CImagePairPanel>(allocator);
  if (panel) (void)panel->Init(allocator);
  return panel;
}

bool CImagePairPanel::Init(orgl::IMemoryAllocator*) {
  inputOn = 1;
  playerActive[0] = playerActive[1] = 0;
  bottomEntry = -1;
  spin = delay = grow = 0.0f;
  wobble[0] = wobble[1] = 0.0f;
  started = 0;
  Reset();
  jumpEntry = -1;
  return true;
}

// jumpEntry, bottomEntry, layoutMode and frameOn also survive, so a page that refills the panel
// sets them again if they should differ.
void CImagePairPanel::Reset() {
  for (SEntry& e : entries) ClearEntry(&e);
  count = 0;
  cancelEntry = -1;
  lastResult = 0;
}

// The hint is kept as a pointer, so its text must outlive the entry. A null rect leaves the
// previous one in place, which is all zeros after Reset.
void CImagePairPanel::SetEntry(i32 value, u32 k, const char* hint, u32 badge, const f32* rect) {
  if (count >= kMaxEntries) return;
  SEntry& e = entries[count];
  e.value = value;
  if (k < kImagePairs) {
    e.lit = g_ImageBank.GetSprite(GetPairedImageId(k, 1));
    e.plain = g_ImageBank.GetSprite(GetPairedImageId(k, 0));
  }
  e.hint = hint;
  if (rect) std::copy(rect, rect + 4, e.rect);
  e.drawn = 1;
  e.hidden = 0;
  badges[count] = badge;
  ++count;
}

// The entry stays in the cursor's range because count grows as usual; only Draw passes over it.
// frameOn goes to 0 for the whole panel, entries added by SetEntry included.
void CImagePairPanel::AddPlacedEntry(i32 value, u32 badge, const f32* rect) {
  if (count >= kMaxEntries) return;
  SEntry& e = entries[count];
  e.lit = e.plain = nullptr;
  e.hint = nullptr;
  e.drawn = 0;
  e.hidden = 0;
  e.value = value;
  if (rect) std::copy(rect, rect + 4, e.rect);
  badges[count] = badge;
  frameOn = 0;
  ++count;
}

void CImagePairPanel::SetSlotValue(u32 entry, u32 badge) {
  if (entry < kMaxEntries) badges[entry] = badge;
}

void CImagePairPanel::Select(i32 player1Entry, i32 player2Entry) {
  // A start at 0 with entries 0 and 1 hidden ends at 2. The value -1 skips the walk and keeps its
  // meaning of no player.
  if (player1Entry >= 0)
    while (static_cast<u32>(player1Entry) < count && IsEntryHidden(static_cast<u32>(player1Entry))) ++player1Entry;
  playerActive[0] = player1Entry != -1;
  playerActive[1] = player2Entry != -1;
  SetRange(playerActive[0] ? 0 : 1, count, count, 0, 1, 0);
  // An entry of -1 becomes ~0u here, which equals no entry index, so Draw highlights nothing for
  // that player.
  cursor = static_cast<u32>(player1Entry);
  player2Cursor = static_cast<u32>(player2Entry);
  slideKind = kSlideLeft;
  timer = 0.0f;
  Open();
}

bool CImagePairPanel::CanPlayerMove(u32) { return true; }

// Answers false for an index outside the table or a player other than 0 and 1. The cursor may
// still rest on a disallowed entry; the answer affects how it is drawn.
bool CImagePairPanel::IsEntryAllowed(u32 player, u32 entry) {
  return entry < kMaxEntries && player < 2 && entries[entry].allowed[player] != 0;
}

// ---- input ---------------------------------------------------------------------------------------------

u32 CImagePairPanel::EntryInput(u32 player) {
  u32& c = player == 0 ? cursor : player2Cursor;
  const u32 old = c;
  const i32 pad = static_cast<i32>(player);
  u32 next = StepCursorByPad(pad, old, count, nullptr, 1, nullptr);
  // The new position is written to the cursor only once a visible entry is found. With entry 1
  // hidden, a step down from 0 gives 1, is repeated to give 2, and 2 is stored. If stepping stops
  // changing the position, the old cursor is kept and no move is reported.
  if (next != old) {
    // The held direction goes on past hidden entries. With every entry
    // hidden no step can land, so the walk gives up after a full round.
    for (u32 steps = 0; IsEntryHidden(next); ++steps) {
      const u32 after = StepCursorByPad(pad, next, count, nullptr, 1, nullptr);
      if (after == next || steps >= count) {
        c = old;
        return 0;
      }
      next = after;
    }
    c = next;
    return 3;
  }
  if (!inputOn) return 0;
  const u32 pressed = UiGetPad(player).pressed;
  i32 target = -1;
  // Start is tested before cancel, so it wins when both are pressed. A target of -1 or one beyond
  // count is ignored, and a press while already on the target gives neither sound nor result.
  if (InRange(jumpEntry) && (pressed & kUiButtonStart))
    target = jumpEntry;
  else if (InRange(cancelEntry) && (pressed & kUiButtonCancel))
    target = cancelEntry;
  if (target < 0 || static_cast<u32>(target) == old) return 0;
  c = static_cast<u32>(target);
  UiPlaySe(kSeCursor);
  return 3;
}

u32 CImagePairPanel::Update(f32 dt) {
  u32 result = 0;
  if (state == kOpening) {
    if (IsAnimDone()) Show();
  } else if (state == kOpen) {
    // Both players are handled in the same step, and one player's move is not erased by the other
    // standing still.
    if (inputOn)
      for (u32 player = 0; player < 2; ++player)
        if (playerActive[player] && CanPlayerMove(player) && EntryInput(player) == 3) result = 3;
  } else if (state == kClosing) {
    if (IsAnimDone()) {
      Hide();
      result = lastResult;
    }
  }
  if (g_pHintLabel) g_pHintLabel->Step(dt);
  // Must be stored before AdvanceGlow, which reads it to restart the glow on the step of the move.
  lastResult = result;
  AdvanceGlow(dt);
  return result;
}

void CImagePairPanel::AdvanceGlow(f32 dt) {
  // dt counts sixtieths of a second: a dt of 1 adds about 0.0167 s, so the wait lasts about 6 such
  // steps and the growth about 18.
  const f32 s = dt / 60.0f;
  if (lastResult == 3) {
    grow = spin = delay = 0.0f;
    wobble[0] = wobble[1] = 0.0f;
    started = 0;
  }
  if (!started) {
    delay = std::min(delay + s, kSparkleDelay);
    if (delay >= kSparkleDelay) {
      started = 1;
      grow = 0.0f;
    }
  } else if (grow < kSparkleGrow) {
    // May end slightly above the limit; DrawEntry clamps the ratio to 1.
    grow += s;
  } else {
    spin = Wrap(spin + s, 1.0f);
    wobble[0] = Wrap(wobble[0] + s, kWobblePeriodB);
    wobble[1] = Wrap(wobble[1] + s, kWobblePeriodC);
  }
}

// ---- drawing -------------------------------------------------------------------------------------------

void CImagePairPanel::GetEntryOrigin(u32 k, f32 out[2]) const {
  // Rows are 96 apart starting at 240, so row 2 lies at y 432. Only ten rows have a place; an
  // index of 10 gives the panel's own corner.
  const auto defaultRow = [out](u32 j) {
    out[0] = j < kDefaultRows ? 198.0f : 0.0f;
    out[1] = j < kDefaultRows ? 240.0f + 96.0f * static_cast<f32>(j) : 0.0f;
  };
  const SEntry& e = entries[k];
  if (layoutMode == kLayoutPlaced) {
    if ((e.rect[2] - e.rect[0]) * (e.rect[3] - e.rect[1]) != 0.0f) {
      out[0] = e.rect[0];
      out[1] = e.rect[1];
    } else {
      defaultRow(k);
    }
    return;
  }
  if (layoutMode == kLayoutBottomEntry && static_cast<i32>(k) == bottomEntry) {
    out[0] = 198.0f;
    out[1] = 846.0f;
    return;
  }
  // Hidden entries close the gap: with entry 1 hidden, entry 3 takes row 2.
  u32 hiddenBefore = 0;
  for (u32 i = 0; i < k; ++i) hiddenBefore += entries[i].hidden != 0;
  defaultRow(k - hiddenBefore);
}

void CImagePairPanel::Draw(u32 layer) {
  for (u32 k = 0; k < count && k < kMaxEntries; ++k) {
    if (!entries[k].drawn) continue;
    const bool highlighted = cursor == k || player2Cursor == k;
    // One active player who may choose the entry is enough to show it in full colour.
    const bool selectable =
        (playerActive[0] && IsEntryAllowed(0, k)) || (playerActive[1] && IsEntryAllowed(1, k));
    DrawEntry(k, highlighted, selectable, layer);
  }
}

void CImagePairPanel::DrawEntry(u32 k, bool highlighted, bool selectable, u32 layer) {
  const SEntry& e = entries[k];
  if (e.hidden) return;
  f32 at[4];
  GetRect(at);
  ApplySlide(at);
  f32 origin[2];
  GetEntryOrigin(k, origin);
  const f32 x = at[0] + origin[0], y = at[1] + origin[1];
  const u8 alpha = GetAlpha();
  const u8 grey[4] = {128, 128, 128, alpha};
  const u8* pictureColour = selectable ? nullptr : grey;

  if (frameOn || highlighted)
    g_Renderer2D.DrawThreeSliceSprite(GetCommonSprite(kBarSprite), x + 30, y + 60, x + 630, y + 72, 12, 20, layer,
                                      alpha, nullptr, 1.0f);
  // The band and sparkle are queued between the two mode changes so that they add light. The
  // normal mode must return before the picture and text are queued on the same layer.
  QueueAdditiveRenderMode(layer);
  if (highlighted) {
    // Each sine stays within 1, so w stays within 0.2 and the band is between about 547 and 821
    // wide. The unequal periods keep the wobble from repeating every cycle.
    const f32 w = (std::sin(wobble[0] / kWobblePeriodB * kTwoPi + kTwoPi / 8) + std::sin(wobble[1] * kTwoPi)) * 0.1f;
    const f32 right = x + 12 + 684.0f * (1.0f + w);
    // Drawn twice so the additive light counts double, as with the sparkle below.
    for (int i = 0; i < 2; ++i)
      g_Renderer2D.DrawThreeSliceSprite(GetCommonSprite(kBandSprite), x + 12, y + 36, right, y + 84, 48, 56, layer,
                                        alpha, nullptr, 1.0f);
    const SUiSpriteRecord* sparkle = GetCommonSprite(kSparkleSprite);
    const f32 g = std::min(grow / kSparkleGrow, 1.0f);
    if (started && g > 0.0f && sparkle) {
      const f32 square[4] = {x, y + 24, x + 72, y + 96};
      f32 scaled[4], corners[8];
      ScaleRectAboutCenter(scaled, square, g);
      RotateRect(scaled, spin * kTwoPi, corners);
      for (int i = 0; i < 2; ++i) g_Renderer2D.DrawQuadXY(*sparkle, corners, nullptr, layer);
    }
  }
  QueueNormalRenderMode(layer);

  f32 box[4] = {x + 78, y, x + 498, y + 64};
  if (highlighted) {
    box[0] = x + 60;
    box[2] = x + 480;
  }
  // A highlighted entry that cannot be chosen keeps the plain picture, tinted grey.
  const SUiSpriteRecord* image = highlighted && selectable ? e.lit : e.plain;
  if (image) {
    // The picture keeps its proportions at the box's height.
    if (image->height > 0.0f) box[2] = box[0] + image->width * 64.0f / image->height;
    // A picture 840 by 128 is drawn 420 by 64. One without a height fills the default box, also
    // 420 wide.
    g_Renderer2D.DrawSpriteInRect(*image, box, layer, alpha, pictureColour, true);
  } else {
    CTextPrinter& p = g_TextPrinter;
    p.size = 42.0f;
    p.lineHeight = 42.0f;
    p.SetEdge(2);
    p.SetOutlineColor(0);
    p.SetColor(selectable ? 1 : 6);
    p.Print(e.text, box[0], box[1], layer);
    p.ResetStyle();
  }

  // The hint waits until the opening has finished, so it does not travel with the slide.
  if (frameOn && highlighted && IsOpen() && IsAnimDone() && g_pHintLabel) {
    const f32 position[2] = {x + 78, y + 66};
    g_pHintLabel->SetText(e.hint, position);
    g_pHintLabel->active = selectable ? 1 : 0;
    g_pHintLabel->Render(layer);
  }
  if (badges[k]) {
    if (const SUiSpriteRecord* badge = GetCommonSprite(kBadgeSprite)) {
      const f32 r[4] = {x + 558, y, x + 630, y + 72};
      g_Renderer2D.DrawSpriteInRect(*badge, r, layer, 255, nullptr, true);
    }
  }
}
