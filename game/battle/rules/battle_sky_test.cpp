// The battle's sky: the hour of day of the clock, the first band taken at
// once, a new weather band blended in over 5 seconds (its progress restarted
// by a change), the same band left alone, and the world's parameters.
#include "game/battle/rules/battle_sky.h"

#include <gtest/gtest.h>

#include "game/battle/state/battle_state.h"

namespace {

TEST(BattleSky, TheHourOfDayFollowsTheClock) {
  struct Case {
    f32 clock, hour;
  };
  // Clock 0 is hour -2; hour 24 becomes 0.
  const Case cases[] = {{0.0f, -2.0f}, {7200.0f, 0.0f}, {50400.0f, 12.0f}, {93600.0f, 0.0f}, {97200.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    SBattleSky sky;
    UpdateBattleSky(&sky, c.clock, 0, 0.0f);
    EXPECT_FLOAT_EQ(sky.hourOfDay, c.hour);
  }
}

TEST(BattleSky, AWeatherChangeBlendsOverFiveSecondsAndTheSameBandDoesNot) {
  SBattleSky sky;
  UpdateBattleSky(&sky, 0.0f, 1, 1.0f);
  EXPECT_EQ(sky.band, 1u) << "the battle starts in its band";
  EXPECT_EQ(sky.targetBand, 1u);
  EXPECT_EQ(sky.blendTime, 0.0f);

  UpdateBattleSky(&sky, 0.0f, 1, 1.0f);
  EXPECT_EQ(sky.blendTime, 0.0f) << "the same band starts no blend";

  UpdateBattleSky(&sky, 0.0f, 3, 1.0f);  // settings 2 and 3 are band 2
  EXPECT_EQ(sky.band, 1u);
  EXPECT_EQ(sky.targetBand, 2u);
  EXPECT_FLOAT_EQ(sky.blendTime, 5.0f);
  EXPECT_FLOAT_EQ(sky.blendProgress, 0.0f);
  UpdateBattleSky(&sky, 0.0f, 2, 1.0f);
  EXPECT_FLOAT_EQ(sky.blendProgress, 0.2f) << "band 2 again: the blend goes on";
  UpdateBattleSky(&sky, 0.0f, 2, 2.0f);
  EXPECT_FLOAT_EQ(sky.blendProgress, 0.6f);

  // Another band restarts the blend from 0 towards it.
  UpdateBattleSky(&sky, 0.0f, 0, 1.0f);
  EXPECT_EQ(sky.targetBand, 0u);
  EXPECT_FLOAT_EQ(sky.blendProgress, 0.0f);
  EXPECT_EQ(sky.band, 1u);
  for (int i = 0; i < 4; ++i) UpdateBattleSky(&sky, 0.0f, 0, 1.0f);
  EXPECT_EQ(sky.band, 1u);
  UpdateBattleSky(&sky, 0.0f, 0, 1.0f);
  EXPECT_EQ(sky.band, 0u) << "five seconds on, the target is in effect";
  EXPECT_EQ(sky.blendTime, 0.0f);

  orgl::S_FLOAT_VECTOR4 params;
  f32 scalar = -1.0f;
  UpdateBattleSky(&sky, 50400.0f, 1, 0.0f);
  GetBattleSkyParams(sky, &params, &scalar);
  EXPECT_FLOAT_EQ(params.x, 12.0f);
  EXPECT_EQ(params.y, 0.0f);
  EXPECT_EQ(params.z, 1.0f);
  EXPECT_EQ(params.w, 0.0f);
  EXPECT_FLOAT_EQ(scalar, 5.0f);
}

}  // namespace
