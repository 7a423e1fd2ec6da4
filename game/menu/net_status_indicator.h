#pragma once
// The small online status indicator of the state screens: a kind 0-8
// (0 hidden) and an animation timer. One exists at a time, while a flow
// state has created it; the online layer reaches it through
// g_pNetStatusIndicator (game/online/net_ui.h), which the composition root
// fills with an adapter over Get().
#include "engine/core/memory.h"
#include "game/online/net_ui.h"

class NetStatusIndicator final : public INetStatusIndicator {
 public:
  static constexpr u32 kKindCount = 9;
  static constexpr f32 kAnimationPeriod = 30.0f;

  // Allocated from `heap` (tag 45) and made the current indicator; null when
  // the heap has no room or one exists.
  [[nodiscard]] static NetStatusIndicator* Create(orgl::IMemoryAllocator* heap);
  // The current indicator; null while none exists.
  static NetStatusIndicator* Get();

  u32 GetKind() const override { return m_kind; }
  // Kinds of 9 or more are ignored; a change restarts the animation.
  void SetKind(u32 kind) override;
  // While shown, the timer advances by the step and wraps at 30.
  void Update(f32 step) override;
  void Draw() override;
  void Free() override;

  f32 GetAnimationTimer() const { return m_timer; }
  // The text colour of a kind (0 for none).
  static u32 GetKindColor(u32 kind);

  // How an indicator is drawn (kind, colour, animation timer); installed by
  // the UI framework, none until then.
  using Drawer = void (*)(u32 kind, u32 color, f32 timer);
  static void SetDrawer(Drawer drawer);

 private:
  explicit NetStatusIndicator(orgl::IMemoryAllocator* heap) : m_heap(heap) {}

  orgl::IMemoryAllocator* m_heap;
  u32 m_kind = 0;
  f32 m_timer = 0.0f;
};
