#pragma once
// The engine's effect front: one per renderer that shows effects. Owns the
// particle memory effects allocate from, the draw context that builds and
// draws display-list frames, and a default camera every container attaches
// to; creates display lists and effect objects and wraps the calls a frame
// needs. It is also the runtime the effect channel drives.
#include <atomic>

#include "engine/core/effect_channel.h"
#include "engine/effect/effect_display_list.h"
#include "engine/effect/effect_instances.h"

namespace orgl {

class CDX11GPUParticleShaderManager;
class CEffectObject;
class IInputStream;
struct S_PARTICLE_NODE;

struct S_EFFECT_SYSTEM_PARAM {
  u32 particleMemorySize;  // bytes; 0 = no particle memory
  u8 gpuParticles;
};
// What the battle's effect manager and the war-map renderer create, and
// their display lists: {count, buckets, entries-per-frame record count}.
constexpr S_EFFECT_SYSTEM_PARAM kBattleEffectSystemParam = {0x1E00000, 1};
constexpr S_EFFECT_SYSTEM_PARAM kWarMapEffectSystemParam = {0x200000, 1};
constexpr u32 kBattleEffectListCount = 9, kBattleEffectListBuckets = 8192, kBattleEffectListFrames = 3;
constexpr u32 kWarMapEffectListCount = 8, kWarMapEffectListBuckets = 128, kWarMapEffectListFrames = 2;

// Elements that collide hold a slot of this engine-wide table.
class CEffectCollisionRegistry final : public CSafeResource {
 public:
  static constexpr u32 kSlots = 256;
  static constexpr u32 kNoSlot = 0xFFFFFFFF;
  // The slot already holding the element, else the first empty one, else kNoSlot.
  u32 RegisterElement(const void* element);
  void UnregisterElement(const void* element);
  void AddPending() { m_pending.fetch_add(1, std::memory_order_relaxed); }
  void RemovePending() { m_pending.fetch_sub(1, std::memory_order_relaxed); }
  u32 GetPending() const { return m_pending.load(std::memory_order_relaxed); }
  const void* GetElement(u32 slot) const { return slot < kSlots ? m_elements[slot] : nullptr; }
  void Destroy() override;

  // The engine-wide registry (made on first use from the allocator);
  // released when the last effect system goes.
  [[nodiscard]] static CEffectCollisionRegistry* Get(IMemoryAllocator* allocator);
  static CEffectCollisionRegistry* Peek();

 private:
  explicit CEffectCollisionRegistry(IMemoryAllocator* allocator) : m_allocator(allocator) {}
  ~CEffectCollisionRegistry() override = default;
  friend class CEffectSystem;

  IMemoryAllocator* m_allocator;
  const void* m_elements[kSlots] = {};
  std::atomic<u32> m_pending{0};
};

class CEffectSystem final : public IEffectRuntime {
 public:
  // Null without device or parameters, or when the draw context, the
  // particle memory or the noise cannot be set up. A null allocator means
  // the system's.
  [[nodiscard]] static CEffectSystem* Create(CDX11SynergisticGraphicsContext* device,
                                             const S_EFFECT_SYSTEM_PARAM* param, IMemoryAllocator* allocator);
  void Destroy() override;
  bool IsSafe() const override { return true; }

  // A vertex capacity of 0 means four per entry; null parameters {128, 0}.
  [[nodiscard]] CDX11EffectDisplayList* CreateDisplayList(u32 bucketCount, u32 entryCapacity, u32 frameCount,
                                                          IMemoryAllocator* allocator, u32 vertexCapacity,
                                                          const S_EFFECT_DISPLAY_LIST_PARAM* param);
  [[nodiscard]] CEffectObject* CreateEffectObject(const CEffectObject* source, IMemoryAllocator* allocator);
  [[nodiscard]] CEffectObject* LoadEffectObject(IInputStream* stream, CResource* drawResource,
                                                IMemoryAllocator* allocator);

  // The list, or null when it could not begin (a frame is open).
  CDX11EffectDisplayList* BeginFrame(u32 endCount, CDX11EffectDisplayList* list, const S_CAMERA& camera,
                                     const S_EFFECT_LIGHT_BLOCK* lights, const S_EFFECT_LIGHT_SET* lightSet);
  // Begins with end count 1 and makes the list the current one.
  [[nodiscard]] bool BeginCurrentFrame(CDX11EffectDisplayList* list, const S_CAMERA& camera,
                                       const S_EFFECT_LIGHT_BLOCK* lights, const S_EFFECT_LIGHT_SET* lightSet);
  CDX11EffectDisplayList* GetCurrentList() const { return m_currentList; }

  void Draw(CDX11EffectDisplayList* list, IEffectShader* shader, const S_EFFECT_LIGHT_SET* lightSet, u32 sampler,
            const S_CAMERA* camera);
  void DrawTranslucent(CDX11EffectDisplayList* list, IEffectShader* shader, const S_EFFECT_LIGHT_SET* lightSet,
                       u32 sampler, const S_CAMERA* camera);
  void DrawOpaque(CDX11EffectDisplayList* list, IEffectShader* shader, const S_EFFECT_LIGHT_SET* lightSet,
                  u32 sampler, const S_CAMERA* camera, u32 filter);
  u32 DispatchGPUParticles(CDX11EffectDisplayList* list, CDX11SynergisticGraphicsContext* device,
                           CDX11Buffer* const buffers[4], u32 baseIndex, u64 value);

  CEffectDrawContext* GetDrawContext() { return &m_drawContext; }
  CCamera* GetCamera() { return &m_camera; }
  S_PARTICLE_NODE* GetParticleMemory() const { return m_particleMemory; }
  // Made with GPU particles on and a graphics device; else null.
  CDX11GPUParticleShaderManager* GetGpuParticleManager() const { return m_gpuManager; }
  // Live effect systems of the process.
  static u32 GetLiveCount();

  // ---- IEffectRuntime (the effect channel)
  S_EFFECT_EMITTER* GetEmitters(CEffectContainer* effect, u32* count) override;
  u64 GetEffectWord(CEffectContainer* effect) override;
  u32 GetEffectFlags(CEffectContainer* effect) override;
  u16 PreUpdateParticleSystem(CParticleSystem* system, f32 step) override;
  void PushTimeStep(CEffectContainer* effect, f32 step) override;
  void NotifyEffectManager() override {}
  void ParticleSystemUpdate(CParticleSystem* system, f32 step) override;
  void GetOwnTimeStep(CParticleSystem* system, u32* count, f32* step) override;
  void RegisterParticleSystem(CParticleSystem* system, IEffectEngine* engine, u64 context) override;
  void RegisterEmitterItem(S_EFFECT_EMITTER* emitter, IEffectEngine* engine, u64 context) override;
  void RegisterEffect(CEffectDisplayList* list, CEffectContainer* effect) override;
  // Kind 3: an instanced effect set (EffectInstanceSet).
  void AddDisplayListObject(CEffectDisplayList* list, void* object) override;
  // Kind 4: an effect object, its step pushed first when positive.
  void AddDisplayListTimedObject(CEffectDisplayList* list, void* object, u64 word, f32 step) override;
  void AddDrawItem(CEffectDisplayList* list, void* item) override;
  void AddSortedDrawItem(CEffectDisplayList* list, void* item, f32 depth) override;
  // EndFrame with a draw context of its own.
  void FinishEffectDisplayList(CEffectDisplayList* list) override;

 private:
  explicit CEffectSystem(IMemoryAllocator* allocator) : m_allocator(allocator) {}
  ~CEffectSystem() override;
  void AttachContainers(CEffectObject* object);

  IMemoryAllocator* m_allocator;
  CDX11EffectDisplayList* m_currentList = nullptr;
  S_PARTICLE_NODE* m_particleMemory = nullptr;
  CEffectDrawContext m_drawContext;
  CCamera m_camera;
  CDX11GPUParticleShaderManager* m_gpuManager = nullptr;
  bool m_noiseAcquired = false;
  bool m_noiseBuffersAcquired = false;
};

}  // namespace orgl
