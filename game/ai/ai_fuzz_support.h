#pragma once
// The officer, troop and AI command tables the AI's fuzz targets spawn
// troops over: made once for the process over a test heap, reset by each
// input.
#include <cstdlib>

#include "game/ai/ai_command.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_table.h"
#include "game/data/fake_file_source.h"

struct SAiFuzzTables {
  CGameDataTestEnvironment env;
  SAiFuzzTables() {
    g_pOfficerTable = CreateOfficerTable(&env.mainHeap);
    g_pTroopTable = CreateTroopTable(&env.mainHeap);
    g_pAiCommandTable = CreateAiCommandTable(&env.mainHeap);
    if (!g_pOfficerTable || !g_pTroopTable || !g_pAiCommandTable) std::abort();
  }
  ~SAiFuzzTables() {
    DestroyAiCommandTable(&env.mainHeap, g_pAiCommandTable);
    g_pAiCommandTable = nullptr;
    DestroyTroopTable(g_pTroopTable);
    DestroyOfficerTable(g_pOfficerTable);
    g_pTroopTable = nullptr;
    g_pOfficerTable = nullptr;
  }
  SAiFuzzTables(const SAiFuzzTables&) = delete;
  SAiFuzzTables& operator=(const SAiFuzzTables&) = delete;
};

inline SAiFuzzTables& AiFuzzTables() {
  static SAiFuzzTables tables;
  return tables;
}
