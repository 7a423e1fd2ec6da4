/*
 * Shows one picture at a time, loaded in the background while the previous one stays on screen.
 * Show records the wanted picture and view; Update, once open, queues LoadJob, which fills the
 * slot after the current one and raises its ready flag. A later Update makes that slot current,
 * and Draw places its first record by zoom and pan. The slots are used as a ring, so the main
 * thread and the job meet only at currentSlot and the ready flags.
 */
#include "game/ui/menu/image_slideshow.h"

#include <algorithm>

#include "engine/core/back_read.h"
#include "game/data/campaign_data.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/ui_services.h"

CImageSlideshow* g_pImageSlideshow = nullptr;

namespace {

constexpr u32 kSlideshowJobPriority = 64;
// Per frame unit at full deflection: 50 units take the pan from the middle to its limit.
constexpr f32 kStickRate = 0.02f;

// False without a manager, so Reset may use the pointer after this test.
bool SlideshowJobQueued() { return g_pBackReadMgr && g_pBackReadMgr->IsQueued(&CImageSlideshow::LoadJob); }

}  // namespace

u32 GetPictureCount(u32 set) { return CLibraryTable::GetEntryCount(set); }

CImageSlideshow* CImageSlideshow::Create(orgl::IMemoryAllocator* allocator) {
  g_pImageSlideshow = CMenuObject::Create<CImageSlideshow>(allocator);
  return g_pImageSlideshow;
}

void CImageSlideshow::Destroy(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, g_pImageSlideshow);
  // LoadJob tests this pointer and does nothing once it is null.
  g_pImageSlideshow = nullptr;
}

void CImageSlideshow::Reset() {
  // A job still in the queue could otherwise fill a slot while the loop below unloads it.
  if (SlideshowJobQueued()) g_pBackReadMgr->Flush();
  UiFlushGraphics();
  for (u32 i = 0; i < kSlots; ++i) {
    slots[i].Unload();
    ready[i].store(0, std::memory_order_relaxed);
  }
  Hide();
  set = 0;
  index = -1;
  loadRequested = 0;
  requestTimer = 0.0f;
}

void CImageSlideshow::Show(u32 padIndex, u32 pictureSet, i32 pictureIndex, u32 viewMode) {
  set = pictureSet;
  if (pictureIndex != index) loadRequested = 0;
  pad = padIndex;
  index = pictureIndex;
  mode = viewMode;
  if (mode == 0) {
    panX = panY = 0.0f;
    zoom = 1.0f;
  } else if (mode == 1) {
    panX = 0.8f;
    panY = 0.0f;
    zoom = 0.5f;
  }
  rect[0] = rect[1] = rect[2] = rect[3] = 0.0f;
  // A viewer that is already open changes picture and view in place; otherwise the slide starts
  // from the beginning.
  if (!IsOpen()) {
    slideKind = kSlideLeft;
    timer = 0.0f;
    Open();
  }
}

// Runs on the background thread. An index outside the set returns before any slot is touched, and
// a failed load leaves the flag at 0, so in both cases the picture on screen stays.
void CImageSlideshow::LoadSlot(u32 pictureSet, i32 pictureIndex) {
  if (pictureIndex < 0 || static_cast<u32>(pictureIndex) >= GetPictureCount(pictureSet)) return;
  const u32 target = static_cast<u32>(currentSlot.load(std::memory_order_acquire) + 1) % kSlots;
  // Lowered before the unload, so that the flag does not vouch for a slot that is being emptied.
  ready[target].store(0, std::memory_order_relaxed);
  CUiResourceGroup& g = slots[target];
  g.Unload();
  if (g.LoadOne(kFirstPictureId + static_cast<u32>(pictureIndex), 1) && g.Poll())
    ready[target].store(1, std::memory_order_release);
  else
    g.Unload();
}

// Unpacks what Update packed: set 1, index 5 travels as 0x100000005. An index of -1 survives the
// trip through u32 and is turned away by LoadSlot.
void CImageSlideshow::LoadJob(u64 argument) {
  if (g_pImageSlideshow)
    g_pImageSlideshow->LoadSlot(static_cast<u32>(argument >> 32), static_cast<i32>(static_cast<u32>(argument)));
}

bool CImageSlideshow::HasPicture() const {
  const u32 s = static_cast<u32>(currentSlot.load(std::memory_order_relaxed));
  return slots[s].GetRecordCount() > 0 && ready[s].load(std::memory_order_acquire);
}

u32 CImageSlideshow::Update(f32 dt) {
  // Stops counting once past the gap. It starts at 0 after a Reset, so the first request waits as
  // well.
  if (requestTimer <= kRequestGap) requestTimer += dt;
  if (IsOpening()) {
    if (IsAnimDone()) CMenuObject::Show();
    return 0;
  }
  if (IsOpen()) {
    UiFlushGraphics();
    const i32 current = currentSlot.load(std::memory_order_relaxed);
    const u32 next = static_cast<u32>(current + 1) % kSlots;
    if (ready[next].load(std::memory_order_acquire) && slots[next].GetRecordCount() > 0) {
      // Only the flag drops here; the old picture stays loaded until the ring returns to its slot.
      // A picture in slot 0 is unloaded by the third load after it, following slots 1 and 2.
      ready[current].store(0, std::memory_order_relaxed);
      currentSlot.store(static_cast<i32>(next), std::memory_order_release);
    }
    if (g_pBackReadMgr && !g_pBackReadMgr->IsBusy() && !loadRequested && requestTimer >= kRequestGap) {
      // Restarted before the job is accepted, so a refused request also waits a full gap.
      requestTimer = 0.0f;
      // A refused job (the manager full) is asked for again later.
      const u64 argument = u64{set} << 32 | static_cast<u32>(index);
      if (g_pBackReadMgr->AddJob(&LoadJob, &CBackReadMgr::ReleaseWhenDone, kSlideshowJobPriority, argument)) loadRequested = 1;
    }
    UpdateZoom(dt);
    return 0;
  }
  if (IsClosing()) {
    if (!IsAnimDone()) return 0;
    UiFlushGraphics();
    const u32 s = static_cast<u32>(currentSlot.load(std::memory_order_relaxed));
    slots[s].Unload();
    ready[s].store(0, std::memory_order_relaxed);
    Hide();
    return 2;
  }
  return 0;
}

// Only the large view reacts to the sticks. Pushing right lowers panX, which moves the picture
// left.
void CImageSlideshow::UpdateZoom(f32 dt) {
  if (mode != 0) return;
  const S_UI_PAD p = UiGetPad(pad);
  zoom = std::clamp(zoom + p.stick[3] * kStickRate * dt, 0.5f, 2.0f);
  panX = std::clamp(panX - p.stick[0] * kStickRate * dt, -1.0f, 1.0f);
  panY = std::clamp(panY + p.stick[1] * kStickRate * dt, -1.0f, 1.0f);
}

void CImageSlideshow::Draw(u32 layer) {
  if (IsClosing() || !HasPicture()) return;
  f32 base[4] = {rect[0], rect[1], rect[2], rect[3]};
  ApplySlide(base);
  const f32 w = zoom * 1804.0f, h = zoom * 1024.0f;
  // Pan is in halves of the drawn size around the screen centre (960, 540). At zoom 1 and no pan
  // the left edge is 960 - 902 = 58; the preview, 902 wide with panX 0.8, starts at 360.8 + 509 =
  // 869.8.
  const f32 left = w / 2.0f * panX + (960.0f - w / 2.0f) + base[0];
  const f32 top = h / 2.0f * panY + (540.0f - h / 2.0f) + base[1];
  const f32 r[4] = {left, top, left + w, top + h};
  const u32 s = static_cast<u32>(currentSlot.load(std::memory_order_relaxed));
  if (const SUiSpriteRecord* sprite = slots[s].GetRecord(0))
    g_Renderer2D.DrawSpriteInRect(*sprite, r, layer, GetAlpha(), nullptr, true);
}
