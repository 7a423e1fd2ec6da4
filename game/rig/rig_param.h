#pragma once
// Rig parameter blocks: one archive file per evaluator entry (10820 + i),
// held as shared reference-counted resources in the game resource manager's
// cache of 71 entries, and held by the model sets of the characters that use
// them.
#include <array>

#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "game/rig/rig_frame.h"
#include "platform/types.h"

constexpr u32 kRigParamFirstFile = 10820;
constexpr u32 kRigParamFloatCount = 1092;
// The evaluators read up to here; the callers' private copy holds at most
// kRigBlockCopySize bytes, so block files outside these bounds are refused.
constexpr u32 kRigParamMinSize = kRigParamFloatCount * 4;
constexpr u32 kRigParamMaxSize = kRigBlockCopySize;

// One loaded block. The data are never written after creation.
class CRigParamResource final : public orgl::CResource {
 public:
  // A resource (count 1) holding a copy of `size` bytes, data and object
  // from `allocator` (tag 45); null when the size lies outside
  // [kRigParamMinSize, kRigParamMaxSize] or an allocation fails.
  [[nodiscard]] static CRigParamResource* Create(const void* bytes, u32 size, orgl::IMemoryAllocator* allocator);

  void Destroy() override;
  const u8* GetData() const { return m_data; }
  u32 GetSize() const { return m_size; }

 private:
  CRigParamResource(u8* data, u32 size, orgl::IMemoryAllocator* allocator)
      : m_data(data), m_size(size), m_allocator(allocator) {}
  ~CRigParamResource() override = default;

  u8* m_data;
  u32 m_size;
  orgl::IMemoryAllocator* m_allocator;
};

// Block `index` from archive file 10820 + index, read through `fileHeap`
// and kept in `allocator`; null for an index of 71 or more, a missing or
// unloadable file, a size out of bounds or an allocation failure.
[[nodiscard]] CRigParamResource* LoadRigParamBlock(u32 index, orgl::IMemoryAllocator* allocator,
                                                   orgl::IMemoryAllocator* fileHeap);

// The game resource manager's cache. Requests, release and the model sets'
// attach and detach (plain counts) run on the main thread only.
class CRigParamCache {
 public:
  static constexpr u8 kEmptyLevel = 255;

  CRigParamCache(orgl::IMemoryAllocator* allocator, orgl::IMemoryAllocator* fileHeap)
      : m_allocator(allocator), m_fileHeap(fileHeap) {}
  // Drops the cache's references, resident blocks included.
  ~CRigParamCache();
  CRigParamCache(const CRigParamCache&) = delete;
  CRigParamCache& operator=(const CRigParamCache&) = delete;

  // Loads entry `index` when it is empty, recording `releaseLevel`; true
  // when the entry holds its block afterwards.
  bool Request(u32 index, bool resident, u8 releaseLevel);
  // Blocks 0 and 1, resident: the manager's start-up.
  bool RequestResident();
  // The block of character index `chara` requested with its model: c + 2
  // for 0-61, c for 64-70; true when nothing is needed or it is loaded.
  bool RequestForCharacter(u32 chara, u8 releaseLevel);
  // Releases every non-resident entry loaded at `level` or above.
  void Release(u8 level);

  CRigParamResource* Get(i32 index) const;
  bool IsResident(u32 index) const { return index < kRigEvaluatorCount && m_entries[index].resident; }

 private:
  struct Entry {
    CRigParamResource* resource = nullptr;
    bool resident = false;
    u8 releaseLevel = kEmptyLevel;
  };
  void Clear(Entry& entry);

  orgl::IMemoryAllocator* m_allocator;
  orgl::IMemoryAllocator* m_fileHeap;
  std::array<Entry, kRigEvaluatorCount> m_entries{};
};

// What a character's model set holds of its rig: both or neither.
struct RigModelSet {
  EvaluateSupportJointRig* evaluator = nullptr;
  CRigParamResource* block = nullptr;
  u32 maskLength = 0;
  bool HasRig() const { return evaluator && block; }
};

// True when the skeleton can be evaluated with a mask of `maskLength`
// joints: at least that many joints, each parent −1 or below its child.
[[nodiscard]] bool RigSkeletonFits(const JointPoseRecord* joints, u32 jointCount, u32 maskLength);

// Attaches `evaluator` and `block` (one reference more) unless the set
// already holds both, either is missing or the skeleton does not fit.
bool AttachSupportJointRig(RigModelSet* set, EvaluateSupportJointRig* evaluator, u32 maskLength,
                           CRigParamResource* block, const JointPoseRecord* joints, u32 jointCount);
// The same for table entry `entry` and the cache's block of that index.
bool AttachSupportJointRig(RigModelSet* set, i32 entry, const CRigParamCache& cache, const JointPoseRecord* joints,
                           u32 jointCount);
// Drops the set's reference (the last one destroys the block) and clears it.
void DetachSupportJointRig(RigModelSet* set);
