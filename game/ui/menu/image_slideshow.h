#pragma once
// CImageSlideshow: the one full-screen picture viewer. A page shows one
// picture of a set at a time (large, or a half-size preview) with zoom and
// pan by the sticks. Pictures (files 17616 + i) load on the background-read
// thread into three slots: the one on screen, the one loading and the one
// shown last, released only when its slot is reused.
//
// Threads: the job writes only the slot after the current one and sets its
// ready flag last (release); the main thread switches to a slot only once
// its flag is set (acquire) and never touches the loading slot otherwise.
// Reset makes the manager finish a queued job first. The job gets the set
// and index it loads as its argument.
#include <atomic>

#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/menu_object.h"

// Pictures of a set: 70 in set 0, 200 in set 1, none in others.
u32 GetPictureCount(u32 set);

class CImageSlideshow : public CMenuObject {
 public:
  static constexpr u32 kFirstPictureId = 17616;
  static constexpr f32 kRequestGap = 5.0f;  // frame units between load requests
  static constexpr u32 kSlots = 3;

  // Makes the global viewer (tag 45); null when the allocator refuses.
  [[nodiscard]] static CImageSlideshow* Create(orgl::IMemoryAllocator* allocator);
  static void Destroy(orgl::IMemoryAllocator* allocator);

  // Also what Term does.
  void Reset();
  void Term(orgl::IMemoryAllocator*) override { Reset(); }
  // 2 in the step the closing ends.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  using CMenuObject::Show;
  // Picture `index` of `set`; mode 0 large, 1 the half-size preview.
  void Show(u32 padIndex, u32 pictureSet, i32 pictureIndex, u32 viewMode);
  // On the background thread: the picture into the slot after the current one.
  void LoadSlot(u32 pictureSet, i32 pictureIndex);
  // The set and index travel in the argument (set in the high half): the
  // main thread may change its own while the job runs.
  static void LoadJob(u64 argument);

  // The slot the picture on screen comes from; whether it holds a ready one.
  bool HasPicture() const;

  u32 set = 0;
  i32 index = -1;
  u32 pad = 0;
  u32 mode = 0;
  f32 panX = 0.0f, panY = 0.0f;
  f32 zoom = 1.0f;
  u32 loadRequested = 0;
  std::atomic<i32> currentSlot{0};
  CUiResourceGroup slots[kSlots];
  std::atomic<u32> ready[kSlots] = {};
  f32 requestTimer = 0.0f;

 private:
  void UpdateZoom(f32 dt);
};

extern CImageSlideshow* g_pImageSlideshow;
