/*
 * Shows up to three rows, where troops come first and the first row without one may hold a stage
 * point instead. SetRows picks the contents, Update refreshes the point's value and advances the
 * fade, and Draw turns the banner's state into row alphas before it draws. A troop's bar is drawn
 * afresh from LifeRatio, while the point's bar goes through CHudGaugeSprites, whose sprites keep
 * their rectangles and colours between calls. Row positions are in layout units and gauge
 * rectangles in scaled screen units, so values pass through ScaleX and ScaleY on the way.
 */
#include "game/hud/hud_officer_rows.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "game/battle/state/troop_record.h"
#include "game/hud/hud_banners.h"
#include "game/hud/hud_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/draw2d/sprite_rects.h"
#include "game/ui/menu/menu_object.h"

namespace {

// Row 0 is the lowest. Rows are 69 apart but their frames 84 high, so neighbours overlap by 15;
// the second layout sits 72 higher than the first.
constexpr f32 kOfficerRowOrigins[2][3][2] = {{{1486, 685}, {1486, 616}, {1486, 547}},
                                      {{1486, 613}, {1486, 544}, {1486, 475}}};
constexpr f32 kOfficerRowFrame[4] = {0, 0, 306, 84};
constexpr f32 kOfficerPortrait[4] = {12, 12, 72, 72};
constexpr f32 kOfficerLifeFrame[4] = {72, 48, 240, 72};
constexpr f32 kOfficerLifeBar[4] = {78, 52, 234, 68};
constexpr f32 kOfficerNameOrigin[2] = {78, 18};
constexpr u32 kOfficerPortraitPersonVariants = 69;  // persons from here on take the scenario's variant
constexpr u32 kOfficerColourSide1 = 13, kOfficerColourOther = 12;

// Texel columns [from, to) of the sprite's row as UVs on a primitive.
void SetGaugePieceTexture(CSprite2D* piece, const SUiSpriteRecord& sprite, f32 from, f32 to) {
  const SUiSpriteRect& row = GetSpriteRect(sprite);
  // A texture size of 0 becomes 1 to avoid dividing by zero. With row.x 16, from 8 and a texture
  // 256 wide, the left UV is 24 / 256 = 0.09375.
  const f32 tw = row.texWidth ? row.texWidth : 1.0f, th = row.texHeight ? row.texHeight : 1.0f;
  piece->texRect[0] = (row.x + from) / tw;
  piece->texRect[1] = row.y / th;
  piece->texRect[2] = (row.x + to) / tw;
  piece->texRect[3] = (row.y + row.h) / th;
  piece->SetTexture(sprite.texture);
}

void MoveGaugePiece(CSprite2D* piece, f32 dx, f32 dy) {
  piece->SetRect(piece->rect[0] + dx, piece->rect[1] + dy, piece->rect[2] + dx, piece->rect[3] + dy);
}

// Alpha is the top byte and SetColor writes only the lower three, so either can change without
// disturbing the other.
void SetGaugePieceAlpha(CSprite2D* piece, u8 alpha) { piece->colour = (piece->colour & 0x00FFFFFFu) | u32{alpha} << 24; }

void LinkGaugePiece(CSprite2D* piece, u32 layer) {
  // A piece without a texture or with no area is left out, such as the bar's middle at the minimum
  // value, where its width is 0.
  if (piece->texture && piece->GetWidth() > 0.0f && piece->GetHeight() > 0.0f) Draw2DLinkToLayer(piece, layer);
}

}  // namespace

// ---- CHudGaugeSprites -------------------------------------------------------------------------

void CHudGaugeSprites::SetBarSprite(const SUiSpriteRecord* sprite, f32 cap, f32 height) {
  if (!sprite) return;
  const SUiSpriteRect& row = GetSpriteRect(*sprite);
  const f32 w = row.w;
  SetGaugePieceTexture(&bar[0], *sprite, 0.0f, cap);
  SetGaugePieceTexture(&bar[1], *sprite, cap, w - cap);
  SetGaugePieceTexture(&bar[2], *sprite, w - cap, w);
  // The middle piece stays where it is; the caps sit either side of it.
  const f32 x = bar[1].rect[0], y = bar[1].rect[1], h = ScaleY(height), c = ScaleX(cap);
  bar[1].SetRect(x, y, bar[1].rect[2], y + h);
  bar[0].SetRect(x - c, y, x, y + h);
  bar[2].SetRect(bar[1].rect[2], y, bar[1].rect[2] + c, y + h);
}

void CHudGaugeSprites::SetFrameSprite(const SUiSpriteRecord* sprite, f32 cap, f32 width, f32 height) {
  if (!sprite) return;
  const SUiSpriteRect& row = GetSpriteRect(*sprite);
  const f32 w = row.w;
  SetGaugePieceTexture(&frame[0], *sprite, 0.0f, cap);
  SetGaugePieceTexture(&frame[1], *sprite, cap, w - cap);
  SetGaugePieceTexture(&frame[2], *sprite, w - cap, w);
  // Here the caps lie inside the given width, measured from the first piece's left edge, unlike
  // the bar, whose caps lie outside its middle.
  const f32 x = frame[0].rect[0], y = frame[0].rect[1], c = ScaleX(cap), h = ScaleY(height);
  const f32 right = x + ScaleX(width);
  frame[0].SetRect(x, y, x + c, y + h);
  frame[1].SetRect(x + c, y, right - c, y + h);
  frame[2].SetRect(right - c, y, right, y + h);
}

void CHudGaugeSprites::SizeMiddle(bool withCap) {
  const f32 span = maxValue - minValue;
  // An empty or reversed range gives 0 instead of a division by zero. A value of 30 in 0 to 120
  // gives 0.25 of fullWidth.
  const f32 share = span > 0.0f ? (value - minValue) / span : 0.0f;
  f32 width = share * fullWidth;
  // The cap's width is in screen units and is turned back into layout units, because the sum is
  // scaled again below. With a scale of 1.5, a cap 12 wide on screen adds 8.
  if (withCap) width += bar[2].GetWidth() * kVirtualWidth / std::max(ScaleX(kVirtualWidth), 1.0f);
  bar[1].SetSize(ScaleX(width), bar[1].GetHeight());
  const f32 right = bar[1].rect[2], y = bar[1].rect[1];
  bar[2].SetRect(right, y, right + bar[2].GetWidth(), y + bar[2].GetHeight());
}

void CHudGaugeSprites::SetValue(f32 v, bool withCap) {
  if (v == value) return;
  // std::clamp needs its upper bound to be no lower than its lower one; the inner max ensures that
  // when maxValue is below minValue.
  value = std::clamp(v, minValue, std::max(minValue, maxValue));
  SizeMiddle(withCap);
}

void CHudGaugeSprites::SetPosition(f32 x, f32 y) {
  // A single frame uses only its middle piece, so that piece is then the origin. The offset is
  // worked out before the loops because origin is itself one of the pieces they move, and one
  // shared offset keeps the pieces' spacing.
  const CSprite2D& origin = singleFrame ? frame[1] : frame[0];
  const f32 dx = x - origin.rect[0], dy = y - origin.rect[1];
  if (dx == 0.0f && dy == 0.0f) return;
  for (CSprite2D& piece : frame) MoveGaugePiece(&piece, dx, dy);
  for (CSprite2D& piece : bar) MoveGaugePiece(&piece, dx, dy);
}

void CHudGaugeSprites::SetAlpha(u8 alpha) {
  if (singleFrame) {
    SetGaugePieceAlpha(&frame[1], alpha);
  } else {
    for (CSprite2D& piece : frame) SetGaugePieceAlpha(&piece, alpha);
  }
  for (CSprite2D& piece : bar) SetGaugePieceAlpha(&piece, alpha);
}

void CHudGaugeSprites::SetColor(const u8 c[4]) {
  // Red goes in the lowest byte. The fourth byte of c is ignored, and each piece keeps the alpha
  // it had.
  const u32 rgb = ApplyGammaToColor(u32{c[0]} | u32{c[1]} << 8 | u32{c[2]} << 16) & 0x00FFFFFFu;
  auto tint = [rgb](CSprite2D* piece) { piece->colour = (piece->colour & 0xFF000000u) | rgb; };
  tint(&bar[1]);
  if (capsShown) {
    tint(&bar[0]);
    tint(&bar[2]);
  }
}

void CHudGaugeSprites::Draw(u32 layer) {
  if (!visible) return;
  if (singleFrame) {
    LinkGaugePiece(&frame[1], layer);
  } else {
    for (CSprite2D& piece : frame) LinkGaugePiece(&piece, layer);
  }
  LinkGaugePiece(&bar[1], layer);
  // The left cap shows as soon as there is any value, the right cap only at the maximum: in 0 to
  // 100, a value of 50 has the left cap and a flat right end.
  if (capsShown && value > minValue) LinkGaugePiece(&bar[0], layer);
  if (capsShown && value >= maxValue) LinkGaugePiece(&bar[2], layer);
}

void CHudGaugeSprites::DrawRightCap(u32 layer) {
  if (!visible) return;
  const f32 x = bar[1].rect[2], y = bar[1].rect[1];
  // Puts the right cap at the bar's current end for any value other than the minimum, sized like
  // the left cap. Unlike Draw, this does not look at capsShown.
  bar[2].SetRect(x, y, x + bar[0].GetWidth(), y + bar[0].GetHeight());
  if (value != minValue) LinkGaugePiece(&bar[2], layer);
}

// ---- CHudOfficerRows --------------------------------------------------------------------------

void CHudOfficerRows::RowOrigin(u32 which, u32 row, f32* x, f32* y) {
  assert(row < 3);
  *x = kOfficerRowOrigins[which ? 1 : 0][row][0];
  *y = kOfficerRowOrigins[which ? 1 : 0][row][1];
}

namespace {
// The troop's life maximum for its bar; 0 drops the troop from its row.
f32 OfficerRowLifeMax(const CTroop& t) {
  // A spawned troop is asked for its leader's live maximum. Otherwise the troop must be in use
  // with no exclusion flag set, and its stored maximum counts tenfold: 12 gives 120.
  if (t.flags & eTF_SPAWNED) {
    f32 life = 0.0f, maxLife = 0.0f;
    return hud::TroopLeaderLife(&t, &life, &maxLife) ? maxLife : 0.0f;
  }
  if (!(t.flags & eTF_IN_USE) || (t.flags & kTroopExclusionMask)) return 0.0f;
  return 10.0f * static_cast<f32>(t.leaderMaxLife);
}
}  // namespace

void CHudOfficerRows::SetRows(const SHudOfficerRowList& list) {
  for (u32 i = 0; i < 3; ++i) {
    troops[i] = list.troops[i];
    pointIds[i] = list.pointIds[i];
    if (troops[i]) {
      const f32 maxLife = OfficerRowLifeMax(*troops[i]);
      if (maxLife <= 0.0f) {
        // A troop dropped here falls through to the point check below, so the same row can still
        // show a point.
        troops[i] = nullptr;
      } else {
        gauges[i].minValue = 0.0f;
        gauges[i].maxValue = maxLife;
        gauges[i].SetBarSprite(HudSprite(kSideSprite[troops[i]->side == 1 ? 1 : 0]), 8.0f, 16.0f);
        continue;
      }
    }
    if (pointIds[i] == kNoPoint) continue;
    i32 current = 0, maxValue = 0;
    // Only the low byte of the maximum counts, read as signed: 100 stays 100, while 256 becomes 0
    // and drops the point.
    if (!hud::StagePointValue(pointIds[i], &current, &maxValue) || static_cast<i8>(maxValue) == 0) {
      pointIds[i] = kNoPoint;
    } else {
      gauges[i].minValue = 0.0f;
      gauges[i].maxValue = static_cast<f32>(static_cast<i8>(maxValue));
      gauges[i].SetBarSprite(HudSprite(kSideSprite[list.pointSides[i] == 1 ? 1 : 0]), 8.0f, 16.0f);
    }
    // A point row is the last one shown, since PointRow and Draw stop at the first row without a
    // troop.
    break;
  }
  Layout(layout);
}

void CHudOfficerRows::Layout(u32 index) {
  layout = index == 1 ? 1 : 0;
  for (u32 i = 0; i < 3; ++i) {
    f32 x = 0.0f, y = 0.0f;
    RowOrigin(layout, i, &x, &y);
    // Gauges hold their own screen rectangles and must be moved at each layout change; troop rows
    // read the layout when they are drawn.
    gauges[i].SetPosition(ScaleX(x + kOfficerLifeBar[0]), ScaleY(y + kOfficerLifeBar[1]));
  }
}

void CHudOfficerRows::ResetValues() {
  for (CHudGaugeSprites& g : gauges) g.SetValue(0.0f, false);
}

void CHudOfficerRows::StartFade() {
  fadeTimer = 0.0f;
  // The raised layout stays until RowAlphas finds no banner showing and goes back to layout 0.
  Layout(1);
}

i32 CHudOfficerRows::PointRow() const {
  for (u32 i = 0; i < 3; ++i)
    if (!troops[i]) return pointIds[i] != kNoPoint ? static_cast<i32>(i) : -1;
  return -1;
}

void CHudOfficerRows::Update(f32 seconds) {
  const i32 row = PointRow();
  if (row >= 0) {
    i32 current = 0, maxValue = 0;
    // When the lookup fails, the gauge keeps its last value.
    if (hud::StagePointValue(pointIds[row], &current, &maxValue)) gauges[row].SetValue(static_cast<f32>(current), false);
  }
  if (fadeTimer < kFadeEnd) fadeTimer += seconds;
}

f32 CHudOfficerRows::LifeRatio(const CTroop& t) {
  f32 r = 0.0f;
  // A fallen leader takes precedence over the other flags, so no life value is read for one.
  if (t.flags & eTF_LEADER_FELL) {
    r = 0.0f;
  } else if (t.flags & eTF_SPAWNED) {
    f32 life = 0.0f, maxLife = 0.0f;
    if (hud::TroopLeaderLife(&t, &life, &maxLife) && maxLife > 0.0f) r = life / maxLife;
  } else if ((t.flags & eTF_IN_USE) && !(t.flags & kTroopExclusionMask) && t.leaderMaxLife > 0) {
    r = (10.0f * static_cast<f32>(t.leaderLife)) / (10.0f * static_cast<f32>(t.leaderMaxLife));
  }
  // The floor of 0.01 leaves a sliver of the bar even at no life: 1.56 of its 156 width.
  return std::clamp(r, 0.01f, 1.0f);
}

f32 CHudOfficerRows::NameGlyphWidth(const char* name) {
  CTextPrinter& p = g_TextPrinter;
  // The printer is shared, so its size is borrowed for the measurement and put back; the caller
  // applies the returned size itself.
  const f32 keepSize = p.size;
  p.size = kNameSize;
  f32 width = 0.0f;
  p.MeasureWidth(name, &width, nullptr, 1);
  p.size = keepSize;
  return width > kNameRoom ? kNameRoom * kNameSize / width : kNameSize;
}

void CHudOfficerRows::RowAlphas(const CHudBannerBase* banner, u8 out[3]) {
  if (!banner || !banner->IsHudBannerShowing()) {
    out[0] = out[1] = out[2] = 255;
    if (layout != 0) Layout(0);
    return;
  }
  if (!banner->IsBannerPast045()) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  // Row 2, the highest, starts at 0, row 1 one kRowFade later and row 0 after two, so the rows
  // come in from the top down.
  static constexpr f32 kStarts[3] = {2 * kRowFade, kRowFade, 0.0f};
  for (u32 i = 0; i < 3; ++i) out[i] = static_cast<u8>(HudRamp(fadeTimer, kStarts[i], kRowFade) * 255.0f);
}

void CHudOfficerRows::DrawRow(u32 i, u8 alpha, u32 layer) {
  const CTroop& t = *troops[i];
  f32 x = 0.0f, y = 0.0f;
  RowOrigin(layout, i, &x, &y);
  DrawHudThreeSlice(HudSprite(kFrameSprite), x + kOfficerRowFrame[0], y + kOfficerRowFrame[1], x + kOfficerRowFrame[2], y + kOfficerRowFrame[3],
                    48.0f, 48.0f, layer, 255);
  DrawHudThreeSlice(HudSprite(kBarFrameSprite), x + kOfficerLifeFrame[0], y + kOfficerLifeFrame[1], x + kOfficerLifeFrame[2],
                    y + kOfficerLifeFrame[3], 14.0f, 14.0f, layer, 255);

  const f32 r = LifeRatio(t);
  SRowShown& seen = shown[i];
  // Cleared at each draw, so a row with alpha 0 records its life ratio but no portrait or name.
  seen = SRowShown{};
  seen.lifeRatio = r;
  const f32 left = x + kOfficerLifeBar[0], top = y + kOfficerLifeBar[1], right = x + kOfficerLifeBar[2], bottom = y + kOfficerLifeBar[3];
  // The bar is drawn at full width and cut by the clip, so the sprite is not squeezed as life
  // falls: a ratio of 0.25 shows the first 39 of 156. The clip must be reset afterwards or it
  // would go on cutting what follows on this layer.
  QueueClipRectPrim(left, top, left + r * (right - left), bottom, layer);
  u8 colour[4];
  HudColour(t.side == 1 ? kOfficerColourSide1 : kOfficerColourOther, colour);
  DrawHudThreeSlice(HudSprite(kBarSprite), left, top, right, bottom, 8.0f, 8.0f, layer, 255, colour);
  ResetClipRect(layer);

  // The frame and life bar above ignore alpha and stay opaque; only the portrait and name fade.
  if (alpha == 0) return;
  const u32 variant = t.person >= kOfficerPortraitPersonVariants ? hud::ScenarioEntryByte(t.side) : 0;
  const f32 portrait[4] = {x + kOfficerPortrait[0], y + kOfficerPortrait[1], x + kOfficerPortrait[2], y + kOfficerPortrait[3]};
  seen.portrait = hud::PersonPortrait(t.person, variant);
  DrawHudSprite(seen.portrait, portrait, layer, alpha);

  char* name = seen.name;
  hud::TroopDisplayName(&t, name, sizeof seen.name);
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = NameGlyphWidth(name);
  p.lineHeight = kNameSize;
  p.SetAlpha(alpha);
  p.Print(name, x + kOfficerNameOrigin[0], y + kOfficerNameOrigin[1], kHudLayerText);
  p.ResetStyle();
}

void CHudOfficerRows::Draw(u32 layer, const CHudBannerBase* banner) {
  u8 alphas[3];
  // Must come before any row is drawn, because it can switch the layout that DrawRow, the gauge
  // and the badge take their positions from.
  RowAlphas(banner, alphas);
  for (u32 i = 0; i < 3 && troops[i]; ++i) DrawRow(i, alphas[i], layer);
  const i32 row = PointRow();
  if (row < 0) return;
  gauges[row].SetAlpha(alphas[row]);
  gauges[row].Draw(layer);
  f32 x = 0.0f, y = 0.0f;
  RowOrigin(layout, static_cast<u32>(row), &x, &y);
  // The badge takes the place a troop's portrait has in the other rows, and fades together with
  // the gauge.
  const f32 badge[4] = {x + kOfficerPortrait[0], y + kOfficerPortrait[1], x + kOfficerPortrait[2], y + kOfficerPortrait[3]};
  DrawHudSprite(HudSprite(kBadgeSprite), badge, layer, alphas[row]);
}
