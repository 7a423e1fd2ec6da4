// The menus' factory and stand-ins: a failed Init undoes the object, the
// stand-in page closes with 2 on the configured cancel button, and the
// services' defaults.
#include "game/menu/menu_factory.h"

#include "game/menu/menu_services.h"
#include "game/ui/ui_test_support.h"

namespace {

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
  EXPECT_EQ(CCountedPart::terms, 1u);
  CMenuObject::Destroy(&heap, part);
  EXPECT_EQ(CCountedPart::terms, 2u);

  heap.SetFailAllocations(true);
  EXPECT_EQ(CreateMenuObject<CCountedPart>(&heap, true), nullptr);
  EXPECT_EQ(CreateMenuStandInPage(&heap), nullptr);
  heap.SetFailAllocations(false);
}

TEST_F(MenuFactoryTest, TheStandInPageClosesWith2OnTheCancelButton) {
  for (const auto& [decide, cancel] : {std::pair{0u, 8u}, {4u, 8u}, {8u, 4u}}) {
    static u32 s_decide;
    s_decide = decide;
    g_MenuServices.decideButtonMask = decide ? +[] { return s_decide; } : nullptr;
    CMenuWindow* page = CreateMenuStandInPage(&heap);
    ASSERT_NE(page, nullptr);
    page->OpenWithParam(1);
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
    EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
    u32 result = 0;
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
  g_MenuServices.decideButtonMask = [] { return 0u; };
  EXPECT_EQ(menu::DecideButtonMask(), 4u) << "0 reads as 4";
}

}  // namespace
