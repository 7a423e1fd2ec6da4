#pragma once
// The stage's free-standing drawable objects: a fixed table of records the
// instance culling walks (a record whose in-use word is 0 is skipped). The
// stage makes it with its objects and hands it to the culling's sources;
// whoever places such an object fills a record.
#include "engine/core/memory.h"
#include "game/stage/stage_visibility_jobs.h"

inline constexpr u32 kStageObjectRecordCount = 200;

class CStageObjectRecordTable {
 public:
  // Every record zeroed (none in use); null when memory runs out.
  [[nodiscard]] static CStageObjectRecordTable* Create(u32 capacity, orgl::IMemoryAllocator* allocator);
  static void Destroy(CStageObjectRecordTable* table);

  u32 GetCapacity() const { return m_capacity; }
  StageFreeObjectRecord* Get(u32 i) const { return i < m_capacity ? &m_records[i] : nullptr; }
  // The table as the culling reads it.
  StageTable<StageFreeObjectRecord> View() const { return {m_records, m_capacity}; }

 private:
  CStageObjectRecordTable(orgl::IMemoryAllocator* allocator, StageFreeObjectRecord* records, u32 capacity)
      : m_allocator(allocator), m_records(records), m_capacity(capacity) {}

  orgl::IMemoryAllocator* m_allocator;
  StageFreeObjectRecord* m_records;
  u32 m_capacity;
};
