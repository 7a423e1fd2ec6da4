#include "game/stage/stage_object_damage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "game/stage/stage_damage_test_support.h"
#include "tools/testing/wait.h"

namespace {

// Three character workers hit the parts of one object while the stage's
// frame steps the debris and the effect requests: every hit counts once and
// the debris lists stay whole.
TEST(StageObjectDamageMt, HitsFromThreeWorkersAreSerialisedWithTheFrame) {
  constexpr u32 kParts = 4;
  constexpr u32 kHitsPerWorker = 300;
  ::test::FakeStageSounds sounds;
  ::test::DamageWorldSpec spec;
  spec.parts = kParts;
  spec.typeBreakMode = 2;
  spec.typeHitPoints = 0;
  spec.partHitPoints = std::vector<u16>(kParts, 200);
  ::test::DamageWorld w(spec);
  StageDebrisPieceDef def{};
  def.offset = {5, 0, 0, 1};
  const std::vector<StageDebrisPieceDef> defs(3, def);
  const StageDebrisSet debris{3, defs.data()};
  ASSERT_NE(w.pool, nullptr);
  w.pool->SetDebrisSets(&debris, 1);
  ASSERT_NE(w.Build(), nullptr);
  CStageEffectRequests* list = CStageEffectRequests::Create(128, &w.world.heap);
  w.world.stage.m_effectRequests = list;

  std::atomic<u32> running{3};
  std::vector<std::thread> workers;
  for (u32 t = 0; t < 3; ++t)
    workers.emplace_back([&, t] {
      u64 flags = 0;
      StageAttacker attacker;
      attacker.stateFlags = &flags;
      const orgl::S_FLOAT_VECTOR4 at{1000, 0, 1000, 1}, dir{0, 0, 1, 0};
      for (u32 i = 0; i < kHitsPerWorker; ++i) {
        flags = 0;
        HitStageObjectPart(w.object, (t + i) % kParts, &attacker, at, dir);
      }
      running.fetch_sub(1);
    });
  u32 frames = 0;
  while (running.load() != 0) {
    UpdateStageEffectsAndDebris(&w.world.stage, w.world.set, 1.0f / 60.0f);
    w.world.set->UpdateMainThreadObjects(1.0f / 60.0f);
    ++frames;
  }
  for (std::thread& t : workers) t.join();

  // 200 hit points a part: a hit lowers them while above 1 and the last
  // one breaks the part, after which hits do nothing.
  u32 hitsLeft = 0, broken = 0;
  for (u32 p = 0; p < kParts; ++p) {
    hitsLeft += w.Part(p).hitPoints;
    broken += w.Part(p).broken;
  }
  EXPECT_EQ(broken, kParts);
  EXPECT_EQ(hitsLeft, 0u);
  EXPECT_EQ(w.pool->GetLiveCount() + w.pool->GetFreeCount(), w.pool->GetCapacity());
  (void)frames;
  CStageEffectRequests::Destroy(list);
}

}  // namespace
