#pragma once
// The particle effect (kind 1): one block holding the object and, behind
// it, its body, read whole from the effect record and used in place. The
// body holds four tables (emitters, free generators, elements, controllers)
// of self-relative record offsets; the effect loads and prepares them,
// routes commands, runs the two update phases, fades out and answers
// whether it is busy. `Load` and `Clone` check the whole body before the
// back pointer is written: a violation gives null.
#include <vector>

#include "engine/effect/effect.h"
#include "engine/effect/particle_curve.h"

namespace orgl {

struct S_EFFECT_ELEMENT;
struct S_EFFECT_SHAPE;
struct S_SPAWN_REQUEST;
class IModelAttachment;
class CDX11Buffer;
class CDX11GraphicsDevice;
class CDX11HLComputeShader;

// Body layout (offsets from the body start).
constexpr u32 kBodySize = 0;
constexpr u32 kBodyFlagWord = 4;
constexpr u32 kBodyCounts = 8;   // emitters, free generators, elements, controllers
constexpr u32 kBodyTables = 24;  // four i32, each relative to its own slot
constexpr u32 kBodyFading = 40;
constexpr u32 kBodyFadeMode = 42;
constexpr u32 kBodyFadeDuration = 44;
constexpr u32 kBodyFadeElapsed = 48;
constexpr u32 kBodyFadeLevel = 52;
constexpr u32 kBodyOwner = 56;
constexpr u32 kBodyPrewarmCount = 64;
constexpr u32 kBodyPrewarmStep = 68;
constexpr u32 kBodyMinSize = 72;
// Emitter records: a size word, then their own fields.
constexpr u32 kBodyRecordMinSize = 8;

enum EBodyTable : u32 { kTableEmitters = 0, kTableFreeGenerators = 1, kTableElements = 2, kTableControllers = 3 };

// Command groups (bits 8-15 of a command word).
constexpr u32 kCommandEffect = 0x80, kCommandEmitters = 0x91, kCommandFreeGenerators = 0x92,
              kCommandElements = 0x93, kCommandElementsB = 0x95, kCommandControllers = 0x94;

constexpr f32 kFadeDoneLevel = 1.1920929e-5f;
constexpr f32 kFadeBusyLevel = 0.0011920929f;

// GPU particle count states before the first readback.
constexpr i32 kGpuCountAfterReset = -3;

class CParticleEffect final : public CEffect {
 public:
  // Reads the record after its kind word: header, state block, body size N
  // and body bytes 4..N-1. Null on a short read, a body that fails the
  // check, an allocation failure or a failing element initialisation;
  // nothing stays allocated then.
  [[nodiscard]] static CParticleEffect* Load(IInputStream* stream, IMemoryAllocator* allocator,
                                             CEffectContainer* owner, S_PARTICLE_NODE* particleHeap);
  // The body check on its own (also used by the fuzz target).
  [[nodiscard]] static bool CheckBody(const u8* body, u64 size);

  // CEffect slots.
  void Reset() override;
  void SetMeshContainer(CEffectMeshContainer* meshContainer) override;
  void Destroy() override;
  void Advance(f32 step) override;  // phase 1 and phase 2
  u8* ChannelBody() override { return m_body; }
  // Every element's draw items through the register (the camera is the
  // display list's effect camera).
  void RegisterDraw(IEffectEngine* engine, CCamera* camera) override;
  void SetParameter(u32 word, const void* argument) override;
  void OnParameter4(f32 count) override { EmitCount(count); }
  void OnParameter5(u64 request) override;
  void BeginFadeOut() override;
  void SetFadeFactor(f32 level) override;
  bool IsBusy() override;
  bool IsDrawBusy() override;  // the GPU busy test
  u32 GetRemainingCount() override;
  void CountDrawItems(u32* used, u32* capacity) override;
  u32 GetGPUParticleCapacity() override { return CapacityOfKind(10); }
  u32 GetGPUParticleCapacityB() override { return CapacityOfKind(11); }
  // LatchGpuEmission0/1: the pending GPU spawn amounts of every GPU element
  // move to committed, and committed to the spawn amount.
  void OnStepsCommitted() override;
  void OnStepsTaken() override;
  // The GPU pass without commands: the frame handshake at pass 0, then
  // element operation 26 on every GPU element. `keepIndex` keeps the frame.
  bool UpdateStepDeferred(CDX11SynergisticGraphicsContext* context, f32 step, u32 keepIndex, u32 pass) override;
  // The recorded GPU pass: at pass 0 the handshake and the body shader over
  // the counter, then element operation 25 with the current body buffer
  // bound; pass 3 binds the counter too and copies it to the readback.
  bool UpdateStep(CDX11SynergisticGraphicsContext* context, f32 step, u32 keepIndex, u32 pass) override;
  // CountInstancesA/B: the particle capacities of the kind-10 (A) and
  // kind-11 (B) elements; 0 when not enabled.
  u32 GPUParticlePassA(CDX11SynergisticGraphicsContext* context, u64 enabled, u64 base, u32 extra) override;
  u32 GPUParticlePassB(CDX11SynergisticGraphicsContext* context, u64 enabled, u64 base, u32 extra) override;
  // The attribute dispatch of the kind-10 (slot 29) and kind-11 (slot 31)
  // elements over the current body buffer; `selection` points at an
  // S_GPU_ATTRIBUTE_SELECTION or is 0. Returns the particle count covered.
  u32 DispatchGPUParticles(CDX11SynergisticGraphicsContext* context, u64 selection, u32 baseIndex) override;
  u32 GPUParticlePassC(CDX11SynergisticGraphicsContext* context, u64 selection, u32 baseIndex) override;
  // Element operation 27 on every GPU element with an effect camera; true
  // when any answered true. OnGPUStep's value is the effect camera.
  bool PrepareDraw(CCamera* camera, u32 pass) override;
  void OnGPUStep(u64 camera) override;
  // The body buffer bound to compute slot 0 for reading, then element
  // operation 29 on each element of the kind with base + the counts before
  // it; 0 without a buffer.
  u32 DispatchGpuChildren(u32 kind, CDX11SynergisticGraphicsContext* context, CDX11Buffer* buffer, u32 baseIndex,
                          const void* selection);
  // SetGpuParticleResource: null drops every element's manager reference;
  // a manager goes to every GPU element and, with at least one, the body
  // buffers, readbacks and counter are made sure of on its device and the
  // shared body shader is held.
  void SetGPUParticleManager(CDX11GPUParticleShaderManager* manager) override;
  CEffect* Clone(CEffectContainer* owner, IMemoryAllocator* allocator, S_PARTICLE_NODE* particleHeap) override;

  void Prewarm();
  void EmitCount(f32 count);
  // The request goes to every free generator (`SpawnFromGenerator`).
  void SpawnFromFreeGenerators(const S_SPAWN_REQUEST* request);
  // The two halves of Advance as the effect channel runs them.
  static void PhaseOneUpdate(u8* body, f32 step);
  static void PhaseTwoUpdate(u8* body, f32 step);
  static bool NeedsGpuPass(u8* body);
  // True once after load, clone and Reset when the body has a prewarm
  // count: the channel's first phase 2 then runs the prewarm steps
  // (updating thread).
  [[nodiscard]] static bool TakePrewarm(u8* body);

  // GPU frame handshake: false without a first body buffer. With mode 0
  // and continuation 0, flip the buffer index and advance the count (-3 to
  // -2, -2 to -1, else the readback buffer of the new index) and the
  // countdown; with mode 0 copy the body into the current body buffer.
  [[nodiscard]] bool GpuFrameHandshake(u32 continuation, u32 mode);
  CDX11Buffer* GetBodyBuffer(u32 index) const { return m_bodyBuffers[index & 1]; }
  CDX11Buffer* GetReadbackBuffer(u32 index) const { return m_readbackBuffers[index & 1]; }
  CDX11Buffer* GetGpuCounter() const { return m_gpuCounter; }
  CDX11HLComputeShader* GetSharedGpuObject() const { return m_sharedGpuObject; }
  // Replaces a body buffer (one reference taken; null clears), as a device
  // loss or a tool would.
  void SetBodyBuffer(u32 index, CDX11Buffer* buffer);
  i32 GetGpuParticleCountState() const { return m_gpuCount; }
  u32 GetGpuParticleCount() const { return m_gpuCount < 0 ? 0 : static_cast<u32>(m_gpuCount); }
  void ArmGpuCountdown() { m_gpuCountdown = 3; }
  u8 GetGpuCountdown() const { return m_gpuCountdown; }
  u8 GetBufferIndex() const { return m_bufferIndex; }

  u8* Body() const { return m_body; }
  u32 BodySize() const;
  u32 Count(EBodyTable table) const;
  u8* Record(EBodyTable table, u32 index) const;
  S_EFFECT_ELEMENT* Element(u32 index) const;
  f32 FadeLevel() const;

  // The owner's attachment `index` as a matrix source; null for a negative
  // index or without an owner.
  static IModelAttachment* GetOwnerAttachment(const u8* body, i32 index);

 private:
  CParticleEffect(const CEffect& header, CEffectContainer* owner, IMemoryAllocator* allocator, u8* body);
  ~CParticleEffect() override;

  static bool BodyBusy(u8* body, bool askElements);
  static void FadeStep(u8* body, f32 step);
  static void PrepareBody(u8* body);
  [[nodiscard]] bool InitialiseElements(IMemoryAllocator* allocator, S_PARTICLE_NODE* particleHeap);
  [[nodiscard]] static CParticleEffect* Place(const CEffect& source, CEffectContainer* owner,
                                              IMemoryAllocator* allocator, u64 bodySize);
  u32 CapacityOfKind(u32 kind) const;
  u32 CountChildren(u32 kind) const;
  std::vector<S_EFFECT_SHAPE*> Shapes() const;
  void EnsureGpuBuffers(CDX11GraphicsDevice* device);
  void ReleaseGpuReferences();
  void AdvanceGpuFrame();
  void CopyBodyToGpu();
  S_CURVE_SPAN BodySpan() const { return {m_body, m_body + BodySize()}; }

  u8* m_body = nullptr;
  // The six GPU references (each released through its count).
  CDX11Buffer* m_bodyBuffers[2] = {nullptr, nullptr};
  CDX11Buffer* m_gpuCounter = nullptr;
  CDX11Buffer* m_readbackBuffers[2] = {nullptr, nullptr};
  CDX11HLComputeShader* m_sharedGpuObject = nullptr;
  i32 m_gpuCount = kGpuCountAfterReset;
  u8 m_bufferIndex = 0;
  u8 m_gpuCountdown = 0;
  bool m_prewarmDue = true;
};

// The loader the effect record reader hands kind-1 records to.
const IParticleEffectLoader& ParticleEffectLoader();

}  // namespace orgl
