/*
 * Draws a full-screen loading animation with a progress bar, and a separate looping spinner. The
 * loader changes the step counts under m_steps; Update, on the main thread, releases waiting steps
 * into m_done and moves the fill towards m_done / total, and WaitProgressFull watches that fill.
 * total, fill and scroll are atomics because both threads touch them outside the lock. Create must
 * succeed before g_pLoadingScreen is used. The animation clocks run in seconds while dt counts
 * sixtieths of a second.
 */
#include "game/ui/parts/loading_screen.h"

#include <algorithm>
#include <thread>

#include "engine/core/maths.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

CLoadingScreen* g_pLoadingScreen = nullptr;

namespace {

constexpr u32 kBootGroup = 0;
constexpr f32 kCycle = 1.6f;
constexpr f32 kQuarterPi = orgl::trig::kHalfPi / 2.0f;
constexpr f32 kThirdTurn = 2.094395160675049f;
constexpr f32 kFillEnd = 10.471975803375244f;  // five thirds of a turn: the last segment's start

// Frame, fill origin and bar width of the progress bar.
constexpr f32 kFrame[4] = {532, 954, 1388, 994};
// The fill starts 12 pixels in from the frame's left edge; at the full 832 pixels it ends at 1376,
// 12 short of the right edge.
constexpr f32 kFillX = 544, kFillY = 962;

void DrawSpriteAt(const SUiSpriteRecord* s, f32 l, f32 t, f32 r, f32 b, u32 layer, u8 alpha = 255) {
  if (s) g_Renderer2D.DrawSprite(*s, l, t, r, b, layer, alpha, nullptr, true);
}

}  // namespace

const SUiSpriteRecord* GetLoadingSprite(u32 n) {
  return g_UiResourceGroups[kBootGroup].GetSprite(kLoadingSheetId, n);
}

// ---- animation ----------------------------------------------------------------------------

bool CLoadingAnim::Init(orgl::IMemoryAllocator*) {
  rect[0] = rect[1] = 0.0f;
  rect[2] = 1920.0f;
  rect[3] = 1080.0f;
  return true;
}

void CLoadingAnim::Rewind() {
  time = 0.0f;
  tileStep = 0;
  dots = 0;
}

u32 CLoadingAnim::Update(f32 dt) {
  if (IsOpening() && IsAnimDone()) state = kOpen;
  if (IsClosing() && IsAnimDone()) state = kHidden;
  time += dt / 60.0f;
  if (time > kCycle) Rewind();
  // The threshold grows with the step, so the first move comes after 0.5 s and later ones 0.1 s
  // apart, at most one per update: step 3 becomes 4 once time passes 0.8.
  if (time > 0.5f + 0.1f * static_cast<f32>(tileStep)) tileStep = (tileStep + 1) % 12;
  if (time > 0.4f * static_cast<f32>(dots + 1)) dots = (dots + 1) % 4;
  return 0;
}

void CLoadingAnim::Draw(u32 layer) {
  const f32 ox = rect[0] + GetSlideX(slideKind), oy = rect[1] + GetSlideY(slideKind);
  DrawSpriteAt(GetLoadingSprite(12), ox + 792, oy + 942, ox + 1920, oy + 990, layer);

  // k counts tenths of a second. From 14 on no sweep is drawn, which leaves a pause at the end of
  // the cycle; before that, sprites 5 to 11 are run through twice.
  const i32 k = static_cast<i32>(time * 10.0f);
  if (k >= 0 && k < 14) {
    // Left and right greys of the sweep: it fades in over three steps and
    // out over the last three.
    static constexpr u8 kGreys[14][2] = {{0, 76},    {76, 165},  {165, 255}, {255, 255}, {255, 255},
                                         {255, 255}, {255, 255}, {255, 255}, {255, 255}, {255, 255},
                                         {255, 255}, {255, 165}, {165, 76},  {76, 0}};
    if (const SUiSpriteRecord* s = GetLoadingSprite(5 + static_cast<u32>(k % 7))) {
      const u8 l = kGreys[k][0], r = kGreys[k][1];
      const u8 left[4] = {l, l, l, l}, right[4] = {r, r, r, r};
      const u8* const colours[4] = {left, right, left, right};
      const f32 x = ox + 1014.0f + 60.0f * static_cast<f32>(k), y = oy + 696.0f;
      const f32 box[4] = {x, y, x + 360.0f, y + 240.0f};
      g_Renderer2D.DrawShadedSprite(*s, box, colours, layer);
    }
  }

  // A wave runs across the tiles.
  for (i32 i = 0; i < 6; ++i) {
    // Tile i shows sprites 1 to 4 during steps i + 1 to i + 4 and sprite 0 otherwise. At step 4
    // the tiles read 4, 3, 2, 1, 0, 0; from step 10 on all are back at 0.
    const i32 entry = tileStep >= i + 1 && tileStep <= i + 4 ? tileStep - i : 0;
    const f32 x = ox + 1494.0f + 96.0f * static_cast<f32>(i % 3), y = oy + (i < 3 ? 726.0f : 822.0f);
    DrawSpriteAt(GetLoadingSprite(static_cast<u32>(entry)), x, y, x + 96.0f, y + 96.0f, layer);
  }

  DrawSpriteAt(GetLoadingSprite(13), ox + 1458, oy + 924, ox + 1818, oy + 996, layer);
  for (i32 d = 0; d < dots; ++d) {
    const f32 x = ox + 1806.0f + 18.0f * static_cast<f32>(d);
    DrawSpriteAt(GetLoadingSprite(14), x, oy + 972, x + 24.0f, oy + 996, layer);
  }
}

// ---- loading screen ---------------------------------------------------------------------------

bool CLoadingScreen::Create(orgl::IMemoryAllocator* allocator) {
  g_pLoadingScreen = CMenuObject::Create<CLoadingScreen>(allocator);
  return g_pLoadingScreen != nullptr;
}

void CLoadingScreen::Destroy(orgl::IMemoryAllocator* allocator) {
  if (!g_pLoadingScreen) return;
  g_pLoadingScreen->ReleaseAnim(allocator);
  CMenuObject::Destroy(allocator, g_pLoadingScreen);
  g_pLoadingScreen = nullptr;
}

bool CLoadingScreen::Init(orgl::IMemoryAllocator* allocator) {
  Show();
  m_allocator = allocator;
  animation = CMenuObject::Create<CLoadingAnim>(allocator);
  if (!animation) return false;
  animation->Show();
  return true;
}

void CLoadingScreen::Term(orgl::IMemoryAllocator* allocator) { ReleaseAnim(allocator); }

// A null allocator falls back to the one Init was given. Clearing the pointer matters: Update,
// Draw, Begin and ShowAndReset test it before use.
void CLoadingScreen::ReleaseAnim(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator ? allocator : m_allocator, animation);
  animation = nullptr;
}

void CLoadingScreen::ShowAndReset() {
  if (animation) animation->Rewind();
  Show();
  {
    std::lock_guard<std::mutex> lock(m_steps);
    m_done = m_pending = 0;
    m_delay = 0.0f;
  }
  // A total of 0 hides the bar and counts as full, so waiting returns at once until ResetWithValue
  // sets a positive total.
  total.store(0, std::memory_order_release);
  fill.store(0.0f, std::memory_order_release);
  scroll.store(0.0f, std::memory_order_relaxed);
}

// Empties the visible fill but keeps total and the step counts, so Update fills the bar again:
// with 2 of 4 steps done it climbs back to 416 pixels.
void CLoadingScreen::Begin() {
  if (animation) animation->Rewind();
  Show();
  fill.store(0.0f, std::memory_order_release);
}

void CLoadingScreen::ResetWithValue(i32 n) {
  {
    std::lock_guard<std::mutex> lock(m_steps);
    m_done = m_pending = 0;
    m_delay = 0.0f;
  }
  total.store(n, std::memory_order_release);
  fill.store(0.0f, std::memory_order_release);
  scroll.store(0.0f, std::memory_order_relaxed);
}

void CLoadingScreen::SetSteps(i32 n) {
  std::lock_guard<std::mutex> lock(m_steps);
  m_pending = n;
  // The delay also precedes the first step: with dt 1, twenty updates run it down and the
  // twenty-first releases.
  m_delay = kStepDelay;
}

// Adds the pending steps without the cap at total that Update applies; SmoothProgress limits the
// ratio to 1, so the bar can't overrun.
void CLoadingScreen::FinishSteps() {
  std::lock_guard<std::mutex> lock(m_steps);
  m_done += m_pending;
  m_pending = 0;
}

i32 CLoadingScreen::GetDone() const {
  std::lock_guard<std::mutex> lock(m_steps);
  return m_done;
}

i32 CLoadingScreen::GetPending() const {
  std::lock_guard<std::mutex> lock(m_steps);
  return m_pending;
}

bool CLoadingScreen::IsProgressFull() const {
  return total.load(std::memory_order_acquire) < 1 || fill.load(std::memory_order_acquire) >= kBarWidth;
}

// Call it on the main thread only when the bar is already full or the game is quitting: Update
// moves the fill, and it can't run while that thread spins here.
void CLoadingScreen::WaitProgressFull() const {
  // The main loop fills the bar meanwhile; a quitting game no longer does.
  while (!IsProgressFull() && !UiIsQuitting()) std::this_thread::yield();
}

u32 CLoadingScreen::Update(f32 dt) {
  UiSetFrameSkipCountdown(2);
  if (animation) animation->Step(dt);
  i32 done;
  {
    std::lock_guard<std::mutex> lock(m_steps);
    if (m_pending > 0) {
      if (m_delay > 0.0f) {
        m_delay -= dt;
      } else {
        m_done = std::min(total.load(std::memory_order_acquire), m_done + 1);
        --m_pending;
        if (m_pending > 0) m_delay = kStepDelay;
      }
    }
    done = m_done;
  }
  f32 phase = scroll.load(std::memory_order_relaxed) - dt / 60.0f;
  if (phase < 0.0f) phase += 1.0f;
  scroll.store(phase, std::memory_order_relaxed);
  SmoothProgress(done);
  return 0;
}

// The fill falls at once but rises by a fifth of the gap per update, whatever dt is: from 0
// towards 416 it goes to 83.2, then 149.76. The 1-pixel minimum makes it land exactly on the
// target; without it the fill would creep ever more slowly and hold up IsProgressFull.
void CLoadingScreen::SmoothProgress(i32 done) {
  const i32 n = total.load(std::memory_order_acquire);
  if (n <= 0) return;
  const f32 target = std::min(static_cast<f32>(done) / static_cast<f32>(n), 1.0f) * kBarWidth;
  f32 f = fill.load(std::memory_order_relaxed);
  if (f > target)
    f = target;
  else
    f = std::min(f + std::max((target - f) / 5.0f, 1.0f), target);
  fill.store(f, std::memory_order_release);
}

void CLoadingScreen::Draw(u32 layer) {
  if (animation) animation->Render(layer);
  DrawProgress();
  g_TextPrinter.ResetStyle();
}

void CLoadingScreen::DrawProgress() {
  if (total.load(std::memory_order_acquire) < 1) return;
  if (const SUiSpriteRecord* frame = GetCommonSprite(229)) {
    const SUiSpriteRect& r = GetSpriteRect(*frame);
    const f32 u = r.x;
    const f32 tx[4] = {u, u + 24.0f, u + 32.0f, u + r.w};
    g_Renderer2D.DrawThreeSlice(*frame, kFrame[0], kFrame[1], kFrame[2], kFrame[3], tx, r.y,
                                static_cast<f32>(r.y + r.h), kProgressLayer, 255, nullptr, 1.0f, true);
  }
  const SUiSpriteRecord* bar = GetCommonSprite(230);
  const f32 f = fill.load(std::memory_order_acquire);
  if (!bar || f <= 0.0f) return;
  // The pattern scrolls by one sprite width a second.
  const SUiSpriteRect& r = GetSpriteRect(*bar);
  const f32 u = static_cast<f32>(r.x) + static_cast<f32>(r.w) * scroll.load(std::memory_order_relaxed);
  g_Renderer2D.DrawSpriteUV(*bar, kFillX, kFillY, kFillX + f, kFillY + static_cast<f32>(r.h), u, r.y, u + f,
                            static_cast<f32>(r.y + r.h), kProgressLayer, 255, nullptr, true);
}

// ---- busy spinner ---------------------------------------------------------------------------

CBusySpinner* CBusySpinner::Create(orgl::IMemoryAllocator* allocator) {
  return CMenuObject::Create<CBusySpinner>(allocator);
}

bool CBusySpinner::Init(orgl::IMemoryAllocator*) {
  time = 0.0f;
  return true;
}

// One turn of fill takes 0.3 s. The last segment starts at five thirds of a turn and needs one
// more turn, so filling ends just past 0.8 s. The fade holds full size for 0.2 s, then shrinks
// over 0.3 s: at 0.35 s size is 0.5.
u32 CBusySpinner::Update(f32 dt) {
  CMenuPart::Update(dt);
  time += dt / 60.0f;
  if (!fading) {
    angle = time / 0.3f * orgl::trig::kTwoPi;
    if (angle - kFillEnd > orgl::trig::kTwoPi) {
      time = 0.0f;
      fading = 1;
      size = 1.0f;
    }
  } else {
    size = time < 0.2f ? 1.0f : 1.0f - (time - 0.2f) / 0.3f;
    if (time > 0.5f) {
      time = 0.0f;
      angle = 0.0f;
      fading = 0;
    }
  }
  return 0;
}

void CBusySpinner::Draw(u32 layer) {
  const SUiSpriteRecord* s = GetLoadingSprite(15);
  const u8 alpha = GetAlpha();
  const u8 white[4] = {255, 255, 255, alpha};
  for (u32 i = 0; i < 6; ++i) {
    const f32 l = rect[0] + 42.0f * static_cast<f32>(i % 3), t = rect[1] + (i < 3 ? 0.0f : 42.0f);
    const f32 seg[4] = {l, t, l + 48.0f, t + 48.0f};
    if (!fading) {
      // Each segment trails the one before by a third of a turn and stops at a full circle. At
      // 0.15 s angle is pi: segment 0 is half filled, segment 1 a sixth, and segment 2 is negative
      // and skipped.
      const f32 a = std::min(angle - static_cast<f32>(i) * kThirdTurn, orgl::trig::kTwoPi);
      if (a > 0.0f)
        DrawSpriteSector(s, kQuarterPi, a + kQuarterPi, seg, layer, white, alpha);
    } else if (size > 0.0f) {
      const f32 k = std::min(size, 1.0f);
      // Shrinks the segment about its own centre while its alpha falls too: at k = 0.5 it is 24
      // pixels wide with alpha 127.
      const f32 cx = l + 24.0f, cy = t + 24.0f, h = 24.0f * k;
      DrawSpriteAt(s, cx - h, cy - h, cx + h, cy + h, layer, static_cast<u8>(k * 255.0f));
    }
  }
  g_TextPrinter.ResetStyle();
}
