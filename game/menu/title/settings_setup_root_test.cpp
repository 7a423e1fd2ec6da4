/*
 * Drives the set-up root with scripted pages, and once with the real options pages, checking its
 * transitions, links, change flags and failed creation. The scripted pages write the root's calls
 * into a log that belongs to the running test. OpenRoot creates and opens a root, and Deliver
 * closes its current page with a chosen result and steps until the root has reacted. Tests then
 * compare the page index, the flags or the order of logged calls.
 */
#include "game/menu/title/settings_setup_root.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/menu/options/control_options_page.h"
#include "game/menu/options/key_assign_page.h"
#include "game/menu/options/pad_button_page.h"
#include "game/menu/options/options_test_support.h"
#include "game/menu/options/settings_pages.h"

namespace talv::testing {
namespace {

// A settings page that opens, closes with the result a test hands it and
// records what the root asks of it.
class CScriptedSetupPage final : public CMenuWindow, public ISettingsSetupPage {
 public:
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator*) override { return true; }
  void OnTerm(orgl::IMemoryAllocator*) override {}
  CMenuWindow* Window() override { return this; }
  u32& ChangedFlag() override { return changedFlag; }
  void SetFlagWord(u32 value) override { flagWord = value; }
  void SetDisplayMode(u32 value) override { displayMode = value; }
  void RefreshForPad(u32 pad, u32 reset) override {
    Log("refresh " + std::to_string(pad) + " " + std::to_string(reset));
  }
  void RefreshValues() override { Log("values"); }
  void SetPad(u32 pad) override { Log("pad " + std::to_string(pad)); }
  // Logs C only if the root passed the last page made by the C factory; another pointer shows as a
  // question mark and fails the comparison.
  void SetPadLink(ISettingsSetupPage* page, u32 host, u32 fromA) override {
    Log("pad link " + std::string(page == pageC ? "C " : "? ") + std::to_string(host) + " " + std::to_string(fromA));
  }
  void SetKeyLink(ISettingsSetupPage* page, u32 host, u32 fromA) override {
    Log("key link " + std::string(page == pageD ? "D " : "? ") + std::to_string(host) + " " + std::to_string(fromA));
  }
  void Log(const std::string& call) { log->push_back(name + ": " + call); }

  // These are static because the factories are plain function pointers and have no way to carry a
  // test's state into the pages.
  static inline std::vector<std::string>* log = nullptr;
  static inline ISettingsSetupPage* pageC = nullptr;
  static inline ISettingsSetupPage* pageD = nullptr;
  std::string name;
  u32 changedFlag = 0;
  // Starts away from 0, so a test can tell the root's SetFlagWord(0) from no call at all.
  u32 flagWord = 7;
  u32 displayMode = 0;
  CPadButtonPage* AsPadButtonPage() override { return nullptr; }
  CKeyAssignPage* AsKeyAssignPage() override { return nullptr; }
};

// The letter is a template argument, so each page gets its own function that still fits the
// factory pointer type.
template <char Name>
ISettingsSetupPage* CreateScripted(orgl::IMemoryAllocator* allocator) {
  auto* page = CreateMenuObject<CScriptedSetupPage>(allocator);
  if (page) page->name = std::string(1, Name);
  if (page && Name == 'C') CScriptedSetupPage::pageC = page;
  if (page && Name == 'D') CScriptedSetupPage::pageD = page;
  return page;
}

// Follows the struct's field order a, b, d, c, so D comes before C.
constexpr SSettingsSetupFactories kScripted = {CreateScripted<'A'>, CreateScripted<'B'>, CreateScripted<'D'>,
                                               CreateScripted<'C'>};

class SettingsSetupRootTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    // Log writes through this pointer unchecked, so it must point at this test's vector before a
    // root runs.
    CScriptedSetupPage::log = &log;
  }
  CSettingsSetupRoot* OpenRoot(const SSettingsSetupFactories& factories = kScripted) {
    CSettingsSetupRoot* root = Own(CreateSettingsSetupRoot(&mainHeap, factories));
    if (!root) return nullptr;
    root->OpenWithParam(0);
    Run(root, 15);
    return root;
  }
  // Valid only for roots built from scripted factories; the real pages are not of this class.
  static CScriptedSetupPage* Scripted(ISettingsSetupPage* page) { return static_cast<CScriptedSetupPage*>(page); }
  // The current page closes with `result`; the root is stepped until it
  // has taken it. The root's close result once it closed, else 0.
  static u32 Deliver(CSettingsSetupRoot* root, u32 result) {
    // The closing page is remembered first, because currentPage changes as soon as the root
    // switches.
    CMenuWindow* page = root->pages[root->currentPage];
    page->CloseWithResult(result);
    // The step limit turns a transition that never comes into a return of 0 instead of an endless
    // loop.
    for (int i = 0; i < 40; ++i) {
      const u32 r = root->Step(1.0f);
      if (root->IsHidden()) return r;
      if (page->IsHidden() && root->currentPage >= 0 && root->pages[root->currentPage]->IsOpen()) break;
    }
    return 0;
  }

  std::vector<std::string> log;
};

// Each script runs on a fresh root and lists a result with the page and enteredFromA expected
// after it. In the third script, 1 leads to B with 1, 4 to D still with 1, 2 back to B with 0, and
// 2 to A, where the 0 stays.
TEST_F(SettingsSetupRootTest, PagesFollowTheTransitionTable) {
  constexpr i32 A = CSettingsSetupRoot::kPageA, B = CSettingsSetupRoot::kPageB, D = CSettingsSetupRoot::kPageD;
  // Outside the page indices 0 to 4, so it cannot be mistaken for a page.
  constexpr i32 kClosed = -2;
  struct SStep {
    u32 result;
    i32 page;  // kClosed: the root closed with `fromA` as its result
    u32 fromA;
  };
  struct SScript {
    const char* name;
    std::vector<SStep> steps;
  };
  const SScript scripts[] = {
      {"cancel on A closes with 2", {{2, kClosed, 2}}},
      {"A decides into B; B accepts with 1", {{1, B, 1}, {1, kClosed, 1}}},
      {"B asks for D; D backs out to B with 0; B backs out to A", {{1, B, 1}, {4, D, 1}, {2, B, 0}, {2, A, 0}}},
      {"B again from A has 1", {{1, B, 1}, {4, D, 1}, {2, B, 0}, {2, A, 0}, {1, B, 1}}},
      {"result 3 does nothing", {{3, A, 1}, {1, B, 1}, {3, B, 1}, {4, D, 1}, {3, D, 1}, {1, D, 1}}},
  };
  for (const SScript& script : scripts) {
    SCOPED_TRACE(script.name);
    CSettingsSetupRoot* root = OpenRoot();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->currentPage, A);
    EXPECT_EQ(Scripted(root->pageA)->displayMode, 2u);
    for (const SStep& step : script.steps) {
      const u32 closed = Deliver(root, step.result);
      if (step.page == kClosed) {
        EXPECT_TRUE(root->IsHidden());
        EXPECT_EQ(closed, step.fromA);
        continue;
      }
      EXPECT_EQ(root->currentPage, step.page);
      EXPECT_EQ(root->enteredFromA, step.fromA);
      EXPECT_NE(root->currentPage, CSettingsSetupRoot::kPageEmpty);
      // A page that only reported 3 (or 1 on D) is still there to close again.
      if (step.result == 3 || (step.page == D && step.result == 1)) root->pages[step.page]->OpenWithParam(0);
      Run(root, 12);
    }
  }
}

TEST_F(SettingsSetupRootTest, EnteringBLinksPagesCAndD) {
  CSettingsSetupRoot* root = OpenRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Scripted(root->pageA)->flagWord, 0u);
  EXPECT_EQ(Scripted(root->pageB)->flagWord, 0u);
  // Drops what was logged while opening, so the comparison covers just the entry into B.
  log.clear();
  Deliver(root, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"C: refresh 0 0", "C: values", "B: pad link C 2 1", "D: pad 0",
                                           "B: key link D 2 1"}));
  log.clear();
  Deliver(root, 4);
  Run(root, 12);
  Deliver(root, 2);
  // The first line is D being entered. The rest is B being entered again, now with 0 as the last
  // number because the player came from D and not from A.
  EXPECT_EQ(log, (std::vector<std::string>{"D: pad 0", "C: refresh 0 0", "C: values", "B: pad link C 2 0", "D: pad 0",
                                           "B: key link D 2 0"}));
}

TEST_F(SettingsSetupRootTest, CollectChangesOrsAndClearsTheFlags) {
  CSettingsSetupRoot* root = OpenRoot();
  ASSERT_NE(root, nullptr);
  root->CollectChanges();
  EXPECT_EQ(root->changed, 0u);
  // Two pages raise their flags to show that the collection covers more than the page being left,
  // which is A.
  Scripted(root->pageD)->changedFlag = 1;
  Scripted(root->pageB)->changedFlag = 1;
  Deliver(root, 1);  // entering B collects
  EXPECT_EQ(root->changed, 1u);
  for (ISettingsSetupPage* page : {root->pageA, root->pageB, root->pageC, root->pageD})
    EXPECT_EQ(Scripted(page)->changedFlag, 0u);
  // All page flags are clear by now, so this checks that a second collection does not lower the
  // root's flag.
  root->CollectChanges();
  EXPECT_EQ(root->changed, 1u);
}

// The failing factory is the third one called, so pages A and B already exist when creation gives
// up and null is returned.
TEST_F(SettingsSetupRootTest, AFailedPageFailsTheRoot) {
  constexpr SSettingsSetupFactories failing = {CreateScripted<'A'>, CreateScripted<'B'>,
                                               [](orgl::IMemoryAllocator*) -> ISettingsSetupPage* { return nullptr; },
                                               CreateScripted<'C'>};
  EXPECT_EQ(CreateSettingsSetupRoot(&mainHeap, failing), nullptr);
}

TEST_F(SettingsSetupRootTest, TheOptionsPagesRunInTheHostsMode) {
  CSettingsSetupRoot* root = OpenRoot(kSystemSettingsPages);
  ASSERT_NE(root, nullptr);
  auto* game = static_cast<COptionsSettingsPage*>(root->pages[CSettingsSetupRoot::kPageA]);
  EXPECT_EQ(game->mode, 2u);
  EXPECT_EQ(game->captionMessage == 275u || game->captionMessage == 276u, true);
  // Confirm in the host's mode closes with 1: the controls page follows,
  // linked to the pad button and key assignment pages.
  EXPECT_EQ(Deliver(root, 1), 0u);
  ASSERT_EQ(root->currentPage, CSettingsSetupRoot::kPageB);
  auto* controls = static_cast<CControlOptionsPage*>(root->pages[CSettingsSetupRoot::kPageB]);
  // Both sides are compared as CMenuWindow pointers, since the page class and the table hold the
  // same object under different types.
  EXPECT_EQ(static_cast<CMenuWindow*>(controls->padPage), root->pages[CSettingsSetupRoot::kPageC]);
  EXPECT_EQ(static_cast<CMenuWindow*>(controls->keyPage), root->pages[CSettingsSetupRoot::kPageD]);
  EXPECT_EQ(controls->mode, 2u);
  EXPECT_EQ(controls->reload, 1u);
}

}  // namespace
}  // namespace talv::testing
