// The glossary list: folded-name order, equal names, long names, the
// categories that have known terms and a category's fill.
#include "game/menu/system/glossary_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/game_flags.h"
#include "game/data/text_bank.h"
#include "game/menu/menu_test_support.h"
#include "tools/fixtures/glossary_tables.h"

namespace talv::testing {
namespace {

TEST(GlossaryFoldTest, FoldedOrder) {
  struct SCase {
    const char* a;
    const char* b;
    int sign;
  };
  // The two differ only in their 300th byte, so a compare that stopped earlier would call them
  // equal.
  const std::string longA(300, 'a'), longB = std::string(299, 'a') + "b";
  const SCase cases[] = {
      {"apple", "Apple", 0},
      {"APPLE", "banana", -1},
      {"\xC5\x8C" "x", "ox", 0},   // 0xC5 0x8C folds to "o"
      {"\xC5\x8D", "o", 0},
      {"\xC5\xAA", "u", 0},
      {"\xC5\xAB" "a", "ub", -1},
      {"\xC5\x90", "z", 0},        // any other 0xC5 sequence is "z"
      {"\xC5\x90", "y", 1},
      {"ab", "abc", -1},           // a prefix first
      {"\xE0", "z", 1},            // unsigned bytes
      {longA.c_str(), longB.c_str(), -1},  // no fixed buffer
      {"\xC5", "\xC5", 0},
  };
  for (const SCase& c : cases) {
    const int r = glossary::CompareFolded(c.a, c.b);
    // Brings r down to -1, 0 or 1, since only its sign is promised.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
  }
}

// Gives a test an empty list and cleared flags. Load comes before the first AddTerm, because a row
// takes its text from the names loaded there.
class GlossaryListTest : public MenuPartsTest {
 protected:
  void SetUp() override {
    MenuPartsTest::SetUp();
    // A fatal failure in the base only leaves the base's SetUp, so this one has to stop by itself.
    if (HasFatalFailure()) return;
    std::memset(&g_GameFlags, 0, sizeof g_GameFlags);
    list = CreateGlossaryList(&mainHeap);
    ASSERT_NE(list, nullptr);
  }
  void ReleaseMenuObjects() override {
    CMenuObject::Destroy(&mainHeap, list);
    g_TipTable.Unload();
    g_RecordTextBank.Unload();
    // The flags are global, so they are cleared again for whatever runs next.
    std::memset(&g_GameFlags, 0, sizeof g_GameFlags);
  }
  void Load(const std::vector<fixtures::GlossaryTerm>& terms, const std::map<u32, std::string>& names) {
    files.Set(17545, fixtures::WriteGlossaryTermTable(terms, {}));
    ASSERT_TRUE(g_TipTable.Load());
    // Only list 1 is filled, at the entry with the term's own number; a term without a name gets
    // an empty text.
    files.Set(g_RecordTextBank.GetFileId(), BuildTextBankFile(g_RecordTextBank, [&](u32 l, u32 e) {
                const auto it = names.find(e);
                return l == 1 && it != names.end() ? it->second : std::string();
              }));
    ASSERT_TRUE(g_RecordTextBank.Load());
    ASSERT_TRUE(g_RecordTextBank.Commit(&mainHeap));
  }
  std::vector<u32> Terms() const { return std::vector<u32>(list->terms, list->terms + list->count); }

  CGlossaryList* list = nullptr;
};

TEST_F(GlossaryListTest, SortedInsertionFoldsAndPutsTheNewTermBeforeAnEqualOne) {
  Load({}, {{1, "Pear"}, {2, "\xC5\x8C" "mega"}, {3, "orange"}, {4, "\xC5\x90" "eta"}, {5, "apple"},
            {6, "PEAR"}, {7, "zebra"}});
  // Each value is ten times its term, so a value that did not move along with its row would show:
  // term 5 ends in row 0 and must bring 50 there.
  for (u32 t : {1u, 2u, 3u, 4u, 5u, 6u, 7u}) list->AddTerm(t * 10, t, true);
  // "omega" before "orange"; "zeta" after "zebra"; term 6 ("pear") before term 1.
  EXPECT_EQ(Terms(), (std::vector<u32>{5, 2, 3, 6, 1, 7, 4}));
  EXPECT_EQ(list->values[0], 50u);
  EXPECT_STREQ(list->itemTexts[1], "\xC5\x8C" "mega");
  list->AddTerm(8, 8, false);  // unsorted: appended
  EXPECT_EQ(list->GetTerm(7), 8);
  EXPECT_EQ(list->GetTerm(8), -1);
}

TEST_F(GlossaryListTest, CategoriesWithKnownTermsAndTheirFill) {
  // Term 14 is known but its category 9 lies outside 0-3, so it must add nothing; categories 1 and
  // 3 remain.
  Load({{10, 1}, {11, 3}, {12, 3}, {13, 2}, {14, 9}}, {{10, "b"}, {11, "z"}, {12, "a"}});
  for (u32 t : {10u, 11u, 12u, 14u}) SetGameFlag(glossary::kKnownFlag + t);  // 13 (category 2) unknown
  u32 categories[glossary::kCategoryCount];
  ASSERT_EQ(glossary::FindKnownCategories(categories), 2u);
  EXPECT_EQ(categories[0], 1u);
  EXPECT_EQ(categories[1], 3u);
  EXPECT_EQ(glossary::kFirstCategoryLabel + categories[0], 390u);
  EXPECT_EQ(glossary::kFirstCategoryLabel + categories[1], 392u);
  // Term 11 goes in first, then 12 is put before it because "a" sorts before "z".
  list->FillCategory(3);
  EXPECT_EQ(Terms(), (std::vector<u32>{12, 11}));
  // Nothing in category 2 is known, so the fill must still remove the rows left from category 3.
  list->FillCategory(2);
  EXPECT_TRUE(Terms().empty());
}

TEST_F(GlossaryListTest, FiveHundredRowsAtMost) {
  Load({}, {});
  // The last ten calls meet a full list, by both the sorted and the appending path. The modulo
  // keeps the terms within 0-499.
  for (u32 i = 0; i < 510; ++i) list->AddTerm(i, i % 500, i % 2 == 0);
  EXPECT_EQ(list->count, CGlossaryList::kMaxRows);
}

}  // namespace
}  // namespace talv::testing
