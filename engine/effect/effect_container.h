#pragma once
// An effect container: the effects that share one placement and timeline
// inside an effect object, with its twelve attachment points. It forwards
// every per-effect request to its effects and is itself an attachment point.
#include <atomic>

#include "engine/core/effect_channel.h"
#include "engine/core/maths.h"
#include "engine/effect/effect.h"
#include "engine/scene/model_attachment.h"

namespace orgl {

// Container flags.
constexpr u32 kContainerActive = 1;
constexpr u32 kContainerStarted = 2;

constexpr u32 kContainerAttachmentCount = 12;
constexpr u32 kContainerParameterCount = 12;

// Visibility as the game sets it.
constexpr u8 kContainerShown = 3;
constexpr u8 kContainerHidden = 0;

// Request records posted through SetParameter (value: pointer to a pointer
// to the record).
struct S_EFFECT_INDEXED_REQUEST {
  u64 a;
  u64 b;
};
struct S_EFFECT_DETACH_REQUEST {
  u32 zero;
  u64 value;
};
struct S_EFFECT_RESET_REQUEST {
  u64 a, b, c;
  u32 d;
  u64 e, f;
  u8 g, h;
};

class alignas(16) CEffectContainer : public IModelAttachment {
 public:
  CEffectContainer();
  ~CEffectContainer() override;

  // Attachment point i: the local matrix, times the parent's point
  // i + index offset when attached.
  S_FLOAT_MATRIX44* GetAttachMatrix(u32 index, S_FLOAT_MATRIX44* out) const override;
  S_FLOAT_MATRIX44* GetAttachMatrix2(u32 index, S_FLOAT_MATRIX44* out) const override;
  S_FLOAT_MATRIX44* MultiplyByAttachMatrix(u32 index, S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* in) const override;
  S_FLOAT_MATRIX44* GetBoneWorldMatrix(u32 index, S_FLOAT_MATRIX44* out) const override;
  // The local matrix when unattached, else null.
  const S_FLOAT_MATRIX44* GetMatrixPointer(u32 index) const override;

  // One container record of an effect data file. On failure the container
  // holds exactly the effects read so far (Release frees them).
  [[nodiscard]] bool ReadFromStream(IInputStream* stream, IMemoryAllocator* allocator, S_PARTICLE_NODE* particleHeap);
  [[nodiscard]] bool CloneFrom(const CEffectContainer& source, IMemoryAllocator* allocator,
                               S_PARTICLE_NODE* particleHeap);
  // Destroys every effect and frees the array.
  void Release();

  void SetActive(bool active);
  // Every effect in one call, on the calling thread.
  void Advance(f32 step);
  // The effect channel's split of Advance: the channel steps the container's
  // start gate (its one emitter record, whose particle systems are the
  // particle bodies: phase 1 here, phase 2 on the channel's worker), then
  // TakeChannelStep keeps the stepped time and advances the effects that
  // have no body. Both on the updating thread.
  [[nodiscard]] S_EFFECT_EMITTER* GetChannelEmitter();
  void TakeChannelStep(f32 step);
  // The record as the channel left it.
  const S_EFFECT_EMITTER& ChannelEmitter() const { return m_channelEmitter; }
  void Reset();
  bool IsFinished() const;
  bool IsFinishedForDraw() const;
  void OnStepsCommitted();
  void OnStepsTaken();

  // Fan-outs to every effect in order.
  void NotifyEffects();
  void SetMeshContainer(CEffectMeshContainer* meshContainer);
  void FadeOutEffects();
  void SetEffectsFadeFactor(f32 factor);
  void SetGPUParticleManager(CDX11GPUParticleShaderManager* manager);
  // Only once started and while visibility bit 0 is set.
  void RegisterDraw(IEffectEngine* engine, CCamera* camera);
  // Without those tests (instanced effect groups).
  void RegisterDrawAlways(IEffectEngine* engine, CCamera* camera);
  bool PrepareDraw(CCamera* camera, u32 pass);
  bool UpdateStep(CDX11SynergisticGraphicsContext* context, f32 step, u32 stepIndex, u32 pass);
  u32 DispatchGPUParticles(CDX11SynergisticGraphicsContext* context, u64 value, u32 runningIndex);

  // Parameter `index` (0-11) as a float to every effect.
  void SetParameter(u32 index, f32 value);
  void PostIndexedRequest(u32 effectIndex, u8 argument, u64 a, const u64* b);
  void PostDetachRequest(u64 value);
  void PostResetRequest(u64 a, u64 b, u64 c, u32 d, u64 e, u64 f, u8 g, u8 h);

  bool UsesCollision() const;
  bool HasGPUElements() const;

  CEffect* GetEffect(u32 index) const { return index < m_effectCount ? m_effects[index] : nullptr; }
  u32 GetEffectCount() const { return m_effectCount; }
  IModelAttachment* GetAttachment(u32 index) const {
    return index < kContainerAttachmentCount ? m_attachments[index] : nullptr;
  }
  void SetAttachment(u32 index, IModelAttachment* attachment) {
    if (index < kContainerAttachmentCount) m_attachments[index] = attachment;
  }
  void SetParent(IModelAttachment* parent, u32 indexOffset) {
    m_parent = parent;
    m_indexOffset = indexOffset;
  }
  S_FLOAT_MATRIX44& LocalMatrix() { return m_local; }
  f32 GetElapsed() const { return m_elapsed; }
  f32 GetStartTime() const { return m_startTime; }
  f32 GetLength() const { return m_length; }
  u32 GetFlags() const { return m_flags; }
  bool IsStarted() const { return (m_flags & kContainerStarted) != 0; }
  u32 GetTextureOffset() const { return m_textureOffset; }
  u8 GetVisibility() const { return m_visibility.load(std::memory_order_relaxed); }
  void SetVisibility(u8 visibility) { m_visibility.store(visibility, std::memory_order_relaxed); }
  u8 GetVisibilityAtCommit() const { return m_visibilityAtCommit.load(std::memory_order_relaxed); }
  u8 GetVisibilityAtTake() const { return m_visibilityAtTake.load(std::memory_order_relaxed); }

 private:
  CEffectContainer(const CEffectContainer&) = delete;
  CEffectContainer& operator=(const CEffectContainer&) = delete;

  // W(index).
  void WorldMatrix(u32 index, S_FLOAT_MATRIX44* out) const;
  void PostToAll(u32 id, const void* record);
  [[nodiscard]] bool AllocateEffects(u32 count);
  void AddEffect(CEffect* effect);

  IModelAttachment* m_parent = nullptr;
  IMemoryAllocator* m_allocator = nullptr;
  u32 m_indexOffset = 0;
  f32 m_elapsed = 0.0f;
  f32 m_startTime = 0.0f;
  f32 m_length = -1.0f;
  u32 m_flags = kContainerActive;
  S_FLOAT_MATRIX44 m_local = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  u32 m_textureOffset = 0;
  // The particle bodies follow the effects in m_effects' block.
  CParticleSystem** m_channelSystems = nullptr;
  S_EFFECT_EMITTER m_channelEmitter = {};
  // Handed from the game side to the commit and on to the take, which may
  // run on other threads.
  std::atomic<u8> m_visibility{kContainerShown};
  std::atomic<u8> m_visibilityAtCommit{0};
  std::atomic<u8> m_visibilityAtTake{0};
  CEffect** m_effects = nullptr;
  u32 m_effectCount = 0;
  IModelAttachment* m_attachments[kContainerAttachmentCount] = {};
};

}  // namespace orgl
