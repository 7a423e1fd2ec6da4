// Person portraits, icons and names: the player-made character's images by
// portrait kind and sex, the slot persons' substitutions, the icon and
// portrait ranges, and the custom names.
#include "game/battle/rules/person_portraits.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/battle/rules/rules_test_support.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"

namespace {

using Source = EPersonImageSource;

// Points the global battle main at the fixture's own object, so the portrait images a test sets
// through main are the ones the lookups see. Game mode 1 is the starting point, and a test that
// needs another mode sets it itself.
class PersonPortraits : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    saved = g_pBattleMain;
    g_pBattleMain = &main;
    g_BattleGlobals.gameMode = 1;
  }
  void TearDown() override {
    // Put back before the base tear-down, so the global no longer points at main when the fixture
    // is destroyed.
    g_pBattleMain = saved;
    RulesTest::TearDown();
  }
  // Person `person` uses appearance record `record` with the icon and portrait indexes.
  void Appearance(u32 person, u16 record, u16 icon, u16 portrait) {
    // Byte 18 of the 44-byte person record names a 28-byte appearance record, whose first two u16
    // are the icon and portrait indexes. Person 7 with record 12 writes 12 at byte 326 and its
    // icon 336 bytes into the appearance table. The tests call this before LoadData.
    PutField<u16>(env.source.Get(kPersonFile), 44 * person + 18, record);
    PutField<u16>(env.source.Get(kPersonFile), CPersonTable::kAppearanceOffset + 28 * record, icon);
    PutField<u16>(env.source.Get(kPersonFile), CPersonTable::kAppearanceOffset + 28 * record + 2, portrait);
  }
  // The player-made character in `slot` with its portrait kind and sex.
  void Custom(u32 slot, u8 kind, u8 sex) {
    g_BattleGlobals.playerCharacterIds[slot] = kBattleCustomChara;
    auto* bytes = reinterpret_cast<u8*>(&g_BattleGlobals.forceUnitRecords[slot]);
    // Written at raw byte offsets of the slot's unit record, so a change to that record's layout
    // has to be followed here.
    bytes[537] = kind;
    bytes[580] = sex;
  }

  CBattleMain main;
  CBattleMain* saved = nullptr;
};

TEST_F(PersonPortraits, ASlotPersonHoldingTheCustomCharacterGivesItsPortrait) {
  Custom(1, 1, 0);
  const SPersonImage icon = GetPersonIcon(1930, 0);
  EXPECT_EQ(icon, (SPersonImage{Source::kImageBank, 9051, 1, 1})) << "slot 1's portrait kind 1";
  EXPECT_EQ(GetPersonIconImage(1930), icon);
  // A slot of a playable character gives that character's icon.
  Appearance(7, 12, 30, 4);
  LoadData();
  g_BattleGlobals.playerCharacterIds[2] = 7;
  EXPECT_EQ(GetPersonIcon(1931, 0), (SPersonImage{Source::kImageBank, 8982 + 30, 0, 0}));
  EXPECT_EQ(GetPersonIconImage(1931), (SPersonImage{Source::kImageBank, 8982 + 30, 0, 0}));
  // 1439 stands for slot 0.
  g_BattleGlobals.playerCharacterIds[0] = 7;
  EXPECT_EQ(GetPersonIcon(1439, 3), (SPersonImage{Source::kImageBank, 8982 + 30, 0, 0}));
}

TEST_F(PersonPortraits, IconAndPortraitIndexesPastTheirImagesReadAsTheFirst) {
  // Index 480 is the first past the icons (8982 + 479 = 9461) and 130 the first past the portraits
  // (16196 + 129 = 16325), so person 5 and person 6 sit on either side of both bounds.
  Appearance(5, 3, 480, 130);  // icon 9462, portrait 16326
  Appearance(6, 4, 479, 129);
  LoadData();
  EXPECT_EQ(GetPersonIcon(5, 0).imageId, 8982u);
  EXPECT_EQ(GetPersonIcon(6, 0).imageId, 9461u);
  EXPECT_EQ(GetPersonPortrait(5).imageId, 16196u);
  EXPECT_EQ(GetPersonPortrait(6).imageId, 16325u);
  EXPECT_EQ(GetPersonPortrait(6).source, Source::kPortraitGroup);
  g_BattleGlobals.gameMode = 0;
  EXPECT_EQ(GetPersonPortrait(6).source, Source::kImageBank) << "loaded on demand in game mode 0";
}

TEST_F(PersonPortraits, CustomPortraitByKindSexAndHolders) {
  struct Case {
    u8 kind, sex;
    bool loaderFilled, customFilled;
    SPersonImage expected;
  };
  const Case cases[] = {
      {0, 0, false, false, {Source::kImageBank, 9051, 0, 1}},  // no rendered portrait: the sex's image
      {0, 1, false, false, {Source::kImageBank, 9052, 0, 1}},
      {0, 1, true, false, {Source::kLoaderHolder, 0, 0, 3}},
      {2, 1, true, true, {Source::kImageBank, 9052, 0, 1}},  // 9050 + kind
      {3, 1, false, false, {Source::kImageBank, 9052, 0, 1}},
      {3, 0, true, true, {Source::kCustomHolder, 0, 0, 2}},
  };
  for (const Case& c : cases) {
    Custom(0, c.kind, c.sex);
    // Both holders are set in every round, so nothing carries over from the case before. Kind 0
    // takes the loader's image when there is one, kind 3 the custom one, and kind 2 ignores both
    // even when they are filled.
    main.m_loaderPortraits[0].images[1] = c.loaderFilled ? 1 : 0;
    main.m_customPortraits[0].images[0] = c.customFilled ? 1 : 0;
    EXPECT_EQ(GetCustomPortrait(0), c.expected) << int(c.kind) << " " << int(c.sex);
    EXPECT_EQ(GetCustomPortrait(4), c.expected) << "slot 4 reads as 0";
    EXPECT_EQ(GetCustomPortraitValue(0), c.kind) << "the talk window's portrait value";
  }
  // Slot 0 still holds kind 3 here, so the 0 shows that this value, unlike the portrait, does not
  // fall back to slot 0.
  EXPECT_EQ(GetCustomPortraitValue(4), 0u);
  g_BattleGlobals.playerCharacterIds[0] = 12;
  EXPECT_EQ(GetCustomPortraitValue(0), 0u) << "a playable character has no custom record";
  g_BattleGlobals.playerCharacterIds[0] = kBattleCustomChara;
  u32 kind = 9;
  // The last round left slot 0 at kind 3 and sex 0 with the custom holder filled, hence the sixth
  // case. kind starts at 9 to show that the call writes it.
  EXPECT_EQ(GetCharacterPortrait(kBattleCustomChara, &kind, 0), cases[5].expected);
  EXPECT_EQ(kind, 1u);
}

TEST_F(PersonPortraits, CharacterPortraitsOfOtherPersonsTakeThePlayablePerson) {
  Appearance(12, 21, 0, 40);
  LoadData();
  u32 kind = 9;
  EXPECT_EQ(GetCharacterPortrait(12, &kind, 1), (SPersonImage{Source::kPortraitGroup, 16196 + 40, 0, 0}));
  EXPECT_EQ(kind, 0u);
  EXPECT_EQ(GetCharacterPortrait(500, &kind, 1).imageId, 16196u) << "the generic person has no record";
  EXPECT_EQ(PlayableToPersonId(68), 68u);
  EXPECT_EQ(PlayableToPersonId(69), kGenericPerson);
}

TEST(PersonPortraitRules, CustomModelIds) {
  // Each row is model, flag and result. The flag moves 59-61 up by 3 to 62-64; without it 62 and
  // 63 move up by 3 to 65 and 66, while 64 and 5 stay as they are.
  const u32 cases[][3] = {{59, 0, 59}, {59, 1, 62}, {60, 0, 60}, {60, 1, 63}, {61, 1, 64},
                          {62, 0, 65}, {63, 0, 66}, {5, 1, 5},   {64, 0, 64}};
  for (auto& c : cases) EXPECT_EQ(GetCustomModelId(c[0], c[1] != 0), c[2]) << c[0] << " " << c[1];
}

TEST_F(PersonPortraits, CustomNamesComeFromTheLookRecord) {
  LoadData();
  CCharaGrowth growth{};
  growth.m_charaId = kBattleCustomChara;
  CCharaLookRecord look{};
  std::memcpy(look.bytes + CCharaLookRecord::kNameOffset, "Astrid", 7);
  char out[8];
  GetCharacterDisplayName(growth, &look, out, sizeof(out), true);
  EXPECT_STREQ(out, "Astrid");
  char small[4];
  GetCharacterFamilyName(growth, &look, small, sizeof(small), false);
  EXPECT_STREQ(small, "Ast") << "cut to fit";
  EXPECT_TRUE(IsCustomCharacter(growth));
  EXPECT_FALSE(HasCustomFlag(growth));
  // The flag is bit 0x40 of byte 462 and independent of the character id, which alone made
  // IsCustomCharacter true above.
  reinterpret_cast<u8*>(&growth)[462] = 0x40;
  EXPECT_TRUE(HasCustomFlag(growth));
}

}  // namespace
