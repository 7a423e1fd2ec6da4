/*
 * Builds and tears down effect systems, hands out the display lists and effect objects that use a
 * system's parts, and passes frame calls on to the lists. The live count and the registry pointer
 * are shared by the whole process and change only under the resource lock; the system that brings
 * the count to zero also drops the registry. A frame goes from begin, through registration of
 * effects and items, to finish. The channel calls reach particle effects through pointers to their
 * raw bodies, and reach lists through an unchecked downcast.
 */
#include "engine/effect/effect_system.h"

#include <cassert>
#include <cstring>
#include <new>

#include "engine/core/system.h"
#include "engine/effect/effect_noise.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/gpu_particle_manager.h"
#include "engine/effect/particle_effect.h"
#include "engine/effect/particle_memory.h"
#include "engine/gfx/device.h"
#include "platform/sync.h"

namespace orgl {

namespace {

// Both under the resource lock.
u32 g_liveEffectSystems = 0;
// Owns the single reference set in Get. Neither Get nor Peek adds one for its caller.
CEffectCollisionRegistry* g_collisionRegistry = nullptr;

// Can still return null when no allocator is given and there is no system yet, so Create and Get
// both test the result.
IMemoryAllocator* OrSystemAllocator(IMemoryAllocator* allocator) {
  if (allocator) return allocator;
  return g_pSystem ? g_pSystem->GetAllocator() : nullptr;
}

// The cast is unchecked: any list handed in through the runtime interface must really be a
// CDX11EffectDisplayList.
CDX11EffectDisplayList* AsList(CEffectDisplayList* list) { return static_cast<CDX11EffectDisplayList*>(list); }

}  // namespace

// ---- collision registry ----------------------------------------------------

u32 CEffectCollisionRegistry::RegisterElement(const void* element) {
  plat::CriticalSectionLock guard(GetResourceLock());
  u32 empty = kNoSlot;
  // The scan does not stop at the first empty slot, because the element may sit further on. With
  // slot 3 free and the element in slot 7, it returns 7 instead of storing a second entry in 3.
  for (u32 i = 0; i < kSlots; ++i) {
    if (m_elements[i] == element) return i;
    if (!m_elements[i] && empty == kNoSlot) empty = i;
  }
  // A full table is left as it was and kNoSlot goes back to the caller. Only the address is
  // stored; the registry does not own the element.
  if (empty != kNoSlot) m_elements[empty] = element;
  return empty;
}

void CEffectCollisionRegistry::UnregisterElement(const void* element) {
  plat::CriticalSectionLock guard(GetResourceLock());
  // Other elements keep their slot numbers, since nothing is moved to close the gap. An element
  // that was not registered changes nothing.
  for (const void*& slot : m_elements)
    if (slot == element) slot = nullptr;
}

void CEffectCollisionRegistry::Destroy() {
  // Copied out first, because the member's lifetime ends with the destructor call and the memory
  // still has to be freed through it.
  IMemoryAllocator* allocator = m_allocator;
  this->~CEffectCollisionRegistry();
  allocator->Free(this);
}

// The allocator counts only for the call that creates the registry; later calls return the
// existing one whatever they pass.
CEffectCollisionRegistry* CEffectCollisionRegistry::Get(IMemoryAllocator* allocator) {
  allocator = OrSystemAllocator(allocator);
  // The test and the creation stay under one lock, otherwise two threads could each build a
  // registry and one would be lost.
  plat::CriticalSectionLock guard(GetResourceLock());
  if (!g_collisionRegistry && allocator) {
    const S_ALLOCATION_INFO info = AllocInfo(kAllocTagEffect);
    // If the allocation fails the global stays null, so a later call tries again.
    if (void* memory = allocator->AllocZeroed(sizeof(CEffectCollisionRegistry), &info)) {
      g_collisionRegistry = new (memory) CEffectCollisionRegistry(allocator);
      g_collisionRegistry->m_refCount = 1;
    }
  }
  return g_collisionRegistry;
}

// Does not create: null before the first Get and again after the last system has gone.
CEffectCollisionRegistry* CEffectCollisionRegistry::Peek() {
  plat::CriticalSectionLock guard(GetResourceLock());
  return g_collisionRegistry;
}

// ---- effect system ---------------------------------------------------------

u32 CEffectSystem::GetLiveCount() {
  plat::CriticalSectionLock guard(GetResourceLock());
  return g_liveEffectSystems;
}

// Failures before the object exists just return null. After that, each failure releases the only
// reference, which runs Destroy and so undoes the count and whatever parts were already made.
CEffectSystem* CEffectSystem::Create(CDX11SynergisticGraphicsContext* device, const S_EFFECT_SYSTEM_PARAM* param,
                                     IMemoryAllocator* allocator) {
  allocator = OrSystemAllocator(allocator);
  if (!device || !param || !allocator) return nullptr;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagEffect);
  void* memory = allocator->AllocAlignedZeroed(sizeof(CEffectSystem), alignof(CEffectSystem), &info);
  if (!memory) return nullptr;
  auto* system = new (memory) CEffectSystem(allocator);
  {
    plat::CriticalSectionLock guard(GetResourceLock());
    // Counted before the steps that can fail, because Destroy decrements without asking how far
    // creation got. Counting at the end would make a failed creation trip its assert or take away
    // another system's count.
    ++g_liveEffectSystems;
    ++system->m_refCount;
  }
  // Without a default shader factory the shader step is skipped and counts as success.
  const bool shaderOk = !GetEffectDefaultShaderFactory() || system->m_drawContext.CreateDefaultShader(allocator);
  if (!shaderOk || !system->m_drawContext.Init(device)) {
    ReleaseResourceRef(system);
    return nullptr;
  }
  if (param->particleMemorySize != 0) {
    system->m_particleMemory = CreateParticleMemory(allocator, param->particleMemorySize);
    if (!system->m_particleMemory) {
      ReleaseResourceRef(system);
      return nullptr;
    }
  }
  // The result is kept so that Destroy gives back only what this system acquired.
  system->m_noiseAcquired = AcquireEffectNoise();
  if (param->gpuParticles) {
    system->m_noiseBuffersAcquired = AcquireEffectNoiseBuffers(GetGraphicsDevice());
    // Without a device GPU elements get no buffers: the manager stays null.
    if (CDX11GraphicsDevice* device = GetGraphicsDevice()) {
      // This is the engine's graphics device, hiding the context parameter of the same name. Once
      // a device exists, a missing manager fails the whole creation.
      system->m_gpuManager = CDX11GPUParticleShaderManager::Create(device, allocator);
      if (!system->m_gpuManager) {
        ReleaseResourceRef(system);
        return nullptr;
      }
    }
  }
  // Eye at the origin looking along +z with y up; w is 1 for the two points and 0 for the up
  // direction. The field of view 0.7853982 is a quarter of pi, 45 degrees.
  const S_FLOAT_VECTOR4 eye = {0, 0, 0, 1}, target = {0, 0, 1, 1}, up = {0, 1, 0, 0};
  system->m_camera.Setup(eye, target, up, 0.0f, 0.7853982f, 1.0f, 10.0f, 1.0f);
  return system;
}

CEffectSystem::~CEffectSystem() = default;

void CEffectSystem::Destroy() {
  CEffectCollisionRegistry* registry = nullptr;
  {
    plat::CriticalSectionLock guard(GetResourceLock());
    assert(g_liveEffectSystems > 0);
    // The pointer is taken and cleared under the lock, so Peek returns null from here on, while
    // the release itself happens after the guard has ended.
    if (--g_liveEffectSystems == 0) {
      registry = g_collisionRegistry;
      g_collisionRegistry = nullptr;
    }
  }
  if (registry) ReleaseResourceRef(registry);
  // Drops the reference BeginCurrentFrame took.
  if (m_currentList) ReleaseResourceRef(m_currentList);
  m_currentList = nullptr;
  if (m_particleMemory) DestroyParticleMemory(m_particleMemory);
  m_particleMemory = nullptr;
  if (m_gpuManager) ReleaseResourceRef(m_gpuManager);
  m_gpuManager = nullptr;
  // Given back in the reverse of the order in Create: buffers first, then the noise.
  if (m_noiseBuffersAcquired) (void)ReleaseEffectNoiseBuffers();
  if (m_noiseAcquired) (void)ReleaseEffectNoise();
  m_drawContext.Term();
  IMemoryAllocator* allocator = m_allocator;
  this->~CEffectSystem();
  allocator->Free(this);
}

CDX11EffectDisplayList* CEffectSystem::CreateDisplayList(u32 bucketCount, u32 entryCapacity, u32 frameCount,
                                                         IMemoryAllocator* allocator, u32 vertexCapacity,
                                                         const S_EFFECT_DISPLAY_LIST_PARAM* param) {
  // The list's Create takes the vertex capacity before the frame count, unlike this method. Both
  // are u32, so a swap would compile silently.
  return CDX11EffectDisplayList::Create(m_drawContext.GetGraphicsContext(), bucketCount, entryCapacity,
                                        vertexCapacity, frameCount, OrSystemAllocator(allocator), param);
}

// Containers receive the address of the camera inside this system, so it is valid only while the
// system lives. The manager may be null, as when GPU particles are off.
void CEffectSystem::AttachContainers(CEffectObject* object) {
  for (u32 c = 0; c < object->GetContainerCount(); ++c) {
    CEffectContainer* container = object->GetContainer(c);
    container->SetAttachment(1, &m_camera);
    container->SetGPUParticleManager(m_gpuManager);
  }
}

CEffectObject* CEffectSystem::CreateEffectObject(const CEffectObject* source, IMemoryAllocator* allocator) {
  if (!source) return nullptr;
  CEffectObject* object = CEffectObject::CreateFromTemplate(source, allocator, m_particleMemory);
  if (object) AttachContainers(object);
  return object;
}

CEffectObject* CEffectSystem::LoadEffectObject(IInputStream* stream, CResource* drawResource,
                                               IMemoryAllocator* allocator) {
  if (!stream) return nullptr;
  CEffectObject* object = CEffectObject::CreateFromStream(stream, allocator, m_particleMemory);
  if (!object) return nullptr;
  AttachContainers(object);
  // Set only once the object exists, so a failed load leaves the resource's reference count alone.
  object->SetDrawResource(drawResource);
  return object;
}

CDX11EffectDisplayList* CEffectSystem::BeginFrame(u32 endCount, CDX11EffectDisplayList* list,
                                                  const S_CAMERA& camera, const S_EFFECT_LIGHT_BLOCK* lights,
                                                  const S_EFFECT_LIGHT_SET* lightSet) {
  // The end count is how many finishes close the frame: with 2, the first leaves it open and the
  // second ends it. Zero is refused.
  if (!list || endCount == 0) return nullptr;
  return list->BeginFrame(endCount, camera, lights, lightSet) ? list : nullptr;
}

bool CEffectSystem::BeginCurrentFrame(CDX11EffectDisplayList* list, const S_CAMERA& camera,
                                      const S_EFFECT_LIGHT_BLOCK* lights, const S_EFFECT_LIGHT_SET* lightSet) {
  if (!BeginFrame(1, list, camera, lights, lightSet)) return false;
  // The new reference comes before the old one is dropped, so making the current list current
  // again cannot destroy it. A begin that fails returns earlier and keeps the previous list.
  AddResourceRef(list);
  if (m_currentList) ReleaseResourceRef(m_currentList);
  m_currentList = list;
  return true;
}

void CEffectSystem::Draw(CDX11EffectDisplayList* list, IEffectShader* shader, const S_EFFECT_LIGHT_SET* lightSet,
                         u32 sampler, const S_CAMERA* camera) {
  // The two flags select the opaque and the translucent part. Draw sets both, the next two methods
  // one each, and only DrawOpaque passes on a caller's filter.
  if (list) list->Draw(&m_drawContext, shader, lightSet, sampler, camera, true, true, kOpaqueAll);
}

void CEffectSystem::DrawTranslucent(CDX11EffectDisplayList* list, IEffectShader* shader,
                                    const S_EFFECT_LIGHT_SET* lightSet, u32 sampler, const S_CAMERA* camera) {
  if (list) list->Draw(&m_drawContext, shader, lightSet, sampler, camera, false, true, kOpaqueAll);
}

void CEffectSystem::DrawOpaque(CDX11EffectDisplayList* list, IEffectShader* shader, const S_EFFECT_LIGHT_SET* lightSet,
                               u32 sampler, const S_CAMERA* camera, u32 filter) {
  if (list) list->Draw(&m_drawContext, shader, lightSet, sampler, camera, true, false, filter);
}

u32 CEffectSystem::DispatchGPUParticles(CDX11EffectDisplayList* list, CDX11SynergisticGraphicsContext* device,
                                        CDX11Buffer* const buffers[4], u32 baseIndex, u64 value) {
  // The value and the base index change places between this signature and the list's.
  return list ? list->DispatchGPUParticles(device, buffers, value, baseIndex) : 0;
}

// ---- the effect channel's runtime ------------------------------------------
// This runtime's effects are containers of particle effects. A container
// gives the channel one emitter record, its start gate, whose particle
// systems are its particle effects' bodies: phase 1 of each runs on the
// updating thread as the update is posted, phase 2 on the channel's worker.

S_EFFECT_EMITTER* CEffectSystem::GetEmitters(CEffectContainer* effect, u32* count) {
  *count = effect ? 1 : 0;
  return effect ? effect->GetChannelEmitter() : nullptr;
}

// The container's address is its word, so two live containers never share one.
u64 CEffectSystem::GetEffectWord(CEffectContainer* effect) { return reinterpret_cast<uptr>(effect); }

u32 CEffectSystem::GetEffectFlags(CEffectContainer* /*effect*/) { return kEffectFlagRegistration; }

// A channel's particle system is a particle effect's body.
u16 CEffectSystem::PreUpdateParticleSystem(CParticleSystem* system, f32 step) {
  u8* body = reinterpret_cast<u8*>(system);
  CParticleEffect::PhaseOneUpdate(body, step);
  // Both bits can be set by one update. The own-steps bit belongs with GetOwnTimeStep, which reads
  // the count and the step from the same body.
  u16 added = CParticleEffect::NeedsGpuPass(body) ? kEffectCommandNotify : 0;
  if (CParticleEffect::TakePrewarm(body)) added |= kEffectCommandOwnSteps;
  return added;
}

// The container's own time (stepped in its emitter record) and the effects
// without a body.
void CEffectSystem::PushTimeStep(CEffectContainer* effect, f32 step) {
  if (effect) effect->TakeChannelStep(step);
}

void CEffectSystem::ParticleSystemUpdate(CParticleSystem* system, f32 step) {
  CParticleEffect::PhaseTwoUpdate(reinterpret_cast<u8*>(system), step);
}

// The prewarm: phase 2 the body's count of times with its step.
void CEffectSystem::GetOwnTimeStep(CParticleSystem* system, u32* count, f32* step) {
  const u8* body = reinterpret_cast<const u8*>(system);
  // Copied as bytes because the body is addressed by offset; this needs neither alignment nor a
  // typed object there.
  std::memcpy(count, body + kBodyPrewarmCount, 4);
  std::memcpy(step, body + kBodyPrewarmStep, 4);
}

void CEffectSystem::RegisterParticleSystem(CParticleSystem* /*system*/, IEffectEngine* /*engine*/, u64 /*context*/) {}

void CEffectSystem::RegisterEmitterItem(S_EFFECT_EMITTER* /*emitter*/, IEffectEngine* /*engine*/, u64 /*context*/) {}

void CEffectSystem::RegisterEffect(CEffectDisplayList* list, CEffectContainer* effect) {
  if (!list || !effect) return;
  CDX11EffectDisplayList* l = AsList(list);
  // Drawing uses the list's own camera, not the system's default one that the containers are
  // attached to.
  effect->RegisterDraw(l->GetRegister(), l->GetEffectCamera());
}

void CEffectSystem::AddDisplayListObject(CEffectDisplayList* list, void* object) {
  if (!list || !object) return;
  CDX11EffectDisplayList* l = AsList(list);
  // The void pointer must have been made from an EffectInstanceSet pointer, as the cast can
  // neither check nor adjust it.
  RegisterInstancedEffects(static_cast<EffectInstanceSet*>(object), l, l->GetEffectCamera());
}

void CEffectSystem::AddDisplayListTimedObject(CEffectDisplayList* list, void* object, u64 /*word*/, f32 step) {
  if (!list || !object) return;
  auto* effectObject = static_cast<CEffectObject*>(object);
  // Stepped before registration so that the list takes the object at its new time. With a zero or
  // negative step the object is still registered, just not advanced.
  if (step > 0.0f) (void)effectObject->PushTimeStep(step);
  AsList(list)->RegisterEffectObject(effectObject);
}

void CEffectSystem::AddDrawItem(CEffectDisplayList* list, void* item) {
  if (list && item) AsList(list)->RegisterUnsortedDrawItem(static_cast<S_EFFECT_DRAW_ITEM*>(item));
}

void CEffectSystem::AddSortedDrawItem(CEffectDisplayList* list, void* item, f32 depth) {
  if (list && item) AsList(list)->RegisterDrawItem(static_cast<S_EFFECT_DRAW_ITEM*>(item), depth);
}

void CEffectSystem::FinishEffectDisplayList(CEffectDisplayList* list) {
  if (!list) return;
  CDX11EffectDisplayList* l = AsList(list);
  // A finish with no open frame does nothing, so surplus calls cannot end a frame twice.
  if (l->GetOpenCount() == 0) return;
  CEffectDrawContext context;
  l->EndFrame(&context);
}

}  // namespace orgl
