// The manager's effect sets over fixture archive files (no graphics device:
// no texture or mesh slot is read): character requests and their numbers,
// the stage table, battle, character, extra and event-scene sets.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/effect/effect_manager_test_support.h"
#include "game/effect/effect_sets.h"
#include "game/effect/effect_services.h"

namespace effect_sets_test {
namespace {

using talv::fixtures::SimpleEffectObjectFile;

// A list file holding one effect of each number.
std::vector<u8> ListOf(std::initializer_list<u16> numbers) {
  std::vector<talv::fixtures::EffectListEntry> list;
  for (u16 n : numbers) list.push_back({n, SimpleEffectObjectFile(1), {}});
  return talv::fixtures::WriteEffectListFile(list);
}

// Number and variant can be changed by each test before it loads a battle, which is when the stage
// number is read.
class CFakeStageInputs final : public IEffectStageInputs {
 public:
  u32 GetStageNumber() override { return number; }
  u32 GetStageVariant() override { return variant; }
  f32 GetGroundHeight(const orgl::S_FLOAT_VECTOR4&) override { return 0.0f; }
  u32 number = 0, variant = 0;
};

// Effect numbers of the fixture's list files: 1 common, 100 + k the four
// fixed battle sets, 150 + c character c's set (with 205 of info flag 0x80
// and 206 of 0x100), 300 the stage set, 400 the extra set.
class EffectSetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_saved = g_EffectServices;
    g_EffectServices.stage = &stage;
    std::vector<talv::fixtures::EffectRecordFixture> records(1);
    records[0].number = 1;
    std::vector<u32> info(1400, 0u);
    // Two effects carry an option flag each, so whether they load shows which options a set was
    // registered with.
    info[205] = kEffectInfoOption1;
    info[206] = kEffectInfoOption2;
    f = std::make_unique<::test::CEffectManagerFixture>(
        std::vector<::test::EffectFixtureEffect>{{1, SimpleEffectObjectFile(1)}}, info, records);
    ASSERT_TRUE(f->ok);
    m = f->manager;
    for (u32 k = 0; k < 4; ++k) f->Source().Set(kBattleEffectListFiles[k], ListOf({static_cast<u16>(100 + k)}));
    // Characters 5, 59 and 103 give effects 155, 209 and 153, all clear of 205 and 206, which each
    // of the three files holds as well.
    for (u32 c : {5u, 59u, 103u}) f->Source().Set(CharacterEffectListFile(c), ListOf({static_cast<u16>(150 + c % 100), 205, 206}));
    // Different effects for variants 0 and 1 of the same stage, so a mix-up of the two files would
    // show.
    f->Source().Set(StageEffectSetFile(62, 0), ListOf({300}));
    f->Source().Set(StageEffectSetFile(62, 1), ListOf({400}));
  }
  void TearDown() override {
    // The manager is destroyed while the test's services are still installed; only then is the
    // global put back.
    f.reset();
    g_EffectServices = m_saved;
  }
  const CEffectBank* Bank0() const { return f->controller->GetBank(0); }
  bool Loaded(u32 n) const { return Bank0()->GetEffect(n) != nullptr; }
  // Takes the log of file reads. Some tests call it just to drop the reads made so far, so that
  // the next call shows those of one action.
  std::vector<u32> Reads() { return f->Source().TakeReads(); }
  static bool Has(const std::vector<u32>& ids, u32 id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

  // Stage 0 by default, whose file 10226 is not set up, so a test that loads a battle picks a
  // number first.
  CFakeStageInputs stage;
  std::unique_ptr<::test::CEffectManagerFixture> f;
  CEffectManager* m = nullptr;

 private:
  S_EFFECT_SERVICES m_saved{};
};

TEST(EffectSetTables, CharacterNumbersAreDerived) {
  struct Case {
    u32 c;
    u8 a, b, mesh;
  };
  // Covers both sides of each special range. 62 has a mesh but no textures, 61 to 66 share mesh
  // 63, and 70 and 112 have nothing at all.
  const Case cases[] = {{59, 66, 134, 59}, {5, 5, 73, 5},     {70, 255, 255, 255}, {0, 0, 68, 0},
                        {60, 67, 135, 60}, {61, 61, 129, 63}, {65, 62, 130, 63},   {66, 63, 131, 63},
                        {62, 255, 255, 63}, {103, 64, 132, 61}, {104, 65, 133, 62}, {112, 255, 255, 255}};
  for (const Case& k : cases) {
    EXPECT_EQ(CharacterEffectTextureA(k.c), k.a) << k.c;
    EXPECT_EQ(CharacterEffectTextureB(k.c), k.b) << k.c;
    EXPECT_EQ(CharacterEffectMesh(k.c), k.mesh) << k.c;
  }
}

TEST(EffectSetTables, CharacterAndStageListFiles) {
  // First and last character of each range next to ones that fall between: 66 ends at 10203 and 75
  // continues with 10204, while 67, 85 and 95 have no file.
  const std::pair<u32, u32> characters[] = {{0, 10137},  {66, 10203},  {67, kNoEffectFile}, {75, 10204},
                                            {84, 10213}, {85, kNoEffectFile}, {86, 10214}, {94, 10222},
                                            {96, 10223}, {95, kNoEffectFile}, {103, 10224}, {104, 10225},
                                            {112, kNoEffectFile}};
  for (const auto& [c, file] : characters) EXPECT_EQ(CharacterEffectListFile(c), file) << c;
  struct Stage {
    u32 s, v, file;
  };
  // Stage 0 ignores its variant 3. Stage 64, variant 3 is 10279 + 16 + 3 = 10298, directly before
  // stage 70's first file, and stage 73, variant 3 ends the table at 10314.
  const Stage stages[] = {{0, 3, 10226},  {52, 0, 10278},  {53, 0, kNoEffectFile}, {59, 0, kNoEffectFile},
                          {60, 0, 10279}, {62, 1, 10288},  {64, 3, 10298},         {65, 0, kNoEffectFile},
                          {70, 0, 10299}, {73, 3, 10314},  {74, 0, kNoEffectFile}, {75, 0, kNoEffectFile},
                          {120, 0, kNoEffectFile}, {121, 0, kNoEffectFile}, {130, 0, kNoEffectFile},
                          {131, 0, kNoEffectFile}};
  for (const Stage& k : stages) EXPECT_EQ(StageEffectSetFile(k.s, k.v), k.file) << k.s << " " << k.v;
}

TEST_F(EffectSetsTest, StartUpLoadsTheCommonSetIntoBankZero) {
  // As many slots as the effect information has entries.
  EXPECT_EQ(Bank0()->GetSlotCount(), 1400u);
  EXPECT_EQ(m->Sets().Count(kEffectSetCommon), 1u);
  EXPECT_EQ(m->Sets().GetUsedCount(), 1u);
  EXPECT_TRUE(Loaded(1));
  EXPECT_TRUE(IsEffectAlive(m, PlayEffect(m, nullptr, 0)));
}

TEST(EffectManagerStartUp, FailsWithoutTheEffectInformation) {
  ::test::CEffectManagerFixture f({{1, SimpleEffectObjectFile(1)}}, std::vector<u32>(8, 0u),
                                  std::vector<talv::fixtures::EffectRecordFixture>(1), nullptr, 16u << 20, {10135});
  EXPECT_EQ(f.manager, nullptr);
  // The global getter must be empty too: a start that failed may not leave a manager behind for
  // others to find.
  EXPECT_EQ(CEffectManager::Get(), nullptr);
}

TEST_F(EffectSetsTest, RequestsKeepSlotNumbersAndOneBitPerCharacter) {
  SetPlayerCharacterEffects(m, 59, true, 0, true, 255, 255);
  // Texture A is given as 7 and kept, while B is left at 255 and derived from character 59 as 134.
  SetPlayerCharacterEffects(m, 59, false, 1, false, 7, 255);
  SetPlayerCharacterEffects(m, 5, false, 2, true, 255, 255);  // slot 2 keeps no numbers
  SetPlayerCharacterEffects(m, 114, true, 0, false, 1, 1);    // beyond the characters: nothing
  const EffectCharacterRequests& r = m->Requests();
  EXPECT_EQ(r.slots[0].textureA, 66);
  EXPECT_EQ(r.slots[0].textureB, 134);
  EXPECT_EQ(r.slots[0].mesh, 59);
  EXPECT_EQ(r.slots[1].textureA, 7);
  EXPECT_EQ(r.slots[1].textureB, 134);
  EXPECT_TRUE(EffectCharacterRequests::Test(r.requested, 59));
  EXPECT_TRUE(EffectCharacterRequests::Test(r.requested, 5));
  EXPECT_TRUE(EffectCharacterRequests::Test(r.option1, 59));
  EXPECT_TRUE(EffectCharacterRequests::Test(r.option2, 59));  // the second request asked for it
  // The fifth argument is a negative: true means option 2 is not asked for, so the request for
  // character 5 leaves its bit clear.
  EXPECT_FALSE(EffectCharacterRequests::Test(r.option2, 5));
  EXPECT_FALSE(EffectCharacterRequests::Test(r.requested, 114 - 1));
}

TEST_F(EffectSetsTest, BattleLoadsStageFixedAndCharacterSets) {
  stage.number = 62;
  // 10279 + 4 * 2 is 10287 for variant 0; 10288 would be read only if the reported variant were
  // used.
  stage.variant = 1;  // the battle's stage set is variant 0
  SetPlayerCharacterEffects(m, 5, false, 0, true, 255, 255);
  SetPlayerCharacterEffects(m, 5, false, 1, true, 255, 255);
  // Replaces the numbers of slot 1 with none, yet character 5 stays requested, because bits are
  // kept by character and not by slot.
  SetPlayerCharacterEffects(m, 70, true, 1, false, 255, 255);  // no set, no numbers
  Reads();
  ASSERT_TRUE(LoadBattleEffects(m));
  const std::vector<u32> reads = Reads();
  EXPECT_TRUE(Has(reads, 10287));
  EXPECT_FALSE(Has(reads, 10288));
  // One stage set and the four fixed ones.
  EXPECT_EQ(m->Sets().Count(kEffectSetBattle), 5u);
  EXPECT_EQ(m->Sets().Count(kEffectSetCharacter), 1u);  // requested by both slots, registered once
  for (u32 n : {100u, 101u, 102u, 103u, 300u, 155u}) EXPECT_TRUE(Loaded(n)) << n;
  // Neither option asked: the effects of info flags 0x80 and 0x100 stay out.
  EXPECT_FALSE(Loaded(205));
  EXPECT_FALSE(Loaded(206));
}

TEST_F(EffectSetsTest, CharacterOptionsSelectEffects) {
  stage.number = 55;
  struct Case {
    bool withOption1, withoutOption2, loads205, loads206;
  };
  // All four combinations. Effect 205 follows withOption1 directly, 206 the opposite of
  // withoutOption2.
  for (const Case& k : {Case{false, true, false, false}, Case{true, true, true, false}, Case{false, false, false, true},
                        Case{true, false, true, true}}) {
    // Has to be inside the loop: the unload at its end clears the requests, and the next battle
    // would load no character set.
    SetPlayerCharacterEffects(m, 5, k.withOption1, 0, k.withoutOption2, 255, 255);
    ASSERT_TRUE(LoadBattleEffects(m));
    EXPECT_TRUE(Loaded(155));
    EXPECT_EQ(Loaded(205), k.loads205) << k.withOption1 << k.withoutOption2;
    EXPECT_EQ(Loaded(206), k.loads206) << k.withOption1 << k.withoutOption2;
    UnloadBattleEffects(m);
    EXPECT_FALSE(Loaded(155));
  }
}

TEST_F(EffectSetsTest, StageWithoutSetStillLoadsTheFourFixedSets) {
  stage.number = 55;
  Reads();
  ASSERT_TRUE(LoadBattleEffects(m));
  EXPECT_EQ(m->Sets().Count(kEffectSetBattle), 4u);
  for (u32 n : {100u, 101u, 102u, 103u}) EXPECT_TRUE(Loaded(n)) << n;
  // 10226 to 10314 are all the stage files, so no read may fall in that range.
  for (u32 id : Reads()) EXPECT_TRUE(id < 10226 || id > 10314) << id;
  // No characters: no character set.
  EXPECT_EQ(m->Sets().Count(kEffectSetCharacter), 0u);
}

TEST_F(EffectSetsTest, StagesBeyondTheTableLoadNoStageSet) {
  // Below 130, so LoadBattleEffects still asks the table, which has nothing above stage 73. The
  // battle loads without a stage set instead of failing.
  for (u32 s : {121u, 125u, 129u}) {
    stage.number = s;
    ASSERT_TRUE(LoadBattleEffects(m)) << s;
    EXPECT_EQ(m->Sets().Count(kEffectSetBattle), 4u) << s;
    UnloadBattleEffects(m);
  }
}

TEST_F(EffectSetsTest, MissingSetFileFailsTheBattle) {
  stage.number = 10;  // 10236 is not in the archive
  // The result of registering is dropped on the way, so the missing file shows up when LoadSets
  // reaches that entry.
  EXPECT_FALSE(LoadBattleEffects(m));
  // Also the cleanup after a failed load: entries registered before the failure are still listed,
  // and only the common one may remain.
  UnloadBattleEffects(m);
  EXPECT_EQ(m->Sets().GetUsedCount(), 1u);
}

TEST_F(EffectSetsTest, UnloadingTheBattleFreesInstancesSetsAndRequests) {
  stage.number = 62;
  SetPlayerCharacterEffects(m, 59, true, 0, true, 255, 255);
  // Replaces the file from SetUp, giving the character's set a number of its own to look for.
  f->Source().Set(CharacterEffectListFile(59), ListOf({259}));
  ASSERT_TRUE(LoadBattleEffects(m));
  // Spread over three layers, as the battle's unload has to empty every layer, unlike that of the
  // extra sets.
  EffectHandle h[3] = {PlayEffect(m, nullptr, 0), PlayEffectLayer2(m, nullptr, 0), PlayEffectLayer3(m, nullptr, 0)};
  f->Frame();
  for (EffectHandle x : h) ASSERT_TRUE(IsEffectAlive(m, x));
  UnloadBattleEffects(m);
  for (EffectHandle x : h) EXPECT_FALSE(IsEffectAlive(m, x));
  for (u32 layer = 0; layer < kEffectLayerCount; ++layer) EXPECT_EQ(f->controller->GetLayerUsedCount(layer), 0u);
  EXPECT_EQ(m->Sets().GetUsedCount(), 1u);
  for (u32 n : {100u, 300u, 259u}) EXPECT_FALSE(Loaded(n)) << n;
  // Effect 1 is from the common set, which stays loaded between battles.
  EXPECT_TRUE(Loaded(1));
  EXPECT_FALSE(m->Requests().Any());
  // The slots are reset apart from the request bits, so both are checked.
  EXPECT_EQ(m->Requests().slots[0].textureA, kNoCharacterEffect);
  EXPECT_EQ(m->Requests().slots[0].mesh, kNoCharacterEffect);
  // The next battle starts clean and plays again.
  ASSERT_TRUE(LoadBattleEffects(m));
  EXPECT_TRUE(Loaded(300));
  EXPECT_TRUE(IsEffectAlive(m, PlayEffect(m, nullptr, 0)));
  f->Frame();
}

TEST_F(EffectSetsTest, ExtraSetsComeAndGoWithLayersZeroToTwo) {
  // Stage 55 has no file, and kNoEffectFile is refused before anything is registered.
  EXPECT_FALSE(RegisterExtraEffectSet(m, StageEffectSetFile(55, 0)));
  ASSERT_TRUE(RegisterExtraEffectSet(m, StageEffectSetFile(62, 1)));
  Reads();
  ASSERT_TRUE(LoadExtraEffectSets(m));
  EXPECT_TRUE(Has(Reads(), 10288));
  EXPECT_TRUE(Loaded(400));
  // Both handles play the common effect 0 and differ only in their layer, so what survives below
  // depends on the layer alone.
  const EffectHandle kept = PlayEffectLayer3(m, nullptr, 0);
  const EffectHandle freed = PlayEffectLayer1(m, nullptr, 0);
  f->Frame();
  UnloadExtraEffectSets(m);
  EXPECT_TRUE(IsEffectAlive(m, kept));
  EXPECT_FALSE(IsEffectAlive(m, freed));
  EXPECT_FALSE(Loaded(400));
  EXPECT_EQ(m->Sets().Count(kEffectSetExtra), 0u);
  f->Frame();
}

TEST_F(EffectSetsTest, AFullSetListKeepsNoSetItCannotUnload) {
  const u32 file = StageEffectSetFile(62, 1);
  u32 kept = 0;
  // Adds one for each registration that was accepted. Of 132 attempts 127 succeed, because the
  // common set already holds one of the 128 entries.
  for (u32 i = 0; i < kEffectSetListCapacity + 4; ++i) kept += RegisterExtraEffectSet(m, file);
  EXPECT_EQ(kept, kEffectSetListCapacity - 1);  // the common set holds one entry
  // The bank counts 128 sets and not 133: each one the list refused was unloaded from the bank at
  // once.
  EXPECT_EQ(Bank0()->GetSetCount(), kEffectSetListCapacity);
  ASSERT_TRUE(LoadExtraEffectSets(m));
  EXPECT_TRUE(Loaded(400));
  UnloadExtraEffectSets(m);
  EXPECT_FALSE(Loaded(400));
  // Back to the common set alone, in the bank as well as in the list.
  EXPECT_EQ(Bank0()->GetSetCount(), 1u);
  EXPECT_EQ(m->Sets().GetUsedCount(), 1u);
}

TEST_F(EffectSetsTest, EventSceneBankLoadsAndUnloads) {
  // File 70 belongs to scene id 0, as 71 does to id 1 below.
  f->Source().Set(70, ListOf({3, 4}));
  ASSERT_TRUE(LoadEventSceneEffects(m, 0));
  const CEffectBank* bank3 = f->controller->GetBank(3);
  // Numbered by their order in the list.
  EXPECT_NE(bank3->GetEffect(0), nullptr);
  // The file numbers its effects 3 and 4, yet they are found under 0 and 1.
  EXPECT_NE(bank3->GetEffect(1), nullptr);
  EXPECT_TRUE(LoadEventSceneEffects(m, 10));  // an id without files loads nothing
  UnloadEventSceneEffects(m);
  EXPECT_EQ(bank3->GetEffect(0), nullptr);
  // Unlike id 10, which has no files and succeeds, an id whose file cannot be found fails.
  EXPECT_FALSE(LoadEventSceneEffects(m, 1));  // list file 71 is missing
}

}  // namespace
}  // namespace effect_sets_test
