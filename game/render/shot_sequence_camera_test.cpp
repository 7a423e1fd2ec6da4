/*
 * Plays short synthetic sequences through the shot-sequence camera and checks where it stands
 * after known time steps. Shot, Pair and Sequence build the input; a test then calls Start, feeds
 * Update and reads the public view fields and the record getters. Update shows the time gathered
 * before its own dt and adds dt afterwards, so the effect of one step on the picture is seen a
 * call later, while a change of entry shows in GetIndex at once. SetForceAdvance replaces waiting
 * where a test needs the next entry early.
 */
#include "game/render/shot_sequence_camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace test::shot_sequence_camera_tests {

using orgl::S_FLOAT_VECTOR4;
using SShot = SCameraShotPair::SShot;

constexpr f32 kPi = 3.1415927f;

// The lens values are the same for every shot built here, so a blend between two of them can move
// the eye and target but not the lens.
SShot Shot(const S_FLOAT_VECTOR4& eye, const S_FLOAT_VECTOR4& target) {
  SShot shot;
  shot.eye = eye;
  shot.target = target;
  shot.fieldOfView = 0.6f;
  shot.nearZ = 10.0f;
  shot.farZ = 40000.0f;
  return shot;
}

// The long default hold keeps an entry current well past its duration. Tests that want the clock
// alone to move on pass a hold of 0; the others use SetForceAdvance.
SCameraShotPair Pair(const SShot& from, const SShot& to, i32 kind, f32 duration = 1.0f, f32 hold = 10.0f) {
  SCameraShotPair pair;
  pair.from = from;
  pair.to = to;
  pair.kind = kind;
  pair.duration = duration;
  pair.hold = hold;
  return pair;
}

// Eye on the x axis at x, looking along +z from 100 units.
SShot Along(f32 x) { return Shot({x, 0.0f, 0.0f, 1.0f}, {x, 0.0f, 100.0f, 1.0f}); }

// count serves as the write index and so ends as the number of pairs. The lists passed here have
// one to three pairs, well within kCapacity.
SCameraShotSequence Sequence(std::initializer_list<SCameraShotPair> pairs) {
  SCameraShotSequence sequence;
  for (const SCameraShotPair& pair : pairs) sequence.entries[sequence.count++] = pair;
  return sequence;
}

// Catches the NaN or infinity that a zero-length direction or a division by zero would leave. The
// carried speed and the kept shot record are included because later entries start from them.
void ExpectFinite(const CShotSequenceCamera& c) {
  for (f32 v : {c.eye.x, c.eye.y, c.eye.z, c.target.x, c.target.y, c.target.z, c.GetCarriedSpeed(), c.GetShot().yaw,
                c.GetShot().pitch, c.GetShot().distance})
    EXPECT_TRUE(std::isfinite(v)) << v;
}

// Looks at the first, a middle and the last entry, in both from and to, so that an initialisation
// that stops short is noticed.
TEST(ShotSequence, ConstructionLeavesEveryShotUnset) {
  const SCameraShotSequence sequence;
  EXPECT_EQ(sequence.count, 0);
  EXPECT_FLOAT_EQ(sequence.entries[7].to.fieldOfView, 100000.0f);
  EXPECT_FLOAT_EQ(sequence.entries[3].from.nearZ, -1.0f);
  EXPECT_FLOAT_EQ(sequence.entries[0].from.eye.w, 0.0f);
}

TEST(ShotSequenceCamera, StartShowsTheFirstFromShot) {
  CShotSequenceCamera camera;
  SCameraShotSequence sequence = Sequence({Pair(Along(0.0f), Along(100.0f), 0)});
  // Any value other than the default 0 would do; reading it back shows that Start takes it over
  // from the sequence.
  sequence.ownerSwitch = 7;
  ASSERT_EQ(camera.Start(sequence), 1u);
  EXPECT_EQ(camera.GetKeptSwitch(), 7u);
  EXPECT_EQ(camera.GetIndex(), 0);
  EXPECT_FLOAT_EQ(camera.GetElapsed(), 0.0f);
  EXPECT_FLOAT_EQ(camera.GetCarriedSpeed(), 0.0f);
  EXPECT_FLOAT_EQ(camera.eye.x, 0.0f);
  EXPECT_NEAR(camera.target.z, 100.0f, 1e-3f);
  EXPECT_FLOAT_EQ(camera.fieldOfView, 0.6f);
  EXPECT_FLOAT_EQ(camera.aspect, 1.7777778f);
  // Start itself builds the view, so the camera can be used for drawing before the first Update.
  EXPECT_TRUE(camera.WasViewRebuilt());
  // The to record holds the turn relative to the from-shot.
  EXPECT_FLOAT_EQ(camera.GetTo().yaw, 0.0f);
  EXPECT_FLOAT_EQ(camera.GetTo().distance, 100.0f);
}

// The weights are worked out at half time, t = 0.5: the cubic gives 1 - 0.5^3 = 0.875, so the eye
// is at 87.5 of 100, and the sine gives 1 - cos(pi / 4) = 0.2929, so it is at 29.29.
TEST(ShotSequenceCamera, EasesFollowTheirCurves) {
  struct Case {
    i32 kind;
    f32 w;  // blend weight at half time
  } const cases[] = {
      {0, 0.875f},                        // cubic ease-out
      {7, 0.875f},                        // any other kind likewise
      {1, 1.0f - std::cos(kPi * 0.25f)},  // sine ease-in
  };
  for (const Case& c : cases) {
    CShotSequenceCamera camera;
    ASSERT_EQ(camera.Start(Sequence({Pair(Along(0.0f), Along(100.0f), c.kind)})), 1u);
    camera.Update(0.5f);  // shows elapsed 0
    EXPECT_NEAR(camera.eye.x, 0.0f, 1e-4f) << c.kind;
    camera.Update(0.5f);  // shows elapsed 0.5
    EXPECT_NEAR(camera.eye.x, 100.0f * c.w, 1e-3f) << c.kind;
    EXPECT_NEAR(camera.target.x, 100.0f * c.w, 1e-3f) << c.kind;
    EXPECT_NEAR(camera.target.z, 100.0f, 1e-3f) << c.kind;
    // The carried speed is the eye's way since the last frame over dt: 87.5 / 0.5 = 175 units a
    // second for the cubic, about 58.6 for the sine.
    EXPECT_NEAR(camera.GetCarriedSpeed(), 100.0f * c.w / 0.5f, 1e-2f) << c.kind;
    camera.Update(0.5f);
    // 1.5 seconds have been fed in before this frame. Without a limit on the time the cubic would
    // give 1 - (-0.5)^3 = 1.125 and overshoot to 112.5.
    camera.Update(5.0f);  // past the end: rests on the to-shot
    EXPECT_NEAR(camera.eye.x, 100.0f, 1e-3f) << c.kind;
  }
}

// With a duration of 1 and no hold the limit is 1 - 0.0011920929 = 0.9988079, so 0.9989 is just
// enough and 0.9987 just too little.
TEST(ShotSequenceCamera, AdvancesOnceDurationLessSlackHasPassed) {
  struct Case {
    f32 dt;
    i32 index;
  } const cases[] = {{0.9989f, 1}, {0.9987f, 0}, {1.0f, 1}};
  for (const Case& c : cases) {
    CShotSequenceCamera camera;
    ASSERT_EQ(camera.Start(Sequence({Pair(Along(0.0f), Along(100.0f), 0, 1.0f, 0.0f),
                                     Pair(Along(500.0f), Along(600.0f), 0, 1.0f, 0.0f)})),
              1u);
    // One call is enough, because dt is added and compared with the limit within the same Update.
    camera.Update(c.dt);
    EXPECT_EQ(camera.GetIndex(), c.index) << c.dt;
  }
  // One entry never advances, whatever its time.
  CShotSequenceCamera single;
  ASSERT_EQ(single.Start(Sequence({Pair(Along(0.0f), Along(100.0f), 0, 0.1f, 0.0f)})), 1u);
  // Feeds 50 seconds to an entry of 0.1 seconds, so the index stays because no entry follows and
  // not for want of time.
  for (int i = 0; i < 100; ++i) single.Update(0.5f);
  EXPECT_EQ(single.GetIndex(), 0);
  EXPECT_NEAR(single.eye.x, 100.0f, 1e-3f);
}

TEST(ShotSequenceCamera, ForcedAdvanceMovesOnAtOnce) {
  CShotSequenceCamera camera;
  ASSERT_EQ(camera.Start(Sequence({Pair(Along(0.0f), Along(100.0f), 0), Pair(Along(500.0f), Along(600.0f), 0),
                                   Pair(Along(900.0f), Along(950.0f), 0)})),
            1u);
  camera.SetForceAdvance(true);
  // The step is tiny against a duration of 1 and a hold of 10 seconds, so the flag alone moves the
  // index. It goes on by one entry per call and does not run through to the end.
  camera.Update(0.01f);
  EXPECT_EQ(camera.GetIndex(), 1);
  camera.Update(0.01f);
  EXPECT_EQ(camera.GetIndex(), 2);
  camera.Update(0.01f);
  EXPECT_EQ(camera.GetIndex(), 2);  // the last one stays
}

TEST(ShotSequenceCamera, DollyKeepsItsSpeed) {
  // Kind 4 moves at least 2500 units a second along from-eye to to-eye.
  CShotSequenceCamera fast;
  // The shots lie 10 units apart over one second and no speed has been carried in, so the lower
  // limit of 2500 decides: 2500 * 0.5 = 1250 units after half a second.
  ASSERT_EQ(fast.Start(Sequence({Pair(Along(0.0f), Along(10.0f), 4)})), 1u);
  fast.Update(0.5f);
  EXPECT_FLOAT_EQ(fast.eye.x, 0.0f);
  fast.Update(0.5f);
  EXPECT_NEAR(fast.eye.x, 1250.0f, 1e-2f);  // the dolly does not stop at the to-shot
  EXPECT_NEAR(fast.target.x, 1250.0f, 1e-2f);
  EXPECT_FLOAT_EQ(fast.GetCarriedSpeed(), 0.0f);  // a dolly carries no new speed

  // Kind 3 goes on at the speed the entry before ended with.
  CShotSequenceCamera carried;
  ASSERT_EQ(carried.Start(Sequence({Pair(Along(0.0f), Along(100.0f), 0), Pair(Along(100.0f), Along(200.0f), 3)})),
            1u);
  carried.Update(0.5f);
  carried.Update(0.5f);  // eye 87.5
  carried.SetForceAdvance(true);
  carried.Update(0.5f);  // eye 100: 25 units a second, then on to the dolly
  carried.SetForceAdvance(false);
  EXPECT_EQ(carried.GetIndex(), 1);
  // The last frame moved from 87.5 to 100, which is 12.5 / 0.5 = 25. Moving on to the next entry
  // must not clear this speed, since the dolly takes it up.
  EXPECT_NEAR(carried.GetCarriedSpeed(), 25.0f, 1e-3f);
  // The first call shows the dolly's start at 100, the second its state after half a second: 100 +
  // 25 * 0.5 = 112.5.
  carried.Update(0.5f);
  carried.Update(0.5f);
  EXPECT_NEAR(carried.eye.x, 112.5f, 1e-3f);
}

TEST(ShotSequenceCamera, VerticalFromShotKeepsItsYaw) {
  CShotSequenceCamera camera;
  // Looks along +x, so its yaw is atan2(100, 0) = pi / 2, a value that cannot be mistaken for a
  // default of 0.
  const SShot east = Shot({0.0f, 0.0f, 0.0f, 1.0f}, {100.0f, 0.0f, 0.0f, 1.0f});
  // The direction is (0, -100, 0). Its x and z are both 0 and define no yaw, so the record has to
  // keep the one left by the shot before.
  const SShot down = Shot({0.0f, 100.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f});
  ASSERT_EQ(camera.Start(Sequence({Pair(east, east, 0, 1.0f, 0.0f), Pair(down, down, 0)})), 1u);
  EXPECT_NEAR(camera.GetFrom().yaw, kPi / 2.0f, 1e-6f);
  camera.Update(1.0f);
  ASSERT_EQ(camera.GetIndex(), 1);
  EXPECT_NEAR(camera.GetFrom().yaw, kPi / 2.0f, 1e-6f);
  EXPECT_NEAR(camera.GetFrom().pitch, kPi / 2.0f, 1e-6f);  // looks down
}

// The eye lies at the centre minus 100 times (sin yaw, 0, cos yaw). Kind 5 is at yaw pi / 4 at
// half time, which gives (-70.71, 0, -70.71); the yaw runs evenly with time, without an ease.
TEST(ShotSequenceCamera, ArcsTurnTheWayTheirKindSays) {
  const S_FLOAT_VECTOR4 centre{0.0f, 0.0f, 0.0f, 1.0f};
  struct Case {
    i32 kind;
    S_FLOAT_VECTOR4 toEye;
    f32 endYaw;
    S_FLOAT_VECTOR4 halfEye, endEye;
  } const cases[] = {
      // yaw 0 to -pi/2 grows by pi: ends at +pi/2, the eye on -x.
      {5, {100.0f, 0.0f, 0.0f, 1.0f}, kPi / 2.0f, {-70.710678f, 0.0f, -70.710678f, 1.0f}, {-100.0f, 0.0f, 0.0f, 1.0f}},
      // yaw 0 to +pi/2 shrinks by pi: ends at -pi/2, the eye on +x.
      {6, {-100.0f, 0.0f, 0.0f, 1.0f}, -kPi / 2.0f, {70.710678f, 0.0f, -70.710678f, 1.0f}, {100.0f, 0.0f, 0.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    CShotSequenceCamera camera;
    const SShot from = Shot({0.0f, 0.0f, -100.0f, 1.0f}, centre);
    ASSERT_EQ(camera.Start(Sequence({Pair(from, Shot(c.toEye, centre), c.kind)})), 1u);
    // From yaw 0 the arc starts exactly on the from-eye.
    EXPECT_NEAR(camera.eye.x, 0.0f, 1e-3f);
    // No Update has run yet: Start has already placed the eye through the arc's own formula.
    EXPECT_NEAR(camera.eye.z, -100.0f, 1e-3f);
    camera.Update(0.5f);
    camera.Update(0.5f);
    EXPECT_NEAR(camera.eye.x, c.halfEye.x, 1e-3f) << c.kind;
    EXPECT_NEAR(camera.eye.z, c.halfEye.z, 1e-3f) << c.kind;
    // Both shots share the centre as target, so it must stay put while the eye goes round.
    EXPECT_FLOAT_EQ(camera.target.x, 0.0f);
    camera.Update(0.5f);
    EXPECT_NEAR(camera.GetShot().yaw, c.endYaw, 1e-5f) << c.kind;
    EXPECT_NEAR(camera.eye.x, c.endEye.x, 1e-3f) << c.kind;
    EXPECT_NEAR(camera.eye.z, c.endEye.z, 1e-3f) << c.kind;
  }
}

// The second entry's own shots stand at 500 and 900, far from the 100 where the first one ends, so
// using either of them would show clearly.
TEST(ShotSequenceCamera, KindTwoKeepsTheLastShot) {
  CShotSequenceCamera camera;
  ASSERT_EQ(camera.Start(Sequence({Pair(Along(0.0f), Along(100.0f), 0), Pair(Along(500.0f), Along(900.0f), 2)})),
            1u);
  camera.Update(0.5f);
  camera.Update(0.5f);
  camera.SetForceAdvance(true);
  camera.Update(0.5f);  // eye 100, then on to kind 2
  ASSERT_EQ(camera.GetIndex(), 1);
  camera.Update(0.5f);
  camera.Update(0.5f);
  EXPECT_NEAR(camera.eye.x, 100.0f, 1e-3f);
  EXPECT_NEAR(camera.target.z, 100.0f, 1e-3f);
  // The first entry ended at 25 units a second; that speed must not outlive frames in which the
  // eye stands still.
  EXPECT_FLOAT_EQ(camera.GetCarriedSpeed(), 0.0f);
}

TEST(ShotSequenceCamera, DegenerateShotsStayFinite) {
  // Eye and target coincide, so distance and direction are both zero and neither yaw nor pitch can
  // be derived.
  const SShot onTarget = Shot({5.0f, 5.0f, 5.0f, 1.0f}, {5.0f, 5.0f, 5.0f, 1.0f});
  for (i32 kind : {0, 1, 2, 3, 4, 5, 6}) {
    CShotSequenceCamera camera;
    // Eye on target, coincident ends, zero duration.
    ASSERT_EQ(camera.Start(Sequence({Pair(onTarget, onTarget, kind, 0.0f, 0.0f), Pair(onTarget, Along(1.0f), kind)})),
              1u);
    // The steps of 0 matter as much as the shots, because the carried speed is a distance divided
    // by dt.
    for (f32 dt : {0.0f, 0.5f, 0.0f, 0.5f, 0.5f}) camera.Update(dt);
    ExpectFinite(camera);
  }
  // An empty sequence is refused; counts past eight read eight.
  CShotSequenceCamera camera;
  EXPECT_EQ(camera.Start(SCameraShotSequence()), 0u);
  SCameraShotSequence many = Sequence({Pair(Along(0.0f), Along(1.0f), 0, 0.0f, 0.0f)});
  // Only entry 0 was filled by Sequence. The other seven get the same pair, so that all eight have
  // zero duration and hold.
  for (SCameraShotPair& entry : many.entries) entry = many.entries[0];
  many.count = 50;
  ASSERT_EQ(camera.Start(many), 1u);
  // Each call can move on by one entry and seven moves reach the last, so twenty calls leave ample
  // room for running past the end.
  for (int i = 0; i < 20; ++i) camera.Update(0.1f);
  EXPECT_EQ(camera.GetIndex(), 7);
  EXPECT_EQ(camera.GetSequence().count, 8);
}

}  // namespace test::shot_sequence_camera_tests
