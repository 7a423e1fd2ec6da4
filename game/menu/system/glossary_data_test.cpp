// The glossary table as the glossary screens read it: categories, the
// pages a term collects (bounded), names, and reading a term with its
// achievements.
#include "game/menu/system/glossary_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/campaign_fakes.h"
#include "game/data/game_flags.h"
#include "game/menu/menu_test_support.h"
#include "tools/fixtures/glossary_tables.h"

namespace talv::testing {
namespace {

class GlossaryDataTest : public MenuPartsTest {
 protected:
  void SetUp() override {
    MenuPartsTest::SetUp();
    std::memset(&g_GameFlags, 0, sizeof g_GameFlags);
    g_CampaignServices.achievements = &achievements;
  }
  void ReleaseMenuObjects() override {
    g_TipTable.Unload();
    // The service pointer refers to a member of this fixture, so it is reset here; left set, it
    // would dangle once the test object is gone.
    g_CampaignServices.achievements = nullptr;
    std::memset(&g_GameFlags, 0, sizeof g_GameFlags);
  }
  // Returns void because ASSERT_TRUE needs it; a failure leaves this helper only, not the calling
  // test.
  void Load(std::vector<u8> bytes) {
    files.Set(17545, std::move(bytes));
    ASSERT_TRUE(g_TipTable.Load());
  }
  std::vector<u32> Pages(u32 term) {
    // CollectPages fills just the first n entries, so the rest of the array stays uninitialised
    // and is not copied.
    u32 pages[glossary::kMaxTermPages];
    const u32 n = glossary::CollectPages(term, pages);
    return std::vector<u32>(pages, pages + n);
  }

  CFakeAchievements achievements;
};

TEST_F(GlossaryDataTest, CategoriesAboveThreeAndMissingRecordsHaveNone) {
  Load(fixtures::WriteGlossaryTermTable({{1, 3}, {2, 4}, {3, 0xFFFF}}, {}));
  EXPECT_EQ(glossary::GetCategory(0), 0u);
  EXPECT_EQ(glossary::GetCategory(1), 3u);
  EXPECT_EQ(glossary::GetCategory(2), glossary::kCategoryCount);
  EXPECT_EQ(glossary::GetCategory(3), glossary::kCategoryCount);
  EXPECT_EQ(glossary::GetCategory(500), glossary::kCategoryCount);
}

TEST_F(GlossaryDataTest, PagesInRecordOrderAtMostSixteen) {
  // Records 2 to 39 name term 7, which makes 38 pages; the limit of 16 keeps records 2 to 17.
  std::vector<u16> owners(40, 7);
  owners[0] = 500;  // a page of no term
  owners[1] = 3;
  Load(fixtures::WriteGlossaryTermTable({}, owners));
  const std::vector<u32> seven = Pages(7);
  ASSERT_EQ(seven.size(), glossary::kMaxTermPages);
  EXPECT_EQ(seven.front(), 2u);
  EXPECT_EQ(seven.back(), 17u);
  EXPECT_EQ(Pages(3), std::vector<u32>{1});
  EXPECT_TRUE(Pages(500).empty());
  EXPECT_TRUE(Pages(4).empty());
}

TEST_F(GlossaryDataTest, AShortFileHasNoPages) {
  std::vector<u8> bytes = fixtures::WriteGlossaryTermTable({}, {5, 5, 5});
  // The two bytes left of the second record would hold its term number, yet the record is
  // incomplete and is not counted.
  bytes.resize(500 * 32 + 6);  // the second page record cut
  Load(bytes);
  EXPECT_EQ(Pages(5), std::vector<u32>{0});
  g_TipTable.Unload();
  EXPECT_TRUE(Pages(5).empty());
}

TEST_F(GlossaryDataTest, ReadingSetsReadClearsNewAndTestsTheAchievements) {
  // Three counted terms (group below 190): 0, 1, 2; the rest not counted.
  std::vector<fixtures::GlossaryTerm> terms = {{0, 0, 0}, {1, 0, 189}, {2, 0, 5}};
  Load(fixtures::WriteGlossaryTermTable(terms, {}));
  SetGameFlag(glossary::kNewFlag + 1);
  glossary::MarkRead(1);
  EXPECT_TRUE(glossary::IsRead(1));
  EXPECT_FALSE(glossary::IsNew(1));
  // Only term 1 of the three counted terms is read, so neither the fifty nor the "all terms"
  // achievement is requested.
  EXPECT_EQ(achievements.requested, std::vector<u32>{13});

  // Terms 100 to 148 add 49 read terms to term 1, which brings the fifty-term achievement within
  // reach. They are not counted terms, so after MarkRead(0) the counted ones stand at 2 of 3 and
  // 15 is not requested.
  for (u32 t = 100; t < 149; ++t) SetGameFlag(glossary::kReadFlag + t);
  achievements.requested.clear();
  glossary::MarkRead(0);  // 50 read
  EXPECT_EQ(achievements.requested, (std::vector<u32>{13, 14}));

  achievements.requested.clear();
  glossary::MarkRead(2);  // every counted term read
  // Achievements already requested are requested again on each read, so 13 and 14 come back beside
  // 15.
  EXPECT_EQ(achievements.requested, (std::vector<u32>{13, 14, 15}));

  achievements.requested.clear();
  glossary::MarkRead(500);
  // A term out of range returns before the achievements are tested, although all three conditions
  // still hold.
  EXPECT_TRUE(achievements.requested.empty());
}

}  // namespace
}  // namespace talv::testing
