/*
 * Checks the text look-ups against made-up banks in which each entry spells its own bank, list and
 * number, so a returned string shows exactly which entry was read. A test first patches bytes of
 * the data files and bank texts, then calls LoadAndSetUp, and only then asks for texts. The cases
 * sit mostly at the edges of ranges and at the fallbacks. The substitution test also needs a
 * current scenario, which it sets after loading.
 */
#include "game/data/texts.h"

#include <string>

#include "game/data/campaign_data.h"
#include "game/data/campaign_test_support.h"
#include "game/data/item_data.h"
#include "game/data/names.h"
#include "game/data/rules_fakes.h"
#include "game/data/text_bank.h"

namespace {

// Main-bank entries read "M<list>.<entry>", menu-bank entries "U<list>.<entry>".
class Texts : public CampaignTest {
 protected:
  void SetUp() override {
    CampaignTest::SetUp();
    SetBank(g_MainTextBank, "M");
    SetBank(g_MenuTextBank, "U");
  }
  void SetBank(const CTextBank& bank, const std::string& mark,
               std::function<std::string(u32, u32)> override = nullptr) {
    // An override that returns an empty string leaves the entry with its default mark, so a test
    // spells out only the entries it cares about. The lambda captures by value and holds its own
    // copies of the mark and the override.
    env.source.Set(bank.GetFileId(), BuildTextBankFile(bank, [=](u32 list, u32 entry) {
                     const std::string text = override ? override(list, entry) : std::string();
                     return text.empty() ? mark + std::to_string(list) + "." + std::to_string(entry) : text;
                   }));
  }
  void SetItem(u32 id, u8 category) { talv::fixtures::PutItemCategory(&File(kItemFile), id, category); }
  void SetDescription(u32 k, u8 kind, i16 first, i16 second) {
    S_ITEM_DESCRIPTION record{};
    record.firstValue = first;
    record.secondValue = second;
    record.formatKind = kind;
    talv::fixtures::PutBattleItemDescription(&File(kItemFile), k, record);
  }

  // No scenario is current until a test calls Set, which lets the same test check the texts before
  // and after.
  CTestScenario scenario;
};

TEST_F(Texts, ListEntriesByNumber) {
  // The offsets are record size times record number plus the field's place: 44 * 3 + 30 is byte 30
  // of chara 3's 44-byte record. The lines below follow the same pattern with their own record
  // sizes.
  File(kCharaFile)[44 * 3 + 30] = 1;  // chara 3's class
  PutField<u16>(File(kScenarioFile), 60 * 7 + 32, 12);  // scenario 7's name
  PutField<u16>(File(7489), CWarTable::kWarOffset + 112 * 2 + 2, 7);  // war 2's scenario
  // War 3 gets a scenario number without a record, so its name is expected to be empty.
  PutField<u16>(File(7489), CWarTable::kWarOffset + 112 * 3 + 2, 365);
  PutField<u16>(File(7489), CWarTable::kJoinOffset + 16 * 4 + 2, 33);  // join record 4's text
  PutField<u16>(File(7484), 4 * 2, 17);  // unlock category 2's title
  PutField<u16>(File(7490), 20 * 5, 19);  // goal row 5's text
  LoadAndSetUp();
  struct S_CASE {
    const char* text;
    const char* expected;
  };
  // The look-ups run while this array is being built, so it has to come after LoadAndSetUp. The
  // pointers are compared later, with the banks still loaded.
  const S_CASE cases[] = {
      {GetCharaNameText(3), "M6.3"},
      {GetCharaNameText(68), ""},
      {GetShortText(-1, false), ""},
      {GetShortText(1, true), "M7.1"},  // no scenario is current
      {GetMenuListText12(11), "U6.256"},
      {GetMenuListText12(12), "U6.245"},
      {GetMenuListText9(8), "U6.319"},
      {GetMenuListText9(9), ""},
      {GetCachedMenuText4(3), "U6.392"},
      {GetCachedMenuText4(4), ""},
      {GetClassText(2, false), "U6.105"},
      {GetClassText(4, false), ""},
      {GetClassText(0, true), "U6.107"},
      {GetCharaClassText(3), "U6.104"},
      {GetCharaClassText(65), "U6.107"},
      {GetPadButtonText(0), "U18.320"},
      {GetPadButtonText(23), "U18.342"},
      {GetPadButtonText(24), ""},
      {GetJoinRecordName(5), "M20.5"},
      {GetGeneralText(281), "M8.281"},
      {GetGeneralText(381), ""},
      {GetScenarioName(7), "M29.12"},
      {g_WarTable.GetScenarioName(2), "M29.12"},
      {g_WarTable.GetScenarioName(3), ""},
      {g_WarTable.GetJoinRecordText(4), "U11.33"},
      {GetUnlockListText(2), "M10.17"},
      {g_GoalTable.GetRowText(5), "M10.19"},
  };
  for (const S_CASE& c : cases) EXPECT_STREQ(c.text, c.expected);
  char out[16];
  CopyMainBankText(9, out, sizeof(out));
  EXPECT_STREQ(out, "M8.9");
  // Three bytes hold two characters and the terminator, so "M8.9" is cut to "M8".
  CopyMainBankText(9, out, 3);
  EXPECT_STREQ(out, "M8");
}

TEST_F(Texts, KeyCodesAndKeySlots) {
  // The pairs take both sides of each change of rule: 39, 40 and 41 around the entry set apart, 85
  // and 86 where the table begins, and 89, 222 and 255 for codes without a text. No bank is read
  // here, so this runs before loading.
  const std::pair<u32, u32> codes[] = {{0, 147},   {39, 186},  {40, 263}, {41, 187}, {85, 231}, {86, 230},
                                       {100, 233}, {221, 262}, {89, 0},   {222, 0},  {255, 0}};
  for (const auto& [code, index] : codes) EXPECT_EQ(GetKeyCodeTextIndex(code), index) << code;

  LoadAndSetUp();
  EXPECT_STREQ(GetKeySlotText(136), "U6.409");
  EXPECT_STREQ(GetKeySlotText(5), "") << "no key table";
  CFakeKeyTable keys;
  // Code 44 is above 40 and reads entry 44 + 146 = 190.
  keys.codes[5] = 44;
  keys.codes[6] = 89;
  g_CampaignServices.keyTable = &keys;
  EXPECT_STREQ(GetKeySlotText(5), "U18.190");
  EXPECT_STREQ(GetKeySlotText(6), "U18.0") << "a code without a text of its own";
  // Slot 137 is past the last one and stays empty although a key table is now set.
  EXPECT_STREQ(GetKeySlotText(137), "");
}

TEST_F(Texts, PadGlyphs) {
  // The last byte is 0x80 plus the glyph value, so n = 0 with value 3 ends in 0x83 and n = 3 with
  // value 0 ends in 0x80.
  const std::pair<u32, const char*> glyphs[] = {
      {0, "\xEE\x80\x83"}, {3, "\xEE\x80\x80"}, {12, "\xEE\x80\x99"}, {15, "\xEE\x80\x8E"},
      {16, "dummy"},       {20, "dummy"},       {31, "dummy"},       {32, "None"},
      {33, ""},
  };
  for (const auto& [n, expected] : glyphs) {
    char out[8];
    FormatPadGlyph(out, sizeof(out), n);
    EXPECT_STREQ(out, expected) << n;
  }
  char small[3];
  FormatPadGlyph(small, sizeof(small), 32);
  EXPECT_STREQ(small, "No");
}

TEST_F(Texts, TheSubstitutionSwapsShortTextsAndTitles) {
  // Sets the substitution bit in the first byte of scenario 9's 60-byte record.
  File(kScenarioFile)[60 * 9] = 0x02;
  PutField<u16>(File(7479), 15 * 44 + 4, 40);  // person 15's family part
  // The family name is list 0 entry 40, the part person 15 was just given, and title 6 contains
  // it. Title 5 keeps its default mark, which is how the swap is recognised below.
  SetBank(g_MainTextBank, "M", [](u32 list, u32 entry) {
    if (list == 0 && entry == 40) return std::string("Vael");
    if (list == 9 && entry == 6) return std::string("Lord Vael of the Pass");
    return std::string();
  });
  LoadAndSetUp();
  char out[32];
  GetTitleText(6, out, sizeof(out), true);
  EXPECT_STREQ(out, "Lord Vael of the Pass") << "no scenario is current";
  scenario.Set(9);
  EXPECT_STREQ(GetShortText(1, true), "M7.0");
  EXPECT_STREQ(GetShortText(1, false), "M7.1");
  // Only entry 1 is swapped; entry 2 reads as itself under the same scenario.
  EXPECT_STREQ(GetShortText(2, true), "M7.2");
  GetTitleText(6, out, sizeof(out), true);
  EXPECT_STREQ(out, "M9.5");
  GetTitleText(7, out, sizeof(out), true);
  EXPECT_STREQ(out, "M9.7") << "a title without the name";
  GetTitleText(6, out, sizeof(out), false);
  EXPECT_STREQ(out, "Lord Vael of the Pass");
}

TEST_F(Texts, ItemNamesAndDescriptionsByCategory) {
  // One item for each branch: 0 is a material, 2 and 1 are the categories with their own lists,
  // and 7 stands for any other category.
  SetItem(3, 0);
  SetItem(135, 2);
  SetItem(240, 1);
  SetItem(250, 7);
  LoadAndSetUp();
  // The category lists count from their first id, so 135 gives entry 5 and 240 gives entry 10.
  // Items 250 and 400 take the fallback, which comes from the main bank even for a description.
  const std::tuple<u32, const char*, const char*> items[] = {
      {3, "M17.3", "U16.3"},     {135, "M16.5", "U17.5"}, {240, "M31.10", "U15.10"},
      {250, "M31.0", "M31.0"},   {400, "M31.0", "M31.0"},
  };
  for (const auto& [id, name, description] : items) {
    EXPECT_STREQ(g_ItemTable.GetName(id), name) << id;
    EXPECT_STREQ(GetItemDescription(id), description) << id;
  }
}

TEST_F(Texts, DescriptionsTakeTheirValuesByFormatKind) {
  // Two placeholders in each text make the number of filled values visible.
  SetBank(g_MenuTextBank, "U", [](u32 list, u32 entry) {
    return list == 15 && entry < 6 ? std::string("[%d|%d]") : std::string();
  });
  // The kinds cover each group: 0 and 9 fill none, 5 fills one, 12 and 13 fill two, and 14 is the
  // first one refused.
  SetDescription(0, 0, 7, 3);
  SetDescription(1, 5, 7, 3);
  SetDescription(2, 12, 7, 3);
  SetDescription(3, 9, 7, 3);
  SetDescription(4, 14, 7, 3);
  // Negative values, down to the lowest 16-bit one, have to keep their sign when widened.
  SetDescription(5, 13, -1, -32768);
  LoadAndSetUp();
  const std::pair<u32, const char*> cases[] = {
      {0, "[%d|%d]"}, {1, "[7|%d]"}, {2, "[7|3]"}, {3, "[%d|%d]"}, {5, "[-1|-32768]"},
  };
  for (const auto& [k, expected] : cases) {
    char out[32] = "unchanged";
    EXPECT_TRUE(g_ItemTable.FormatDescription(k, out, sizeof(out)));
    EXPECT_STREQ(out, expected) << k;
  }
  char out[32] = "unchanged";
  EXPECT_FALSE(g_ItemTable.FormatDescription(4, out, sizeof(out))) << "kind 14 writes nothing";
  EXPECT_FALSE(g_ItemTable.FormatDescription(56, out, sizeof(out)));
  // The buffer still holds its first text after both refusals.
  EXPECT_STREQ(out, "unchanged");
}

}  // namespace
