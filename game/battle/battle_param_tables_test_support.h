#pragma once
// The parameter tables in their slot for a test, as the game resource
// manager's world sub-manager puts them there in the program.
#include "game/battle/battle_param_tables.h"

namespace test {

inline orgl::IMemoryAllocator*& ParamTablesHeap() {
  static orgl::IMemoryAllocator* heap = nullptr;
  return heap;
}

// Made from `allocator` and put in the empty slot; false (slot empty) when
// the make fails.
[[nodiscard]] inline bool InstallBattleParamTables(orgl::IMemoryAllocator* allocator,
                                                   orgl::IMemoryAllocator* fileAllocator,
                                                   orgl::IMemoryAllocator* fileHeap) {
  if (g_pBattleParamTables) return false;
  g_pBattleParamTables = MakeBattleParamTables(allocator, fileAllocator, fileHeap);
  ParamTablesHeap() = allocator;
  return g_pBattleParamTables != nullptr;
}

// The installed tables out of the slot and freed; nothing without them.
inline void RemoveBattleParamTables() {
  CBattleParamTables* tables = g_pBattleParamTables;
  g_pBattleParamTables = nullptr;
  FreeBattleParamTables(ParamTablesHeap(), tables);
  ParamTablesHeap() = nullptr;
}

// Model loads as a test fills them: nothing is queued unless it says so.
class ModelLoadQueriesDefaults : public IModelLoadQueries {
 public:
  bool RequestModelLoad(u32 /*commandKind*/, const i64* /*words*/, u32 /*count*/) override { return false; }
  void QueueModelRelease(u32 /*commandKind*/, const i64* /*words*/, u32 /*count*/) override {}
  bool IsUnitLoadQueued(i64 /*modelId*/, i64 /*type*/) override { return false; }
  bool AreUnitModelsQueued(i64 /*group*/, i64 /*modelId*/, i64 /*colour*/, i64 /*customIndex*/) override {
    return false;
  }
};

}  // namespace test
