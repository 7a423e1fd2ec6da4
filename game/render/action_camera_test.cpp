/*
 * Drives the cut-in camera through its whole life against a fake of the game's services, and
 * checks its times, effects, sounds, streaks, environment, bone camera and draw plan. Most tests
 * follow one path: Init with a player index, Start, then Update in steps of 1/60 s, because a
 * start takes effect only on the first update. The drawing tests add a recording context and
 * compare the commands it logged as text. The camera table is global, so what one test parses into
 * a slot is still there for the next test in the same run.
 */
#include "game/render/action_camera.h"
#include "game/render/battle_view.h"
#include "game/render/scene_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/recording_context.h"
#include "engine/gfx/stream_test_support.h"
#include "engine/gfx/texture.h"
#include "engine/scene/scene_context.h"
#include "game/render/action_camera_test_support.h"
#include "game/render/render_target_pool.h"

namespace {

// Shared by the tests that don't count blocks. A test that checks what Init takes and Term returns
// makes its own heap, so that cameras of other tests can't change its numbers.
CCutInTestHeap g_cameraHeap;

// Stands in for the battle: the calls the tests care about are logged or counted and the rest do
// nothing. An effect stays alive once played, since releasing one only raises a counter and leaves
// its serial in the list. The environment block is null, so a test that needs an environment
// passes its own to LoadEnvironment.
struct FakeCutInServices : IActionCameraServices {
  bool fieldEvent = false;
  u32 fieldPlayers = 2;
  bool hasPose = true;
  S_CUT_IN_POSE pose{};
  std::vector<u32> effects, sounds, characterSounds;
  u32 serial = 1;
  std::vector<u32> alive;
  u32 released = 0, defaultLayers = 0, cutInLayers = 0;

  FakeCutInServices() {
    pose.cameraBone = pose.root = orgl::kIdentityMatrix;
    pose.facing = {0, 0, 1, 0};
  }
  bool IsFieldEventActive() override { return fieldEvent; }
  u32 GetFieldEventPlayerCount() override { return fieldPlayers; }
  bool GetPose(const CCharacter*, S_CUT_IN_POSE* out) override {
    *out = pose;
    return hasPose;
  }
  bool UsesSecondActionTables(const CCharacter*) override { return false; }
  S_CUT_IN_EFFECT PlayEffect(u32 id) override {
    effects.push_back(id);
    alive.push_back(serial);
    // The index is 0 for each effect, which makes the handle valid; the serial alone tells effects
    // apart.
    return {serial++, 0};
  }
  bool IsEffectAlive(S_CUT_IN_EFFECT e) override {
    for (u32 s : alive)
      if (e.Valid() && s == e.serial) return true;
    return false;
  }
  void ReleaseEffect(S_CUT_IN_EFFECT e) override {
    if (e.Valid()) ++released;
  }
  void SetEffectPose(S_CUT_IN_EFFECT, const orgl::S_FLOAT_MATRIX44&) override {}
  void AttachEffectToView(S_CUT_IN_EFFECT, u32) override {}
  void PlaySe(u32 id) override { sounds.push_back(id); }
  void PlayCharacterSe(u32 id, const CCharacter*) override { characterSounds.push_back(id); }
  void SetCutInEffectLayers() override { ++cutInLayers; }
  void SetDefaultEffectLayers() override { ++defaultLayers; }
  void ClearCutInFlags(const CCharacter*) override {}
  const f32* GetEnvironmentBlock() override { return nullptr; }
  const CEnvTint* GetEnvTint() override { return nullptr; }
};

// Gives a non-null address to pass as the character. Nothing may read through it, as there is only
// an int behind it; the fake services ignore their character argument.
CCharacter* FakeCharacter() {
  static int dummy;
  return reinterpret_cast<CCharacter*>(&dummy);
}

// Steps the camera until it neither shows nor waits to start, and returns the number of updates.
// The pending flag is part of the test because right after Start it is the one that keeps the loop
// going. The limit stops the loop for kinds that hold their last picture; the result is then the
// limit itself.
u32 UpdatesUntilEnd(CActionCamera& cam, u32 limit = 1000) {
  u32 n = 0;
  while ((cam.GetFlags() & (CActionCamera::kShowing | CActionCamera::kStartPending)) && n < limit) {
    cam.Update(1.0f / 60.0f);
    ++n;
  }
  return n;
}

// The two times differ only for the second player's kind 0: 0.9333 s left against a duration of
// 0.6833 s. IsShowing needs the duration to be above the time left, so the 0.25 s between them
// pass unseen.
TEST(ActionCamera, DurationsByPlayerKindAndMode) {
  struct Case {
    u32 player, kind, mode;
    f32 timeLeft, duration;
  } cases[] = {
      {0, 0, 0, 0.9333333f, 0.9333333f}, {0, 0, 2, 0.9333333f, 0.9333333f}, {0, 0, 1, 1.275f, 1.275f},
      {0, 0, 3, 0.5125f, 0.5125f},       {1, 0, 0, 0.9333333f, 0.6833333f}, {1, 2, 0, 0.6833333f, 0.6833333f},
  };
  for (const Case& c : cases) {
    f32 t, d;
    CActionCamera::StartTimes(c.player, c.kind, c.mode, &t, &d);
    EXPECT_EQ(t, c.timeLeft);
    EXPECT_EQ(d, c.duration);
  }
  FakeCutInServices s;
  CActionCamera cam;
  ASSERT_TRUE(cam.Init(0, &s, g_cameraHeap.Get()));
  cam.Start(FakeCharacter(), 0, 0, 0, 0);
  // The first update activates and counts; 56 updates use the time (float
  // steps may leave a crumb for one more) and the next one ends the cut-in.
  for (u32 i = 0; i < 56; ++i) cam.Update(1.0f / 60.0f);
  EXPECT_NEAR(cam.GetTimeLeft(), 0.0f, 1e-6f);
  // At zero time left the cut-in still shows; it takes a further update to end it, which is why at
  // least one more is expected below.
  EXPECT_TRUE(cam.IsShowing());
  const u32 rest = UpdatesUntilEnd(cam);
  EXPECT_GE(rest, 1u);
  EXPECT_LE(rest, 2u);
  // The effect layers go back to their default once, at the end, and not on each update.
  EXPECT_EQ(s.defaultLayers, 1u);
}

// Init makes the light set (four downward lights, light 0 white, the
// ambient colour stored with its flag cleared) and the parameter object
// from the heap; Term ends a showing cut-in and gives both back; a second
// Init after Term takes them again. A heap too small for either fails Init.
TEST(ActionCamera, InitMakesTheLightSetAndParameterObjectAndTermGivesThemBack) {
  CCutInTestHeap heap;
  ASSERT_NE(heap.Get(), nullptr);
  FakeCutInServices s;
  {
    CActionCamera cam;
    ASSERT_TRUE(cam.Init(0, &s, heap.Get()));
    // Two blocks are the light set and the parameter object. A further allocation in Init would
    // change this count and the one after the second Init.
    EXPECT_EQ(heap.Get()->CountUsedBlocks(), 2u);
    const orgl::CSceneContext* set = cam.GetLightSet();
    ASSERT_NE(set, nullptr);
    ASSERT_NE(cam.GetParameterObject(), nullptr);
    EXPECT_EQ(set->LightCount(orgl::eLIGHT_DIRECTIONAL), CActionCamera::kLightCount);
    EXPECT_FALSE(set->HasAmbient());
    EXPECT_EQ(std::memcmp(set->Ambient(), CActionCamera::kLightAmbient, 16), 0);
    for (u32 i = 0; i < CActionCamera::kLightCount; ++i) {
      EXPECT_EQ(cam.GetLightDirection(i).y, -1.0f) << i;
      EXPECT_EQ(cam.GetLightColour(i).x, i == 0 ? 1.0f : 0.0f) << i;
    }
    // Kind 1 doesn't run out by itself, so it is Term that ends the showing cut-in here.
    cam.Start(FakeCharacter(), 0, 0, 1, 0);
    cam.Update(1.0f / 60.0f);
    ASSERT_TRUE(cam.IsShowing());
    cam.Term();
    EXPECT_FALSE(cam.IsShowing());
    EXPECT_EQ(cam.GetLightSet(), nullptr);
    EXPECT_EQ(cam.GetParameterObject(), nullptr);
    EXPECT_EQ(heap.Get()->CountUsedBlocks(), 0u);
    ASSERT_TRUE(cam.Init(1, &s, heap.Get()));
    EXPECT_EQ(heap.Get()->CountUsedBlocks(), 2u);
  }
  EXPECT_EQ(heap.Get()->CountUsedBlocks(), 0u) << "a camera dropped without Term gives them back too";

  CCutInTestHeap full;
  const orgl::S_ALLOCATION_INFO info{};
  // Taking the largest free block leaves the heap nothing of useful size, so Init has to fail. The
  // light set must then still be null, and the block is freed before the heap goes.
  void* all = full.Get()->Alloc(full.Get()->GetLargestFreeSize(), &info);
  ASSERT_NE(all, nullptr);
  CActionCamera refused;
  EXPECT_FALSE(refused.Init(0, &s, full.Get()));
  EXPECT_EQ(refused.GetLightSet(), nullptr);
  full.Get()->Free(all);
}

TEST(ActionCamera, SecondPlayerKind0HidesItsFirstQuarterSecond) {
  FakeCutInServices s;
  CActionCamera cam;
  ASSERT_TRUE(cam.Init(1, &s, g_cameraHeap.Get()));
  cam.Start(FakeCharacter(), 0, 1, 0, 0);
  u32 hidden = 0;
  // The count is taken after each update. After 15 updates the time left has come down from 0.9333
  // to 0.6833, which only equals the duration, so the camera is still hidden; the 16th brings it
  // below and ends the loop. The cap of 60 keeps a camera that never shows from hanging the test.
  for (u32 i = 0; i < 60 && !cam.IsShowing(); ++i) {
    cam.Update(1.0f / 60.0f);
    if (!cam.IsShowing()) {
      ++hidden;
      EXPECT_FALSE(cam.EffectBStarted());
    }
  }
  EXPECT_EQ(hidden, 15u);  // 0.25 s
  // Effect B waits for the picture: it is not started during the hidden updates and is running
  // once the loop has seen the camera show.
  EXPECT_TRUE(cam.EffectBStarted());
  UpdatesUntilEnd(cam);
  EXPECT_EQ(s.characterSounds.front(), 195u);
  EXPECT_EQ(s.characterSounds.back(), 186u);
}

TEST(ActionCamera, OtherKindsHoldUntilEnded) {
  FakeCutInServices s;
  CActionCamera cam;
  ASSERT_TRUE(cam.Init(0, &s, g_cameraHeap.Get()));
  cam.Start(FakeCharacter(), 0, 0, 1, 0);
  // 200 updates are about 3.3 s, well past the longest time in the duration table, 1.275 s, so a
  // kind that ran out would be gone by now.
  for (u32 i = 0; i < 200; ++i) cam.Update(1.0f / 60.0f);
  EXPECT_TRUE(cam.IsShowing());
  EXPECT_EQ(cam.GetVariant(), 4u);
  // Comparing the whole list also proves that holding the picture does not play the sound again.
  EXPECT_EQ(s.sounds, std::vector<u32>{195});
  cam.Cancel();
  cam.Update(1.0f / 60.0f);
  cam.Update(1.0f / 60.0f);
  EXPECT_FALSE(cam.GetFlags() & CActionCamera::kShowing);
  // Ended before its first update, a start never shows.
  cam.Start(FakeCharacter(), 0, 0, 1, 0);
  ASSERT_TRUE(cam.GetFlags() & CActionCamera::kStartPending);
  // End has to clear the pending flag too. If it stayed set, the next update would activate a
  // cut-in that was already called off.
  cam.End();
  cam.Update(1.0f / 60.0f);
  EXPECT_EQ(cam.GetFlags() & (CActionCamera::kStartPending | CActionCamera::kRunning | CActionCamera::kShowing), 0);
}

TEST(ActionCamera, DisabledOrRefusedStartsNothing) {
  FakeCutInServices s;
  // Refusals leave the flags at zero, so a refused start is not even pending. The camera is
  // enabled again before the field event is set up, so that the second refusal comes from the
  // event with its single player and not from the switch.
  CActionCamera cam;
  ASSERT_TRUE(cam.Init(1, &s, g_cameraHeap.Get()));
  cam.SetEnabled(0);
  cam.Start(FakeCharacter(), 0, 0, 0, 0);
  EXPECT_EQ(cam.GetFlags(), 0u);
  cam.SetEnabled(1);
  s.fieldEvent = true;
  s.fieldPlayers = 1;
  cam.Start(FakeCharacter(), 0, 0, 0, 0);
  EXPECT_EQ(cam.GetFlags(), 0u);
  cam.Start(nullptr, 0, 0, 0, 0);
  EXPECT_EQ(cam.GetFlags(), 0u);
}

// Mode and field event matter for effect A only in kind 0; the last two rows give 170 for
// different modes and event states. Effect B depends on the kind alone.
TEST(ActionCamera, EffectIdsByKindAndMode) {
  struct Case {
    u32 kind, mode;
    bool field;
    u32 a, b;
  } cases[] = {
      {0, 0, false, 163, 174}, {0, 0, true, 1308, 174}, {0, 1, false, 1303, 174}, {0, 2, false, 1303, 174},
      {0, 3, false, 1308, 174}, {1, 0, false, 170, 175}, {2, 3, true, 170, 175},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CActionCamera::EffectAId(c.kind, c.mode, c.field), c.a);
    EXPECT_EQ(CActionCamera::EffectBId(c.kind), c.b);
  }
  FakeCutInServices s;
  CActionCamera cam;
  ASSERT_TRUE(cam.Init(0, &s, g_cameraHeap.Get()));
  cam.Start(FakeCharacter(), 0, 0, 0, 1);
  cam.Update(1.0f / 60.0f);
  cam.Update(1.0f / 60.0f);
  // The order counts as well as the ids: effect A comes first, and two updates start each effect
  // once.
  EXPECT_EQ(s.effects, (std::vector<u32>{1303, 174}));
  EXPECT_EQ(cam.GetVariant(), 0u);  // mode 1 forces variant 0
}

// Builds a camera file whose values name their own place: float f of record r is r * 100 + f + 1,
// so 216 is float 15 of record 2. The added 1 keeps real data from being zero, so a zero read back
// means a cleared field. Extra bytes at the end stay zero and form a partial record.
std::vector<u8> CameraFile(u32 records, u32 extraBytes = 0) {
  std::vector<u8> bytes(records * kCameraRecordBytes + extraBytes);
  for (u32 r = 0; r < records; ++r)
    for (u32 f = 0; f < 31; ++f) {
      const f32 v = static_cast<f32>(r * 100 + f + 1);
      std::memcpy(&bytes[r * kCameraRecordBytes + f * 4], &v, 4);
    }
  return bytes;
}

TEST(CameraTable, RecordsFillVariants) {
  const std::vector<u8> six = CameraFile(6);
  ASSERT_TRUE(ParseCameraTable(1, six.data(), six.size(), 3));
  const S_CAMERA_TABLE_SLOT& slot = g_CameraTable[1];
  EXPECT_EQ(slot.fileNumber, 3u);
  // Record 2: eye offset floats 0-2, roll float 9, light colour floats 13-15.
  EXPECT_EQ(slot.variants[2].v[7].x, 201.0f);
  // The file gives the eye offset three floats, so w stays at the zero the slot was cleared to.
  EXPECT_EQ(slot.variants[2].v[7].w, 0.0f);
  EXPECT_EQ(slot.variants[2].v[9].w, 210.0f);
  EXPECT_EQ(slot.variants[2].v[3].z, 216.0f);
  // 531 is float 30 of record 5, the last float of the last record, so this also shows that the
  // reader gets to the end of a full file.
  EXPECT_EQ(slot.variants[5].v[6].z, 531.0f);
}

TEST(CameraTable, ShortLongAndPartialFiles) {
  const std::vector<u8> six = CameraFile(6);
  // A full file goes in first, so the shorter ones that follow have old data to clear away.
  ASSERT_TRUE(ParseCameraTable(0, six.data(), six.size(), 1));
  // 4 records and a partial fifth: variants 4 = 3 and 5 = 2.
  const std::vector<u8> four = CameraFile(4, 60);
  ASSERT_TRUE(ParseCameraTable(0, four.data(), four.size(), 2));
  // A reference into the global table, so the checks after each later parse see the new contents
  // through it.
  const S_CAMERA_TABLE_SLOT& slot = g_CameraTable[0];
  EXPECT_EQ(std::memcmp(&slot.variants[4], &slot.variants[3], sizeof(S_CAMERA_VARIANT)), 0);
  EXPECT_EQ(std::memcmp(&slot.variants[5], &slot.variants[2], sizeof(S_CAMERA_VARIANT)), 0);
  // Two records: variants 3 (and so 4) stay zero, not the previous file's.
  const std::vector<u8> two = CameraFile(2);
  ASSERT_TRUE(ParseCameraTable(0, two.data(), two.size(), 2));
  // Without the clearing, this would still read 301 from the four-record file. Variant 4 is zero
  // because it is copied from the cleared variant 3.
  EXPECT_EQ(slot.variants[3].v[7].x, 0.0f);
  EXPECT_EQ(slot.variants[4].v[7].x, 0.0f);
  // Eight records keep the first six.
  const std::vector<u8> eight = CameraFile(8);
  ASSERT_TRUE(ParseCameraTable(0, eight.data(), eight.size(), 2));
  EXPECT_EQ(slot.variants[5].v[7].x, 501.0f);
  EXPECT_FALSE(ParseCameraTable(2, eight.data(), eight.size(), 2));
}

// The anchors are laid out for 1280 x 720 and scale with the target, by 1.5 at 1920 x 1080.
// Heights count up from the bottom edge: 1080 - 408 * 1.5 = 468.
TEST(ActionCamera, StreakAnchorsScaleAndFallBack) {
  const orgl::S_FLOAT_VECTOR4 a = CActionCamera::StreakAnchor(0, false, 1920, 1080);
  EXPECT_FLOAT_EQ(a.x, -483.0f * 1.5f);
  EXPECT_FLOAT_EQ(a.y, 1080.0f - 408.0f * 1.5f);
  EXPECT_NEAR(a.z, 23.0f * 3.14159265f / 180.0f, 1e-6f);
  const orgl::S_FLOAT_VECTOR4 f = CActionCamera::StreakAnchor(1, true, 1280, 720);
  EXPECT_FLOAT_EQ(f.y, 720.0f - 651.0f);
  // Variants 2-5 of the field-event set take the ordinary anchors.
  const orgl::S_FLOAT_VECTOR4 o = CActionCamera::StreakAnchor(3, false, 1280, 720);
  const orgl::S_FLOAT_VECTOR4 g = CActionCamera::StreakAnchor(3, true, 1280, 720);
  EXPECT_EQ(o.x, g.x);
  EXPECT_EQ(o.z, g.z);
}

TEST(ActionCamera, StreaksFollowTheDelayAndSlideIn) {
  FakeCutInServices s;
  CActionCamera cam;
  ASSERT_TRUE(cam.Init(0, &s, g_cameraHeap.Get()));
  cam.Start(FakeCharacter(), 0, 0, 0, 1);  // mode 1: variant 0, the ordinary set
  orgl::S_FLOAT_VECTOR2 q[4];
  EXPECT_FALSE(cam.StreakQuad(1280, 720, q));
  // Eight updates make 0.1333 s, which is not yet past the delay. Two more bring it to 0.1667 s,
  // clear of float rounding at the border and early enough to catch the quad while it still
  // slides.
  for (u32 i = 0; i < 8; ++i) cam.Update(1.0f / 60.0f);
  EXPECT_FALSE(cam.StreakQuad(1280, 720, q));  // inside its 0.1333 s delay
  cam.Update(1.0f / 60.0f);
  cam.Update(1.0f / 60.0f);
  ASSERT_TRUE(cam.StreakQuad(1280, 720, q));
  const f32 sliding = q[2].x;
  // Twenty updates in all are 0.3333 s: the delay of 0.1333 s and then the full 0.2 s of the
  // slide.
  for (u32 i = 0; i < 10; ++i) cam.Update(1.0f / 60.0f);
  ASSERT_TRUE(cam.StreakQuad(1280, 720, q));
  // Slid home after 0.2 s: the bottom-left corner sits on the anchor.
  EXPECT_NEAR(q[2].x, -483.0f, 1e-2f);
  EXPECT_NEAR(q[2].y, 720.0f - 408.0f, 1e-2f);
  // The x of the corner was larger while sliding, so the streaks come in from the right.
  EXPECT_GT(sliding, q[2].x);
  // The top edge is h = 768 units away along the turned y axis.
  EXPECT_NEAR(std::hypot(q[0].x - q[2].x, q[0].y - q[2].y), 768.0f, 1e-2f);
}

TEST(ActionCamera, EnvironmentTakenFromTheTintedBlock) {
  std::vector<f32> block(kEnvironmentBlockFloats);
  // Each float holds its own index plus a half. A value read back thus names the float it came
  // from, and the half shows whether it was truncated: float 562 holds 562.5 and arrives as 562.
  for (u32 i = 0; i < block.size(); ++i) block[i] = static_cast<f32>(i) + 0.5f;
  FakeCutInServices s;
  CActionCamera cam;
  ASSERT_TRUE(cam.Init(0, &s, g_cameraHeap.Get()));
  cam.LoadEnvironment(block.data(), nullptr);
  EXPECT_EQ(cam.GetEnvironment().lighting[6], 35.5f);
  EXPECT_EQ(cam.GetEnvironment().block142[1], 144.5f);
  EXPECT_EQ(cam.GetEnvironment().whole[2], 562);
  EXPECT_EQ(cam.GetParamValues()[6], 165.5f);
  CEnvTint tint;
  tint.enabled = 1;
  cam.LoadEnvironment(block.data(), &tint);
  // The enabled tint multiplies float 165 by 6, from 165.5 to 993. The check on the source block
  // below proves that this is done on a copy.
  EXPECT_EQ(cam.GetParamValues()[6], 165.5f * 6.0f);
  f32 w20;
  // The scene parameters are raw 32-bit words, so the float is taken out by its bits; a cast would
  // convert the integer value instead.
  std::memcpy(&w20, &cam.GetSceneParams()[20], 4);
  EXPECT_EQ(w20, 1.0f);
  EXPECT_EQ(block[165], 165.5f);  // the source block stays as it was
}

orgl::S_FLOAT_QUATERNION Normalised(orgl::S_FLOAT_QUATERNION q) {
  const f32 n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return {q.x / n, q.y / n, q.z / n, q.w / n};
}

// Holds the fast slerp to the exact formula within 0.001 per component. The third pair has a
// negative dot product, about -0.42, and the expected weights are not turned to the shorter way
// round; a version that negates one end would fail here.
TEST(ActionCamera, QuatSlerpFastMatchesSlerp) {
  const orgl::S_FLOAT_QUATERNION pairs[][2] = {
      {{0, 0, 0, 1}, Normalised({0, 0.7f, 0, 0.7f})},
      {{0, 0, 0, 1}, {0, 1, 0, 0}},
      {Normalised({0.1f, 0.2f, 0.3f, 0.9f}), Normalised({-0.5f, 0.4f, -0.2f, -0.3f})},
      {Normalised({0.3f, 0.1f, 0.0f, 1.0f}), Normalised({0.32f, 0.12f, 0.01f, 1.0f})},
  };
  for (const auto& p : pairs) {
    const orgl::S_FLOAT_QUATERNION& a = p[0];
    const orgl::S_FLOAT_QUATERNION& b = p[1];
    const f64 c = f64{a.x} * b.x + f64{a.y} * b.y + f64{a.z} * b.z + f64{a.w} * b.w;
    // Rounding can lift the dot product of two nearly equal unit quaternions just over 1, where
    // acos returns NaN.
    const f64 omega = std::acos(std::min(1.0, c));
    for (f32 t : {0.0f, 0.1f, 0.25f, 0.5f, 0.6f, 0.9f, 1.0f}) {
      f64 wa = 1.0 - t, wb = t;
      // Close to a zero angle the division by the sine breaks down, so the linear weights 1 - t
      // and t stand in. At 90 degrees and t = 0.5, both weights are sin 45 / sin 90 = 0.7071.
      if (std::sin(omega) > 1e-6) {
        wa = std::sin((1.0 - t) * omega) / std::sin(omega);
        wb = std::sin(t * omega) / std::sin(omega);
      }
      const orgl::S_FLOAT_QUATERNION q = QuatSlerpFast(a, b, t);
      EXPECT_NEAR(q.x, wa * a.x + wb * b.x, 1e-3) << t;
      EXPECT_NEAR(q.y, wa * a.y + wb * b.y, 1e-3) << t;
      EXPECT_NEAR(q.z, wa * a.z + wb * b.z, 1e-3) << t;
      EXPECT_NEAR(q.w, wa * a.w + wb * b.w, 1e-3) << t;
    }
  }
}

TEST(ActionCamera, CameraFollowsTheBonesInMode2) {
  FakeCutInServices s;
  s.pose.targetBones[0] = {0, 100, 0, 1};
  s.pose.targetBones[1] = {0, 120, 0, 1};
  s.pose.aimBones[0] = {0, 0, 10, 1};
  s.pose.aimBones[1] = {0, 0, 10, 1};
  s.pose.baseBone = {0, 0, 0, 1};
  const std::vector<u8> six = CameraFile(6);
  ASSERT_TRUE(ParseCameraTable(0, six.data(), six.size(), 0));
  CActionCamera cam;
  ASSERT_TRUE(cam.Init(0, &s, g_cameraHeap.Get()));
  cam.Start(FakeCharacter(), 0, 0, 0, 2);
  // A zero step activates the cut-in and builds the camera without using any of its time. The
  // target lies midway between the two target bones: (100 + 120) / 2 = 110.
  cam.Update(0.0f);
  EXPECT_FLOAT_EQ(cam.GetTarget().y, 110.0f);
  EXPECT_FLOAT_EQ(cam.GetEye().z, 220.0f);
  // An invalid base bone keeps the last eye.
  s.pose.baseBone.w = std::nanf("");
  s.pose.targetBones[0].y = 200;
  // Half a second fits in the 0.9333 s of this cut-in, so it is still running when the camera is
  // read.
  cam.Update(0.5f);
  EXPECT_FLOAT_EQ(cam.GetEye().z, 220.0f);
  EXPECT_FLOAT_EQ(cam.GetTarget().y, 160.0f);
}

}  // namespace

// The frame's draw plan: no camera showing keeps the plain path; the battle
// renders the showing ones (the second in view mode 0 under a field event);
// the field renders every playing camera in view mode 1, lets an idle one
// step the effects when asked and clears depth after the passes.
TEST(ActionCamera, TheDrawPlanFollowsTheShowingCameras) {
  FakeCutInServices s;
  CActionCamera first, second;
  ASSERT_TRUE(first.Init(0, &s, g_cameraHeap.Get()));
  ASSERT_TRUE(second.Init(1, &s, g_cameraHeap.Get()));
  const CActionCamera* const cams[2] = {&first, &second};
  const CActionCamera* const none[2] = {nullptr, nullptr};
  EXPECT_FALSE(PlanActionCameraDraw(none, false, false, false).cutInPath);
  // With the other three arguments all true, this shows that none of them can open the cut-in path
  // without a showing camera.
  EXPECT_FALSE(PlanActionCameraDraw(cams, true, true, true).cutInPath) << "idle cameras: the plain path";

  second.Start(FakeCharacter(), 0, 1, 1, 0);
  second.Update(1.0f / 60.0f);
  ASSERT_TRUE(second.GetFlags() & CActionCamera::kShowing);
  // Only the second camera shows in these rows, two for the battle and two for the field. A held
  // event changes its view mode in the battle but not in the field, and the wish to step idle
  // effects is ignored in the battle.
  struct Case {
    bool field, eventHeld, stepIdle;
    bool render0, stepOnly0, render1;
    u32 mode1;
    bool clearDepth;
  } cases[] = {
      {false, false, false, false, false, true, 1, false},
      {false, true, true, false, false, true, 0, false},
      {true, true, false, false, false, true, 1, true},
      {true, false, true, false, true, true, 1, true},
  };
  for (const Case& c : cases) {
    const SActionCameraDrawPlan plan = PlanActionCameraDraw(cams, c.field, c.eventHeld, c.stepIdle);
    EXPECT_TRUE(plan.cutInPath);
    EXPECT_EQ(plan.cameras[0].render, c.render0) << c.field;
    EXPECT_EQ(plan.cameras[0].stepEffectsOnly, c.stepOnly0) << c.field << c.stepIdle;
    EXPECT_EQ(plan.cameras[1].render, c.render1);
    EXPECT_FALSE(plan.cameras[1].stepEffectsOnly);
    EXPECT_EQ(plan.cameras[1].viewMode, c.mode1) << c.field << c.eventHeld;
    EXPECT_EQ(plan.clearDepthAfter, c.clearDepth);
  }
}

// The cut-in camera: the eye and target of the update, and the default
// field of view while the camera table gave none.
TEST(ActionCamera, TheSceneCameraLooksFromTheCutInsEye) {
  FakeCutInServices s;
  CActionCamera cam;
  ASSERT_TRUE(cam.Init(0, &s, g_cameraHeap.Get()));
  cam.Start(FakeCharacter(), 0, 0, 0, 0);
  cam.Update(1.0f / 60.0f);
  CSceneCamera scene;
  cam.BuildSceneCamera(&scene, 16.0f / 9.0f);
  EXPECT_EQ(scene.eye.x, cam.GetEye().x);
  EXPECT_EQ(scene.eye.y, cam.GetEye().y);
  EXPECT_EQ(scene.target.z, cam.GetTarget().z);
  // A positive value is all that can be asked: slot 0 holds whatever an earlier test parsed into
  // it, so an exact number would depend on the order of the tests.
  EXPECT_GT(scene.fieldOfView, 0.0f);
}

namespace {

// The cut-in's 2-D steps as the recording context takes them.
class ActionCameraDrawTest : public talv::testing::OneListStreamTest {
 protected:
  // Notes the write position, runs the steps and returns the commands recorded after it, so that
  // what a test did to set up its states stays out of the log.
  template <class F>
  std::vector<std::string> Record(F f) {
    const u32* from = device->GetWritePointer();
    f();
    return LogSince(from);
  }
  // Counts the lines that begin with the prefix, not those that merely contain it. A space at the
  // end of a prefix closes the last number: "Set2DPixelShader 1 " does not match a shader 10.
  static size_t Count(const std::vector<std::string>& log, const std::string& prefix) {
    size_t n = 0;
    for (const std::string& line : log) n += line.rfind(prefix, 0) == 0;
    return n;
  }
  // A first-player cut-in of kind 1 in mode 0, `updates` frames in.
  void Show(CActionCamera& cam, u32 updates) {
    // A failed assertion here leaves only this helper, not the calling test. The kind is 1, so the
    // camera still shows however many updates a test asks for.
    ASSERT_TRUE(cam.Init(0, &services, g_cameraHeap.Get()));
    cam.Start(FakeCharacter(), 0, 0, 1, 0);
    for (u32 i = 0; i < updates; ++i) cam.Update(1.0f / 60.0f);
  }
  FakeCutInServices services;
};

// The black rectangle writes depth only over the whole render size and
// puts back every state it changed; nothing while the cut-in does not show.
TEST_F(ActionCameraDrawTest, TheDepthOnlyRectanglePutsItsStatesBack) {
  CActionCamera idle;
  ASSERT_TRUE(idle.Init(0, &services, g_cameraHeap.Get()));
  EXPECT_TRUE(Record([&] { idle.ResetDrawStates(device, 64, 36); }).empty());

  CActionCamera cam;
  Show(cam, 1);
  ASSERT_TRUE(cam.IsShowing());
  // States are recorded only when they change, so the exact counts below need a known start. The
  // values read next are what the call has to restore.
  device->ResetRenderStates();
  const u32 depthFunc = device->GetDepthFunc(), alphaFunc = device->GetAlphaFunc(), mask = device->GetColorWriteBits(0);
  const bool depthWrite = device->GetDepthWrite(), blend = device->GetBlendEnable(0);
  const u32 variant = device->Get2DVariant();
  const std::vector<std::string> log = Record([&] { cam.ResetDrawStates(device, 64, 36); });
  EXPECT_EQ(Count(log, "SetDepthFunc 7"), 1u);
  EXPECT_EQ(Count(log, "SetAlphaFunc 7 0"), 1u);
  EXPECT_EQ(Count(log, "SetColorWriteMask 0 0 0 0 0"), 1u);
  EXPECT_EQ(Count(log, "Set2DPixelShader 0 "), 1u);
  // The colour 4278190080 is 0xFF000000, opaque black, and the last number is the depth.
  EXPECT_EQ(Count(log, "DrawRect2D 0 0 64 36 0 0 1 1 4278190080 0"), 1u);
  EXPECT_EQ(Count(log, "SetBlendEnable 0 1"), 0u) << "already on: not recorded";
  EXPECT_EQ(device->GetDepthFunc(), depthFunc);
  EXPECT_EQ(device->GetAlphaFunc(), alphaFunc);
  EXPECT_EQ(device->GetColorWriteBits(0), mask);
  EXPECT_EQ(device->GetDepthWrite(), depthWrite);
  EXPECT_EQ(device->GetBlendEnable(0), blend);
  EXPECT_EQ(device->Get2DVariant(), variant);
}

// The streaks: nothing within their delay; then one white quad at depth 1
// on the corners StreakQuad gives, with the whole picture, and depth
// "always" with writes on left set; the overlay picture bound when given.
TEST_F(ActionCameraDrawTest, TheStreaksAreOneQuadOnceDue) {
  CActionCamera cam;
  Show(cam, 1);
  EXPECT_TRUE(Record([&] { cam.DrawStreaks(device, nullptr, 1280, 720); }).empty());
  // Nine updates in all make 0.15 s, just past the streak delay of 0.1333 s.
  for (u32 i = 0; i < 8; ++i) cam.Update(1.0f / 60.0f);
  orgl::S_FLOAT_VECTOR2 corners[4];
  ASSERT_TRUE(cam.StreakQuad(1280, 720, corners));
  // Both states are set to something else first, so that the values found after the call can only
  // come from DrawStreaks.
  device->SetDepthFunc(3);
  device->SetDepthWrite(false);
  const std::vector<std::string> log = Record([&] { cam.DrawStreaks(device, nullptr, 1280, 720); });
  ASSERT_EQ(Count(log, "DrawQuad2D "), 1u);
  std::string quad = "DrawQuad2D ";
  for (const auto& c : corners) {
    char text[64];
    // The text has to match the log line number for number, so the corners are printed in the form
    // the recording context uses.
    std::snprintf(text, sizeof text, "%g %g ", static_cast<f64>(c.x), static_cast<f64>(c.y));
    quad += text;
  }
  // Four texture corners in the order of the quad's own, from (0, 0) at the top left to (1, 1) at
  // the bottom right, then the white colour and the depth.
  quad += "0 0 1 0 0 1 1 1 4294967295 1";
  EXPECT_EQ(Count(log, quad), 1u) << quad;
  EXPECT_EQ(Count(log, "Set2DPixelShader 1 "), 1u);
  EXPECT_EQ(Count(log, "SetTextureSampler "), 0u);
  EXPECT_EQ(device->GetDepthFunc(), 7u);
  EXPECT_TRUE(device->GetDepthWrite());

  orgl::CDX11Texture* overlay = device->CreateTexture(4, 4, 1, 9, 0, 0);
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(Count(Record([&] { cam.DrawStreaks(device, overlay, 1280, 720); }), "SetTextureSampler 4 0 "), 1u);
  orgl::ReleaseResourceRef(overlay);
}

// The backdrop: the main picture as a white rectangle of its size at depth
// 0 through 2-D shader 3; the composite without its target draws only the
// rectangle and the streaks, and never the blend.
TEST_F(ActionCameraDrawTest, TheBackdropAndAnIncompleteComposite) {
  EXPECT_TRUE(Record([&] { CActionCamera::DrawBackdrop(device, nullptr); }).empty());
  // The size differs from any other in this test, so 32 x 16 in the rectangle proves that it was
  // taken from the picture.
  orgl::CDX11Texture* picture = device->CreateTexture(32, 16, 1, 9, 0, 0);
  ASSERT_NE(picture, nullptr);
  device->ResetRenderStates();
  const std::vector<std::string> backdrop = Record([&] { CActionCamera::DrawBackdrop(device, picture); });
  EXPECT_EQ(Count(backdrop, "Set2DPixelShader 3 "), 1u);
  EXPECT_EQ(Count(backdrop, "SetDepthFunc 7"), 1u);
  EXPECT_EQ(Count(backdrop, "SetTextureSampler 4 0 "), 1u);
  EXPECT_EQ(Count(backdrop, "DrawRect2D 0 0 32 16 0 0 1 1 4294967295 0"), 1u);
  orgl::ReleaseResourceRef(picture);

  CActionCamera cam;
  Show(cam, 9);
  const std::vector<std::string> composite = Record([&] { cam.DrawComposite(device, nullptr, nullptr, 64, 36); });
  EXPECT_EQ(Count(composite, "DrawRect2D 0 0 64 36 "), 1u);
  EXPECT_EQ(Count(composite, "DrawQuad2D "), 1u);
  EXPECT_EQ(Count(composite, "SetBlendFunction "), 0u);
}

// The composite: the character target blended with word 0x1100 where the
// depth differs (test on, "not equal", alpha test on), then the default
// blend back, the picture unbound and the target returned.
TEST_F(ActionCameraDrawTest, TheCompositeBlendsTheCharacterTargetAndGivesItBack) {
  CRenderTargetDescList descs(16, 8);
  CRenderTargetPool* pool = CRenderTargetPool::Create(nullptr, device, descs);
  ASSERT_NE(pool, nullptr);
  CActionCamera cam;
  Show(cam, 9);
  device->ResetRenderStates();
  const std::vector<std::string> log = Record([&] { cam.DrawComposite(device, pool, nullptr, 16, 8); });
  // Drops what the rectangle and the streaks recorded and keeps the log from the first
  // "SetDepthFunc 5" on, so that the steps after it can be compared by position.
  const std::vector<std::string> tail = [&] {
    std::vector<std::string> t;
    for (const std::string& l : log)
      if (!t.empty() || l.rfind("SetDepthFunc 5", 0) == 0) t.push_back(l);
    return t;
  }();
  const std::vector<std::string> expected = {"SetDepthFunc 5", "SetAlphaTest 1", "SetBlendFunction 255 4352"};
  // Stops the test before the fixed indices up to 6 could read past the end of a shorter log.
  ASSERT_GE(tail.size(), 7u);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(tail[i], expected[i]);
  EXPECT_EQ(tail[3].rfind("SetTextureSampler 4 0 ", 0), 0u);
  EXPECT_EQ(tail[4], "DrawRect2D 0 0 16 8 0 0 1 1 4294967295 0");
  // 4352 in the earlier blend call is 0x1100, and 5587968 here is 0x554400, the default word. It
  // must come after the rectangle, or the picture would be drawn with the wrong blend.
  EXPECT_EQ(tail[5], "SetBlendFunction 255 5587968");
  EXPECT_EQ(tail[6].rfind("SetTextureSampler 4 0 18446744073709551615 null", 0), 0u);
  EXPECT_EQ(pool->GetLentCount(), 0u);
  EXPECT_NE(pool->Acquire(CActionCamera::kCharacterTargetId), nullptr) << "back in the pool";
  pool->Destroy();
}

}  // namespace
