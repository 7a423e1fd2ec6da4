/*
 * Keeps one status indicator alive at a time, placed in a caller's heap and reached through a
 * file-wide pointer. Create refuses a second until Free clears that pointer, and the drawer is
 * stored apart, so it outlasts any indicator.
 */
#include "game/menu/net_status_indicator.h"

#include <new>

namespace {

constexpr u32 kKindColors[NetStatusIndicator::kKindCount] = {7, 13, 13, 13, 7, 7, 15, 15, 9};
NetStatusIndicator::Drawer g_drawer = nullptr;
NetStatusIndicator* g_currentNetStatusIndicator = nullptr;

}  // namespace

NetStatusIndicator* NetStatusIndicator::Create(orgl::IMemoryAllocator* heap) {
  if (g_currentNetStatusIndicator || !heap) return nullptr;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  void* memory = heap->Alloc(sizeof(NetStatusIndicator), &info);
  if (!memory) return nullptr;
  auto* indicator = new (memory) NetStatusIndicator(heap);
  g_currentNetStatusIndicator = indicator;
  return indicator;
}

NetStatusIndicator* NetStatusIndicator::Get() { return g_currentNetStatusIndicator; }

void NetStatusIndicator::SetKind(u32 kind) {
  if (kind >= kKindCount) return;
  if (kind != m_kind) m_timer = 0.0f;
  m_kind = kind;
}

void NetStatusIndicator::Update(f32 step) {
  if (m_kind == 0) return;
  // Subtracting in a loop keeps the remainder even for a step longer than the period: 20 + 45 = 65
  // wraps to 5.
  m_timer += step;
  while (m_timer >= kAnimationPeriod) m_timer -= kAnimationPeriod;
}

void NetStatusIndicator::Draw() {
  if (m_kind == 0 || !g_drawer) return;
  g_drawer(m_kind, GetKindColor(m_kind), m_timer);
}

void NetStatusIndicator::Free() {
  if (g_currentNetStatusIndicator == this) g_currentNetStatusIndicator = nullptr;
  // The heap pointer is copied out first because members can't be read once the destructor has
  // run.
  orgl::IMemoryAllocator* heap = m_heap;
  this->~NetStatusIndicator();
  heap->Free(this);
}

u32 NetStatusIndicator::GetKindColor(u32 kind) { return kind < kKindCount ? kKindColors[kind] : 0; }

void NetStatusIndicator::SetDrawer(Drawer drawer) { g_drawer = drawer; }
