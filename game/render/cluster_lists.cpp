/*
 * Keeps lights and decals in rings of GPU buffers and runs the culling shaders that assign them to
 * a grid of screen tiles and depth slices. A writer opens a free slot, fills it and publishes it;
 * a reader acquires the next published slot, calls Build and releases the slot afterwards. Build
 * computes the slice depths, runs the culler on the acquired slot and binds the buffers for later
 * shaders. Both kinds of list share the ring and grid code, but the light list maps its buffers
 * per batch, while the decal list keeps them mapped for the whole write.
 */
#include "game/render/cluster_lists.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gfx/buffer.h"
#include "engine/gfx/device.h"
#include "engine/shader/cluster_accessories.h"
#include "engine/shader/cluster_culling_shaders.h"
#include "engine/shader/shader_parameter_table.h"

// The values are positional, so they have to stay in the order of the struct's fields.
const SClusterLightListSettings kDefaultLightListSettings = {
    64, 16, 500.0f, 20000.0f, 100.0f, 2, 2048, 1, 510, 1000000, 134, 134, 32, 0, 1, 0, 1, 0};
const SClusterDecalListSettings kDefaultDecalListSettings = {
    64, 16, 500.0f, 20000.0f, 100.0f, 2, 2048, 1000000, 3, 64, 32, 0, 1};

namespace {

using orgl::CClusterBoxCullingShader;
using orgl::CClusterDecalListAccessory;
using orgl::CClusterLightCullingShader;
using orgl::CClusterLightListAccessory;
using orgl::CDX11Buffer;

constexpr u32 kViewsBoth = 136, kViewsResource = 8;
constexpr u32 kFormatPlain = 0, kFormatPair = 23, kFormatWide = 24, kFormatNarrow = 32, kFormatByte = 36;

// The memory comes back zeroed, or null on failure. The clean-up code relies on the zeros: after a
// half-finished Create, buffer pointers that were never set read as null and are skipped.
template <class T>
T* AllocListArray(orgl::IMemoryAllocator* allocator, u64 count) {
  const orgl::S_ALLOCATION_INFO info = orgl::kAllocInfoGame;
  auto* p = static_cast<T*>(allocator->AllocAligned(count * sizeof(T), 8, &info));
  if (p) std::memset(static_cast<void*>(p), 0, count * sizeof(T));
  return p;
}
template <class T>
void FreeListArray(orgl::IMemoryAllocator* allocator, T*& p) {
  if (p) allocator->Free(p);
  p = nullptr;
}
// Gives up one reference; the buffer lives on while another holder, such as a culler's m_counter,
// still has its own. Nulling the pointer makes a second call do nothing.
void DropBuffer(CDX11Buffer*& buffer) {
  if (buffer) orgl::ReleaseResourceRef(buffer);
  buffer = nullptr;
}

// A buffer of `bytes` (64-bit count; 0 or beyond 32 bits refused) holding
// `count` copies of `entry` (or zeros without one).
CDX11Buffer* MakeBuffer(u64 bytes, u32 format, u32 views, const void* entry = nullptr, u32 entryBytes = 0) {
  if (bytes == 0 || bytes > 0xFFFFFFFFu) return nullptr;
  std::vector<u8> initial(bytes, 0);
  // Only whole entries are copied and the rest stays zero: 40 bytes with a 16-byte entry get two
  // copies and 8 zero bytes. entryBytes must not be 0 when an entry is given, since the loop
  // advances by it.
  if (entry)
    for (u64 at = 0; at + entryBytes <= bytes; at += entryBytes) std::memcpy(&initial[at], entry, entryBytes);
  return orgl::CreateSizedBuffer(orgl::GetGraphicsDevice(), bytes, format, views, initial.data());
}

// Maps [first, first + count) entries of `stride` bytes for writing.
u8* LockEntries(CDX11Buffer* buffer, u32 first, u32 count, u32 stride) {
  if (!buffer) return nullptr;
  void* out = nullptr;
  return buffer->Lock(first * stride, count * stride, orgl::kLockWrite, &out) ? static_cast<u8*>(out) : nullptr;
}

// Begins the culler, runs every pass that begins (commit, dispatch), and
// ends it.
void RunCuller(orgl::CShader* culler, orgl::CDX11SynergisticGraphicsContext* context) {
  if (!culler->BeginWithOptions(nullptr, 0)) return;
  const u32 passes = culler->ResolvePassCount();
  for (u32 pass = 0; pass < passes; ++pass) {
    // A pass that does not begin is skipped without ending the run, so ReleaseStateSet below still
    // pairs with the begin above.
    if (!culler->BeginPassEx(nullptr, pass)) continue;
    // The states are committed before the dispatch so that the dispatch runs with the values set
    // on the culler.
    culler->CommitStates(nullptr);
    u32 x = 0, y = 0, z = 0;
    if (culler->GetDispatchSize(&x, &y, &z) && context) context->Dispatch(x, y, z);
    culler->ResetPass();
  }
  culler->ReleaseStateSet(nullptr);
}

// Counts go into their slot as integer bits, marked only when changed.
void SetCount(orgl::CShaderParameterTable* table, u32 slot, u32 value) {
  if (table) table->SetInlineWords(slot, &value, 1);
}
// The screen goes in at every build.
void SetScreen(orgl::CClusterCullingShader* culler, u32 slot, u32 width, u32 height) {
  culler->SetScreenSize(width, height);
  // The dirty mask has 64 bits, one per slot, and shifting by 64 or more would be undefined, hence
  // the slot test.
  if (culler->m_ownTable && slot < 64) culler->m_ownTable->m_dirty |= u64{1} << slot;
}

}  // namespace

// Bytes per light in an attribute buffer, from 0 to 3. s is 1 for a non-zero format whose low byte
// has its top bit clear. Without the extra flag, format 0 gives 1, format 1 gives 0, format 3
// gives 1 and 0x88 gives 2; the flag adds 1. A size of 0 makes Create fail, because MakeBuffer
// refuses an empty buffer, so WriteItems can count on at least one byte.
u32 ClusterAttributeSize(u32 format, u32 extraFlag) {
  const u32 s = (format != 0 && static_cast<i8>(format & 0xFF) >= 0) ? 1 : 0;
  const u32 base = (1 - s) + (extraFlag ? 1 : 0);
  if (format == 3) return base + 1;
  if (s == 1 || !(format & 8)) return base;
  return base + 1;
}

// Tile counts round up, so a partly covered tile at the edge still gets clusters: 1920 by 1080
// with tiles of 64 gives 30 by 17. The sum is done in 64 bits so that it cannot wrap. On false the
// outputs are left unset.
bool ClusterGrid(u32 width, u32 height, u32 tileSize, u32 slices, u32* x, u32* y, u32* z) {
  if (tileSize == 0 || slices == 0) return false;
  *x = u32((u64{width} + tileSize - 1) / tileSize);
  *y = u32((u64{height} + tileSize - 1) / tileSize);
  *z = slices;
  return true;
}

// Fills slices + 1 boundaries: the view's near, the clamped near n, then steps of equal ratio up
// to the clamped far f. With 4 slices, view near 10, view far 4000, limits 500 and 20000 and
// offset 100, n is max(500, 110) = 500 and f is 4000, so the table is 10, 500, 1000, 2000, 4000.
void ComputeSliceTable(f32* table, u32 slices, f32 viewNear, f32 viewFar, f32 nearLimit, f32 farLimit, f32 offset,
                       f32* nearOut, f32* farOut) {
  f32 n = std::max(nearLimit, viewNear + offset);
  // The test below is written as a negation so that a NaN far, which fails every comparison, also
  // becomes n.
  f32 f = std::min(viewFar, farLimit);
  // A camera whose far lies at or below the near limit gets one depth: the
  // table stays monotonic and log2 never sees a smaller value.
  if (!(f >= n)) f = n;
  table[0] = viewNear;
  table[1] = n;
  if (f == n) {
    for (u32 i = 2; i < slices; ++i) table[i] = n;
  } else if (n > 0.0f) {
    // Equal steps in log2 are equal ratios in depth, which keeps near slices thin and far ones
    // thick. log2 needs a positive n, so other values take the linear branch below.
    const f32 a = std::log2(n), step = (std::log2(f) - a) / f32(slices - 1);
    for (u32 i = 2; i < slices; ++i) table[i] = std::exp2(a + f32(i - 1) * step);
  } else {
    for (u32 i = 2; i < slices; ++i) table[i] = n + (f - n) * f32(i - 1) / f32(slices - 1);
  }
  // Stored last and directly, so the end is exactly f without rounding from exp2. With a single
  // slice this overwrites the n put in table[1].
  table[slices] = f;
  *nearOut = n;
  *farOut = f;
}

// ---- ring ---------------------------------------------------------------------------------------------

template <class List, class Settings>
List* CClusterRing::Construct(orgl::IMemoryAllocator* allocator, u32 width, u32 height, const Settings& settings,
                              void (*destroy)(List*)) {
  assert(allocator);
  const orgl::S_ALLOCATION_INFO info = orgl::kAllocInfoGame;
  void* memory = allocator->Alloc(sizeof(List), &info);
  if (!memory) return nullptr;
  auto* list = new (memory) List();
  list->m_allocator = allocator;
  list->m_settings = settings;
  list->m_width = width;
  list->m_height = height;
  if (!list->Create()) {
    // Create returns at its first failure without cleaning up, so destroy has to accept a list
    // with any part still null.
    destroy(list);
    return nullptr;
  }
  list->Reset();
  return list;
}

bool CClusterRing::CreateGrid(u32 tileSize, u32 slices, u32 ringSize) {
  u32 x, y, z;
  if (ringSize == 0 || !ClusterGrid(m_width, m_height, tileSize, slices, &x, &y, &z)) return false;
  // Multiplied in 64 bits because the count is stored in 32; a grid that does not fit is refused
  // rather than truncated.
  const u64 clusters = u64{x} * y * z;
  if (clusters > 0xFFFFFFFFu) return false;
  m_clusters = u32(clusters);
  m_ringSize = ringSize;
  // One more entry than slices, because the table holds the boundaries between them.
  m_sliceTable = AllocListArray<f32>(m_allocator, u64{slices} + 1);
  if (!m_sliceTable) return false;
  m_sliceTableLength = slices + 1;
  return true;
}

void CClusterRing::FreeGrid() { FreeListArray(m_allocator, m_sliceTable); }

// Free, ready, open and acquired slots together always make up the ring size. In a ring of 2,
// (free, ready) goes from (2, 0) to (1, 0) when a write opens, (1, 1) when it is published, (1, 0)
// on Acquire and back to (2, 0) on Release.
void CClusterRing::ResetRing() {
  m_ready = 0;
  m_free = m_ringSize;
  m_current = kNoSlot;
  m_locked = 0;
}

void CClusterRing::OpenWrite(u32 slot) {
  // The caller has already checked both conditions; with asserts compiled out, a slot opened when
  // none is free would wrap m_free.
  assert(!m_locked && m_free > 0);
  --m_free;
  m_write = slot;
  m_locked = 1;
}

void CClusterRing::PublishWrite() {
  assert(m_locked);
  ++m_ready;
  m_locked = 0;
}

// Slots are taken in ring order: with three slots, 0, 1, 2, then 0 again. When nothing is
// published m_current keeps its value, so Build can go on using the slot acquired last.
bool CClusterRing::Acquire() {
  if (m_ready == 0) return false;
  m_current = m_current == kNoSlot ? 0 : (m_current + 1) % m_ringSize;
  --m_ready;
  return true;
}

void CClusterRing::Release() {
  assert(m_free < m_ringSize && "Release pairs with an Acquire");
  // The slot can be written again from here on, while m_current still names it. Release therefore
  // belongs after the last use of the slot's data.
  ++m_free;
}

void CClusterRing::BuildSliceTable(u32 slices, f32 viewNear, f32 viewFar, f32 nearLimit, f32 farLimit, f32 offset,
                                   f32* nearOut, f32* farOut) {
  ComputeSliceTable(m_sliceTable, slices, viewNear, viewFar, nearLimit, farLimit, offset, nearOut, farOut);
}

// ---- light list ---------------------------------------------------------------------------------------

CClusterLightList* CreateClusterLightList(orgl::IMemoryAllocator* allocator, u32 width, u32 height,
                                          const SClusterLightListSettings& settings) {
  return CClusterLightList::Construct(allocator, width, height, settings, DestroyClusterLightList);
}

bool CClusterLightList::Create() {
  const SClusterLightListSettings& s = m_settings;
  // These two formats fix the bytes per index below: 2 for kFormatNarrow, 4 for kFormatWide.
  if (s.indexFormat != kFormatWide && s.indexFormat != kFormatNarrow) return false;
  if (!CreateGrid(s.tileSize, s.slices, s.ringSize)) return false;
  const u64 clusters = m_clusters;
  m_attributeSize = ClusterAttributeSize(s.attributeFormat, s.attributeExtra);
  m_secondAttributeSize = ClusterAttributeSize(s.secondAttributeFormat, s.secondAttributeExtra);
  const u64 b = s.indexFormat == kFormatNarrow ? 2 : 4;
  // The per-cluster layout gives each cluster 4 bytes plus its own entries: 2-byte indices, 30
  // entries and 10 clusters need 2 * (2 + 30) * 10 = 640 bytes. The other layout gives each
  // cluster 8 bytes and adds one common area of extraCapacity indices.
  const u64 indexBytes = s.perClusterLayout ? b * (4 / b + s.entriesPerCluster) * clusters
                                            : b * ((8 / b) * clusters + s.extraCapacity);
  m_indices = MakeBuffer(indexBytes, s.indexFormat, kViewsBoth);
  m_slots = AllocListArray<SSlot>(m_allocator, s.ringSize);
  m_second = AllocListArray<SSlot>(m_allocator, s.ringSize);
  m_counts = AllocListArray<SCounts>(m_allocator, s.ringSize);
  if (!m_indices || !m_slots || !m_second || !m_counts) return false;
  const f32 position[4] = {0, 0, 0, -1.0f};
  const f32 parameters[8] = {0, 0, 0, 0, 1.0f, 1.0f, 1.0f, 1.0f};
  const f32 extra[2] = {1.0f, 0.5f};
  const u64 n = s.maxLights;
  for (u32 i = 0; i < s.ringSize; ++i) {
    SSlot& slot = m_slots[i];
    slot.positions = MakeBuffer(16 * n, kFormatPlain, kViewsBoth, position, 16);
    slot.parameters = MakeBuffer(32 * n, kFormatPlain, kViewsBoth, parameters, 32);
    slot.attributes = MakeBuffer(u64{m_attributeSize} * n, kFormatByte, kViewsBoth);
    if (!slot.positions || !slot.parameters || !slot.attributes) return false;
    if (s.extraBuffer && !(slot.extra = MakeBuffer(8 * n, kFormatPair, kViewsBoth, extra, 8))) return false;
    // Without a second capacity the zeroed second slot keeps null buffers, which Build then passes
    // on as they are.
    if (s.secondCapacity == 0) continue;
    const u64 m = s.secondCapacity;
    SSlot& second = m_second[i];
    second.positions = MakeBuffer(16 * m, kFormatPlain, kViewsBoth, position, 16);
    second.parameters = MakeBuffer(80 * m, kFormatPlain, kViewsBoth, parameters, 32);
    second.attributes = MakeBuffer(u64{m_secondAttributeSize} * m, kFormatByte, kViewsBoth);
    if (!second.positions || !second.parameters || !second.attributes) return false;
    if (s.secondExtraBuffer && !(second.extra = MakeBuffer(8 * m, kFormatPair, kViewsBoth, extra, 8))) return false;
  }
  return true;
}

// The accessory is set through static functions, so there is one set of bindings and not one per
// list.
void CClusterLightList::ClearEngineResources() {
  CClusterLightListAccessory::SetIndicesBuffer(nullptr);
  CClusterLightListAccessory::SetPositionsBuffer(nullptr);
  CClusterLightListAccessory::SetAttributesBuffer(nullptr);
  CClusterLightListAccessory::SetExAttributesBuffer(nullptr);
  CClusterLightListAccessory::SetSpotAttributesBuffer(nullptr);
  CClusterLightListAccessory::SetSpotExAttributesBuffer(nullptr);
}

void CClusterLightList::ReleaseBuffers() {
  DropBuffer(m_indices);
  for (u32 i = 0; i < m_settings.ringSize; ++i) {
    for (SSlot* slots : {m_slots, m_second}) {
      // Either array can be null when Create failed before allocating it.
      if (!slots) continue;
      DropBuffer(slots[i].positions);
      DropBuffer(slots[i].parameters);
      DropBuffer(slots[i].attributes);
      DropBuffer(slots[i].extra);
    }
  }
}

void DestroyClusterLightList(CClusterLightList* list) {
  if (!list) return;
  // The bindings are cleared first so that the accessory is not left pointing at buffers about to
  // be released. The buffers go before the arrays that hold their pointers.
  list->ClearEngineResources();
  list->ReleaseBuffers();
  // Copied out because the list, which holds the allocator pointer, is destroyed before its memory
  // is freed.
  orgl::IMemoryAllocator* allocator = list->m_allocator;
  FreeListArray(allocator, list->m_slots);
  FreeListArray(allocator, list->m_second);
  FreeListArray(allocator, list->m_counts);
  list->FreeGrid();
  list->~CClusterLightList();
  allocator->Free(list);
}

// An open write is simply dropped: WriteItems unlocks its buffers before it returns, so none is
// left mapped by it.
void CClusterLightList::Reset() {
  for (u32 i = 0; i < m_settings.ringSize; ++i) m_counts[i] = {};
  ClearEngineResources();
  ResetRing();
}

bool CClusterLightList::BeginWrite() {
  if (m_locked || m_free == 0) return false;
  // OpenWrite comes first because it sets m_write, which picks the counts to clear. They are
  // cleared on reuse and not on Release, so Build sees a slot's counts until it is written again.
  OpenWrite(NextWriteSlot());
  m_counts[m_write] = {};
  return true;
}

void CClusterLightList::EndWrite() {
  if (m_locked) PublishWrite();
}

// Splits each item by byte offset: 0-15 position, 16-47 parameters, 48-51 a float weight, 52 and
// 53 single attribute bytes, 56-63 extra. A change to the layout of SClusterLightItem has to be
// matched here. Returns k, or 0 when a buffer could not be mapped, so a failed batch is not
// counted.
u32 CClusterLightList::WriteItems(const SClusterLightItem* items, u32 start, u32 k, bool /*fresh*/) {
  if (k == 0) return 0;
  const SSlot& slot = m_slots[m_write];
  u8* positions = LockEntries(slot.positions, start, k, 16);
  u8* parameters = LockEntries(slot.parameters, start, k, 32);
  u8* attributes = LockEntries(slot.attributes, start, k, m_attributeSize);
  u8* extra = slot.extra ? LockEntries(slot.extra, start, k, 8) : nullptr;
  const bool ok = positions && parameters && attributes && (extra || !slot.extra);
  if (ok) {
    for (u32 i = 0; i < k; ++i) {
      const u8* item = reinterpret_cast<const u8*>(&items[i]);
      std::memcpy(positions + 16 * i, item, 16);
      std::memcpy(parameters + 32 * i, item + 16, 32);
      if (extra) std::memcpy(extra + 8 * i, item + 56, 8);
      u8* attribute = attributes + u64{m_attributeSize} * i;
      attribute[0] = item[52];
      if (m_attributeSize > 1) {
        f32 weight;
        std::memcpy(&weight, item + 48, 4);
        // Weight 0.5 gives 127.5 and is stored as 127; 1 or more stores 255, negative values 0.
        // The clamp comes before the cast because converting an out-of-range float to u8 is
        // undefined.
        const f32 scaled = std::floor(weight * 255.0f);
        attribute[1] = scaled >= 255.0f ? 255 : scaled > 0.0f ? u8(scaled) : 0;  // NaN stores 0
      }
      if (m_attributeSize > 2) attribute[2] = item[53];
    }
  }
  // Runs after a failure too: when one lock fails, the buffers that were locked still have to be
  // unlocked.
  for (CDX11Buffer* b : {slot.positions, slot.parameters, slot.attributes, slot.extra})
    if (b && b->m_lock.locked) b->Unlock();
  return ok ? k : 0;
}

u32 CClusterLightList::AddLights(const SClusterLightItem* items, u32 n) {
  if (!m_locked || n == 0) return 0;
  SCounts& counts = m_counts[m_write];
  const u32 max = m_settings.maxLights;
  // The clamp keeps max - c from wrapping. With 98 of 100 lights stored, adding 5 writes 2 and
  // returns 2; the rest are dropped, which the caller can tell from the result.
  const u32 c = std::min(counts.lights, max);
  const u32 written = WriteItems(items, c, std::min(n, max - c), false);
  counts.lights = c + written;
  return written;
}

// Writes from entry 0, so it belongs before AddLights in a write; later it would overwrite lights
// already stored. AddLights then continues behind these entries.
u32 CClusterLightList::SetViewLights(const SClusterLightItem* items, u32 n) {
  if (!m_locked) return 0;
  SCounts& counts = m_counts[m_write];
  counts.viewStart = 0;
  counts.viewCount = 0;
  const u32 written = WriteItems(items, 0, std::min(n, m_settings.maxLights), true);
  counts.viewCount += written;
  counts.lights += written;
  return written;
}

u32 CClusterLightList::AddExternalLights(ClusterLightWriter writer, void* context, const void* source, u32 kind) {
  if (!m_locked || !writer) return 0;
  SCounts& counts = m_counts[m_write];
  const u32 max = m_settings.maxLights;
  const u32 c = std::min(counts.lights, max);
  const SSlot& slot = m_slots[m_write];
  // The buffers are handed over unmapped, with c as the first entry to fill, so the writer does
  // its own locking. The min limits what is counted, not what is written: the writer itself has to
  // stay within maxLights.
  const u32 written =
      std::min(writer(context, source, slot.positions, slot.parameters, slot.attributes, kind, c, slot.extra), max - c);
  counts.lights = c + written;
  return written;
}

void CClusterLightList::PrepareCuller(orgl::CClusterLightCullingShader* culler, u32 flag) {
  // Build returns early without an acquired slot, so m_current is a valid index here. It also
  // fills m_sliceTable before this call, which SetSliceDepths needs.
  assert(m_current != kNoSlot);
  const SCounts& counts = m_counts[m_current];
  culler->SetResource(CClusterLightCullingShader::eRES_A, m_slots[m_current].positions);
  culler->SetResource(CClusterLightCullingShader::eRES_B, m_second[m_current].positions);
  culler->SetResource(CClusterLightCullingShader::eRES_D, m_indices);
  SetCount(culler->m_ownTable, CClusterLightCullingShader::eCL_POINT_COUNT, counts.lights);
  SetCount(culler->m_ownTable, CClusterLightCullingShader::eCL_SPOT_COUNT, counts.second);
  SetScreen(culler, CClusterLightCullingShader::eCL_SCREEN, m_width, m_height);
  culler->SetSliceDepths(m_sliceTable, m_settings.slices);
  culler->SetTechniqueWord(32, flag);
}

void CClusterLightList::Build(orgl::CShader* shader, orgl::CDX11SynergisticGraphicsContext* context, f32 viewNear,
                              f32 viewFar, u32 flag) {
  const SClusterLightListSettings& s = m_settings;
  f32 n, f;
  BuildSliceTable(s.slices, viewNear, viewFar, s.sliceNear, s.sliceFar, s.nearOffset, &n, &f);
  (void)CClusterLightListAccessory::SetClusterDepthRange(n, f);
  // With nothing acquired yet the bindings are cleared, so later shaders do not read buffers from
  // an earlier build. The depth range above is set either way.
  if (m_current == kNoSlot) {
    ClearEngineResources();
    return;
  }
  const SSlot& slot = m_slots[m_current];
  const SSlot& second = m_second[m_current];
  // A null shader or one of another type skips the culling, but the buffers are bound all the
  // same, with the indices as the last run left them.
  if (auto* culler = dynamic_cast<CClusterLightCullingShader*>(shader)) {
    PrepareCuller(culler, flag);
    RunCuller(culler, context);
    // D3D11 does not allow a buffer to be bound for shader writing and reading at once, so the
    // culler lets go before the index buffer is bound below.
    for (u32 r : {CClusterLightCullingShader::eRES_A, CClusterLightCullingShader::eRES_B,
                  CClusterLightCullingShader::eRES_D})
      culler->SetResource(r, nullptr);
  }
  CClusterLightListAccessory::SetIndicesBuffer(m_indices);
  CClusterLightListAccessory::SetPositionsBuffer(slot.positions);
  // The names shift by one here: the slot's parameters are the accessory's attributes, and the
  // slot's attributes are its ex attributes.
  CClusterLightListAccessory::SetAttributesBuffer(slot.parameters);
  CClusterLightListAccessory::SetExAttributesBuffer(slot.attributes);
  CClusterLightListAccessory::SetSpotAttributesBuffer(second.parameters);
  CClusterLightListAccessory::SetSpotExAttributesBuffer(second.attributes);
}

// ---- decal list ---------------------------------------------------------------------------------------

CClusterDecalList* CreateClusterDecalList(orgl::IMemoryAllocator* allocator, u32 width, u32 height,
                                          const SClusterDecalListSettings& settings) {
  return CClusterDecalList::Construct(allocator, width, height, settings, DestroyClusterDecalList);
}

bool CClusterDecalList::Create() {
  const SClusterDecalListSettings& s = m_settings;
  if (s.indexFormat != kFormatWide && s.indexFormat != kFormatNarrow) return false;
  if (!CreateGrid(s.tileSize, s.slices, s.ringSize)) return false;
  const u64 clusters = m_clusters;
  const u64 k = s.threeEntryHeader ? 3 : 2;
  // Each cluster has 2 or 3 leading values and its own entries, all 2 bytes wide: 3 leading
  // values, 64 entries and 10 clusters need 2 * 67 * 10 = 1340 bytes, plus the extra capacity.
  m_indices = MakeBuffer(2 * (k * clusters + u64{s.entriesPerCluster} * clusters + s.extraCapacity), kFormatNarrow,
                         kViewsBoth);
  m_decalCounts = MakeBuffer(4 * (u64{s.maxDecals} + 1), kFormatWide, kViewsBoth);
  m_counter = MakeBuffer(4, kFormatWide, kViewsBoth);
  m_slots = AllocListArray<SSlot>(m_allocator, s.ringSize);
  m_counts = AllocListArray<SCounts>(m_allocator, s.ringSize);
  if (!m_indices || !m_decalCounts || !m_counter || !m_slots || !m_counts) return false;
  const f32 box[12] = {0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1};
  const u64 n = s.maxDecals;
  for (u32 i = 0; i < s.ringSize; ++i) {
    SSlot& slot = m_slots[i];
    slot.boxes = MakeBuffer(kBoxBytes * n, kFormatPlain, kViewsResource, box, kBoxBytes);
    slot.ids = MakeBuffer(2 * n, kFormatNarrow, kViewsResource);
    slot.data = MakeBuffer(kDataBytes * n, kFormatPlain, kViewsResource);
    if (!slot.boxes || !slot.ids || !slot.data) return false;
  }
  return true;
}

void CClusterDecalList::ClearEngineResources() {
  CClusterDecalListAccessory::SetIndicesBuffer(nullptr);
  CClusterDecalListAccessory::SetPositionsBuffer(nullptr);
  CClusterDecalListAccessory::SetAttributesBuffer(nullptr);
}

// Leaves m_locked alone: PublishWrite or ResetRing clears it afterwards. The write pointers are
// nulled because they point into mapped memory that is gone once the buffers are unlocked.
void CClusterDecalList::Unlock() {
  if (m_write == kNoSlot) return;
  const SSlot& slot = m_slots[m_write];
  for (CDX11Buffer* b : {slot.boxes, slot.ids, slot.data})
    if (b && b->m_lock.locked) b->Unlock();
  m_boxWrite = nullptr;
  m_idWrite = nullptr;
  m_dataWrite = nullptr;
}

void CClusterDecalList::ReleaseBuffers() {
  // The list can be destroyed in the middle of a write, while its three buffers are still mapped.
  if (m_locked) Unlock();
  DropBuffer(m_indices);
  DropBuffer(m_decalCounts);
  DropBuffer(m_counter);
  for (u32 i = 0; m_slots && i < m_settings.ringSize; ++i) {
    DropBuffer(m_slots[i].boxes);
    DropBuffer(m_slots[i].ids);
    DropBuffer(m_slots[i].data);
  }
}

void DestroyClusterDecalList(CClusterDecalList* list) {
  if (!list) return;
  list->ClearEngineResources();
  list->ReleaseBuffers();
  orgl::IMemoryAllocator* allocator = list->m_allocator;
  FreeListArray(allocator, list->m_slots);
  FreeListArray(allocator, list->m_counts);
  list->FreeGrid();
  list->~CClusterDecalList();
  allocator->Free(list);
}

void CClusterDecalList::Reset() {
  // This has to come before ResetRing, which clears m_locked and with it the sign that buffers are
  // mapped.
  if (m_locked) Unlock();
  for (u32 i = 0; i < m_settings.ringSize; ++i) m_counts[i] = {};
  ClearEngineResources();
  ResetRing();
}

bool CClusterDecalList::BeginWrite(u32 packing) {
  if (m_locked || m_free == 0) return false;
  const u32 slotIndex = NextWriteSlot();
  const SSlot& slot = m_slots[slotIndex];
  void* boxes = nullptr;
  void* ids = nullptr;
  void* data = nullptr;
  // The locks stop at the first failure, so the clean-up tests each buffer. A discard lock gives
  // memory with undefined contents, so each decal added has to write all its fields.
  const bool ok = slot.boxes->Lock(&boxes, orgl::kLockDiscard) && slot.ids->Lock(&ids, orgl::kLockDiscard) &&
                  slot.data->Lock(&data, orgl::kLockDiscard);
  if (!ok) {
    // The slot stays free: nothing was published.
    for (CDX11Buffer* b : {slot.boxes, slot.ids, slot.data})
      if (b->m_lock.locked) b->Unlock();
    return false;
  }
  OpenWrite(slotIndex);
  // The packing is kept with the slot because AddDecal picks the box layout by it and Build has to
  // tell the culler the same one.
  m_counts[m_write] = {0, packing};
  m_boxWrite = static_cast<orgl::S_FLOAT_VECTOR4*>(boxes);
  m_idWrite = static_cast<u16*>(ids);
  m_dataWrite = static_cast<u8*>(data);
  return true;
}

void CClusterDecalList::AddDecal(const SClusterDecalItem& item) {
  if (!m_locked) return;
  SCounts& counts = m_counts[m_write];
  // A full slot drops the decal, and the caller is not told.
  if (counts.decals >= m_settings.maxDecals) return;
  const u32 n = counts.decals;
  if (counts.packing == 0)
    CClusterBoxCullingShader::WriteBox(m_boxWrite, n, item.position, item.size, item.rotation);
  else
    CClusterBoxCullingShader::WriteBoxSphere(m_boxWrite, n, item.position, item.size, item.rotation);
  m_idWrite[n] = item.id;
  if (item.data)
    CClusterDecalListAccessory::WriteDecal(m_dataWrite, n, item.data);
  else
    std::memset(m_dataWrite + u64{kDataBytes} * n, 0, kDataBytes);
  counts.decals = n + 1;
}

void CClusterDecalList::EndWrite() {
  if (!m_locked) return;
  // The buffers are unlocked before the slot is published, because D3D11 cannot use a buffer while
  // it is mapped.
  Unlock();
  PublishWrite();
}

void CClusterDecalList::Build(orgl::CShader* shader, orgl::CDX11SynergisticGraphicsContext* context, f32 viewNear,
                              f32 viewFar, u32 mode) {
  const SClusterDecalListSettings& s = m_settings;
  f32 n, f;
  BuildSliceTable(s.slices, viewNear, viewFar, s.sliceNear, s.sliceFar, s.nearOffset, &n, &f);
  (void)CClusterDecalListAccessory::SetClusterDepthRange(n, f);
  // Unlike the light list, an acquired but empty slot also clears the bindings and skips the
  // culler.
  if (m_current == kNoSlot || m_counts[m_current].decals == 0) {
    ClearEngineResources();
    return;
  }
  const SSlot& slot = m_slots[m_current];
  if (auto* culler = dynamic_cast<CClusterBoxCullingShader*>(shader)) {
    culler->SetResource(CClusterBoxCullingShader::eRES_A, slot.boxes);
    culler->SetResource(CClusterBoxCullingShader::eRES_C, slot.ids);
    culler->SetResource(CClusterBoxCullingShader::eRES_D, m_decalCounts);
    culler->SetResource(CClusterBoxCullingShader::eRES_E, m_indices);
    // The culler holds its own reference to the counter. The new one is referenced before the old
    // one is released, and nothing changes when the counter is already in place; it stays set
    // after the run.
    if (culler->m_counter != m_counter) {
      orgl::AddResourceRef(m_counter);
      if (culler->m_counter) orgl::ReleaseResourceRef(culler->m_counter);
      culler->m_counter = m_counter;
    }
    culler->SetTechniqueWord(40, m_counts[m_current].packing != 0);
    culler->SetTechniqueWord(32, 1);
    culler->SetTechniqueWord(36, 0);
    culler->SetTechniqueWord(20, s.threeEntryHeader);
    culler->SetTechniqueWord(16, 0);
    culler->SetTechniqueWord(12, mode == 1);
    // The near value is held at -1 or above: -5 becomes -1, 0.1 stays.
    const f32 nearValue = std::max(viewNear, -1.0f);
    if (culler->m_ownTable) culler->m_ownTable->SetShaderConstantFloat(CClusterBoxCullingShader::eCB_MAX_Z, nearValue);
    SetCount(culler->m_ownTable, CClusterBoxCullingShader::eCB_BOX_COUNT, m_counts[m_current].decals);
    SetScreen(culler, CClusterBoxCullingShader::eCB_SCREEN, m_width, m_height);
    culler->SetSliceDepths(m_sliceTable, s.slices);
    RunCuller(culler, context);
    // The same buffers are bound for reading below, so the culler gives them up first.
    for (u32 r : {CClusterBoxCullingShader::eRES_A, CClusterBoxCullingShader::eRES_C, CClusterBoxCullingShader::eRES_D,
                  CClusterBoxCullingShader::eRES_E})
      culler->SetResource(r, nullptr);
    // Put back to 0 so that the packing of this slot does not stay behind on the shared shader.
    culler->SetTechniqueWord(40, 0);
  }
  // The ids are not bound here; they go to the culler alone.
  CClusterDecalListAccessory::SetIndicesBuffer(m_indices);
  CClusterDecalListAccessory::SetPositionsBuffer(slot.boxes);
  CClusterDecalListAccessory::SetAttributesBuffer(slot.data);
}
