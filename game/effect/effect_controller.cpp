/*
 * Plays effects by copying a bank's template object into an instance and driving that copy each
 * frame until it ends. CreateInstance ties together a layer node, the object, a handle node and an
 * instance slot. MainPass then places each instance, fades it and frees the ended ones, and Update
 * posts the prepared ones to the display lists' target. An instance therefore needs a MainPass
 * before Update will touch it. Freed objects wait in a release queue that Update drains, and one
 * lock guards the layers while nodes are taken, filled, walked and returned.
 */
#include "game/effect/effect_controller.h"

#include <cmath>
#include <new>
#include <optional>

#include "engine/core/resource.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/effect_system.h"
#include "game/effect/effect_services.h"
#include "game/effect/post_effect_services.h"

// The stage entry may be null; FollowGroundCallback then uses height 0.
S_EFFECT_SERVICES g_EffectServices{};

namespace {

// The one controller: Create refuses while this is set, and Destroy clears it.
CEffectController* g_EffectController = nullptr;

// One row per display list, in the order camera, light, shadow. List 3, for example, is {1, 0, 1}:
// camera 1, light 0, shadow 1.
constexpr EffectDisplayListBinding kDefaultBindings[kEffectDisplayListCount] = {
    {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, 0, 2}, {1, 0, 2}, {0, 0, 0}, {1, 0, 0}, {1, 0, 3}};

// False as soon as one element is NaN or infinite; Prepare ends an effect with such a matrix.
bool RowsFinite(const orgl::S_FLOAT_MATRIX44& m) {
  for (const auto& row : m.m)
    for (f32 v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

// Holds the critical section for the life of the object, so early returns leave it too. Copying is
// deleted because a copy would leave the section a second time.
class CLockScope {
 public:
  explicit CLockScope(plat::CRITICAL_SECTION* cs) : m_cs(cs) { plat::EnterCriticalSection(cs); }
  ~CLockScope() { plat::LeaveCriticalSection(m_cs); }
  CLockScope(const CLockScope&) = delete;
  CLockScope& operator=(const CLockScope&) = delete;

 private:
  plat::CRITICAL_SECTION* m_cs;
};

}  // namespace

// ---- attachments

orgl::S_FLOAT_MATRIX44* CEffectInstanceAttachment::GetAttachMatrix(u32, orgl::S_FLOAT_MATRIX44* out) const {
  // Without a matrix `out` keeps the caller's content, so a caller that needs a defined result
  // fills it first. The index is ignored, as there is one matrix.
  if (m_matrix) *out = *m_matrix;
  return out;
}
orgl::S_FLOAT_MATRIX44* CEffectInstanceAttachment::GetAttachMatrix2(u32 index, orgl::S_FLOAT_MATRIX44* out) const {
  // Starting from identity makes the inverse of an unset attachment the identity as well.
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  GetAttachMatrix(index, &m);
  return MatrixInverse(out, nullptr, &m);
}
orgl::S_FLOAT_MATRIX44* CEffectInstanceAttachment::MultiplyByAttachMatrix(u32 index, orgl::S_FLOAT_MATRIX44* out,
                                                                          const orgl::S_FLOAT_MATRIX44* in) const {
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  GetAttachMatrix(index, &m);
  // Copied first so that `out` and `in` may be the same matrix.
  const orgl::S_FLOAT_MATRIX44 given = *in;
  return Mat44Multiply(out, &given, &m);
}
orgl::S_FLOAT_MATRIX44* CEffectInstanceAttachment::GetBoneWorldMatrix(u32 index, orgl::S_FLOAT_MATRIX44* out) const {
  // There are no bones here, so every index gives the attachment matrix.
  return GetAttachMatrix(index, out);
}

orgl::S_FLOAT_MATRIX44* CMatrixAttachment::GetAttachMatrix(u32, orgl::S_FLOAT_MATRIX44* out) const {
  if (m_matrix) *out = *m_matrix;
  return out;
}
orgl::S_FLOAT_MATRIX44* CMatrixAttachment::GetAttachMatrix2(u32 index, orgl::S_FLOAT_MATRIX44* out) const {
  // As above, an unset matrix counts as identity.
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  GetAttachMatrix(index, &m);
  return MatrixInverse(out, nullptr, &m);
}
orgl::S_FLOAT_MATRIX44* CMatrixAttachment::MultiplyByAttachMatrix(u32 index, orgl::S_FLOAT_MATRIX44* out,
                                                                  const orgl::S_FLOAT_MATRIX44* in) const {
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  GetAttachMatrix(index, &m);
  const orgl::S_FLOAT_MATRIX44 given = *in;
  return Mat44Multiply(out, &given, &m);
}
// `allocator` must be the one the attachment's memory came from. The object is destroyed in place
// and its memory handed back separately, so plain delete does not fit here.
void CMatrixAttachment::Destroy(CMatrixAttachment* attachment, orgl::IMemoryAllocator* allocator) {
  if (!attachment) return;
  attachment->~CMatrixAttachment();
  allocator->Free(attachment);
}

// ---- instance

void EffectInstance::Reset() {
  // CreateInstance calls this each time a slot is reused, so no matrix, fade or callback of the
  // previous effect carries over.
  layerNode = nullptr;
  inUse = serial = layer = displayList = 0;
  record = nullptr;
  world = local = orgl::kIdentityMatrix;
  attachment.m_matrix = nullptr;
  matrixSource = nullptr;
  attachPoint = nullptr;
  attachIndex = 0;
  fadeTime = fadeLeft = preroll = 0.0f;
  playFlags = stateFlags = 0;
  // The empty key has to compare greater than any key in use, because AddCallback finds a free
  // place by that comparison.
  for (auto& c : callbacks) c = {kEffectNoCallbackKey, nullptr};
  effectIndex = 0;
}

// Keeps up to four callbacks in ascending key order, which is the order Prepare calls them in.
// With keys 1 and 5 present, adding 3 moves 5 to place 2 and puts 3 in place 1.
void EffectInstance::AddCallback(i32 key, EffectCallback callback) {
  u32 at = 4;
  for (u32 i = 0; i < 4; ++i) {
    // A key that is already there keeps its first callback, and the new one is dropped.
    if (callbacks[i].key == key && callbacks[i].callback) return;
    if (at == 4 && callbacks[i].key > key) at = i;
  }
  // With no larger key to insert before, or all four places taken, the call does nothing and
  // reports nothing.
  if (at == 4 || callbacks[3].callback) return;
  // Moved from the end down, so no entry is overwritten before it has been copied.
  for (u32 i = 3; i > at; --i) callbacks[i] = callbacks[i - 1];
  callbacks[at] = {key, callback};
}

// The per-frame step on the main pass. It frees nothing: whatever stops the effect only sets
// kEffectStateEnd, and MainPass frees the instance right after.
void EffectInstance::Prepare(f32 step0, f32 step1, const EffectViewCamera* camera) {
  orgl::CEffectObject* object = Object();
  if (!object || (stateFlags & kEffectStateEnd)) return;
  bool running = false;
  for (u32 c = 0; c < object->GetContainerCount(); ++c)
    if (!object->GetContainer(c)->IsFinished()) running = true;
  // An object without containers counts as finished too.
  if (!running) {
    stateFlags |= kEffectStateEnd;
    return;
  }
  if (attachPoint && !attachPoint->GetMatrixPointer(attachIndex)) {
    stateFlags |= kEffectStateEnd;  // what it followed is gone
    return;
  }
  const f32 step = StepOf(step0, step1);
  UpdateMatrices(camera);
  // Tested before the fade and the callbacks, so neither runs for an effect whose matrix is
  // unusable.
  if (!RowsFinite(world)) {
    stateFlags |= kEffectStateEnd;
    return;
  }
  UpdateFade(step);
  // Callbacks come after UpdateMatrices so that they can change the new `world`. The containers
  // see the change, as their parent attachment points at `world` instead of holding a copy.
  for (const auto& c : callbacks)
    if (c.callback) c.callback(this);
  // A hidden effect still gets its matrices, fade and callbacks; it is just not switched to
  // visible.
  if (!(stateFlags & kEffectStateHidden)) object->SetVisible(true);
}

// Chooses `world` from the camera, the attach point or the matrix source, and makes it the parent
// of every container. With none of these, `world` keeps its last value.
void EffectInstance::UpdateMatrices(const EffectViewCamera* camera) {
  orgl::CEffectObject* object = Object();
  for (u32 c = 0; c < object->GetContainerCount(); ++c) object->GetContainer(c)->LocalMatrix() = local;
  if (playFlags & kEffectPlayFollowCamera) {
    // Only the eye position is followed, not the camera's rotation; without a camera the effect
    // sits at the origin.
    world = orgl::kIdentityMatrix;
    if (camera) {
      world.m[3][0] = camera->eye.x;
      world.m[3][1] = camera->eye.y;
      world.m[3][2] = camera->eye.z;
    }
  } else {
    if (attachPoint) attachPoint->GetAttachMatrix(attachIndex, &world);
    if (matrixSource) world = *matrixSource;  // the matrix source wins
  }
  // The containers keep a pointer into this instance, so it must not move in memory; FreeNode cuts
  // the link before the slot can be reused.
  attachment.m_matrix = &world;
  for (u32 c = 0; c < object->GetContainerCount(); ++c) object->GetContainer(c)->SetParent(&attachment, 0);
}

void EffectInstance::UpdateFade(f32 step) {
  if (!(stateFlags & kEffectStateFading)) return;
  fadeLeft -= step;
  // Exactly 0 is not the end yet: the factor is then 0, and the next positive step ends the
  // effect.
  if (fadeLeft < 0.0f) {
    stateFlags = (stateFlags & ~kEffectStateFading) | kEffectStateEnd;
    return;
  }
  // The factor is the square of the remaining share: 1 second left of 2 gives 0.5, and 0.25 is
  // set. A fade time of 0 gives 0 instead of a division by zero.
  const f32 f = fadeTime > 0.0f ? fadeLeft / fadeTime : 0.0f;
  orgl::CEffectObject* object = Object();
  for (u32 c = 0; c < object->GetContainerCount(); ++c) object->GetContainer(c)->SetEffectsFadeFactor(f * f);
}

// Runs once per request, since the flag is cleared afterwards. CreateInstance sets it for every
// new effect.
void EffectInstance::ApplyNotify() {
  if (!(stateFlags & kEffectStateNotify)) return;
  orgl::CEffectObject* object = Object();
  for (u32 c = 0; c < object->GetContainerCount(); ++c) object->GetContainer(c)->NotifyEffects();
  stateFlags &= ~kEffectStateNotify;
}

void EffectInstance::ApplyPreroll() {
  // Written as a negated comparison so that NaN returns here as well.
  if (!(preroll > 0.0f)) return;
  orgl::CEffectObject* object = Object();
  constexpr f32 kPrerollStep = 0.025f;
  while (preroll > kPrerollStep) {
    AdvanceEffectObject(object, kPrerollStep);
    preroll -= kPrerollStep;
    const u32 count = object->GetContainerCount();
    // A long preroll stops looping once the first container is inactive or all containers have
    // finished; what is left then goes into the single advance below.
    if (count == 0 || !(object->GetContainer(0)->GetFlags() & orgl::kContainerActive)) break;
    bool running = false;
    for (u32 c = 0; c < count; ++c)
      if (!object->GetContainer(c)->IsFinished()) running = true;
    if (!running) break;
  }
  AdvanceEffectObject(object, preroll);
  // Cleared so that later updates do not run it again.
  preroll = 0.0f;
}

void AdvanceEffectObject(orgl::CEffectObject* object, f32 step) {
  for (u32 c = 0; c < object->GetContainerCount(); ++c) object->GetContainer(c)->Advance(step);
  // GPU objects are also given the step themselves, after their containers have advanced.
  if (object->GetFlags() & orgl::kEffectObjectGPU) object->PushTimeStep(step);
}

// Meant to run from Prepare, once `world` is set. The ground is looked up from 100 above the
// effect, so at height 20 the query point is at 120; only the height of `world` is then replaced.
void FollowGroundCallback(EffectInstance* instance) {
  orgl::S_FLOAT_VECTOR4 point{instance->world.m[3][0], instance->world.m[3][1] + 100.0f, instance->world.m[3][2], 1.0f};
  IEffectStageInputs* stage = g_EffectServices.stage;
  instance->world.m[3][1] = stage ? stage->GetGroundHeight(point) : 0.0f;
}

// ---- release queue

CEffectReleaseQueue::~CEffectReleaseQueue() {
  while (m_blocks) {
    Block* b = m_blocks;
    // The next pointer is read before its block is destroyed.
    m_blocks = b->next;
    b->~Block();
    m_allocator->Free(b);
  }
}

// Links a new block at the tail only once its pool is ready, so a failure leaves the list
// unchanged and Push can rely on a listed block having a pool.
CEffectReleaseQueue::Block* CEffectReleaseQueue::AddBlock() {
  void* memory = m_allocator->AllocAligned(sizeof(Block), 16, nullptr);
  if (!memory) return nullptr;
  Block* b = new (memory) Block();
  if (!b->pool.Init(m_allocator, kEffectReleaseBlock)) {
    b->~Block();
    m_allocator->Free(b);
    return nullptr;
  }
  Block** tail = &m_blocks;
  while (*tail) tail = &(*tail)->next;
  *tail = b;
  return b;
}

// Calling it again adds no second block.
bool CEffectReleaseQueue::Init() { return m_blocks || AddBlock(); }

// On true the queue has taken over the caller's reference; on false the caller still holds it and
// must drop it.
bool CEffectReleaseQueue::Push(orgl::CEffectObject* object) {
  Entry* e = nullptr;
  for (Block* b = m_blocks; b && !e; b = b->next) e = b->pool.Take();
  if (!e) {
    // Full: a further block rather than dropping a reference the render
    // side may still read.
    Block* b = AddBlock();
    if (!b) return false;
    e = b->pool.Take();
  }
  e->object = object;
  e->countdown = static_cast<i32>(kEffectReleaseFrames);
  return true;
}

// Each call counts every waiting object down once and releases it when the count falls below 0. A
// start of 3 therefore survives three calls and goes on the fourth.
void CEffectReleaseQueue::Drain() {
  for (Block* b = m_blocks; b; b = b->next) {
    for (Entry* e = b->pool.First(); e;) {
      // Saved first, because Return may relink the entry.
      Entry* next = e->next;
      if (e->object && --e->countdown < 0) {
        orgl::ReleaseResourceRef(e->object);
        e->object = nullptr;
        e->countdown = -1;
        b->pool.Return(e);
      }
      e = next;
    }
  }
}

u32 CEffectReleaseQueue::GetCount() const {
  u32 n = 0;
  for (Block* b = m_blocks; b; b = b->next) n += b->pool.GetUsedCount();
  return n;
}

// ---- controller

CEffectController::CEffectController(orgl::IMemoryAllocator* allocator, orgl::IMemoryAllocator* fileAllocator)
    : m_allocator(allocator), m_fileAllocator(fileAllocator) {}

CEffectController::~CEffectController() { Terminate(); }

// Gives null when a controller exists, when there is no allocator or when memory runs out. The
// controller holds no pools or banks until Initialize has succeeded.
CEffectController* CEffectController::Create(orgl::IMemoryAllocator* allocator, orgl::IMemoryAllocator* fileAllocator) {
  if (g_EffectController || !allocator) return nullptr;
  void* memory = allocator->AllocAligned(sizeof(CEffectController), 16, nullptr);
  if (!memory) return nullptr;
  g_EffectController = new (memory) CEffectController(allocator, fileAllocator);
  return g_EffectController;
}

void CEffectController::Destroy() {
  CEffectController* c = g_EffectController;
  if (!c) return;
  // Read out before the destructor runs, since the memory is freed after the object is gone.
  orgl::IMemoryAllocator* allocator = c->m_allocator;
  c->~CEffectController();
  allocator->Free(c);
  g_EffectController = nullptr;
}

CEffectController* CEffectController::Get() { return g_EffectController; }

// Stops at the first failure and leaves what was made so far to Terminate, which checks each
// pointer before freeing it.
bool CEffectController::Initialize(orgl::CEffectSystem* system) {
  m_system = system;
  if (system) orgl::AddResourceRef(reinterpret_cast<orgl::CResource*>(system));
  for (u32 l = 0; l < kEffectLayerCount; ++l) {
    if (!m_layers[l].Init(m_allocator, kEffectLayerCapacity[l])) return false;
    m_layerOn[l] = 1;
  }
  void* block = m_allocator->AllocAligned(sizeof(EffectInstance) * kEffectInstanceCount, 16, nullptr);
  if (!block) return false;
  m_instanceBlock = static_cast<EffectInstance*>(block);
  // Handle index i always means instance i, so the pointer table and the numbering of the handle
  // nodes below must agree.
  for (u32 i = 0; i < kEffectInstanceCount; ++i) m_instances[i] = new (m_instanceBlock + i) EffectInstance();
  if (!m_handles.Init(m_allocator, kEffectInstanceCount)) return false;
  // Numbered in taking order, then all put back: nodes come out in index order.
  for (u32 k = 0; EffectHandleNode* n = m_handles.Take(); ++k) n->index = k;
  m_handles.Reset();
  for (u32 t = 0; t < kEffectRecordTableCount; ++t) {
    void* m = m_allocator->AllocAligned(sizeof(CEffectRecordTable), 16, nullptr);
    if (!m) return false;
    m_recordTables[t] = new (m) CEffectRecordTable();
    m_recordTables[t]->SetLinkedObject(m_allocator);
  }
  for (u32 b = 0; b < kEffectBankCount; ++b) {
    void* m = m_allocator->AllocAligned(sizeof(CEffectBank), 16, nullptr);
    if (!m) return false;
    m_banks[b] = new (m) CEffectBank(m_allocator, m_fileAllocator, system);
  }
  void* l0 = m_allocator->AllocAligned(sizeof(CEffectBankLoader0), 16, nullptr);
  void* l1 = m_allocator->AllocAligned(sizeof(CEffectBankLoader1), 16, nullptr);
  void* l2 = m_allocator->AllocAligned(sizeof(CEffectBankLoader2), 16, nullptr);
  void* l3 = m_allocator->AllocAligned(sizeof(CEffectBankLoader3), 16, nullptr);
  // Loaders that got memory are constructed even if another did not, so Terminate can run their
  // destructors.
  if (l0) m_loaders[0] = new (l0) CEffectBankLoader0(m_banks);
  if (l1) m_loaders[1] = new (l1) CEffectBankLoader1(m_banks);
  if (l2) m_loaders[2] = new (l2) CEffectBankLoader2(m_banks);
  if (l3) m_loaders[3] = new (l3) CEffectBankLoader3(m_banks);
  if (!l0 || !l1 || !l2 || !l3) return false;
  void* q = m_allocator->AllocAligned(sizeof(CEffectReleaseQueue), 16, nullptr);
  if (!q) return false;
  m_releaseQueue = new (q) CEffectReleaseQueue(m_allocator);
  if (!m_releaseQueue->Init()) return false;
  for (u32 n = 0; n < kEffectDisplayListCount; ++n) m_bindings[n] = kDefaultBindings[n];
  // CreateInstance may have made the lock already.
  if (!m_lockMade) {
    plat::InitializeCriticalSection(&m_lock);
    m_lockMade = true;
  }
  m_serial = 0;
  m_lightScale = 1.0f;
  return true;
}

// Also called by the destructor. Pointers and the lock flag are cleared as it goes, so a second
// call finds nothing to free. Loaders go before the banks they point to.
void CEffectController::Terminate() {
  if (m_releaseQueue) {
    m_releaseQueue->~CEffectReleaseQueue();
    m_allocator->Free(m_releaseQueue);
    m_releaseQueue = nullptr;
  }
  for (auto& l : m_loaders) {
    if (l) {
      l->~CEffectBankLoader();
      m_allocator->Free(l);
    }
    l = nullptr;
  }
  for (auto& b : m_banks) {
    if (b) {
      b->~CEffectBank();
      m_allocator->Free(b);
    }
    b = nullptr;
  }
  for (auto& t : m_recordTables) {
    if (t) {
      t->~CEffectRecordTable();
      m_allocator->Free(t);
    }
    t = nullptr;
  }
  m_handles.Release();
  if (m_instanceBlock) {
    for (u32 i = 0; i < kEffectInstanceCount; ++i) m_instanceBlock[i].~EffectInstance();
    m_allocator->Free(m_instanceBlock);
    m_instanceBlock = nullptr;
    for (auto& i : m_instances) i = nullptr;
  }
  for (auto& l : m_layers) l.Release();
  if (m_system) orgl::ReleaseResourceRef(reinterpret_cast<orgl::CResource*>(m_system));
  m_system = nullptr;
  if (m_lockMade) plat::DeleteCriticalSection(&m_lock);
  m_lockMade = false;
}

// Only the list number is checked here; CameraOfList deals with a camera number out of range.
void CEffectController::SetDisplayListBinding(u32 n, u32 camera, u32 light, u32 shadow) {
  if (n < kEffectDisplayListCount) m_bindings[n] = {camera, light, shadow};
}

// The serial tells apart successive users of one slot: after slot 3 passes from serial 7 to serial
// 9, the handle {7, 3} is no longer valid.
bool CEffectController::IsEffectHandleValid(EffectHandle handle) const {
  if (handle.index >= kEffectInstanceCount || handle.serial == 0) return false;
  const EffectInstance* i = m_instances[handle.index];
  return i && i->inUse && i->serial == handle.serial;
}

// Checks the index only, so an old handle gives whatever the slot holds now. Use
// IsEffectHandleValid to know whether it is still the same effect.
EffectInstance* CEffectController::GetEffectInstance(EffectHandle handle) const {
  return handle.index < kEffectInstanceCount ? m_instances[handle.index] : nullptr;
}

void CEffectController::ApplyVariants(orgl::CEffectObject* object, const CEffectBank* bank,
                                      const EffectInstanceRequest& request) {
  // Texture variants need the device's resource views; only the extra
  // texture (variant 1) and the meshes are handed over here.
  if (request.textureVariant == 1 && bank->GetTexture(1)) object->SetDrawResource(bank->GetTexture(1));
  // The variant number is the mesh slot. For 0 or an empty slot the copy keeps the mesh container
  // it has.
  if (request.meshVariant != 0 && bank->GetMesh(request.meshVariant)) object->SetMeshContainer(bank->GetMesh(request.meshVariant));
}

// Works in three steps: reserve a layer node under the lock, copy the object without it, then fill
// node and instance under it again. A layer, bank or effect that cannot be used gives
// kInvalidEffectHandle.
EffectHandle CEffectController::CreateInstance(const EffectInstanceRequest& request) {
  if (request.layer >= kEffectLayerCount || request.bank >= kEffectBankCount || !m_instanceBlock) return kInvalidEffectHandle;
  if (!m_lockMade) {
    plat::InitializeCriticalSection(&m_lock);
    m_lockMade = true;
  }
  EffectLayerNode* node;
  {
    CLockScope lock(&m_lock);
    // Until it is filled, this node has no handle and no object, and the walks over the layer skip
    // it for that reason.
    node = m_layers[request.layer].Take();
  }
  if (!node) return kInvalidEffectHandle;
  const CEffectBank* bank = m_banks[request.bank];
  const orgl::CEffectObject* source = bank ? bank->GetEffect(request.effectIndex) : nullptr;
  // Through the system: its particle memory, camera and GPU manager.
  orgl::CEffectObject* object = nullptr;
  if (source)
    object = m_system ? m_system->CreateEffectObject(source, m_allocator)
                      : orgl::CEffectObject::CreateFromTemplate(source, m_allocator, nullptr);
  if (!object) {
    CLockScope lock(&m_lock);
    // The reserved node goes back, or each failed request would cost the layer one place.
    m_layers[request.layer].Return(node);
    return kInvalidEffectHandle;
  }
  // Set before ApplyVariants, so that a variant texture replaces the template's.
  if (source->GetDrawResource()) object->SetDrawResource(source->GetDrawResource());
  ApplyVariants(object, bank, request);
  const u32 e = request.effectIndex;
  // Applies to the six listed effect numbers only, and only while the particle quality setting is
  // 2.
  const bool qualityOverride = PostEffectConfigValue(kSettingParticlesQuality) == 2 &&
                               (e == 163 || e == 170 || e == 174 || e == 175 || e == 1303 || e == 1308);
  // The worker may be walking the layer that holds the node (an effect
  // played after the frame's main pass): the node and its instance are
  // filled under the lock its walk holds.
  CLockScope lock(&m_lock);
  EffectHandleNode* handle = m_handles.Take();
  assert(handle);  // the layers hold fewer nodes than the handle pool
  const u32 serial = ++m_serial;
  // Serial 0 is never issued: the one after 0xFFFFFFFF is 1.
  if (m_serial == 0xFFFFFFFFu) m_serial = 0;
  handle->serial = serial;
  // From here the node holds the object's reference, until FreeNode passes it to the release
  // queue.
  node->object = object;
  node->handle = handle;
  EffectInstance* instance = m_instances[handle->index];
  instance->Reset();
  instance->inUse = 1;
  instance->layerNode = node;
  instance->serial = serial;
  instance->layer = request.layer;
  instance->stateFlags |= kEffectStateNotify;
  instance->effectIndex = static_cast<u16>(request.effectIndex);
  if (qualityOverride) instance->playFlags |= kEffectPlayQualityOverride;
  // Alive but not prepared: Update passes the effect over until MainPass has given it a matrix.
  instance->stateFlags |= kEffectStateAlive;
  return {serial, handle->index};
}

// Only marks the effect; the next MainPass frees it. Returns 0 for a handle that is no longer
// valid.
u32 CEffectController::EndInstance(EffectHandle handle) {
  EffectInstance* i = GetValidInstance(handle);
  if (!i) return 0;
  i->stateFlags |= kEffectStateEnd;
  return 1;
}

void CEffectController::FreeNode(EffectLayerNode* node) {
  assert(node && node->handle);
  EffectInstance* instance = m_instances[node->handle->index];
  instance->stateFlags &= ~(kEffectStateAlive | kEffectStatePrepared);
  {
    CLockScope lock(&m_lock);
    if (node->object) {
      orgl::CEffectObject* object = node->object;
      // The parent is this instance's attachment. The object outlives the instance in the release
      // queue, so the link is cut before the slot can go to another effect.
      for (u32 c = 0; c < object->GetContainerCount(); ++c) object->GetContainer(c)->SetParent(nullptr, 0);
      object->SetVisible(false);
      // Only fails without memory for a further block: then the reference
      // is dropped now rather than leaked.
      if (!m_releaseQueue->Push(object)) orgl::ReleaseResourceRef(object);
    }
    node->object = nullptr;
    m_handles.Return(node->handle);
    node->handle = nullptr;
    m_layers[instance->layer].Return(node);
  }
  instance->layerNode = nullptr;
  // With this at 0 old handles to the slot are invalid, even though the serial is still there.
  instance->inUse = 0;
}

// A second call with the same handle does nothing.
void CEffectController::FreeInstance(EffectHandle handle) {
  EffectInstance* i = GetValidInstance(handle);
  if (!i || !i->layerNode) return;
  FreeNode(i->layerNode);
}

void CEffectController::FreeLayer(u32 layer) {
  // A number past the layers means layer 0 here.
  if (layer >= kEffectLayerCount) layer = 0;
  for (EffectLayerNode* n = m_layers[layer].First(); n;) {
    // Read before FreeNode returns the node to its pool.
    EffectLayerNode* next = n->next;
    if (n->handle) FreeNode(n);
    n = next;
  }
}

void CEffectController::FreeAllInstances() {
  for (u32 l = 0; l < kEffectLayerCount; ++l) FreeLayer(l);
}

// A list number past the end uses list 0's binding, and a camera number other than 0 or 1 gives
// null.
const EffectViewCamera* CEffectController::CameraOfList(u32 list) const {
  const u32 c = m_bindings[list < kEffectDisplayListCount ? list : 0].camera;
  return c < 2 ? m_cameras[c] : nullptr;
}

// Prepares every living instance and frees the ended ones in the same pass, whether Prepare or an
// earlier EndInstance marked them.
void CEffectController::MainPass(f32 step0, f32 step1) {
  assert(!m_updating);  // never during the worker's frame
  for (u32 l = 0; l < kEffectLayerCount; ++l) {
    for (EffectLayerNode* n = m_layers[l].First(); n;) {
      // FreeInstance below may return this node, so its successor is taken first.
      EffectLayerNode* next = n->next;
      if (n->handle && n->object) {
        EffectInstance* instance = m_instances[n->handle->index];
        if (instance->stateFlags & kEffectStateAlive) {
          instance->Prepare(step0, step1, CameraOfList(instance->displayList));
          if (instance->stateFlags & kEffectStateEnd)
            FreeInstance({instance->serial, n->handle->index});
          else
            instance->stateFlags |= kEffectStatePrepared;
        }
      }
      n = next;
    }
  }
}

void CEffectController::Update(f32 step0, f32 step1) {
  {
    // Effects played on the main thread while this runs link their nodes
    // into the layers under the same lock; it is held until the channels'
    // workers have run the posted updates, so a node freed meanwhile waits
    // for them.
    std::optional<CLockScope> lock;
    if (m_lockMade) lock.emplace(&m_lock);
    for (u32 list = 0; list < kEffectDisplayListCount; ++list) UpdateDisplayList(step0, step1, list);
    if (m_target) m_target->FinishFrame();
  }
  // One call per Update is what the queue counts as a frame. The queue must exist, so Initialize
  // has to have succeeded before the first Update.
  m_releaseQueue->Drain();
}

// Under the lock when it is made.
void CEffectController::UpdateDisplayList(f32 step0, f32 step1, u32 list) {
  if (!m_target || !m_target->BeginList(list)) return;
  m_updating = 1;
  u32 channel = 0;
  for (u32 l = 0; l < kEffectLayerCount; ++l) {
    if (!m_layerOn[l]) continue;  // frozen, not advanced
    for (EffectLayerNode* n = m_layers[l].First(); n; n = n->next) {
      if (!n->handle || !n->object) continue;
      EffectInstance* instance = m_instances[n->handle->index];
      const u32 want = kEffectStateAlive | kEffectStatePrepared;
      // An instance belongs to one display list, so it is posted at most once per Update.
      if ((instance->stateFlags & want) != want || instance->displayList != list) continue;
      const f32 step = instance->StepOf(step0, step1);
      // With a step of 0 the notify and the preroll stay pending, but the object is still posted.
      if (step > 0.0f) {
        instance->ApplyNotify();
        instance->ApplyPreroll();
      }
      m_target->PostUpdate(channel, n->object, step);
      // Posted objects alternate between channels 0 and 1, across layers too; skipped nodes do not
      // change the turn.
      channel ^= 1;
    }
  }
  m_target->EndList(list);
  m_updating = 0;
}
