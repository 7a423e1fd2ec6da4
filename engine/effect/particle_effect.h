#pragma once
// The particle effect (kind 1): one block holding the object and, behind
// it, its body, read whole from the effect record and used in place. The
// body holds four tables (emitters, free generators, elements, controllers)
// of self-relative record offsets; the effect loads and prepares them,
// routes commands, runs the two update phases, fades out and answers
// whether it is busy. `Load` and `Clone` check the whole body before the
// back pointer is written: a violation gives null.
#include "engine/effect/effect.h"
#include "engine/effect/particle_curve.h"

namespace orgl {

struct S_EFFECT_ELEMENT;
class IModelAttachment;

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
// Generator and controller records: a size word, then their own fields.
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
  CEffect* Clone(CEffectContainer* owner, IMemoryAllocator* allocator, S_PARTICLE_NODE* particleHeap) override;

  void Prewarm();
  void EmitCount(f32 count);
  // The two halves of Advance as the effect channel runs them.
  static void PhaseOneUpdate(u8* body, f32 step);
  static void PhaseTwoUpdate(u8* body, f32 step);
  static bool NeedsGpuPass(u8* body);

  // GPU frame handshake: with mode 0 and continuation 0, flip the buffer
  // index and advance the count (-3 to -2, -2 to -1, else the readback of
  // the new index) and the countdown. The readback slots stand in for the
  // device's readback buffers: the bound GPU pass writes them.
  void GpuFrameHandshake(u32 continuation, u32 mode);
  void WriteGpuReadback(u32 index, u32 count) { m_readback[index & 1] = count; }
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
  S_CURVE_SPAN BodySpan() const { return {m_body, m_body + BodySize()}; }

  u8* m_body = nullptr;
  i32 m_gpuCount = kGpuCountAfterReset;
  u32 m_readback[2] = {0, 0};
  u8 m_bufferIndex = 0;
  u8 m_gpuCountdown = 0;
};

// The loader the effect record reader hands kind-1 records to.
const IParticleEffectLoader& ParticleEffectLoader();

}  // namespace orgl
