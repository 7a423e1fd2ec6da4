#pragma once
// The effect display list: carries one frame of effect drawing from the
// thread that decides what is drawn to the render side. Draw items are
// bucket-sorted by a logarithmic depth key as they are registered, chained
// far to near and built into vertices when the frame closes, and drawn later
// from a ring of frame records. Each frame also keeps the effect objects
// whose GPU-updated elements replay their time steps on the render side.
//
// Frame states: 0 free, 1 being recorded, 2 recorded, 3 being drawn. The
// state word is the hand-over between the two sides; a side that finds the
// other's state spins with Sleep(0).
#include <atomic>

#include "engine/core/effect_channel.h"
#include "engine/effect/effect_camera.h"
#include "engine/effect/effect_draw_context.h"
#include "engine/effect/effect_shader.h"

namespace orgl {

class CDX11SynergisticGraphicsContext;
class CEffectObject;

// The logarithm of depth keys: x = m·2^e with m in [0.5, 1) gives 2m + e - 2
// (exact at powers of two, linear between); -128 for x <= 0.
f32 EffectDepthLog(f32 x);

// The depth buckets over caller-owned entries and heads. A full pool keeps
// the nearest items: a farther item is dropped, a nearer one replaces an
// entry of the farthest bucket. Not locked; the display list locks.
class CEffectDepthBuckets {
 public:
  void Init(S_EFFECT_DRAW_ENTRY* entries, u32 capacity, S_EFFECT_DRAW_ENTRY** heads, u32 bucketCount);
  // Empties every bucket; depthScale = 1 / L(far / near).
  void Reset(f32 depthScale);
  // k = L(depth)·scale + 1; false when k is outside [0, 1) (or not a
  // number) or the item was dropped.
  bool Insert(S_EFFECT_DRAW_ITEM* item, u64 userValue, f32 depth);
  // The same with the key given.
  bool InsertKey(S_EFFECT_DRAW_ITEM* item, u64 userValue, f32 k);
  // Links every bucket into one list, farthest bucket first, the latest
  // registered first within a bucket.
  S_EFFECT_DRAW_ENTRY* Chain();

  u32 GetUsed() const { return m_used; }
  u32 GetDropped() const { return m_dropped; }
  u32 GetHighest() const { return m_highest; }
  u32 GetCapacity() const { return m_capacity; }
  f32 GetDepthScale() const { return m_depthScale; }

 private:
  S_EFFECT_DRAW_ENTRY* m_entries = nullptr;
  S_EFFECT_DRAW_ENTRY** m_heads = nullptr;
  u32 m_capacity = 0;
  u32 m_bucketCount = 0;
  u32 m_highest = 0;
  u32 m_used = 0;
  u32 m_dropped = 0;
  f32 m_depthScale = 0.0f;
};

// What the effect channel holds a display list as.
class CEffectDisplayList : public CResource {};

struct S_EFFECT_DISPLAY_LIST_PARAM {
  u32 objectCapacity;  // effect objects kept per frame for the update pass
  u32 lightCapacity;   // light records per frame
};
constexpr u32 kEffectLightRecordSize = 144;

class CDX11EffectDisplayList final : public CEffectDisplayList {
 public:
  // Null when a count, the context or the allocator is missing, or memory
  // or the vertex stream cannot be had. A null parameter block means
  // {128 objects, 0 lights}.
  [[nodiscard]] static CDX11EffectDisplayList* Create(CDX11SynergisticGraphicsContext* device, u32 bucketCount,
                                                      u32 entryCapacity, u32 vertexCapacity, u32 frameCount,
                                                      IMemoryAllocator* allocator,
                                                      const S_EFFECT_DISPLAY_LIST_PARAM* param);
  void Destroy() override;

  // Opens the next frame of the ring for `endCount` EndFrame calls. False
  // while a frame is open (that frame is left as it is).
  [[nodiscard]] bool BeginFrame(u32 endCount, const S_CAMERA& camera, const S_EFFECT_LIGHT_BLOCK* lights,
                                const S_EFFECT_LIGHT_SET* lightSet);
  // The last of the frame's EndFrame calls builds it with the context.
  void EndFrame(CEffectDrawContext* context);

  // Registrations (any thread, while a frame is open).
  void RegisterDrawItem(S_EFFECT_DRAW_ITEM* item, f32 depth);
  // An item without a depth goes with the nearest (key 0).
  void RegisterUnsortedDrawItem(S_EFFECT_DRAW_ITEM* item);
  void RegisterLight(const void* record);
  // The object's draw items through the register and the list's camera,
  // then, for objects with GPU-updated elements, RegisterEffectObjectForUpdate.
  void RegisterEffectObject(CEffectObject* object);
  // Keeps the object (one reference) and commits its steps, when it has an
  // unfinished container and the frame has room.
  void RegisterEffectObjectForUpdate(CEffectObject* object);

  // Render side. Null shader: the context's default; null camera: the
  // frame's own.
  void Draw(CEffectDrawContext* context, IEffectShader* shader, const S_EFFECT_LIGHT_SET* lightSet, u32 sampler,
            const S_CAMERA* camera, bool opaque, bool translucent, u32 filter);
  // Replays the kept objects' steps and dispatches their GPU particles with
  // the four buffers bound as compute slots 0-3; the particle count.
  u32 DispatchGPUParticles(CDX11SynergisticGraphicsContext* context, CDX11Buffer* const buffers[4], u64 value,
                           u32 baseIndex);
  // Spins while the current frame is being recorded.
  void WaitForFrame();

  IEffectEngine* GetRegister() { return &m_register; }
  CEffectCamera* GetEffectCamera() { return &m_effectCamera; }
  void SetFrameBlend(bool on) { m_drawingBytes[1] = on ? 1 : 0; }

  // ---- what tests and the owner read
  u32 GetCurrentFrameIndex() const { return m_currentFrame.load(std::memory_order_acquire); }
  u32 GetFrameState(u32 frame) const;
  u32 GetOpenCount() const { return m_openCount; }
  const CEffectDepthBuckets& GetBuckets() const { return m_buckets; }
  u32 GetPeakEntries() const { return m_peakEntries; }
  u32 GetPeakVertices() const { return m_peakVertices; }
  u32 GetKeptObjectCount(u32 frame) const;
  u32 GetLightCount() const { return m_lightCount; }
  const u8* GetLightRecord(u32 i) const { return i < m_lightCount ? m_lights + u64{i} * kEffectLightRecordSize : nullptr; }
  const S_EFFECT_FRAME* GetFrame(u32 frame) const;
  // The chain the last EndFrame built.
  const S_EFFECT_DRAW_ENTRY* GetLastChain() const { return m_lastChain; }

 private:
  struct S_LIST_FRAME;
  class CEffectRegister final : public IEffectEngine {
   public:
    explicit CEffectRegister(CDX11EffectDisplayList* list) : m_list(list) {}
    void RegisterDrawItem(void* item) override;
    void RegisterSortedDrawItem(void* item, f32 depth) override;
    void RegisterLight(const void* record) override;

   private:
    CDX11EffectDisplayList* m_list;
  };

  CDX11EffectDisplayList();
  ~CDX11EffectDisplayList() override;
  S_LIST_FRAME& Current() const;
  void RegisterKey(S_EFFECT_DRAW_ITEM* item, f32 depth, bool sorted);
  void ReleaseKeptObjects(u32 frame);
  void UpdatePass(CDX11SynergisticGraphicsContext* context, u32 frame);
  void PreparePass(CEffectCamera* camera, u32 frame);
  void KeepObject(CEffectObject* object);

  CEffectRegister m_register{this};
  IMemoryAllocator* m_allocator = nullptr;
  CDX11SynergisticGraphicsContext* m_device = nullptr;
  u32 m_entryCapacity = 0;
  u32 m_peakEntries = 0;
  u32 m_peakVertices = 0;
  u32 m_viewWords[2] = {0, 255};
  u32 m_frameCount = 0;
  std::atomic<u32> m_currentFrame{0};
  S_LIST_FRAME* m_frames = nullptr;
  u32 m_blendTables[2][kEffectBlendKinds] = {};
  CEffectDepthBuckets m_buckets;
  u32 m_openCount = 0;
  // The texture list of the object registering (its draw resource's).
  const S_EFFECT_TEXTURE_LIST* m_currentTextures = nullptr;
  CEffectCamera m_effectCamera;
  plat::CRITICAL_SECTION m_lock;
  u8 m_drawingBytes[2] = {1, 0};
  std::atomic<bool> m_updatePending{false};
  u32 m_objectCapacity = 0;
  u32* m_objectCounts = nullptr;
  CEffectObject*** m_objectArrays = nullptr;
  u32 m_lightCapacity = 0;
  u32 m_lightCount = 0;
  u8* m_lights = nullptr;
  const S_EFFECT_DRAW_ENTRY* m_lastChain = nullptr;
};

}  // namespace orgl
