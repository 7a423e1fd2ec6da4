// Event actors: creation and its refusals, linking, show trees, motion
// timing, the posing walk and release.
#include "game/event/scene/event_actor_table.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "game/battle/model/scene_chara_visual.h"

namespace {

class FakeActorVisuals final : public IEventActorVisuals {
 public:
  CSceneCharaVisual* CreateFromSpec(u32, u32 model, u32, u8) override { return model == 999 ? nullptr : Make(); }
  CSceneCharaVisual* CreateFromChara(u32) override { return Make(); }
  void Release(CSceneCharaVisual* visual) override { released.push_back(visual); }
  bool GetBoneMatrix(CSceneCharaVisual* visual, u32 bone, orgl::S_FLOAT_MATRIX44* out) override {
    if (!boned.count(visual)) return false;
    *out = orgl::kIdentityMatrix;
    out->m[3][0] = static_cast<f32>(bone);  // the bone's position: x = bone number
    return true;
  }
  void SetShown(CSceneCharaVisual* visual, bool shown) override { this->shown[visual] = shown; }
  void Pose(CSceneCharaVisual* visual, const SMotionHolder* motion, f32 time, f32, const orgl::S_FLOAT_MATRIX44& world,
            u32 rootFlag, u32 partMask) override {
    poses.push_back({visual, motion, time, world, rootFlag, partMask});
  }

  struct PoseCall {
    CSceneCharaVisual* visual;
    const SMotionHolder* motion;
    f32 time;
    orgl::S_FLOAT_MATRIX44 world;
    u32 rootFlag;
    u32 partMask;
  };
  std::vector<std::unique_ptr<CSceneCharaVisual>> made;
  std::vector<CSceneCharaVisual*> released;
  std::map<CSceneCharaVisual*, bool> boned, shown;
  std::vector<PoseCall> poses;

 private:
  CSceneCharaVisual* Make() {
    made.push_back(std::make_unique<CSceneCharaVisual>());
    return made.back().get();
  }
};

class EventActorTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_table = std::make_unique<CEventActorTable>();
    m_table->Init(&m_visuals);
  }
  void Pose(f32 step = 1.0f / 30.0f) {
    m_visuals.poses.clear();
    m_table->CommitFlags();
    m_table->UpdateAll(step, {10.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f});
  }
  u32 PosesOf(u32 actor) const {
    u32 n = 0;
    for (const auto& p : m_visuals.poses) n += p.visual == m_table->GetActor(actor).visual;
    return n;
  }
  FakeActorVisuals m_visuals;
  std::unique_ptr<CEventActorTable> m_table;
};

TEST_F(EventActorTableTest, CreationRefusesEmptySpecsAndFailedVisuals) {
  struct Case {
    u32 kind, model, variant;
    bool made;
  };
  const Case cases[] = {{6, 10, 0, false}, {1, 1612, 0, false}, {1, 10, 12, false}, {1, 999, 0, false}, {1, 10, 0, true}};
  for (u32 i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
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
  EXPECT_EQ(m_visuals.released[1], m_visuals.made[0].get());
}

TEST_F(EventActorTableTest, MotionShowsTheWholeTreeAndDisplayModesHide) {
  SMotionHolder motion;
  for (u32 i = 0; i < 3; ++i) ASSERT_TRUE(m_table->CreateActorFromChara(1, i, -1, -1));
  m_table->Link(1, 0, 0, 2);
  m_table->Link(2, 0, 1, 2);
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
  const std::vector<f32> expected{0.0f, 0.04f, 0.08f, 0.1f, 0.1f, 0.1f};
  for (u32 n = 0; n < 6; ++n) EXPECT_FLOAT_EQ(times[n], expected[n]) << n;
  EXPECT_FLOAT_EQ(m_table->GetActor(0).motionTime, 0.1f);
}

TEST_F(EventActorTableTest, UpdateAllPosesRootsAndDirectChildrenOnly) {
  for (u32 i = 0; i < 6; ++i) ASSERT_TRUE(m_table->CreateActorFromChara(1, i, -1, -1));
  m_visuals.boned[m_table->GetActor(0).visual] = true;
  m_table->Link(1, 0, 0, 7);  // child on bone 7
  m_table->Link(2, 0, 1, 2);  // grandchild: never walked
  m_table->Link(3, 0, 0, 5);  // linked twice: posed twice
  m_table->Link(3, 0, 0, 5);
  m_table->Link(5, 0, 4, 1);  // under a parent without bones: placed at the origin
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
      EXPECT_FLOAT_EQ(p.world.m[3][0], 7.0f);  // on bone 7
      EXPECT_FLOAT_EQ(p.world.m[3][1], 1.0f);  // then the local offset
    }
  }
  EXPECT_EQ(PosesOf(3), 2u);
  EXPECT_EQ(PosesOf(5), 1u);
  for (const auto& p : m_visuals.poses) {
    if (p.visual == m_table->GetActor(5).visual) {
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
  m_table->ShowTree(0, false);
  m_table->SetTimer(0, 0.05f);
  const f32 frame = 1.0f / 30.0f;
  EXPECT_TRUE(m_table->IsTimerRunning(0, frame));
  Pose(frame);
  EXPECT_FALSE(m_table->IsTimerRunning(0, frame));  // 0.0167 left: not above half a frame
}

}  // namespace
