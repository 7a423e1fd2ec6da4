// The actors' model side over real character models: a fixture model with a
// two-bone skeleton, the model pools, and an event that makes one actor and
// plays a motion on it.
#include "game/event/scene/event_sound_table.h"
#include "game/event/scene/event_actor_visuals.h"

#include <gtest/gtest.h>

#include <memory>
#include <cstring>
#include <vector>

#include "engine/core/stream.h"
#include "engine/gfx/gfx_test_support.h"
#include "engine/scene/model_data.h"
#include "game/battle/model/chara_model.h"
#include "game/battle/model/model_pools.h"
#include "game/battle/model/scene_chara_visual.h"
#include "game/data/fake_file_source.h"
#include "game/event/scene/event_scene.h"
#include "game/event/scene/scene_chara_id.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/event_script.h"
#include "tools/fixtures/model_file.h"
#include "tools/fixtures/motion_file.h"

namespace {

using talv::fixtures::EventCmd;
using talv::fixtures::EventEnd;
using talv::fixtures::EventStamp;

// A posing without a motion.
EventActorPose BindPose(const orgl::S_FLOAT_MATRIX44& world, u32 partMask) {
  EventActorPose pose;
  pose.world = world;
  pose.partMask = partMask;
  return pose;
}

class VisualsUiFrame : public IUiFrame {
 public:
  u32 GetResolutionWidth() override { return 1920; }
  u32 GetRenderHeight() override { return 1080; }
  u32 GetFrameMode() override { return 2; }
  void BindShared2DPixelShader(u32) override {}
  orgl::CDX11HLPixelShader* GetShared2DPixelShader(u32) override { return nullptr; }
  void SetFrameSkipCountdown(u32) override {}
  bool IsQuitting() override { return false; }
  void FlushGraphics() override {}
  u32 GetFlowStateId() override { return 34; }
};

class OneModelSource final : public IEventModelSource {
 public:
  orgl::CModelData* FindModel(u32 id) override { return id == 40 ? data : nullptr; }
  const SSceneModelInfo* FindModelInfo(u32) override { return &info; }
  orgl::CModelData* data = nullptr;
  SSceneModelInfo info;
};

// Character 40 is a person with bone followers.
class FollowerCharaTables final : public ISceneCharaTables {
 public:
  i32 FindModelRecord(u32) override { return -1; }
  u8 GetModelRecordKind(u32) override { return 0; }
  i32 FindVisual(u32) override { return -1; }
  i32 FindPerson(u32) override { return -1; }
  i32 FindSpecial(u32) override { return -1; }
  u8 GetFollowerKind(u32 k) override { return k == 40 ? 1 : 2; }
  u16 GetOfficerPerson(u32) override { return 65535; }
  i8 GetRosterVariant(u32) override { return 0; }
  u32 GetPlayerPerson(u32) override { return 0; }
  u16 GetCurrentModel(u32) override { return 0; }
  u16 GetDefaultModel(u32) override { return 0; }
  bool IsModelSwitchSet() override { return false; }
  u32 CollectGroupEntries(u32, const ModelEntry*[kMaxGroupEntries]) override { return 0; }
  bool GetEquipItem(u32, u32, u32*) override { return false; }
  bool GetItemElement(u32, u32*) override { return false; }
};

class EventActorVisualsTest : public talv::testing::GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    if (HasFatalFailure()) return;
    const std::vector<u8> bytes = talv::fixtures::WriteModelFile(talv::fixtures::McRoleSkeletonModel());
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    m_source.data = orgl::CModelData::Load(&stream, device, &m_env.mainHeap);
    ASSERT_NE(m_source.data, nullptr);
    SModelPoolSizes sizes;
    sizes.models = 8;
    sizes.modelSets = 4;
    sizes.poseBuffers[0] = 4;
    sizes.poseBuffers[1] = sizes.poseBuffers[2] = 1;
    ASSERT_TRUE(m_pools.Init(&m_env.mainHeap, sizes));
    const std::vector<u8> motion = talv::fixtures::WriteA2g(talv::fixtures::A2gTwoBoneMotion());
    orgl::CByteArrayInputStream motionStream;
    motionStream.Open(motion.data(), 0, motion.size());
    m_motion.motion = orgl::CMotionData2::LoadFromStream(&motionStream, &m_env.mainHeap);
    ASSERT_NE(m_motion.motion, nullptr);
    m_motion.length = 10.0f / 30.0f;
    m_savedFrame = g_UiServices.frame;
    g_UiServices.frame = &m_frame;
    g_ScreenFade = CScreenFade{};
  }
  void ReleaseObjects() override {
    CEventScene::Destroy();
    m_pools.Term();
    if (m_motion.motion) orgl::ReleaseOwnedResource(m_motion.motion);
    if (m_source.data) orgl::ReleaseResourceRef(m_source.data);
    m_source.data = nullptr;
    g_UiServices.frame = m_savedFrame;
    g_ScreenFade = CScreenFade{};
    EventSceneActiveFlag = 0;
  }

  CGameDataTestEnvironment m_env;
  OneModelSource m_source;
  CModelPoolSet m_pools;
  SMotionHolder m_motion;
  VisualsUiFrame m_frame;
  IUiFrame* m_savedFrame = nullptr;
};

TEST_F(EventActorVisualsTest, BuildsTheBodyModelAndGivesEverythingBack) {
  CEventActorVisuals visuals(&m_env.mainHeap, &m_pools, &m_source);
  EXPECT_EQ(visuals.CreateFromChara(41), nullptr);  // not loaded
  CSceneCharaVisual* v = visuals.CreateFromSpec(1, 40, 2, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->modelIdentity[2], 2u);
  EXPECT_EQ(v->modelInfo, &m_source.info);
  EXPECT_EQ(v->RoleBone(talv::fixtures::kMcRoleHead), 0u);
  EXPECT_EQ(v->RoleBone(talv::fixtures::kMcRoleEyeB), 1u);
  EXPECT_EQ(m_pools.GetActiveModelCount(), 1u);
  orgl::S_FLOAT_MATRIX44 m;
  EXPECT_FALSE(visuals.GetBoneMatrix(v, 2, &m));
  visuals.Pose(v, BindPose(orgl::kIdentityMatrix, 0xFFFF));
  ASSERT_TRUE(visuals.GetBoneMatrix(v, 1, &m));
  EXPECT_FLOAT_EQ(m.m[3][1], 1.0f);  // one unit above the root in the bind pose
  visuals.SetShown(v, true);
  EXPECT_EQ(v->stateWord & kSceneVisualHighlightPair, kSceneVisualHighlightPair);
  EXPECT_TRUE(v->modelSet->flags & kModelSetDrawn);
  visuals.Release(v);
  EXPECT_EQ(m_pools.GetActiveModelCount(), 0u);
  EXPECT_EQ(m_pools.GetActiveModelSetCount(), 0u);
  EXPECT_EQ(m_pools.GetActivePoseBufferCount(0), 0u);
}

TEST_F(EventActorVisualsTest, WithoutModelPoolsTheEventGoesOnWithoutActors) {
  ASSERT_EQ(g_pModelPoolSet, nullptr);
  talv::fixtures::EventBlockSpec spec;
  spec.commands = {EventStamp(0), EventCmd(30, {500, 3, 65535}), EventCmd(20, {100, 0, 0, 0}), EventStamp(300),
                   EventEnd()};
  m_env.source.Set(7, talv::fixtures::WriteEventFile({talv::fixtures::WriteEventScriptBlock(spec)}));
  ASSERT_TRUE(CEventScene::Create(&m_env.mainHeap, GetGameMusicPlayer()));
  CEventScene* scene = CEventScene::Get();  // the game's visuals, over no pools
  scene->SetCharaResolver([](u16 id, u16, u32) {
    EventResolvedChara out;
    out.kind = EventResolvedChara::kCharacter;
    out.id = id;
    out.spec = {1, 40, 0, 0};
    return out;
  });
  scene->Setup(7, 0, 0, 0, 1, 0);
  scene->PreloadRequest();
  ASSERT_TRUE(scene->Start(7));
  ASSERT_TRUE(scene->BeginLoad());
  ASSERT_TRUE(scene->Prepare());
  EXPECT_FALSE(scene->GetActors().HasActor(3));
  EXPECT_EQ(scene->GetOrigin().x, 100.0f);  // the start pass went on past the character
}

TEST_F(EventActorVisualsTest, AnEventPosesItsActorWithTheMotionEachFrame) {
  talv::fixtures::EventBlockSpec spec;
  spec.commands = {EventStamp(0), EventCmd(30, {500, 3, 65535}), EventCmd(720, {3, 1}), EventStamp(300), EventEnd()};
  m_env.source.Set(7, talv::fixtures::WriteEventFile({talv::fixtures::WriteEventScriptBlock(spec)}));
  ASSERT_TRUE(CEventScene::Create(&m_env.mainHeap, GetGameMusicPlayer()));
  CEventScene* scene = CEventScene::Get();
  CEventActorVisuals visuals(&m_env.mainHeap, &m_pools, &m_source);
  scene->SetActorVisuals(&visuals);
  scene->SetCharaResolver([](u16 id, u16, u32) {
    EventResolvedChara out;
    out.kind = EventResolvedChara::kCharacter;
    out.id = id;
    out.spec = {1, 40, 0, 0};
    return out;
  });
  scene->Setup(7, 0, 0, 0, 1, 0);
  scene->PreloadRequest();
  ASSERT_TRUE(scene->Start(7));
  ASSERT_TRUE(scene->BeginLoad());
  ASSERT_TRUE(scene->Prepare());
  ASSERT_TRUE(scene->GetActors().HasActor(3));
  // Effects hang only on bones the skeleton has.
  EXPECT_TRUE(scene->GetActors().HasBone(3, 1));
  EXPECT_FALSE(scene->GetActors().HasBone(3, 2));
  EXPECT_NE(scene->GetActors().GetActorSkeleton(3), nullptr);
  scene->GetActors().SetActorMotion(3, 0.0f, &m_motion);
  std::vector<f32> xs;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(scene->Run(1.0f / 30.0f));
    orgl::S_FLOAT_VECTOR4 bone;
    ASSERT_TRUE(scene->GetActorBonePosition(3, 1, &bone));
    xs.push_back(bone.x);
  }
  for (int i = 1; i < 4; ++i) EXPECT_GT(xs[i], xs[i - 1]) << i;  // the motion moves bone 1 every frame
  EXPECT_NEAR(xs[1] - xs[0], 0.3f, 1e-3f);  // 3 units over 10 frames
  scene->Stop();
  EXPECT_EQ(m_pools.GetActiveModelCount(), 0u);
}

TEST_F(EventActorVisualsTest, BoneFollowersLagBehindAMoveAndSettleOnRequest) {
  FollowerCharaTables tables;
  g_pSceneCharaTables = &tables;
  CEventActorVisuals visuals(&m_env.mainHeap, &m_pools, &m_source);
  CSceneCharaVisual* v = visuals.CreateFromChara(40);  // a person with followers
  g_pSceneCharaTables = nullptr;
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->HoldsBoneFollowers());
  EXPECT_EQ(v->hasBoneFollowers, 1u);
  CSceneCharaVisual* plain = visuals.CreateFromSpec(1, 40, 0, 0);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->HoldsBoneFollowers());

  // Posed at the origin, then moved 10 along x: bone 1 (roles 59 and 60)
  // trails the move while the flag is set.
  orgl::S_FLOAT_MATRIX44 moved = orgl::kIdentityMatrix;
  moved.m[3][0] = 10.0f;
  const auto boneX = [&](const orgl::S_FLOAT_MATRIX44& world) {
    visuals.Pose(v, BindPose(world, 0xFFFF));
    orgl::S_FLOAT_MATRIX44 m;
    EXPECT_TRUE(visuals.GetBoneMatrix(v, 1, &m));
    return m.m[3][0];
  };
  EXPECT_FLOAT_EQ(boneX(orgl::kIdentityMatrix), 0.0f);
  EXPECT_FLOAT_EQ(boneX(moved), 10.0f) << "the flag is off";
  v->boneFollowerFlag = 1;
  (void)boneX(orgl::kIdentityMatrix);
  const f32 lagging = boneX(moved);
  EXPECT_LT(lagging, 10.0f);
  EXPECT_GT(lagging, 0.0f);
  // A settle of 60 sub-steps brings it much closer on the next posing.
  (void)boneX(orgl::kIdentityMatrix);
  (void)boneX(orgl::kIdentityMatrix);
  v->SetFollowerSettle(1.0f / 60.0f, 60);
  EXPECT_EQ(v->springStepCount, 60u);
  EXPECT_GT(boneX(moved), lagging);
  EXPECT_EQ(v->springStepCount, 0u) << "a settle is used once";

  // The table asks an actor's followers to settle when a motion starts.
  CEventActorTable table;
  table.Init(&visuals);
  ASSERT_TRUE(table.CreateActorFromSpec(1, 40, 0, 0, 3, -1, -1));
  CSceneCharaVisual* actor = table.GetVisual(3);
  ASSERT_TRUE(actor->AttachBoneFollowers(&m_env.mainHeap));
  table.SetActorMotion(3, 0.0f, &m_motion);
  EXPECT_EQ(actor->springStepCount, 60u);
  EXPECT_FLOAT_EQ(actor->springStepSeconds, 1.0f / 60.0f);
  table.RemoveActor(3);
  plain->SetFollowerSettle(1.0f / 60.0f, 60);
  EXPECT_EQ(plain->springStepCount, 0u) << "no followers, no settle";
  visuals.Release(plain);
  visuals.Release(v);
  EXPECT_EQ(m_pools.GetActiveModelCount(), 0u);
}

TEST_F(EventActorVisualsTest, TintAndMaterialFadesStepWithEachPosing) {
  CEventActorVisuals visuals(&m_env.mainHeap, &m_pools, &m_source);
  CSceneCharaVisual* v = visuals.CreateFromSpec(1, 40, 0, 0);
  ASSERT_NE(v, nullptr);
  CGameCharaModel& body = *v->modelSet->parts[0];
  const auto pose = [&](f32 step) {
    v->frameStep = step;
    visuals.Pose(v, BindPose(orgl::kIdentityMatrix, 0xFFFF));
  };
  v->SetTintFade(3, 0.0f);  // at once
  pose(1.0f / 30.0f);
  EXPECT_EQ(body.tintIndex, 3u);
  EXPECT_FLOAT_EQ(body.tintScale, 1.0f);
  v->ClearTintFade(false);  // out over 0.5 s
  pose(0.25f);
  EXPECT_EQ(body.tintIndex, 3u);
  EXPECT_FLOAT_EQ(body.tintScale, 0.5f);
  pose(0.25f);
  EXPECT_EQ(body.tintIndex, 0u);
  EXPECT_FLOAT_EQ(body.tintScale, 1.0f);
  v->SetTintFade(3, 0.0f);
  v->ClearTintFade(true);  // off without a posing
  EXPECT_EQ(body.tintIndex, 0u);

  v->SetMaterialFade(1, 1.0f, 0.5f);
  pose(0.25f);
  EXPECT_EQ(body.rmIndex, 2u);  // variant 1
  EXPECT_FLOAT_EQ(v->materialShown, 0.5f);
  pose(0.5f);
  EXPECT_FLOAT_EQ(v->materialShown, 1.0f);
  v->RestoreMaterial();
  EXPECT_EQ(body.rmIndex, 0u);
  // Settled fades leave what others set on the models alone.
  body.rmIndex = 5;
  body.tintIndex = 6;
  pose(0.25f);
  EXPECT_EQ(body.rmIndex, 5u);
  EXPECT_EQ(body.tintIndex, 6u);
  visuals.Release(v);
}

void LiftBoneOne(PoseJoint* records, u32 count, void* work, u32 workBytes, void* data) {
  ASSERT_NE(work, nullptr);
  ASSERT_EQ(workBytes, kScenePoseHookWorkBytes);
  f32 lift = 0.0f;
  std::memcpy(&lift, data, 4);
  if (count > 1) records[1].position[1] += lift;
  std::memset(data, 0, 4);  // the hook's copy only
}

TEST_F(EventActorVisualsTest, PoseHookMasksByDetailLevelAndPausedAttachmentCloth) {
  CEventActorVisuals visuals(&m_env.mainHeap, &m_pools, &m_source);
  CSceneCharaVisual* v = visuals.CreateFromSpec(1, 40, 0, 0);
  ASSERT_NE(v, nullptr);
  const auto boneY = [&](u32 mask) {
    visuals.Pose(v, BindPose(orgl::kIdentityMatrix, mask));
    orgl::S_FLOAT_MATRIX44 m;
    EXPECT_TRUE(visuals.GetBoneMatrix(v, 1, &m));
    return m.m[3][1];
  };
  const f32 lift = 4.0f;
  v->SetPoseHook(&LiftBoneOne, &lift, sizeof lift);
  EXPECT_FLOAT_EQ(boneY(0xFFFF), 1.0f) << "the switch is off";
  SetScenePoseHookEnabled(true);
  EXPECT_FLOAT_EQ(boneY(0xFFFF), 5.0f);
  EXPECT_FLOAT_EQ(boneY(0xFFFF), 5.0f) << "the visual's data is kept";
  SetScenePoseHookEnabled(false);

  // An attachment in slot 1 keeps its bit only with more detail levels than
  // the visual's level; a missing slot 2 never has it.
  CCharaModelSet& set = *v->modelSet;
  CGameCharaModel* attachment = m_pools.AcquireModel(m_source.data, nullptr, nullptr);
  ASSERT_NE(attachment, nullptr);
  set.parts[1] = attachment;
  set.partCount = 2;
  const u32 levels = GetPrimaryLevelCount(m_source.data);
  ASSERT_GT(levels, 0u);
  (void)boneY(0x7);
  EXPECT_EQ(v->requestedMasks[v->drawBuffer & 1], 0x7u);
  EXPECT_EQ(v->partMasks[v->drawBuffer & 1], 0x3u);
  EXPECT_EQ(set.blocks[set.CurrentHalf()].partMask, 0x3u);
  v->detailLevel = levels;
  (void)boneY(0x7);
  EXPECT_EQ(v->partMasks[v->drawBuffer & 1], 0x1u);

  // Force draw off pauses the attachments' cloth; on lets it run again.
  CEventActorTable table;
  table.Init(&visuals);
  ASSERT_TRUE(table.CreateActorFromSpec(1, 40, 0, 0, 2, -1, -1));
  table.SetForceDraw(2, false);
  EXPECT_EQ(table.GetVisual(2)->clothPaused, 1u);
  table.SetForceDraw(2, true);
  EXPECT_EQ(table.GetVisual(2)->clothPaused, 0u);
  table.RemoveActor(2);

  set.parts[1] = nullptr;
  set.partCount = 1;
  m_pools.ReleaseModel(&attachment);
  visuals.Release(v);
}

}  // namespace
