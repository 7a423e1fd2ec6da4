/*
 * Opens the submenu in various modes and flag states, then checks the rows listed, the row the
 * cursor starts on and the result of closing. The expected ids restate the page's mode table, so a
 * change there has to be repeated here.
 */
#include "game/menu/system/system_menu_page.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/data/system_data.h"
#include "game/menu/options/options_test_support.h"

namespace talv::testing {
namespace {

// Resets the global system data before and after each test, so one test's flag byte can't decide
// what another test lists.
class SystemMenuPageTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    ResetSystemData();
  }
  void ReleaseMenuObjects() override {
    OptionsTest::ReleaseMenuObjects();
    ResetSystemData();
  }
  CSystemMenuPage* Open(u32 mode, u32 wanted, u8 flags) {
    // Written before the page opens, because the rows are chosen during opening and not updated
    // afterwards.
    g_SystemData.flagBlock[0] = flags;
    auto* page = static_cast<CSystemMenuPage*>(Own(CreateSystemMenuPage(&mainHeap)));
    if (!page) return nullptr;
    page->Setup(mode, wanted);
    OpenPage(page);
    return page;
  }
  static std::vector<i32> Ids(const CSystemMenuPage& page) {
    std::vector<i32> out;
    for (u32 i = 0; i < page.panel->count; ++i) out.push_back(page.panel->entries[i].value);
    return out;
  }
  // Steps until the page reports its close result.
  u32 RunToClose(CMenuWindow* page) {
    // The step limit turns a page that never closes into a result of 0 instead of a hang.
    for (int i = 0; i < 60; ++i)
      if (const u32 r = page->Step(1.0f)) return r;
    return 0;
  }
};

TEST_F(SystemMenuPageTest, ModeListsFollowTheProgressFlag) {
  struct SCase {
    u32 mode;
    u8 flags;
    std::vector<i32> ids;
  };
  // 0xFE sets every bit except bit 0, proving that only that bit lists id 3. Mode 7 lies past the
  // five modes and must give an empty panel.
  const SCase cases[] = {
      {0, 1, {5, 0, 1, 2, 3, 7, 8}}, {0, 0, {5, 0, 1, 2, 7, 8}}, {1, 1, {6, 0, 1, 2, 3, 8}},
      {2, 1, {0, 1, 2, 3, 8}},       {3, 0, {0, 1, 2, 4}},       {3, 1, {0, 1, 2, 3, 4}},
      {3, 0xFE, {0, 1, 2, 4}},       {4, 1, {0, 1, 2, 3}},       {7, 1, {}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " flags " << int(c.flags));
    CSystemMenuPage* page = Open(c.mode, 0, c.flags);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Ids(*page), c.ids);
    EXPECT_EQ(page->panel->inputOn, 1u);
    EXPECT_EQ(page->captionMessage, 169u);
    EXPECT_EQ(page->iconGroup, 15);
  }
}

TEST_F(SystemMenuPageTest, WantedIdSelectsItsRowOrTheFirst) {
  CSystemMenuPage* page = Open(3, 4, 1);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->panel->cursor, 4u);
  page = Open(3, 3, 0);  // id 3 is not listed without the flag
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->panel->cursor, 0u);
  // Mode 2 has no id 6 whatever the flag says, so the cursor falls back to row 0.
  page = Open(2, 6, 1);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->panel->cursor, 0u);
}

TEST_F(SystemMenuPageTest, DecideReportsTheEntryAndCancelWins) {
  CSystemMenuPage* page = Open(0, 7, 1);
  ASSERT_NE(page, nullptr);
  Tap(page, kDecide);
  EXPECT_EQ(page->GetChosenId(), 7u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(RunToClose(page), 1u);

  page = Open(0, 7, 1);
  ASSERT_NE(page, nullptr);
  // Both buttons go down in the same step; one sound and result 2 show that decide was not handled
  // as well.
  Tap(page, kDecide | kCancel);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_EQ(RunToClose(page), 2u);
  EXPECT_EQ(page->TakeResult(), 0u);
}

}  // namespace
}  // namespace talv::testing
