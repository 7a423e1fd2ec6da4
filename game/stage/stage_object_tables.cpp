/*
 * Turns the raw tables of the stage info into typed arrays that point straight into its memory,
 * copying nothing. A pointer and its count agree by construction: either they describe at least
 * one record, or they are null and zero, so a check against the count is enough before indexing.
 */
#include "game/stage/stage_object_tables.h"

#include "game/stage/stage_records.h"

namespace {

// Records are read in place: a table not 4-byte aligned in the file gives
// no entries rather than misaligned records.
template <typename T>
const T* TableRecords(const CStageInfoTables& info, u32 k, u32* count) {
  const CStageInfoTables::Table t = info.GetTable(k);
  *count = 0;
  if (!t.data || reinterpret_cast<uintptr_t>(t.data) % alignof(T) != 0) return nullptr;
  *count = t.size / sizeof(T);
  // The division drops a trailing partial record: 40 bytes of 16-byte records count as 2, while 12
  // bytes count as 0 and give null.
  return *count ? reinterpret_cast<const T*>(t.data) : nullptr;
}

template <typename T>
const T* BlockRecords(const CStageInfoTables& info, u32 word, u32* count) {
  const CStageInfoTables::Table t = info.GetTable5Block(word);
  *count = 0;
  if (!t.data || reinterpret_cast<uintptr_t>(t.data) % alignof(T) != 0) return nullptr;
  *count = t.size / sizeof(T);
  return *count ? reinterpret_cast<const T*>(t.data) : nullptr;
}

}  // namespace

CStageObjectTables MakeStageObjectTables(const CStageInfoTables& info) {
  CStageObjectTables t;
  t.classes = TableRecords<StageObjectClass>(info, 2, &t.classCount);
  t.distanceClasses = TableRecords<StageDistanceClass>(info, 3, &t.distanceClassCount);
  t.hitTable = TableRecords<StageHitEntry>(info, 1, &t.hitCount);
  t.masks = TableRecords<StageMaskEntry>(info, 4, &t.maskCount);
  t.hitPoints = TableRecords<StageHitPointRecord>(info, 8, &t.hitPointCount);
  t.gateParams = BlockRecords<GateParams>(info, 2, &t.gateParamCount);
  t.shotRecords = BlockRecords<StageShotRecord>(info, 5, &t.shotRecordCount);
  t.bombardments = BlockRecords<StageBombardmentRecord>(info, 10, &t.bombardmentCount);
  return t;
}
