/*
 * Runs the time step over a table of cases on one scene table: each case writes the timer vector,
 * steps once and reads the vector back.
 */
#include "engine/shader/shader_time.h"

#include <gtest/gtest.h>

#include "engine/shader/shader_parameter_table.h"
#include "engine/shader/shader_test_fixture.h"

namespace {

class ShaderTimeTest : public talv::testing::ShaderObjectTest {};

TEST_F(ShaderTimeTest, StepsWrapAtThePeriodAndCountTheCycles) {
  struct Case {
    f32 time, cycles, period, step;
    f32 wantTime, wantCycles;
  };
  // In the third case 3599 + 7300 = 10899 holds three periods of 3600 and leaves 99.
  const Case cases[] = {
      {10.0f, 0.0f, 3600.0f, 5.0f, 15.0f, 0.0f},       // inside the period
      {3599.0f, 2.0f, 3600.0f, 2.5f, 1.5f, 3.0f},      // one wrap
      {3599.0f, 0.0f, 3600.0f, 7300.0f, 99.0f, 3.0f},  // a step over several periods
      {5000.0f, 0.0f, 0.0f, 1.0f, 5001.0f, 0.0f},      // no period: no wrap
  };
  orgl::CShaderParameterTable* scene = manager->GetTable(orgl::eST_SCENE);
  ASSERT_NE(scene, nullptr);
  for (const Case& c : cases) {
    // The last-step field starts at zero, and no case has a zero step, so the final check proves
    // that the call stored it.
    const f32 start[4] = {c.time, c.cycles, c.period, 0.0f};
    scene->SetShaderConstantVector(orgl::eSS_TIMER, start);
    orgl::AdvanceShaderTime(c.step);
    const f32* t = scene->Slot(orgl::eSS_TIMER).value.floats;
    EXPECT_FLOAT_EQ(t[0], c.wantTime) << c.time << " + " << c.step;
    EXPECT_EQ(t[1], c.wantCycles) << c.time << " + " << c.step;
    EXPECT_EQ(t[2], c.period);
    EXPECT_EQ(t[3], c.step);
  }
}

}  // namespace
