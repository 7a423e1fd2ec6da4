/*
 * Simulates a repeating patch of wind-driven water on worker threads and answers height queries
 * against the result. A job builds the wave spectrum when asked to, advances it to the current
 * time, transforms it along rows and then columns, and writes displaced vertices with their
 * bounds. Each worker owns a band of rows and a band of columns, and barriers separate the phases
 * in which one worker reads what others wrote. The owner calls SetTime, waits for the job and then
 * calls FlipBuffers, after which the samplers read the finished grid while the next job fills the
 * other one. Nearly all arrays live in one block behind the tile object, sized by BlockSize and
 * carved up by Init.
 */
#include "engine/environment/choppy_water_tile.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/half_float.h"
#include "engine/core/system.h"
#include "platform/cpu.h"
#include "platform/sync.h"
#include "platform/time.h"

// The transform is arithmetic over the planes' rows and columns, whose
// bounds and sharing the workers' other steps (time step, output, the
// barriers between them) show the sanitizers; its loops branch only on its
// size, so the fuzzers' coverage learns nothing from them either. Every road
// runs it every frame: instrumented it was the largest single cost of the
// whole-program runs under the sanitizers. (Clang inlines nothing into a
// function without instrumentation, so it calls nothing.)
#if defined(__clang__)
#define TALV_PLAIN_KERNEL __attribute__((no_sanitize("coverage", "address", "thread")))
#else
#define TALV_PLAIN_KERNEL
#endif

namespace orgl {

namespace {

// std::swap would be instrumented, so a call in the plain kernels.
TALV_PLAIN_KERNEL inline void SwapFloats(f32& a, f32& b) {
  const f32 t = a;
  a = b;
  b = t;
}

// v's lowest log2(n) bits in reverse order (n a power of two).
TALV_PLAIN_KERNEL inline u32 BitReversed(u32 v, u32 n) {
  // For n = 8, v = 3 (011) gives 6 (110).
  u32 r = 0;
  for (u32 bit = n >> 1; bit != 0; bit >>= 1, v >>= 1)
    if (v & 1) r |= bit;
  return r;
}

// Calls swap(i, r) for every i whose bit-reversed index r (of n, a power of
// two) is larger: the transforms' input permutation.
template <class Swap>
TALV_PLAIN_KERNEL inline void ForEachBitReversedPair(u32 n, Swap&& swap) {
  // r counts upwards in reversed bit order: the carry starts at the top bit and moves down. For n
  // = 8 it runs 4, 2, 6, 1, 5, 3, 7.
  for (u32 i = 1, r = 0; i < n; ++i) {
    u32 bit = n >> 1;
    for (; r & bit; bit >>= 1) r ^= bit;
    r |= bit;
    // Each pair is visited once; swapping at both ends would undo the exchange. For n = 8 the
    // pairs are (1, 4) and (3, 6).
    if (r > i) swap(i, r);
  }
}

}  // namespace

namespace {

constexpr f32 kTwoPiF = 6.2831855f;
constexpr f32 kFloatMax = 3.4028235e38f;
constexpr u64 kWorkerStackBytes = 2048;

// Process-wide spare of the polar method, shared by every tile.
f32 g_gaussianSpare = 0.0f;
// True while g_gaussianSpare holds an unused draw. Init draws two numbers per element, so it
// leaves this flag as it found it.
bool g_gaussianHasSpare = false;

// Rounds up to a multiple of 16: 16 stays 16, 17 becomes 32.
constexpr u64 Align16(u64 n) { return (n + 15) & ~u64{15}; }

// An inverted box, so the first vertex widened into it sets both corners.
void ResetCorners(S_FLOAT_VECTOR4* maxCorner, S_FLOAT_VECTOR4* minCorner) {
  *maxCorner = {-kFloatMax, -kFloatMax, -kFloatMax, 0.0f};
  *minCorner = {kFloatMax, kFloatMax, kFloatMax, 0.0f};
}

void Widen(S_FLOAT_VECTOR4* maxCorner, S_FLOAT_VECTOR4* minCorner, const S_WATER_GRID_VERTEX& v) {
  maxCorner->x = std::max(maxCorner->x, v.x);
  maxCorner->y = std::max(maxCorner->y, v.y);
  maxCorner->z = std::max(maxCorner->z, v.z);
  minCorner->x = std::min(minCorner->x, v.x);
  minCorner->y = std::min(minCorner->y, v.y);
  minCorner->z = std::min(minCorner->z, v.z);
}

// (a, sqrt(1 - a² - b²), b) from the two stored halves.
S_FLOAT_VECTOR4 CornerNormal(const S_WATER_GRID_VERTEX& v) {
  const f32 a = HalfToFloat(v.normalX), b = HalfToFloat(v.normalZ);
  // Stored halves are rounded, so their squares may sum to slightly more than 1; the clamp then
  // gives 0 instead of the root of a negative number. For a = 0.6 and b = 0 the result is 0.8.
  return {a, std::sqrt(std::max(0.0f, 1.0f - a * a - b * b)), b, 0.0f};
}

S_FLOAT_VECTOR4 NormalisedBlend(const S_FLOAT_VECTOR4& p, const S_FLOAT_VECTOR4& q, f32 t) {
  S_FLOAT_VECTOR4 r = {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t, 0.0f};
  const f32 length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
  // Opposite vectors can cancel out. A blend this short is returned as it is, without dividing by
  // its length.
  if (length > kMathsEpsilon) {
    r.x /= length;
    r.y /= length;
    r.z /= length;
  }
  return r;
}

// Twice the signed area of (a, b, p) in the x-z plane; positive when p lies
// to the left of a -> b.
f32 Cross2(f32 ax, f32 az, f32 bx, f32 bz, f32 px, f32 pz) { return (bx - ax) * (pz - az) - (bz - az) * (px - ax); }

}  // namespace

// Converts by cutting off mantissa bits, not by rounding, so the result never has a larger finite
// magnitude than the input.
u16 WaterNormalToHalf(f32 value) {
  u32 bits;
  std::memcpy(&bits, &value, 4);
  const u16 sign = static_cast<u16>((bits >> 16) & 0x8000);
  const i32 e = static_cast<i32>((bits >> 23) & 0xFF);
  const u32 mantissa = bits & 0x7FFFFF;
  // Moves the exponent from a bias of 127 to one of 15: 1.0 has e = 127, which becomes 15 and
  // yields 0x3C00.
  const i32 biased = e - 112;
  if (e == 0xFF && mantissa != 0) return static_cast<u16>(sign | 0x7E00);
  // Catches infinity and every magnitude from 65536 up.
  if (biased >= 31) return static_cast<u16>(sign | 0x7C00);
  if (biased >= 1) return static_cast<u16>(sign | (static_cast<u32>(biased) << 10) | (mantissa >> 13));
  // Magnitudes below 2^-25 become a zero that keeps its sign.
  if (biased < -10) return sign;
  // Half subnormals: the implicit leading one is put back before the shift. 2^-15 has e = 112, is
  // shifted by 14 and gives 0x200, which is 512 steps of 2^-24.
  return static_cast<u16>(sign | ((mantissa | 0x800000) >> (126 - e)));
}

// ---------------------------------------------------------------------------
// Random numbers

f32 CChoppyWaterTileCommon::Gaussian() {
  // Draws come in pairs; the second one is kept for the next call.
  if (g_gaussianHasSpare) {
    g_gaussianHasSpare = false;
    return g_gaussianSpare;
  }
  auto uniform = [this] {
    // A congruential step that relies on unsigned wrap-around. Only the upper 16 bits are used,
    // mapped from 0..65535 onto -1..1.
    m_random = m_random * 69069u + 1u;
    return static_cast<f32>(static_cast<f64>(m_random >> 16) / 65535.0 * 2.0 - 1.0);
  };
  f32 u1, u2, s;
  do {
    u1 = uniform();
    u2 = uniform();
    // Points outside the unit circle are rejected, as is its centre, where the logarithm and the
    // division below have no finite value.
    s = u1 * u1 + u2 * u2;
  } while (s >= 1.0f || s == 0.0f);
  // The logarithm is negative for s below 1, so the root is taken of a positive number. The same
  // factor turns both coordinates into normally distributed values.
  const f32 f = std::sqrt(-2.0f * std::log(s) / s);
  g_gaussianSpare = f * u2;
  g_gaussianHasSpare = true;
  return f * u1;
}

// After this the numbers a tile draws depend only on its own m_random, not on a leftover from
// another tile.
void CChoppyWaterTileCommon::ResetSharedGaussianSpare() {
  g_gaussianHasSpare = false;
  g_gaussianSpare = 0.0f;
}

// ---------------------------------------------------------------------------
// Creation

u64 CChoppyWaterTileCommon::BlockSize(u32 nx, u32 nz, u32 levels, u32 workers) {
  // Each term below pairs with one step of the carving in Init. A size changed in one place only
  // would move the end of the last array away from the end of the block.
  const u64 n = u64{nx} * nz;
  return Align16(sizeof(CDX11ChoppyWaterTile)) + kPlaneCount * Align16(4 * n) +
         2 * Align16(sizeof(S_WATER_GRID_VERTEX) * WaterGridVertexCount(nx, nz)) +
         Align16(sizeof(S_WATER_INDEX_RANGE) * (u64{levels} * levels * levels + 1)) +
         Align16(sizeof(S_WATER_TILE_WORKER) * workers) + 2 * Align16(4 * (nz / 2)) + 2 * Align16(4 * (nx / 2)) +
         Align16(2 * n) + Align16(2 * u64{nz}) + 2 * Align16(4 * u64{kOmegaTable} * workers) + Align16(8 * n);
}

// Expects a zeroed block of BlockSize bytes, aligned to 16, with the tile object already
// constructed at its start.
bool CChoppyWaterTileCommon::Init(u8* block, u32 nx, u32 nz, f32 lx, f32 lz, f32 cycleTime, u32 levels, u32 d,
                                  u32 totalIndexCount, void* indexScratch, u32 workerCount) {
  nResolutionX = nx;
  nResolutionZ = nz;
  fSizeX = lx;
  fSizeZ = lz;
  fCycleTime = cycleTime;
  m_levelCount = levels;
  m_totalIndexCount = totalIndexCount;
  m_workerCount = workerCount;
  // A power of two no larger than the worker count divides both resolutions.
  m_jobWorkers = std::bit_floor(std::min(workerCount, plat::GetUsableProcessorCount()));
  assert(nx % m_jobWorkers == 0 && nz % m_jobWorkers == 0);
  const u64 n = u64{nx} * nz;
  u8* at = block + Align16(sizeof(CDX11ChoppyWaterTile));
  for (f32*& plane : m_planes) {
    plane = reinterpret_cast<f32*>(at);
    at += Align16(4 * n);
  }
  for (S_WATER_GRID_VERTEX*& grid : m_grids) {
    grid = reinterpret_cast<S_WATER_GRID_VERTEX*>(at);
    at += Align16(sizeof(S_WATER_GRID_VERTEX) * WaterGridVertexCount(nx, nz));
  }
  m_indexRanges = reinterpret_cast<S_WATER_INDEX_RANGE*>(at);
  at += Align16(sizeof(S_WATER_INDEX_RANGE) * (u64{levels} * levels * levels + 1));
  // Room for the tile's own workers; StartWorkers points this at the team's array instead when a
  // team is given.
  m_workers = reinterpret_cast<S_WATER_TILE_WORKER*>(at);
  at += Align16(sizeof(S_WATER_TILE_WORKER) * workerCount);
  m_cosZ = reinterpret_cast<f32*>(at);
  at += Align16(4 * (nz / 2));
  m_sinZ = reinterpret_cast<f32*>(at);
  at += Align16(4 * (nz / 2));
  m_cosX = reinterpret_cast<f32*>(at);
  at += Align16(4 * (nx / 2));
  m_sinX = reinterpret_cast<f32*>(at);
  at += Align16(4 * (nx / 2));
  m_omegaSteps = reinterpret_cast<u16*>(at);
  at += Align16(2 * n);
  m_rowStepCounts = reinterpret_cast<u16*>(at);
  at += Align16(2 * u64{nz});
  // One table per worker, so each can fill its own during a job without sharing.
  m_stepSines = reinterpret_cast<f32*>(at);
  at += Align16(4 * u64{kOmegaTable} * workerCount);
  m_stepCosines = reinterpret_cast<f32*>(at);
  at += Align16(4 * u64{kOmegaTable} * workerCount);
  // Two floats per element: each worker takes a real and an imaginary part for the rows of its
  // band.
  m_turned = reinterpret_cast<f32*>(at);

  m_lock = g_pSystem ? g_pSystem->CreateCriticalSection() : nullptr;
  if (!m_lock) return false;
  // The random values are kept in their own planes, so the spectrum can be rebuilt with other wind
  // or height and still show the same pattern. The drawing order decides which sea a given seed
  // produces.
  for (u64 i = 0; i < n; ++i) {
    m_planes[kXiRe][i] = Gaussian();
    m_planes[kXiIm][i] = Gaussian();
  }
  BuildIndexLists(nx, nz, levels, d, m_indexFormat, m_indexRanges, indexScratch);
  // Half a turn is enough, because the butterflies only index j * twiddleStep, which stays below n
  // / 2. For nz = 8, entry 2 is a quarter turn: cosine 0, negated sine -1.
  for (u32 j = 0; j < nz / 2; ++j) {
    const f32 a = static_cast<f32>(j) * kTwoPiF / static_cast<f32>(nz);
    m_cosZ[j] = std::cos(a);
    m_sinZ[j] = -std::sin(a);
  }
  for (u32 j = 0; j < nx / 2; ++j) {
    const f32 a = static_cast<f32>(j) * kTwoPiF / static_cast<f32>(nx);
    m_cosX[j] = std::cos(a);
    m_sinX[j] = -std::sin(a);
  }
  for (u32 b = 0; b < 2; ++b) ResetCorners(&m_boundsMax[b], &m_boundsMin[b]);
  return true;
}

namespace {

void SetWaterWorkerTile(S_WATER_TILE_WORKER* worker, CChoppyWaterTileCommon* tile, u32 index) {
  worker->tile = tile;
  worker->index = index;
}

void StopWaterWorker(S_WATER_TILE_WORKER* worker) {
  // The start event holds one signal, not a count: a stop sent before the
  // thread has taken its start signal would merge with it and leave the
  // worker parked for ever. A worker no job has woken may not have started.
  while (!worker->ready.load(std::memory_order_acquire)) plat::Sleep(0);
  // The flag is stored before the event, so the woken worker finds it and leaves instead of
  // running a job.
  worker->stop.store(1, std::memory_order_release);
  plat::SetEvent(worker->thread->GetStartEvent());
  // The thread uses its worker record until it returns, so the record may be destroyed only after
  // the join. It was built with placement new, hence the explicit destructor call; its memory
  // belongs to the tile or the team.
  worker->thread->Join();
  ReleaseResourceRef(worker->thread);
  worker->~S_WATER_TILE_WORKER();
}

}  // namespace

bool CChoppyWaterTileCommon::StartWorkers(const S_PD_OCEAN_INIT_PARAMS& params) {
  if (params.threadPriority < 0 || params.threadPriority > 6) return false;
  if (CWaterTileWorkerTeam* team = params.team) {
    // A team serves one tile at a time and must have exactly the worker count the tile was created
    // with.
    if (team->m_count != m_workerCount || team->m_tile) return false;
    team->m_tile = this;
    m_team = team;
    m_workers = team->m_workers;
    for (u32 w = 0; w < m_workerCount; ++w) {
      // Parked: the worker reads its tile only once woken.
      while (!m_workers[w].ready.load(std::memory_order_acquire)) plat::Sleep(0);
      // The thread is parked, so these fields can be written without a lock; it reads them after
      // its start event is set.
      SetWaterWorkerTile(&m_workers[w], this, w);
      ResetCorners(&m_workers[w].maxCorner, &m_workers[w].minCorner);
    }
    return true;
  }
  for (u32 w = 0; w < m_workerCount; ++w) {
    S_WATER_TILE_WORKER* worker = new (&m_workers[w]) S_WATER_TILE_WORKER();
    SetWaterWorkerTile(worker, this, w);
    ResetCorners(&worker->maxCorner, &worker->minCorner);
    worker->thread = g_pSystem->CreateThread(&WorkerEntry, worker, kWorkerStackBytes,
                                             static_cast<u32>(params.threadPriority), 0, nullptr);
    if (!worker->thread) return false;  // the caller stops those already made
    // Counted only once the thread exists, so that StopWorkers joins just those that were made.
    ++m_workersStarted;
    worker->thread->Start();
  }
  return true;
}

void CChoppyWaterTileCommon::StopWorkers() {
  // A stop signal must not reach a worker waiting at a barrier.
  if (m_jobStarted) WaitForJob();
  // A team's threads outlive the tile: they are not stopped here, only detached and left parked
  // for the next tile.
  if (m_team) {
    // Handed back once each worker has left the job (and the tile's lock).
    for (u32 w = 0; w < m_workerCount; ++w) {
      while (!m_workers[w].ready.load(std::memory_order_acquire)) plat::Sleep(0);
      m_workers[w].tile = nullptr;
    }
    // A null tile marks the team as free for another StartWorkers.
    m_team->m_tile = nullptr;
    m_team = nullptr;
    m_workers = nullptr;
    return;
  }
  // Zeroing the count afterwards makes a second call do nothing.
  for (u32 w = 0; w < m_workersStarted; ++w) StopWaterWorker(&m_workers[w]);
  m_workersStarted = 0;
}

// Returns null if anything fails, with whatever was already allocated or started taken down again.
// A null allocator selects the system's.
CWaterTileWorkerTeam* CWaterTileWorkerTeam::Create(IMemoryAllocator* allocator, u32 workerCount, i32 threadPriority) {
  if (!g_pSystem || workerCount == 0 || threadPriority < 0 || threadPriority > 6) return nullptr;
  if (!allocator) allocator = g_pSystem->GetAllocator();
  if (!allocator) return nullptr;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagEnvironment);
  void* memory = allocator->AllocZeroed(sizeof(CWaterTileWorkerTeam), &info);
  void* workers = allocator->AllocAlignedZeroed(sizeof(S_WATER_TILE_WORKER) * workerCount, 16, &info);
  if (!memory || !workers) {
    if (memory) allocator->Free(memory);
    if (workers) allocator->Free(workers);
    return nullptr;
  }
  auto* team = new (memory) CWaterTileWorkerTeam();
  team->m_allocator = allocator;
  team->m_workers = static_cast<S_WATER_TILE_WORKER*>(workers);
  team->m_count = workerCount;
  for (u32 w = 0; w < workerCount; ++w) {
    S_WATER_TILE_WORKER* worker = new (&team->m_workers[w]) S_WATER_TILE_WORKER();
    // Team workers start without a tile. They park at once, and a stop makes them return before
    // they would read it.
    SetWaterWorkerTile(worker, nullptr, w);
    worker->thread = g_pSystem->CreateThread(&CChoppyWaterTileCommon::WorkerEntry, worker, kWorkerStackBytes,
                                             static_cast<u32>(threadPriority), 0, nullptr);
    if (!worker->thread) {
      // Destroy stops only the m_started workers, so the one whose thread could not be made is
      // left out, and frees both allocations.
      team->Destroy();
      return nullptr;
    }
    ++team->m_started;
    worker->thread->Start();
  }
  return team;
}

void CWaterTileWorkerTeam::Destroy() {
  // A tile must have handed the team back through StopWorkers before this point.
  assert(!m_tile);
  for (u32 w = 0; w < m_started; ++w) StopWaterWorker(&m_workers[w]);
  // Copied out first, because the destructor ends the life of the member that holds it.
  IMemoryAllocator* allocator = m_allocator;
  allocator->Free(m_workers);
  this->~CWaterTileWorkerTeam();
  allocator->Free(this);
}

CChoppyWaterTileCommon::~CChoppyWaterTileCommon() {
  // The workers go first: the end of RunJob still enters and leaves the lock.
  StopWorkers();
  if (m_lock) ReleaseResourceRef(m_lock);
}

void CDX11ChoppyWaterTile::Destroy() {
  // The destructor ends all work on the arrays that live in this block, so it must run before the
  // memory is freed.
  IMemoryAllocator* allocator = m_allocator;
  this->~CDX11ChoppyWaterTile();
  allocator->Free(this);
}

CDX11ChoppyWaterTile* CreateChoppyWaterTile(IMemoryAllocator* allocator, void* indexScratch, u32 nx, u32 nz,
                                            f32 sizeX, f32 sizeZ, f32 cycleTime, u32 levels, u32 d,
                                            u32 totalIndexCount, const S_PD_OCEAN_INIT_PARAMS& params) {
  const u32 workers = params.workerCount;
  // Powers of two are needed by the transforms, and divisibility by the worker count gives equal
  // bands. The negated comparison on cycleTime also refuses NaN.
  if (!g_pSystem || workers == 0 || !std::has_single_bit(nx) || !std::has_single_bit(nz) || nx % workers != 0 ||
      nz % workers != 0 || !(cycleTime > 0.0f) || !std::isfinite(cycleTime) || !WaterIndexListsFit(nx, nz, levels)) {
    return nullptr;
  }
  if (!allocator) allocator = g_pSystem->GetAllocator();
  if (!allocator) return nullptr;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagEnvironment);
  void* block = allocator->AllocAlignedZeroed(CDX11ChoppyWaterTile::BlockSize(nx, nz, levels, workers), 16, &info);
  if (!block) return nullptr;
  auto* tile = new (block) CDX11ChoppyWaterTile();
  tile->m_allocator = allocator;
  // The creator's reference, given up again below if Init or StartWorkers fails.
  AddResourceRef(tile);
  tile->computeMode = params.computeMode;
  if (!tile->Init(static_cast<u8*>(block), nx, nz, sizeX, sizeZ, cycleTime, levels, d, totalIndexCount, indexScratch,
                  workers) ||
      !tile->StartWorkers(params)) {
    ReleaseResourceRef(tile);
    return nullptr;
  }
  // The first job is already running when the caller receives the tile, so the caller must wait
  // for it before calling SetTime.
  tile->StartJob();
  return tile;
}

// ---------------------------------------------------------------------------
// Owner side

void CChoppyWaterTileCommon::SetTime(f32 time) {
  assert(IsJobFinished());
  fTime = time;
  // Workers only ever widen these corners, so bounds left from the last use of this buffer would
  // otherwise stay in the result.
  ResetCorners(&m_boundsMax[m_current], &m_boundsMin[m_current]);
  StartJob();
}

void CChoppyWaterTileCommon::StartJob() {
  assert(!m_jobStarted || IsJobFinished());
  // Relaxed stores are enough: no worker is inside a job now, and the start events set below
  // publish the values.
  m_spectrumBarrier.store(0, std::memory_order_relaxed);
  m_rowBarrier.store(0, std::memory_order_relaxed);
  m_columnBarrier.store(0, std::memory_order_relaxed);
  m_finished.store(0, std::memory_order_relaxed);
  // NaN parameters never match: their steps are made again each job.
  m_stepsStale = !m_jobStarted || !(m_stepsGravity == fGravity && m_stepsCycleTime == fCycleTime &&
                                    m_stepsSizeX == fSizeX && m_stepsSizeZ == fSizeZ);
  // Remembers what the step table will be built from, so a later job with the same gravity, cycle
  // time and sizes can reuse it.
  m_stepsGravity = fGravity, m_stepsCycleTime = fCycleTime, m_stepsSizeX = fSizeX, m_stepsSizeZ = fSizeZ;
  m_jobStarted = true;
  // Only the first m_jobWorkers take part; the rest stay parked. A worker counts itself finished
  // before it is back at its wait, hence the wait for ready.
  for (u32 w = 0; w < m_jobWorkers; ++w) {
    while (!m_workers[w].ready.load(std::memory_order_acquire)) plat::Sleep(0);
    plat::SetEvent(m_workers[w].thread->GetStartEvent());
  }
}

bool CChoppyWaterTileCommon::IsJobFinished() const {
  // The acquire pairs with the increment at the end of RunJob, so a caller that sees the full
  // count also sees the vertices and bounds.
  return m_finished.load(std::memory_order_acquire) == m_jobWorkers;
}

// Polls, giving up the time slice on each turn. Before any job has started the count cannot be
// reached, which is why StopWorkers tests m_jobStarted first.
void CChoppyWaterTileCommon::WaitForJob() const {
  while (!IsJobFinished()) plat::Sleep(0);
}

void CChoppyWaterTileCommon::FlipBuffers() {
  assert(IsJobFinished());
  // Must precede the toggle: afterwards m_current names the other side, and the wrong flag would
  // be cleared.
  m_recompute[m_current] = 0;
  m_current ^= 1;
}

void CChoppyWaterTileCommon::GetCompletedBounds(S_FLOAT_VECTOR4* maxCorner, S_FLOAT_VECTOR4* minCorner) const {
  *maxCorner = m_boundsMax[m_current ^ 1];
  *minCorner = m_boundsMin[m_current ^ 1];
}

// Height 2 on a 10 by 10 patch gives s = 10, r = 0.02 and a constant of 0.0004. Only the constant
// changes here; the waves follow when SpectrumRows next runs.
void CChoppyWaterTileCommon::SetWaveHeight(f32 height) {
  fWaveHeight = height;
  const f32 s = (fSizeX + fSizeZ) * 0.5f;
  if (s == 0.0f) {
    fPhillipsConst = 0.0f;
  } else {
    const f32 r = height / (s * s);
    fPhillipsConst = r * r;
  }
}

// ---------------------------------------------------------------------------
// Workers

u32 CChoppyWaterTileCommon::WorkerEntry(CDX11SimpleThread* thread, void* argument) {
  auto* worker = static_cast<S_WATER_TILE_WORKER*>(argument);
  for (;;) {
    // Announced before the wait begins: a signal sent in between is held by the event and not
    // lost.
    worker->ready.store(1, std::memory_order_release);
    plat::WaitForSingleObject(thread->GetStartEvent(), plat::INFINITE);
    worker->ready.store(0, std::memory_order_relaxed);
    // Tested before the tile is touched, since a team worker being stopped has none.
    if (worker->stop.load(std::memory_order_acquire)) return 0;
    worker->tile->RunJob(worker);
  }
}

// No lock: the counter orders the arrivals, and no worker can reach the next
// barrier before it has taken this one's signal, so signals never merge.
// (Under a lock the last arrival's wakes kept the others spinning on it.)
void CChoppyWaterTileCommon::Barrier(std::atomic<u32>* counter, S_WATER_TILE_WORKER* worker) {
  // Each counter serves one barrier per job and is zeroed by StartJob. The last worker to arrive
  // wakes all of them, itself included, then takes its own signal in the wait below.
  const u32 arrived = counter->fetch_add(1, std::memory_order_acq_rel) + 1;
  if (arrived == m_jobWorkers) {
    for (u32 w = 0; w < m_jobWorkers; ++w) plat::SetEvent(m_workers[w].thread->GetStartEvent());
  }
  plat::WaitForSingleObject(worker->thread->GetStartEvent(), plat::INFINITE);
}

void CChoppyWaterTileCommon::RunJob(S_WATER_TILE_WORKER* worker) {
  const u32 nx = nResolutionX, nz = nResolutionZ, w = worker->index;
  assert(w < m_jobWorkers);
  // With nx = 256 and 4 workers qx is 64, so worker 2 owns columns 128 to 191.
  const u32 qz = nz / m_jobWorkers, qx = nx / m_jobWorkers;
  const u32 z0 = w * qz, z1 = z0 + qz, x0 = w * qx, x1 = x0 + qx;
  if (m_recompute[m_current]) {
    SpectrumRows(z0, z1);
    // MirrorRows reads row nz - z, which usually lies in another worker's band, so every row must
    // be written first. No barrier follows it, because the time step reads only this worker's own
    // rows.
    Barrier(&m_spectrumBarrier, worker);
    MirrorRows(z0, z1);
  }
  if (m_stepsStale) OmegaStepRows(z0, z1);
  // The time step writes each field's rows turned into columns, in the row
  // transform's input order: the first field into the worker's own space,
  // each later one over the rows of the field before it. Transformed from
  // the last field back, each turns back into rows its own turned copy no
  // longer needs.
  const u32 rows = z1 - z0;
  // Real parts first, then imaginary ones. With nx = 256 and 64 rows, worker 1 starts at float
  // 32768.
  f32* const turned = m_turned + u64{w} * 2 * rows * nx;
  f32* turnedRe[kFieldCount];
  f32* turnedIm[kFieldCount];
  for (u32 field = 0; field < kFieldCount; ++field) {
    const u32 f = kHeightRe + 2 * field;
    // Planes come in pairs of real and imaginary part, so f - 2 is the real plane of the field
    // before.
    turnedRe[field] = field == 0 ? turned : m_planes[f - 2] + u64{z0} * nx;
    turnedIm[field] = field == 0 ? turned + u64{rows} * nx : m_planes[f - 1] + u64{z0} * nx;
  }
  TimeStepRows(z0, z1, w, turnedRe, turnedIm);
  // Going forwards would not work: field 0 turned back into its rows would overwrite the turned
  // copy of field 1 lying there.
  for (u32 field = kFieldCount; field-- > 0;) {
    const u32 f = kHeightRe + 2 * field;
    // With equal resolutions both table pairs hold the same values, so the row and column passes
    // can share one.
    FftBitReversedColumns(turnedRe[field], turnedIm[field], nx, rows, rows, nx == nz ? m_cosZ : m_cosX,
                          nx == nz ? m_sinZ : m_sinX);
    Turn(turnedRe[field], turnedIm[field], m_planes[f] + u64{z0} * nx, m_planes[f + 1] + u64{z0} * nx, nx, rows);
  }
  // A column crosses the bands of all workers, so every row transform must be complete.
  Barrier(&m_rowBarrier, worker);
  for (u32 f = kHeightRe; f < kXiRe; f += 2)
    FftColumns(m_planes[f] + x0, m_planes[f + 1] + x0, nz, nx, x1 - x0, m_cosZ, m_sinZ);
  // A row needs the results of every column band before it can be written out.
  Barrier(&m_columnBarrier, worker);
  // Bounds are gathered per worker and merged once at the end, which keeps the lock out of the
  // vertex loops.
  ResetCorners(&worker->maxCorner, &worker->minCorner);
  OutputRows(z0, z1, worker);
  // Needs no further barrier: it copies only from the first sample row, which worker 0 has just
  // written itself.
  if (w == 0) OutputExtraRows(worker);
  m_lock->Enter();
  S_FLOAT_VECTOR4& bmax = m_boundsMax[m_current];
  S_FLOAT_VECTOR4& bmin = m_boundsMin[m_current];
  bmax.x = std::max(bmax.x, worker->maxCorner.x);
  bmax.y = std::max(bmax.y, worker->maxCorner.y);
  bmax.z = std::max(bmax.z, worker->maxCorner.z);
  bmin.x = std::min(bmin.x, worker->minCorner.x);
  bmin.y = std::min(bmin.y, worker->minCorner.y);
  bmin.z = std::min(bmin.z, worker->minCorner.z);
  // Counted after the merge, so a full count means the bounds are complete too.
  m_finished.fetch_add(1, std::memory_order_acq_rel);
  m_lock->Leave();
}

// The transpose of a rows x columns block of (re, im) pairs.
TALV_PLAIN_KERNEL void CChoppyWaterTileCommon::Turn(const f32* __restrict re, const f32* __restrict im,
                                                    f32* __restrict toRe, f32* __restrict toIm, u32 rows,
                                                    u32 columns) {
  // Small square tiles keep the source and target lines of a tile in the cache together; the
  // std::min bounds handle sizes that are not multiples of 16.
  constexpr u32 kTile = 16;
  for (u32 r0 = 0; r0 < rows; r0 += kTile)
    for (u32 c0 = 0; c0 < columns; c0 += kTile)
      for (u32 r = r0; r < std::min(rows, r0 + kTile); ++r)
        for (u32 c = c0; c < std::min(columns, c0 + kTile); ++c) {
          // In a block of 2 rows and 3 columns, element (0, 2) moves from index 2 to index 4.
          // Source and target must not overlap.
          toRe[u64{c} * rows + r] = re[u64{r} * columns + c];
          toIm[u64{c} * rows + r] = im[u64{r} * columns + c];
        }
}

void CChoppyWaterTileCommon::SpectrumRows(u32 z0, u32 z1) {
  const u32 nx = nResolutionX, nz = nResolutionZ;
  const S_FLOAT_VECTOR4 wind = vWind;
  const f32 w2 = wind.x * wind.x + wind.y * wind.y + wind.z * wind.z;
  // The square of V² / g, the length of the largest waves the wind can raise.
  const f32 l2 = w2 * w2 / (fGravity * fGravity);
  const f32 small2 = fSmallWavesSupressLength * fSmallWavesSupressLength;
  for (u32 z = z0; z < z1; ++z) {
    // Wave numbers are centred: row nz / 2 has kz = 0 and row 0 the most negative value.
    // OutputRows undoes this shift with alternating signs.
    const f32 kz = (static_cast<f32>(z) - static_cast<f32>(nz) * 0.5f) * kTwoPiF / fSizeZ;
    for (u32 x = 0; x < nx; ++x) {
      const f32 kx = (static_cast<f32>(x) - static_cast<f32>(nx) * 0.5f) * kTwoPiF / fSizeX;
      const f32 k2 = kx * kx + kz * kz;
      f32 a = 0.0f;
      // Without wind, or for the constant wave, the formula would divide by zero; the amplitude
      // stays 0.
      if (w2 != 0.0f && k2 != 0.0f) {
        const f32 kw = kx * wind.x + kz * wind.z;
        // Squared cosine of the angle between wave and wind, so waves running against the wind
        // count like those running with it. The clamp removes rounding above 1.
        const f32 c = std::min(kw * kw / (k2 * w2), 1.0f);
        // The Phillips spectrum: the first exponential damps waves longer than the wind supports,
        // the last one damps very short waves.
        const f32 p = fPhillipsConst * std::exp(-1.0f / (k2 * l2)) / (k2 * k2) *
                      std::pow(c, fDirectionalDependence * 0.5f) * std::exp(-k2 * small2);
        // The factor is 1 / sqrt(2), which makes this the root of half the spectrum value.
        a = std::sqrt(p) * 0.70710677f;
      }
      const u64 i = u64{z} * nx + x;
      m_planes[kH0Re][i] = a * m_planes[kXiRe][i];
      m_planes[kH0Im][i] = a * m_planes[kXiIm][i];
    }
  }
}

void CChoppyWaterTileCommon::MirrorRows(u32 z0, u32 z1) {
  const u32 nx = nResolutionX, nz = nResolutionZ;
  for (u32 z = z0; z < z1; ++z) {
    // The mirror of index 0 is itself, since nz would lie past the end. For nz = 8, row 3 takes
    // from row 5, and row 4, where kz = 0, from itself.
    const u32 zm = z == 0 ? 0 : nz - z;
    for (u32 x = 0; x < nx; ++x) {
      const u32 xm = x == 0 ? 0 : nx - x;
      const u64 i = u64{z} * nx + x, j = u64{zm} * nx + xm;
      // Copied without conjugation; the signs in TimeStepRows account for it.
      m_planes[kHcRe][i] = m_planes[kH0Re][j];
      m_planes[kHcIm][i] = m_planes[kH0Im][j];
    }
  }
}

void CChoppyWaterTileCommon::OmegaStepRows(u32 z0, u32 z1) {
  const u32 nx = nResolutionX, nz = nResolutionZ;
  const f32 w0 = fCycleTime / kTwoPiF;
  for (u32 z = z0; z < z1; ++z) {
    const f32 kz = (static_cast<f32>(z) - static_cast<f32>(nz) * 0.5f) * kTwoPiF / fSizeZ;
    u32 count = 0;
    for (u32 x = 0; x < nx; ++x) {
      const f32 kx = (static_cast<f32>(x) - static_cast<f32>(nx) * 0.5f) * kTwoPiF / fSizeX;
      const f32 k = std::sqrt(kx * kx + kz * kz);
      // Rounds the frequency down to a whole number of turns per fCycleTime, so the surface
      // repeats after that time. With a cycle of 10 and a frequency of 2, 3.18 becomes 3 and the
      // frequency used is 1.885.
      const f32 step = std::floor(std::sqrt(k * fGravity) * w0);
      u16& kept = m_omegaSteps[u64{z} * nx + x];
      // The range is tested before the cast to u16. NaN fails both comparisons and lands in the
      // direct branch.
      if (step >= 0.0f && step < static_cast<f32>(kOmegaTable)) {
        kept = static_cast<u16>(step);
        count = std::max<u32>(count, kept + 1u);
      } else {
        kept = kDirectStep;
      }
    }
    // One more than the highest tabled step in the row, so the time step fills only the entries
    // its rows use.
    m_rowStepCounts[z] = static_cast<u16>(count);
  }
}

void CChoppyWaterTileCommon::TimeStepRows(u32 z0, u32 z1, u32 worker, f32* const turnedRe[kFieldCount],
                                          f32* const turnedIm[kFieldCount]) {
  const u32 nx = nResolutionX, nz = nResolutionZ, rows = z1 - z0;
  const f32 w0 = fCycleTime / kTwoPiF;
  // Held apart from m_planes: a store through one would otherwise reload them all.
  const f32* __restrict const h0Re = m_planes[kH0Re];
  const f32* __restrict const h0Im = m_planes[kH0Im];
  const f32* __restrict const hcRe = m_planes[kHcRe];
  const f32* __restrict const hcIm = m_planes[kHcIm];
  f32* __restrict const heightRe = turnedRe[0];
  f32* __restrict const heightIm = turnedIm[0];
  f32* __restrict const normalXRe = turnedRe[1];
  f32* __restrict const normalXIm = turnedIm[1];
  f32* __restrict const normalZRe = turnedRe[2];
  f32* __restrict const normalZIm = turnedIm[2];
  f32* __restrict const dispXRe = turnedRe[3];
  f32* __restrict const dispXIm = turnedIm[3];
  f32* __restrict const dispZRe = turnedRe[4];
  f32* __restrict const dispZIm = turnedIm[4];
  const u16* __restrict const omegaSteps = m_omegaSteps;
  f32* __restrict const sines = m_stepSines + u64{worker} * kOmegaTable;
  f32* __restrict const cosines = m_stepCosines + u64{worker} * kOmegaTable;
  u32 steps = 0;
  // The table must reach the largest step in any of this worker's rows.
  for (u32 z = z0; z < z1; ++z) steps = std::max<u32>(steps, m_rowStepCounts[z]);
  for (u32 m = 0; m < steps; ++m) {
    // The omega the element would compute: its floor is exactly m.
    const f32 omega = static_cast<f32>(m) / w0;
    SinCos(omega * fTime, &sines[m], &cosines[m]);
  }
  // Down each column, so the turned stores run in order; column x goes to
  // the line the row transform would reorder it to.
  for (u32 x = 0; x < nx; ++x) {
    const f32 kx = (static_cast<f32>(x) - static_cast<f32>(nx) * 0.5f) * kTwoPiF / fSizeX;
    const u64 line = u64{BitReversed(x, nx)} * rows;
    for (u32 r = 0; r < rows; ++r) {
      const u32 z = z0 + r;
      const f32 kz = (static_cast<f32>(z) - static_cast<f32>(nz) * 0.5f) * kTwoPiF / fSizeZ;
      const f32 k = std::sqrt(kx * kx + kz * kz);
      const u64 i = u64{z} * nx + x, t = line + r;
      f32 s, c;
      if (const u16 step = omegaSteps[i]; step != kDirectStep) {
        s = sines[step];
        c = cosines[step];
      } else {
        // Same rounding as the table, computed on the spot for elements whose step did not fit.
        const f32 omega = std::floor(std::sqrt(k * fGravity) * w0) / w0;
        SinCos(omega * fTime, &s, &c);
      }
      const f32 a = h0Re[i], b = h0Im[i], e = hcRe[i], f = hcIm[i];
      // Adds the wave turned forwards in time to the conjugate of its mirror turned backwards.
      // That symmetry is what makes the transformed height real.
      const f32 re = (a + e) * c - (b + f) * s;
      const f32 im = (a - e) * s + (b - f) * c;
      heightRe[t] = re;
      heightIm[t] = im;
      // The slope along x in the spectrum: multiplying by i * kx turns (re, im) into (-kx * im, kx
      // * re).
      normalXRe[t] = -kx * im;
      normalXIm[t] = kx * re;
      normalZRe[t] = -kz * im;
      normalZIm[t] = kz * re;
      if (k != 0.0f) {
        // The sideways shift is the height times -i along the unit wave direction. The constant
        // wave has no direction and gets 0 in the other branch.
        const f32 ux = kx / k, uz = kz / k;
        dispXRe[t] = ux * im;
        dispXIm[t] = -ux * re;
        dispZRe[t] = uz * im;
        dispZIm[t] = -uz * re;
      } else {
        dispXRe[t] = dispXIm[t] = dispZRe[t] = dispZIm[t] = 0.0f;
      }
    }
  }
}

// The rows turned into columns: the column transform then runs each
// butterfly along the whole block, where a row's own early stages are too
// short for it.
TALV_PLAIN_KERNEL void CChoppyWaterTileCommon::FftRows(f32* re, f32* im, u32 n, u32 rows, const f32* cosTable,
                                                       const f32* negSinTable, f32* turned) {
  // The scratch must hold 2 * rows * n floats, real parts first.
  f32* const turnedRe = turned;
  f32* const turnedIm = turned + u64{rows} * n;
  Turn(re, im, turnedRe, turnedIm, rows, n);
  FftColumns(turnedRe, turnedIm, n, rows, rows, cosTable, negSinTable);
  Turn(turnedRe, turnedIm, re, im, n, rows);
}

TALV_PLAIN_KERNEL void CChoppyWaterTileCommon::FftColumns(f32* re, f32* im, u32 n, u32 stride, u32 count,
                                                              const f32* cosTable, const f32* negSinTable) {
  assert(n != 0 && (n & (n - 1)) == 0);  // a power of two
  assert(count <= stride);
  // Exchanges whole lines of count values, so all columns are permuted in one pass over the pairs.
  ForEachBitReversedPair(n, [&](u32 i, u32 r) TALV_PLAIN_KERNEL {
    f32* const ra = re + u64{i} * stride;
    f32* const ia = im + u64{i} * stride;
    f32* const rb = re + u64{r} * stride;
    f32* const ib = im + u64{r} * stride;
    for (u32 c = 0; c < count; ++c) {
      SwapFloats(ra[c], rb[c]);
      SwapFloats(ia[c], ib[c]);
    }
  });
  FftBitReversedColumns(re, im, n, stride, count, cosTable, negSinTable);
}

TALV_PLAIN_KERNEL void CChoppyWaterTileCommon::FftBitReversedColumns(f32* re, f32* im, u32 n, u32 stride, u32 count,
                                                                     const f32* cosTable, const f32* negSinTable) {
  assert(n != 0 && (n & (n - 1)) == 0);  // a power of two
  assert(count <= stride);
  // Each stage doubles the length of the finished pieces. For n = 8, m runs 1, 2, 4 and the table
  // step 4, 2, 1. The result is not divided by n.
  for (u32 m = 1; m < n; m *= 2) {
    const u32 twiddleStep = n / (2 * m);
    for (u32 k = 0; k < n; k += 2 * m) {
      for (u32 j = 0; j < m; ++j) {
        const f32 wr = cosTable[j * twiddleStep], wi = negSinTable[j * twiddleStep];
        f32* __restrict const rl = re + u64{k + j} * stride;
        f32* __restrict const il = im + u64{k + j} * stride;
        f32* __restrict const rh = re + u64{k + j + m} * stride;
        f32* __restrict const ih = im + u64{k + j + m} * stride;
        // The factor is constant along this loop, so one butterfly is applied to all columns side
        // by side.
        for (u32 c = 0; c < count; ++c) {
          const f32 tr = wr * rh[c] - wi * ih[c];
          const f32 ti = wr * ih[c] + wi * rh[c];
          // The differences are written first, because they need the low values before the sums
          // replace them.
          rh[c] = rl[c] - tr;
          ih[c] = il[c] - ti;
          rl[c] += tr;
          il[c] += ti;
        }
      }
    }
  }
}

void CChoppyWaterTileCommon::OutputRows(u32 z0, u32 z1, S_WATER_TILE_WORKER* worker) {
  // A grid line has nx + 3 vertices: a skirt, nx samples, the repeated first sample, and another
  // skirt. The lines themselves follow the same scheme along z.
  const u32 nx = nResolutionX, nz = nResolutionZ, w = nx + 3;
  const f32 lambda = fChoppyFactor;
  f32** p = m_planes;
  S_WATER_GRID_VERTEX* grid = m_grids[m_current];
  for (u32 z = z0; z < z1; ++z) {
    S_WATER_GRID_VERTEX* row = grid + u64{z + 1} * w;
    for (u32 x = 0; x < nx; ++x) {
      const u64 i = u64{z} * nx + x;
      // Centring the wave numbers multiplies the result by -1 wherever x + z is odd; flipping
      // those elements takes that out again.
      if (((x + z) & 1) == 0) {
        p[kDispXRe][i] *= lambda;
        p[kDispZRe][i] *= lambda;
      } else {
        p[kHeightRe][i] = -p[kHeightRe][i];
        p[kNormalXRe][i] = -p[kNormalXRe][i];
        p[kNormalZRe][i] = -p[kNormalZRe][i];
        p[kDispXRe][i] = -(lambda * p[kDispXRe][i]);
        p[kDispZRe][i] = -(lambda * p[kDispZRe][i]);
      }
      S_WATER_GRID_VERTEX& v = row[x + 1];
      // The patch is centred on the origin: with nx = 4 and a size of 8, the undisplaced samples
      // lie at -4, -2, 0 and 2.
      v.x = static_cast<f32>(x) * fSizeX / static_cast<f32>(nx) - fSizeX * 0.5f + p[kDispXRe][i];
      v.y = p[kHeightRe][i];
      v.z = static_cast<f32>(z) * fSizeZ / static_cast<f32>(nz) - fSizeZ * 0.5f + p[kDispZRe][i];
      v.normalX = WaterNormalToHalf(p[kNormalXRe][i]);
      v.normalZ = WaterNormalToHalf(p[kNormalZRe][i]);
      Widen(&worker->maxCorner, &worker->minCorner, v);
    }
    // The skirt hangs straight below the edge vertex. Skirts are left out of the bounds.
    row[0] = row[1];
    row[0].y -= kWaterSkirtDrop;
    // The first sample again, one patch further on, so the surface closes against the next patch.
    // Only its x is new to the bounds.
    row[nx + 1] = row[1];
    row[nx + 1].x += fSizeX;
    worker->maxCorner.x = std::max(worker->maxCorner.x, row[nx + 1].x);
    row[nx + 2] = row[nx + 1];
    row[nx + 2].y -= kWaterSkirtDrop;
  }
}

void CChoppyWaterTileCommon::OutputExtraRows(S_WATER_TILE_WORKER* worker) {
  const u32 nx = nResolutionX, nz = nResolutionZ, w = nx + 3;
  S_WATER_GRID_VERTEX* grid = m_grids[m_current];
  S_WATER_GRID_VERTEX* first = grid + w;
  S_WATER_GRID_VERTEX* wrap = grid + u64{nz + 1} * w;
  for (u32 c = 0; c < w; ++c) {
    // The closing line along z, copied from the first complete line, side skirts included.
    wrap[c] = first[c];
    wrap[c].z += fSizeZ;
    worker->maxCorner.z = std::max(worker->maxCorner.z, wrap[c].z);
  }
  auto skirtRow = [&](S_WATER_GRID_VERTEX* skirt, const S_WATER_GRID_VERTEX* from) {
    for (u32 c = 1; c <= nx + 1; ++c) {
      skirt[c] = from[c];
      skirt[c].y -= kWaterSkirtDrop;
    }
    // The corners copy a neighbour that is already lowered; taking them from the source line's own
    // skirt vertices would drop them twice.
    skirt[0] = skirt[1];
    skirt[nx + 2] = skirt[nx + 1];
  };
  skirtRow(grid, first);
  skirtRow(grid + u64{nz + 2} * w, wrap);
}

// ---------------------------------------------------------------------------
// Samplers

namespace {

struct SWaterCell {
  i32 i, j;    // sample cell, wrapped into the patch
  f32 fx, fz;  // position inside the sample cell
  bool valid;
};

SWaterCell LocateCell(f32 x, f32 z, u32 nx, u32 nz, f32 lx, f32 lz) {
  const f64 gx = static_cast<f64>(nx) * x / lx, gz = static_cast<f64>(nz) * z / lz;
  // Also catches a patch size of 0, whose division gives no finite value.
  if (!std::isfinite(gx) || !std::isfinite(gz)) return {0, 0, 0.0f, 0.0f, false};
  const f64 fi = std::floor(gx), fj = std::floor(gz);
  // Reduced as a double before the cast, so far-off coordinates still fit an i32. The remainder
  // takes the sign of its input: with nx = 4, lx = 8 and x = -1, the cell -1 becomes 3 with fx =
  // 0.5.
  i32 i = static_cast<i32>(std::fmod(fi, static_cast<f64>(nx)));
  i32 j = static_cast<i32>(std::fmod(fj, static_cast<f64>(nz)));
  if (i < 0) i += static_cast<i32>(nx);
  if (j < 0) j += static_cast<i32>(nz);
  return {i, j, static_cast<f32>(gx - fi), static_cast<f32>(gz - fj), true};
}

}  // namespace

void CChoppyWaterTileCommon::CellCorners(i32 i, i32 j, const S_WATER_GRID_VERTEX* corners[4]) const {
  const u32 w = nResolutionX + 3;
  const S_WATER_GRID_VERTEX* grid = GetCompletedGrid();
  // The + 1 steps over the skirt. For i = nx - 1 the right corners fall on the repeated column, so
  // no wrapping is needed.
  auto at = [&](i32 col, i32 row) { return grid + u64(row + 1) * w + u64(col + 1); };
  corners[0] = at(i, j);
  corners[1] = at(i, j + 1);
  corners[2] = at(i + 1, j);
  corners[3] = at(i + 1, j + 1);
}

// Looks up the undisplaced cell and ignores the sideways shift of its vertices, which makes it
// cheaper but less exact than SurfaceAt.
f32 CChoppyWaterTileCommon::SampleHeight(S_FLOAT_VECTOR4* point) const {
  const SWaterCell cell = LocateCell(point->x, point->z, nResolutionX, nResolutionZ, fSizeX, fSizeZ);
  if (!cell.valid) return point->y = 0.0f;
  const S_WATER_GRID_VERTEX* c[4];
  CellCorners(cell.i, cell.j, c);
  // Blends along z, then along x. Heights 0, 2, 4, 6 at corners 0 to 3 with fz = 0.5 and fx = 0.25
  // give 1 and 5, then 2.
  const f32 h0 = c[0]->y + (c[1]->y - c[0]->y) * cell.fz;
  const f32 h1 = c[2]->y + (c[3]->y - c[2]->y) * cell.fz;
  return point->y = h0 + (h1 - h0) * cell.fx;
}

f32 CChoppyWaterTileCommon::SampleHeightAndNormal(S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal) const {
  const SWaterCell cell = LocateCell(point->x, point->z, nResolutionX, nResolutionZ, fSizeX, fSizeZ);
  if (!cell.valid) {
    *normal = {0.0f, 1.0f, 0.0f, 0.0f};
    return point->y = 0.0f;
  }
  const S_WATER_GRID_VERTEX* c[4];
  CellCorners(cell.i, cell.j, c);
  // Renormalised after each blend, as a mix of two unit vectors is shorter than 1.
  const S_FLOAT_VECTOR4 n0 = NormalisedBlend(CornerNormal(*c[0]), CornerNormal(*c[1]), cell.fz);
  const S_FLOAT_VECTOR4 n1 = NormalisedBlend(CornerNormal(*c[2]), CornerNormal(*c[3]), cell.fz);
  *normal = NormalisedBlend(n0, n1, cell.fx);
  return SampleHeight(point);
}

// Walks from the sample cell of (x, z) over the displaced cells until one
// holds the point; qx, qz receive the point in that cell's frame.
bool CChoppyWaterTileCommon::Walk(f32 px, f32 pz, i32* cellI, i32* cellJ, f32* qx, f32* qz) const {
  const i32 nx = static_cast<i32>(nResolutionX), nz = static_cast<i32>(nResolutionZ);
  i32 i = *cellI, j = *cellJ, lastDx = 0, lastDz = 0;
  // Gives up after about one patch of steps, so folded cells cannot keep the search running for
  // ever.
  const i32 limit = std::max(nx, nz);
  for (i32 step = 0; step <= limit; ++step) {
    const S_WATER_GRID_VERTEX* c[4];
    CellCorners(i, j, c);
    // Counter-clockwise in x-z: 0 -> 2 -> 3 -> 1.
    const f32 bottom = Cross2(c[0]->x, c[0]->z, c[2]->x, c[2]->z, px, pz);
    const f32 right = Cross2(c[2]->x, c[2]->z, c[3]->x, c[3]->z, px, pz);
    const f32 top = Cross2(c[3]->x, c[3]->z, c[1]->x, c[1]->z, px, pz);
    const f32 left = Cross2(c[1]->x, c[1]->z, c[0]->x, c[0]->z, px, pz);
    // A negative area means the point lies beyond that edge. If opposite edges are both negative,
    // as can happen in a folded cell, they cancel and the cell is accepted on that axis.
    i32 dx = (right < 0.0f ? 1 : 0) - (left < 0.0f ? 1 : 0);
    i32 dz = (top < 0.0f ? 1 : 0) - (bottom < 0.0f ? 1 : 0);
    if (dx == 0 && dz == 0) {
      *cellI = i;
      *cellJ = j;
      *qx = px;
      *qz = pz;
      return true;
    }
    // Stepping back where we came from: the nearer of the two edges decides.
    auto edgeDistance = [](const S_WATER_GRID_VERTEX* a, const S_WATER_GRID_VERTEX* b, f32 area) {
      const f32 length = std::hypot(b->x - a->x, b->z - a->z);
      return length > kMathsEpsilon ? std::fabs(area) / length : 0.0f;
    };
    if (dx != 0 && dx == -lastDx) {
      const f32 toRight = edgeDistance(c[2], c[3], right), toLeft = edgeDistance(c[1], c[0], left);
      // If the nearer edge still points back, the axis is held still, which stops the walk from
      // swinging between two cells.
      dx = toRight < toLeft ? 1 : -1;
      if (dx == -lastDx) dx = 0;
    }
    if (dz != 0 && dz == -lastDz) {
      const f32 toTop = edgeDistance(c[3], c[1], top), toBottom = edgeDistance(c[0], c[2], bottom);
      dz = toTop < toBottom ? 1 : -1;
      if (dz == -lastDz) dz = 0;
    }
    // Neither axis may move, yet the point is outside. The outputs are left untouched.
    if (dx == 0 && dz == 0) return false;
    i += dx;
    j += dz;
    // Crossing the patch edge continues at the other side, whose vertices lie one size lower, so
    // the point moves with it.
    if (i >= nx) {
      i -= nx;
      px -= fSizeX;
    } else if (i < 0) {
      i += nx;
      px += fSizeX;
    }
    if (j >= nz) {
      j -= nz;
      pz -= fSizeZ;
    } else if (j < 0) {
      j += nz;
      pz += fSizeZ;
    }
    lastDx = dx;
    lastDz = dz;
  }
  return false;
}

// Writes point->y only on success. The undisplaced cell is just the starting guess for Walk, which
// searches the shifted vertices.
bool CChoppyWaterTileCommon::SurfaceAt(S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal) const {
  SWaterCell cell = LocateCell(point->x, point->z, nResolutionX, nResolutionZ, fSizeX, fSizeZ);
  if (!cell.valid) return false;
  auto frame = [](f32 v, f32 size) {
    // Maps the position to the centred frame of the vertices, where sample 0 lies at -size / 2.
    // For a size of 8, 1 becomes -3 and -1 becomes 3.
    const f32 r = std::fmod(v, size);
    return r >= 0.0f ? r - size * 0.5f : r + size * 0.5f;
  };
  f32 qx, qz;
  if (!Walk(frame(point->x, fSizeX), frame(point->z, fSizeZ), &cell.i, &cell.j, &qx, &qz)) return false;
  const S_WATER_GRID_VERTEX* c[4];
  CellCorners(cell.i, cell.j, c);
  // The cell is split along the diagonal from corner 1 to corner 2.
  static constexpr u8 kTriangles[2][3] = {{0, 1, 2}, {3, 2, 1}};
  for (const auto& t : kTriangles) {
    const S_WATER_GRID_VERTEX *a = c[t[0]], *b = c[t[1]], *d = c[t[2]];
    // Signed sub-areas opposite each corner; inside when none has the
    // other sign than the whole.
    f32 wa = Cross2(b->x, b->z, d->x, d->z, qx, qz);
    f32 wb = Cross2(d->x, d->z, a->x, a->z, qx, qz);
    f32 wd = Cross2(a->x, a->z, b->x, b->z, qx, qz);
    // Twice the triangle's signed area, negative in a folded cell; the tests below accept either
    // orientation.
    const f32 sum = wa + wb + wd;
    // Slack that grows with the area, so a point on the shared diagonal is not lost between the
    // two triangles to rounding.
    const f32 tolerance = 0.0011920929f * std::max(1.0f, std::fabs(sum));
    const bool inside = sum > 0.0f   ? (wa >= -tolerance && wb >= -tolerance && wd >= -tolerance)
                        : sum < 0.0f ? (wa <= tolerance && wb <= tolerance && wd <= tolerance)
                                     : true;
    if (!inside) continue;
    const S_WATER_GRID_VERTEX* corner[3] = {a, b, d};
    f32 weights[3];
    bool coincides = false;
    for (u32 k = 0; k < 3 && !coincides; ++k) {
      const f32 dx = corner[k]->x - qx, dz = corner[k]->z - qz;
      // On a corner that vertex alone counts, which also holds when the triangle has no area.
      if (dx * dx + dz * dz <= kMathsEpsilon) {
        weights[0] = weights[1] = weights[2] = 0.0f;
        weights[k] = 1.0f;
        coincides = true;
      }
    }
    if (!coincides) {
      // Sub-areas 2, 1, 1 give weights 0.5, 0.25, 0.25. A triangle with almost no area would
      // divide by nearly 0, so its corners are averaged instead.
      if (std::fabs(sum) > kMathsEpsilon) {
        weights[0] = wa / sum;
        weights[1] = wb / sum;
        weights[2] = wd / sum;
      } else {
        weights[0] = weights[1] = weights[2] = 0.33333334f;
      }
    }
    point->y = weights[0] * a->y + weights[1] * b->y + weights[2] * d->y;
    if (normal) {
      // The blend of a vector with itself below serves only to normalise the weighted sum.
      S_FLOAT_VECTOR4 n = {0, 0, 0, 0};
      for (u32 k = 0; k < 3; ++k) {
        const S_FLOAT_VECTOR4 cn = CornerNormal(*corner[k]);
        n.x += cn.x * weights[k];
        n.y += cn.y * weights[k];
        n.z += cn.z * weights[k];
      }
      *normal = NormalisedBlend(n, n, 0.0f);
    }
    return true;
  }
  // Walk found a cell, but neither triangle holds the point.
  return false;
}

bool CChoppyWaterTileCommon::FindSurfaceHeight(S_FLOAT_VECTOR4* point) const { return SurfaceAt(point, nullptr); }

bool CChoppyWaterTileCommon::FindSurfaceHeightAndNormal(S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal) const {
  return SurfaceAt(point, normal);
}

}  // namespace orgl
