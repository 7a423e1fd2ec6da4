#pragma once
// One periodic patch of deep-water waves: a Phillips spectrum advanced with
// the (period-quantised) deep-water dispersion and brought back by radix-2
// FFTs into heights, normals and horizontal displacements. A team of
// workers computes the next grid while the owner reads the completed one.
//
// Owner protocol each frame: wait for IsJobFinished, FlipBuffers, read the
// completed grid, change parameters (InvalidateSpectrum after wind, wave
// height, gravity or small-wave length), SetTime (starts the next job).
#include <atomic>

#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "engine/environment/water_index_lists.h"

namespace orgl {

class CDX11SimpleThread;
class CDX11CriticalSection;
class CWaterTileWorkerTeam;

constexpr u32 kAllocTagEnvironment = 27;

struct S_PD_OCEAN_INIT_PARAMS {
  i32 threadPriority;  // index 0-6 of CDX11System::CreateThread
  u32 workerCount;
  u8 computeMode;  // always 0 here: the worker path
  // Parked workers the tile borrows instead of starting its own (as many as
  // workerCount); null: the tile starts and stops its own.
  CWaterTileWorkerTeam* team;
};

// 16 bytes; the layout the river's vertex declaration and the samplers read.
struct S_WATER_GRID_VERTEX {
  f32 x, y, z;
  u16 normalX, normalZ;  // IEEE halves
};
static_assert(sizeof(S_WATER_GRID_VERTEX) == 16);

// The skirt hangs this far below its neighbour.
constexpr f32 kWaterSkirtDrop = 10.0f;

class CChoppyWaterTileCommon;

struct S_WATER_TILE_WORKER {
  // Read on each wake: a team's worker serves one tile after another.
  CChoppyWaterTileCommon* tile;
  CDX11SimpleThread* thread;  // its start event is the worker's wake event
  u32 index;
  std::atomic<u8> stop;
  std::atomic<u8> ready;  // 1 while parked between jobs
  S_FLOAT_VECTOR4 maxCorner;
  S_FLOAT_VECTOR4 minCorner;
};

class CChoppyWaterTileCommon : public CResource {
 public:
  // The height at a patch point (x in [0, L_x), z in [0, L_z), wrapping),
  // bilinear over the completed grid; also written to point->y.
  f32 SampleHeight(S_FLOAT_VECTOR4* point) const;
  f32 SampleHeightAndNormal(S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal) const;
  // The height on the displaced surface above the point; y written only on
  // success. False when the walk over the displaced cells gives up.
  [[nodiscard]] bool FindSurfaceHeight(S_FLOAT_VECTOR4* point) const;
  [[nodiscard]] bool FindSurfaceHeightAndNormal(S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal) const;

  void SetIndexFormat(u32 variant) { m_indexFormat = variant; }
  // Rebuilds the lists of the current variant into scratch (table too).
  void RebuildIndexLists(void* scratch, u32 d) {
    BuildIndexLists(nResolutionX, nResolutionZ, m_levelCount, d, m_indexFormat, m_indexRanges, scratch);
  }
  // Owner, between IsJobFinished and SetTime.
  void SetTime(f32 time);
  void StartJob();
  bool IsJobFinished() const;
  // Yields until the running job is done.
  void WaitForJob() const;
  void FlipBuffers();
  void InvalidateSpectrum() { m_recompute[m_current ^ 1] = 1; }
  void GetCompletedBounds(S_FLOAT_VECTOR4* maxCorner, S_FLOAT_VECTOR4* minCorner) const;
  // The grid the owner reads: (N_x + 3) x (N_z + 3) vertices, row-major.
  const S_WATER_GRID_VERTEX* GetCompletedGrid() const { return m_grids[m_current ^ 1]; }
  const S_WATER_INDEX_RANGE* GetIndexRanges() const { return m_indexRanges; }
  u32 GetTotalIndexCount() const { return m_totalIndexCount; }
  u32 GetLevelCount() const { return m_levelCount; }

  u32 GetResolutionX() const { return nResolutionX; }
  u32 GetResolutionZ() const { return nResolutionZ; }
  f32 GetSizeX() const { return fSizeX; }
  f32 GetSizeZ() const { return fSizeZ; }

  // Wave parameters; the workers read them without a lock, so the owner
  // writes them only while no job runs.
  f32 fPhillipsConst = 0.0f;
  f32 fCycleTime = 0.0f;
  f32 fSizeX = 0.0f, fSizeZ = 0.0f;
  S_FLOAT_VECTOR4 vWind = {0, 0, 0, 0};
  f32 fGravity = 980.0f;
  f32 fWaveHeight = 0.0f;
  f32 fChoppyFactor = 0.0f;
  f32 fSmallWavesSupressLength = 0.0f;
  f32 fDirectionalDependence = 2.0f;
  f32 fTime = 0.0f;
  u8 computeMode = 0;

  // Sets the wave height and the Phillips constant derived from it.
  void SetWaveHeight(f32 height);

  // The radix-2 transform (no scaling) of `count` adjacent lines of length
  // n (line c's elements at c + i * stride), with the twiddle tables of that
  // length: each butterfly runs along the block, so a column pass reads
  // whole cache lines; each line's result equals its transform alone (count
  // 1), the independent check of the tests.
  static void FftColumns(f32* re, f32* im, u32 n, u32 stride, u32 count, const f32* cosTable,
                         const f32* negSinTable);
  // The same transform of `rows` consecutive rows of length n (stride 1),
  // through `turned` (2 n rows floats): the results equal each row's alone.
  static void FftRows(f32* re, f32* im, u32 n, u32 rows, const f32* cosTable, const f32* negSinTable, f32* turned);
  // FftColumns of lines already in bit-reversed order (line i holds the
  // input's line of index i's bits reversed).
  static void FftBitReversedColumns(f32* re, f32* im, u32 n, u32 stride, u32 count, const f32* cosTable,
                                    const f32* negSinTable);

  // Planes of N floats, row-major (row = z).
  enum : u32 {
    kH0Re,
    kH0Im,
    kHcRe,
    kHcIm,
    kHeightRe,
    kHeightIm,
    kNormalXRe,
    kNormalXIm,
    kNormalZRe,
    kNormalZIm,
    kDispXRe,
    kDispXIm,
    kDispZRe,
    kDispZIm,
    kXiRe,
    kXiIm,
    kPlaneCount
  };
  // The transformed (re, im) fields, height to displacement z.
  static constexpr u32 kFieldCount = (kXiRe - kHeightRe) / 2;
  // Read only while no job runs.
  const f32* GetPlane(u32 plane) const { return m_planes[plane]; }
  u32 GetRandomState() const { return m_random; }

  // Process-wide Gaussian draws (polar method) with the tile's own state;
  // the spare is shared by all tiles.
  f32 Gaussian();
  static void ResetSharedGaussianSpare();

 protected:
  CChoppyWaterTileCommon() = default;
  ~CChoppyWaterTileCommon() override;

  struct S_LAYOUT;
  [[nodiscard]] bool Init(u8* block, u32 nx, u32 nz, f32 lx, f32 lz, f32 cycleTime, u32 levels, u32 d,
                          u32 totalIndexCount, void* indexScratch, u32 workerCount);
  [[nodiscard]] bool StartWorkers(const S_PD_OCEAN_INIT_PARAMS& params);
  void StopWorkers();
  friend class CWaterTileWorkerTeam;
  static u64 BlockSize(u32 nx, u32 nz, u32 levels, u32 workers);

  static u32 WorkerEntry(CDX11SimpleThread* thread, void* argument);
  void RunJob(S_WATER_TILE_WORKER* worker);
  void Barrier(std::atomic<u32>* counter, S_WATER_TILE_WORKER* worker);
  void SpectrumRows(u32 z0, u32 z1);
  void MirrorRows(u32 z0, u32 z1);
  // The rows' dispersion steps: omega is floor(sqrt(k g) T / 2 pi) / (T / 2
  // pi), so a tile has few distinct omegas; each element keeps its step and
  // a job takes each step's sine and cosine once (kDirectStep: computed at
  // the element, as for steps past the table).
  void OmegaStepRows(u32 z0, u32 z1);
  static void Turn(const f32* re, const f32* im, f32* toRe, f32* toIm, u32 rows, u32 columns);
  // Writes field j's element (z, x) at turnedRe/Im[j][r(x) * (z1 - z0) + z - z0],
  // r(x) x's bits reversed: the row transform's input order.
  void TimeStepRows(u32 z0, u32 z1, u32 worker, f32* const turnedRe[kFieldCount], f32* const turnedIm[kFieldCount]);
  static constexpr u32 kOmegaTable = 1024;
  static constexpr u16 kDirectStep = 0xFFFF;
  void OutputRows(u32 z0, u32 z1, S_WATER_TILE_WORKER* worker);
  void OutputExtraRows(S_WATER_TILE_WORKER* worker);
  void CellCorners(i32 i, i32 j, const S_WATER_GRID_VERTEX* corners[4]) const;
  bool Walk(f32 px, f32 pz, i32* cellI, i32* cellJ, f32* qx, f32* qz) const;
  bool SurfaceAt(S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal) const;

  IMemoryAllocator* m_allocator = nullptr;
  u32 nResolutionX = 0, nResolutionZ = 0;
  f32* m_planes[kPlaneCount] = {};
  S_WATER_GRID_VERTEX* m_grids[2] = {};
  u32 m_current = 0;
  u32 m_random = 0;
  S_FLOAT_VECTOR4 m_boundsMax[2] = {};
  S_FLOAT_VECTOR4 m_boundsMin[2] = {};
  u32 m_levelCount = 0;
  u32 m_totalIndexCount = 0;
  S_WATER_INDEX_RANGE* m_indexRanges = nullptr;
  u32 m_indexFormat = kWaterIndexTile;
  u8 m_recompute[2] = {1, 1};
  f32* m_cosZ = nullptr;
  f32* m_sinZ = nullptr;
  f32* m_cosX = nullptr;
  f32* m_sinX = nullptr;
  u16* m_omegaSteps = nullptr;     // N, row-major
  u16* m_rowStepCounts = nullptr;  // N_z: a row's largest tabled step + 1
  f32* m_stepSines = nullptr;      // kOmegaTable per worker, this job's
  f32* m_stepCosines = nullptr;
  f32* m_turned = nullptr;  // 2 N: each job worker's rows of the first field, turned
  // The parameters the steps were made from; the owner marks them stale
  // (at the first job, and after a change) and the job's workers make them.
  f32 m_stepsGravity = 0.0f, m_stepsCycleTime = 0.0f, m_stepsSizeX = 0.0f, m_stepsSizeZ = 0.0f;
  bool m_stepsStale = true;
  S_WATER_TILE_WORKER* m_workers = nullptr;
  u32 m_workerCount = 0;
  // The workers a job is split over: no more than the processors, so that
  // a worker that cannot run does not hold the others at each barrier.
  u32 m_jobWorkers = 0;
  u32 m_workersStarted = 0;
  CWaterTileWorkerTeam* m_team = nullptr;  // the lender of m_workers, if any
  CDX11CriticalSection* m_lock = nullptr;
  std::atomic<u32> m_spectrumBarrier{0}, m_rowBarrier{0}, m_columnBarrier{0}, m_finished{0};
  bool m_jobStarted = false;
};

class CDX11ChoppyWaterTile : public CChoppyWaterTileCommon {
 public:
  void Destroy() override;

 private:
  friend CDX11ChoppyWaterTile* CreateChoppyWaterTile(IMemoryAllocator*, void*, u32, u32, f32, f32, f32, u32, u32, u32,
                                                     const S_PD_OCEAN_INIT_PARAMS&);
  CDX11ChoppyWaterTile() = default;
  ~CDX11ChoppyWaterTile() override = default;
};

// Null allocator: the engine's. The index lists (tile variant) go into
// indexScratch, which must hold totalIndexCount indices of the grid's width.
// Null when memory, the lock or a worker cannot be made, or when the sizes
// are outside the design (resolutions not powers of two or not multiples of
// the worker count, no workers, T <= 0, levels the grid cannot hold).
[[nodiscard]] CDX11ChoppyWaterTile* CreateChoppyWaterTile(IMemoryAllocator* allocator, void* indexScratch, u32 nx,
                                                          u32 nz, f32 sizeX, f32 sizeZ, f32 cycleTime, u32 levels,
                                                          u32 d, u32 totalIndexCount,
                                                          const S_PD_OCEAN_INIT_PARAMS& params);

// Worker threads that outlive the tiles they serve, for owners that make
// many short-lived tiles of one worker count (a fuzzing session): a tile
// made with the team in its parameters borrows the parked workers and hands
// them back, parked again, when it is destroyed. One tile at a time.
class CWaterTileWorkerTeam {
 public:
  // Null when memory or a thread cannot be had, or the priority is not 0-6.
  [[nodiscard]] static CWaterTileWorkerTeam* Create(IMemoryAllocator* allocator, u32 workerCount, i32 threadPriority);
  // No tile may hold the team.
  void Destroy();

  u32 GetWorkerCount() const { return m_count; }
  bool IsLent() const { return m_tile != nullptr; }

 private:
  friend class CChoppyWaterTileCommon;
  CWaterTileWorkerTeam() = default;
  ~CWaterTileWorkerTeam() = default;

  IMemoryAllocator* m_allocator = nullptr;
  S_WATER_TILE_WORKER* m_workers = nullptr;
  u32 m_count = 0;
  u32 m_started = 0;
  CChoppyWaterTileCommon* m_tile = nullptr;
};

// The truncating float-to-half conversion of the normals.
u16 WaterNormalToHalf(f32 value);

}  // namespace orgl
