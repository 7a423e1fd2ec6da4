#include "game/hud/hud_notice_queue.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "game/ui/ui_services.h"

namespace {
constexpr f32 kItemRects[2][4] = {{90, 564, 480, 624}, {90, 618, 480, 678}};
constexpr f32 kGoalRect[4] = {102, 288, 624, 678};
}  // namespace

bool CHudTimedNotice::Init(orgl::IMemoryAllocator*) {
  duration = kDuration;
  slideKind = kSlideLeft;
  remaining = 0.0f;
  return InitExtra();
}

void CHudTimedNotice::Term(orgl::IMemoryAllocator*) { TermExtra(); }

void CHudTimedNotice::Start() {
  remaining = duration;
  Open();
}

u32 CHudTimedNotice::Update(f32 dt) {
  StepHook();
  if (state == kOpening && IsAnimDone()) {
    state = kOpen;
  } else if (state == kOpen) {
    remaining = std::max(remaining - dt, 0.0f);
    if (remaining <= 0.0f) Close();
  } else if (state == kClosing && IsAnimDone()) {
    state = kHidden;
  }
  return 0;
}

bool CHudItemNotice::InitExtra() {
  itemId = kNone;
  count = 0;
  return true;
}

bool CHudNoticeQueue::Init(orgl::IMemoryAllocator* allocator) {
  for (u32 i = 0; i < 2; ++i) {
    itemNotices[i] = CMenuObject::Create<CHudItemNotice>(allocator);
    if (!itemNotices[i]) return false;
    std::memcpy(itemNotices[i]->rect, kItemRects[i], sizeof(kItemRects[i]));
  }
  goalNotice = CMenuObject::Create<CHudGoalNotice>(allocator);
  if (!goalNotice) return false;
  std::memcpy(goalNotice->rect, kGoalRect, sizeof(kGoalRect));
  itemCooldown = goalCooldown = 0.0f;
  slideKind = kSlideLeft;
  timer = 0.0f;
  return true;
}

void CHudNoticeQueue::Term(orgl::IMemoryAllocator* allocator) {
  for (CHudItemNotice*& n : itemNotices) {
    CMenuObject::Destroy(allocator, n);
    n = nullptr;
  }
  CMenuObject::Destroy(allocator, goalNotice);
  goalNotice = nullptr;
}

void CHudNoticeQueue::Push(u32 kind, u32 a, u32 b) {
  if (queueCount >= kCapacity) return;
  queue[queueCount++] = {kind, a, b};
}

void CHudNoticeQueue::AddGoalNotice(u32 row, u32 goal) { Push(kGoal, row, goal); }
void CHudNoticeQueue::AddItemNotice(u32 item, u32 count) { Push(kItem, item, count); }

void CHudNoticeQueue::RemoveAt(u32 i) {
  assert(i < queueCount);
  std::copy(queue + i + 1, queue + queueCount, queue + i);
  queue[--queueCount] = SEntry{};
}

u32 CHudNoticeQueue::Update(f32 dt) {
  for (CHudItemNotice* n : itemNotices)
    if (n) n->Step(dt);
  if (goalNotice) goalNotice->Step(dt);
  if (state == kOpening && IsAnimDone()) {
    state = kOpen;
  } else if (state == kClosing && IsAnimDone()) {
    state = kHidden;
  } else if (state == kOpen) {
    // After a removal the entry that moved up waits for the next frame.
    for (u32 i = 0; i < queueCount; ++i) {
      const SEntry e = queue[i];
      if (e.kind == kItem && itemCooldown <= 0.0f) {
        CHudItemNotice* free = nullptr;
        for (CHudItemNotice* n : itemNotices)
          if (n && n->IsHidden()) {
            free = n;
            break;
          }
        if (!free) continue;
        free->itemId = e.a;
        free->count = e.b;
        free->Start();
        RemoveAt(i);
        itemCooldown = kItemSpacing;
      } else if (e.kind == kGoal && goalCooldown <= 0.0f && goalNotice && goalNotice->IsHidden()) {
        goalNotice->goalRow = e.a;
        goalNotice->goalIndex = e.b;
        goalNotice->Start();
        UiPlaySe(kSeGoal);
        RemoveAt(i);
        goalCooldown = kGoalSpacing;
      }
    }
  }
  itemCooldown = std::max(itemCooldown - dt, 0.0f);
  goalCooldown = std::max(goalCooldown - dt, 0.0f);
  return 0;
}

void CHudNoticeQueue::Draw(u32 layer) {
  for (CHudItemNotice* n : itemNotices)
    if (n) n->DrawIfVisible(layer);
  if (goalNotice) goalNotice->DrawIfVisible(layer);
}
