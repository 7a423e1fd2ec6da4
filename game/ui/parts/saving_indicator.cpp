/*
 * Runs two global menu objects, each reached through a pointer that Create sets and Destroy
 * clears. The indicator advances a phase in Update and turns its emblem by it in Draw. The
 * banner's Open and Close start an entrance or exit timer through StartTransition; Update settles
 * the state when that timer expires, and Draw derives the sprites' transforms from the running
 * timer before queueing them. The banner must therefore be stepped to finish opening or closing.
 */
#include "game/ui/parts/saving_indicator.h"

#include "engine/core/maths.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"

CSavingIndicator* g_pSavingIndicator = nullptr;
CMenuBanner* g_pMenuBanner = nullptr;

namespace {

constexpr u32 kEmblemSprite = 194, kLabelSprite = 193;

f32 Lerp(f32 a, f32 b, f32 p) { return (1.0f - p) * a + p * b; }

void SetAlpha(CRotatedSprite2D* s, f32 alpha) {
  // Replaces the top byte and keeps the colour below it. The fraction is dropped, so 127.5 becomes
  // 127; callers stay within 0 to 255.
  s->drawColour = (s->drawColour & 0x00FFFFFFu) | static_cast<u32>(static_cast<i32>(alpha)) << 24;
}

void SetOffsetX(CRotatedSprite2D* s, f32 x) { s->offsetX = static_cast<i16>(static_cast<i32>(x)); }

}  // namespace

// ---- saving indicator ---------------------------------------------------------------------

bool CSavingIndicator::Create(orgl::IMemoryAllocator* allocator) {
  g_pSavingIndicator = CMenuObject::Create<CSavingIndicator>(allocator);
  return g_pSavingIndicator != nullptr;
}

void CSavingIndicator::Destroy(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, g_pSavingIndicator);
  g_pSavingIndicator = nullptr;
}

bool CSavingIndicator::Init(orgl::IMemoryAllocator*) {
  rect[0] = 1680.0f;
  rect[1] = 846.0f;
  rect[2] = 1836.0f;
  rect[3] = 942.0f;
  phase = 0.0f;
  Show();
  return true;
}

u32 CSavingIndicator::Update(f32 dt) {
  CMenuPart::Update(dt);
  // dt counts sixtieths of a second, so 15 steps of 1 give 0.25. The single subtraction below is
  // enough while a step stays under a second.
  phase += dt / 60.0f;
  if (phase > 1.0f) phase -= 1.0f;
  return 0;
}

void CSavingIndicator::Draw(u32 layer) {
  const f32 x = rect[0], y = rect[1];
  if (const SUiSpriteRecord* emblem = GetCommonSprite(kEmblemSprite)) {
    const f32 square[4] = {x, y, x + 96.0f, y + 96.0f};
    f32 corners[8];
    RotateRect(square, phase * orgl::trig::kTwoPi, corners);
    const u8 white[4] = {255, 255, 255, 255};
    g_Renderer2D.DrawQuadXY(*emblem, corners, white, layer);
  }
  if (const SUiSpriteRecord* label = GetCommonSprite(kLabelSprite)) {
    const f32 box[4] = {x + 36.0f, y + 30.0f, x + 156.0f, y + 66.0f};
    g_Renderer2D.DrawSpriteInRect(*label, box, layer, 255, nullptr, true);
  }
  g_TextPrinter.ResetStyle();
}

// ---- menu banner ----------------------------------------------------------------------------

bool CMenuBanner::Create(orgl::IMemoryAllocator* allocator) {
  if (g_pMenuBanner) return true;
  g_pMenuBanner = CMenuObject::Create<CMenuBanner>(allocator);
  return g_pMenuBanner != nullptr;
}

void CMenuBanner::Destroy(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, g_pMenuBanner);
  g_pMenuBanner = nullptr;
}

void CMenuBanner::StartTransition(u32 kind) {
  if (kind <= kExit) SetItemTimer(kind, kDuration);
  // An exit that cuts an entrance short starts from the rest pose, not from where the sprites had
  // got to.
  for (CRotatedSprite2D& s : sprites) s.ResetTransform();
}

void CMenuBanner::Open() {
  state = kOpening;
  timer = 0.0f;
  StartTransition(kEntrance);
}

void CMenuBanner::Close() {
  // Without this check a second Close would restart the exit timer and delay hiding.
  if (!IsOpen() && !IsOpening()) return;
  CMenuObject::Close();
  StartTransition(kExit);
}

u32 CMenuBanner::Update(f32) {
  if (IsOpening() && IsItemExpired(kEntrance)) {
    Show();
    // ApplyTransition stops writing once the timer has run out, so the last transform drawn may
    // fall short of the end; this puts the sprites at rest.
    for (CRotatedSprite2D& s : sprites) s.ResetTransform();
  }
  if (IsClosing() && IsItemExpired(kExit)) Hide();
  return 0;
}

void CMenuBanner::ApplyTransition() {
  constexpr f32 kRamp = 0.1f;
  const u32 first = twoSpriteMode ? 3 : 1, last = twoSpriteMode ? 4 : 1;
  if (IsItemRunning(kEntrance)) {
    // Starts 0.05 s in and takes 0.1 s, ending with the 0.15 s transition; the undelayed progress
    // below is done at 0.1 s. Halfway through its ramp, sprite 0 has scale 1.125 and is turned
    // back 45 degrees.
    const f32 late = GetItemProgress(kEntrance, kDuration, 0.05f, kRamp);
    const f32 now = GetItemProgress(kEntrance, kDuration, 0.0f, kRamp);
    CRotatedSprite2D& s0 = sprites[0];
    s0.scaleX = s0.scaleY = Lerp(1.25f, 1.0f, late);
    SetAlpha(&s0, Lerp(0.0f, 255.0f, late));
    s0.angle = Lerp(-orgl::trig::kHalfPi, 0.0f, late);
    for (u32 i = first; i <= last; ++i) {
      SetOffsetX(&sprites[i], Lerp(-512.0f, 0.0f, now));
      sprites[i].offsetY = 0;
      SetAlpha(&sprites[i], Lerp(0.0f, 255.0f, now));
    }
    SetOffsetX(&sprites[2], Lerp(-512.0f, 0.0f, late));
    SetAlpha(&sprites[2], Lerp(0.0f, 255.0f, late));
  } else if (IsItemRunning(kExit)) {
    const f32 late = GetItemProgress(kExit, kDuration, 0.05f, kRamp);
    const f32 now = GetItemProgress(kExit, kDuration, 0.0f, kRamp);
    // With one sprite, first and last are both 1; writing it twice is harmless, as the values
    // depend on the progress alone.
    for (u32 i : {0u, first, last}) {
      SetOffsetX(&sprites[i], Lerp(0.0f, -512.0f, now));
      SetAlpha(&sprites[i], Lerp(255.0f, 0.0f, now));
    }
    SetOffsetX(&sprites[2], Lerp(0.0f, -512.0f, late));
    SetAlpha(&sprites[2], Lerp(255.0f, 0.0f, late));
  }
}

void CMenuBanner::Draw(u32 layer) {
  ApplyTransition();
  // Index 5 means no fourth sprite; the bound check in the loop must come before the array access.
  const u32 order[4] = {2, 0, twoSpriteMode ? 3u : 1u, twoSpriteMode ? 4u : 5u};
  for (const u32 i : order) {
    // Nothing gives the banner a picture yet: a sprite without one is left out.
    if (i < 5 && sprites[i].texture) Draw2DAddToLayer(&sprites[i], layer);
  }
}
