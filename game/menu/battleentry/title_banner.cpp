/*
 * Owns the one title banner, slides it and chooses its picture. Open and Close each start an item
 * timer, Update changes the state when that timer expires, and GetSlideOffset turns the running
 * timer into the x offset that Draw hands to the picture. The picture is a part with its own fade,
 * stepped by the banner. Screens that don't hold the banner reach it through the hook that
 * CreateTitleBanner sets.
 */
#include "game/menu/battleentry/title_banner.h"

#include <cassert>

#include "game/menu/battleentry/war_entry_data.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_group.h"

CTitleBanner* g_pTitleBanner = nullptr;

u32 GetTitleImageId(u32 kind, i32 index) {
  // Tested before the index, because these kinds ignore it: kind 78 with index -1 still gives
  // 18308.
  if (kind < 100) return 18230 + kind;
  if (index < 0) return 0;
  const u32 i = static_cast<u32>(index);
  switch (kind) {
    case 100: return 17227 + i;
    case 101: return 17256 + i;
    case 102: return 17548 + i;
    case 103: return 17408 + i;
    default: return 0;
  }
}

void CTitleImagePart::DrawAt(f32 dx, u32 layer) {
  const u32 id = GetTitleImageId(kind, index);
  if (!id) return;
  const SUiSpriteRecord* picture = g_ImageBank.GetHeldOrSetSprite(id);
  if (!picture) return;
  const SUiSpriteRect& size = GetSpriteRect(*picture);
  const f32 r[4] = {rect[0] + dx, rect[1], rect[0] + dx + static_cast<f32>(size.w), rect[1] + static_cast<f32>(size.h)};
  g_Renderer2D.DrawSpriteInRect(*picture, r, layer, GetAlpha(), nullptr, true);
}

void CTitleBanner::Open() {
  state = kOpening;
  timer = 0.0f;
  image.Open();
  StartTransition(kSlideIn);
}

void CTitleBanner::Close() {
  // A repeated Close, or one while hidden, must not start the slide-out again.
  if (state != kOpening && state != kOpen) return;
  CMenuObject::Close();
  StartTransition(kSlideOut);
  // Without the slide only the picture's own fade shows the close.
  if (!animate) image.Close();
}

void CTitleBanner::StartTransition(u32 which) {
  // With animate clear no timer starts, so Update sees none expire and the state stays opening or
  // closing.
  if (animate) SetItemTimer(which, kSlideTime);
}

u32 CTitleBanner::Update(f32 dt) {
  if (state == kOpening && IsItemExpired(kSlideIn)) state = kOpen;
  // The picture closes after the slide has ended, so it stays visible all the way out.
  if (state == kClosing && IsItemExpired(kSlideOut)) {
    image.Close();
    state = kHidden;
  }
  image.Step(dt);
  return 0;
}

f32 CTitleBanner::GetSlideOffset() const {
  // Progress runs from 0 to 1, so halfway in the offset is -300 * (1 - 0.5) = -150.
  if (IsItemRunning(kSlideIn)) return kSlideReach * (1.0f - GetItemProgress(kSlideIn, kSlideTime, 0.0f, kSlideTime));
  if (IsItemRunning(kSlideOut)) return kSlideReach * GetItemProgress(kSlideOut, kSlideTime, 0.0f, kSlideTime);
  return 0.0f;
}

void CTitleBanner::Draw(u32 layer) {
  if (!image.IsHidden()) image.DrawAt(GetSlideOffset(), layer);
}

namespace {
// The hook carries the index unsigned; the cast turns 0xFFFFFFFF back into -1, which means no
// index.
void SetBannerTitle(u32 kind, u32 index) { SetTitleImage(g_pTitleBanner, kind, static_cast<i32>(index)); }
}  // namespace

bool CreateTitleBanner(orgl::IMemoryAllocator* allocator) {
  assert(!g_pTitleBanner && "one banner at a time");
  g_pTitleBanner = CMenuObject::New<CTitleBanner>(allocator);
  if (!g_pTitleBanner) return false;
  // Set before Init, so a failed Init leaves both the global and the hook in place until
  // DestroyTitleBanner clears them.
  g_BattleEntryState.setTitleImage = SetBannerTitle;
  return g_pTitleBanner->Init(allocator);
}

void DestroyTitleBanner(orgl::IMemoryAllocator* allocator) {
  // The comparison leaves a hook that something else has installed untouched.
  if (g_BattleEntryState.setTitleImage == SetBannerTitle) g_BattleEntryState.setTitleImage = nullptr;
  CMenuObject::Destroy(allocator, g_pTitleBanner);
  g_pTitleBanner = nullptr;
}

void SetTitleImage(CTitleBanner* banner, u32 kind, i32 index) {
  if (banner) banner->SetTitleImage(kind, index);
}
