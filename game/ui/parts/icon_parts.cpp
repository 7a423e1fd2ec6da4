/*
 * Maps icon groups to image ids and runs three animated menu pieces: a cell that flips through the
 * frames of a sprite, a plate with an icon, and a stamp that shrinks into place. Update advances
 * the state and Draw turns it into quads, adding the slide offset at that moment so that the
 * stored rectangles stay put. The flipping cell and the stamp's glow both read the global
 * g_BlinkPulse, which keeps them in step with everything else that follows it.
 */
#include "game/ui/parts/icon_parts.h"

#include <algorithm>

#include "game/data/campaign_services.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

// Groups below 100 are pictures themselves and ignore the index, so group 5 gives 18235. Groups
// above 103 have no picture and give -1.
i32 GetIconImageId(u32 group, i32 index) {
  switch (group) {
    case 100: return 17227 + index;
    case 101: return 17256 + index;
    case 102: return 17548 + index;
    case 103: return 17408 + index;
    default: return group < 100 ? static_cast<i32>(18230 + group) : -1;
  }
}

// Each pair takes two consecutive ids, the unlit one first: k 3 gives 17699 and, when lit, 17700.
u32 GetPairedImageId(u32 k, u32 lit) { return (lit ? 17694u : 17693u) + 2 * k; }

// ---- sprite cell ----------------------------------------------------------------------------

const SUiSpriteRecord* CSpriteCell::GetSprite() const { return spriteOverride ? spriteOverride : GetCommonSprite(76); }

const SUiSpriteRect& CSpriteCell::GetSpriteRect() const {
  const SUiSpriteRecord* s = GetSprite();
  // The leading :: is needed because the member of the same name hides the free function. Without
  // a sprite, a fallback row keeps the returned reference valid.
  return s ? ::GetSpriteRect(*s) : GetSpriteRectRow(kNoSheetId, 0);
}

// Frames are stacked downwards, so frame zero is the top 1/n of the sprite: 96 texels with 4
// frames show the first 24. The lower limits of 1 prevent division by zero. Corners run top left,
// top right, bottom left, bottom right, the order SetRect uses.
void CSpriteCell::SetFrameZeroUV() {
  const SUiSpriteRect& r = GetSpriteRect();
  const f32 tw = std::max<f32>(r.texWidth, 1), th = std::max<f32>(r.texHeight, 1);
  const f32 n = static_cast<f32>(std::max<u32>(frames, 1));
  const f32 u0 = r.x / tw, u1 = (r.x + r.w) / tw;
  const f32 v0 = r.y / th, v1 = (r.y + r.h / n) / th;
  const f32 uv[8] = {u0, v0, u1, v0, u0, v1, u1, v1};
  std::copy(uv, uv + 8, quad.texCorners);
}

// Sets the cell back to frame zero and to white, so a tint has to be set after this call. The
// frame number and the texture corners must be reset together, because Update skips its work when
// the number has not changed.
void CSpriteCell::SetCell(const f32 r[4]) {
  const SUiSpriteRecord* s = GetSprite();
  quad.texture = s ? s->texture : nullptr;
  SetFrameZeroUV();
  colour[0] = colour[1] = colour[2] = colour[3] = 255;
  SetRect(r);
  frame = 0;
}

void CSpriteCell::SetPos(f32 x, f32 y) {
  const SUiSpriteRect& s = GetSpriteRect();
  const f32 n = static_cast<f32>(std::max<u32>(frames, 1));
  // Converts texels to 1920x1080 units: with a UI width of 1280, a sprite 64 texels wide takes 96
  // units.
  const f32 r[4] = {x, y, x + s.w * 1920.0f / static_cast<f32>(UiResolutionWidth()),
                    y + (s.h / n) * 1080.0f / static_cast<f32>(UiRenderHeight())};
  SetCell(r);
}

// Keeps the rectangle in virtual units beside the scaled quad; Draw starts from the unscaled copy
// each time.
void CSpriteCell::SetRect(const f32 r[4]) {
  const f32 c[8] = {r[0], r[1], r[2], r[1], r[0], r[3], r[2], r[3]};
  std::copy(c, c + 8, corners);
  ScaleQuadToScreen(quad.corners, corners);
}

u32 CSpriteCell::Update(f32) {
  const f32 phase = g_BlinkPulse.GetPhase();
  // The phase alone picks the frame and the time step is ignored. With 4 frames, phase 0.6 gives
  // frame 2; phase 1 would give 4, which wraps to 0.
  u32 f = static_cast<u32>(phase * static_cast<f32>(frames));
  if (f == frames) f = 0;
  if (f == frame) return 0;
  // The offset below counts from frame zero. Without this reset, the steps of successive frames
  // would add up.
  SetFrameZeroUV();
  const SUiSpriteRect& r = GetSpriteRect();
  // The step comes from frameHeight, but the visible height is the sprite's height divided by
  // frames, so the two have to agree.
  quad.OffsetUV(0.0f, static_cast<f32>(f) * frameHeight / std::max<f32>(r.texHeight, 1));
  frame = f;
  return 0;
}

void CSpriteCell::Draw(u32 layer) {
  const f32 dx = GetSlideX(slideKind), dy = GetSlideY(slideKind);
  f32 moved[8];
  // The slide goes into a copy; moving the stored corners would add the offset again on every
  // draw.
  TranslateQuad(moved, corners, dx, dy);
  ScaleQuadToScreen(quad.corners, moved);
  // The part's fade multiplies the cell's own alpha: 128 and 128 give 64.
  const u8 a = static_cast<u8>(static_cast<f32>(GetAlpha()) / 255.0f * static_cast<f32>(colour[3]));
  quad.colour = static_cast<u32>(colour[0]) | static_cast<u32>(colour[1]) << 8 | static_cast<u32>(colour[2]) << 16 |
                static_cast<u32>(a) << 24;
  Draw2DAddToLayer(&quad, layer);
}

// ---- icon plate -----------------------------------------------------------------------------

bool CIconPlate::Init(orgl::IMemoryAllocator*) {
  group = kNone;
  slideKind = kSlideLeft;
  return true;
}

u32 CIconPlate::Update(f32 dt) {
  // Read before the base update, which may finish the closing. The result is 1 only for an update
  // that starts while closing and ends hidden.
  const bool closing = IsClosing();
  CMenuPart::Update(dt);
  return closing && IsHidden() ? 1 : 0;
}

namespace {

// Each icon group through its own set of the image bank.
const SUiSpriteRecord* IconPicture(u32 group, u32 id) {
  switch (group) {
    case 100: return g_ImageBank.GetSetSprite3(id);
    case 101: return g_ImageBank.GetSetSprite4(id);
    case 102: return g_ImageBank.GetSetSprite5(id);
    case 103: return g_ImageBank.GetSetSprite6(id);
    default: return g_ImageBank.GetSprite(id);
  }
}

}  // namespace

void CIconPlate::Draw(u32 layer) {
  if (group > 103) return;
  // All pieces are placed relative to this one origin, so the whole plate slides together.
  const f32 ox = rect[0] + 108.0f + GetSlideX(slideKind), oy = rect[1] + 42.0f + GetSlideY(slideKind);
  const u8 alpha = GetAlpha();
  auto draw = [&](const SUiSpriteRecord* s, f32 l, f32 t, f32 r, f32 b) {
    if (s) g_Renderer2D.DrawSprite(*s, ox + l, oy + t, ox + r, oy + b, layer, alpha, nullptr, true);
  };
  draw(GetCommonSprite(68), 24, 102, 600, 186);
  draw(GetCommonSprite(67), 0, 0, 156, 156);
  draw(GetCommonSprite(GetGameMode() != 0 ? 41 : 40), 18, 30, 138, 150);
  const i32 id = GetIconImageId(group, index);
  // The test keeps -1 out of the unsigned cast. The icon is drawn 120 high and as wide as its
  // shape asks: a 160 by 80 picture becomes 240 wide, from 138 to 378.
  const SUiSpriteRecord* icon = id >= 0 ? IconPicture(group, static_cast<u32>(id)) : nullptr;
  // A picture of height 0 has no shape to keep.
  if (icon && icon->height > 0.0f) draw(icon, 138, 30, 138 + 120.0f * icon->width / icon->height, 150);
  g_TextPrinter.ResetStyle();
}

// ---- stamp badge ----------------------------------------------------------------------------

bool CStampIcon::Init(orgl::IMemoryAllocator*) {
  landTimer = scale = 0.0f;
  alpha = 0;
  return true;
}

void CStampIcon::Reset() {
  landTimer = scale = 0.0f;
  alpha = 0;
  Hide();
}

u32 CStampIcon::Update(f32 dt) {
  // Finished transitions are settled first, so a stamp that has just opened starts landing in this
  // same update, and one that has just closed stops here.
  if (IsOpening() && IsAnimDone()) Show();
  if (IsClosing() && IsAnimDone()) Hide();
  if (!IsOpen()) return 0;
  landTimer += dt;
  if (mode == kLanding) {
    if (landTimer >= 20.0f) {
      alpha = 255;
      scale = 1.0f;
      mode = kAtRest;
      landTimer = 0.0f;
    } else {
      // Over 20 units of dt the stamp shrinks from double size to its own while fading in. At 5
      // units the scale is 1.75 and the alpha 63.
      const f32 f = std::min(landTimer / 20.0f, 1.0f);
      scale = 2.0f - f;
      alpha = static_cast<u8>(f * 255.0f);
    }
  } else if (mode == kAtRest) {
    // Set on every update, because Reset clears the alpha and scale but leaves the mode as it was.
    alpha = 255;
    scale = 1.0f;
  }
  return 0;
}

void CStampIcon::Draw(u32 layer) {
  const SUiSpriteRecord* s = GetCommonSprite(154);
  if (!s) return;
  f32 r[4];
  GetRect(r);
  ApplySlide(r);
  f32 scaled[4];
  // Scaling comes after the slide, so the stamp shrinks about the centre of the place where it is
  // drawn.
  ScaleRectAboutCenter(scaled, r, scale);
  g_Renderer2D.DrawSpriteInRect(*s, scaled, layer, alpha, nullptr, true);
  // The glow waits for full alpha, which the stamp has once it has landed.
  if (alpha == 255) {
    QueueAdditiveRenderMode(layer);
    // Unlike the stamp below it, the glow follows the part's fade. A pulse of 0.25 at full alpha
    // gives 127, and the value fits a byte only while the pulse is at most 0.5.
    const u8 glow = static_cast<u8>(static_cast<f32>(GetAlpha()) * g_BlinkPulse.pulseValue * 2.0f);
    g_Renderer2D.DrawSpriteInRect(*s, scaled, layer, glow, nullptr, true);
    // The mode is queued on the layer, so without this switch back, later draws there would be
    // additive too.
    QueueNormalRenderMode(layer);
  }
}
