#include "game/rig/rig_param.h"

#include <cassert>
#include <cstring>
#include <new>

#include "engine/core/link_data.h"

CRigParamResource* CRigParamResource::Create(const void* bytes, u32 size, orgl::IMemoryAllocator* allocator) {
  if (size < kRigParamMinSize || size > kRigParamMaxSize) return nullptr;
  const orgl::S_ALLOCATION_INFO info = orgl::kAllocInfoGame;
  auto* data = static_cast<u8*>(allocator->AllocAligned(size, 16, &info));
  if (!data) return nullptr;
  void* memory = allocator->AllocAligned(sizeof(CRigParamResource), alignof(CRigParamResource), &info);
  if (!memory) {
    allocator->Free(data);
    return nullptr;
  }
  std::memcpy(data, bytes, size);
  auto* resource = new (memory) CRigParamResource(data, size, allocator);
  resource->m_refCount = 1;
  return resource;
}

void CRigParamResource::Destroy() {
  orgl::IMemoryAllocator* allocator = m_allocator;
  allocator->Free(m_data);
  this->~CRigParamResource();
  allocator->Free(this);
}

CRigParamResource* LoadRigParamBlock(u32 index, orgl::IMemoryAllocator* allocator, orgl::IMemoryAllocator* fileHeap) {
  if (index >= kRigEvaluatorCount) return nullptr;
  const u32 id = kRigParamFirstFile + index;
  u32 size = 0;
  void* file = orgl::LoadLinkDataFile(id, fileHeap, &size, orgl::IsLinkDataFileCompressed(id));
  if (!file) return nullptr;
  CRigParamResource* resource = CRigParamResource::Create(file, size, allocator);
  fileHeap->Free(file);
  return resource;
}

CRigParamCache::~CRigParamCache() {
  for (Entry& entry : m_entries) Clear(entry);
}

void CRigParamCache::Clear(Entry& entry) {
  if (entry.resource) orgl::ReleaseOwnedResource(entry.resource);
  entry = Entry{};
}

bool CRigParamCache::Request(u32 index, bool resident, u8 releaseLevel) {
  if (index >= kRigEvaluatorCount) return false;
  Entry& entry = m_entries[index];
  if (entry.resource) return true;
  entry.resource = LoadRigParamBlock(index, m_allocator, m_fileHeap);
  if (!entry.resource) return false;
  entry.resident = resident;
  entry.releaseLevel = releaseLevel;
  return true;
}

bool CRigParamCache::RequestResident() {
  const bool first = Request(0, true, 0);
  const bool second = Request(1, true, 0);
  return first && second;
}

bool CRigParamCache::RequestForCharacter(u32 chara, u8 releaseLevel) {
  if (chara <= 61) return Request(chara + 2, false, releaseLevel);
  if (chara >= 64 && chara <= 70) return Request(chara, false, releaseLevel);
  return true;
}

void CRigParamCache::Release(u8 level) {
  for (Entry& entry : m_entries)
    if (entry.resource && !entry.resident && entry.releaseLevel >= level) Clear(entry);
}

CRigParamResource* CRigParamCache::Get(i32 index) const {
  if (index < 0 || index >= static_cast<i32>(kRigEvaluatorCount)) return nullptr;
  return m_entries[index].resource;
}

bool RigSkeletonFits(const JointPoseRecord* joints, u32 jointCount, u32 maskLength) {
  if (!joints || jointCount < maskLength) return false;
  for (u32 j = 0; j < jointCount; ++j) {
    const i32 parent = joints[j].parent;
    if (parent < -1 || parent >= static_cast<i32>(j)) return false;
  }
  return true;
}

bool AttachSupportJointRig(RigModelSet* set, EvaluateSupportJointRig* evaluator, u32 maskLength,
                           CRigParamResource* block, const JointPoseRecord* joints, u32 jointCount) {
  if (set->HasRig() || !evaluator || !block) return false;
  if (!RigSkeletonFits(joints, jointCount, maskLength)) return false;
  set->evaluator = evaluator;
  set->block = block;
  set->maskLength = maskLength;
  ++block->m_refCount;
  return true;
}

bool AttachSupportJointRig(RigModelSet* set, i32 entry, const CRigParamCache& cache, const JointPoseRecord* joints,
                           u32 jointCount) {
  return AttachSupportJointRig(set, GetSupportJointRig(entry), GetSupportJointRigJointCount(entry), cache.Get(entry),
                               joints, jointCount);
}

void DetachSupportJointRig(RigModelSet* set) {
  if (set->block) orgl::ReleaseOwnedResource(set->block);
  *set = RigModelSet{};
}
