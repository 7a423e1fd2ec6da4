#pragma once
// The effect base class every effect of a container derives from, the typed
// parameter record effects receive values through, and the framing of the
// effect data file ("XF1G"): the header test and the effect-record reader,
// which hands particle effects (kind 1) to the registered loader.
#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "engine/effect/particle_memory.h"
#include "platform/types.h"

namespace orgl {

class CEffectContainer;
class CEffectMeshContainer;
class CDX11GPUParticleShaderManager;
class CDX11SynergisticGraphicsContext;
class CCamera;
class IEffectEngine;
struct S_EFFECT_ELEMENT;

constexpr u32 kEffectKindParticle = 1;

// Effect flags.
constexpr u32 kEffectActive = 1;
constexpr u32 kEffectClearedByReset = 2;

// A typed parameter value; a provider, when set, writes the value itself.
struct S_EFFECT_PARAM;
using EffectParamProvider = void (*)(S_EFFECT_PARAM* param, void* destination);
struct S_EFFECT_PARAM {
  u32 name;
  u16 valueSize;  // the size a reader asks a provider for
  u16 valueType;  // 0: the value word holds an integer; else an f32
  u64 value;      // inline integer or f32, or a pointer to a vector or matrix
  EffectParamProvider provider;
};

// A float record as the runtime posts it.
S_EFFECT_PARAM MakeFloatParam(u32 name, f32 value);

// The readers; each converts the record's value to its type.
u8 GetParamU8(S_EFFECT_PARAM* param, u8* out);
u16 GetParamU16(S_EFFECT_PARAM* param, u16* out);
u32 GetParamU32(S_EFFECT_PARAM* param, u32* out);
f32 GetParamFloat(S_EFFECT_PARAM* param, f32* out);
u32 GetParamWord(S_EFFECT_PARAM* param, u32* out);
void GetParamMatrix(S_EFFECT_PARAM* param, void* out64);
void GetParamVector(S_EFFECT_PARAM* param, void* out16);
u8 GetParamColorByte(S_EFFECT_PARAM* param, u8* out);

// Parameter ids the runtime posts (Parts of the container).
constexpr u32 kEffectParamFloat = 0xFFFF9106;
constexpr u32 kEffectParamResetRequest = 0xFFFF910B;
constexpr u32 kEffectParamDetachRequest = 0xFFFF950A;
constexpr u32 kEffectParamIndexedRequest = 0x9308;

class CEffect {
 public:
  CEffect(u32 kind, CEffectContainer* owner);

  // Slots in the order every effect fills them.
  [[nodiscard]] virtual bool ReadFromStream(IInputStream* stream, IMemoryAllocator* allocator, S_PARTICLE_NODE* particleHeap);
  virtual const u8* ReadFromMemory(const u8* record, IMemoryAllocator* allocator);
  virtual ~CEffect() = default;
  virtual void Reset();
  virtual void Notify() {}
  virtual void SetMeshContainer(CEffectMeshContainer* meshContainer) = 0;
  // Runs the destructor and frees the effect through its allocator.
  virtual void Destroy() {}
  virtual void Advance(f32 /*step*/) {}
  // The particle body the effect channel updates in two phases; null for an
  // effect the container advances itself.
  virtual u8* ChannelBody() { return nullptr; }
  virtual void RegisterDraw(IEffectEngine* /*engine*/, CCamera* /*camera*/) {}
  virtual void CountDrawItems(u32* /*a*/, u32* /*b*/) {}
  virtual void SetParameter(u32 id, const void* value);
  virtual void OnParameter2(u64 /*value*/) {}
  virtual void OnParameter3(u64 /*value*/) {}
  virtual void OnParameter4(f32 /*value*/) {}
  virtual void OnParameter5(u64 /*value*/) {}
  virtual void OnParameter6(u64 /*value*/) {}
  virtual void BeginFadeOut() {}
  virtual void SetFadeFactor(f32 /*factor*/) {}
  virtual bool IsBusy() = 0;
  virtual bool IsDrawBusy() = 0;
  virtual u32 GetRemainingCount() { return 0; }
  virtual void OnStepsCommitted() {}
  virtual void OnStepsTaken() {}
  virtual bool UpdateStepDeferred(CDX11SynergisticGraphicsContext* /*context*/, f32 /*step*/, u32 /*stepIndex*/,
                                  u32 /*pass*/) {
    return false;
  }
  virtual bool UpdateStep(CDX11SynergisticGraphicsContext* /*context*/, f32 /*step*/, u32 /*stepIndex*/,
                          u32 /*pass*/) {
    return false;
  }
  virtual bool PrepareDraw(CCamera* /*camera*/, u32 /*pass*/) { return false; }
  virtual void OnGPUStep(u64 /*value*/) {}
  virtual void SetGPUParticleManager(CDX11GPUParticleShaderManager* /*manager*/) {}
  virtual u32 GPUParticlePassA(CDX11SynergisticGraphicsContext* /*context*/, u64 /*a*/, u64 /*b*/, u32 /*c*/) {
    return 0;
  }
  virtual u32 DispatchGPUParticles(CDX11SynergisticGraphicsContext* /*context*/, u64 /*value*/, u32 /*index*/) {
    return 0;
  }
  virtual u32 GPUParticlePassB(CDX11SynergisticGraphicsContext* /*context*/, u64 /*a*/, u64 /*b*/, u32 /*c*/) {
    return 0;
  }
  virtual u32 GPUParticlePassC(CDX11SynergisticGraphicsContext* /*context*/, u64 /*value*/, u32 /*index*/) {
    return 0;
  }
  virtual u32 GetGPUParticleCapacity() { return 0; }
  virtual u32 GetGPUParticleCapacityB() { return 0; }
  virtual CEffect* Clone(CEffectContainer* owner, IMemoryAllocator* allocator, S_PARTICLE_NODE* particleHeap) = 0;

  u32 GetKind() const { return m_kind; }
  u32 GetFlags() const { return m_flags; }
  void SetFlags(u32 flags) { m_flags = flags; }
  CEffectContainer* GetOwner() const { return m_owner; }
  // The container whose attachments the effect's modules follow.
  CEffectContainer* GetSecondContainer() const { return m_container2; }
  IMemoryAllocator* GetAllocator() const { return m_allocator; }
  const u8* GetHeaderBlock() const { return m_header; }
  u32 GetStateA() const { return m_stateA; }
  u32 GetStateB() const { return m_stateB; }
  f32 GetStateC() const { return m_stateC; }

 protected:
  CEffect(const CEffect&) = delete;
  CEffect& operator=(const CEffect&) = delete;

  IMemoryAllocator* m_allocator = nullptr;
  CEffectContainer* m_owner;
  CEffectContainer* m_container2;
  u8 m_header[64] = {};
  // The 16-byte state block, read and copied whole after the header.
  u32 m_stateA = 0;
  u32 m_stateB = 0;
  f32 m_stateC = -1.0f;
  u32 m_flags = kEffectActive;
  u32 m_kind;
};

// What the effect runtime needs of the particle effect (kind 1), which owns
// the effect body and its elements. Registered once at start-up.
class IParticleEffectLoader {
 public:
  // Reads the effect record after its kind; null on failure.
  [[nodiscard]] virtual CEffect* Load(IInputStream* stream, IMemoryAllocator* allocator, CEffectContainer* owner,
                        S_PARTICLE_NODE* particleHeap) const = 0;
  // Whether any element of the effect takes part in collision.
  virtual bool UsesCollision(CEffect* effect) const = 0;
  // Whether any element of the effect is GPU-updated.
  virtual bool HasGPUElements(CEffect* effect) const = 0;
  // Element `index` of the effect's body and its kind; null when out of range.
  virtual S_EFFECT_ELEMENT* GetElement(CEffect* effect, u32 index, u32* kind) const = 0;

 protected:
  ~IParticleEffectLoader() = default;
};

void SetParticleEffectLoader(const IParticleEffectLoader* loader);
const IParticleEffectLoader* GetParticleEffectLoader();

// Effect data file.
constexpr u32 kEffectDataMagic = 0x47314658;  // "XF1G"
constexpr u32 kEffectDataHeaderSize = 20;
constexpr u32 kEffectDataMinFirstContainer = 24;

// Magic and version "5200" in the first 8 bytes.
bool IsEffectDataHeader(const u8* header);

struct S_EFFECT_TIMING {
  f32 elapsed;
  f32 startTime;
  f32 length;
  u32 flags;
};
[[nodiscard]] bool ReadTimingBlock(IInputStream* stream, S_EFFECT_TIMING* out);

// One effect record: its kind, then the effect read by its loader. Null on a
// short read, an unknown kind or a failed load.
[[nodiscard]] CEffect* ReadEffectRecord(IInputStream* stream, IMemoryAllocator* allocator, CEffectContainer* container,
                                        S_PARTICLE_NODE* particleHeap);

// Reads exactly `size` bytes; false on a short read.
[[nodiscard]] bool ReadExact(IInputStream* stream, void* out, u64 size);

}  // namespace orgl
