/*
 * Hands out temporary memory from one block per stack by moving a top pointer up and down, with
 * areas popped in reverse order of their pushes. Handles on a thread share that thread's stack and
 * are counted as its users; when the last one leaves, the block is freed. A stack needs an
 * allocator and then a successful Reserve or SetAllocator before Push can succeed.
 */
#include "engine/cloth/scratch_stack.h"

#include <cassert>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace orgl {

namespace {
constexpr S_ALLOCATION_INFO kScratchInfo = AllocInfo(kAllocTagCloth);
// Room at the end of each area for the pointer that Pop follows back.
constexpr u64 kLinkBytes = 8;

// The threads' shared stacks live to program exit: a handle may still be
// bound to the stack of a thread that has ended (a set made on a loader
// thread). A later thread with the same id takes that stack over.
struct SharedStacks {
  std::mutex mutex;
  // Stacks are held by pointer, so growth of the vector doesn't move them and addresses kept in
  // handles stay valid. The mutex covers this list, not the use of the stacks.
  std::vector<std::pair<std::thread::id, std::unique_ptr<ScratchStack>>> stacks;
};
SharedStacks& SharedStackRegistry() {
  static SharedStacks registry;
  return registry;
}
ScratchStack* FindSharedStack() {
  SharedStacks& registry = SharedStackRegistry();
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard lock(registry.mutex);
  for (auto& [id, stack] : registry.stacks)
    if (id == self) return stack.get();
  registry.stacks.emplace_back(self, std::make_unique<ScratchStack>());
  return registry.stacks.back().second.get();
}
}  // namespace

// Overwrites the block pointers, so an old block must be freed first. On failure both stay null,
// which makes Push return null.
bool ScratchStack::Allocate() {
  m_base = m_top = nullptr;
  if (!m_allocator || m_capacity == 0) return false;
  m_base = static_cast<u8*>(m_allocator->AllocAligned(m_capacity, 16, &kScratchInfo));
  m_top = m_base;
  return m_base != nullptr;
}

// Here n is the total size wanted, not an addition. Growing frees the old block without copying
// it, so no pushed area may be in use at that point.
bool ScratchStack::Reserve(u32 n) {
  if (!m_allocator) return false;
  if (m_base && m_capacity >= n) return true;
  if (m_base) {
    m_allocator->Free(m_base);
    m_capacity = n;
  } else {
    m_capacity = n > kScratchMinimumBlock ? n : kScratchMinimumBlock;
  }
  return Allocate();
}

bool ScratchStack::SetAllocator(IMemoryAllocator* allocator, u32 size) {
  if (allocator == m_allocator && (size == 0 || size == m_capacity)) return true;
  // Must come before m_allocator changes, so that the block goes back to the allocator it came
  // from.
  FreeMemory();
  if (size > 0) m_capacity = size;
  m_allocator = allocator;
  if (!allocator || m_capacity == 0) {
    m_capacity = 0;
    return false;
  }
  return Allocate();
}

void ScratchStack::FreeMemory() {
  if (m_base && m_allocator) m_allocator->Free(m_base);
  m_base = m_top = nullptr;
}

void ScratchStack::DropUser() {
  // fetch_sub returns the count before the subtraction, so 1 means this was the last user. The
  // capacity is kept, and the next allocator gets a block of the same size.
  if (m_users.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  FreeMemory();
  m_allocator = nullptr;
}

void* ScratchStack::Push(u64 n) {
  // Rounds area and link up to 16 bytes, which keeps each area aligned: n = 24 takes 32 bytes, n =
  // 25 takes 48.
  const u64 step = (n + kLinkBytes + 15) & ~u64{15};
  if (!m_base || step > static_cast<u64>(m_base + m_capacity - m_top)) return nullptr;
  u8* area = m_top;
  m_top += step;
  std::memcpy(m_top - kLinkBytes, &area, sizeof area);
  return area;
}

void ScratchStack::Pop([[maybe_unused]] void* area) {
  assert(m_top > m_base);
  u8* previous;
  // The link just below the top holds the start of the latest area, so no size is needed. The
  // argument serves only the assert.
  std::memcpy(&previous, m_top - kLinkBytes, sizeof previous);
  assert(previous == area);
  m_top = previous;
}

ScratchStack* GetSharedScratchStack() {
  // The locked search runs once per thread. Each call still adds a user, which the caller must
  // give back with DropUser.
  thread_local ScratchStack* const stack = FindSharedStack();
  stack->AddUser();
  return stack;
}

void ScratchStackHandle::Init() {
  allocator = nullptr;
  stack = GetSharedScratchStack();
  reservations = 0;
}

void ScratchStackHandle::SetAllocator(IMemoryAllocator* newAllocator) {
  allocator = newAllocator;
  // The first allocator given serves all handles on the stack; later ones are only remembered in
  // their handle.
  if (!stack->GetAllocator() && newAllocator) stack->SetAllocator(newAllocator, stack->GetCapacity());
}

bool ScratchStackHandle::Reserve(u32 n) {
  if (!stack->Reserve(n)) return false;
  ++reservations;
  return true;
}

void ScratchStackHandle::Unreserve() {
  if (reservations > 0) --reservations;
}

void ScratchStackHandle::Release() {
  if (stack) stack->DropUser();
  stack = nullptr;
}

void ScratchStackHandle::Bind(ScratchStack* target) {
  ScratchStack* old = stack;
  const bool shared = target == nullptr;
  if (shared) {
    target = GetSharedScratchStack();
    if (target == old) {
      // The lookup added a second user for a handle that already counts as one.
      target->DropUser();
      return;
    }
  } else {
    if (target == old) return;
    target->AddUser();
  }
  if (!target->GetAllocator()) {
    IMemoryAllocator* take = shared ? allocator : old->GetAllocator();
    target->SetAllocator(take, target->GetCapacity());
  }
  if (reservations > 0) (void)target->Reserve(old->GetCapacity());
  // Dropped last, because this may free the old block and clear the allocator read above.
  old->DropUser();
  stack = target;
}

}  // namespace orgl
