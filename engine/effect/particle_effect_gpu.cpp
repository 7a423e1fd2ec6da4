// The particle effect's GPU side: the body buffers the GPU elements read,
// the live-particle counter with its two readbacks, the frame handshake
// and the passes over the GPU elements.
#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/effect/effect_camera.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/gpu_emission.h"
#include "engine/effect/gpu_particle_manager.h"
#include "engine/effect/particle_effect.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/device.h"
#include "engine/gfx/format.h"
#include "engine/gfx/shader.h"

namespace orgl {
namespace {

// Passed as the element code for the counter and both readbacks, which hold a single u32.
constexpr u32 kPgElementU32 = 24;  // buffer element code of one u32
constexpr u32 kPgComputeStage = 5;
constexpr u32 kPgCountPass = 3;

// Nulls the slot after giving up its reference, so a second drop of the same slot does nothing.
template <class T>
void PgDrop(T** slot) {
  if (*slot) ReleaseResourceRef(*slot);
  *slot = nullptr;
}

// A GPU element's manager reference changes under the resource lock.
void PgSetElementManager(S_EFFECT_ELEMENT* e, CDX11GPUParticleShaderManager* manager) {
  // The new reference is taken before the old one is released, so setting the manager an element
  // already holds cannot drop its count to zero in between.
  if (manager) AddResourceRef(manager);
  auto* old = static_cast<CDX11GPUParticleShaderManager*>(e->gpuManager);
  e->gpuManager = manager;
  if (old) ReleaseResourceRef(old);
}

// The u32 a readback buffer holds; a buffer that cannot be read counts 0.
i32 PgReadCount(CDX11Buffer* readback) {
  if (!readback) return 0;
  void* at = nullptr;
  u32 count = 0;
  // Lock answers the number of bytes mapped; fewer than four leave the count 0. The Unlock hangs
  // on the pointer, so a short mapping is still closed.
  if (readback->Lock(&at, kLockRead) >= 4) std::memcpy(&count, at, 4);
  if (at) readback->Unlock();
  // A count is never negative: the warm-up states stay the handshake's own.
  return static_cast<i32>(std::min<u32>(count, INT_MAX));
}

}  // namespace

// The caller keeps its own reference, since the slot takes one more. Only the low bit of the index
// counts: index 2 lands in slot 0.
void CParticleEffect::SetBodyBuffer(u32 index, CDX11Buffer* buffer) {
  if (buffer) AddResourceRef(buffer);
  PgDrop(&m_bodyBuffers[index & 1]);
  m_bodyBuffers[index & 1] = buffer;
}

// Null takes the manager from the elements but leaves the buffers and the shared shader in place.
// An effect without GPU elements gets no buffers, and the missing first body buffer is what makes
// the passes skip it later.
void CParticleEffect::SetGPUParticleManager(CDX11GPUParticleShaderManager* manager) {
  const u32 count = Count(kTableElements);
  if (!manager) {
    for (u32 i = 0; i < count; ++i) PgSetElementManager(Element(i), nullptr);
    return;
  }
  bool any = false;
  for (u32 i = 0; i < count; ++i) {
    S_EFFECT_ELEMENT* e = Element(i);
    if (!(e->flags & kElementOnGPU)) continue;
    PgSetElementManager(e, manager);
    any = true;
  }
  if (!any) return;
  EnsureGpuBuffers(manager->GetDevice());
  CDX11HLComputeShader* shared = manager->GetBodyShader();
  if (shared) AddResourceRef(shared);
  PgDrop(&m_sharedGpuObject);
  m_sharedGpuObject = shared;
}

// Callable again at no cost: a buffer that is present and large enough stays, and a body buffer
// that is too small is replaced.
void CParticleEffect::EnsureGpuBuffers(CDX11GraphicsDevice* device) {
  if (!device) return;
  // The size is rounded up to 16 in 64 bits: 100 becomes 112, and 0xFFFFFFF8 becomes 0x100000000,
  // which the range test catches, where 32 bits would wrap to 0.
  const u32 size = BodySize();
  // Raw views count in words; the copy is exactly the body.
  const u64 rounded = (u64{size} + 15) & ~u64{15};
  if (rounded > 0xFFFFFFF0u) return;  // no buffer holds it: the passes skip the effect
  const u32 bytes = static_cast<u32>(rounded);
  for (CDX11Buffer*& b : m_bodyBuffers) {
    if (b && b->GetSize() >= size) continue;
    PgDrop(&b);
    b = device->CreateRawBuffer(nullptr, bytes, kUsageDynamic, plat::gpu::BIND_SHADER_RESOURCE, false);
  }
  const u32 zero = 0;
  for (CDX11Buffer*& b : m_readbackBuffers)
    if (!b) b = device->CreateBuffer(&zero, 4, kPgElementU32, kUsageStaging, 0, false);
  if (!m_gpuCounter)
    m_gpuCounter = device->CreateBuffer(&zero, 4, kPgElementU32, kUsageDefault, plat::gpu::BIND_UNORDERED_ACCESS, false);
}

// Leaves the slots null, so it may run twice, and UpdateStep and the handshake return false
// afterwards until the buffers are made again.
void CParticleEffect::ReleaseGpuReferences() {
  for (u32 i = 0; i < Count(kTableElements); ++i) PgSetElementManager(Element(i), nullptr);
  for (CDX11Buffer*& b : m_bodyBuffers) PgDrop(&b);
  for (CDX11Buffer*& b : m_readbackBuffers) PgDrop(&b);
  PgDrop(&m_gpuCounter);
  PgDrop(&m_sharedGpuObject);
}

// Starts a frame: the other slot becomes current and the count state moves from -3 to -2 to -1 and
// then to real counts. The two warm-up frames let both readbacks be filled before one is read.
void CParticleEffect::AdvanceGpuFrame() {
  m_bufferIndex ^= 1;
  if (m_gpuCount == -3) {
    m_gpuCount = -2;
  } else if (m_gpuCount == -2) {
    m_gpuCount = -1;
  } else {
    // Two flips lead back to the same slot, so this is the count that UpdateStep's count pass
    // copied two frames ago.
    m_gpuCount = PgReadCount(m_readbackBuffers[m_bufferIndex]);
  }
  if (m_gpuCountdown > 0) --m_gpuCountdown;
}

void CParticleEffect::CopyBodyToGpu() {
  CDX11Buffer* b = m_bodyBuffers[m_bufferIndex];
  if (!b) return;
  void* at = nullptr;
  // Discarding gives up the old contents, so the body is written from its start and not patched.
  const u32 mapped = b->Lock(&at, kLockDiscard);
  if (!mapped) return;
  // Bounded by both sizes: a 112-byte buffer for a 100-byte body gets 100 bytes, and a smaller
  // buffer set from outside gets what fits.
  std::memcpy(at, m_body, std::min(mapped, BodySize()));
  b->Unlock();
}

// Mode 0 with continuation 0 starts a frame and copies the body; a nonzero continuation copies the
// body again into the current slot. Other modes just report that the buffers exist.
bool CParticleEffect::GpuFrameHandshake(u32 continuation, u32 mode) {
  if (!m_bodyBuffers[0]) return false;
  if (mode == 0) {
    if (continuation == 0) AdvanceGpuFrame();
    CopyBodyToGpu();
  }
  return true;
}

bool CParticleEffect::UpdateStepDeferred(CDX11SynergisticGraphicsContext* context, f32 step, u32 keepIndex, u32 pass) {
  if (!GpuFrameHandshake(keepIndex, pass)) return false;
  bool any = false;
  for (u32 i = 0; i < Count(kTableElements); ++i) {
    S_EFFECT_ELEMENT* e = Element(i);
    // The compound assignment does not short-circuit, so elements after the first true answer
    // still run.
    if (e->flags & kElementOnGPU) any |= OperationsOf(e).updateStepDeferred(e, context, step, pass);
  }
  return any;
}

// Pass 0 has to come first in a frame: it picks the slot that the later passes bind, read from and
// copy the count into.
bool CParticleEffect::UpdateStep(CDX11SynergisticGraphicsContext* context, f32 step, u32 keepIndex, u32 pass) {
  if (!m_bodyBuffers[0]) return false;
  plat::gpu::UnorderedAccessView* counter = m_gpuCounter ? m_gpuCounter->m_uav.get() : nullptr;
  if (pass == 0) {
    // The index flips before CopyBodyToGpu below, so the body goes into the slot bound for this
    // frame.
    if (keepIndex == 0) AdvanceGpuFrame();
    // The counter is cleared before the element passes count into it.
    context->SetComputeShader(m_sharedGpuObject);
    context->SetComputeUav(0, counter);
    context->Dispatch(1, 1, 1);
    context->SetComputeShader(nullptr);
    context->SetComputeUav(0, nullptr);
    CopyBodyToGpu();
  }
  CDX11Buffer* body = m_bodyBuffers[m_bufferIndex];
  context->SetShaderResource(kPgComputeStage, 0, body);
  if (pass == kPgCountPass) context->SetComputeUav(1, counter);
  bool any = false;
  for (u32 i = 0; i < Count(kTableElements); ++i) {
    S_EFFECT_ELEMENT* e = Element(i);
    if (e->flags & kElementOnGPU) any |= OperationsOf(e).updateStep(e, context, step, pass);
  }
  context->SetShaderResource(kPgComputeStage, 0, nullptr);
  if (pass == kPgCountPass) {
    // The counter is unbound as an output before it becomes a copy source. The copy goes to the
    // current slot, which AdvanceGpuFrame reads two frames on.
    context->SetComputeUav(1, nullptr);
    if (m_gpuCounter && m_readbackBuffers[m_bufferIndex])
      context->CopyResource(m_readbackBuffers[m_bufferIndex]->m_buffer.get(), m_gpuCounter->m_buffer.get());
  }
  return any;
}

u32 CParticleEffect::CountChildren(u32 kind) const {
  u32 total = 0;
  for (u32 i = 0; i < Count(kTableElements); ++i) {
    S_EFFECT_ELEMENT* e = Element(i);
    if (e->kind != kind) continue;
    // Runs before particleCount is read, so a count it changes is the one added.
    OperationsOf(e).op30(e);
    total += e->particleCount;
  }
  return total;
}

u32 CParticleEffect::GPUParticlePassA(CDX11SynergisticGraphicsContext*, u64 enabled, u64, u32) {
  return enabled ? CountChildren(kElementGPUChildA) : 0;
}
u32 CParticleEffect::GPUParticlePassB(CDX11SynergisticGraphicsContext*, u64 enabled, u64, u32) {
  return enabled ? CountChildren(kElementGPUChildB) : 0;
}

// Gives the matching elements consecutive index ranges. With base 10 and counts 100 and 50 they
// start at 10 and 110, and the result 150 tells the caller how far to move its base.
u32 CParticleEffect::DispatchGpuChildren(u32 kind, CDX11SynergisticGraphicsContext* context, CDX11Buffer* buffer,
                                         u32 baseIndex, const void* selection) {
  if (!buffer || !context) return 0;
  context->SetShaderResource(kPgComputeStage, 0, buffer);
  u32 total = 0;
  for (u32 i = 0; i < Count(kTableElements); ++i) {
    S_EFFECT_ELEMENT* e = Element(i);
    if (e->kind != kind) continue;
    // An element that records nothing keeps its range all the same.
    OperationsOf(e).dispatchGPUParticles(e, context, baseIndex + total, selection);
    total += e->particleCount;
  }
  context->SetShaderResource(kPgComputeStage, 0, nullptr);
  return total;
}

// The selection word carries a pointer, handed on to the elements unread.
u32 CParticleEffect::DispatchGPUParticles(CDX11SynergisticGraphicsContext* context, u64 selection, u32 baseIndex) {
  return DispatchGpuChildren(kElementGPUChildA, context, m_bodyBuffers[m_bufferIndex], baseIndex,
                             reinterpret_cast<const void*>(static_cast<uptr>(selection)));
}
u32 CParticleEffect::GPUParticlePassC(CDX11SynergisticGraphicsContext* context, u64 selection, u32 baseIndex) {
  return DispatchGpuChildren(kElementGPUChildB, context, m_bodyBuffers[m_bufferIndex], baseIndex,
                             reinterpret_cast<const void*>(static_cast<uptr>(selection)));
}

bool CParticleEffect::PrepareDraw(CCamera* camera, u32 pass) {
  // A null camera or one of another type becomes null here, and the elements are still called with
  // it.
  const auto* effectCamera = dynamic_cast<const CEffectCamera*>(camera);
  bool any = false;
  for (u32 i = 0; i < Count(kTableElements); ++i) {
    S_EFFECT_ELEMENT* e = Element(i);
    if (e->flags & kElementOnGPU) any |= OperationsOf(e).prepareDraw(e, effectCamera, pass);
  }
  return any;
}

void CParticleEffect::OnGPUStep(u64 camera) {
  // The word must be the address of a CEffectCamera itself: unlike in PrepareDraw, nothing checks
  // or adjusts it.
  const auto* effectCamera = reinterpret_cast<const CEffectCamera*>(static_cast<uptr>(camera));
  for (u32 i = 0; i < Count(kTableElements); ++i) {
    S_EFFECT_ELEMENT* e = Element(i);
    if (e->flags & kElementOnGPU) OperationsOf(e).onGPUStep(e, effectCamera);
  }
}

// Latch 0 moves an element's pending emission to committed and latch 1, below, moves committed on
// to spawn. Four pending particles thus need both calls, in that order, to reach spawn.
void CParticleEffect::OnStepsCommitted() {
  for (u32 i = 0; i < Count(kTableElements); ++i)
    if (Element(i)->flags & kElementOnGPU) LatchGpuEmission(Element(i), 0);
}
void CParticleEffect::OnStepsTaken() {
  for (u32 i = 0; i < Count(kTableElements); ++i)
    if (Element(i)->flags & kElementOnGPU) LatchGpuEmission(Element(i), 1);
}

}  // namespace orgl
