#pragma once
// The effect manager's real frame target: the engine's effect system, the
// nine display lists the battle draws and the two effect channels. Each list
// is filled by one channel (even lists channel 0, odd ones channel 1): the
// engine's list keeps the current object's draw resource for the items that
// follow, so two threads registering into one list would mix textures. The
// worker's frame ends when both channels have built their lists, so neither
// the main pass nor the release of freed objects meets a registration.
#include "engine/effect/effect_system.h"
#include "engine/shader/scene_environment.h"
#include "game/effect/effect_controller.h"

inline constexpr u32 kEffectListBuckets = 8192;
inline constexpr u32 kEffectListFrames = 3;
inline constexpr u32 kEffectListSize[kEffectDisplayListCount] = {8192, 2048, 8192, 2048, 128, 128, 8192, 2048, 128};
inline constexpr u32 kEffectChannelRing = 1024;
inline constexpr u32 kEffectChannelPriority = 2;

class CEffectFrameTarget final : public IEffectFrameTarget {
 public:
  // Null without a device or allocator, or when the system, a list or a
  // channel cannot be made (what was made is released). The bindings say
  // which of the two cameras each list begins with.
  [[nodiscard]] static CEffectFrameTarget* Create(orgl::CDX11SynergisticGraphicsContext* device,
                                                  orgl::IMemoryAllocator* allocator,
                                                  const orgl::S_EFFECT_SYSTEM_PARAM& param,
                                                  const CEffectController* bindings);
  static void Destroy(CEffectFrameTarget* target);

  bool BeginList(u32 list) override;
  void PostUpdate(u32 channel, orgl::CEffectObject* object, f32 step) override;
  void EndList(u32 list) override;
  void FinishFrame() override;

  // Drops the nine lists and makes them again (between frames); false when
  // one cannot be made (then no list is left and every frame is skipped).
  [[nodiscard]] bool RecreateLists();
  // Until no list's current frame is being filled.
  void WaitForLists();

  // Camera 0 is the scene's, 1 the screen's; lists copy it when they begin.
  void SetCamera(u32 n, const orgl::S_CAMERA& camera) {
    if (n < 2) m_cameras[n] = camera;
  }
  orgl::CEffectSystem* System() const { return m_system; }
  orgl::CDX11EffectDisplayList* List(u32 n) const { return n < kEffectDisplayListCount ? m_lists[n] : nullptr; }
  orgl::CEffectChannel* Channel(u32 n) const { return n < 2 ? m_channels[n] : nullptr; }

 private:
  CEffectFrameTarget() = default;
  ~CEffectFrameTarget() override;
  [[nodiscard]] bool CreateLists();
  void ReleaseLists();

  orgl::IMemoryAllocator* m_allocator = nullptr;
  const CEffectController* m_bindings = nullptr;
  orgl::CEffectSystem* m_system = nullptr;
  orgl::CDX11EffectDisplayList* m_lists[kEffectDisplayListCount] = {};
  orgl::CEffectChannel* m_channels[2] = {};
  orgl::S_CAMERA m_cameras[2] = {};
  u32 m_open = kEffectDisplayListCount;  // the list between BeginList and EndList
  bool m_begun[kEffectDisplayListCount] = {};
  u32 m_frame[kEffectDisplayListCount] = {};
};
