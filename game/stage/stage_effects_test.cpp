/*
 * Tests the id translation and the effect request list against fake managers that record each
 * call. The fakes take effect just by being in scope; no test installs one by hand. A frame is
 * played out as a Request followed by an Update, and an Update without a Request stands for a part
 * that stopped asking. Since nothing ends an effect by itself here, a test sets alive to false
 * when it needs one to have died.
 */
#include "game/stage/stage_effects.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/data/fake_file_source.h"
#include "game/stage/stage_damage_test_support.h"

namespace {

TEST(StageEffectIds, TranslateToRecordsAndSoundIds) {
  struct Case {
    u32 id;
    bool plays;
    u32 record;
  };
  // Both sides of the 1000 boundary are covered, then three ids that are negative when read as
  // signed.
  const Case cases[] = {{0, true, 500},        {999, true, 1499},        {1000, true, 0},
                        {1304, true, 304},     {0xFFFFFFFFu, false, 0},  {0x80000000u, false, 0},
                        {0xFFFFFFFEu, false, 0}};
  ::test::FakeStageEffects effects;
  for (const Case& c : cases) {
    effects.played.clear();
    // Starts with a handle that is not the invalid one, so the check on refused ids shows it was
    // overwritten.
    EffectHandle h{7, 7};
    const orgl::S_FLOAT_VECTOR4 at{1, 2, 3, 1};
    PlayStageEffectAt(&h, c.id, at);
    ASSERT_EQ(effects.played.size(), c.plays ? 1u : 0u) << c.id;
    if (!c.plays) {
      EXPECT_EQ(h.index, kInvalidEffectHandle.index) << c.id;
      continue;
    }
    EXPECT_EQ(effects.played[0].record, c.record) << c.id;
    EXPECT_EQ(effects.played[0].layer, 1u);
    EXPECT_EQ(effects.played[0].transform.m[3][2], 3.0f);
  }

  ::test::FakeStageSounds sounds;
  u32 handle = 0;
  PlayStageSound(kStageSoundNone, &handle);
  PlayStageSound3d(kStageSoundNone, {}, &handle);
  EXPECT_TRUE(sounds.played.empty());
  PlayStageSound(0, &handle);
  PlayStageSound3d(10, {5, 6, 7, 1}, nullptr);
  // Sounds 0 and 10 with the base of 244 added; the two none ids before them left no call.
  EXPECT_EQ(sounds.Ids(), (std::vector<u32>{244, 254}));
  EXPECT_TRUE(sounds.played[1].positioned);
  EXPECT_EQ(handle, 100u);
  EXPECT_EQ(FadeStageSound(nullptr), 1u);
  EXPECT_EQ(FadeStageSound(&handle), 1u);
  // Only the second fade reached the manager, although both answered 1.
  EXPECT_EQ(sounds.fades, (std::vector<u32>{100}));
}

TEST(StageEffectIds, ScaledEffectScalesTheAxesOnly) {
  ::test::FakeStageEffects effects;
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  m.m[3][0] = 40.0f;
  EffectHandle h;
  PlayStageEffectScaled(&h, 135, m, 0.75f);
  ASSERT_EQ(effects.played.size(), 1u);
  // 135 is below 1000, so it plays 135 + 500.
  EXPECT_EQ(effects.played[0].record, 635u);
  EXPECT_EQ(effects.played[0].transform.m[0][0], 0.75f);
  EXPECT_EQ(effects.played[0].transform.m[2][2], 0.75f);
  EXPECT_EQ(effects.played[0].transform.m[3][0], 40.0f);
  EXPECT_EQ(effects.played[0].transform.m[3][3], 1.0f);
}

// The order of the members matters: the list is made from the heap, so the heap comes first. The
// destructor body gives the list back while the heap still exists.
struct RequestFixture {
  CTestHeap heap;
  ::test::FakeStageEffects effects;
  CStageEffectRequests* list = CStageEffectRequests::Create(128, &heap);
  orgl::S_FLOAT_MATRIX44 matrix = orgl::kIdentityMatrix;
  ~RequestFixture() { CStageEffectRequests::Destroy(list); }
};

TEST(StageEffectRequests, APartAskingEveryFrameKeepsOneInstanceAndIsStoppedWhenItStops) {
  RequestFixture f;
  ASSERT_NE(f.list, nullptr);
  StageEffectRequest* slot = nullptr;
  for (int frame = 0; frame < 4; ++frame) {
    // Asked anew in each round, because Update clears the touched mark. The effect is still alive
    // from the first round, so it is not started again.
    ASSERT_NE(f.list->Request(&slot, &f.matrix, 3, 0), nullptr);
    f.list->Update();
  }
  ASSERT_EQ(f.effects.played.size(), 1u);
  EXPECT_EQ(f.effects.played[0].record, 503u);
  EXPECT_FALSE(f.effects.played[0].notified);
  ASSERT_NE(slot, nullptr);

  // The untouched entry has its effect notified, goes back to the free list and clears the
  // requester's slot.
  f.list->Update();  // not asked this frame
  EXPECT_TRUE(f.effects.played[0].notified);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(f.list->GetLiveCount(), 0u);
}

TEST(StageEffectRequests, AChangedIdStopsTheOldAndStartsTheNewOnceItHasDied) {
  RequestFixture f;
  StageEffectRequest* slot = nullptr;
  f.list->Request(&slot, &f.matrix, 3, 0);
  f.list->Update();
  f.list->Request(&slot, &f.matrix, 4, 0);
  f.list->Update();
  EXPECT_TRUE(f.effects.played[0].notified);
  EXPECT_EQ(f.effects.played.size(), 1u);  // the old one still fades
  f.list->Request(&slot, &f.matrix, 4, 0);
  f.list->Update();
  EXPECT_EQ(f.effects.played.size(), 1u);
  // While the old effect lived, the new id was only remembered; its death lets the next update
  // start record 504.
  f.effects.played[0].alive = false;
  f.list->Request(&slot, &f.matrix, 4, 0);
  f.list->Update();
  ASSERT_EQ(f.effects.played.size(), 2u);
  EXPECT_EQ(f.effects.played[1].record, 504u);
}

TEST(StageEffectRequests, PriorityKeepsTheLowerValueUntilTheUpdate) {
  RequestFixture f;
  StageEffectRequest* slot = nullptr;
  orgl::S_FLOAT_MATRIX44 other = orgl::kIdentityMatrix;
  StageEffectRequest* e = f.list->Request(&slot, &f.matrix, 3, 1);
  f.list->Request(&slot, &other, 9, 5);  // 1 is not above 5: taken
  EXPECT_EQ(e->requestedId, 9u);
  f.list->Request(&slot, &f.matrix, 7, 2);  // 5 is above 2: kept
  EXPECT_EQ(e->requestedId, 9u);
  EXPECT_EQ(e->matrix, &other);
  // Afterwards the priority is 255, so the next request is taken whatever its own priority is.
  f.list->Update();
  EXPECT_EQ(e->priority, 255);
}

TEST(StageEffectRequests, The129thRequestIsRefusedAndResetFreesEverything) {
  RequestFixture f;
  // Sized in full beforehand, because the entries keep the addresses of these slots and a growing
  // vector would move them.
  std::vector<StageEffectRequest*> slots(129, nullptr);
  for (u32 i = 0; i < 128; ++i) ASSERT_NE(f.list->Request(&slots[i], &f.matrix, i, 0), nullptr) << i;
  // The pool of 128 is used up, so the answer is null and the slot stays as it was.
  EXPECT_EQ(f.list->Request(&slots[128], &f.matrix, 1, 0), nullptr);
  EXPECT_EQ(slots[128], nullptr);
  f.list->Reset();
  EXPECT_EQ(f.list->GetLiveCount(), 0u);
  StageEffectRequest* slot = nullptr;
  EXPECT_NE(f.list->Request(&slot, &f.matrix, 1, 0), nullptr);
}

TEST(StageEffectRequests, WithoutAMatrixReleaseStopsGracefullyAndOtherwiseReleasesAtOnce) {
  RequestFixture f;
  StageEffectRequest* a = nullptr;
  StageEffectRequest* b = nullptr;
  f.list->Request(&a, &f.matrix, 1, 0);
  f.list->Request(&b, &f.matrix, 2, 0);
  f.list->Update();
  ASSERT_EQ(f.effects.played.size(), 2u);
  // The requesters drop their matrices; a releases, b does not.
  a->matrix = nullptr;
  b->matrix = nullptr;
  // Release acts only on an entry whose matrix is already null, so the matrices are dropped first.
  // Entry a then asks for no effect and is notified, while b still names effect 2 and is released.
  f.list->Release(&a);
  f.list->Update();
  // The list runs newest first: b's effect started first.
  ASSERT_EQ(f.effects.played[1].record, 501u);
  EXPECT_TRUE(f.effects.played[1].notified);
  EXPECT_FALSE(f.effects.played[1].released);
  EXPECT_TRUE(f.effects.played[0].released);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
}

// A request whose effect never starts tries again while it is asked for,
// and leaves once it is not (it is not started again for nobody).
TEST(StageEffectRequests, AnUnaskedEntryWhoseEffectDiedLeavesWithoutRestarting) {
  RequestFixture f;
  StageEffectRequest* slot = nullptr;
  // The first update starts nothing and leaves a dead handle, but the entry stays in the list
  // because it was asked for. The second request and update try again and succeed.
  f.effects.failStarts = true;
  f.list->Request(&slot, &f.matrix, 1, 0);
  f.list->Update();
  f.list->Request(&slot, &f.matrix, 1, 0);
  f.effects.failStarts = false;
  f.list->Update();
  ASSERT_EQ(f.effects.played.size(), 1u);
  f.effects.played[0].alive = false;
  // Nobody asked since the last update, so the entry is retired before the code that would restart
  // a dead effect.
  f.list->Update();
  EXPECT_EQ(f.effects.played.size(), 1u);
  EXPECT_EQ(slot, nullptr);
}

// No fake is in scope, so the getter gives null. The entry still survives its update, with the
// invalid handle, and the slot can be read afterwards.
TEST(StageEffectRequests, NothingPlaysWithoutAnEffectManager) {
  CTestHeap heap;
  CStageEffectRequests* list = CStageEffectRequests::Create(4, &heap);
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  StageEffectRequest* slot = nullptr;
  list->Request(&slot, &m, 1, 0);
  list->Update();
  EXPECT_EQ(slot->handle.index, kInvalidEffectHandle.index);
  CStageEffectRequests::Destroy(list);
  EXPECT_EQ(CStageEffectRequests::Create(4, nullptr), nullptr);
}

}  // namespace
