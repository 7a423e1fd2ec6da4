// The menus' factory and stand-ins: a failed Init undoes the object, the
// stand-in page closes with 2 on the configured cancel button, and the
// services' defaults (the player slots' among them).
#include "game/menu/menu_factory.h"

#include "game/data/roster_data.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/menu/player_chara_record.h"
#include "game/ui/ui_test_support.h"

namespace {

// Init answers whatever the constructor was given, so a test picks success or failure. The
// counters are static because they are read after the object has been freed.
class CCountedPart : public CMenuPart {
 public:
  explicit CCountedPart(bool ok) : m_ok(ok) {}
  ~CCountedPart() override { ++destroyed; }
  [[nodiscard]] bool Init(orgl::IMemoryAllocator*) override { return m_ok; }
  void Term(orgl::IMemoryAllocator*) override { ++terms; }
  void Draw(u32) override {}

  static inline u32 terms = 0, destroyed = 0;

 private:
  bool m_ok;
};

class MenuFactoryTest : public talv::testing::UiLogicTest {
 protected:
  // The services and the counters are global, so they are reset before each test; otherwise values
  // left by one test would reach the next.
  void SetUp() override {
    UiLogicTest::SetUp();
    g_MenuServices = {};
    CCountedPart::terms = CCountedPart::destroyed = 0;
  }
  void TearDown() override {
    g_MenuServices = {};
    UiLogicTest::TearDown();
  }
};

TEST_F(MenuFactoryTest, AFailedInitIsTerminatedDestroyedAndFreed) {
  EXPECT_EQ(CreateMenuObject<CCountedPart>(&heap, false), nullptr);
  EXPECT_EQ(CCountedPart::terms, 1u);
  EXPECT_EQ(CCountedPart::destroyed, 1u);
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);

  CCountedPart* part = CreateMenuObject<CCountedPart>(&heap, true);
  ASSERT_NE(part, nullptr);
  // Still 1 from the failed object above: a successful creation does not call Term. Destroy then
  // raises it to 2.
  EXPECT_EQ(CCountedPart::terms, 1u);
  CMenuObject::Destroy(&heap, part);
  EXPECT_EQ(CCountedPart::terms, 2u);

  // With the allocator refusing, no object exists to terminate, and the factory must answer null.
  heap.SetFailAllocations(true);
  EXPECT_EQ(CreateMenuObject<CCountedPart>(&heap, true), nullptr);
  EXPECT_EQ(CreateMenuStandInPage(&heap), nullptr);
  heap.SetFailAllocations(false);
}

TEST_F(MenuFactoryTest, TheStandInPageClosesWith2OnTheCancelButton) {
  // Decide 0 installs no entry, so the default applies: decide 4, cancel 8. Configuring decide as
  // 8 swaps the pair and cancel becomes 4.
  for (const auto& [decide, cancel] : {std::pair{0u, 8u}, {4u, 8u}, {8u, 4u}}) {
    // Static because the entry is a plain function pointer, and a lambda that captured a local
    // would not convert to one.
    static u32 s_decide;
    s_decide = decide;
    test::UseMenuFakes().shell.decideButtonMask = decide ? +[] { return s_decide; } : nullptr;
    CMenuWindow* page = CreateMenuStandInPage(&heap);
    ASSERT_NE(page, nullptr);
    page->OpenWithParam(1);
    // Opening takes several steps; the bound turns a page that never opens into a failed assertion
    // instead of an endless loop.
    for (int i = 0; i < 12 && !page->IsOpen(); ++i) page->Step(1.0f);
    ASSERT_TRUE(page->IsOpen());
    input.Press(1, decide == 8 ? 8 : 4);  // decide does nothing
    EXPECT_EQ(page->Step(1.0f), 0u);
    EXPECT_TRUE(page->IsOpen());
    input.Press(0, cancel);  // another player's cancel neither
    page->Step(1.0f);
    EXPECT_TRUE(page->IsOpen());
    input.Press(1, cancel);
    page->Step(1.0f);
    input.Release();
    // Exactly one sound over the three presses, so neither the decide press nor the other player's
    // cancel made one.
    EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
    u32 result = 0;
    // Step returns 0 until the page has finished closing, then the result.
    for (int i = 0; i < 12 && result == 0; ++i) result = page->Step(1.0f);
    EXPECT_EQ(result, 2u) << "decide " << decide;
    CMenuObject::Destroy(&heap, page);
  }
  CMenuObject* part = CreateMenuStandInPart(&heap);
  ASSERT_NE(part, nullptr);
  part->Open();
  for (int i = 0; i < 10; ++i) part->Step(1.0f);
  EXPECT_TRUE(part->IsOpen());
  CMenuObject::Destroy(&heap, part);
}

TEST_F(MenuFactoryTest, EmptyServiceEntriesGiveTheirDefaults) {
  EXPECT_EQ(menu::DecideButtonMask(), 4u);
  EXPECT_EQ(menu::CancelButtonMask(), 8u);
  EXPECT_EQ(menu::CustomCharaPortrait(), nullptr);
  test::UseMenuFakes().shell.decideButtonMask = [] { return 0u; };
  EXPECT_EQ(menu::DecideButtonMask(), 4u) << "0 reads as 4";
}

TEST_F(MenuFactoryTest, EmptyPlayerSlotEntriesReadAsOneSlotOfTheFirstPartyChara) {
  g_MenuServices = {};
  g_RosterData = CRosterData{};
  // Two party members show that the lowest index wins: 7 first, 9 once 7 loses its flag, then 0.
  g_RosterData.m_growth[7].m_flags464 = kGrowthParty;
  g_RosterData.m_growth[9].m_flags464 = kGrowthParty;
  EXPECT_EQ(menu::GameModeWord(), 0u);
  EXPECT_FALSE(menu::UsesPlayerRecords());
  EXPECT_EQ(menu::PlayerSlotCount(), 1u);
  EXPECT_EQ(menu::PlayerSlotChara(0), 7u);
  EXPECT_EQ(menu::PlayerSlotChara(1), 70u);
  EXPECT_EQ(menu::PlayerSlotOfPad(0), 0u);
  EXPECT_EQ(menu::PlayerSlotOfPad(1), 1u);
  EXPECT_EQ(menu::PlayerSlotOfPad(2), ~0u);
  EXPECT_EQ(menu::PlayerCharaRecord(0), nullptr);
  CPlayerCharaRecord copy{};
  // A nonzero mark, so a failed copy that cleared the record would be noticed.
  copy.mountKind = 5;
  EXPECT_FALSE(menu::CopyPlayerCharaRecord(0, &copy));
  EXPECT_EQ(copy.mountKind, 5u) << "left untouched";
  menu::SyncPlayerCharaRecord(0, 7);  // nothing to rebuild
  EXPECT_FALSE(menu::OwnSlotRecordOnly());
  EXPECT_EQ(menu::BattleFlagWord(), 0u);
  g_RosterData.m_growth[7].m_flags464 = 0;
  EXPECT_EQ(menu::PlayerSlotChara(0), 9u);
  g_RosterData.m_growth[9].m_flags464 = 0;
  EXPECT_EQ(menu::PlayerSlotChara(0), 0u) << "nobody in the party: chara 0";

  // Modes 1-3 read the slots' records.
  static u32 s_mode = 0;
  test::UseMenuFakes().playerSlots.gameModeWord = [] { return s_mode; };
  // The entry reads s_mode at each call, so one installation serves all six modes; 0 and 4 test
  // both edges of the range.
  for (u32 mode : {0u, 1u, 2u, 3u, 4u, 5u}) {
    s_mode = mode;
    EXPECT_EQ(menu::UsesPlayerRecords(), mode >= 1 && mode <= 3) << mode;
  }
  g_MenuServices = {};
  // TearDown resets the services but not the roster, so the test restores it itself.
  g_RosterData = CRosterData{};
}

}  // namespace
