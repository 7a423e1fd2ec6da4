/*
 * Plays effects through a real manager over small fixture files and checks handles, layers, fades,
 * rate limits, parameters and the event bank. Three tables feed it: records choose effect numbers,
 * the info table supplies flags by number, and the effect list holds the data. A typical test
 * plays a record, changes the instance through its handle, runs a frame and then looks at the
 * handle, the instance or the posts kept by the recording target. Each frame helper call waits for
 * the worker, so the test thread reads instances only while the worker is idle. The limiter and
 * look matrix tests need no manager.
 */
#include "game/effect/effect_manager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/resource.h"
#include "engine/effect/effect_test_support.h"
#include "game/effect/effect_manager_test_support.h"
#include "game/effect/effect_services.h"
#include "tools/fixtures/effect_files.h"

namespace {

using talv::fixtures::EffectRecordFixture;
using talv::fixtures::SimpleEffectObjectFile;

// Effects: 1 runs 100 s, 2 has finished at once, 40 runs 100 s, 157 and 1370 run.
std::vector<test::EffectFixtureEffect> Effects() {
  return {{1, SimpleEffectObjectFile(1)},
          {2, SimpleEffectObjectFile(1, 0.0f)},
          {40, SimpleEffectObjectFile(2)},
          {157, SimpleEffectObjectFile(1)},
          {1370, SimpleEffectObjectFile(1)}};
}
std::vector<u32> Info() {
  // Indexed by effect number, so the size must stay above the highest number used here, 1370.
  std::vector<u32> info(1400, 0);
  // Both list flags are set on purpose: the display list test expects 8, which shows that the list
  // 8 flag wins over the list 4 flag.
  info[40] = kEffectInfoList8 | kEffectInfoList4;
  return info;
}
// Record r plays effect numbers[r].
std::vector<EffectRecordFixture> Records() {
  // The position is the id the play functions take, so the order matters to the tests, and 6 is
  // the first id past the end. Records 0 and 5 play the same effect and differ only in the ground
  // flag.
  std::vector<EffectRecordFixture> r(6);
  r[0].number = 1;
  r[1].number = 2;
  r[2].number = 40;
  r[3].number = 157;
  r[4].number = 1370;
  r[5].number = 1;
  r[5].flags = kEffectRecordGround;
  return r;
}

// GoogleTest makes a new object for each test, so every test starts with a new manager. The
// fixture member destroys its manager at the end, which the next test needs because a second
// manager cannot be created beside a living one.
class EffectManagerTest : public ::testing::Test {
 protected:
  test::CEffectManagerFixture f{Effects(), Info(), Records()};
  EffectInstance* Instance(EffectHandle h) { return f.controller->GetValidInstance(h); }
};

TEST_F(EffectManagerTest, LayerZeroHoldsFiveHundredTwelveEffects) {
  ASSERT_TRUE(f.ok);
  // No frame runs between the plays, so none of the 512 effects can end and give its place back.
  for (u32 i = 0; i < 512; ++i) ASSERT_TRUE(IsEffectAlive(f.manager, PlayEffect(f.manager, nullptr, 0))) << i;
  // Starts as zeros, so an index of 0xFFFFFFFF afterwards proves that the refused play wrote the
  // invalid handle.
  EffectHandle h{};
  PlayEffect(f.manager, &h, 0);
  EXPECT_EQ(h.serial, 0u);
  EXPECT_EQ(h.index, 0xFFFFFFFFu);
  EXPECT_EQ(f.controller->GetLayerUsedCount(0), 512u);
}

TEST_F(EffectManagerTest, SerialAfterTheLastIsOneAndOddHandlesAreNeverValid) {
  ASSERT_TRUE(f.ok);
  // A play takes the counter plus one: 0xFFFFFFFE gives 0xFFFFFFFF, and the next would wrap to 0.
  // Serial 0 belongs to the invalid handle, so it is skipped and 1 follows.
  f.controller->SetSerialCounter(0xFFFFFFFEu);
  const EffectHandle last = PlayEffect(f.manager, nullptr, 0);
  const EffectHandle next = PlayEffect(f.manager, nullptr, 0);
  EXPECT_EQ(last.serial, 0xFFFFFFFFu);
  EXPECT_EQ(next.serial, 1u);
  EXPECT_FALSE(f.controller->IsEffectHandleValid({next.serial, 1024}));
  EXPECT_FALSE(f.controller->IsEffectHandleValid({0, next.index}));
  // The answer is the effect number, not the instance's slot: 1 for the living handle, and 1400
  // for one that is not valid.
  EXPECT_EQ(GetEffectIndex(f.manager, {0, next.index}), 1400u);
  EXPECT_EQ(GetEffectIndex(f.manager, next), 1u);
}

TEST_F(EffectManagerTest, LayerOffRefusesPlaysAndFreezesButStillEnds) {
  ASSERT_TRUE(f.ok);
  const EffectHandle h = PlayEffect(f.manager, nullptr, 0);
  f.Frame();
  // Empties the posts of the first frame, so the check below sees only what the frozen layer
  // posts.
  f.target.Take();
  SetEffectLayersOnly2(f.manager);
  EXPECT_FALSE(IsEffectAlive(f.manager, PlayEffect(f.manager, nullptr, 0)));
  f.Frame();
  EXPECT_TRUE(f.target.Take().empty());  // frozen
  // The fade still counts down on a switched-off layer: 0.01 s less the 0.02 s step falls below 0
  // and the instance ends.
  ASSERT_EQ(SetEffectFloat(f.manager, h, 0.01f), 1u);
  f.Frame(0.02f);
  EXPECT_FALSE(IsEffectAlive(f.manager, h));
  SetDefaultEffectLayers(f.manager);
  EXPECT_TRUE(IsEffectAlive(f.manager, PlayEffect(f.manager, nullptr, 0)));
}

TEST_F(EffectManagerTest, InstanceEndsWithoutContainersOrWithALostAttachment) {
  ASSERT_TRUE(f.ok);
  // Record 1 plays effect 2, whose length is 0. The play itself succeeds; the instance goes in the
  // next frame.
  const EffectHandle empty = PlayEffect(f.manager, nullptr, 1);
  const EffectHandle attached = PlayEffect(f.manager, nullptr, 0);
  CMatrixAttachment gone;  // no matrix: its owner is gone
  ASSERT_NE(AttachEffect(f.manager, attached, 0, &gone), nullptr);
  EXPECT_TRUE(IsEffectAlive(f.manager, empty));
  f.Frame();
  EXPECT_FALSE(IsEffectAlive(f.manager, empty));
  EXPECT_FALSE(IsEffectAlive(f.manager, attached));
}

TEST_F(EffectManagerTest, FadeFactorsAndEnd) {
  ASSERT_TRUE(f.ok);
  const EffectHandle h = PlayEffect(f.manager, nullptr, 0);
  ASSERT_EQ(SetEffectFloat(f.manager, h, 2.0f), 1u);
  EffectInstance* i = Instance(h);
  // A zero step leaves the whole fade, 2 / 2 = 1. After one second it is 1 / 2, and the square is
  // 0.25.
  f.Frame(0.0f);
  EXPECT_FLOAT_EQ(i->fadeLeft / i->fadeTime, 1.0f);
  f.Frame(1.0f);
  const f32 r = i->fadeLeft / i->fadeTime;
  EXPECT_FLOAT_EQ(r * r, 0.25f);
  f.Frame(1.0f);
  EXPECT_TRUE(IsEffectAlive(f.manager, h));  // 0 left is not below 0
  f.Frame(0.001f);
  EXPECT_FALSE(IsEffectAlive(f.manager, h));
}

TEST_F(EffectManagerTest, PrerollRunsInOneWorkerFrameAndLatePlaysWait) {
  ASSERT_TRUE(f.ok);
  const EffectHandle h = PlayEffect(f.manager, nullptr, 0);
  // The preroll is used up before the post, so the elapsed time read there is 0.06 and does not
  // include the frame's own step of 0.5.
  SetEffectInstanceValue(f.manager, h, 0.06f);
  f.Frame(0.5f);
  const auto posts = f.target.Take();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_NEAR(posts[0].elapsed, 0.06f, 1e-5f);  // 0.025 + 0.025 + 0.01 before the post
  EXPECT_EQ(Instance(h)->preroll, 0.0f);
  // Played after the main pass: not advanced in that frame.
  f.manager->WaitForWorkerIdle();
  // Calls the two halves of a frame directly, so that a play can fall between them. The worker
  // must be idle first, because this thread then does the worker's update itself.
  f.controller->MainPass(0.1f, 0.1f);
  const EffectHandle late = PlayEffect(f.manager, nullptr, 0);
  f.controller->Update(0.1f, 0.1f);
  for (const auto& p : f.target.Take()) EXPECT_NE(p.object, Instance(late)->Object());
}

TEST_F(EffectManagerTest, MatrixSourceWinsAndNonFiniteMatrixEnds) {
  ASSERT_TRUE(f.ok);
  const EffectHandle h = PlayEffect(f.manager, nullptr, 0);
  orgl::S_FLOAT_MATRIX44 owner = orgl::kIdentityMatrix, source = orgl::kIdentityMatrix;
  // Different x offsets tell which matrix was used: 5 from the attachment, 9 from the matrix
  // source.
  owner.m[3][0] = 5.0f;
  source.m[3][0] = 9.0f;
  CMatrixAttachment attach;
  attach.SetLinkedObject(&owner);
  AttachEffect(f.manager, h, 0, &attach);
  // The instance keeps the pointer and reads the matrix again in later frames: the NAN written
  // below takes effect without another call. The matrix must therefore live as long as it is set.
  SetEffectMatrixSource(f.manager, h, &source);
  f.Frame();
  EXPECT_EQ(Instance(h)->world.m[3][0], 9.0f);
  source.m[2][1] = NAN;
  f.Frame();
  EXPECT_FALSE(IsEffectAlive(f.manager, h));
}

TEST_F(EffectManagerTest, FreedObjectIsReleasedInTheSeventhDrain) {
  ASSERT_TRUE(f.ok);
  const EffectHandle h = PlayEffect(f.manager, nullptr, 0);
  orgl::CEffectObject* object = Instance(h)->Object();
  // Keeps the object alive so that its count can still be read after the manager lets go. The
  // count is 2 while the release is pending and 1 once the seventh drain has dropped the manager's
  // reference.
  orgl::AddResourceRef(object);  // the test's own
  ReleaseEffect(f.manager, h);
  f.Frame();  // main pass frees; drain 1
  for (u32 d = 2; d <= 6; ++d) f.Frame();
  EXPECT_EQ(orgl::ReadResourceRefCount(object), 2u);
  f.Frame();
  EXPECT_EQ(orgl::ReadResourceRefCount(object), 1u);
  orgl::ReleaseResourceRef(object);
}

TEST_F(EffectManagerTest, RecordsChooseVariantsListsAndGround) {
  ASSERT_TRUE(f.ok);
  u32 t, m;
  GetEffectVariants(157, &t, &m);
  EXPECT_EQ(t, 3u);
  EXPECT_EQ(m, 2u);
  GetEffectVariants(1370, &t, &m);
  EXPECT_EQ(t, 1u);
  EXPECT_EQ(m, 0u);
  EXPECT_EQ(Instance(PlayEffect(f.manager, nullptr, 2))->displayList, 8u);  // info 0x200 with 0x40
  EXPECT_FALSE(IsEffectAlive(f.manager, PlayEffect(f.manager, nullptr, 6)));  // id = count
  EXPECT_FALSE(IsEffectAlive(f.manager, PlayEffect(f.manager, nullptr, -1)));
  const EffectHandle ground = PlayEffect(f.manager, nullptr, 5);  // the last record
  ASSERT_TRUE(IsEffectAlive(f.manager, ground));
  // The height of 50 is replaced by the ground height, while the handle's effect is otherwise
  // placed as usual.
  SetEffectPosition(f.manager, ground, 1.0f, 50.0f, 2.0f);
  f.Frame();
  EXPECT_EQ(Instance(ground)->world.m[3][1], 0.0f);  // no stage: height 0
  f.controller->SetLayerEnabled(1, false);
  EXPECT_FALSE(IsEffectAlive(f.manager, PlayEffectLayer1(f.manager, nullptr, 0)));
  EXPECT_TRUE(IsEffectAlive(f.manager, PlayEffect(f.manager, nullptr, 0)));
}

TEST_F(EffectManagerTest, ParticlesQualityChoosesTheList) {
  ASSERT_TRUE(f.ok);
  // Quality 2 moves the effect to lists 6 and 7, quality 0 keeps it on 0 and 1; the screen flag
  // picks the odd list of each pair. Quality 1 stays on 0 here because the effect lacks the
  // quality flag.
  struct Case {
    u32 quality, screen, list;
  } cases[] = {{2, 0, 6}, {2, 1, 7}, {0, 0, 0}, {0, 1, 1}, {1, 0, 0}};
  for (const Case& c : cases) {
    f.quality.quality = c.quality;
    const EffectHandle h = PlayEffect(f.manager, nullptr, 0);
    EffectInstance* i = Instance(h);
    ASSERT_NE(i, nullptr);
    if (c.screen) i->playFlags |= kEffectPlayScreen;
    // The play already chose a list without the screen flag, so the choice has to be made again
    // after the flag is added.
    ChooseEffectDisplayList(i);
    EXPECT_EQ(i->displayList, c.list) << c.quality << " " << c.screen;
  }
}

class CPlayerAtOrigin final : public IEffectPlayerInputs {
 public:
  // Writes the position even for player 1, so a caller must go by the return value: only player 0
  // exists.
  bool GetPlayerPosition(u32 player, orgl::S_FLOAT_VECTOR4* out) override {
    *out = {0, 0, 0, 1};
    return player == 0;
  }
};

TEST(EffectRateLimiterTest, RefusesTheTwentyFirstAndAgreesAtSixtyFiveOfSeventy) {
  CPlayerAtOrigin player;
  // The global entry points at a local object and must be cleared before the test returns; the
  // last check uses the cleared entry as its case without players.
  g_EffectServices.players = &player;
  EffectRateLimiter l;
  l.Configure(20, 3.2f, 2000.0f);
  for (u32 i = 0; i < 20; ++i) ASSERT_TRUE(l.TryStart());
  EXPECT_FALSE(l.TryStart());
  // One second of the 3.2 s period leaves 2.2 s on each timer, so all 20 are still running and the
  // limiter keeps refusing.
  l.Tick(1.0f);
  EXPECT_FALSE(l.ShouldPlay({0, 0, 0, 1}));
  EffectRateLimiter p;
  p.Configure(70, 0.8f, 2000.0f);
  p.SetActiveForTest(15);
  u32 agreed = 0;
  constexpr u32 kDraws = 70000;
  for (u32 i = 0; i < kDraws; ++i) agreed += p.ShouldPlay({0, 0, 0, 1}) ? 1 : 0;
  // About 65000 of the 70000 draws should agree. The standard deviation of such a rate is near
  // 0.001, so a tolerance of 0.01 leaves ample room for chance.
  EXPECT_NEAR(static_cast<f64>(agreed) / kDraws, 65.0 / 70.0, 0.01);
  EXPECT_FALSE(p.ShouldPlay({3000, 0, 0, 1}));  // too far from the player
  g_EffectServices.players = nullptr;
  EXPECT_FALSE(p.ShouldPlay({0, 0, 0, 1}));  // no players
}

TEST(EffectLookMatrixTest, ZeroDirectionGivesATranslation) {
  orgl::S_FLOAT_MATRIX44 m;
  EXPECT_EQ(MakeLookRotationMatrix(&m, {1, 2, 3, 1}, {0, 0, 0, 0}), 0u);
  EXPECT_EQ(m.m[0][0], 1.0f);
  EXPECT_EQ(m.m[3][0], 1.0f);
  EXPECT_EQ(m.m[3][2], 3.0f);
  EXPECT_EQ(MakeLookRotationMatrix(&m, {1, 2, 3, 1}, {0, 5, 0, 0}), 1u);
  // The direction goes into row 2 at unit length: (0, 5, 0) becomes (0, 1, 0).
  EXPECT_NEAR(m.m[2][1], 1.0f, 1e-6f);
}

// One container with one test effect that records the parameter codes it gets.
std::vector<u8> RecordingEffectFile() {
  talv::fixtures::XfFile file;
  file.containers.resize(1);
  file.containers[0].length = 100.0f;
  talv::fixtures::XfEffect e;
  e.body = orgl::test::TestEffectBody(0);
  file.containers[0].effects.push_back(e);
  return talv::fixtures::WriteEffectDataFile(file);
}

TEST(EffectParamTest, ParametersReachTheEffectsUnderTheirCodes) {
  // Declared before the fixture, so the test loader is in place while the manager loads its
  // effects and goes away only after the manager is destroyed.
  orgl::test::CScopedTestEffectLoader loader;
  std::vector<EffectRecordFixture> records(2);
  records[0].number = 1;  // every parameter -1
  records[1].number = 1;
  // Record parameters have their own codes: 0 arrives as 11 and 2 as 13, while those left at -1
  // are not sent.
  records[1].params[0] = 2.0f;
  records[1].params[2] = 5.0f;
  test::CEffectManagerFixture f({{1, RecordingEffectFile()}}, std::vector<u32>(1400, 0), records);
  ASSERT_TRUE(f.ok);
  // Returns the effect's own list by reference, so clearing the result resets the recording. The
  // cast holds only for files with one test effect in the first container, and the handle must be
  // alive.
  const auto codes = [&](EffectHandle h) -> std::vector<u32>& {
    EffectInstance* i = f.controller->GetValidInstance(h);
    EXPECT_NE(i, nullptr);
    return static_cast<orgl::test::CTestEffect*>(i->Object()->GetContainer(0)->GetEffect(0))->names;
  };
  const EffectHandle quiet = PlayEffect(f.manager, nullptr, 0);
  ASSERT_TRUE(IsEffectAlive(f.manager, quiet));
  EXPECT_TRUE(codes(quiet).empty());
  const EffectHandle loud = PlayEffect(f.manager, nullptr, 1);
  ASSERT_TRUE(IsEffectAlive(f.manager, loud));
  EXPECT_EQ(codes(loud), (std::vector<u32>{11, 13}));

  // Each case gives a parameter, a value and the codes expected. Parameter 6 and the out-of-range
  // 12 send nothing. A value of -1 is dropped for parameter 8 but still sent for parameter 3.
  struct Case {
    u32 n;
    f32 value;
    std::vector<u32> codes;
  } cases[] = {{0, 1.0f, {4}},   {1, 1.0f, {3}},    {2, 1.0f, {5}},   {5, 1.0f, {8}},  {6, 1.0f, {}},
               {7, 1.0f, {10}},  {8, -1.0f, {}},    {8, 0.5f, {11}},  {11, 2.0f, {14}}, {12, 1.0f, {}},
               {3, -1.0f, {6}}};
  for (const Case& c : cases) {
    codes(quiet).clear();
    SetEffectParam(f.manager, quiet, c.n, c.value);
    EXPECT_EQ(codes(quiet), c.codes) << c.n;
  }
  codes(quiet).clear();
  // Emitter scaling arrives under code 3, the same as game parameter 1.
  ScaleEffectEmitters(f.manager, quiet, 2.0f);
  EXPECT_EQ(codes(quiet), (std::vector<u32>{3}));
}

}  // namespace

namespace {

TEST_F(EffectManagerTest, EventScriptFlagAndEventBank) {
  ASSERT_TRUE(f.ok);
  // The flag is the quality flag: with "ParticlesQuality" 1 the effect
  // moves to display list 6, and back without it.
  f.quality.quality = 1;
  const EffectHandle h = PlayEffect(f.manager, nullptr, 0);
  ASSERT_NE(Instance(h), nullptr);
  ASSERT_EQ(Instance(h)->displayList, 0u);
  SetEffectFlag(f.manager, h, 1);
  EXPECT_TRUE(Instance(h)->playFlags & kEffectPlayQuality);
  EXPECT_EQ(Instance(h)->displayList, 6u);
  SetEffectFlag(f.manager, h, 0);
  EXPECT_FALSE(Instance(h)->playFlags & kEffectPlayQuality);
  EXPECT_EQ(Instance(h)->displayList, 0u);
  SetEffectFlag(f.manager, kInvalidEffectHandle, 1);  // nothing

  // Event 10 has no effect files: the bank loads empty.
  EXPECT_TRUE(LoadEventEffectBank(f.manager, 10));
  // An empty bank still counts as loaded and remembers its event, so unloading is needed here too.
  EXPECT_TRUE(f.controller->GetLoader(2)->IsLoaded());
  EXPECT_EQ(f.controller->GetLoader(2)->GetLoadedId(), 10u);
  UnloadEventEffectBank(f.manager);
  EXPECT_FALSE(f.controller->GetLoader(2)->IsLoaded());
  EXPECT_FALSE(LoadEventEffectBank(nullptr, 10));
  UnloadEventEffectBank(nullptr);
  EffectHandle out{};
  EXPECT_EQ(CreateEffect(nullptr, &out, {21, 1}).index, kInvalidEffectHandle.index);
  EXPECT_EQ(out.index, kInvalidEffectHandle.index);
}

}  // namespace
