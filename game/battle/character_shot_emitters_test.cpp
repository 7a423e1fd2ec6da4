/*
 * Drives the shot emitters on a spawned character and checks which shots a recording shot service
 * was asked to launch, and with which tag and owner. The timeline tests call EmitTimelineShots
 * with a timeline reference kept in the fixture; the others run the whole UpdateShotEmitters step
 * or QueueLaunchSounds. What lasts between calls, such as the emit counts, the held projectile and
 * the sound queue, lives on the character, so the tests call repeatedly and change one condition
 * in between.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/battle/character_frame_test_support.h"

namespace shot_emitters_test {

constexpr f32 kFrame = 1.0f / 60.0f;

class ShotEmittersTest : public ::test::CharacterFrameFixture {
 protected:
  // No record places a timeline: the tests hand the running record one.
  void UseTimeline() { m_timeline.id = ::test::CRecordingShots::kTimelineId; }
  // Passes m_timeline in place of the result of ActionTimelineOf, so a test sets the timeline's id
  // and offset itself. The counts in emit[0] carry over from call to call.
  void Emit(f32 t) {
    EmitTimelineShots(m_c, m_c->m_action.actionSlots[0].record, m_timeline, &m_c->m_frame.emit[0], t);
  }
  // Runs the timeline at motion times 0, 1/60, ... up to `seconds`; the
  // motion times at which it launched.
  std::vector<f32> RunFrames(f32 seconds) {
    std::vector<f32> at;
    for (u32 i = 0; static_cast<f32>(i) * kFrame <= seconds; ++i) {
      // Computed from the frame number and not summed up, so rounding does not build up over a
      // run.
      const f32 t = static_cast<f32>(i) * kFrame;
      m_sets[0].channels[0].frame = t;
      const size_t before = m_shots.launched.size();
      Emit(t);
      EXPECT_LE(m_shots.launched.size() - before, 1u) << "one shot a slot and frame at most";
      if (m_shots.launched.size() > before) at.push_back(t);
    }
    return at;
  }
  SActionTimeline m_timeline;
};

TEST_F(ShotEmittersTest, TimelineSlotFiresAtItsStartAndIntervalUpToItsMaximum) {
  UseTimeline();
  // In order after the bone id 3 and the 65535: start 0.5, interval 0.25, at most 3 shots, shot id
  // 40.
  m_shots.timeline.slots[0] = {3, 65535, 0.5f, 0.25f, 3, 40};
  const std::vector<f32> at = RunFrames(2.0f);
  ASSERT_EQ(at.size(), 3u);
  const f32 expected[3] = {0.5f, 0.75f, 1.0f};
  // Motion times are multiples of 1/60, so a launch may come up to one frame away from the exact
  // due time.
  for (u32 i = 0; i < 3; ++i) EXPECT_NEAR(at[i], expected[i], kFrame) << i;
  EXPECT_EQ(FiredCount(m_c), 3u);
  EXPECT_EQ(m_shots.launched[0].shotId, 40u);
  EXPECT_EQ(m_shots.launched[0].tag, 3u) << "the launch bone id is the tag";
}

// With an interval of -1 the slot's sum falls to -1, -2 and so on, so only the start test and the
// maximum limit it: four frames in a row from 0.1.
TEST_F(ShotEmittersTest, NoIntervalFiresEveryFrameFromTheFirstDueFrame) {
  UseTimeline();
  m_shots.timeline.slots[0] = {0, 65535, 0.1f, -1.0f, 4, 40};
  const std::vector<f32> at = RunFrames(1.0f);
  ASSERT_EQ(at.size(), 4u);
  for (u32 i = 1; i < at.size(); ++i) EXPECT_NEAR(at[i] - at[i - 1], kFrame, 1e-4f);
  EXPECT_NEAR(at[0], 0.1f, kFrame);
}

TEST_F(ShotEmittersTest, TimelineOffsetDelaysAndSlotsStopAtTheFirstEmptyOne) {
  UseTimeline();
  m_timeline.offset = 0.5f;
  // Slot 0 starts at 0 and gets its whole delay from the offset. Its interval of 10 lies beyond
  // the run, and its maximum is 1 in any case.
  m_shots.timeline.slots[0] = {0, 65535, 0.0f, 10.0f, 1, 40};
  m_shots.timeline.slots[2] = {0, 65535, 0.0f, 10.0f, 1, 41};  // behind an empty slot
  const std::vector<f32> at = RunFrames(1.0f);
  ASSERT_EQ(at.size(), 1u);
  EXPECT_NEAR(at[0], 0.5f, kFrame);
}

TEST_F(ShotEmittersTest, ANewActionRecordStartsTheTimelineOver) {
  UseTimeline();
  m_shots.timeline.slots[0] = {0, 65535, 0.0f, 10.0f, 1, 40};
  EXPECT_EQ(RunFrames(0.2f).size(), 1u);
  // The motion time runs from 0 again, but the record's address is unchanged, so the slot has
  // already used its single shot.
  EXPECT_EQ(RunFrames(0.2f).size(), 0u) << "the same record keeps its count";
  // A copy with equal contents is enough to restart the counts, because the emitter compares
  // record pointers.
  ActionRecord next = m_action;
  m_c->m_action.actionSlots[0].record = &next;
  EXPECT_EQ(RunFrames(0.2f).size(), 1u);
}

TEST_F(ShotEmittersTest, HitTimedSlotsFireOnlyOnTheHitSignal) {
  UseTimeline();
  m_action.SetFlagWord(2, 1u << 18);
  // The start of 5 seconds is out of reach for these runs, so any launch must come from the hit
  // signal.
  m_shots.timeline.slots[0] = {0, 65535, 5.0f, 10.0f, 2, 40};
  EXPECT_EQ(RunFrames(0.1f).size(), 0u);
  m_c->m_stateB |= u64{1} << 10;
  // Three calls with the signal set against a maximum of 2: the third must launch nothing.
  for (u32 i = 0; i < 3; ++i) Emit(0.0f);
  EXPECT_EQ(m_shots.launched.size(), 2u) << "before its start time, up to its maximum";
}

TEST_F(ShotEmittersTest, HiddenOrBonelessCharactersDoNotEmit) {
  UseTimeline();
  m_shots.timeline.slots[0] = {0, 65535, 0.0f, 10.0f, 1, 40};
  m_c->m_stateA &= ~kCharaStateAVisible;
  EXPECT_EQ(RunFrames(0.1f).size(), 0u);
  // Shown again before the bones are taken away, so the second run can fail to emit only for want
  // of joint matrices.
  m_c->m_stateA |= kCharaStateAVisible;
  m_sets[0].poseView.jointMatrices = nullptr;
  EXPECT_EQ(RunFrames(0.1f).size(), 0u);
}

// Sends each request through the whole update and expects the right shot, or none, and an empty
// request word either way. The bits are written as plain shifts, which ties the test to their
// positions and not just to the constant names.
TEST_F(ShotEmittersTest, OneShotRequestsLaunchTheirShotAndAlwaysClear) {
  struct Case {
    const char* name;
    u32 request;
    u64 statsFlags;
    u32 expectedShot;  // 0: none
  };
  const Case cases[] = {
      {"bit 3", 1u << 3, 0, 22},
      {"bit 9", 1u << 9, 0, 77},
      {"bit 4", 1u << 4, 0, 63},
      {"bit 0", 1u << 0, 0, 82},
      {"bit 15", 1u << 15, 0, 86},
      {"bit 2", 1u << 2, 0, 18},
      {"bit 2 with 16", (1u << 2) | (1u << 16), 0, 21},
      {"bit 2 refused by stats bit 6", 1u << 2, u64{1} << 6, 0},
      {"bit 12 without a last attacker", 1u << 12, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one character and one recorder, so launches are cleared here and the stats
    // flags are put back after each update.
    m_shots.launched.clear();
    m_c->m_requestWord = c.request;
    const u64 stats = m_c->m_stats.flags;
    m_c->m_stats.flags |= c.statsFlags;
    UpdateShotEmitters(m_c);
    m_c->m_stats.flags = stats;
    // The whole word is compared, so the case with bit 16 also proves that the alternate bit goes
    // together with bit 2.
    EXPECT_EQ(m_c->m_requestWord, 0u);
    if (c.expectedShot) {
      ASSERT_EQ(m_shots.launched.size(), 1u);
      EXPECT_EQ(m_shots.launched[0].shotId, c.expectedShot);
      EXPECT_EQ(m_shots.launched[0].projectile->owner, m_c);
    } else {
      EXPECT_TRUE(m_shots.launched.empty());
    }
  }
}

TEST_F(ShotEmittersTest, RequestsFromTheLastAttackerAreOwnedByIt) {
  CCharacter* attacker = Spawn(11, {100.0f, 0.0f, 0.0f, 1.0f}, &m_sets[1]);
  ASSERT_NE(attacker, nullptr);
  // One player among the two is enough for the bit 12 request; here it is the attacker.
  attacker->m_kindFlags |= kCharaKindPlayer;
  m_c->m_hits.lastAttacker = attacker;
  m_c->m_frame.shotOffset = 3;
  m_c->m_frame.oneShotFlags = kOneShotAttackerShot;
  m_c->m_requestWord = 1u << 12;
  UpdateShotEmitters(m_c);
  ASSERT_EQ(m_shots.launched.size(), 2u);
  // 42 plus the offset of 3. The attacker shot comes first because the update handles oneShotFlags
  // before the request word.
  EXPECT_EQ(m_shots.launched[0].shotId, 45u);
  EXPECT_EQ(m_shots.launched[1].shotId, 2u);
  for (const auto& l : m_shots.launched) EXPECT_EQ(l.projectile->owner, attacker);
  EXPECT_EQ(m_c->m_frame.oneShotFlags, 0u);
}

TEST_F(ShotEmittersTest, StatusShotIsHeldWhileTheStatusLastsAndItsHitWindowIsOpen) {
  m_c->m_status.flags = 1u;  // status 0
  UpdateShotEmitters(m_c);
  ASSERT_EQ(m_shots.launched.size(), 1u);
  CProjectile* held = m_c->m_frame.statusShot;
  ASSERT_EQ(held, m_shots.launched[0].projectile);
  EXPECT_EQ(held->owner, m_c);
  EXPECT_GT(held->lifetime, 1.0e30f);
  // A window from 0 to 100 keeps the fresh projectile's hit active, so the second update must keep
  // it and launch nothing more.
  const ProjectileHitWindow open{0, 0, 0, 0, 0.0f, 100.0f};
  held->hitWindow = &open;
  UpdateShotEmitters(m_c);
  EXPECT_EQ(m_c->m_frame.statusShot, held);
  EXPECT_EQ(m_shots.launched.size(), 1u);

  m_c->m_status.flags = 0;
  UpdateShotEmitters(m_c);
  EXPECT_EQ(m_c->m_frame.statusShot, nullptr);
  // The projectile can still be read here because ending only sets a flag; it is not returned to
  // the pool by the update.
  EXPECT_EQ(held->flags & kProjectileEnding, kProjectileEnding);

  // A closed window ends it too; the next frame launches a new one.
  m_c->m_status.flags = 1u;
  UpdateShotEmitters(m_c);
  CProjectile* next = m_c->m_frame.statusShot;
  ASSERT_NE(next, nullptr);
  const ProjectileHitWindow closed{0, 0, 0, 0, 50.0f, 60.0f};
  next->hitWindow = &closed;
  UpdateShotEmitters(m_c);
  EXPECT_EQ(m_c->m_frame.statusShot, nullptr);
  EXPECT_EQ(next->flags & kProjectileEnding, kProjectileEnding);
}

// Unlike a closed hit window, which costs one update without a shot, a returned projectile is
// forgotten at the top of the update and replaced within the same call.
TEST_F(ShotEmittersTest, AReturnedHeldShotIsForgottenAndLaunchedAgain) {
  m_c->m_status.flags = 1u;
  UpdateShotEmitters(m_c);
  CProjectile* held = m_c->m_frame.statusShot;
  ASSERT_NE(held, nullptr);
  // The projectile pass returned it to the pool.
  held->Expire(m_c, 0);
  UpdateShotEmitters(m_c);
  EXPECT_EQ(m_shots.launched.size(), 2u);
  EXPECT_NE(m_c->m_frame.statusShot, nullptr);
}

// No record places the group of the grab actions (7, 8) the tether needs:
// a grab record holds no tether to the last attacker.
TEST_F(ShotEmittersTest, NoRecordHoldsATetherWhileTheGrabGroupIsUnplaced) {
  CCharacter* attacker = Spawn(11, {100.0f, 0.0f, 0.0f, 1.0f}, &m_sets[1]);
  ASSERT_NE(attacker, nullptr);
  m_c->m_hits.lastAttacker = attacker;
  // Flag bit 0 and a parameter of exactly 14, the inclusive limit, meet the tether's other
  // conditions, so the action group alone decides.
  m_action.SetFlagWord(2, 1u);
  m_c->m_requestParams[0] = 14.0f;
  UpdateShotEmitters(m_c);
  EXPECT_TRUE(m_shots.launched.empty());
  EXPECT_EQ(m_c->m_frame.tetherShot, nullptr);
}

TEST_F(ShotEmittersTest, LaunchSoundsQueueInOrderUpToFourAndSkipTheEmptyEntry) {
  // All seven entries are enabled. The empty third one is skipped, four sounds fill the queue, and
  // 176 and 175 are dropped.
  for (u8& b : m_c->m_frame.launchSoundEnable) b = 1;
  QueueLaunchSounds(m_c, nullptr);
  ASSERT_EQ(m_c->m_sounds.queueCount, 4u);
  const u16 expected[4] = {172, 174, 177, 178};
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(m_c->m_sounds.queue[i].id, expected[i]);
  EXPECT_EQ(m_c->m_sounds.queue[0].position.w, 1.0f);

  m_c->m_sounds.queueCount = 0;
  for (u8& b : m_c->m_frame.launchSoundEnable) b = 0;
  // Only the empty entry is enabled, so nothing may be queued.
  m_c->m_frame.launchSoundEnable[2] = 1;
  QueueLaunchSounds(m_c, nullptr);
  EXPECT_EQ(m_c->m_sounds.queueCount, 0u);
}

// No record places the window step: the window ticks once, at its start.
TEST_F(ShotEmittersTest, SoundTicksQueueOncePerWindow) {
  m_c->m_frame.timelineSound = 1;
  m_c->m_frame.launchSoundEnable[0] = 1;
  m_action.windowStart = 0.2f;
  m_action.windowEnd = 0.7f;
  u32 queued = 0;
  for (u32 i = 0; i <= 60; ++i) {
    m_sets[0].channels[0].frame = static_cast<f32>(i) * kFrame;
    // Emptied each frame, so the sum counts new sounds only and a full queue cannot hide one.
    m_c->m_sounds.queueCount = 0;
    UpdateShotEmitters(m_c);
    queued += m_c->m_sounds.queueCount;
  }
  EXPECT_EQ(queued, 1u) << "one tick past the window start";

  // The next action counts from the start again.
  m_c->m_stateA |= u64{1} << 3;
  // The counts restart only if the own step is not zero as well as the start bit being set.
  m_c->m_ownStep = 1.0f / 60.0f;
  // Inside the window, so with ticksPlayed back at 0 the first tick is due at once.
  m_sets[0].channels[0].frame = 0.25f;
  m_c->m_sounds.queueCount = 0;
  UpdateShotEmitters(m_c);
  EXPECT_EQ(m_c->m_sounds.queueCount, 1u);
}

}  // namespace shot_emitters_test
