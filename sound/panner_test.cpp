// The speaker panner: pan on the arcs, rolloff, distance low-pass, Doppler
// and the cases that silence a sound.
#include "sound/panner.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>

namespace {

// NaN marks a result as unchecked. It equals nothing, itself included, so Check has to find it
// with isnan.
constexpr f32 kUnchecked = NAN;
constexpr f32 kDeg = 3.14159265f / 180.0f;

// One placement with its expected results. The cases name just the fields they need, in
// declaration order as designated initialisers require, and the rest keep these defaults.
struct Case {
  const char* name;
  std::array<f32, 3> position;
  std::array<f32, 3> velocity = {};
  f32 lowPassFactor = 0.0f;
  f32 minDistance = 1.0f;
  f32 maxDistance = 1e9f;
  f32 scale = 1.0f;
  std::array<f32, 3> listenerVelocity = {};
  // Expected; unchecked where NaN (or -1 for the low-pass).
  f32 panX = kUnchecked;
  f32 panY = kUnchecked;
  f32 volume = kUnchecked;
  f32 ratio = kUnchecked;
  i64 lowPassHz = -1;
  f32 distance = kUnchecked;
};

// The tolerance is absolute. It allows for rounding in pans and ratios near 1, while an expected
// FLT_MAX has to match exactly.
void Check(const char* name, const char* what, f32 actual, f32 expected) {
  if (!std::isnan(expected)) {
    EXPECT_NEAR(actual, expected, 1e-5f) << name << ": " << what;
  }
}

TEST(OrslPanner, Placements) {
  // With scale 2, the scaled case puts the sound at 2 * 2 = 4 and its minimum at 0.5 * 2 = 1,
  // giving 1 / (3 + 1) = 0.25. The Doppler cases sit 1e4 away, where the extra 1 in the squared
  // length is lost in float rounding and the direction is exactly -z.
  const Case cases[] = {
      // Inside the minimum distance the spread s shrinks: 0.5 here.
      {.name = "ahead", .position = {0, 0, -0.5f}, .panX = 0, .panY = -0.5f, .volume = 1, .ratio = 1},
      {.name = "behind", .position = {0, 0, 0.5f}, .panX = 0, .panY = 0.5f},
      {.name = "far ahead", .position = {0, 0, -5}, .panX = 0, .panY = -1, .distance = 5},
      {.name = "90 degrees right", .position = {5, 0, 0}, .panX = 1, .panY = 0},
      {.name = "90 degrees left", .position = {-5, 0, 0}, .panX = -1, .panY = 0},
      {.name = "above: no spread", .position = {0, 5, 0}, .panX = 0, .panY = 0},
      {.name = "rolloff", .position = {0, 0, -4}, .volume = 0.25f},
      {.name = "rolloff clamped at the maximum", .position = {0, 0, -4}, .maxDistance = 2, .volume = 0.5f},
      {.name = "distances scaled", .position = {0, 0, -2}, .minDistance = 0.5f, .scale = 2, .volume = 0.25f},
      {.name = "low-pass off", .position = {0, 0, -12}, .lowPassHz = 0},
      {.name = "low-pass at D=2", .position = {0, 0, -2}, .lowPassFactor = 1, .lowPassHz = 8000},
      {.name = "low-pass at D=12", .position = {0, 0, -12}, .lowPassFactor = 1, .lowPassHz = 3200},
      {.name = "low-pass far away", .position = {0, 0, -1e7f}, .lowPassFactor = 1, .lowPassHz = 10},
      {.name = "non-finite distance",
       .position = {FLT_MAX, FLT_MAX, 0},
       .lowPassFactor = 1,
       .panX = 0,
       .panY = 0,
       .volume = 0,
       .ratio = 1,
       .lowPassHz = 0,
       .distance = FLT_MAX},
      {.name = "source at the speed of sound",
       .position = {0, 0, -1e4f},
       .velocity = {0, 0, 343.5f},
       .volume = 0,
       .ratio = 1},
      {.name = "receding source",
       .position = {0, 0, -1e4f},
       .velocity = {0, 0, -100},
       .volume = 1e-4f,
       .ratio = 343.5f / 443.5f},
      {.name = "approaching source", .position = {0, 0, -1e4f}, .velocity = {0, 0, 100}, .ratio = 343.5f / 243.5f},
      {.name = "listener receding faster than sound",
       .position = {0, 0, -1e4f},
       .listenerVelocity = {0, 0, 400},
       .volume = 0,
       .ratio = 1},
  };
  for (const Case& c : cases) {
    OrslPanner panner;
    OrslPannerInit(&panner);
    // Init leaves both vectors zero, which gives no usable frame. Looking along -z with y up makes
    // listener space match world space, so the positions in the table can be read directly as
    // ahead, right or above.
    panner.front = {0, 0, -1, 0};
    panner.top = {0, 1, 0, 0};
    panner.scale = c.scale;
    // Compute adds the speed of sound to velocities it has not scaled, so the speed is divided by
    // the scale here. Scale 2 gives 171.75.
    panner.speedOfSound = kOrslSpeedOfSound / c.scale;
    panner.velocity = {c.listenerVelocity[0], c.listenerVelocity[1], c.listenerVelocity[2], 0};
    ASSERT_TRUE(OrslPannerSetSpeakerAngles(&panner, 45 * kDeg, 135 * kDeg));
    OrslPannerUpdate(&panner);
    OrslEmitter e{};
    OrslEmitterInit(&e);
    // The w of 0 here and the 5 below are wrong on purpose. Compute must replace them with 1 and
    // 0, or the listener's translation would be skipped and the Doppler sum would be off; the end
    // of the loop checks both.
    e.position = {c.position[0], c.position[1], c.position[2], 0};
    e.velocity = {c.velocity[0], c.velocity[1], c.velocity[2], 5};
    e.lowPassFactor = c.lowPassFactor;
    e.minDistance = c.minDistance;
    e.maxDistance = c.maxDistance;
    OrslPannerCompute(&e, &panner);
    Check(c.name, "pan x", e.panX, c.panX);
    Check(c.name, "pan y", e.panY, c.panY);
    Check(c.name, "volume", e.attenuatedVolume, c.volume);
    Check(c.name, "ratio", e.dopplerRatio, c.ratio);
    Check(c.name, "distance", e.distance, c.distance);
    // The marker is -1 because 0 is a real expectation, meaning no low-pass. The i64 field holds
    // both the marker and any u32.
    if (c.lowPassHz >= 0) {
      EXPECT_EQ(e.lowPassHz, static_cast<u32>(c.lowPassHz)) << c.name;
    }
    EXPECT_EQ(e.position.w, 1.0f);
    EXPECT_EQ(e.velocity.w, 0.0f);
  }
}

TEST(OrslPanner, SpeakerAnglesMustOrderAroundTheSides) {
  OrslPanner panner;
  OrslPannerInit(&panner);
  const f32 before[4] = {panner.arcs[0], panner.arcs[1], panner.arcs[2], panner.arcs[3]};
  EXPECT_EQ(before[1], 0.5235988f);
  EXPECT_EQ(before[3], 2.0943952f);
  const f32 pi = 3.14159265f;
  // The pairs put front on 0 and on pi/2, and rear on pi/2 and on pi, to show that the bounds
  // themselves are refused. NaN and a negative front follow.
  const std::pair<f32, f32> refused[] = {{45 * kDeg, pi},     {0, 135 * kDeg},   {pi / 2, 135 * kDeg},
                                         {45 * kDeg, pi / 2}, {NAN, 135 * kDeg}, {-0.5f, 2.0f}};
  for (const auto& [front, rear] : refused) {
    EXPECT_FALSE(OrslPannerSetSpeakerAngles(&panner, front, rear)) << front << " " << rear;
    // All four angles are compared, since a refusal must not leave one pair changed and the other
    // not.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(panner.arcs[i], before[i]);
  }
  ASSERT_TRUE(OrslPannerSetSpeakerAngles(&panner, 0.5f, 2.0f));
  EXPECT_EQ(panner.arcs[0], -0.5f);
  EXPECT_EQ(panner.arcs[3], 2.0f);
}

// A turned and moved listener: the emitter is placed in its frame, and the
// offset moves the pan centre.
TEST(OrslPanner, ListenerFrameAndOffset) {
  OrslPanner panner;
  OrslPannerInit(&panner);
  panner.position = {10, 0, 10, 0};
  panner.front = {1, 0, 0, 0};  // looking along +x: +z is to the right
  panner.top = {0, 1, 0, 0};
  OrslPannerUpdate(&panner);
  OrslEmitter e;
  OrslEmitterInit(&e);
  // Five units along +z from the listener, which is its right-hand side. That lies outside the
  // emitter's minimum distance of 1, so the spread is full and the pan reaches x = 1.
  e.position = {10, 0, 15, 1};
  OrslPannerCompute(&e, &panner);
  EXPECT_NEAR(e.distance, 5.0f, 1e-5f);
  EXPECT_NEAR(e.panX, 1.0f, 1e-5f);
  EXPECT_NEAR(e.panY, 0.0f, 1e-5f);

  panner.offset = {0, 0, 5, 0};  // the pan centre sits on the emitter
  // The offset takes effect through this update, which turns it from world (0, 0, 5) to 5 units
  // right in listener space. It then cancels the emitter's local position, and zero spread gives a
  // pan of exactly 0.
  OrslPannerUpdate(&panner);
  OrslPannerCompute(&e, &panner);
  EXPECT_EQ(e.panX, 0.0f);
  EXPECT_EQ(e.panY, 0.0f);
  EXPECT_NEAR(e.distance, 5.0f, 1e-5f);  // the distance stays the listener's
}

}  // namespace
