#pragma once
// CHudLayout and CHudSupport: the battle HUD's layout and support objects,
// one of each per battle, made with the battle HUD into the battle main
// object (m_hudLayoutObject, m_hudSupportObject) and freed with it. The
// layout's busy word is set while one of its displays runs; in game mode 3
// it holds the battle clock, the event queue and the field AI's turn to a
// speaker. Main thread only.
#include "platform/types.h"

namespace orgl {
class IMemoryAllocator;
}

class CHudLayout {
 public:
  [[nodiscard]] bool IsBusy() const { return m_busy != 0; }
  void SetBusy(bool busy) { m_busy = busy ? 1u : 0u; }

 private:
  u32 m_busy = 0;
};

class CHudSupport {};

// Makes the object into *out; false when the heap has no room (*out stays
// null). *out must be empty.
[[nodiscard]] bool CreateHudLayout(orgl::IMemoryAllocator* heap, CHudLayout** out);
[[nodiscard]] bool CreateHudSupport(orgl::IMemoryAllocator* heap, CHudSupport** out);
// Frees *out and clears it; nothing when it is empty.
void DestroyHudLayout(orgl::IMemoryAllocator* heap, CHudLayout** out);
void DestroyHudSupport(orgl::IMemoryAllocator* heap, CHudSupport** out);

// The running battle's layout object; null outside a battle's HUD.
CHudLayout* GetHudLayout();
// Whether the running battle's layout object is busy (false without one).
bool IsHudLayoutBusy();
