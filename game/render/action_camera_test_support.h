#pragma once
// Cut-in services with no field event, no pose, effects or sounds, for
// tests that run action cameras: derive and override what is watched.
#include <memory>

#include "engine/core/memory.h"
#include "game/render/action_camera.h"

// A heap of its own for the cameras' light sets and parameter objects.
class CCutInTestHeap {
 public:
  CCutInTestHeap() : m_memory(new u8[kSize]) {
    m_ok = m_heap.Initialize(m_memory.get(), kSize, orgl::kHeapAlignLog2, orgl::kHeapClassShift,
                             orgl::kHeapClassCount);
  }
  orgl::CMemoryAllocator* Get() { return m_ok ? &m_heap : nullptr; }

 private:
  static constexpr u64 kSize = u64{1} << 16;
  std::unique_ptr<u8[]> m_memory;
  orgl::CMemoryAllocator m_heap;
  bool m_ok = false;
};

struct CNullActionCameraServices : IActionCameraServices {
  bool IsFieldEventActive() override { return false; }
  u32 GetFieldEventPlayerCount() override { return 2; }
  bool GetPose(const CCharacter*, S_CUT_IN_POSE*) override { return false; }
  bool UsesSecondActionTables(const CCharacter*) override { return false; }
  S_CUT_IN_EFFECT PlayEffect(u32) override { return {}; }
  bool IsEffectAlive(S_CUT_IN_EFFECT) override { return false; }
  void ReleaseEffect(S_CUT_IN_EFFECT) override {}
  void SetEffectPose(S_CUT_IN_EFFECT, const orgl::S_FLOAT_MATRIX44&) override {}
  void AttachEffectToView(S_CUT_IN_EFFECT, u32) override {}
  void PlaySe(u32) override {}
  void PlayCharacterSe(u32, const CCharacter*) override {}
  void SetCutInEffectLayers() override {}
  void SetDefaultEffectLayers() override {}
  void ClearCutInFlags(const CCharacter*) override {}
  const f32* GetEnvironmentBlock() override { return nullptr; }
  const CEnvTint* GetEnvTint() override { return nullptr; }
};
