#pragma once
// Rig parameter blocks: one archive file per evaluator entry (10820 + i),
// loaded by the game resource manager's rig-set loader into its cache of 71
// entries and held by the model sets of the characters that use them.
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "game/rig/rig_frame.h"
#include "platform/types.h"

constexpr u32 kRigParamFirstFile = 10820;
constexpr u32 kRigParamFloatCount = 1092;
// The evaluators read up to here; the callers' private copy holds at most
// kRigBlockCopySize bytes, so a block outside these bounds is never run.
constexpr u32 kRigParamMinSize = kRigParamFloatCount * 4;
constexpr u32 kRigParamMaxSize = kRigBlockCopySize;

// One loaded block. The data are never written after creation.
class CRigParamResource final : public orgl::CResource {
 public:
  // A resource (count 1) holding a copy of `size` bytes (the whole file),
  // data and object from `allocator` (tag 45); null without an allocator or
  // when an allocation fails.
  [[nodiscard]] static CRigParamResource* Create(const void* bytes, u32 size, orgl::IMemoryAllocator* allocator);

  void Destroy() override;
  const u8* GetData() const { return m_data; }
  u32 GetSize() const { return m_size; }
  // Whether an evaluator may run on the block: it holds every float they
  // read and fits the private copy.
  bool FitsEvaluators() const { return m_size >= kRigParamMinSize && m_size <= kRigParamMaxSize; }

 private:
  CRigParamResource(u8* data, u32 size, orgl::IMemoryAllocator* allocator)
      : m_data(data), m_size(size), m_allocator(allocator) {}
  ~CRigParamResource() override = default;

  u8* m_data;
  u32 m_size;
  orgl::IMemoryAllocator* m_allocator;
};
