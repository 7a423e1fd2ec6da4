/*
 * Loads motion tables from sections built in memory and checks what comes back: class bits,
 * running times, offsets, angles and tilts. Cases that need time to pass step the table in frames
 * of 1/60 s, then hand a motion's record and time to the evaluators. Those need nothing but the
 * two values, so other cases pass a chosen time without stepping.
 */
#include "game/stage/placement_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "game/data/fake_file_source.h"
#include "tools/fixtures/bytes.h"
#include "tools/fixtures/stage_objects.h"

namespace {

using talv::fixtures::MotionRecordFixture;

// Members are destroyed in reverse order, so the table gives its block back while the heap is
// still alive. Moving the heap below the table would break that.
struct LoadedMotions {
  CTestHeap heap;
  std::vector<u8> section;
  PlacementMotionTable table;

  explicit LoadedMotions(const std::vector<MotionRecordFixture>& records, std::vector<u32> models = {}) {
    if (models.empty())
      for (u32 i = 0; i < records.size(); ++i) models.push_back(i);
    section = talv::fixtures::WriteMotionSection(models, records);
    EXPECT_TRUE(table.Load(&heap, section.data(), section.size()));
  }
  void Run(f32 seconds) {
    // Rounds to whole frames, so a product just under a whole number does not lose one: 3.9 s
    // gives 234 steps and 0.2 s gives 12.
    for (u32 i = 0, n = static_cast<u32>(seconds * 60.0f + 0.5f); i < n; ++i) table.Update(1.0f / 60.0f);
  }
  const PlacementMotionState& State(u32 i) const { return *table.GetState(i); }
};

MotionRecordFixture Travel(f32 period, f32 pause, u8 backAndForth = 0) {
  MotionRecordFixture r;
  r.period = period;
  r.pause = pause;
  r.backAndForth = backAndForth;
  r.velocity[0] = 10.0f;
  return r;
}

}  // namespace

// Velocity and spin count for nothing with a period of zero, acceleration alone is no motion, and
// a speed of 1e-5 is treated as zero. A swing also carries the moves bit.
TEST(PlacementMotion, ClassifiesRecordsAtLoad) {
  MotionRecordFixture periodZero = Travel(0.0f, 0.0f);
  periodZero.angularSpeed[1] = 90.0f;
  MotionRecordFixture onlyAcceleration;
  onlyAcceleration.period = 1.0f;
  onlyAcceleration.acceleration[1] = 5.0f;
  MotionRecordFixture swing;
  swing.period = 2.0f;
  swing.swingAmplitude = 30.0f;
  MotionRecordFixture tiny = Travel(1.0f, 0.0f);
  tiny.velocity[0] = 1e-5f;
  LoadedMotions m({periodZero, onlyAcceleration, Travel(1.0f, 0.0f), swing, tiny});
  const u8 expected[] = {0, 0, kMotionClassMoves, kMotionClassMoves | kMotionClassSwings, 0};
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(m.State(i).record->classBits, expected[i]) << i;
}

TEST(PlacementMotion, PeriodZeroNeverMoves) {
  MotionRecordFixture r = Travel(0.0f, 0.0f);
  r.angularSpeed[2] = 45.0f;
  LoadedMotions m({r});
  m.Run(3.0f);
  // Uninitialised here, so the zero checks rely on the evaluators writing the vector even when
  // they return false.
  orgl::S_FLOAT_VECTOR4 v;
  EXPECT_FALSE(EvalMotionTranslation(*m.State(0).record, m.State(0).time, &v));
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_FALSE(EvalMotionRotation(*m.State(0).record, m.State(0).time, &v));
  EXPECT_EQ(v.z, 0.0f);
}

TEST(PlacementMotion, RunsThePeriodThenRestsAtTheStart) {
  LoadedMotions m({Travel(2.0f, 1.0f)});
  u32 steps = 0;
  f32 last = 0.0f;
  while (m.State(0).time != 0.0f || steps == 0) {
    last = m.State(0).time;
    m.table.Update(1.0f / 60.0f);
    // 2 s are 120 steps; summing 1/60 in floats can take one more, and the bound stops the loop if
    // time never wraps.
    ASSERT_LT(++steps, 122u);
  }
  EXPECT_GE(steps, 120u);  // ran the whole 2 s
  EXPECT_GT(last, 1.98f);
  EXPECT_FLOAT_EQ(m.State(0).delay, 1.0f);  // then rests 1 s at the start
  // 59 steps leave about 1/60 s of the rest, so time is still 0. The next three use that up and
  // move time by less than 0.05 s.
  for (u32 i = 0; i < 59; ++i) m.table.Update(1.0f / 60.0f);
  EXPECT_EQ(m.State(0).time, 0.0f);
  for (u32 i = 0; i < 3; ++i) m.table.Update(1.0f / 60.0f);
  EXPECT_GT(m.State(0).time, 0.0f);
  EXPECT_LT(m.State(0).time, 0.05f);
}

TEST(PlacementMotion, HoldStopsAtTheEnd) {
  LoadedMotions m({Travel(1.0f, 0.5f)});
  m.table.SetClassBits(0, kMotionClassHold);
  // 4 s is well past the 1 s period and the 0.5 s pause. A held motion stays at exactly the
  // period, and that end point still counts as inside the cycle, giving 10 * 1 = 10.
  m.Run(4.0f);
  EXPECT_FLOAT_EQ(m.State(0).time, 1.0f);
  orgl::S_FLOAT_VECTOR4 v;
  ASSERT_TRUE(EvalMotionTranslation(*m.State(0).record, m.State(0).time, &v));
  EXPECT_FLOAT_EQ(v.x, 10.0f);
}

TEST(PlacementMotion, StepsAreAtMostOneSixtieth) {
  LoadedMotions m({Travel(5.0f, 0.0f), Travel(3.0f, 0.0f)});
  m.table.Update(0.1f);
  EXPECT_FLOAT_EQ(m.State(0).time, 0.016666668f);
  EXPECT_FLOAT_EQ(m.State(1).time, 0.016666668f);
  m.table.Update(0.005f);
  EXPECT_FLOAT_EQ(m.State(0).time, 0.021666668f);
}

TEST(PlacementMotion, BackAndForthReturnsAlongTheSamePath) {
  MotionRecordFixture r = Travel(2.0f, 0.0f, 1);
  r.acceleration[1] = 2.0f;
  LoadedMotions m({r});
  const PlacementMotionRecord& rec = *m.State(0).record;
  orgl::S_FLOAT_VECTOR4 out, back;
  for (f32 t : {0.25f, 0.5f, 1.0f, 1.5f}) {
    ASSERT_TRUE(EvalMotionTranslation(rec, t, &out));
    // With P = 2 and no pause the way back mirrors the way out: 0.5 s and 3.5 s both give x = 5.
    ASSERT_TRUE(EvalMotionTranslation(rec, 4.0f - t, &back));
    EXPECT_FLOAT_EQ(out.x, back.x) << t;
    EXPECT_FLOAT_EQ(out.y, back.y) << t;
  }
  ASSERT_TRUE(EvalMotionTranslation(rec, 2.0f, &out));
  EXPECT_FLOAT_EQ(out.x, 20.0f);
  EXPECT_FLOAT_EQ(out.w, 2.0f);
  // The cycle is 2P: the table wraps after 4 s.
  m.Run(3.9f);
  EXPECT_GT(m.State(0).time, 3.8f);
  m.Run(0.2f);
  EXPECT_LT(m.State(0).time, 0.2f);
}

TEST(PlacementMotion, BackAndForthRotationRestartsAtHalfCycle) {
  MotionRecordFixture r;
  r.period = 2.0f;
  r.backAndForth = 1;
  r.angularSpeed[1] = 45.0f;
  const std::vector<u8> section = talv::fixtures::WriteMotionSection({0}, {r});
  CTestHeap heap;
  PlacementMotionTable table;
  ASSERT_TRUE(table.Load(&heap, section.data(), section.size()));
  const PlacementMotionRecord& rec = *table.GetState(0)->record;
  orgl::S_FLOAT_VECTOR4 a;
  ASSERT_TRUE(EvalMotionRotation(rec, 1.0f, &a));
  EXPECT_FLOAT_EQ(a.y, 0.7853982f);
  // Half a second into the second half the turn has started over: 45 * 0.5 = 22.5 degrees. A
  // mirrored path, as translation has, would give 67.5.
  ASSERT_TRUE(EvalMotionRotation(rec, 2.5f, &a));
  EXPECT_FLOAT_EQ(a.y, 0.3926991f);
  ASSERT_TRUE(EvalMotionRotation(rec, 4.5f, &a));  // the cycle 2P + W wraps
  EXPECT_FLOAT_EQ(a.y, 0.3926991f);
  EXPECT_FALSE(EvalMotionRotation(rec, -0.5f, &a));
}

TEST(PlacementMotion, RotationWrapsIntoOneTurn) {
  MotionRecordFixture r;
  r.period = 10.0f;
  r.angularSpeed[0] = 270.0f;
  LoadedMotions m({r});
  orgl::S_FLOAT_VECTOR4 a;
  ASSERT_TRUE(EvalMotionRotation(*m.State(0).record, 1.0f, &a));
  // 270 degrees comes back as -90, the same direction in the range around zero.
  EXPECT_NEAR(a.x, -1.5707964f, 1e-5f);
}

TEST(PlacementMotion, SwingTiltsAboutThePivot) {
  MotionRecordFixture r;
  r.period = 4.0f;
  r.swingHeight = 100.0f;
  r.swingAmplitude = 30.0f;
  r.swingDirection = 0.0f;  // tilts about z
  LoadedMotions m({r, Travel(1.0f, 0.0f)});
  orgl::S_FLOAT_MATRIX44 mat;
  ASSERT_TRUE(EvalMotionSwing(*m.State(0).record, 1.0f, &mat));  // quarter period: full amplitude
  // The pivot stays put; the origin swings out on the circle below it.
  const orgl::S_FLOAT_VECTOR4 pivot = {0, 100, 0, 1}, origin = {0, 0, 0, 1};
  orgl::S_FLOAT_VECTOR4 p, o;
  Vec4Transform(&p, &mat, &pivot);
  Vec4Transform(&o, &mat, &origin);
  EXPECT_NEAR(p.x, 0.0f, 1e-3f);
  EXPECT_NEAR(p.y, 100.0f, 1e-3f);
  // At 30 degrees the origin is 100 * sin 30 = 50 to the side and 100 * cos 30 = 86.6 below the
  // pivot. The absolute value leaves open which side it swings to.
  EXPECT_NEAR(std::abs(o.x), 50.0f, 0.01f);
  EXPECT_NEAR(o.y, 100.0f - 86.60254f, 0.01f);
  EXPECT_FALSE(EvalMotionSwing(*m.State(1).record, 0.5f, &mat));  // no swing bit
}

TEST(PlacementMotion, SetClassBitsFollowsTheModelTable) {
  // Model 0 is bound to motion 1. SetClassBits and FindState take model indices while State takes
  // motion indices, so the hold bit must turn up on motion 1 and motion 0 stays unchanged.
  LoadedMotions m({Travel(1.0f, 0.0f), Travel(2.0f, 0.0f)}, {1, kNoMotion, 7});
  m.table.SetClassBits(0, kMotionClassHold);
  m.table.SetClassBits(1, kMotionClassHold);  // no motion
  m.table.SetClassBits(2, kMotionClassHold);  // beyond the motions
  m.table.SetClassBits(9, kMotionClassHold);  // beyond the models
  EXPECT_EQ(m.State(0).record->classBits, kMotionClassMoves);
  EXPECT_EQ(m.State(1).record->classBits, kMotionClassMoves | kMotionClassHold);
  EXPECT_EQ(m.table.FindState(0), m.table.GetState(1));
  EXPECT_EQ(m.table.FindState(1), nullptr);
  EXPECT_EQ(m.table.FindState(2), nullptr);
}

TEST(PlacementMotion, RefusesSectionsThatDoNotFit) {
  CTestHeap heap;
  const std::vector<u8> good = talv::fixtures::WriteMotionSection({0, 1}, {Travel(1.0f, 0.0f), Travel(2.0f, 0.0f)});
  PlacementMotionTable table;
  // Another version or no section: an empty table, not an error.
  const std::vector<u8> v4 = talv::fixtures::WriteMotionSection({0}, {Travel(1.0f, 0.0f)}, 4);
  EXPECT_TRUE(table.Load(&heap, v4.data(), v4.size()));
  EXPECT_EQ(table.GetMotionCount(), 0u);
  EXPECT_TRUE(table.Load(&heap, nullptr, 0));
  struct Case {
    const char* name;
    size_t at;  // 0: cut the section to `value` bytes
    u32 value;
  };
  const Case cases[] = {
      {"cut record", 0, static_cast<u32>(good.size() - 1)},
      {"cut header", 0, 12},
      {"header offset", 4, static_cast<u32>(good.size() - 3)},
      {"model table offset", 8, static_cast<u32>(good.size() - 4)},
      {"record offset", 12, 0xFFFFFFF0u},
      {"motion count", 18, 0xFFFFu},
  };
  for (const Case& c : cases) {
    std::vector<u8> bad = good;
    if (c.at == 0) {
      bad.resize(c.value);
    } else {
      if (c.at == 18)
        talv::fixtures::PutAt<u16>(&bad, c.at, static_cast<u16>(c.value));
      else
        talv::fixtures::PutAt<u32>(&bad, c.at, c.value);
    }
    EXPECT_FALSE(table.Load(&heap, bad.data(), bad.size())) << c.name;
    EXPECT_EQ(table.GetMotionCount(), 0u) << c.name;
    EXPECT_EQ(table.FindState(0), nullptr) << c.name;
  }
  ASSERT_TRUE(table.Load(&heap, good.data(), good.size()));
  EXPECT_EQ(table.GetMotionCount(), 2u);
  // Released by hand, because the table's destructor runs only after the check. Zero use also
  // shows that the refused loads left nothing allocated.
  table.Release();
  EXPECT_EQ(heap.GetUsedSize(), 0u);
}

TEST(PlacementMotion, HugeOrBrokenPeriodsKeepFiniteTime) {
  MotionRecordFixture huge = Travel(1e30f, 0.0f);
  MotionRecordFixture nanPeriod = Travel(std::numeric_limits<f32>::quiet_NaN(), 0.0f);
  MotionRecordFixture zeroCycle = Travel(2.0f, -4.0f, 1);  // 2P + W = 0
  LoadedMotions m({huge, nanPeriod, zeroCycle});
  m.Run(2.0f);
  orgl::S_FLOAT_VECTOR4 v;
  // A remainder by a zero cycle or by NaN would itself be NaN, and would then stay in the time
  // through the later steps.
  for (u32 i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(m.State(i).time)) << i;
  EXPECT_FALSE(EvalMotionTranslation(*m.State(2).record, 1.0f, &v));
  EXPECT_EQ(v.x, 0.0f);
}
