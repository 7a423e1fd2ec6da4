#pragma once
// Tables a test hands the world's services for its own lifetime; the entry
// is emptied again at the end.
#include "game/battle/attack_volume.h"
#include "game/battle/battle_services.h"
#include "game/battle/chara_effect.h"

namespace test {

template <class T, const T* (*SBattleWorldServices::*kEntry)()>
class TServedTable {
 public:
  explicit TServedTable(const T* table = nullptr) { Serve(table); }
  ~TServedTable() {
    g_BattleWorldServices.*kEntry = nullptr;
    s_table = nullptr;
  }
  TServedTable(const TServedTable&) = delete;
  TServedTable& operator=(const TServedTable&) = delete;
  void Serve(const T* table) {
    s_table = table;
    g_BattleWorldServices.*kEntry = [] { return s_table; };
  }

 private:
  static inline const T* s_table = nullptr;
};

using CServedHitShapes = TServedTable<SHitShapeTable, &SBattleWorldServices::hitShapes>;
using CServedEffectDefinitions = TServedTable<CCharaEffectDefinitions, &SBattleWorldServices::effectDefinitions>;

}  // namespace test
