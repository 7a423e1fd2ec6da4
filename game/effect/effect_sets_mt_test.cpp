// Effect sets on the CPU device: the texture and mesh slots of the players'
// characters and of the extra sets, and the display lists made again when a
// battle is torn down.
#include <gtest/gtest.h>

#include "engine/core/resource.h"
#include "engine/effect/effect_display_list.h"
#include "engine/effect/effect_test_support.h"
#include "engine/gfx/stream_test_support.h"
#include "game/effect/effect_frame_target.h"
#include "game/effect/effect_manager_test_support.h"
#include "game/effect/post_effect_controller.h"
#include "game/effect/screen_burst.h"
#include "tools/fixtures/burst_set.h"
#include "tools/fixtures/post_effect_file.h"
#include "game/effect/effect_sets.h"
#include "game/effect/effect_services.h"
#include "tools/testing/wait.h"

namespace effect_sets_mt_test {
namespace {

using talv::fixtures::SimpleEffectObjectFile;

// Builds a list file in memory with one small effect object under each given number, so a test can
// tell from the effect number which file was loaded.
std::vector<u8> ListOf(std::initializer_list<u16> numbers) {
  std::vector<talv::fixtures::EffectListEntry> list;
  for (u16 n : numbers) list.push_back({n, SimpleEffectObjectFile(1), {}});
  return talv::fixtures::WriteEffectListFile(list);
}

class CFakeStageInputs final : public IEffectStageInputs {
 public:
  // 55 lies in the gap between stages 52 and 60, so a battle here registers just the four fixed
  // sets.
  u32 GetStageNumber() override { return 55; }  // no stage set
  u32 GetStageVariant() override { return 0; }
  f32 GetGroundHeight(const orgl::S_FLOAT_VECTOR4&) override { return 0.0f; }
};

// Runs the manager's fixture on a real device object, which makes SetsHaveDevice true, so the
// texture and mesh slots are read here. Files a test does not set are missing from the archive,
// and a slot load that needs one fails.
class EffectSetsDeviceTest : public talv::testing::OneListStreamTest {
 protected:
  void SetUp() override {
    OneListStreamTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so the failure has to
    // be looked for before the device is used.
    if (HasFatalFailure()) return;
    // Saved before the stage pointer is replaced: the global would otherwise go on pointing at a
    // member of this test object.
    m_saved = g_EffectServices;
    g_EffectServices.stage = &stage;
    std::vector<talv::fixtures::EffectRecordFixture> records(1);
    records[0].number = 1;
    fixture = std::make_unique<::test::CEffectManagerFixture>(
        std::vector<::test::EffectFixtureEffect>{{1, SimpleEffectObjectFile(1)}}, std::vector<u32>(1400, 0u),
        records, device, 160u << 20);  // room for a second set of lists
    ASSERT_TRUE(fixture->ok);
    m = fixture->manager;
    CFakeFileSource& files = fixture->Source();
    // All four files hold effect 100; these tests do not need to tell the fixed sets apart.
    for (u32 file : kBattleEffectListFiles) files.Set(file, ListOf({100}));
    files.Set(CharacterEffectListFile(5), ListOf({105}));
    // Character 76 has a list file (10204 + 1 = 10205) but no derived textures and no mesh.
    files.Set(CharacterEffectListFile(70 + 6), ListOf({176}));
    files.Set(kExtraEffectTextureFile, talv::fixtures::WriteEffectTextureFile());
    // A stage variant the battle does not load (10288), so it can serve as an extra set.
    files.Set(StageEffectSetFile(62, 1), ListOf({400}));
    // Character 5's numbers (5, 73, 5) and the numbers a caller gives.
    for (u32 n : {5u, 73u, 9u}) files.Set(kCharacterEffectTextureBase + n, talv::fixtures::WriteEffectTextureFile());
    files.Set(kCharacterEffectMeshBase + 5, talv::fixtures::WriteEffectBankMeshFile());
  }
  void ReleaseListObjects() override {
    // The manager goes first, while the services it was set up with are still in place.
    fixture.reset();
    g_EffectServices = m_saved;
  }
  CEffectBank* Bank0() const { return fixture->controller->GetBank(0); }

  ::orgl::test::CScopedTestEffectLoader loader;
  CFakeStageInputs stage;
  std::unique_ptr<::test::CEffectManagerFixture> fixture;
  CEffectManager* m = nullptr;

 private:
  S_EFFECT_SERVICES m_saved{};
};

// Slot 1 is the lock: the first load fills it, the second fails on it before touching a set, and
// the unload opens it again, which the last load proves.
TEST_F(EffectSetsDeviceTest, ExtraSetsTwiceFailOnTheTakenTextureSlot) {
  ASSERT_TRUE(RegisterExtraEffectSet(m, StageEffectSetFile(62, 1)));
  ASSERT_TRUE(LoadExtraEffectSets(m));
  // The texture and the set are checked separately, because a set that fails to load does not make
  // LoadExtraEffectSets return false.
  EXPECT_NE(Bank0()->GetTexture(1), nullptr);
  EXPECT_NE(Bank0()->GetEffect(400), nullptr);
  EXPECT_FALSE(LoadExtraEffectSets(m));
  // The refused second load left bank 0 whole.
  EXPECT_NE(Bank0()->GetEffect(1), nullptr);
  EXPECT_NE(Bank0()->GetTexture(0), nullptr);
  UnloadExtraEffectSets(m);
  EXPECT_EQ(Bank0()->GetTexture(1), nullptr);
  EXPECT_EQ(Bank0()->GetEffect(400), nullptr);
  ASSERT_TRUE(RegisterExtraEffectSet(m, StageEffectSetFile(62, 1)));
  EXPECT_TRUE(LoadExtraEffectSets(m));
  UnloadExtraEffectSets(m);
}

TEST_F(EffectSetsDeviceTest, PlayerSlotsLoadTheirTexturesAndMeshes) {
  // 255 asks for derived numbers: A is 5 and B is 5 + 68 = 73, so files 10324 and 10392 are read.
  SetPlayerCharacterEffects(m, 5, false, 0, true, 255, 255);  // 5, 73, mesh 5
  SetPlayerCharacterEffects(m, 76, false, 1, true, 255, 9);   // texture A none, texture B 9, no mesh
  ASSERT_TRUE(LoadBattleEffects(m));
  EXPECT_NE(Bank0()->GetTexture(2), nullptr);
  EXPECT_NE(Bank0()->GetTexture(4), nullptr);
  EXPECT_NE(Bank0()->GetMesh(1), nullptr);
  // Player 1's texture A would go to slot 2 + 1 and texture B to 4 + 1. Only B has a number, so
  // slot 3 stays empty while slot 5 fills.
  EXPECT_EQ(Bank0()->GetTexture(3), nullptr);  // texture A 255: nothing into slot 3
  EXPECT_NE(Bank0()->GetTexture(5), nullptr);
  EXPECT_EQ(Bank0()->GetMesh(2), nullptr);
  EXPECT_NE(Bank0()->GetEffect(105), nullptr);
  EXPECT_NE(Bank0()->GetEffect(176), nullptr);
  // A second battle on top of the first: the slots are taken.
  EXPECT_FALSE(LoadBattleEffects(m));
  UnloadBattleEffects(m);
  for (u32 slot = 2; slot < 6; ++slot) EXPECT_EQ(Bank0()->GetTexture(slot), nullptr) << slot;
  EXPECT_EQ(Bank0()->GetMesh(1), nullptr);
  // Slot 0 of textures and meshes belongs to the bank's base, not to a player, and has to outlive
  // the battle.
  EXPECT_NE(Bank0()->GetTexture(0), nullptr);
  EXPECT_NE(Bank0()->GetMesh(0), nullptr);
}

TEST_F(EffectSetsDeviceTest, UnloadingTheBattleMakesTheDisplayListsAgain) {
  ASSERT_TRUE(LoadBattleEffects(m));
  const EffectHandle h = PlayEffect(m, nullptr, 0);
  ASSERT_TRUE(IsEffectAlive(m, h));
  // One frame runs first, so the lists have been in use before they are replaced.
  fixture->Frame(0.5f);
  CEffectFrameTarget* t = m->FrameTarget();
  ASSERT_NE(t, nullptr);
  // Kept alive here, so a new list cannot come back at the same address.
  orgl::CDX11EffectDisplayList* old[kEffectDisplayListCount];
  // The extra reference is given back one by one in the loop below, after the addresses have been
  // compared.
  for (u32 n = 0; n < kEffectDisplayListCount; ++n) orgl::AddResourceRef(old[n] = t->List(n));
  UnloadBattleEffects(m);
  EXPECT_FALSE(IsEffectAlive(m, h));
  for (u32 n = 0; n < kEffectDisplayListCount; ++n) {
    ASSERT_NE(t->List(n), nullptr) << n;
    EXPECT_NE(t->List(n), old[n]) << n;
    orgl::ReleaseResourceRef(old[n]);
  }
  // New lists take the next battle's frames.
  ASSERT_TRUE(LoadBattleEffects(m));
  const EffectHandle again = PlayEffect(m, nullptr, 0);
  ASSERT_TRUE(IsEffectAlive(m, again));
  for (u32 i = 0; i < 3; ++i) fixture->Frame(0.5f);
  EXPECT_TRUE(IsEffectAlive(m, again));
  // Three frames of 0.5 make 1.5: the effect ran in every one of them, the first included.
  EXPECT_FLOAT_EQ(fixture->controller->GetValidInstance(again)->Object()->GetContainer(0)->GetElapsed(), 1.5f);
}

class CBattle final : public IEffectBattleInputs {
 public:
  u32 GetPlayerCount() override { return players; }
  // The mask keeps any slot inside the two-entry array.
  u32 GetPersonId(u32 slot) override { return persons[slot & 1]; }
  u32 GetLightSetting() override { return 0; }
  u32 players = 1;
  u32 persons[2] = {};
};

// Set 0 of a scene's bursts goes with person 3 (or character 3 with option
// 1 alone), set 1 with person 9; unloading the battle unloads them.
TEST_F(EffectSetsDeviceTest, CharactersAskForTheirScreenBursts) {
  CFakeFileSource& files = fixture->Source();
  for (u32 id : kPostEffectSetupFile) files.Set(id, talv::fixtures::WritePostEffectFile(talv::fixtures::PfxFile{}));
  // Two models in set 0 and three in set 1, so a model count alone tells which set was loaded.
  files.Set(kScreenBurstSetFile[0], talv::fixtures::WriteBurstSet({{}, {}}));
  files.Set(kScreenBurstSetFile[1], talv::fixtures::WriteBurstSet({{}, {}, {}}));
  files.Set(CharacterEffectListFile(3), ListOf({103}));
  files.Set(CharacterEffectListFile(9), ListOf({109}));
  // Textures A and B of both characters: 3 and 3 + 68 = 71, 9 and 9 + 68 = 77.
  for (u32 n : {3u, 9u, 71u, 77u}) files.Set(kCharacterEffectTextureBase + n, talv::fixtures::WriteEffectTextureFile());
  for (u32 n : {3u, 9u}) files.Set(kCharacterEffectMeshBase + n, talv::fixtures::WriteEffectBankMeshFile());
  ASSERT_NE(CreatePostEffectManager(), nullptr);
  CPostEffectController* post = CPostEffectController::Get();
  ASSERT_NE(post, nullptr);
  CBattle battle;
  g_EffectServices.battle = &battle;
  struct Case {
    u32 players, person0, person1;
    bool option1;
    u32 counts[2][2];  // models of scene s, set k
  };
  // In the first case scene 0 has person 9 and gets set 1 with three models, scene 1 has person 3
  // and gets set 0 with two. Person 5 in the second case brings nothing. The one-player cases
  // differ only in option 1, which shows that person ids are not used there.
  const Case cases[] = {
      {2, 9, 3, false, {{0, 3}, {2, 0}}},
      {2, 3, 5, false, {{2, 0}, {0, 0}}},
      {1, 0, 0, true, {{2, 0}, {0, 0}}},   // character 3 with option 1
      {1, 0, 0, false, {{0, 0}, {0, 0}}},
  };
  for (const Case& k : cases) {
    battle.players = k.players;
    battle.persons[0] = k.person0;
    battle.persons[1] = k.person1;
    // Requested anew in each round, as unloading clears the bits. Without any request
    // LoadCharacterEffects returns before it reaches the bursts.
    SetPlayerCharacterEffects(m, 3, k.option1, 0, true, 255, 255);
    SetPlayerCharacterEffects(m, 9, false, 1, true, 255, 255);
    ASSERT_TRUE(LoadBattleEffects(m));
    for (u32 scene = 0; scene < 2; ++scene) {
      const bool any = k.counts[scene][0] || k.counts[scene][1];
      EXPECT_EQ(post->AreScreenBurstsLoaded(scene), any) << k.players << k.person0 << scene;
      // The counts are read only for a scene that has bursts loaded.
      if (!any) continue;
      for (u32 set = 0; set < 2; ++set)
        EXPECT_EQ(post->GetScreenBurst(scene).ModelCount(set), k.counts[scene][set]) << scene << set;
    }
    UnloadBattleEffects(m);
    EXPECT_FALSE(post->AreScreenBurstsLoaded(0));
    EXPECT_FALSE(post->AreScreenBurstsLoaded(1));
  }
  // The post effect manager is reached through a global getter, so it is removed here rather than
  // left for the next test.
  DestroyPostEffectManager();
}

// The battle loader tears down right after a frame was handed over: the
// unloads wait for the worker before they free what it walks.
TEST(EffectSetsThreads, UnloadsRightAfterTheHandOverWaitForTheWorker) {
  CFakeStageInputs stage;
  const S_EFFECT_SERVICES saved = g_EffectServices;
  g_EffectServices.stage = &stage;
  std::vector<talv::fixtures::EffectRecordFixture> records(1);
  records[0].number = 1;
  {
    ::test::CEffectManagerFixture f({{1, SimpleEffectObjectFile(2)}}, std::vector<u32>(1400, 0u), records);
    ASSERT_TRUE(f.ok);
    for (u32 file : kBattleEffectListFiles) f.Source().Set(file, ListOf({100}));
    f.Source().Set(StageEffectSetFile(62, 1), ListOf({400}));
    CEffectManager* m = f.manager;
    // Repeated because a missing wait shows up only when the worker happens to be still busy; one
    // round could pass by luck.
    for (u32 round = 0; round < 8; ++round) {
      ASSERT_TRUE(LoadBattleEffects(m));
      ASSERT_TRUE(RegisterExtraEffectSet(m, StageEffectSetFile(62, 1)));
      // Succeeds although the extra texture file is not set: the fixture gets no device here, and
      // slot loads are skipped without one.
      ASSERT_TRUE(LoadExtraEffectSets(m));
      // Fills layers 0 and 1 with many instances, to keep the worker busy while the unload begins.
      for (u32 i = 0; i < 64; ++i) {
        (void)PlayEffect(m, nullptr, 0);
        (void)PlayEffectLayer1(m, nullptr, 0);
      }
      m->SetupEffectView(0.5f, 0.5f);
      // Follows the hand-over at once, with no frame in between, so the wait inside the unload is
      // what is tested. The second hand-over below does the same for the battle.
      UnloadExtraEffectSets(m);
      EXPECT_EQ(f.controller->GetLayerUsedCount(0), 0u);
      m->SetupEffectView(0.5f, 0.5f);
      UnloadBattleEffects(m);
      // The one entry left is the common set; a growing number would mean a round left sets
      // behind.
      EXPECT_EQ(m->Sets().GetUsedCount(), 1u);
    }
    f.Frame();
  }
  // The inner block has ended, so the fixture is destroyed before the stage inputs it used are
  // swapped out.
  g_EffectServices = saved;
}

}  // namespace
}  // namespace effect_sets_mt_test
