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
#include "game/battle/battle_services.h"
#include "game/battle/model/chara_model.h"
#include "game/data/item_data.h"
#include "game/data/roster_data.h"
#include "game/battle/model/model_pools.h"
#include "game/battle/model/scene_chara_visual.h"
#include "game/data/fake_file_source.h"
#include "game/data/resources/resource_lookups.h"
#include "game/event/scene/event_model_cache.h"
#include "game/event/scene/event_scene.h"
#include "game/event/scene/scene_chara_id.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/event_script.h"
#include "tools/fixtures/model_file.h"
#include "tools/fixtures/motion_file.h"
#include "tools/fixtures/resource_packs.h"
#include "tools/testing/failing_allocator.h"

namespace {

using talv::fixtures::EventCmd;
using talv::fixtures::EventEnd;
using talv::fixtures::EventStamp;

// A posing without a motion.
EventActorPose BindPose(const orgl::S_FLOAT_MATRIX44& world, u32 partMask) {
  // Only the world and the part mask are set. With no motion, Pose skips its blend branch, and the
  // fields left alone keep the defaults of EventActorPose.
  EventActorPose pose;
  pose.world = world;
  pose.partMask = partMask;
  return pose;
}

// Fixed answers for the frame service the UI code reads through g_UiServices.frame. SetUp installs
// it and ReleaseObjects puts the saved one back, so it must outlive the scene.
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

// The loaded models the battle's model resources offer: character 40 with
// an attachment part, the unit part 18 of model-info id 900, their textures,
// and the body models of the custom records.
class VisualsModelResources final : public ICharaModelResources {
 public:
  bool GetModelEntry(u32 id, SCharaModelEntry* out) override {
    // Two parts make a body plus one attachment. SetUp points both entries at the same loaded
    // model, so the tests tell them apart by slot, not by data.
    if (id == 40) {
      *out = {characterParts, 2, nullptr, 0};
      return true;
    }
    // A record whose byte 0 is 3 asks for body model 832 + 3 = 835. Byte 3 + 1 asks for 836, which
    // falls through to the refusal below.
    if (id == 832 + kRecordBody) {
      *out = {characterParts, 1, nullptr, 0};
      return true;
    }
    // False stands for a model that is not loaded; the creation then fails and Make gives the
    // half-made visual back.
    return false;
  }
  // Body model 835 gets null here, and the record test still expects a visual, so textures are no
  // condition for building one.
  orgl::CResource* GetModelTextures(u32 id) override { return id == 40 ? &textures : nullptr; }
  orgl::CModelData* GetPartModel(u32 id) override { return id == 18 ? characterParts[0] : nullptr; }
  // The 7 is the texture base VisualsModelInfo writes into part record 0; the two numbers have to
  // change together.
  orgl::CResource* GetPartTextures(u32 id) override { return id == 16 + 7 ? &textures : nullptr; }
  orgl::CResource* GetRigSet(u32) override { return nullptr; }

  static constexpr u8 kRecordBody = 3;
  // A member, not a heap object. The reference taken in the constructor keeps the count above zero
  // while models add and drop theirs, and the empty Destroy keeps a release from freeing member
  // storage.
  struct CHeld : orgl::CResource {
    CHeld() { orgl::AddResourceRef(this); }
    void Destroy() override {}
  } textures;
  // Borrowed pointers: the fixture owns the single reference behind both and drops it after the
  // pools are gone.
  orgl::CModelData* characterParts[2] = {};
};

// The model-info table: id 900 names an entry whose one part is part record
// 0 (part model 18, textures 16 + 7).
std::vector<u8> VisualsModelInfo() {
  // Starts as all zeros at the table's minimum size, so what is not written below reads as zero.
  std::vector<u8> info(g_ModelInfoTable.GetMinSize(0), 0);
  const u16 key = 1500, none = S_MODEL_ENTRY::kNoPart, part = 0, textureBase = 7;
  // The id is joined to its entry by a key: the cell at 4 * 900 = 3600 past kIdKeyOffset holds
  // 1500, and the entry starts with the same 1500.
  std::memcpy(info.data() + CModelInfoTable::kIdKeyOffset + 4 * 900, &key, sizeof key);
  u8* entry = info.data() + CModelInfoTable::kEntryOffset;
  std::memcpy(entry, &key, sizeof key);
  // Each slot has to be written. A slot left at zero would name part record 0, and the unit would
  // get that part in every slot instead of once.
  for (u32 slot = 0; slot < S_MODEL_ENTRY::kPartSlots; ++slot)
    std::memcpy(entry + 6 + 2 * slot, slot == 0 ? &part : &none, 2);
  // Part record 0 lies at the start of the table, with its texture base at offset 2. Base 7 leads
  // to texture id 16 + 7 = 23.
  std::memcpy(info.data() + 2, &textureBase, sizeof textureBase);
  return info;
}

// Character 40 is a person with bone followers.
class FollowerCharaTables final : public ISceneCharaTables {
 public:
  // Constant answers throughout, except for GetFollowerKind, which alone looks at its argument. A
  // follower seen in a test therefore comes from that one answer.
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

// Runs the visuals against real pools and one real model. The globals they read (pool set, model
// resources, UI frame, screen fade) are replaced in SetUp and put back in ReleaseObjects, so each
// test starts from the same state.
class EventActorVisualsTest : public talv::testing::GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    // A fatal failure in the base SetUp only returns from that call. Without this check the model
    // would be loaded with no usable device.
    if (HasFatalFailure()) return;
    const std::vector<u8> bytes = talv::fixtures::WriteModelFile(talv::fixtures::McRoleSkeletonModel());
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    m_data = orgl::CModelData::Load(&stream, device, &m_env.mainHeap);
    ASSERT_NE(m_data, nullptr);
    m_resources.characterParts[0] = m_resources.characterParts[1] = m_data;
    // The file has to be in the source before Load below asks for the table.
    m_env.source.Set(7498, VisualsModelInfo());
    ASSERT_TRUE(g_ModelInfoTable.Load());
    // Sized for the fullest tests, which hold three visuals at once: three actors of character 40
    // take 3 model sets and 3 * 2 = 6 models, within the 4 and 16 given here.
    SModelPoolSizes sizes;
    sizes.models = 16;
    sizes.modelSets = 4;
    sizes.poseBuffers[0] = 4;
    sizes.poseBuffers[1] = sizes.poseBuffers[2] = 1;
    // The pools allocate from the counting heap, so an allocation they make while posing shows up
    // in Allocations as well.
    ASSERT_TRUE(m_pools.Init(&m_counting, sizes));
    g_pModelPoolSet = &m_pools;
    g_BattleWorldServices.modelResources = &m_resources;
    const std::vector<u8> motion = talv::fixtures::WriteA2g(talv::fixtures::A2gTwoBoneMotion());
    orgl::CByteArrayInputStream motionStream;
    motionStream.Open(motion.data(), 0, motion.size());
    m_motion.motion = orgl::CMotionData2::LoadFromStream(&motionStream, &m_env.mainHeap);
    ASSERT_NE(m_motion.motion, nullptr);
    // Ten frames at 30 per second, about 0.333 s. The tests step by 1/30 s, so one step is one
    // motion frame.
    m_motion.length = 10.0f / 30.0f;
    m_savedFrame = g_UiServices.frame;
    g_UiServices.frame = &m_frame;
    g_ScreenFade = CScreenFade{};
  }
  // The order matters: the scene goes first because its actors hold models from the pools, then
  // the pools, and last the motion and model data those models refer to.
  void ReleaseObjects() override {
    CEventScene::Destroy();
    g_BattleWorldServices.modelResources = nullptr;
    g_pModelPoolSet = nullptr;
    m_pools.Term();
    g_ModelInfoTable.Unload();
    // Either pointer is still null when SetUp stopped early, hence the checks.
    if (m_motion.motion) orgl::ReleaseOwnedResource(m_motion.motion);
    if (m_data) orgl::ReleaseResourceRef(m_data);
    m_data = nullptr;
    g_UiServices.frame = m_savedFrame;
    g_ScreenFade = CScreenFade{};
    EventSceneActiveFlag = 0;
  }
  // Allocations taken from the visuals' and the pools' heap so far.
  i64 Allocations() const { return kBudget - m_counting.budget; }

  // Large enough that the failing allocator never refuses in these tests and serves as a counter.
  // With 999,988 left, Allocations gives 12.
  static constexpr i64 kBudget = 1'000'000;
  CGameDataTestEnvironment m_env;
  // Initialized from m_env, so it has to be declared after it; members are constructed in
  // declaration order.
  talv::testing::CFailingAllocator m_counting{&m_env.mainHeap, kBudget};
  orgl::CModelData* m_data = nullptr;
  VisualsModelResources m_resources;
  CModelPoolSet m_pools;
  SMotionHolder m_motion;
  VisualsUiFrame m_frame;
  IUiFrame* m_savedFrame = nullptr;
};

// Each creation kind takes its route of the character visual; spec kinds
// from an event file past the last route build nothing.
TEST_F(EventActorVisualsTest, EachCreationTakesItsRouteOfTheCharacterVisual) {
  CEventActorVisuals visuals(&m_counting);
  struct Case {
    u32 kind;
    bool built;
  };
  // The bound is kSpecKinds = 6: 5 is the last kind built and 6 the first refused. 0xFFFFFFFF
  // shows the test is made on the whole u32, before Make narrows the kind to a u8.
  for (const Case c : {Case{0, true}, Case{1, true}, Case{5, true}, Case{6, false}, Case{7, false},
                       Case{0xFFFFFFFF, false}}) {
    SCOPED_TRACE(c.kind);
    CSceneCharaVisual* v = visuals.CreateFromSpec(c.kind, 900, 0, 0);
    ASSERT_EQ(v != nullptr, c.built);
    if (!v) continue;
    EXPECT_EQ(v->sourceKind, CCharaVisual::eSOURCE_MODEL_INFO);
    EXPECT_EQ(v->modelInfoGroup, c.kind);
    EXPECT_EQ(v->modelId, 829) << "the unit's parts on model 829";
    EXPECT_EQ(v->modelSet->partCount, 1u);
    // Written by CreateFromSpec itself after Make succeeds, unlike the group above, which the
    // visual's own creation sets.
    EXPECT_EQ(v->modelIdentity[0], c.kind);
    visuals.Release(v);
  }
  // Kind 1 is in range, so this refusal comes from inside Make, which has to return the visual it
  // already took. The pool counts at the end of the test would show a leftover.
  EXPECT_EQ(visuals.CreateFromSpec(1, 5000, 0, 0), nullptr) << "no model info";
  EXPECT_EQ(visuals.CreateFromChara(41), nullptr) << "not loaded";

  // A person: the whole character, its attachment on the body's matrices.
  CSceneCharaVisual* person = visuals.CreateFromChara(40);
  ASSERT_NE(person, nullptr);
  EXPECT_EQ(person->sourceKind, CCharaVisual::eSOURCE_MODEL_ID);
  ASSERT_EQ(person->modelSet->partCount, 2u);
  // These two links are the work of Make's last steps: BindBodyModel and ShareJointMatrices.
  // Without them the attachment would not follow the body's bones.
  EXPECT_EQ(person->modelSet->parts[1]->bodyModel, person->modelSet->parts[0]);
  EXPECT_EQ(person->modelSet->parts[1]->jointMatrices, person->modelSet->poseView.jointMatrices);
  // The plain route uses the loaded data itself, so the pointer is the same; a colour change on it
  // would reach every visual of this model.
  EXPECT_EQ(person->modelSet->parts[0]->modelData, m_data);
  // The option: the same character with model data of its own.
  CSceneCharaVisual* option = visuals.CreateFromCharaWithOption(40);
  ASSERT_NE(option, nullptr);
  EXPECT_NE(option->modelSet->parts[0]->modelData, m_data);
  // The private copy remembers the data it was made from.
  EXPECT_EQ(option->modelSet->parts[0]->modelData->GetSource(), m_data);

  // A special person's record: its body model (832 + byte 0), composed at
  // once; a record whose body model is not loaded builds nothing.
  CCharaLookRecord record{};
  record.bytes[0] = VisualsModelResources::kRecordBody;
  CSceneCharaVisual* special = visuals.CreateFromRecord(&record);
  ASSERT_NE(special, nullptr);
  EXPECT_EQ(special->sourceKind, CCharaVisual::eSOURCE_CUSTOM);
  EXPECT_EQ(special->modelId, 832 + VisualsModelResources::kRecordBody);
  // One past the offered body asks for 836, which GetModelEntry refuses.
  record.bytes[0] = VisualsModelResources::kRecordBody + 1;
  EXPECT_EQ(visuals.CreateFromRecord(&record), nullptr);
  EXPECT_EQ(visuals.CreateFromRecord(nullptr), nullptr);

  // Zero counts after these releases cover the failed creations above too: whatever they took has
  // gone back.
  for (CSceneCharaVisual* v : {person, option, special}) visuals.Release(v);
  EXPECT_EQ(m_pools.GetActiveModelCount(), 0u);
  EXPECT_EQ(m_pools.GetActiveModelSetCount(), 0u);
  EXPECT_EQ(m_pools.GetActivePoseBufferCount(0), 0u);
}

// The pose data of a frame is the visuals' own: 60 posed frames of a table
// of actors with a motion take no allocation after the first.
TEST_F(EventActorVisualsTest, PosingTakesNothingFromTheHeapAfterTheFirstFrame) {
  // The visuals and the pools share the counting heap, so neither can allocate unnoticed.
  CEventActorVisuals visuals(&m_counting);
  CEventActorTable table;
  table.Init(&visuals);
  for (u32 i = 0; i < 3; ++i) {
    ASSERT_TRUE(table.CreateActorFromChara(40, i, -1, -1));
    table.SetActorMotion(i, 0.0f, &m_motion);
  }
  const orgl::S_FLOAT_VECTOR4 origin{0, 0, 0, 1}, angles{0, 0, 0, 0};
  table.CommitFlags();
  table.UpdateAll(1.0f / 30.0f, origin, angles, origin, 0);
  // Taken after one full frame, because the first may still set up data that later frames reuse.
  const i64 afterFirst = Allocations();
  for (int frame = 1; frame < 60; ++frame) {
    table.CommitFlags();
    table.UpdateAll(1.0f / 30.0f, origin, angles, origin, 0);
  }
  EXPECT_EQ(Allocations(), afterFirst);
  orgl::S_FLOAT_MATRIX44 m;
  ASSERT_TRUE(visuals.GetBoneMatrix(table.GetVisual(2), 1, &m));
  // 60 steps of 1/30 s run for 2 s, far past the motion's 0.333 s. Bone 1 travels 3 units in all,
  // so more than 2.5 means the time stopped near the end and did not wrap to the start.
  EXPECT_GT(m.m[3][0], 2.5f) << "held on the motion's last frames";
  // Removing an actor releases its visual through `visuals`, which therefore has to outlive the
  // table's actors.
  for (u32 i = 0; i < 3; ++i) table.RemoveActor(i);
  EXPECT_EQ(m_pools.GetActiveModelCount(), 0u);
}

// Builds on the plain main heap and checks one visual from creation to release, with the pool
// counts as proof that model, set and pose buffer all return.
TEST_F(EventActorVisualsTest, BuildsTheBodyModelAndGivesEverythingBack) {
  CEventActorVisuals visuals(&m_env.mainHeap);
  CSceneCharaVisual* v = visuals.CreateFromSpec(1, 900, 2, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->modelIdentity[2], 2u);
  EXPECT_EQ(v->modelInfo, nullptr) << "the game's model info holds no part sets";
  // The fixture skeleton has two bones: the head role on bone 0 and the eye role on bone 1.
  EXPECT_EQ(v->RoleBone(talv::fixtures::kMcRoleHead), 0u);
  EXPECT_EQ(v->RoleBone(talv::fixtures::kMcRoleEyeB), 1u);
  EXPECT_EQ(m_pools.GetActiveModelCount(), 1u);
  orgl::S_FLOAT_MATRIX44 m;
  // Bone 2 is one past the skeleton. GetBoneMatrix then returns false and leaves `m` untouched.
  EXPECT_FALSE(visuals.GetBoneMatrix(v, 2, &m));
  visuals.Pose(v, BindPose(orgl::kIdentityMatrix, 0xFFFF));
  ASSERT_TRUE(visuals.GetBoneMatrix(v, 1, &m));
  EXPECT_FLOAT_EQ(m.m[3][1], 1.0f);  // one unit above the root in the bind pose
  visuals.SetShown(v, true);
  // SetShown switches two state bits together with the set's drawn flag; the visual's state and
  // its model set have to agree.
  EXPECT_EQ(v->stateWord & kSceneVisualHighlightPair, kSceneVisualHighlightPair);
  EXPECT_TRUE(v->modelSet->flags & kModelSetDrawn);
  visuals.Release(v);
  EXPECT_EQ(m_pools.GetActiveModelCount(), 0u);
  EXPECT_EQ(m_pools.GetActiveModelSetCount(), 0u);
  EXPECT_EQ(m_pools.GetActivePoseBufferCount(0), 0u);
}

// With the global null, IsReady is false and Make returns before it takes anything. The event has
// to treat the missing visual as an absent actor, not as a failed start.
TEST_F(EventActorVisualsTest, WithoutModelPoolsTheEventGoesOnWithoutActors) {
  g_pModelPoolSet = nullptr;  // the program has not made its pools
  talv::fixtures::EventBlockSpec spec;
  // The origin command stands after the actor command on purpose: an origin x of 100 can come
  // about only if the pass went beyond the actor that was not made.
  spec.commands = {EventStamp(0), EventCmd(30, {500, 3, 65535}), EventCmd(20, {100, 0, 0, 0}), EventStamp(300),
                   EventEnd()};
  m_env.source.Set(7, talv::fixtures::WriteEventFile({talv::fixtures::WriteEventScriptBlock(spec)}));
  ASSERT_TRUE(CEventScene::Create(&m_env.mainHeap, GetGameMusicPlayer()));
  CEventScene* scene = CEventScene::Get();  // the game's visuals, over no pools
  // Every id resolves to the spec {1, 900, 0, 0}, so the script's 500 needs no character data.
  scene->SetCharaResolver([](u16 id, u16, u32) {
    EventResolvedChara out;
    out.kind = EventResolvedChara::kCharacter;
    out.id = id;
    out.spec = {1, 900, 0, 0};
    return out;
  });
  // The steps build on each other: the start pass that runs the commands at stamp 0 has been made
  // by the end of Prepare, so actors can be asked for only after it.
  scene->Setup(7, 0, 0, 0, 1, 0);
  scene->PreloadRequest();
  ASSERT_TRUE(scene->Start(7));
  ASSERT_TRUE(scene->BeginLoad());
  ASSERT_TRUE(scene->Prepare());
  EXPECT_FALSE(scene->GetActors().HasActor(3));
  EXPECT_EQ(scene->GetOrigin().x, 100.0f);  // the start pass went on past the character
}

// Follows a motion through the whole scene: script to actor, actor to pose, pose to the bone
// position that the scene reports.
TEST_F(EventActorVisualsTest, AnEventPosesItsActorWithTheMotionEachFrame) {
  talv::fixtures::EventBlockSpec spec;
  spec.commands = {EventStamp(0), EventCmd(30, {500, 3, 65535}), EventCmd(720, {3, 1}), EventStamp(300), EventEnd()};
  m_env.source.Set(7, talv::fixtures::WriteEventFile({talv::fixtures::WriteEventScriptBlock(spec)}));
  ASSERT_TRUE(CEventScene::Create(&m_env.mainHeap, GetGameMusicPlayer()));
  CEventScene* scene = CEventScene::Get();
  CEventActorVisuals visuals(&m_env.mainHeap);
  // Has to come before Prepare, which makes the actors through whatever visuals the scene holds by
  // then.
  scene->SetActorVisuals(&visuals);
  scene->SetCharaResolver([](u16 id, u16, u32) {
    EventResolvedChara out;
    out.kind = EventResolvedChara::kCharacter;
    out.id = id;
    out.spec = {1, 900, 0, 0};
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
  // Four frames stay inside the motion's ten, so the end hold cannot flatten the rise checked
  // below.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(scene->Run(1.0f / 30.0f));
    orgl::S_FLOAT_VECTOR4 bone;
    ASSERT_TRUE(scene->GetActorBonePosition(3, 1, &bone));
    xs.push_back(bone.x);
  }
  for (int i = 1; i < 4; ++i) EXPECT_GT(xs[i], xs[i - 1]) << i;  // the motion moves bone 1 every frame
  EXPECT_NEAR(xs[1] - xs[0], 0.3f, 1e-3f);  // 3 units over 10 frames
  // Stop gives the actor's visual back while the local `visuals` still exists.
  scene->Stop();
  EXPECT_EQ(m_pools.GetActiveModelCount(), 0u);
}

// Bone followers keep state from one posing to the next, so the order and number of posings below
// are part of what is checked.
TEST_F(EventActorVisualsTest, BoneFollowersLagBehindAMoveAndSettleOnRequest) {
  FollowerCharaTables tables;
  g_pSceneCharaTables = &tables;
  CEventActorVisuals visuals(&m_env.mainHeap);
  CSceneCharaVisual* v = visuals.CreateFromChara(40);  // a person with followers
  // CreateFromChara reads the tables during the call. Clearing the pointer before the first
  // assertion keeps an early return from leaving it aimed at a dead local.
  g_pSceneCharaTables = nullptr;
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->HoldsBoneFollowers());
  EXPECT_EQ(v->hasBoneFollowers, 1u);
  // The spec route attaches no followers, whatever the tables say; this visual is the
  // counterexample.
  CSceneCharaVisual* plain = visuals.CreateFromSpec(1, 900, 0, 0);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->HoldsBoneFollowers());

  // Posed at the origin, then moved 10 along x: bone 1 (roles 59 and 60)
  // trails the move while the flag is set.
  orgl::S_FLOAT_MATRIX44 moved = orgl::kIdentityMatrix;
  // Row 3 holds the translation, so this is a move of 10 along x.
  moved.m[3][0] = 10.0f;
  // Every call is a real posing and advances the followers; it is not a mere read of the bone.
  const auto boneX = [&](const orgl::S_FLOAT_MATRIX44& world) {
    visuals.Pose(v, BindPose(world, 0xFFFF));
    orgl::S_FLOAT_MATRIX44 m;
    EXPECT_TRUE(visuals.GetBoneMatrix(v, 1, &m));
    return m.m[3][0];
  };
  EXPECT_FLOAT_EQ(boneX(orgl::kIdentityMatrix), 0.0f);
  EXPECT_FLOAT_EQ(boneX(moved), 10.0f) << "the flag is off";
  // From here on the bone trails. The posing at the origin that follows gives the next move its
  // full 10 units to lag behind.
  v->boneFollowerFlag = 1;
  (void)boneX(orgl::kIdentityMatrix);
  const f32 lagging = boneX(moved);
  EXPECT_LT(lagging, 10.0f);
  EXPECT_GT(lagging, 0.0f);
  // A settle of 60 sub-steps brings it much closer on the next posing.
  (void)boneX(orgl::kIdentityMatrix);
  (void)boneX(orgl::kIdentityMatrix);
  // Has to be asked right before the posing it is meant for, since one posing uses it up. 60 steps
  // of 1/60 s amount to one second of follower motion.
  v->SetFollowerSettle(1.0f / 60.0f, 60);
  EXPECT_EQ(v->springStepCount, 60u);
  EXPECT_GT(boneX(moved), lagging);
  EXPECT_EQ(v->springStepCount, 0u) << "a settle is used once";

  // The table asks an actor's followers to settle when a motion starts.
  CEventActorTable table;
  table.Init(&visuals);
  ASSERT_TRUE(table.CreateActorFromSpec(1, 900, 0, 0, 3, -1, -1));
  CSceneCharaVisual* actor = table.GetVisual(3);
  // Attached by hand because the spec route makes none, and from the same heap the visuals release
  // with.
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

// Fades advance by the visual's frame step at each posing, so the step passed to `pose` acts as
// the clock and the expected values are plain fractions.
TEST_F(EventActorVisualsTest, TintAndMaterialFadesStepWithEachPosing) {
  CEventActorVisuals visuals(&m_env.mainHeap);
  CSceneCharaVisual* v = visuals.CreateFromSpec(1, 900, 0, 0);
  ASSERT_NE(v, nullptr);
  CGameCharaModel& body = *v->modelSet->parts[0];
  // Pose copies frameStep into the posing, so it has to be set first.
  const auto pose = [&](f32 step) {
    v->frameStep = step;
    visuals.Pose(v, BindPose(orgl::kIdentityMatrix, 0xFFFF));
  };
  v->SetTintFade(3, 0.0f);  // at once
  pose(1.0f / 30.0f);
  EXPECT_EQ(body.tintIndex, 3u);
  EXPECT_FLOAT_EQ(body.tintScale, 1.0f);
  // The fade out takes 0.5 s: after 0.25 s the scale is 1 - 0.25 / 0.5 = 0.5, and after another
  // 0.25 s it is done.
  v->ClearTintFade(false);  // out over 0.5 s
  pose(0.25f);
  EXPECT_EQ(body.tintIndex, 3u);
  EXPECT_FLOAT_EQ(body.tintScale, 0.5f);
  pose(0.25f);
  // The index stays until the fade has ended. Then it drops to 0 and the scale returns to 1, so
  // the next tint starts from full strength.
  EXPECT_EQ(body.tintIndex, 0u);
  EXPECT_FLOAT_EQ(body.tintScale, 1.0f);
  v->SetTintFade(3, 0.0f);
  v->ClearTintFade(true);  // off without a posing
  EXPECT_EQ(body.tintIndex, 0u);

  // Variant 1 towards 1.0 over 0.5 s, so the first 0.25 s shows 0.5.
  v->SetMaterialFade(1, 1.0f, 0.5f);
  pose(0.25f);
  // The index is the variant plus one; 0 is what RestoreMaterial leaves behind.
  EXPECT_EQ(body.rmIndex, 2u);  // variant 1
  EXPECT_FLOAT_EQ(v->materialShown, 0.5f);
  // 0.75 s have passed of a 0.5 s fade: the value stops at its target instead of running on to
  // 1.5.
  pose(0.5f);
  EXPECT_FLOAT_EQ(v->materialShown, 1.0f);
  v->RestoreMaterial();
  EXPECT_EQ(body.rmIndex, 0u);
  // Settled fades leave what others set on the models alone.
  body.rmIndex = 5;
  body.tintIndex = 6;
  // Both fades are over, so this posing must not write the two indices; a fade that kept writing
  // would turn them back to 0.
  pose(0.25f);
  EXPECT_EQ(body.rmIndex, 5u);
  EXPECT_EQ(body.tintIndex, 6u);
  visuals.Release(v);
}

// Adds the float in `data` to bone 1's height. It returns void because gtest's fatal assertions
// can be used only in such functions.
void LiftBoneOne(PoseJoint* records, u32 count, void* work, u32 workBytes, void* data) {
  ASSERT_NE(work, nullptr);
  ASSERT_EQ(workBytes, kScenePoseHookWorkBytes);
  f32 lift = 0.0f;
  std::memcpy(&lift, data, 4);
  if (count > 1) records[1].position[1] += lift;
  // Clearing the data tests ownership: if the hook were given the visual's own bytes, the second
  // posing would lift by 0 and read 1 instead of 5.
  std::memset(data, 0, 4);  // the hook's copy only
}

TEST_F(EventActorVisualsTest, PoseHookMasksByDetailLevelAndPausedAttachmentCloth) {
  CEventActorVisuals visuals(&m_env.mainHeap);
  CSceneCharaVisual* v = visuals.CreateFromSpec(1, 900, 0, 0);
  ASSERT_NE(v, nullptr);
  // Poses with the given mask and returns bone 1's height, which is 1 in the bind pose.
  const auto boneY = [&](u32 mask) {
    visuals.Pose(v, BindPose(orgl::kIdentityMatrix, mask));
    orgl::S_FLOAT_MATRIX44 m;
    EXPECT_TRUE(visuals.GetBoneMatrix(v, 1, &m));
    return m.m[3][1];
  };
  const f32 lift = 4.0f;
  v->SetPoseHook(&LiftBoneOne, &lift, sizeof lift);
  EXPECT_FLOAT_EQ(boneY(0xFFFF), 1.0f) << "the switch is off";
  // The switch is global to all visuals, so it is turned off again below before the rest of the
  // test.
  SetScenePoseHookEnabled(true);
  // The bind pose's 1 plus the lift of 4.
  EXPECT_FLOAT_EQ(boneY(0xFFFF), 5.0f);
  EXPECT_FLOAT_EQ(boneY(0xFFFF), 5.0f) << "the visual's data is kept";
  SetScenePoseHookEnabled(false);

  // An attachment in slot 1 keeps its bit only with more detail levels than
  // the visual's level; a missing slot 2 never has it.
  CCharaModelSet& set = *v->modelSet;
  // A spec visual here has just its body, so a second model is taken from the pool and placed in
  // slot 1 by hand. The test owns it and has to give it back itself.
  CGameCharaModel* attachment = m_pools.AcquireModel(m_data, nullptr, nullptr);
  ASSERT_NE(attachment, nullptr);
  set.parts[1] = attachment;
  set.partCount = 2;
  const u32 levels = GetPrimaryLevelCount(m_data);
  ASSERT_GT(levels, 0u);
  (void)boneY(0x7);
  // The mask as asked for is kept apart from the mask in effect; the low bit of drawBuffer picks
  // which of the two halves was just written.
  EXPECT_EQ(v->requestedMasks[v->drawBuffer & 1], 0x7u);
  // Of 0x7, bit 0 is the body and bit 1 the attachment. Bit 2 names a slot with no part and is
  // dropped, which leaves 0x3.
  EXPECT_EQ(v->partMasks[v->drawBuffer & 1], 0x3u);
  EXPECT_EQ(set.blocks[set.CurrentHalf()].partMask, 0x3u);
  // The attachment needs more levels than the visual's level. With the two equal it loses bit 1,
  // and 0x1 remains: the body keeps its bit.
  v->detailLevel = levels;
  (void)boneY(0x7);
  EXPECT_EQ(v->partMasks[v->drawBuffer & 1], 0x1u);

  // Force draw off pauses the attachments' cloth; on lets it run again.
  CEventActorTable table;
  table.Init(&visuals);
  ASSERT_TRUE(table.CreateActorFromSpec(1, 900, 0, 0, 2, -1, -1));
  table.SetForceDraw(2, false);
  EXPECT_EQ(table.GetVisual(2)->clothPaused, 1u);
  table.SetForceDraw(2, true);
  EXPECT_EQ(table.GetVisual(2)->clothPaused, 0u);
  table.RemoveActor(2);

  // Taken out of the set before the visual is released, so that the release does not also return a
  // model the test gives back itself.
  set.parts[1] = nullptr;
  set.partCount = 1;
  m_pools.ReleaseModel(&attachment);
  visuals.Release(v);
}

}  // namespace

namespace {

// A plain model's actor needs its model in event model cache 0: without the
// model file the request fails and stops the start pass there (the origin
// after it is not set); with it the actor is the model as a whole character.
TEST_F(EventActorVisualsTest, APlainModelActorNeedsItsModelInEventCacheZero) {
  S_RESOURCE_FILE_TABLES tables = GetDefaultResourceFileTables();
  // Points model 40 at files of the test's own; just 9300 is ever supplied, and only in the second
  // round.
  tables.models[40] = {9300, 9301};
  SetResourceFileTables(&tables);
  const std::vector<u8> model = talv::fixtures::WriteModelFile(talv::fixtures::McRoleSkeletonModel());
  // The round without the file has to come first, because a file once set stays in the source.
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present);
    if (present) m_env.source.Set(9300, talv::fixtures::WriteModelPack({}, {model}));
    talv::fixtures::EventBlockSpec spec;
    spec.commands = {EventStamp(0), EventCmd(30, {40, 3, 65535}), EventCmd(20, {100, 0, 0, 0}), EventStamp(300),
                     EventEnd()};
    m_env.source.Set(7, talv::fixtures::WriteEventFile({talv::fixtures::WriteEventScriptBlock(spec)}));
    ASSERT_TRUE(CEventScene::Create(&m_env.mainHeap, GetGameMusicPlayer()));
    CEventScene* scene = CEventScene::Get();
    CEventActorVisuals visuals(&m_env.mainHeap);
    scene->SetActorVisuals(&visuals);
    // A plain model carries no spec; the actor is made from the id alone, here 40.
    scene->SetCharaResolver([](u16 id, u16, u32) {
      EventResolvedChara out;
      out.kind = EventResolvedChara::kModel;
      out.id = id;
      return out;
    });
    scene->Setup(7, 0, 0, 0, 1, 0);
    scene->PreloadRequest();
    ASSERT_TRUE(scene->Start(7));
    ASSERT_TRUE(scene->BeginLoad());
    // Prepare succeeds in both rounds; the missing model shows in the absent actor and the
    // untouched origin.
    ASSERT_TRUE(scene->Prepare());
    EXPECT_EQ(GetEventModelCache(0)->IsLoaded(40), present);
    ASSERT_EQ(scene->GetActors().HasActor(3), present);
    EXPECT_EQ(scene->GetOrigin().x, present ? 100.0f : 0.0f) << "the start pass went on only with the actor";
    if (present) {
      EXPECT_EQ(scene->GetActors().GetVisual(3)->sourceKind, CCharaVisual::eSOURCE_MODEL_ID);
    }
    // Each round tears down everything: the scene before the `visuals` it points to, then the
    // caches, so the next round cannot find a model left over from this one.
    scene->Stop();
    scene->Unload(true);
    CEventScene::Destroy();
    DestroyEventModelCaches();
  }
  // The tables set above are a local of this test, so they are unset before it goes out of scope.
  SetResourceFileTables(nullptr);
}

}  // namespace
