// Event actors: creation and its refusals, linking, show trees, motion
// timing, the posing walk and release.
#include "game/event/scene/event_actor_table.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "game/battle/model/scene_chara_visual.h"

namespace {

// Stands in for the model side: it makes bare visuals and records what the table asks of it, so
// tests can check calls as well as state.
class FakeActorVisuals final : public IEventActorVisuals {
 public:
  // Model 999 plays the visual that cannot be built.
  CSceneCharaVisual* CreateFromSpec(u32, u32 model, u32, u8) override { return model == 999 ? nullptr : Make(); }
  CSceneCharaVisual* CreateFromChara(u32) override { return Make(); }
  // Only notes the pointer. The visual stays owned by `made`, so tests can still compare addresses
  // after a release.
  void Release(CSceneCharaVisual* visual) override { released.push_back(visual); }
  bool GetBoneMatrix(CSceneCharaVisual* visual, u32 bone, orgl::S_FLOAT_MATRIX44* out) override {
    // Tests for the key, not the mapped value: a visual has bones once a test has entered it in
    // the map.
    if (!boned.count(visual)) return false;
    *out = orgl::kIdentityMatrix;
    out->m[3][0] = static_cast<f32>(bone);  // the bone's position: x = bone number
    return true;
  }
  void SetShown(CSceneCharaVisual* visual, bool shown) override { this->shown[visual] = shown; }
  void Pose(CSceneCharaVisual* visual, const EventActorPose& p) override {
    // Filled by position, so the values must follow the field order of PoseCall.
    poses.push_back({visual, p.motion, p.time, p.world, p.rootFlag, p.partMask, p.clothVector, p.clothReset});
  }

  struct PoseCall {
    CSceneCharaVisual* visual;
    const SMotionHolder* motion;
    f32 time;
    orgl::S_FLOAT_MATRIX44 world;
    u32 rootFlag;
    u32 partMask;
    orgl::S_FLOAT_VECTOR4 clothVector;
    u32 clothReset;
  };
  std::vector<std::unique_ptr<CSceneCharaVisual>> made;
  std::vector<CSceneCharaVisual*> released;
  std::map<CSceneCharaVisual*, bool> boned, shown;
  std::vector<PoseCall> poses;
  CSceneCharaVisual* CreateFromCharaWithOption(u32 modelId) override { return CreateFromChara(modelId); }
  CSceneCharaVisual* CreateFromRecord(const CCharaLookRecord*) override { return nullptr; }
  bool IsReady() override { return true; }

 private:
  CSceneCharaVisual* Make() {
    made.push_back(std::make_unique<CSceneCharaVisual>());
    return made.back().get();
  }
};

// Gives each test a fresh table joined to its own fake, plus the cloth inputs that Pose passes on.
class EventActorTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_table = std::make_unique<CEventActorTable>();
    m_table->Init(&m_visuals);
  }
  // Plays one frame in the order the table needs: commit first, so requests made just before take
  // effect in this posing. The log is cleared, so it holds this frame's calls only. The scene
  // origin lies at x = 10, which tells it apart from a bone position.
  void Pose(f32 step = 1.0f / 30.0f) {
    m_visuals.poses.clear();
    m_table->CommitFlags();
    m_table->UpdateAll(step, {10.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, m_clothVector, m_clothReset);
  }
  // Counts by visual pointer, so the actor must still hold the visual it was posed with.
  u32 PosesOf(u32 actor) const {
    u32 n = 0;
    for (const auto& p : m_visuals.poses) n += p.visual == m_table->GetActor(actor).visual;
    return n;
  }
  FakeActorVisuals m_visuals;
  std::unique_ptr<CEventActorTable> m_table;
  orgl::S_FLOAT_VECTOR4 m_clothVector{0.0f, 0.0f, 0.0f, 1.0f};
  u32 m_clothReset = 0;
};

TEST_F(EventActorTableTest, CreationRefusesEmptySpecsAndFailedVisuals) {
  struct Case {
    u32 kind, model, variant;
    bool made;
  };
  // The first three are refused as empty specs, each through a different field; the fourth passes
  // that check but fails in the fake.
  const Case cases[] = {{6, 10, 0, false}, {1, 1612, 0, false}, {1, 10, 12, false}, {1, 999, 0, false}, {1, 10, 0, true}};
  for (u32 i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The case number is also the slot, so slot 4 alone ends up filled and can serve as the parent
    // below.
    EXPECT_EQ(m_table->CreateActorFromSpec(c.kind, c.model, c.variant, 0, i, -1, -1), c.made) << i;
    EXPECT_EQ(m_table->HasActor(i), c.made) << i;
  }
  EXPECT_EQ(m_table->GetActor(4).basePartMask, 65535u);
  EXPECT_EQ(m_table->GetActor(4).clothState, 1u);
  ASSERT_TRUE(m_table->CreateActorFromChara(7, 5, 4, 3));
  EXPECT_EQ(m_table->GetActor(5).basePartMask, 0xFFFFFFFFu);
  EXPECT_EQ(m_table->GetActor(5).parent, 4);
  EXPECT_EQ(m_table->GetActor(5).linkBone, 3);
  EXPECT_EQ(m_table->GetActor(4).children[0], 5u);
  // kActors is the first index past the table.
  EXPECT_FALSE(m_table->CreateActorFromChara(7, CEventActorTable::kActors, -1, -1));

  CSceneCharaVisual* visual = m_table->GetActor(5).visual;
  m_table->RemoveActor(5);
  EXPECT_FALSE(m_table->HasActor(5));
  EXPECT_EQ(m_table->GetActor(5).parent, -1);
  ASSERT_EQ(m_visuals.released.size(), 1u);
  EXPECT_EQ(m_visuals.released[0], visual);
  m_table->RemoveActor(CEventActorTable::kActors);  // nothing

  // Made again: the old visual is let go of.
  ASSERT_TRUE(m_table->CreateActorFromChara(7, 4, -1, -1));
  ASSERT_EQ(m_visuals.released.size(), 2u);
  // made[0] is slot 4's first visual: the empty specs did not reach the fake and model 999 made
  // nothing.
  EXPECT_EQ(m_visuals.released[1], m_visuals.made[0].get());
}

TEST_F(EventActorTableTest, MotionShowsTheWholeTreeAndDisplayModesHide) {
  SMotionHolder motion;
  for (u32 i = 0; i < 3; ++i) ASSERT_TRUE(m_table->CreateActorFromChara(1, i, -1, -1));
  // Builds the chain 0, 1, 2, so a request on actor 0 has to pass through 1 to reach 2.
  m_table->Link(1, 0, 0, 2);
  m_table->Link(2, 0, 1, 2);
  // The leaf gets its motion before the root does, which shows that starting the root's motion
  // leaves it in place.
  m_table->SetActorMotion(2, 0.0f, &motion);
  m_table->SetActorMotion(0, 0.5f, &motion);
  m_table->CommitFlags();
  for (u32 i = 0; i < 3; ++i) EXPECT_TRUE(m_table->IsVisible(i)) << i;
  EXPECT_EQ(m_table->GetActor(2).motion, &motion);  // the parent's motion dropped nothing below
  EXPECT_EQ(m_table->GetActor(0).motionTime, 0.5f);

  m_table->SetDisplayMode(1, 2);  // hide, keep the motion
  m_table->CommitFlags();
  EXPECT_FALSE(m_table->IsVisible(1));
  EXPECT_FALSE(m_table->IsVisible(2));
  EXPECT_EQ(m_table->GetActor(1).motion, nullptr);  // never had one
  EXPECT_EQ(m_table->GetActor(2).motion, &motion);
  m_table->SetDisplayMode(1, 0);  // hide and drop
  m_table->CommitFlags();
  EXPECT_EQ(m_table->GetActor(2).motion, nullptr);
  // Actor 0 is above actor 1, and requests travel downwards only.
  EXPECT_TRUE(m_table->IsVisible(0));

  // A loop of links ends.
  m_table->Link(0, 0, 2, 1);
  m_table->ShowTree(0, false);
  m_table->CommitFlags();
  EXPECT_TRUE(m_table->IsVisible(2));
}

TEST_F(EventActorTableTest, MotionTimeSnapsToFramesAndHoldsTheLastOne) {
  SMotionHolder motion;
  motion.length = 0.1f;
  ASSERT_TRUE(m_table->CreateActorFromChara(1, 0, -1, -1));
  m_table->SetActorMotion(0, 0.0f, &motion);
  std::vector<f32> times;
  for (u32 n = 0; n < 6; ++n) {
    Pose(0.04f);
    ASSERT_EQ(m_visuals.poses.size(), 1u);
    times.push_back(m_visuals.poses[0].time);
  }
  // The first posing samples 0 because the time advances afterwards. The stored time then goes
  // 0.04, 0.08, and 0.12 cut to the length 0.1, where it stays.
  const std::vector<f32> expected{0.0f, 0.04f, 0.08f, 0.1f, 0.1f, 0.1f};
  for (u32 n = 0; n < 6; ++n) EXPECT_FLOAT_EQ(times[n], expected[n]) << n;
  EXPECT_FLOAT_EQ(m_table->GetActor(0).motionTime, 0.1f);
}

// The frame's cloth vector reaches every posing; its reset word only the
// posings with a motion.
TEST_F(EventActorTableTest, ClothInputsReachThePosingsThatUseThem) {
  SMotionHolder motion;
  motion.length = 1.0f;
  ASSERT_TRUE(m_table->CreateActorFromChara(1, 0, -1, -1));
  ASSERT_TRUE(m_table->CreateActorFromChara(1, 1, -1, -1));
  m_table->SetActorMotion(0, 0.0f, &motion);
  // Actor 1 gets no motion, so it has to be shown this way to become posed at all.
  m_table->ShowTree(1, false);
  m_clothVector = {0.25f, -1.0f, 0.5f, 0.0f};
  m_clothReset = 1;
  Pose();
  ASSERT_EQ(m_visuals.poses.size(), 2u);
  for (const auto& p : m_visuals.poses) {
    const bool moving = p.visual == m_table->GetActor(0).visual;
    EXPECT_EQ(p.motion != nullptr, moving);
    EXPECT_FLOAT_EQ(p.clothVector.x, 0.25f);
    EXPECT_FLOAT_EQ(p.clothVector.y, -1.0f);
    // The posing without a motion keeps the default reset word of 0, although the frame passed 1.
    EXPECT_EQ(p.clothReset, moving ? 1u : 0u);
  }
}

TEST_F(EventActorTableTest, UpdateAllPosesRootsAndDirectChildrenOnly) {
  for (u32 i = 0; i < 6; ++i) ASSERT_TRUE(m_table->CreateActorFromChara(1, i, -1, -1));
  // Only actor 0 has bones; actor 4 stays without, for the fallback case.
  m_visuals.boned[m_table->GetActor(0).visual] = true;
  m_table->Link(1, 0, 0, 7);  // child on bone 7
  // Actor 2 has a parent, so it is no root, and the list of actor 1 is not walked because actor 1
  // is itself a child.
  m_table->Link(2, 0, 1, 2);  // grandchild: never walked
  m_table->Link(3, 0, 0, 5);  // linked twice: recorded and posed once
  m_table->Link(3, 0, 0, 5);
  m_table->Link(5, 0, 4, 1);  // under a parent without bones: placed at the origin
  // Sets the posed flag of all six, so a count of zero below comes from the walk and not from a
  // missing flag.
  for (u32 i = 0; i < 6; ++i) m_table->ShowTree(i, false);
  m_table->SetOffset(1, {0.0f, 1.0f, 0.0f, 0.0f});
  Pose();
  EXPECT_EQ(PosesOf(0), 1u);
  EXPECT_EQ(PosesOf(1), 1u);
  EXPECT_EQ(PosesOf(2), 0u);
  for (const auto& p : m_visuals.poses) {
    if (p.visual == m_table->GetActor(0).visual) {
      EXPECT_EQ(p.rootFlag, 0u);
      EXPECT_FLOAT_EQ(p.world.m[3][0], 10.0f);  // the scene origin
      EXPECT_EQ(p.partMask, 0xFFFFFFFFu);
    }
    if (p.visual == m_table->GetActor(1).visual) {
      EXPECT_EQ(p.rootFlag, 1u);
      // 7 and not 17: the bone's matrix takes the place of the scene origin and is not added to
      // it.
      EXPECT_FLOAT_EQ(p.world.m[3][0], 7.0f);  // on bone 7
      EXPECT_FLOAT_EQ(p.world.m[3][1], 1.0f);  // then the local offset
    }
  }
  EXPECT_EQ(PosesOf(3), 1u);
  EXPECT_EQ(PosesOf(5), 1u);
  for (const auto& p : m_visuals.poses) {
    if (p.visual == m_table->GetActor(5).visual) {
      // The failed bone lookup leaves the flag at 0 and the actor at x = 10, just like a root.
      EXPECT_EQ(p.rootFlag, 0u);
      EXPECT_FLOAT_EQ(p.world.m[3][0], 10.0f);
    }
  }
  // Hidden actors stay posed; SetPosed(0) stops them.
  m_table->SetPosed(0, 0);
  Pose();
  EXPECT_EQ(PosesOf(0), 0u);
  EXPECT_EQ(PosesOf(1), 0u);  // the walk starts at posed roots
}

TEST_F(EventActorTableTest, TimersCountDownWhilePosed) {
  ASSERT_TRUE(m_table->CreateActorFromChara(1, 0, -1, -1));
  // Needed for the countdown: an unposed root is passed over before its timer is touched.
  m_table->ShowTree(0, false);
  m_table->SetTimer(0, 0.05f);
  const f32 frame = 1.0f / 30.0f;
  // 0.05 is well above half of 1/30, which is about 0.0167.
  EXPECT_TRUE(m_table->IsTimerRunning(0, frame));
  Pose(frame);
  EXPECT_FALSE(m_table->IsTimerRunning(0, frame));  // 0.0167 left: not above half a frame
}

TEST_F(EventActorTableTest, ARelinkedChildLeavesItsOldParent) {
  for (u32 i = 0; i < 3; ++i) ASSERT_TRUE(m_table->CreateActorFromChara(1, i, -1, -1));
  // The same child goes first under actor 0, then under actor 1, so the second call has to empty
  // the slot the first one filled.
  m_table->Link(2, 0, 0, 1);
  m_table->Link(2, 0, 1, 1);
  EXPECT_EQ(m_table->GetActor(0).children[0], CEventActor::kNoChild);
  EXPECT_EQ(m_table->GetActor(1).children[0], 2u);
  EXPECT_EQ(m_table->GetActor(2).parent, 1);
}

TEST_F(EventActorTableTest, CommitFlagsBlendsClothOnShowAndKeepsHighlightOff) {
  ASSERT_TRUE(m_table->CreateActorFromChara(1, 0, -1, -1));
  ASSERT_TRUE(m_table->CreateActorFromChara(1, 1, -1, -1));
  CSceneCharaVisual* v = m_table->GetVisual(0);
  m_table->ShowTree(0, false);
  m_table->CommitFlags();
  EXPECT_TRUE(v->stateWord & kSceneVisualClothBlend);
  // Read after a commit without a posing; the first posing would have replaced this time with -1.
  EXPECT_FLOAT_EQ(v->clothBlendTime, 0.2f);
  EXPECT_TRUE(m_table->IsVisible(0));
  EXPECT_TRUE(m_table->IsPosed(0));
  // Shown again while visible: no new blend.
  v->stateWord = 0;
  m_table->ShowTree(0, false);
  m_table->CommitFlags();
  EXPECT_FALSE(v->stateWord & kSceneVisualClothBlend);

  CSceneCharaVisual* w = m_table->GetVisual(1);
  m_table->SetHighlightAllowed(1, true);  // 670 with a value other than 1
  EXPECT_EQ(w->drawWords[0] & kSceneDrawNoHighlight, kSceneDrawNoHighlight);
  EXPECT_EQ(w->drawWords[1] & kSceneDrawNoHighlight, kSceneDrawNoHighlight);
  // The bit is set directly and no show request is waiting, so the commit must strip it for an
  // actor that was not asked to change.
  w->stateWord |= kSceneVisualHighlightPair;
  m_table->CommitFlags();
  EXPECT_EQ(w->stateWord & kSceneVisualHighlightPair, 0u);
  m_table->SetHighlightAllowed(1, false);
  EXPECT_EQ(w->drawWords[0] & kSceneDrawNoHighlight, 0u);
  EXPECT_EQ(m_table->GetActor(1).highlightAllowed, 1u);
}

TEST_F(EventActorTableTest, PartSetsMoveInOnceAtTheNextCommit) {
  SSceneModelInfo info;
  for (u32 n = 0; n < SSceneModelInfo::kSets; ++n) {
    // Each set has its own bit, show-sets from 0x100 upwards and hide-sets from 1, so a result
    // names the set it came from: show-set 2 is 0x400, hide-set 3 is 0x8.
    info.showSets[n] = 0x100u << n;
    info.hideSets[n] = 0x1u << n;
  }
  for (u32 i = 0; i < 3; ++i) {
    ASSERT_TRUE(m_table->CreateActorFromChara(1, i, -1, -1));
    m_table->GetVisual(i)->modelInfo = &info;
  }
  // The two ranges overlap on actor 1, which must receive both, while actor 0 gets only the
  // show-set and actor 2 only the hide-set.
  m_table->LoadPartSets(2, 0, 1, true);
  m_table->LoadPartSets(3, 1, 2, false);
  m_table->LoadPartSets(16, 0, 2, true);  // no such set
  // Loading fills the pending word alone; the live one changes at the commit.
  EXPECT_EQ(m_table->GetActor(0).addedParts, 0u);
  m_table->CommitFlags();
  EXPECT_EQ(m_table->GetActor(0).addedParts, 0x400u);
  EXPECT_EQ(m_table->GetActor(1).addedParts, 0x400u);
  EXPECT_EQ(m_table->GetActor(2).addedParts, 0u);
  EXPECT_EQ(m_table->GetActor(1).removedParts, 0x8u);
  EXPECT_EQ(m_table->GetActor(2).removedParts, 0x8u);
  // Moved in once: a later change to the parts stays.
  m_table->SetPartVariant(0, 0);
  m_table->CommitFlags();
  EXPECT_EQ(m_table->GetActor(0).addedParts, 2u);
  // A range past the table stops at its last actor.
  ASSERT_TRUE(m_table->CreateActorFromChara(1, 511, -1, -1));
  m_table->GetVisual(511)->modelInfo = &info;
  // Slot 510 has no visual and is passed over, while 511, the last actor, gets show-set 0.
  m_table->LoadPartSets(0, 510, 511, true);
  m_table->CommitFlags();
  EXPECT_EQ(m_table->GetActor(511).addedParts, 0x100u);
}

TEST_F(EventActorTableTest, PartVariantsBySideAndCharacter) {
  SSceneModelInfo info;
  struct Case {
    u32 chara, side, added, removed;
  };
  // Characters 11 and 489 are in the reversed list and 3 is not. Character 900 lies in the
  // excluded range 862 to 1216, and side 2 does not exist, so both leave the words at 0.
  const Case cases[] = {{11, 0, 4, 2}, {11, 1, 2, 4}, {489, 0, 4, 2}, {3, 0, 2, 4},
                        {3, 1, 4, 2},  {900, 0, 0, 0}, {3, 2, 0, 0}};
  for (const Case& c : cases) {
    // Making slot 0 again zeroes both part words, so the cases expecting 0 do not see values from
    // the case before.
    ASSERT_TRUE(m_table->CreateActorFromChara(c.chara, 0, -1, -1));
    CSceneCharaVisual* v = m_table->GetVisual(0);
    // The fake ignores the id it is given, so the test sets it on the visual itself.
    v->charaId = c.chara;
    v->modelInfo = &info;
    m_table->SetPartVariant(0, c.side);
    EXPECT_EQ(m_table->GetActor(0).addedParts, c.added) << c.chara << " " << c.side;
    EXPECT_EQ(m_table->GetActor(0).removedParts, c.removed) << c.chara << " " << c.side;
  }
}

TEST_F(EventActorTableTest, SwitchesStoreTheirValuesOnTheVisual) {
  ASSERT_TRUE(m_table->CreateActorFromChara(1, 0, -1, -1));
  CSceneCharaVisual* v = m_table->GetVisual(0);
  m_table->SetMaterialMode(0, 4);
  EXPECT_EQ(v->materialOn, 1u);
  EXPECT_EQ(v->materialVariant, 1u);
  EXPECT_FLOAT_EQ(v->materialLevel, 1.0f);
  // The variant falls from 1 to 0, which shows that the call reached actor 0 and that mode 2 uses
  // variant 0.
  m_table->SetMaterialMode(600, 2);  // past the table: actor 0
  EXPECT_EQ(v->materialVariant, 0u);
  m_table->SetMaterialMode(0, 6);  // ignored
  EXPECT_EQ(v->materialOn, 1u);
  m_table->SetMaterialMode(0, 0);
  EXPECT_EQ(v->materialOn, 0u);
  EXPECT_EQ(v->attachmentMaterialFlags, 0u);

  m_table->SetVisualPreset(0, 1);
  EXPECT_EQ(v->tintColourIndex, 3u);
  m_table->SetVisualPreset(0, 7);
  // Preset 7 is out of range and ignored, so the tint set just before is still on.
  EXPECT_EQ(v->tintOn, 1u);
  m_table->SetVisualPreset(0, 0);
  EXPECT_EQ(v->tintOn, 0u);

  m_table->SetForceDraw(0, true);
  EXPECT_EQ(v->drawWords[1] & kSceneDrawForce, kSceneDrawForce);
  EXPECT_EQ(v->clothPaused, 0u);
  m_table->SetForceDraw(0, false);
  EXPECT_EQ(v->drawWords[0] & kSceneDrawForce, 0u);
  // Turning forced drawing off pauses the cloth, the reverse of the state after turning it on.
  EXPECT_EQ(v->clothPaused, 1u);

  m_table->ScaleActor(0, 2.0f, 3.0f, 0.5f);
  m_table->ScaleActor(0, 2.0f, 1.0f, 1.0f);
  // Two calls multiply: x is 2 times 2, y is 3 times 1 and z is 0.5 times 1. The checks read both
  // scale entries, since each call changes them all.
  EXPECT_FLOAT_EQ(v->scales[0].x, 4.0f);
  EXPECT_FLOAT_EQ(v->scales[1].y, 3.0f);
  EXPECT_FLOAT_EQ(v->scales[1].z, 0.5f);

  m_table->SetActorFlag(0, 1);
  m_table->SetPartEnable(0, 0);
  m_table->SetAttachmentDrawMode(0, 1);
  EXPECT_EQ(v->boneFollowerFlag, 1u);
  EXPECT_EQ(v->partEnable, 0u);
  EXPECT_EQ(v->attachmentDrawMode, 1u);
  EXPECT_EQ(m_table->GetActorSkeleton(0), nullptr);  // no bones
}

TEST_F(EventActorTableTest, ClothStatesFollowSettleBlendAndReset) {
  ASSERT_TRUE(m_table->CreateActorFromChara(1, 0, -1, -1));
  CSceneCharaVisual* v = m_table->GetVisual(0);
  // A new actor is in state 1, the one state from which this call resets the cloth and leaves a
  // settle pending.
  m_table->BeginClothBlend(0, 0.7f);
  EXPECT_EQ(m_table->GetActor(0).clothState, 2u);
  EXPECT_TRUE(v->stateWord & kSceneVisualClothReset);
  EXPECT_FLOAT_EQ(v->clothBlendTime, 0.7f);
  m_table->BeginClothBlend(512, -1.0f);  // past the table: only actor 0's blend request
  EXPECT_FLOAT_EQ(v->clothBlendTime, -1.0f);
  SMotionHolder motion;
  motion.length = 1.0f;
  // The pending settle runs only for an actor with a motion; showing it alone would leave the
  // state at 2.
  m_table->SetActorMotion(0, 0.0f, &motion);
  Pose();
  EXPECT_EQ(m_table->GetActor(0).clothState, 1u);  // the pending settle ran
  m_table->SettleCloth(0, 3.0f, 0.1f);
  EXPECT_EQ(m_table->GetActor(0).clothState, 3u);
  m_table->BeginClothBlend(0, 0.3f);  // not in state 1: only the request
  EXPECT_EQ(m_table->GetActor(0).clothState, 3u);
  // Clears the reset bit left by the earlier calls, so the next check depends on RequestClothReset
  // alone.
  v->stateWord = 0;
  m_table->RequestClothReset(0);
  EXPECT_TRUE(v->stateWord & kSceneVisualClothReset);
  m_table->ResetAllCloth();
  // State 0 replaces even the commanded state 3.
  EXPECT_EQ(m_table->GetActor(0).clothState, 0u);
}

}  // namespace
