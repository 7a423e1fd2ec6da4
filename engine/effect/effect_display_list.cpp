/*
 * Records effect draw items, lights and GPU-updated objects on one side and draws them on the
 * other, passing each frame through an atomic state word. BeginFrame claims the next ring slot and
 * opens registration, register calls fill the shared depth buckets under the lock, and the last
 * EndFrame chains them and builds vertices and batches into the frame's own memory. Draw then
 * uploads those vertices, draws them, and steps and draws the kept objects. DispatchGPUParticles
 * may run between the two and does the stepping first, in which case Draw skips it. Everything but
 * the vertex stream lives in one allocation.
 */
#include "engine/effect/effect_display_list.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/effect/effect_noise.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/effect_texture_set.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/device.h"
#include "engine/gfx/gfx_common.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/texture.h"
#include "platform/sync.h"
#include "platform/time.h"

namespace orgl {

// ---- depth keys and buckets ------------------------------------------------

f32 EffectDepthLog(f32 x) {
  // The negated test sends NaN here as well as zero and negatives.
  if (!(x > 0.0f)) return -128.0f;
  int e = 0;
  const f32 m = std::frexp(x, &e);
  // For x = 3, frexp gives m = 0.75 and e = 2, so the result is 1.5; x = 1 gives 0 and x = 2 gives
  // 1.
  return 2.0f * m + static_cast<f32>(e) - 2.0f;
}

// The arrays stay the caller's and must outlive the buckets. Entries need no clearing, because
// InsertKey fills one in before linking it.
void CEffectDepthBuckets::Init(S_EFFECT_DRAW_ENTRY* entries, u32 capacity, S_EFFECT_DRAW_ENTRY** heads,
                               u32 bucketCount) {
  assert(entries && heads && capacity > 0 && bucketCount > 0);
  m_entries = entries;
  m_capacity = capacity;
  m_heads = heads;
  m_bucketCount = bucketCount;
  // The whole table has to start null here, since Reset clears no further than the highest bucket
  // used.
  std::fill_n(m_heads, m_bucketCount, nullptr);
  m_used = 0;
  Reset(0.0f);
}

// No head above the highest bucket is ever set, so only the buckets up to it
// are cleared: a frame holds a few effects in a table of thousands.
void CEffectDepthBuckets::Reset(f32 depthScale) {
  assert(m_highest < m_bucketCount);
  if (m_used > 0) std::fill_n(m_heads, m_highest + 1, nullptr);
  m_depthScale = depthScale;
  m_highest = m_used = m_dropped = 0;
}

// Keys spread over [0, 1) when depth is a fraction of the far distance. With far / near = 1024 the
// scale is 0.1, so depth 0.25 has logarithm -2 and key 0.8; depth 1 gives key 1 and is refused,
// and depth 1/1024 gives key 0.
bool CEffectDepthBuckets::Insert(S_EFFECT_DRAW_ITEM* item, u64 userValue, f32 depth) {
  return InsertKey(item, userValue, EffectDepthLog(depth) * m_depthScale + 1.0f);
}

// While m_used is above 0, the head at m_highest is never null; the full-pool path, Reset and
// Chain all rely on that.
bool CEffectDepthBuckets::InsertKey(S_EFFECT_DRAW_ITEM* item, u64 userValue, f32 k) {
  // The negated test also refuses a key that is not a number.
  if (!(k >= 0.0f && k < 1.0f)) return false;
  // Truncation picks the bucket: key 0.8 with 8 buckets gives 6. The clamp keeps the index inside
  // the table however the float product rounds.
  const u32 bucket = std::min(static_cast<u32>(static_cast<f32>(m_bucketCount) * k), m_bucketCount - 1);
  S_EFFECT_DRAW_ENTRY* entry;
  if (m_used < m_capacity) {
    entry = &m_entries[m_used++];
    m_highest = std::max(m_highest, bucket);
  } else {
    // Counts each insert that meets a full pool, whether the new item is refused or an older one
    // loses its entry.
    ++m_dropped;
    // A tie with the farthest bucket also loses, so the items already there stay. Past this line
    // bucket is below m_highest, so m_highest - 1 cannot wrap.
    if (bucket >= m_highest) return false;
    entry = m_heads[m_highest];
    assert(entry);
    // The farthest bucket is about to become empty, so m_highest must move down to the next filled
    // one, or to the new item's bucket. With buckets 2, 5 and 9 filled, an insert into 3 stops at
    // 5 and an insert into 6 stops at 6.
    if (!entry->next) {
      m_heads[m_highest] = nullptr;
      u32 next = m_highest - 1;
      while (next > bucket && !m_heads[next]) --next;
      m_highest = next;
    } else {
      m_heads[m_highest] = entry->next;
    }
  }
  // The pointer alone is stored, so the item must stay valid at least until EndFrame has built the
  // frame.
  entry->item = item;
  entry->userValue = userValue;
  entry->key = k;
  entry->next = m_heads[bucket];
  m_heads[bucket] = entry;
  return true;
}

// Call it once per fill. It joins each bucket's last entry to the next nearer bucket, so a second
// call without a Reset would close the list into a ring once two buckets are filled.
S_EFFECT_DRAW_ENTRY* CEffectDepthBuckets::Chain() {
  S_EFFECT_DRAW_ENTRY* first = nullptr;
  S_EFFECT_DRAW_ENTRY** tail = &first;
  if (m_used == 0) return nullptr;
  // The decrement sits in the test so that the unsigned index still visits bucket 0 and then
  // stops.
  for (u32 b = m_highest + 1; b-- > 0;) {
    if (!m_heads[b]) continue;
    *tail = m_heads[b];
    // Walks to the bucket's last entry, whose next is null, because that is where the nearer
    // bucket has to be attached.
    S_EFFECT_DRAW_ENTRY* e = m_heads[b];
    while (e->next) e = e->next;
    tail = &e->next;
  }
  return first;
}

// ---- the display list ------------------------------------------------------

struct CDX11EffectDisplayList::S_LIST_FRAME {
  S_EFFECT_FRAME frame = {};
  u64 clearedWords[2] = {};
  u32 vertexCount = 0;
  S_EFFECT_LIGHT_BLOCK lightBlock = {};

  // Gives atomic access to a plain u32, so the state can stay an ordinary field of the frame
  // struct. Both sides must go through here while the frame is shared.
  std::atomic_ref<u32> State() { return std::atomic_ref<u32>(frame.state); }
};

namespace {

constexpr u32 kFrameFree = 0, kFrameRecording = 1, kFrameRecorded = 2, kFrameDrawing = 3;
constexpr u32 kDefaultObjectCapacity = 128;
constexpr u32 kUpdatePasses = 9;
// The top three of the 128 shader-resource slots a Direct3D 11 stage has.
constexpr u32 kNoiseSlots[kEffectNoiseBufferCount] = {125, 126, 127};

// Keeps each section of the shared block on a 16-byte boundary: 1 becomes 16, 16 stays 16 and 17
// becomes 32.
u64 RoundUp16(u64 n) { return (n + 15) & ~u64{15}; }

// Pass the same state twice to wait on just one. The acquire load pairs with the release store
// that ends the other side's work, so its writes are visible afterwards.
void SpinWhileState(std::atomic_ref<u32> state, u32 a, u32 b) {
  for (u32 s = state.load(std::memory_order_acquire); s == a || s == b; s = state.load(std::memory_order_acquire))
    plat::Sleep(0);
}

// Waits until the state is neither a nor b, then makes it `to` in one step,
// so the two sides can never both take a frame.
void TakeFrame(std::atomic_ref<u32> state, u32 a, u32 b, u32 to) {
  for (;;) {
    u32 s = state.load(std::memory_order_acquire);
    if (s == a || s == b) {
      plat::Sleep(0);
      continue;
    }
    // Fails if the other side changed the state since the load, and the weak form may also fail
    // for no reason; either way the loop looks at the state afresh.
    if (state.compare_exchange_weak(s, to, std::memory_order_acq_rel, std::memory_order_acquire)) return;
  }
}

bool ContainerTakesPart(const CEffectContainer* c) { return c->IsStarted() && (c->GetVisibilityAtTake() & 1); }

}  // namespace

CDX11EffectDisplayList::CDX11EffectDisplayList() { plat::InitializeCriticalSection(&m_lock); }

CDX11EffectDisplayList::~CDX11EffectDisplayList() { plat::DeleteCriticalSection(&m_lock); }

// Carves the list, its frames and all its tables out of one zeroed block. The caller receives the
// single reference set here.
CDX11EffectDisplayList* CDX11EffectDisplayList::Create(CDX11SynergisticGraphicsContext* device, u32 bucketCount,
                                                       u32 entryCapacity, u32 vertexCapacity, u32 frameCount,
                                                       IMemoryAllocator* allocator,
                                                       const S_EFFECT_DISPLAY_LIST_PARAM* param) {
  if (!device || !bucketCount || !entryCapacity || !frameCount || !allocator) return nullptr;
  const u32 objects = param ? param->objectCapacity : kDefaultObjectCapacity;
  const u32 lights = param ? param->lightCapacity : 0;
  // Without a vertex capacity there is room for four vertices per entry, so 1000 entries give
  // 4000.
  const u64 F = frameCount, E = entryCapacity, B = bucketCount, V = vertexCapacity ? vertexCapacity : E * 4;
  // The stream is one buffer of V vertices; the device takes a u32 size.
  if (V * sizeof(S_EFFECT_VERTEX) > 0xFFFFFFFFull) return nullptr;

  // The list must stay at offset 0, because Destroy frees the whole block through its own address.
  const u64 listOffset = 0;
  const u64 framesOffset = listOffset + RoundUp16(sizeof(CDX11EffectDisplayList));
  const u64 entriesOffset = framesOffset + RoundUp16(F * sizeof(S_LIST_FRAME));
  const u64 batchesOffset = entriesOffset + RoundUp16(E * sizeof(S_EFFECT_DRAW_ENTRY));
  // Batches and vertices have a share per ring frame, while entries and heads exist once and are
  // reused by each BeginFrame.
  const u64 headsOffset = batchesOffset + RoundUp16(F * E * sizeof(S_EFFECT_BATCH));
  const u64 scratchOffset = headsOffset + RoundUp16(B * sizeof(S_EFFECT_DRAW_ENTRY*));
  const u64 countsOffset = scratchOffset + RoundUp16(F * V * sizeof(S_EFFECT_VERTEX));
  const u64 arraysOffset = countsOffset + RoundUp16(F * sizeof(u32));
  // First one row pointer per frame, then the rows themselves. With 2 frames of 128 objects that
  // is 2 + 256 pointers, and frame 1's row starts 128 slots into the second part.
  const u64 lightsOffset = arraysOffset + RoundUp16(F * sizeof(void*) + F * objects * sizeof(void*));
  const u64 total = lightsOffset + RoundUp16(u64{lights} * kEffectLightRecordSize);

  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagEffect);
  // The zeroing matters: the kept-object counts are not written in Create, and the first
  // BeginFrame already reads one to release old objects.
  u8* memory = static_cast<u8*>(allocator->AllocAlignedZeroed(total, 16, &info));
  if (!memory) return nullptr;
  auto* list = new (memory + listOffset) CDX11EffectDisplayList();
  list->m_refCount = 1;
  list->m_allocator = allocator;
  list->m_frameCount = frameCount;
  list->m_entryCapacity = entryCapacity;
  list->m_frames = reinterpret_cast<S_LIST_FRAME*>(memory + framesOffset);
  for (u32 f = 0; f < frameCount; ++f) new (&list->m_frames[f]) S_LIST_FRAME();
  InitEffectBlendTables(list->m_blendTables[0], list->m_blendTables[1]);

  CDX11GraphicsDevice* gfx = GetGraphicsDevice();
  // All frames share this one stream. Each takes its own reference, which Destroy gives back frame
  // by frame, and the creating reference is dropped after the loop.
  CDX11VertexStream* stream =
      gfx ? gfx->CreateVertexStream(nullptr, static_cast<u32>(V * sizeof(S_EFFECT_VERTEX)), 0) : nullptr;
  for (u32 f = 0; f < frameCount; ++f) {
    S_EFFECT_FRAME& frame = list->m_frames[f].frame;
    InitEffectViewTables(&frame.view);
    frame.vertexStream = stream;
    if (stream) AddResourceRef(stream);
    frame.vertexMemory = memory + scratchOffset + f * V * sizeof(S_EFFECT_VERTEX);
    frame.vertexBytes = static_cast<u32>(V * sizeof(S_EFFECT_VERTEX));
    frame.batches = reinterpret_cast<S_EFFECT_BATCH*>(memory + batchesOffset + f * E * sizeof(S_EFFECT_BATCH));
    frame.batchCapacity = entryCapacity;
  }
  if (stream) ReleaseResourceRef(stream);
  AddResourceRef(device);
  list->m_device = device;
  // Checked this late so that the list can be torn down in the normal way: the frames are
  // constructed, the device is referenced, and m_objectCounts is still null, which makes
  // ReleaseKeptObjects return at once.
  if (!stream) {
    ReleaseOwnedResource(list);
    return nullptr;
  }
  list->m_lightCapacity = lights;
  list->m_lights = memory + lightsOffset;
  list->m_objectCapacity = objects;
  // With capacity 0 the count table stays null, and that null is what switches object keeping off
  // in the register and draw calls.
  if (objects > 0) {
    list->m_objectCounts = reinterpret_cast<u32*>(memory + countsOffset);
    list->m_objectArrays = reinterpret_cast<CEffectObject***>(memory + arraysOffset);
    auto** arrays = reinterpret_cast<CEffectObject**>(memory + arraysOffset + F * sizeof(void*));
    for (u32 f = 0; f < frameCount; ++f) list->m_objectArrays[f] = arrays + u64{f} * objects;
  }
  list->m_buckets.Init(reinterpret_cast<S_EFFECT_DRAW_ENTRY*>(memory + entriesOffset), entryCapacity,
                       reinterpret_cast<S_EFFECT_DRAW_ENTRY**>(memory + headsOffset), bucketCount);
  return list;
}

void CDX11EffectDisplayList::Destroy() {
  const u32 current = m_currentFrame.load(std::memory_order_acquire);
  for (u32 f = 0; f < m_frameCount; ++f) {
    S_LIST_FRAME& frame = m_frames[f];
    // A frame still open is this side's own: waiting for it would never end.
    if (!(f == current && m_openCount != 0)) SpinWhileState(frame.State(), kFrameRecording, kFrameRecording);
    if (CDX11VertexStream* stream = frame.frame.vertexStream) {
      // The device's bindings belong to its recording thread; a teardown job
      // runs after the lists were last drawn and leaves them alone.
      if (m_device && m_device->IsRecordingThread() && m_device->GetMirroredStream(0) == stream)
        m_device->SetVertexStream(0, nullptr, 0, 0);
      frame.frame.vertexStream = nullptr;
      ReleaseResourceRef(stream);
    }
    frame.frame.vertexMemory = nullptr;
  }
  for (u32 f = 0; f < m_frameCount; ++f) ReleaseKeptObjects(f);
  if (m_device) ReleaseResourceRef(m_device);
  // Copied out first, since the member is gone once the destructor has run. The frames are
  // destroyed by hand before that, while m_frames and m_frameCount can still be read.
  IMemoryAllocator* allocator = m_allocator;
  for (u32 f = 0; f < m_frameCount; ++f) m_frames[f].~S_LIST_FRAME();
  this->~CDX11EffectDisplayList();
  allocator->Free(this);
}

CDX11EffectDisplayList::S_LIST_FRAME& CDX11EffectDisplayList::Current() const {
  return m_frames[m_currentFrame.load(std::memory_order_acquire)];
}

u32 CDX11EffectDisplayList::GetFrameState(u32 frame) const {
  return frame < m_frameCount ? m_frames[frame].State().load(std::memory_order_acquire) : kFrameFree;
}

u32 CDX11EffectDisplayList::GetKeptObjectCount(u32 frame) const {
  return m_objectCounts && frame < m_frameCount ? m_objectCounts[frame] : 0;
}

const S_EFFECT_FRAME* CDX11EffectDisplayList::GetFrame(u32 frame) const {
  return frame < m_frameCount ? &m_frames[frame].frame : nullptr;
}

// The recording state also covers a DispatchGPUParticles in progress, so this waits for that too.
void CDX11EffectDisplayList::WaitForFrame() { SpinWhileState(Current().State(), kFrameRecording, kFrameRecording); }

// Gives back the references KeepObject took. Apart from teardown this happens when the slot is
// reopened, so in a ring of 3 an object kept in one frame is held until the third BeginFrame after
// it.
void CDX11EffectDisplayList::ReleaseKeptObjects(u32 frame) {
  if (!m_objectCounts) return;
  CEffectObject** objects = m_objectArrays[frame];
  for (u32 i = 0; i < m_objectCounts[frame]; ++i) {
    ReleaseResourceRef(objects[i]);
    objects[i] = nullptr;
  }
  m_objectCounts[frame] = 0;
}

bool CDX11EffectDisplayList::BeginFrame(u32 endCount, const S_CAMERA& camera, const S_EFFECT_LIGHT_BLOCK* lights,
                                        const S_EFFECT_LIGHT_SET* lightSet) {
  assert(endCount > 0);
  if (m_openCount != 0) return false;
  // A zero open count is not enough: EndFrame lowers it before building, and the frame is finished
  // only once its state leaves recording.
  WaitForFrame();
  // The index starts at 0, so with two or more frames the first one opened is frame 1.
  const u32 index = (m_currentFrame.load(std::memory_order_relaxed) + 1) % m_frameCount;
  S_LIST_FRAME& record = m_frames[index];
  // A frame that was recorded but not drawn is taken over as well, so skipped draws do not block
  // recording.
  TakeFrame(record.State(), kFrameRecording, kFrameDrawing, kFrameRecording);
  // Published after the slot is marked as recording, so a Draw that reads the new index finds that
  // state and waits.
  m_currentFrame.store(index, std::memory_order_release);
  S_EFFECT_FRAME& frame = record.frame;
  frame.batchCapacity = m_entryCapacity;
  record.clearedWords[0] = record.clearedWords[1] = 0;

  // The set counts as lit only if it has records and the low four bits of both layout and counts
  // are non-zero. Otherwise the row is zeroed, so no light is left over from the slot's previous
  // use.
  const bool lit = lightSet && lightSet->records && (lightSet->layout & 0xF) && (lightSet->counts & 0xF);
  if (lit)
    std::memcpy(frame.view.lightRow, &lightSet->records[0], sizeof frame.view.lightRow);
  else
    std::memset(frame.view.lightRow, 0, sizeof frame.view.lightRow);

  frame.camera = camera;
  // The block is copied and the frame points at the copy, so the caller's block need not outlive
  // this call.
  if (lights) {
    record.lightBlock = *lights;
    frame.lights = &record.lightBlock;
  } else {
    record.lightBlock.values[0] = 0.0f;
    frame.lights = nullptr;
  }
  frame.viewWords[0] = m_viewWords[0];
  frame.viewWords[1] = m_viewWords[1];
  // The camera's world matrix is the inverse of its view.
  S_FLOAT_MATRIX44 world;
  InverseOrthogonalTransform(&world, &camera.view);
  std::memcpy(frame.view.cameraWorld, world.m, sizeof frame.view.cameraWorld);
  PackEffectViewWords(&frame.view);

  m_effectCamera.SetupFromCamera(camera);
  m_currentTextures = nullptr;
  // A camera without a usable depth range (far <= near, near <= 0) gets
  // scale 0: every key is 1 and falls out.
  const f32 ratio = camera.nearZ > 0.0f ? camera.farZ / camera.nearZ : 0.0f;
  const f32 range = std::isfinite(ratio) ? EffectDepthLog(ratio) : 0.0f;
  {
    plat::CriticalSectionLock lock(&m_lock);
    // Setting the count opens registration. It shares the lock with the bucket reset, so no item
    // can slip in between and be lost.
    m_openCount = endCount;
    // far / near = 1024 gives range 10 and scale 0.1. Unsorted items use key 0 directly and are
    // accepted even when the scale is 0.
    m_buckets.Reset(range > 0.0f ? 1.0f / range : 0.0f);
    ReleaseKeptObjects(index);
    m_lightCount = 0;
  }
  return true;
}

void CDX11EffectDisplayList::RegisterKey(S_EFFECT_DRAW_ITEM* item, f32 depth, bool sorted) {
  plat::CriticalSectionLock lock(&m_lock);
  // Late items are ignored silently: once the count is 0, EndFrame walks the chained entries
  // without the lock, and an insert could change them underneath it.
  if (m_openCount == 0) return;
  // Each entry carries the texture list set by the latest RegisterEffectObject, or null if none
  // has run since BeginFrame.
  const u64 user = reinterpret_cast<uptr>(m_currentTextures);
  (void)(sorted ? m_buckets.Insert(item, user, depth) : m_buckets.InsertKey(item, user, 0.0f));
}

void CDX11EffectDisplayList::RegisterDrawItem(S_EFFECT_DRAW_ITEM* item, f32 depth) {
  // A depth that is not finite would give no usable bucket.
  if (std::isfinite(depth)) RegisterKey(item, depth, true);
}

void CDX11EffectDisplayList::RegisterUnsortedDrawItem(S_EFFECT_DRAW_ITEM* item) { RegisterKey(item, 0.0f, false); }

void CDX11EffectDisplayList::RegisterLight(const void* record) {
  plat::CriticalSectionLock lock(&m_lock);
  // Records beyond the capacity are dropped. The record is copied, the third one landing at byte
  // 288.
  if (m_lightCount >= m_lightCapacity) return;
  std::memcpy(m_lights + u64{m_lightCount} * kEffectLightRecordSize, record, kEffectLightRecordSize);
  ++m_lightCount;
}

// An object whose containers are all finished, or that has none, is not kept.
void CDX11EffectDisplayList::KeepObject(CEffectObject* object) {
  bool unfinished = false;
  for (u32 c = 0; c < object->GetContainerCount() && !unfinished; ++c)
    unfinished = !object->GetContainer(c)->IsFinishedForDraw();
  if (!unfinished) return;
  plat::CriticalSectionLock lock(&m_lock);
  const u32 frame = m_currentFrame.load(std::memory_order_relaxed);
  u32& count = m_objectCounts[frame];
  // Leaves before the reference and the commit, so an object that finds no room is neither held
  // nor has its time steps committed.
  if (count >= m_objectCapacity) return;
  AddResourceRef(object);
  object->CommitTimeSteps();
  m_objectArrays[frame][count++] = object;
}

void CDX11EffectDisplayList::RegisterEffectObject(CEffectObject* object) {
  // Must come before the containers register, because their items call back through m_register
  // into RegisterKey, which stores this pointer.
  m_currentTextures = EffectTextureListOf(object->GetDrawResource());
  for (u32 c = 0; c < object->GetContainerCount(); ++c)
    object->GetContainer(c)->RegisterDraw(&m_register, &m_effectCamera);
  if (m_objectCounts && (object->GetFlags() & kEffectObjectGPU)) KeepObject(object);
}

void CDX11EffectDisplayList::RegisterEffectObjectForUpdate(CEffectObject* object) {
  if (m_objectCounts) KeepObject(object);
}

// After BeginFrame(3, ...) the first two calls just count down and ignore their context; the third
// builds the frame with its own.
void CDX11EffectDisplayList::EndFrame(CEffectDrawContext* context) {
  S_EFFECT_DRAW_ENTRY* chain;
  {
    plat::CriticalSectionLock lock(&m_lock);
    assert(m_openCount > 0);
    if (m_openCount == 0 || --m_openCount != 0) return;
    chain = m_buckets.Chain();
    // The sum is the number of entries the frame asked for: a pool of 100 offered 130 usable keys
    // records 130, which helps when choosing entryCapacity.
    m_peakEntries = std::max(m_peakEntries, m_buckets.GetUsed() + m_buckets.GetDropped());
  }
  m_lastChain = chain;
  S_LIST_FRAME& record = Current();
  context->SetUserValueFlag(m_drawingBytes[0] != 0);
  context->SetFrameBlend(m_drawingBytes[1] != 0);
  context->BuildFrame(chain, &record.frame, m_entryCapacity);
  record.vertexCount = context->GetVerticesUsed();
  m_peakVertices = std::max(m_peakVertices, record.vertexCount);
  // Set before the state store below, so a side that takes the recorded frame also sees that its
  // steps are still to be run.
  m_updatePending.store(true, std::memory_order_release);
  // The hand-over: this release makes the vertices, batches and vertex count visible to whoever
  // takes the frame. Nothing in the frame may be written here after it.
  record.State().store(kFrameRecorded, std::memory_order_release);
}

void CDX11EffectDisplayList::UpdatePass(CDX11SynergisticGraphicsContext* context, u32 frame) {
  // The exchange lets one caller per built frame run the steps. If DispatchGPUParticles did so,
  // Draw returns here, and a repeated Draw does not advance the objects again.
  if (!m_updatePending.exchange(false, std::memory_order_acq_rel)) return;
  for (u32 i = 0; i < kEffectNoiseBufferCount; ++i)
    context->SetShaderResource(kStageCompute, kNoiseSlots[i], GetEffectNoiseBuffer(i));
  CEffectObject** objects = m_objectArrays[frame];
  const u32 n = m_objectCounts[frame];
  u32 steps = 1;
  for (u32 i = 0; i < n; ++i) {
    objects[i]->TakeTimeSteps();
    steps = std::max(steps, objects[i]->GetTakenCount());
  }
  // Every object finishes a pass before the next pass starts, and all passes of a step finish
  // before the next step. With objects holding 3 and 1 steps, round 0 runs both and rounds 1 and 2
  // run the first alone.
  for (u32 s = 0; s < steps; ++s) {
    for (u32 pass = 0; pass < kUpdatePasses; ++pass) {
      for (u32 i = 0; i < n; ++i) {
        CEffectObject* object = objects[i];
        if (object->GetTakenCount() <= s) continue;
        const f32 t = object->GetTakenStep(s);
        for (u32 c = 0; c < object->GetContainerCount(); ++c) {
          CEffectContainer* container = object->GetContainer(c);
          if (container->IsStarted()) (void)container->UpdateStep(context, t, s, pass);
        }
      }
    }
  }
  for (u32 i = 0; i < n; ++i) objects[i]->ClearTakenCount();
  for (u32 i = 0; i < kEffectNoiseBufferCount; ++i) context->SetShaderResource(kStageCompute, kNoiseSlots[i], nullptr);
}

void CDX11EffectDisplayList::PreparePass(CEffectCamera* camera, u32 frame) {
  CEffectObject** objects = m_objectArrays[frame];
  const u32 n = m_objectCounts[frame];
  for (u32 pass = 0; pass < 2; ++pass) {
    for (u32 i = 0; i < n; ++i) {
      CEffectObject* object = objects[i];
      if (!object->IsCommittedFlagSet()) continue;
      bool prepared = false;
      for (u32 c = 0; c < object->GetContainerCount(); ++c) {
        CEffectContainer* container = object->GetContainer(c);
        if (!ContainerTakesPart(container)) continue;
        (void)container->PrepareDraw(camera, pass);
        prepared = true;
      }
      // Cleared only in the second pass, since both passes test the flag. An object with no
      // container taking part keeps it, and so can still be prepared by a later draw.
      if (pass == 1 && prepared) object->ClearCommittedFlag();
    }
  }
}

// Takes a free frame as well as a recorded one, so the current frame can be drawn repeatedly until
// BeginFrame moves on.
void CDX11EffectDisplayList::Draw(CEffectDrawContext* context, IEffectShader* shader,
                                  const S_EFFECT_LIGHT_SET* lightSet, u32 sampler, const S_CAMERA* camera, bool opaque,
                                  bool translucent, u32 filter) {
  const u32 index = m_currentFrame.load(std::memory_order_acquire);
  S_LIST_FRAME& record = m_frames[index];
  TakeFrame(record.State(), kFrameRecording, kFrameDrawing, kFrameDrawing);
  S_EFFECT_FRAME& frame = record.frame;
  if (CDX11VertexStream* stream = frame.vertexStream) {
    // Limited to the stream's size; a frame without vertices skips the lock altogether.
    const u32 bytes = std::min<u64>(stream->GetSize(), u64{record.vertexCount} * sizeof(S_EFFECT_VERTEX));
    if (bytes > 0) {
      // Only the frame's vertices: the rest of the stream is not drawn.
      if (void* p = stream->Lock(0, bytes, kLockDiscard)) {
        std::memcpy(p, frame.vertexMemory, bytes);
        stream->Unlock();
      }
    }
  }
  const S_CAMERA* drawCamera = camera ? camera : &frame.camera;
  (void)context->DrawFrame(&frame, shader, lightSet, sampler, &m_blendTables[0][0], drawCamera, opaque, translucent,
                           filter);
  const u32 kept = GetKeptObjectCount(index);
  CDX11SynergisticGraphicsContext* graphics = context->GetGraphicsContext();
  // GPU elements belong to the translucent call, so drawing opaque and translucent separately does
  // not draw them twice.
  if (translucent && kept > 0 && graphics) {
    CEffectCamera effectCamera;
    // Built from the camera actually used, so an override passed to Draw applies to the GPU
    // elements too.
    effectCamera.SetupFromCamera(*drawCamera);
    graphics->SetPassFlag(true);
    UpdatePass(graphics, index);
    PreparePass(&effectCamera, index);
    graphics->SetPassFlag(false);
    CEffectObject** objects = m_objectArrays[index];
    for (u32 i = 0; i < kept; ++i) {
      const S_EFFECT_TEXTURE_LIST* textures = EffectTextureListOf(objects[i]->GetDrawResource());
      for (u32 c = 0; c < objects[i]->GetContainerCount(); ++c) {
        CEffectContainer* container = objects[i]->GetContainer(c);
        if (ContainerTakesPart(container))
          (void)context->DrawGPUElements(container, textures, &frame, shader, lightSet, sampler,
                                         &m_blendTables[0][0], drawCamera);
      }
    }
  }
  // Lets BeginFrame reuse the slot. The kept objects stay referenced until it does.
  record.State().store(kFrameFree, std::memory_order_release);
}

u32 CDX11EffectDisplayList::DispatchGPUParticles(CDX11SynergisticGraphicsContext* context,
                                                 CDX11Buffer* const buffers[4], u64 value, u32 baseIndex) {
  const u32 index = m_currentFrame.load(std::memory_order_acquire);
  S_LIST_FRAME& record = m_frames[index];
  // Takes the frame back to recording rather than drawing, so Draw and BeginFrame both wait until
  // the dispatch is done. Every way out must store recorded again, or they would spin forever.
  TakeFrame(record.State(), kFrameRecording, kFrameDrawing, kFrameRecording);
  const u32 kept = GetKeptObjectCount(index);
  if (kept == 0 || !context) {
    record.State().store(kFrameRecorded, std::memory_order_release);
    return 0;
  }
  context->SetPassFlag(true);
  UpdatePass(context, index);
  for (u32 slot = 0; slot < 4; ++slot)
    context->SetComputeUav(slot, buffers && buffers[slot] ? buffers[slot]->m_uav.get() : nullptr);
  u32 count = 0;
  CEffectObject** objects = m_objectArrays[index];
  for (u32 i = 0; i < kept; ++i) {
    if (!(objects[i]->GetFlags() & kEffectObjectGPUParticles)) continue;
    for (u32 c = 0; c < objects[i]->GetContainerCount(); ++c) {
      CEffectContainer* container = objects[i]->GetContainer(c);
      // Each container starts where the previous one ended: from base 100, containers returning 30
      // and 20 receive 100 and 130, and the call returns 50.
      if (ContainerTakesPart(container)) count += container->DispatchGPUParticles(context, value, baseIndex + count);
    }
  }
  // Direct3D 11 does not allow a resource to be bound for unordered access and as a shader input
  // at once, so the slots are emptied before the buffers are read elsewhere.
  for (u32 slot = 0; slot < 4; ++slot) context->SetComputeUav(slot, nullptr);
  context->SetPassFlag(false);
  record.State().store(kFrameRecorded, std::memory_order_release);
  return count;
}

// ---- the register effects call ---------------------------------------------

void CDX11EffectDisplayList::CEffectRegister::RegisterDrawItem(void* item) {
  // The cast is unchecked: containers must pass S_EFFECT_DRAW_ITEM pointers through this
  // interface.
  m_list->RegisterUnsortedDrawItem(static_cast<S_EFFECT_DRAW_ITEM*>(item));
}

void CDX11EffectDisplayList::CEffectRegister::RegisterSortedDrawItem(void* item, f32 depth) {
  m_list->RegisterDrawItem(static_cast<S_EFFECT_DRAW_ITEM*>(item), depth);
}

void CDX11EffectDisplayList::CEffectRegister::RegisterLight(const void* record) { m_list->RegisterLight(record); }

}  // namespace orgl
