/*
 * Checks the person, chara and person-index look-ups against data files built in memory. A test
 * patches raw bytes in the fixture's file source, then loads every table and runs the set-ups
 * through one helper, and reads the result back through the global tables or the free functions
 * over them. Patches have to precede that load. The offsets are mostly written out as numbers, so
 * the tests pin the file layout independently of the record structs.
 */
#include "game/data/person_data.h"

#include <gmock/gmock.h>

#include <string>
#include <utility>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/fake_file_source.h"
#include "game/data/names.h"
#include "tools/fixtures/game_data.h"

namespace {

class PersonData : public ::testing::Test {
 protected:
  void SetUp() override { AddMinimalGameData(env.source); }
  // The scenario query is global state, so it is reset after each test; otherwise a callback
  // installed by one test would still answer in the next.
  void TearDown() override { SetScenarioIdQuery(nullptr); }

  // Writes the name parts at bytes 4 and 6 of the 44-byte record, so person 5 is patched at 224
  // and 226. Works on the file bytes, hence before LoadAndSetUp.
  void SetPerson(u32 person, u16 family, u16 given) {
    PutField<u16>(env.source.Get(7479), person * 44 + 4, family);
    PutField<u16>(env.source.Get(7479), person * 44 + 6, given);
  }
  // The set-ups rewrite loaded bytes, so they come after the load. ASSERT_TRUE needs a void
  // function and leaves only this helper: after a failure the calling test still runs on.
  void LoadAndSetUp() {
    ASSERT_TRUE(LoadGameDataTables());
    ASSERT_TRUE(SetupGameDataTables());
  }
  std::string Name(u32 person, bool subst = false, u32 form = 0) {
    char out[64];
    FormatPersonName(g_PersonTable.GetRecord(person), out, sizeof(out), subst, form);
    return out;
  }

  // GoogleTest builds a new fixture object for each test, so the bytes one test patches in this
  // source do not carry over to another.
  CGameDataTestEnvironment env;
};

TEST_F(PersonData, NamesPrintGivenThenFamilyAndEqualPartsOnce) {
  env.source.Set(17536, BuildTextBankFile(g_MainTextBank, [](u32 list, u32 entry) {
                   // The text encodes where it came from: the letter tells the list (0 or 1,
                   // chosen by the form) and the number tells the entry. "N20" can only be entry
                   // 20 of list 1.
                   return list <= 1 ? std::string(list == 0 ? "n" : "N") + std::to_string(entry) : std::string();
                 }));
  SetPerson(1, 10, 20);
  SetPerson(2, 30, 30);
  SetPerson(3, 40, 2000);
  SetPerson(4, 2000, 50);
  SetPerson(5, 1999, 0);
  LoadAndSetUp();

  EXPECT_EQ(Name(1), "n20 n10");
  EXPECT_EQ(Name(1, false, 1), "N20 N10");
  EXPECT_EQ(Name(2), "n30") << "equal parts print as one part";
  EXPECT_EQ(Name(3), "??? n40");
  EXPECT_EQ(Name(4), "???");
  EXPECT_EQ(Name(5), "n0 n1999");

  char out[64];
  GetGivenNamePart(g_PersonTable.GetRecord(4), out, sizeof(out), 0);
  EXPECT_STREQ(out, "???");
  GetFamilyNamePart(g_PersonTable.GetRecord(1), out, sizeof(out), false, 1);
  EXPECT_STREQ(out, "N10");

  // Room for four characters and the terminator, so "n20 n10" is cut right after the space.
  char small[5];
  FormatPersonName(g_PersonTable.GetRecord(1), small, sizeof(small), false, 0);
  EXPECT_STREQ(small, "n20 ") << "cut to the buffer, always terminated";
}

TEST_F(PersonData, NameSubstitutionFollowsTheCurrentScenario) {
  env.source.Set(17536, BuildTextBankFile(g_MainTextBank, [](u32, u32 entry) { return "p" + std::to_string(entry); }));
  SetPerson(15, 7, 8);
  SetPerson(16, 7, 9);  // shares person 15's family part
  env.source.Get(7483)[60 * 12] = 0x02;  // scenario 12 substitutes
  LoadAndSetUp();

  // Static because the query is a plain function pointer: only a lambda without captures converts
  // to one, and it can still read a static local.
  static u32 s_current = kScenarioNone;
  SetScenarioIdQuery([] { return s_current; });
  EXPECT_EQ(Name(15, true), "p8 p7");
  s_current = 12;
  // Only the family part changes, from 7 to 27; given parts 8 and 9 stay. Person 16 shows that the
  // substitution goes by the part and not by the person.
  EXPECT_EQ(Name(15, true), "p8 p27");
  EXPECT_EQ(Name(16, true), "p9 p27");
  EXPECT_EQ(Name(15, false), "p8 p7") << "only look-ups asked to substitute";
  s_current = 11;
  EXPECT_EQ(Name(15, true), "p8 p7");
}

TEST_F(PersonData, SetUpsRewriteTheirBytes) {
  std::vector<u8>& persons = env.source.Get(7479);
  for (u32 p : {0u, 1933u}) persons[p * 44 + 41] = 9;
  std::vector<u8>& charas = env.source.Get(7480);
  // Each record gets its own value, 100 + chara, so a copied byte names its source: 164 in record
  // 56 came from record 64, and 119 in record 66 from record 19.
  for (u32 c = 0; c < 70; ++c) charas[c * 44 + 31] = static_cast<u8>(100 + c);
  LoadAndSetUp();

  EXPECT_EQ(g_PersonTable.GetRecord(0)->setupCleared, 0);
  EXPECT_EQ(g_PersonTable.GetRecord(1933)->setupCleared, 0);
  for (u32 offset : CPersonTable::kSetupByteOffsets) EXPECT_EQ(g_PersonTable.GetFile().GetData()[offset], 20);

  auto byte31 = [](u32 c) { return g_CharaParamTable.GetRecord(c)->startLevel; };
  EXPECT_EQ(byte31(65), 161);
  EXPECT_EQ(byte31(0), 161);
  EXPECT_EQ(byte31(56), 164);
  EXPECT_EQ(byte31(66), 119);
  EXPECT_EQ(byte31(68), 160);
  EXPECT_EQ(byte31(67), 146);
  EXPECT_EQ(byte31(61), 161);
  EXPECT_EQ(byte31(1), 101) << "untouched";
}

TEST_F(PersonData, CharaTableByteAnswers111OutsideTheTable) {
  std::vector<u8>& file = env.source.Get(7494);
  file[0 * 12 + 3] = 42;
  file[69 * 12 + 11] = 7;
  file[5 * 12 + 0] = 255;
  LoadAndSetUp();
  struct Case {
    u32 chara, m;
    u8 expected;
  };
  // A stored 0 is a real answer, while a stored 255 reads as 111. Byte 12 of chara 0 would be byte
  // 0 of chara 1, so m needs its own bound. The largest id matters because 0xFFFFFFFF * 12 wraps
  // in 32 bits.
  for (const Case& c : {Case{0, 3, 42}, Case{69, 11, 7}, Case{1, 0, 0}, Case{5, 0, 111}, Case{70, 0, 111},
                        Case{0, 12, 111}, Case{0xFFFFFFFF, 0, 111}}) {
    EXPECT_EQ(GetCharaTableByte(c.chara, c.m), c.expected) << c.chara << "," << c.m;
  }
  UnloadGameDataTables();
  EXPECT_EQ(GetCharaTableByte(0, 3), 111) << "not loaded";
}

TEST_F(PersonData, AWeaponWordOfAllOnesMeansAbsent) {
  std::vector<u8>& file = env.source.Get(7480);
  auto weapon = [&](u32 id) { return CCharaParamTable::kWeaponOffset + 12 * id; };
  PutField<u32>(file, weapon(0), 1200);
  PutField<u32>(file, weapon(1), 0xFFFFFFFF);
  // Weapon 362 is the last record: it starts at 3136 + 12 * 362 = 7480 and ends at 7492, where the
  // weapon sets begin. Id 363 would read a weapon set as a weapon.
  file[weapon(362) + 10] = 4;
  LoadAndSetUp();
  EXPECT_TRUE(g_CharaParamTable.IsWeaponPresent(0));
  EXPECT_FALSE(g_CharaParamTable.IsWeaponPresent(1));
  EXPECT_TRUE(g_CharaParamTable.IsWeaponPresent(362));
  EXPECT_FALSE(g_CharaParamTable.IsWeaponPresent(363)) << "no record";
  EXPECT_EQ(CCharaParamTable::GetWeaponClass(g_CharaParamTable.GetWeapon(362)), 4);
}

TEST_F(PersonData, CostsAndThresholdsReadTheirScales) {
  std::vector<u8>& file = env.source.Get(7480);
  // Costs are u16 values four bytes apart, with rank D thresholds in the gaps: level 10 lies at
  // 28064, threshold 9 at 28066. Rank D level 11 and rank A level 2 both come to 28068, and rank C
  // level 6 comes to 28568, which is value word 1.
  PutField<u16>(file, 28024 + 4 * 10, 1010);
  PutField<u16>(file, 28060 + 4 * 2, 222);
  PutField<u16>(file, 28544 + 4 * 6, 666);
  PutField<u16>(file, 28116 + 8 * 2, 82);
  file[28030 + 4 * 9] = 9;
  file[28098 + 4 * 4] = 44;
  LoadAndSetUp();
  EXPECT_EQ(g_CharaParamTable.GetCost(eCOST_RANK_D, 10), 1010);
  EXPECT_EQ(g_CharaParamTable.GetCost(eCOST_RANK_D, 11), 222) << "rank D's last level shares its word with rank A's first";
  EXPECT_EQ(g_CharaParamTable.GetCost(eCOST_RANK_A, 2), 222);
  EXPECT_EQ(g_CharaParamTable.GetCost(eCOST_RANK_C, 6), 666);
  EXPECT_EQ(g_CharaParamTable.GetCost(eCOST_FACILITY, 2), 82);
  EXPECT_EQ(g_CharaParamTable.GetCost(eCOST_RANK_A, 1), 0) << "level below the scale";
  EXPECT_EQ(g_CharaParamTable.GetCost(eCOST_RANK_B, 6), 0);
  EXPECT_EQ(g_CharaParamTable.GetThreshold(eTHRESHOLD_RANK_D, 9), 9);
  EXPECT_EQ(g_CharaParamTable.GetThreshold(eTHRESHOLD_FIVE_STEP, 4), 44);
  EXPECT_EQ(g_CharaParamTable.GetThreshold(eTHRESHOLD_THREE_STEP, 2), 0);
  EXPECT_EQ(g_CharaParamTable.GetValueWord(1), 666u) << "the last rank-C cost is the low half of value word 1";
  EXPECT_EQ(g_CharaParamTable.GetValueWord(2), 0u) << "past the minimum file";
  // The field words start at word 0, which value words leave out.
  PutField<u32>(file, 28564, 300);
  // The bytes were patched after the first load, so the tables are loaded again before word 0 is
  // read. Value word 0 still answers 0 although 300 is stored there.
  LoadAndSetUp();
  EXPECT_EQ(g_CharaParamTable.GetValueWord(0), 0u);
  EXPECT_EQ(g_CharaParamTable.GetFieldWord(0), 300u) << "the talk distance";
  EXPECT_EQ(g_CharaParamTable.GetFieldWord(1), g_CharaParamTable.GetValueWord(1));
  EXPECT_EQ(g_CharaParamTable.GetFieldWord(2), 0u) << "past the minimum file";
}

TEST_F(PersonData, FoldedKindsAndRecordIndexes) {
  std::vector<u8>& file = env.source.Get(7479);
  // Both ends of each folded range, with 74 and 85 as the nearest kinds that stay unchanged.
  const u8 kinds[] = {74, 75, 78, 79, 82, 83, 84, 85};
  for (u32 i = 0; i < 8; ++i) file[i * 44 + 27] = kinds[i];
  LoadAndSetUp();
  const u8 folded[] = {74, 59, 59, 60, 60, 61, 61, 85};
  for (u32 i = 0; i < 8; ++i) {
    EXPECT_EQ(CPersonTable::GetFoldedKind(g_PersonTable.GetRecord(i), true), folded[i]) << i;
    EXPECT_EQ(CPersonTable::GetFoldedKind(g_PersonTable.GetRecord(i), false), kinds[i]) << i;
  }
  EXPECT_EQ(g_PersonTable.IndexOf(g_PersonTable.GetRecord(1933)), 1933);
  EXPECT_EQ(g_PersonTable.IndexOf(nullptr), -1);
  EXPECT_EQ(g_PersonTable.GetRecord(1934), nullptr);
  EXPECT_EQ(g_PersonTable.GetChapterStep(189), reinterpret_cast<const S_CHAPTER_STEP_RECORD*>(
                                                  g_PersonTable.GetFile().GetData() + 117508 + 28 * 189));
  // Step 189 ends at 122828, exactly where the collection list starts, so step 190 would read
  // collection entries as a chapter step.
  EXPECT_EQ(g_PersonTable.GetChapterStep(190), nullptr);
}

// The story's view of a chapter-step record: scenes at 8, value at 16, kind
// at 18 and flags at 24, little-endian; steps outside 0-189 have none.
TEST_F(PersonData, StoryStepRecordsReadTheirFields) {
  // Scene entries 246 and 0xFFFF must come back as stored: the reader does not filter them, so
  // skipping them is left to its callers. The flags combine to 0x8011, with bits from both flag
  // enums in one word.
  const S_STORY_STEP written{{12, 246, 0xFFFF, 3}, 170,
                             static_cast<u16>(eCHAPTER_STEP | u16{eSTORY_STEP_SEQUENCE_FLAG} | eSTORY_STEP_ALT_MUSIC),
                             eSTORY_STEP_WAR};
  talv::fixtures::PutStoryStep(&env.source.Get(7479), 189, written);
  LoadAndSetUp();
  S_STORY_STEP read{};
  ASSERT_TRUE(GetStoryStepRecord(189, &read));
  EXPECT_THAT(read.scenes, ::testing::ElementsAre(12, 246, 0xFFFF, 3));
  EXPECT_EQ(read.value, 170);
  EXPECT_EQ(read.kind, eSTORY_STEP_WAR);
  EXPECT_EQ(read.flags, written.flags);
  EXPECT_EQ(g_PersonTable.GetChapterStep(189)->chapterFlags, written.flags) << "the same flag word as the chapter step";
  EXPECT_FALSE(GetStoryStepRecord(190, &read));
  // Step 0 exists here, so the null output pointer alone makes this false.
  EXPECT_FALSE(GetStoryStepRecord(0, nullptr));
  g_PersonTable.Unload();
  EXPECT_FALSE(GetStoryStepRecord(0, &read)) << "without the table";
}


// The greeting's story classes by chara; a record's class follows its
// person's chara, and a person who is no playable chara has class 6.
TEST_F(PersonData, StoryClassesByCharaAndPersonIndexRecord) {
  const std::pair<u32, u32> classes[] = {{0, 0},  {61, 0}, {65, 0}, {8, 1},  {46, 2}, {62, 2},  {67, 2},
                                         {56, 3}, {64, 3}, {57, 4}, {63, 4}, {58, 5}, {1, 6},   {69, 6},
                                         {70, 6}, {2000, 6}};
  // Runs before this test loads its files: the class of a chara is asked for by id alone, and ids
  // past the roster such as 70 and 2000 fall into class 6.
  for (const auto& [chara, story] : classes) EXPECT_EQ(GetCharaStoryClass(chara), story) << chara;
  std::vector<u8>& file = env.source.Get(7487);
  PutField<u16>(file, 0 * 48 + 2, 58);
  PutField<u16>(file, 1 * 48 + 2, 8);
  PutField<u16>(file, 2 * 48 + 2, 100);
  LoadAndSetUp();
  EXPECT_EQ(GetPersonIndexStoryClass(0), 5u);
  EXPECT_EQ(GetPersonIndexStoryClass(1), 1u);
  EXPECT_EQ(GetPersonIndexStoryClass(2), 6u);
  // Record 204 would start at 204 * 48 = 9792, the first voice-line set, so it must count as no
  // record and give class 6.
  EXPECT_EQ(GetPersonIndexStoryClass(204), 6u);
}


}  // namespace
