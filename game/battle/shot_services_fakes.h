#pragma once
// What a test's shot services over records of their own answer for the
// entries the program's services fill from the loaded records: no hit
// timing, and a turn of a fixed record is ignored.
#include "game/battle/shot_param.h"

namespace test {

class BattleShotServicesDefaults : public IBattleShotServices {
 public:
  const AttackData* GetShotHitTiming(const ShotParam* /*shot*/) override { return nullptr; }
  void SetShotYaw(u16 /*id*/, f32 /*yaw*/) override {}
};

}  // namespace test
