/*
 * Loads polylines and index lists into a fixed number of slots, with their points and indices in
 * one pool counted by its users. Init sets the slots and takes the pool, so it has to come before
 * a load that is to keep anything. Each load first frees the old data, then fills the slots in
 * file order, and calls Finish only when both lists were read whole.
 */
#include "game/render/warmap/map_polyline_set.h"

#include <algorithm>
#include <cassert>

#include "game/data/game_data_files.h"

namespace {

// The pool every set shares while any holds it.
struct SLinePool {
  u32 users = 0;
  orgl::IMemoryAllocator* heap = nullptr;  // the block came from here
  void* block = nullptr;
  orgl::CMemoryAllocator allocator;
};
SLinePool g_linePool;

void AcquireLinePool() {
  // Counted even if the allocation below fails, so each acquire still needs its release. The heap
  // is not asked again until the count is back at 0.
  if (g_linePool.users++ > 0) return;
  g_linePool.heap = GetGameDataMainHeap();
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  g_linePool.block = g_linePool.heap ? g_linePool.heap->Alloc(kMapPolylinePoolBytes, &info) : nullptr;
  // A block the allocator cannot use goes back at once: a non-null `block` means the allocator is
  // ready.
  if (g_linePool.block && !g_linePool.allocator.Initialize(g_linePool.block, kMapPolylinePoolBytes, 4, 4, 16)) {
    g_linePool.heap->Free(g_linePool.block);
    g_linePool.block = nullptr;
  }
}

void ReleaseLinePool() {
  assert(g_linePool.users > 0 && "pool released more often than acquired");
  if (--g_linePool.users > 0 || !g_linePool.block) return;
  // The allocator works inside the block, so it ends before the block is freed.
  g_linePool.allocator.Terminate();
  g_linePool.heap->Free(g_linePool.block);
  g_linePool.block = nullptr;
  g_linePool.heap = nullptr;
}

void* LinePoolAlloc(u64 bytes) {
  if (!g_linePool.block) return nullptr;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  return g_linePool.allocator.Alloc(bytes, &info);
}

void LinePoolFree(void* p) {
  if (p && g_linePool.block) g_linePool.allocator.Free(p);
}

// A short read counts as a failure.
[[nodiscard]] bool ReadLineBytes(orgl::IInputStream* s, void* out, u64 n) { return s->Read(out, 0, n) == n; }

template <class T>
[[nodiscard]] bool ReadLineValue(orgl::IInputStream* s, T* out) {
  return ReadLineBytes(s, out, sizeof(T));
}

}  // namespace

u32 MapPolylinePoolUsers() { return g_linePool.users; }
orgl::IMemoryAllocator* MapPolylinePool() { return g_linePool.block ? &g_linePool.allocator : nullptr; }

CMapPolylineSet::~CMapPolylineSet() { ReleaseData(); }

void CMapPolylineSet::Init(u32 polylineCapacity, u32 indexListCapacity) {
  // Before the assigns below, which would overwrite the pointers and lose their memory.
  FreeRecords();
  // A set counts as one user however often it is initialized.
  if (!m_holdsPool) AcquireLinePool();
  m_holdsPool = true;
  m_polylines.assign(polylineCapacity, SMapPolyline{});
  m_indexLists.assign(indexListCapacity, SMapIndexList{});
  m_loadedCount = 0;
}

// Empties the slots but keeps their number. Pointers are nulled, so a second call frees nothing
// twice.
void CMapPolylineSet::FreeRecords() {
  for (SMapPolyline& p : m_polylines) {
    LinePoolFree(p.points);
    p = SMapPolyline{};
  }
  for (SMapIndexList& l : m_indexLists) {
    LinePoolFree(l.indices);
    l.indices = nullptr;
    l.indexCount = 0;
  }
  m_loadedCount = 0;
}

void CMapPolylineSet::ReleaseData() {
  // Records first: the last user's release takes the whole pool away.
  FreeRecords();
  if (m_holdsPool) ReleaseLinePool();
  m_holdsPool = false;
}

bool CMapPolylineSet::LoadFromStream(orgl::IInputStream* stream) {
  FreeRecords();
  u8 header[8];
  if (!ReadLineBytes(stream, header, sizeof(header))) return false;
  // A refused header leaves the set empty, and Finish is not called.
  if (!AcceptHeader(header)) return true;
  // Also frees a record that was only partly read, since its pointer is stored before the read.
  const auto fail = [this] {
    FreeRecords();
    return false;
  };

  u32 polylines = 0;
  if (!ReadLineValue(stream, &polylines)) return fail();
  for (u32 i = 0; i < polylines; ++i) {
    u16 count = 0, value = 0;
    if (!ReadLineValue(stream, &count) || !ReadLineValue(stream, &value)) return fail();
    const u64 bytes = u64{count} * sizeof(SMapPolylinePoint);
    if (i >= m_polylines.size()) {
      // Past the capacity: read over it.
      if (stream->Skip(bytes) != bytes) return fail();
      continue;
    }
    SMapPolyline& p = m_polylines[i];
    if (count) {
      p.points = static_cast<SMapPolylinePoint*>(LinePoolAlloc(bytes));
      if (!p.points || !ReadLineBytes(stream, p.points, bytes)) return fail();
    }
    // Set only once the points are in, so a count above zero always has its data.
    p.pointCount = count;
    p.value = value;
  }
  // Only kept records count: the layers walk this many.
  m_loadedCount = std::min<u32>(polylines, static_cast<u32>(m_polylines.size()));

  // Signed, so a count of -1 runs no loop and the load goes on to Finish.
  i32 lists = 0;
  if (!ReadLineValue(stream, &lists)) return fail();
  for (i32 j = 0; j < lists; ++j) {
    u8 data[8];
    u32 count = 0;
    if (!ReadLineBytes(stream, data, sizeof(data)) || !ReadLineValue(stream, &count)) return fail();
    const u64 bytes = u64{count} * 2;
    // The cast is sound because j is never negative here.
    if (static_cast<u32>(j) >= m_indexLists.size()) {
      if (stream->Skip(bytes) != bytes) return fail();
      continue;
    }
    SMapIndexList& l = m_indexLists[static_cast<u32>(j)];
    std::copy(data, data + 8, l.data);
    if (count) {
      l.indices = static_cast<u16*>(LinePoolAlloc(bytes));
      if (!l.indices || !ReadLineBytes(stream, l.indices, bytes)) return fail();
    }
    l.indexCount = count;
  }
  // Returns nothing, so a tail cut short does not fail the load.
  Finish(stream);
  return true;
}

bool CMapPolylineSet::LoadFromBytes(const u8* data, u64 size) {
  orgl::CByteArrayInputStream stream;
  if (!stream.Open(data, 0, size)) return false;
  return LoadFromStream(&stream);
}

bool CMapPolylineSet::LoadFromData(u32 id) {
  CDataFile file;
  if (!file.LoadToFileHeap(id)) return false;
  // Reads straight from the file's bytes, so the file is freed only afterwards, whether the load
  // worked or not.
  const bool ok = LoadFromBytes(file.GetData(), file.GetSize());
  file.Free();
  return ok;
}
