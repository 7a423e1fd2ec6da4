#pragma once
// The shadow-map worker channel: a job carries a light's parameters and a
// result object; the worker fits the shadow map in one of three light-space
// modes, culls each split's casters against the fit, optionally sorts them by
// distance, writes the result and signals the result's event.
#include <atomic>

#include "engine/core/channel_ring.h"
#include "engine/core/channel_worker.h"
#include "engine/core/maths.h"
#include "engine/core/system.h"

namespace orgl {

class CShadowMapChannelResult;

constexpr u32 kShadowFitRowCount = 10;
constexpr u32 kShadowFitWordCount = 12;
constexpr u32 kShadowModeRowCount = 6;
// The word of a parameter block that the uniform channel hands a new mapper.
constexpr u32 kShadowMapperWordIndex = 332;
// Room for the light setup a mapper's FitJob leaves in a result for the
// worker's fitting.
constexpr u32 kShadowSetupBytes = 768;

// A mode's fitting bounds; a job starts them at minima 3.3e33 and maxima
// -3.3e33 (w 1), with the tolerance 1e-5 for modes 2 and 3 and 0 for mode 1.
struct S_SHADOW_FIT_BOUNDS {
  S_FLOAT_VECTOR4 minimum;
  S_FLOAT_VECTOR4 maximum;
  f32 tolerance;
};

// The worker's parameter block of a job.
struct S_SHADOW_JOB_PARAMS {
  S_FLOAT_MATRIX44 view;
  S_FLOAT_MATRIX44 projection;
  S_FLOAT_VECTOR4 rows[2];
  S_FLOAT_VECTOR4 modeRows[kShadowModeRowCount];  // mode 1: 2 rows; 2: 4 rows, then (0, 0, 0, 1); 3: 6 rows
  u32 mode;                                      // 1-3
  u32 casterCount;
  u32 splitCount;
  u32 flags;  // cleared by PrepareJob, for the mapper's fitting
};

struct S_SHADOW_MAP_JOB {
  S_SHADOW_JOB_PARAMS params;
  u32 firstLightMatrix;
  u32 sort;  // non-zero: each split's casters ascending by distance
  CShadowMapChannelResult* result;
};

// What finishing a fit yields.
struct S_SHADOW_FIT_OUTPUT {
  S_FLOAT_VECTOR4 rows[kShadowFitRowCount];
  u32 casterCount;
  u32 words[kShadowFitWordCount];
};

// The shadow mappers' light-space fitting (modes 1-3), run on the worker
// thread only: one per channel, it keeps the job's fit between the calls of
// one job and outlives the channel.
class IShadowFitting {
 public:
  // Set-up of the mode's fit for a job.
  virtual void BeginFit(u32 mode, S_SHADOW_FIT_BOUNDS* bounds, const S_SHADOW_MAP_JOB& job) = 0;
  // True when the caster (its world matrix) casts into the split; writes its distance.
  virtual bool CullTest(u32 mode, S_SHADOW_FIT_BOUNDS* bounds, u32 split, const S_FLOAT_MATRIX44& caster,
                        f32* distance) = 0;
  // Completes the fit: ten rows, the caster count and twelve parameter words.
  virtual void FinishFit(u32 mode, const S_SHADOW_FIT_BOUNDS* bounds, const S_SHADOW_JOB_PARAMS& params,
                         S_SHADOW_FIT_OUTPUT* out) = 0;

 protected:
  ~IShadowFitting() = default;
};

// A shadow mapper as the channel holds it (a reference, on the posting thread).
class IShadowMapper : public CResource {
 public:
  // The job fitting: fills a prepared job from the mapper's parameters.
  virtual void FitJob(S_SHADOW_MAP_JOB* job) = 0;
  virtual void SetParameterWord(u32 word) = 0;
};

// One job's input and output (tag 12). The poster fills the inputs, posts,
// and reads the outputs after waiting on the event.
class CShadowMapChannelResult : public CResource {
 public:
  // Waits for the worker's signal; false on time-out.
  bool Wait(u32 milliseconds);
  void Destroy() override;

  // Inputs.
  S_FLOAT_MATRIX44* m_matrices = nullptr;  // one per caster, then the extra ones (view, projection, ...)
  void** m_casters = nullptr;              // null entries are never listed
  u32 m_casterCount = 0;                   // in use, at most the capacity
  u32 m_mode = 0;
  S_FLOAT_VECTOR4 m_rows[2] = {};
  S_FLOAT_VECTOR4 m_modeRows[kShadowModeRowCount] = {};
  alignas(16) u8 m_setup[kShadowSetupBytes] = {};  // written by the mapper's FitJob
  // Outputs.
  u32* m_splitCounts = nullptr;
  u32* m_splitOffsets = nullptr;  // into m_lists
  void** m_lists = nullptr;       // capacity × splits entries
  S_SHADOW_FIT_OUTPUT m_fit = {};
  u32 m_fitMode = 0;

  plat::HANDLE m_event = nullptr;  // auto-reset
  u32 m_casterCapacity = 0;
  u32 m_extraMatrixCount = 0;
  u32 m_splitCount = 0;
  IMemoryAllocator* m_allocator = nullptr;
};

// Casters and their distances sorted together, ascending; recursion only on
// the shorter side.
void SortCastersByDistance(void** casters, f32* distances, u32 count);

class IShadowCullTest {
 public:
  virtual bool Test(u32 split, const S_FLOAT_MATRIX44& caster, f32* distance) = 0;

 protected:
  ~IShadowCullTest() = default;
};

class CShadowMapWorkerBase {
 public:
  virtual ~CShadowMapWorkerBase() = default;
  // Copies the job; false (the job refused) when the result cannot hold it.
  virtual bool SetJob(const S_SHADOW_MAP_JOB& job, CShadowMapChannelResult* result, u32 listCapacity);
  virtual void BeginJob() = 0;
  // After each split's casters are listed.
  virtual void OnSplitCulled(u32) {}
  virtual void FinishJob() = 0;
  virtual void WriteResult(CShadowMapChannelResult* result) = 0;
  // Null when the mode has no bounds.
  virtual IShadowCullTest* GetCullTest() = 0;

  // The whole job; the result's event is signalled whether it ran or not.
  void Run(const S_SHADOW_MAP_JOB& job, f32* distances, u32 listCapacity);

 protected:
  S_SHADOW_MAP_JOB m_job = {};
  CShadowMapChannelResult* m_result = nullptr;

 private:
  u32 CullCasters(u32 split, void** list, f32* distances);
};

class CUniformShadowMapWorker : public CShadowMapWorkerBase, private IShadowCullTest {
 public:
  explicit CUniformShadowMapWorker(IShadowFitting* fitting) : m_fitting(fitting) {}
  bool SetJob(const S_SHADOW_MAP_JOB& job, CShadowMapChannelResult* result, u32 listCapacity) override;
  void BeginJob() override;
  void FinishJob() override;
  void WriteResult(CShadowMapChannelResult* result) override;
  IShadowCullTest* GetCullTest() override;

 private:
  bool Test(u32 split, const S_FLOAT_MATRIX44& caster, f32* distance) override;
  S_SHADOW_FIT_BOUNDS* Bounds() { return &m_bounds[m_job.params.mode - 1]; }

  IShadowFitting* m_fitting;
  S_SHADOW_FIT_BOUNDS m_bounds[3] = {};
  S_SHADOW_FIT_OUTPUT m_output = {};
};

struct S_SHADOW_CHANNEL_DESC {
  u32 listCapacity;  // most casters a result can list per split
  u32 ringCapacity;
  u32 priorityIndex;
  u32 processorWord;
  u64 stackSize;  // 0: 2048
};

class CShadowMapChannel : public CResource {
 public:
  // A result for `casterCount` casters (at most the list capacity), the
  // extra matrices and `splitCount` splits (one unless asked); null on failure.
  [[nodiscard]] virtual CShadowMapChannelResult* CreateResult(u32 extraMatrixCount, u32 casterCount, u32 splitCount = 1) = 0;
  // Holds the new mapper (a reference), releases the old one; true when one is set.
  virtual bool SetShadowMapper(const void* parameterBlock, IShadowMapper* mapper);
  // Fills a job from the result's inputs and lets the mapper fit it; false
  // when the result has no view and projection matrices.
  virtual bool PrepareJob(S_SHADOW_MAP_JOB* job, CShadowMapChannelResult* result) = 0;

 protected:
  IShadowMapper* m_mapper = nullptr;
};

class CUniformShadowMapChannel : public CShadowMapChannel {
 public:
  // The war map's: list capacity 100, priority index 3. The extra bytes
  // follow the channel in its allocation. Null on any failure.
  [[nodiscard]] static CUniformShadowMapChannel* Create(const S_SHADOW_CHANNEL_DESC& desc, IShadowFitting* fitting,
                                         IMemoryAllocator* allocator, u64 extraBytes, void** extra);

  [[nodiscard]] CShadowMapChannelResult* CreateResult(u32 extraMatrixCount, u32 casterCount, u32 splitCount = 1) override;
  // Also hands the new mapper word 332 of the parameter block (at least 333 words).
  bool SetShadowMapper(const void* parameterBlock, IShadowMapper* mapper) override;
  bool PrepareJob(S_SHADOW_MAP_JOB* job, CShadowMapChannelResult* result) override;

  // Queues a prepared job (waiting while the ring is full) and wakes the worker.
  void PostJob(const S_SHADOW_MAP_JOB& job);
  u32 GetListCapacity() const { return m_listCapacity; }

  void Destroy() override;

 private:
  CUniformShadowMapChannel(IMemoryAllocator* allocator, IShadowFitting* fitting, u32 listCapacity);
  static u32 WorkerMain(CDX11SimpleThread* thread, void* self);

  IMemoryAllocator* m_allocator;
  CChannelWorker m_thread;
  CDX11CriticalSection* m_ringLock = nullptr;
  CChannelRing<S_SHADOW_MAP_JOB> m_ring;
  f32* m_distances;
  u32 m_listCapacity;
  CUniformShadowMapWorker m_worker;
};

}  // namespace orgl
