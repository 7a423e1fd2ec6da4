/*
 * Gives each character model room for its bone matrices and has its motion recorded for a worker
 * to run. Initialize builds the buffers, the model manager, the channels and the drawer in that
 * order, and Terminate takes down whatever part was reached. Both update loops only choose models
 * and leave the work to UpdateModel. They need a successful Initialize first, and FlipBuffers
 * between frames so that matrices and scratch start again from empty buffers.
 */
#include "engine/core/model_update_system.h"

#include <cassert>

namespace orgl {

CModelUpdateSystem* g_pModelUpdateSystem = nullptr;

S_FLOAT_MATRIX44* ReserveBoneMatrices(S_DOUBLE_BUFFER* buffers, u32 jointCount) {
  if (jointCount == 0) return nullptr;
  // The size is computed in 64 bits: 0x4000000 joints need 0x100000000 bytes, which 32 bits would
  // turn into 0.
  return static_cast<S_FLOAT_MATRIX44*>(TakeFrameBytes(buffers, u64{jointCount} * sizeof(S_FLOAT_MATRIX44)));
}

bool CModelUpdateSystem::Initialize(IMemoryAllocator* allocator) {
  assert(allocator && m_services.models && m_services.cloth && m_services.operations);
  Terminate();
  // Set before the first allocation, because Terminate does nothing while this is null and a
  // failure further down relies on it to clean up.
  m_allocator = allocator;
  m_flip = 0;
  m_buffers.flipWord = &m_flip;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagGame);
  bool ok = InitDoubleBuffer(&m_buffers, allocator, kModelCommandBufferSize);
  if (ok) {
    m_work.buffer = static_cast<u8*>(allocator->AllocAligned(kModelWorkBufferSize, 16, &info));
    m_work.used = 0;
    m_work.capacity = m_work.buffer ? kModelWorkBufferSize : 0;
    ok = m_work.buffer != nullptr;
  }
  if (ok && !m_services.models->IsInitialized()) {
    ok = m_services.models->Initialize(allocator);
    // Remembers who started the manager, so that Terminate leaves one alone that was already
    // running.
    m_createdModels = ok;
  }
  ok = ok && CreateChannels();
  if (ok && m_services.drawer && !m_services.drawer->Exists()) {
    ok = m_services.drawer->Create(m_services.models, allocator);
    m_createdDrawer = ok;
  }
  if (!ok) Terminate();
  return ok;
}

bool CModelUpdateSystem::CreateChannels() {
  assert(m_allocator && !m_channel);
  const S_CLOTH_CHANNEL_DESC clothDesc = {3, 1, 2, nullptr, 0x10000, m_services.cloth, m_services.operations};
  CClothChannel* cloth = CClothChannel::Create(m_allocator, 1536, 1536, clothDesc);
  if (!cloth) return false;
  const S_MODEL_CHANNEL_WORKER_DESC worker = {0, 3, 1, 128};
  // The model channel takes its own reference to the cloth channel.
  m_channel = CModelObjectChannel::Create(kGameModelCommandBudgets, cloth, m_services.operations, worker, m_allocator);
  // Given up on both outcomes: after success the model channel's own reference keeps the cloth
  // channel alive, after failure this method must not keep one.
  ReleaseResourceRef(cloth);
  return m_channel != nullptr;
}

void CModelUpdateSystem::Terminate() {
  if (!m_allocator) return;
  // The drawer was created with a pointer to the model manager, so it goes first.
  if (m_createdDrawer) m_services.drawer->Destroy();
  if (m_createdModels) m_services.models->Shutdown();
  m_createdDrawer = m_createdModels = false;
  // Recorded blocks carry destinations inside the double buffer, so the channel is released before
  // that memory is freed.
  if (m_channel) ReleaseResourceRef(m_channel);
  m_channel = nullptr;
  if (m_work.buffer) m_allocator->Free(m_work.buffer);
  m_work = {nullptr, 0, 0};
  FreeDoubleBuffer(&m_buffers, m_allocator);
  m_allocator = nullptr;
}

void CModelUpdateSystem::UpdateModel(u32 model, const S_CHARACTER_MODEL_STATE& state, f32 step) {
  // The room first: the recorded blocks carry their destinations.
  m_services.models->SetBoneMatrices(model, ReserveBoneMatrices(&m_buffers, state.jointCount));
  if (state.hasMotion) m_services.models->RecordModelMotionUpdate(model, m_channel, &m_work, step);
}

void CModelUpdateSystem::UpdateModels(f32 step) {
  assert(IsInitialized());
  ICharacterModelSource* models = m_services.models;
  const u32 mask = models->GetLayerMask();
  const u32 count = models->GetModelCount();
  for (u32 i = 0; i < count; ++i) {
    const S_CHARACTER_MODEL_STATE state = models->GetModelState(i);
    if ((state.stateFlags & (kModelStateSkip | kModelStateHidden)) || !(state.layerBits & mask)) continue;
    UpdateModel(i, state, step);
  }
}

void CModelUpdateSystem::UpdateFlaggedModels(f32 step) {
  assert(IsInitialized());
  const u32 count = m_services.models->GetModelCount();
  for (u32 i = 0; i < count; ++i) {
    const S_CHARACTER_MODEL_STATE state = m_services.models->GetModelState(i);
    // The skip, hidden and layer tests do not apply here; flags 1 | 32 still update the model.
    if (state.stateFlags & kModelStateUpdate) UpdateModel(i, state, step);
  }
}

void CModelUpdateSystem::FlipBuffers() {
  FlipDoubleBuffer(&m_buffers);
  m_work.used = 0;
}

void CModelUpdateSystem::Sync() {
  if (m_channel) m_channel->Sync();
}

void CModelUpdateSystem::Drain() {
  Sync();
  Sync();
}

CModelUpdateSystem* CreateModelUpdateSystem(IMemoryAllocator* allocator, const S_MODEL_UPDATE_SERVICES& services) {
  if (!g_pModelUpdateSystem) g_pModelUpdateSystem = NewObject<CModelUpdateSystem>(allocator, kAllocTagGame, allocator, services);
  return g_pModelUpdateSystem;
}

void DestroyModelUpdateSystem() {
  if (!g_pModelUpdateSystem) return;
  CModelUpdateSystem* system = g_pModelUpdateSystem;
  // Cleared first, so the global never points at an object under destruction.
  g_pModelUpdateSystem = nullptr;
  // The object goes back to the allocator it was created from, which need not be the one given to
  // Initialize.
  DeleteObject(system->GetOwnerAllocator(), system);
}

}  // namespace orgl
