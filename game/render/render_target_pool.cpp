/*
 * Builds textures from a table of descriptions and lends them by id, moving each entry between a
 * free and a lent array. Create reads the renderer settings, makes the textures and files them as
 * free; Acquire takes the earliest free entry of an id, and Release finds the lent entry by
 * address and queues it behind its equals. One mutex guards both arrays while the pool lives, but
 * Destroy takes no lock, so no other thread may still be using the pool then. The functions at the
 * end keep one pool in an atomic pointer and replace it when the screen size changes.
 */
#include "game/render/render_target_pool.h"

#include <atomic>
#include <cstring>
#include <new>

#include "engine/core/system.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "game/render/renderer.h"

namespace {

// The ids whose size Create changes according to the settings; they must match rows of the
// description table.
constexpr u32 kReflectionTarget = 15;
constexpr u32 kParticleTargets[2] = {39, 40};

// Published by the loader thread at boot, read by the frame on the main thread.
std::atomic<CRenderTargetPool*> g_pPool{nullptr};

// The lent set's order: by address.
bool Before(const orgl::CDX11Texture* a, const orgl::CDX11Texture* b) {
  // Compared as integers because the language gives no specified order for `<` on pointers to
  // unrelated objects.
  return reinterpret_cast<uptr>(a) < reinterpret_cast<uptr>(b);
}

// Null until the system exists, so callers that fall back to it still have to check.
orgl::IMemoryAllocator* DeviceHeap() { return orgl::g_pSystem ? orgl::g_pSystem->GetDeviceHeap() : nullptr; }

}  // namespace

// ---- descriptions --------------------------------------------------------------------------------

CRenderTargetDescList::CRenderTargetDescList(u32 w, u32 h, orgl::IMemoryAllocator* allocator)
    : m_allocator(allocator ? allocator : DeviceHeap()) {
  // A failed allocation leaves the capacity at 0, and the first Add then tries to get an array of
  // its own.
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  if (m_allocator)
    m_descs = static_cast<CRenderTargetDesc*>(m_allocator->Alloc(sizeof(CRenderTargetDesc) * kReserved, &info));
  if (m_descs) m_capacity = kReserved;
  // Integer halves, so an odd size rounds down: a width of 65 gives 32.
  const u32 w2 = w / 2, h2 = h / 2;
  // id, count, width, height, mips, format, creation flag, UAV.
  const u32 rows[][8] = {
      {0, 2, w, h, 1, 107, 0, 0},      {1, 2, w, h, 1, 1, 1, 0},        {2, 2, w, h, 1, 1, 0, 0},
      {3, 2, w, h, 1, 9, 0, 0},        {4, 1, w, h, 1, 1, 0, 0},        {5, 1, w, h, 1, 107, 0, 0},
      {6, 1, w, h, 1, 3, 0, 0},        {7, 1, w, h, 1, 24, 0, 0},       {8, 1, w, h, 1, 105, 0, 0},
      {9, 1, w, h, 1, 9, 0, 0},        {10, 1, w2, h2, 1, 9, 0, 0},     {11, 1, w, h, 1, 9, 0, 1},
      {14, 1, w, h2, 1, 9, 0, 1},      {15, 1, w2, h2, 6, 3, 0, 0},     {29, 1, 1024, 1024, 1, 9, 0, 0},
      {28, 1, 1024, 1024, 1, 9, 0, 0}, {30, 1, 2024, 256, 1, 9, 0, 0},  {31, 1, 2048, 256, 1, 9, 0, 0},
      {32, 1, 1024, 1024, 1, 9, 0, 0}, {34, 1, w, h, 1, 107, 0, 0},     {16, 1, 256, 256, 1, 108, 0, 0},
      {17, 1, 256, 256, 1, 12, 0, 0},  {18, 1, 256, 256, 1, 10, 0, 0},  {19, 1, 256, 256, 1, 10, 1, 0},
      {20, 1, w, h, 1, 12, 0, 0},      {21, 1, w, h, 1, 12, 0, 0},      {22, 1, w, h, 1, 12, 0, 0},
      {23, 1, w, h, 1, 108, 0, 0},     {24, 1, w, h, 1, 108, 0, 0},     {25, 1, w2, h2, 1, 2, 0, 0},
      {26, 1, w, h, 1, 78, 0, 0},      {27, 1, w, h, 1, 9, 1, 0},       {36, 1, w, h, 1, 9, 1, 0},
      {37, 1, w, h, 1, 9, 0, 0},       {39, 2, w2, h2, 1, 3, 0, 0},     {40, 1, w2, h2, 1, 108, 0, 0},
      {38, 1, w, h, 1, 9, 0, 0},
  };
  // The 0 between format and flag is creationValue, which has no column in the table; a new column
  // would shift these indexes.
  for (const u32* r : rows)
    (void)Add({r[0], r[1], r[2], r[3], r[4], r[5], 0, r[6], static_cast<u8>(r[7])});
}

CRenderTargetDescList::~CRenderTargetDescList() {
  // An array exists only if there was an allocator, so this needs no check of m_allocator.
  if (m_descs) m_allocator->Free(m_descs);
}

// Grows by a fixed step when full: 57 reserved entries become 121 on the 58th Add. The old array
// is freed only after the copy, so a failed growth leaves the list as it was.
bool CRenderTargetDescList::Add(const CRenderTargetDesc& desc) {
  if (m_count == m_capacity) {
    if (!m_allocator) return false;
    const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
    auto* grown =
        static_cast<CRenderTargetDesc*>(m_allocator->Alloc(sizeof(CRenderTargetDesc) * (m_capacity + kGrowth), &info));
    if (!grown) return false;
    if (m_descs) {
      std::memcpy(grown, m_descs, sizeof(CRenderTargetDesc) * m_count);
      m_allocator->Free(m_descs);
    }
    m_descs = grown;
    m_capacity += kGrowth;
  }
  m_descs[m_count++] = desc;
  return true;
}

// ---- pool --------------------------------------------------------------------------------------

CRenderTargetPool* CRenderTargetPool::Create(orgl::IMemoryAllocator* allocator, orgl::CDX11GraphicsDevice* device,
                                             const CRenderTargetDescList& descs) {
  // Both the pool object and its entry arrays come from this allocator, and Destroy gives them
  // back to it.
  if (!allocator) allocator = DeviceHeap();
  if (!allocator || !device) return nullptr;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  void* memory = allocator->Alloc(sizeof(CRenderTargetPool), &info);
  if (!memory) return nullptr;
  auto* pool = new (memory) CRenderTargetPool(allocator);
  // Read once, before the loop, so later changes to a setting have no effect until a new pool is
  // made.
  const bool fullReflection = GetRendererSetting(eSETTING_REFLECTION) == 0;
  const bool fewParticles = GetRendererSetting(eSETTING_PARTICLES) == 2;
  for (u32 i = 0; i < descs.GetCount(); ++i) {
    const CRenderTargetDesc& d = descs.Get(i);
    u32 width = d.width, height = d.height, mips = d.mips;
    // The table holds half the screen with 6 mips. Doubling gives the full size, and the larger
    // image has one more level: 960x540 with 6 becomes 1920x1080 with 7.
    if (d.id == kReflectionTarget && fullReflection) {
      width *= 2;
      height *= 2;
      mips += 1;
    }
    // Halves again but rounds up, so 33x17 becomes 17x9 and a side of 1 stays 1 instead of
    // dropping to 0.
    if ((d.id == kParticleTargets[0] || d.id == kParticleTargets[1]) && fewParticles) {
      width = (width + 1) / 2;
      height = (height + 1) / 2;
    }
    for (u32 n = 0; n < d.count; ++n) {
      // Both creation methods take the same arguments, so a member pointer picks one and the call
      // is written once.
      auto create = d.unorderedAccess ? &orgl::CDX11GraphicsDevice::CreateTextureWithUav
                                      : &orgl::CDX11GraphicsDevice::CreateTexture;
      orgl::CDX11Texture* target = (device->*create)(width, height, mips, d.format, d.creationValue, d.creationFlag);
      // A target that could not be made is not lent: its callers skip their pass.
      if (target && !pool->Add(d.id, target)) orgl::ReleaseResourceRef(target);
    }
  }
  // Returned even if some or all targets failed; callers learn of a missing one when Acquire gives
  // null.
  return pool;
}

// Lending adds no reference, so the pool's single reference is dropped for lent and free entries
// alike, and a borrower's pointer must not be used afterwards.
void CRenderTargetPool::Destroy() {
  for (u32 i = 0; i < m_lent.count; ++i) orgl::ReleaseResourceRef(m_lent.at[i].target);
  for (u32 i = 0; i < m_free.count; ++i) orgl::ReleaseResourceRef(m_free.at[i].target);
  if (m_lent.at) m_allocator->Free(m_lent.at);
  if (m_free.at) m_allocator->Free(m_free.at);
  // Copied out first, because the member cannot be read once the destructor has run.
  orgl::IMemoryAllocator* allocator = m_allocator;
  this->~CRenderTargetPool();
  allocator->Free(this);
}

// Opens a gap at `index`, which must be at most the count; callers pick it so the set stays
// sorted. Capacity goes 16, 32, 64, so 42 free targets end up in a block of 64. On failure the set
// is unchanged.
bool CRenderTargetPool::Insert(S_ENTRIES* set, u32 index, const S_ENTRY& entry) {
  if (set->count == set->capacity) {
    const u32 capacity = set->capacity ? set->capacity * 2 : 16;
    const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
    auto* grown = static_cast<S_ENTRY*>(m_allocator->Alloc(sizeof(S_ENTRY) * capacity, &info));
    if (!grown) return false;
    if (set->at) {
      std::memcpy(grown, set->at, sizeof(S_ENTRY) * set->count);
      m_allocator->Free(set->at);
    }
    set->at = grown;
    set->capacity = capacity;
  }
  // The ranges overlap, so memmove is required; at the end of the set it moves nothing.
  std::memmove(set->at + index + 1, set->at + index, sizeof(S_ENTRY) * (set->count - index));
  set->at[index] = entry;
  ++set->count;
  return true;
}

// `index` must be below the count. The block keeps its capacity, so a later Insert can reuse the
// slot.
void CRenderTargetPool::Erase(S_ENTRIES* set, u32 index) {
  std::memmove(set->at + index, set->at + index + 1, sizeof(S_ENTRY) * (set->count - index - 1));
  --set->count;
}

bool CRenderTargetPool::Add(u32 id, orgl::CDX11Texture* target) {
  std::lock_guard lock(m_lock);
  return AddLocked(id, target);
}

// Expects m_lock to be held. It is separate from Add because Release already owns the mutex, and
// std::mutex cannot be locked twice by one thread. On false the caller still owns its reference.
bool CRenderTargetPool::AddLocked(u32 id, orgl::CDX11Texture* target) {
  if (!target) return false;
  // After every free target of the same id.
  u32 at = 0;
  while (at < m_free.count && m_free.at[at].id <= id) ++at;
  return Insert(&m_free, at, {id, target});
}

// The scan stops at the first entry whose id is not smaller, which is the one that has waited
// longest. Null means the id is unknown or all its targets are lent.
orgl::CDX11Texture* CRenderTargetPool::Acquire(u32 id) {
  std::lock_guard lock(m_lock);
  u32 at = 0;
  while (at < m_free.count && m_free.at[at].id < id) ++at;
  if (at == m_free.count || m_free.at[at].id != id) return nullptr;
  const S_ENTRY entry = m_free.at[at];
  u32 lent = 0;
  while (lent < m_lent.count && Before(m_lent.at[lent].target, entry.target)) ++lent;
  // Entered as lent before it leaves the free set, so a failed growth leaves the target free
  // instead of losing it.
  if (!Insert(&m_lent, lent, entry)) return nullptr;
  Erase(&m_free, at);
  return entry.target;
}

void CRenderTargetPool::Release(orgl::CDX11Texture* target) {
  std::lock_guard lock(m_lock);
  u32 at = 0;
  while (at < m_lent.count && Before(m_lent.at[at].target, target)) ++at;
  // A second Release of the same target ends here, since the first took it out of the lent set.
  if (!target || at == m_lent.count || m_lent.at[at].target != target) return;
  // A copy, because Erase overwrites this slot; it also recovers the id, which the caller does not
  // pass.
  const S_ENTRY entry = m_lent.at[at];
  // The free set has room: every target was in it before.
  Erase(&m_lent, at);
  (void)AddLocked(entry.id, entry.target);
}

// The old pool goes before the new one is made, so the two sets of textures never exist together.
// Readers get null in between, and keep getting it if creation fails.
CRenderTargetPool* RecreateRenderTargetPool(orgl::CDX11GraphicsDevice* device, u32 width, u32 height) {
  DestroyRenderTargetPool();
  // Needed only during Create, which copies ids and sizes out and keeps no pointer to the list.
  const CRenderTargetDescList descs(width, height);
  CRenderTargetPool* pool = CRenderTargetPool::Create(nullptr, device, descs);
  g_pPool.store(pool, std::memory_order_release);
  return pool;
}

void DestroyRenderTargetPool() {
  // The exchange hands the pointer to one caller only, so two calls cannot destroy the same pool,
  // and a call with no pool does nothing.
  CRenderTargetPool* pool = g_pPool.exchange(nullptr, std::memory_order_acq_rel);
  if (pool) pool->Destroy();
}

// The acquire load pairs with the release store, so a thread that sees the pointer also sees the
// filled pool.
CRenderTargetPool* GetRenderTargetPool() { return g_pPool.load(std::memory_order_acquire); }
