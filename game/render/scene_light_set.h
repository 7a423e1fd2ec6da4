#pragma once
// The point lights an event scene hands on each frame: up to ten light
// descriptions, replaced as a whole. The scene's render callback appends
// them to the frame's local light list (CSceneView::AddLocalLights), which
// converts each one.
#include "game/render/scene_view.h"

class CSceneLightSet {
 public:
  static constexpr u32 kCapacity = 10;

  void Clear() {
    for (SLocalLightDescription& entry : m_entries) entry = {};
    m_count = 0;
  }
  // The first min(count, kCapacity) descriptions replace those held.
  void SetEntries(const SLocalLightDescription* entries, u32 count) {
    m_count = 0;
    if (!entries) return;
    for (; m_count < count && m_count < kCapacity; ++m_count) m_entries[m_count] = entries[m_count];
  }

  const SLocalLightDescription* GetEntries() const { return m_entries; }
  u32 GetCount() const { return m_count; }

 private:
  SLocalLightDescription m_entries[kCapacity] = {};
  u32 m_count = 0;
};
