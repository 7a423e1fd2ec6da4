/*
 * Keeps device streams ready in size classes and lends them out by marking slots, so acquiring and
 * releasing create no buffers. Initialize registers a pool and fills its slots, Acquire and
 * Release only flip in-use bits, and Terminate undoes the set-up. Each stream kind has its own
 * registry, through which the free functions at the end pass device loss and restore on to the
 * pools. The globals there are the map's own pools with their set-up and tear-down.
 */
#include "game/render/warmap/map_stream_pool.h"

#include <algorithm>
#include <cassert>
#include <iterator>

#include "engine/gfx/device.h"

// The static belongs to the template instantiation, so vertex and index pools get separate lists.
// The list holds plain pointers and the destructor does not unregister, so a pool must be
// terminated before it is destroyed.
template <class Stream>
std::vector<TStreamPool<Stream>*>& TStreamPool<Stream>::Registry() {
  static std::vector<TStreamPool*> pools;
  return pools;
}

template <class Stream>
i32 TStreamPool<Stream>::Initialize(const SStreamPoolClass* classes, u32 classCount) {
  assert(!m_initialized);
  Registry().push_back(this);
  m_classes.assign(classes, classes + classCount);
  // Acquire takes the first class that fits, which is the smallest one only while the sizes
  // ascend.
  assert(std::is_sorted(m_classes.begin(), m_classes.end(),
                        [](const SStreamPoolClass& a, const SStreamPoolClass& b) { return a.size < b.size; }));
  m_slots.assign(classCount, Slots{});
  for (u32 c = 0; c < classCount; ++c) {
    m_slots[c].streams.assign(m_classes[c].count, nullptr);
    m_slots[c].inUse.assign(m_classes[c].count, false);
  }
  // Set before the streams are made, because Terminate returns at once on a pool that is not
  // initialised and could not clean up after a failure.
  m_initialized = true;
  if (CreateStreams()) return 1;
  Terminate();
  return 0;
}

template <class Stream>
void TStreamPool<Stream>::Terminate() {
  if (!m_initialized) return;
  ReleaseStreams();
  m_slots.clear();
  m_classes.clear();
  std::vector<TStreamPool*>& list = Registry();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (list.empty()) list.shrink_to_fit();
  m_initialized = false;
}

template <class Stream>
u32 TStreamPool<Stream>::InUse(u32 c) const {
  return static_cast<u32>(std::count(m_slots[c].inUse.begin(), m_slots[c].inUse.end(), true));
}

// The class number is worked out from the address of s, so s must be the element inside m_slots
// and not a copy. The search position moves past the slot on release as well: with 8 slots,
// touching slot 5 sets next to 6, and touching slot 7 wraps to 0.
template <class Stream>
void TStreamPool<Stream>::Mark(Slots& s, u32 slot, bool used) {
  s.inUse[slot] = used;
  const u32 c = static_cast<u32>(&s - m_slots.data());
  s.highWater = std::max(s.highWater, InUse(c));
  s.next = (slot + 1) % static_cast<u32>(s.streams.size());
}

template <class Stream>
Stream* TStreamPool<Stream>::Acquire(u64 minSize, u32 firstClass) {
  for (u32 c = firstClass; c < m_classes.size(); ++c) {
    if (minSize > m_classes[c].size) continue;
    Slots& s = m_slots[c];
    const u32 count = m_classes[c].count;
    // A class with a count of 0 never enters the loop, so the modulo never divides by zero and the
    // search goes on to the next class.
    for (u32 i = 0, slot = s.next; i < count; ++i, slot = (slot + 1) % count) {
      if (s.inUse[slot]) continue;
      Mark(s, slot, true);
      return s.streams[slot];
    }
  }
  return nullptr;
}

template <class Stream>
void TStreamPool<Stream>::Release(Stream* stream, u32 firstClass) {
  // Slots hold null after a device loss, so a null argument would match the first empty slot and
  // clear a bit that belongs to another holder.
  if (!stream) return;
  for (u32 c = firstClass; c < m_classes.size(); ++c) {
    Slots& s = m_slots[c];
    for (u32 slot = 0; slot < s.streams.size(); ++slot) {
      if (s.streams[slot] != stream) continue;
      Mark(s, slot, false);
      return;
    }
  }
}

// The slots must be empty on entry, as their pointers are overwritten without a release. A failure
// does not stop the loop, so the callers release whatever was made.
template <class Stream>
bool TStreamPool<Stream>::CreateStreams() {
  const bool device = orgl::GetGraphicsDevice() != nullptr;
  bool made = true;
  for (u32 c = 0; c < m_classes.size(); ++c)
    for (Stream*& stream : m_slots[c].streams) {
      stream = CreateStream(m_classes[c].size);
      made = made && (stream || !device);
    }
  return made;
}

// Leaves the in-use bits, the search position and the high-water mark alone; only the pointers are
// cleared, so a repeated call does nothing.
template <class Stream>
void TStreamPool<Stream>::ReleaseStreams() {
  for (Slots& s : m_slots)
    for (Stream*& stream : s.streams) {
      if (stream) orgl::ReleaseResourceRef(stream);
      stream = nullptr;
    }
}

// The member definitions live in this source file, so both stream kinds are instantiated here for
// code that sees only the header.
template class TStreamPool<orgl::CDX11VertexStream>;
template class TStreamPool<orgl::CDX11IndexStream>;

orgl::CDX11VertexStream* CVertexStreamPool::CreateStream(u64 size) {
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  return device ? device->CreateVertexStream(nullptr, static_cast<u32>(size), 1) : nullptr;
}

orgl::CDX11IndexStream* CIndexStreamPool::CreateStream(u64 size) {
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  return device ? device->CreateIndexStream(nullptr, static_cast<u32>(size), orgl::kIndex16, 1) : nullptr;
}

i32 ResetAllVertexStreamPools() {
  i32 result = 0;
  // The pools ignore the device argument and ask for the current graphics device themselves, so
  // null is enough.
  for (auto* pool : CVertexStreamPool::Registry())
    if (pool->Restore(nullptr) < 0) result = kMapRenderFailure;
  return result;
}
void InvalidateAllVertexStreamPools() {
  for (auto* pool : CVertexStreamPool::Registry()) (void)pool->Invalidate(nullptr);
}
i32 ResetAllIndexStreamPools() {
  i32 result = 0;
  for (auto* pool : CIndexStreamPool::Registry())
    if (pool->Restore(nullptr) < 0) result = kMapRenderFailure;
  return result;
}
void InvalidateAllIndexStreamPools() {
  for (auto* pool : CIndexStreamPool::Registry()) (void)pool->Invalidate(nullptr);
}

CVertexStreamPool g_groundVertexPool;
CIndexStreamPool g_groundIndexPool;
CVertexStreamPool g_lodVertexPool;

// The vertex pool is not attempted when the index pool fails. TerminateGroundPools fits either
// outcome, since terminating a pool that was never set up does nothing.
bool SetupGroundPools() {
  return g_groundIndexPool.Initialize(kGroundIndexClasses, static_cast<u32>(std::size(kGroundIndexClasses))) &&
         g_groundVertexPool.Initialize(kGroundVertexClasses, static_cast<u32>(std::size(kGroundVertexClasses)));
}

void TerminateGroundPools() {
  g_groundVertexPool.Terminate();
  g_groundIndexPool.Terminate();
}

bool SetupLodVertexPool() {
  return g_lodVertexPool.Initialize(kLodVertexClasses, static_cast<u32>(std::size(kLodVertexClasses))) != 0;
}

void TerminateLodVertexPool() { g_lodVertexPool.Terminate(); }
