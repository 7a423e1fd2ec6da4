/*
 * Makes and frees a table held in two blocks, the table itself and its record array, both from one
 * allocator that the table remembers for Destroy.
 */
#include "game/stage/stage_object_record_table.h"

#include <new>

CStageObjectRecordTable* CStageObjectRecordTable::Create(u32 capacity, orgl::IMemoryAllocator* allocator) {
  if (!allocator) return nullptr;
  void* memory = allocator->Alloc(sizeof(CStageObjectRecordTable), &orgl::kAllocInfoGame);
  if (!memory) return nullptr;
  // A capacity of 0 still allocates one record, so null here means failure; m_capacity stays 0 and
  // Get returns null for any index.
  auto* records = static_cast<StageFreeObjectRecord*>(
      allocator->AllocAlignedZeroed(sizeof(StageFreeObjectRecord) * u64{capacity ? capacity : 1},
                                    alignof(StageFreeObjectRecord), &orgl::kAllocInfoGame));
  if (!records) {
    allocator->Free(memory);
    return nullptr;
  }
  return new (memory) CStageObjectRecordTable(allocator, records, capacity);
}

void CStageObjectRecordTable::Destroy(CStageObjectRecordTable* table) {
  if (!table) return;
  // Read first, because the last Free needs it after the destructor has run.
  orgl::IMemoryAllocator* allocator = table->m_allocator;
  allocator->Free(table->m_records);
  table->~CStageObjectRecordTable();
  allocator->Free(table);
}
