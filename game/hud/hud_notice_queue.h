#pragma once
// CHudNoticeQueue: item and goal notices at the left of the screen, queued
// and released one after another (item notices at least 15 frames apart, two
// at once; goal notices at least 90 frames apart, one at a time). Each
// notice shows for 180 frames between its slide in and out. Frames.
#include "game/hud/hud_common.h"
#include "game/ui/menu/menu_object.h"

// A notice that stays open for `duration` frames, then closes itself.
class CHudTimedNotice : public CMenuPart {
 public:
  static constexpr f32 kDuration = 180.0f;

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  u32 Update(f32 dt) override;
  void Draw(u32) override {}
  // The class's own part of Init and Term, and a hook at the start of every
  // Update.
  [[nodiscard]] virtual bool InitExtra() { return true; }
  virtual void TermExtra() {}
  virtual u32 StepHook() { return 0; }
  void Start();

  f32 remaining = 0.0f;
  f32 duration = kDuration;
};

class CHudItemNotice : public CHudTimedNotice {
 public:
  static constexpr u32 kNone = ~0u;
  // Items from here on have no icon or name: they take their time unseen.
  static constexpr u32 kDrawnItems = 130;
  static constexpr f32 kNameRoom = 249.0f;
  bool InitExtra() override;
  // Icon, name, count and grade stars at the slid rectangle.
  void Draw(u32 layer) override;
  u32 itemId = kNone;
  u32 count = 0;
};

class CHudGoalNotice : public CHudTimedNotice {
 public:
  static constexpr u32 kNone = ~0u;
  static constexpr u32 kRows = 32;
  static constexpr f32 kTitleRoom = 420.0f;
  // Title, progress gauge and level slots; nothing for a row of 32 or more
  // or without a goal.
  void Draw(u32 layer) override;
  // The level slots (left, top of each) for a level count; a count other
  // than 2 or 3 has only the last slot.
  static u32 SlotLayout(u32 levelCount, f32 out[3][2]);
  u32 goalRow = kNone;
  u32 goalIndex = kNone;
};

class CHudNoticeQueue : public CMenuPart {
 public:
  enum : u32 { kItem = 0, kGoal = 1, kEmpty = 2 };
  static constexpr u32 kCapacity = 16;
  static constexpr f32 kItemSpacing = 15.0f, kGoalSpacing = 90.0f;
  static constexpr u32 kSeGoal = 17;
  struct SEntry {
    u32 kind = kEmpty;
    u32 a = 0;
    u32 b = 0;
  };

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  // Ignored when the queue is full.
  void AddGoalNotice(u32 row, u32 goal);
  void AddItemNotice(u32 item, u32 count);

  CHudItemNotice* itemNotices[2] = {};
  CHudGoalNotice* goalNotice = nullptr;
  SEntry queue[kCapacity];
  u32 queueCount = 0;
  f32 itemCooldown = 0.0f;
  f32 goalCooldown = 0.0f;

 private:
  void Push(u32 kind, u32 a, u32 b);
  void RemoveAt(u32 i);
};
