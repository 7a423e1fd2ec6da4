// The menu window: children opened, closed, stepped and drawn with the
// page, the close result reported once, the prompt and message boxes with
// their callbacks, and the input lock.
#include "game/ui/menu/menu_window.h"

#include <cstring>

#include "game/ui/ui_test_support.h"

namespace {

// A child whose transitions end only when the test lets them.
class CHeldPart : public CMenuPart {
 public:
  u32 Update(f32 dt) override {
    ++steps;
    if (!held) CMenuPart::Update(dt);
    return 0;
  }
  void Draw(u32 layer) override { drawnOn = layer; }
  bool held = false;
  u32 steps = 0;
  u32 drawnOn = 0;
};

// A page with two children and scripted results.
class CTestPage : public CMenuWindow {
 public:
  bool OnInit(orgl::IMemoryAllocator* allocator) override {
    ++inits;
    if (failInit || !AllocChildren(allocator, 3)) return false;
    SetChild(0, &a, 6, false, false, false, false);
    SetChild(1, &b, 8, childFlags & 1, childFlags & 2, childFlags & 4, childFlags & 8);
    return true;
  }
  void OnTerm(orgl::IMemoryAllocator*) override { ++terms; }
  void OnOpen() override { ++opens; }
  void OnClose() override { ++closes; }
  u32 UpdateMain(f32) override {
    ++updates;
    return result ? result : stepResult;
  }
  void UpdateInput(f32) override { ++inputs; }
  void DrawMain(u32) override { ++draws; }

  CHeldPart a, b;
  u8 childFlags = 0;
  bool failInit = false;
  u32 result = 0;
  u32 inits = 0, terms = 0, opens = 0, closes = 0, updates = 0, inputs = 0, draws = 0;
};

class MenuWindowTest : public talv::testing::UiLogicTest {
 protected:
  CTestPage* Make(u8 flags = 0) {
    auto* page = CMenuObject::New<CTestPage>(&heap);
    page->childFlags = flags;
    if (!page->Init(&heap)) {
      CMenuObject::Destroy(&heap, page);
      return nullptr;
    }
    return page;
  }
  // Opens the page and steps it until open.
  void OpenFully(CTestPage* page) {
    page->OpenWithParam(5);
    for (int i = 0; i < 20 && !page->IsOpen(); ++i) page->Step(1.0f);
    ASSERT_TRUE(page->IsOpen());
  }
  void TearDown() override {
    for (CTestPage*& page : pages) CMenuObject::Destroy(&heap, page);
    UiLogicTest::TearDown();
  }
  CTestPage* Page(u8 flags = 0) {
    pages.push_back(Make(flags));
    return pages.back();
  }
  std::vector<CTestPage*> pages;
};

TEST_F(MenuWindowTest, InitMakesTheBoxesThenThePageAndTermUndoesIt) {
  CTestPage* page = Page();
  ASSERT_NE(page, nullptr);
  EXPECT_NE(page->GetPromptBox(), nullptr);
  EXPECT_NE(page->GetMessageBox(), nullptr);
  EXPECT_EQ(page->GetChildCount(), 3u);
  EXPECT_EQ(page->GetChild(2)->layer, 7u);  // untouched entries
  EXPECT_EQ(page->GetChild(2)->object, nullptr);
  EXPECT_EQ(page->GetChild(1)->layer, 8u);  // SetChild keeps the layer it is given
  EXPECT_EQ(page->captionMessage, 303u);
  EXPECT_EQ(page->iconGroup, -1);
  EXPECT_EQ(page->closeResult, 2u);
  EXPECT_EQ(heap.CountUsedBlocks(), 4u);  // page, two boxes, children

  // A failing OnInit, or a box that cannot be made: Init fails, nothing stays.
  auto* failing = CMenuObject::New<CTestPage>(&heap);
  failing->failInit = true;
  EXPECT_FALSE(failing->Init(&heap));
  CMenuObject::Destroy(&heap, failing);
  heap.SetFailAllocations(true);
  auto* page2 = CMenuObject::Create<CTestPage>(nullptr);
  EXPECT_EQ(page2, nullptr);
  heap.SetFailAllocations(false);
  EXPECT_EQ(heap.CountUsedBlocks(), 4u);
}

TEST_F(MenuWindowTest, OpeningWaitsForTheChildrenItOpens) {
  // b holds its opening: the page waits unless b is flagged "no open".
  for (const u8 flags : {u8{0}, u8{CMenuWindow::kChildNoOpen}}) {
    CTestPage* page = Page(flags);
    page->b.held = true;
    page->OpenWithParam(7);
    EXPECT_EQ(page->param, 7u);
    EXPECT_EQ(page->opens, 1u);
    EXPECT_TRUE(page->a.IsOpening());
    if (flags) {
      EXPECT_TRUE(page->b.IsHidden());  // not opened by the window
      page->b.Open();
    }
    for (int i = 0; i < 12; ++i) page->Step(1.0f);
    EXPECT_TRUE(page->a.IsOpen());
    EXPECT_EQ(page->IsOpen(), flags != 0) << int{flags};
    page->b.held = false;
    page->Step(1.0f);
    page->Step(1.0f);
    EXPECT_TRUE(page->IsOpen());
  }
}

TEST_F(MenuWindowTest, ClosingReportsTheResultOnceWhenHidden) {
  CTestPage* page = Page();
  OpenFully(page);
  page->CloseWithResult(1);
  EXPECT_EQ(page->closes, 1u);
  EXPECT_TRUE(page->a.IsClosing());
  std::vector<u32> results;
  for (int i = 0; i < 11; ++i) results.push_back(page->Step(1.0f));
  EXPECT_EQ(results, (std::vector<u32>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}));
  EXPECT_TRUE(page->IsHidden());

  // While open the page reports what UpdateMain answers.
  OpenFully(page);
  page->result = 3;
  EXPECT_EQ(page->Step(1.0f), 3u);
  page->result = 0;

  // A child flagged "no close" that stays visible does not hold the page;
  // one without the flag does.
  for (const u8 flags : {u8{CMenuWindow::kChildNoClose}, u8{0}}) {
    CTestPage* p = Page(flags);
    OpenFully(p);
    p->b.held = true;
    p->CloseWithResult(2);
    u32 last = 0;
    for (int i = 0; i < 12; ++i) last |= p->Step(1.0f);
    EXPECT_EQ(p->IsHidden(), flags != 0) << int{flags};
    EXPECT_EQ(last, flags ? 2u : 0u);
    EXPECT_FALSE(p->b.IsHidden());
  }

  // On a hidden page: the result kept, OnClose called, still hidden.
  CTestPage* hidden = Page();
  hidden->CloseWithResult(1);
  EXPECT_EQ(hidden->closeResult, 1u);
  EXPECT_EQ(hidden->closes, 1u);
  EXPECT_TRUE(hidden->IsHidden());
  EXPECT_EQ(hidden->Step(1.0f), 0u);
}

TEST_F(MenuWindowTest, ChildFlagsStopStepsAndDraws) {
  CTestPage* page = Page(CMenuWindow::kChildNoOpen | CMenuWindow::kChildNoStep | CMenuWindow::kChildNoDraw);
  OpenFully(page);
  EXPECT_EQ(page->b.steps, 0u);
  EXPECT_GT(page->a.steps, 0u);
  page->b.Show();
  page->Render(4);
  EXPECT_EQ(page->draws, 1u);
  EXPECT_EQ(page->a.drawnOn, 6u);  // the child's own layer
  EXPECT_EQ(page->b.drawnOn, 0u);
}

TEST_F(MenuWindowTest, AMessageTakesThePageUntilItHasFadedOut) {
  CTestPage* page = Page();
  OpenFully(page);
  static u32 calls;
  static u32 updatesAtCall;
  calls = 0;
  page->ShowMessage("Done.", [](CMenuWindow* w) {
    ++calls;
    updatesAtCall = static_cast<CTestPage*>(w)->updates;
  }, 1);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeOpen});
  EXPECT_TRUE(page->IsBoxBusy());
  EXPECT_FALSE(page->IsOpen());
  const u32 updates = page->updates, childSteps = page->a.steps, inputs = page->inputs;
  input.Press(0, kUiButtonDecide);
  int steps = 0;
  while (calls == 0 && steps < 100) {
    EXPECT_EQ(page->Step(1.0f), 0u);
    ++steps;
    if (calls == 0) {
      EXPECT_EQ(page->updates, updates);
      EXPECT_EQ(page->a.steps, childSteps);
    }
  }
  ASSERT_EQ(calls, 1u);
  // The callback's step also ran the page: input and Update after it.
  EXPECT_EQ(updatesAtCall, updates);
  EXPECT_EQ(page->updates, updates + 1);
  EXPECT_EQ(page->inputs, inputs + 1);
  EXPECT_STREQ(page->GetMessageBox()->GetText(), "");
  EXPECT_FALSE(page->IsBoxBusy());
  page->Step(1.0f);
  EXPECT_EQ(calls, 1u);
}

TEST_F(MenuWindowTest, APromptCallsTheCallbackOfItsAnswer) {
  CTestPage* page = Page();
  OpenFully(page);
  static u32 first, second;
  first = second = 0;
  auto onFirst = [](CMenuWindow* w) {
    ++first;
    w->stepResult = 9;
  };
  auto onSecond = [](CMenuWindow*) { ++second; };
  page->ShowPrompt("Sure?", onFirst, onSecond, 0, 1);
  EXPECT_TRUE(sound.Take().empty());
  EXPECT_EQ(page->GetPromptBox()->answer, 0u);  // first by default
  const u32 updates = page->updates;
  input.Press(0, kUiButtonDecide);
  u32 result = 0;
  for (int i = 0; i < 100 && first == 0; ++i) result = page->Step(1.0f);
  ASSERT_EQ(first, 1u);
  EXPECT_EQ(second, 0u);
  EXPECT_EQ(result, 9u);  // the callback's step result
  EXPECT_EQ(page->updates, updates);
  EXPECT_EQ(page->GetPromptBox()->textState, CMenuTextBox::kIdle);
  page->Step(1.0f);
  EXPECT_EQ(page->updates, updates + 1);

  // Cancel: the second callback.
  page->ShowPrompt("Sure?", onFirst, onSecond, 1, 1);
  input.Press(0, kUiButtonCancel);
  for (int i = 0; i < 100 && second == 0; ++i) page->Step(1.0f);
  EXPECT_EQ(second, 1u);
  EXPECT_EQ(first, 1u);

  // A callback may show the next prompt: it stays up.
  page->ShowPrompt("First?", [](CMenuWindow* w) { w->ShowPrompt("Second?", nullptr, nullptr, 0, 0); }, nullptr, 0,
                   1);
  input.Press(0, kUiButtonDecide);
  for (int i = 0; i < 100 && std::strcmp(page->GetPromptBox()->GetText(), "Second?") != 0; ++i) page->Step(1.0f);
  EXPECT_STREQ(page->GetPromptBox()->GetText(), "Second?");
  EXPECT_TRUE(page->GetPromptBox()->IsActive());
  EXPECT_TRUE(page->IsBoxBusy());
}

TEST_F(MenuWindowTest, TheInputLockStopsInputNotUpdate) {
  CTestPage* page = Page();
  OpenFully(page);
  const u32 inputs = page->inputs, updates = page->updates;
  page->inputLock = 1;
  EXPECT_FALSE(page->IsOpen());
  page->Step(1.0f);
  EXPECT_EQ(page->inputs, inputs);
  EXPECT_EQ(page->updates, updates + 1);
  page->inputLock = 0;
  page->Step(1.0f);
  EXPECT_EQ(page->inputs, inputs + 1);
}

}  // namespace
