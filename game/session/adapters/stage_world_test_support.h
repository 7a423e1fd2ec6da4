#pragma once
// A stage world built from an object section, the running battle's stage
// for a test's length (the adapters' tests over stage objects).
#include "game/battle/rules/battle_managers.h"
#include "game/stage/stage_object_test_support.h"

namespace test {

class CStageWorldBattle {
 public:
  explicit CStageWorldBattle(const talv::fixtures::ObjectSectionFixture& f) {
    if (!world.Load(talv::fixtures::WriteObjectSection(f))) return;
    set = world.Build(world.Source(40, 40));
    if (!set) return;
    set->ResetPlacements();
    world.stage.m_objectSets[0] = set;
    main.m_stage = &world.stage;
    g_pBattleMain = &main;
  }
  ~CStageWorldBattle() {
    g_pBattleMain = m_saved;
    world.stage.m_objectSets[0] = nullptr;
  }
  CStageWorldBattle(const CStageWorldBattle&) = delete;
  CStageWorldBattle& operator=(const CStageWorldBattle&) = delete;

  ::test::StageObjectWorld world;
  CStageObjectSet* set = nullptr;  // null: the world could not be built
  CBattleMain main;

 private:
  CBattleMain* const m_saved = g_pBattleMain;
};

}  // namespace test
