// The field menu: its build and the set-up's clean-up when a page fails, the
// award page's pending award, page results and the input mapping, the title
// card's timeline, and the pages' and parts' timings.
#include "game/hud/fieldmenu/field_menu.h"

#include <string>
#include <vector>

#include "game/data/war_records.h"
#include "game/hud/hud_test_support.h"

namespace {

using talv::testing::HudFake;

// Pages that count their lives; the factory fails at one page.
struct SPageLog {
  // The factory appends a page number before it decides to fail, so the failing page is the last
  // entry.
  std::vector<i32> built;
  // Live CCountedPage objects; the pages made by BuildPage are not counted here.
  u32 alive = 0;
  // The page number at which the factory returns null; -1 matches no page.
  i32 failAt = -1;
};
// PageFactory is a plain function pointer and cannot carry captured state, so the factory and the
// tests share this one static log. SetUp resets it for each test.
SPageLog& PageLog() {
  static SPageLog log;
  return log;
}

// A page without parts whose constructor and destructor keep the alive count. A count of 0 after
// the menu is gone, or after a failed build, shows that no such page leaked.
class CCountedPage final : public CFieldFamilyPage {
 public:
  CCountedPage() { ++PageLog().alive; }
  ~CCountedPage() override { --PageLog().alive; }
  bool OnInit(orgl::IMemoryAllocator*) override { return true; }
  void OnTerm(orgl::IMemoryAllocator*) override {}
  void TakeAward(u32 award) override { HudFake()->Add("TakeAward " + std::to_string(award)); }
};

// Builds the entry, award, result and overlay pages for real, since the tests look into their
// parts, and puts a counted page at 2, 3 and 4. Page 2 is then no CFieldInfoPage, so a test on
// this factory must not cast it to one.
CFieldWindow* CountingFactory(i32 page, orgl::IMemoryAllocator* allocator) {
  PageLog().built.push_back(page);
  if (page == PageLog().failAt) return nullptr;
  if (page == CFieldMenu::kOverlay || page == CFieldMenu::kEntry || page == CFieldMenu::kResult ||
      page == CFieldMenu::kAward)
    return CFieldMenu::BuildPage(page, allocator);
  return CMenuObject::Create<CCountedPage>(allocator);
}

// The values behind the shell and award fakes. A test writes them before the menu call that reads
// them.
struct SFieldWorld {
  bool loading = false;
  i32 pending = -1;
  u8 awardStates[13] = {};
};
SFieldWorld& Field() {
  static SFieldWorld w;
  return w;
}

// Sets up fakes that read Field() and log the calls whose order matters into the world log. Each
// test makes its own menu, and ReleaseParts destroys whatever menu is left.
class FieldMenuTest : public talv::testing::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    if (HasFatalFailure()) return;
    // Both statics outlive a test, so they are put back here; otherwise a failAt or a pending
    // award would leak into the next one.
    PageLog() = SPageLog{};
    Field() = SFieldWorld{};
    test::HudRoleFakes& s = test::UseHudFakes();
    s.shell.setPlayerMapping = [](u32 p, u32 sh, u32 f) {
      HudFake()->Add("Mapping " + std::to_string(p) + " " + std::to_string(sh) + " " + std::to_string(f));
    };
    s.shell.menuResourcesLoading = [] { return Field().loading; };
    s.shell.flushBackReads = [] { HudFake()->Add("Flush"); };
    s.shell.unloadMenuResources = [] { HudFake()->Add("Unload"); };
    s.awards.pendingAward = [] { return Field().pending; };
    s.awards.clearPendingAward = [] { Field().pending = -1; };
    s.awards.awardState = [](u32 n) { return n < 13 ? Field().awardStates[n] : u8{0}; };
    // The write is logged and not stored in awardStates, so a test that needs a state sets it in
    // Field() itself.
    s.awards.setAwardState = [](u32 n, u8 state) {
      HudFake()->Add("AwardState " + std::to_string(n) + " " + std::to_string(state));
    };
    // Fixed answers the tests look for later: category 2 on the title card, area index 4 in the
    // gauge's chapter.
    s.gameData.titleCategory = [] { return 2; };
    s.gameData.currentAreaIndex = [] { return 4u; };
  }
  // The menu goes before the base fixture releases what it holds. Tests that destroy the menu
  // themselves set it to null, so it is not freed twice.
  void ReleaseParts() override {
    DestroyFieldMenu(&mainHeap, menu);
    menu = nullptr;
    HudTest::ReleaseParts();
  }
  // Overwrites the menu pointer without freeing, so a test that calls it again destroys the
  // earlier menu first. The assertion leaves this helper, not the calling test.
  void Make(u32 gameMode = 0) {
    menu = CreateFieldMenu(&mainHeap, gameMode, &CountingFactory);
    ASSERT_NE(menu, nullptr);
  }
  // Steps until `done` holds; the frame count, -1 past the limit.
  template <class F>
  int StepUntil(F done, int limit = 2000) {
    // The condition is checked after a step, so the smallest result is 1 even if it held
    // beforehand. Callers test for a result above 0 because a timeout gives -1.
    for (int f = 1; f <= limit; ++f) {
      menu->Step(1.0f);
      if (done()) return f;
    }
    return -1;
  }

  CFieldMenu* menu = nullptr;
};

TEST_F(FieldMenuTest, ThePagesAreBuiltInTheirOrderAndAFailingFactoryFreesTheRoot) {
  Make();
  EXPECT_EQ(PageLog().built, (std::vector<i32>{6, 0, 1, 2, 3, 5, 4}));
  EXPECT_EQ(PageLog().alive, 3u);  // pages 2, 3 and 4
  // The overlay page is also registered in the menu's overlay slot, which is how it stays up
  // beside whichever page is current.
  EXPECT_EQ(menu->overlays[CFieldMenu::kOverlay], menu->pages[CFieldMenu::kOverlay]);
  EXPECT_EQ(menu->Overlay()->pointGauge->pinned, 1u);  // game mode 0
  EXPECT_EQ(menu->Overlay()->pointGauge->chapter, 4u);
  EXPECT_EQ(menu->Overlay()->pointGauge->rect[0], 804.0f);
  EXPECT_EQ(menu->Overlay()->pointGauge->rect[1], 426.0f);
  // A change of the points counts on the gauge: busy until the stone is in.
  EXPECT_FALSE(menu->IsPointGaugeBusy());
  // The gauge notices the changed counter during the next step, so it turns busy after Step and
  // not at the assignment. From 0 to 1000 the count ends with one stone shown.
  g_WarRecordData.m_warCounter = 1000;
  menu->Step(1.0f);
  EXPECT_TRUE(menu->IsPointGaugeBusy());
  EXPECT_GT(StepUntil([&] { return !menu->IsPointGaugeBusy(); }), 0);
  EXPECT_EQ(menu->Overlay()->pointGauge->shownStones, 1u);
  // The counter is a global, so it is returned to 0 for the code that follows.
  g_WarRecordData.m_warCounter = 0;
  DestroyFieldMenu(&mainHeap, menu);
  menu = nullptr;
  EXPECT_EQ(PageLog().alive, 0u);

  // Fails the build once at each position. With failAt 3 the factory is called for 6, 0, 1, 2 and
  // 3; page 2 was already alive by then and must be destroyed together with the root.
  for (const i32 failAt : CFieldMenu::kBuildOrder) {
    PageLog() = SPageLog{};
    PageLog().failAt = failAt;
    EXPECT_EQ(CreateFieldMenu(&mainHeap, 0, &CountingFactory), nullptr) << failAt;
    EXPECT_EQ(PageLog().built.back(), failAt);  // no page after the failing one
    EXPECT_EQ(PageLog().alive, 0u) << failAt;
  }
  // Only game modes 0 and 3 have one.
  PageLog() = SPageLog{};
  // The mode is checked before any page is built, hence the empty list.
  EXPECT_EQ(CreateFieldMenu(&mainHeap, 1, &CountingFactory), nullptr);
  EXPECT_TRUE(PageLog().built.empty());
}

TEST_F(FieldMenuTest, AnAwardPageOfKind4TakesThePendingAward) {
  Make(3);
  EXPECT_EQ(menu->Overlay()->pointGauge->pinned, 0u);
  menu->OpenAwardPage(7, 4);
  // Without a pending award the call has no effect: currentPage keeps its starting -1 and the log
  // stays empty.
  EXPECT_EQ(menu->currentPage, -1);
  EXPECT_TRUE(world.log.empty());

  Field().pending = 5;
  menu->OpenAwardPage(7, 4);
  EXPECT_EQ(menu->currentPage, CFieldMenu::kFamily4);
  EXPECT_TRUE(world.Has("TakeAward 5"));
  // The award's state is written as 3, which is kAwardTaken, and the pending slot is cleared so
  // the same award is not taken twice.
  EXPECT_TRUE(world.Has("AwardState 5 3"));
  EXPECT_EQ(Field().pending, -1);

  // Other kinds open page 1 with the entry.
  menu->OpenAwardPage(7, 1);
  EXPECT_EQ(menu->currentPage, CFieldMenu::kAward);
  EXPECT_EQ(static_cast<CFieldAwardPage*>(menu->Page(CFieldMenu::kAward))->entryIndex, 7);
}

TEST_F(FieldMenuTest, DecidedOrCancelledClosesToNoPageAndGivesThePadBack) {
  Make();
  struct SCase {
    i32 page;
    u32 result;
    bool loading;
    std::vector<std::string> log;
  };
  // Results 1 and 2 close the page: Flush comes first if resources are still loading, then Unload,
  // then the mapping with 1 as its last argument. Result 3 on page 4 sets the mapping with 0 and
  // stays on the page; on page 3 it does nothing, and neither does result 0.
  const std::vector<SCase> cases = {
      {0, 1, false, {"Unload", "Mapping 1 0 1"}},
      {4, 2, true, {"Flush", "Unload", "Mapping 1 0 1"}},
      {5, 1, true, {"Flush", "Unload", "Mapping 1 0 1"}},
      {4, 3, false, {"Mapping 1 0 0"}},
      {3, 3, false, {}},
      {4, 0, false, {}},
  };
  for (const SCase& c : cases) {
    world.log.clear();
    Field().loading = c.loading;
    menu->SwitchPage(c.page);
    // Whatever the page switch logged is dropped, so the comparison sees the calls of OnPageResult
    // alone.
    world.log.clear();
    EXPECT_EQ(CFieldMenu::OnPageResult(menu, c.result), 0u);
    EXPECT_EQ(world.log, c.log) << c.page << " " << c.result;
    // A closing result leaves kNoPage, which is 7, and not the -1 of a menu that has shown no page
    // yet.
    EXPECT_EQ(menu->currentPage, c.result == 1 || c.result == 2 ? CFieldMenu::kNoPage : c.page);
  }

  // The whole way: an entry card closed by decide.
  menu->OpenEntryPage(3, 4);
  CFieldEntryPage* page = static_cast<CFieldEntryPage*>(menu->Page(CFieldMenu::kEntry));
  EXPECT_FALSE(page->picture->IsHidden());  // kind 4: the picture beside the card
  ASSERT_GT(StepUntil([&] { return page->IsOpen(); }), 0);
  world.log.clear();
  // Mask 4 acts as decide in these tests and 8 as cancel. The press lasts one step and is released
  // before the wait for the page to close.
  input.Press(0, 4);
  menu->Step(1.0f);
  input.Release();
  ASSERT_GT(StepUntil([&] { return menu->currentPage == CFieldMenu::kNoPage; }), 0);
  // The last case above left loading false, so no Flush precedes Unload.
  EXPECT_EQ(world.log, (std::vector<std::string>{"Unload", "Mapping 1 0 1"}));
  menu->OpenEntryPage(3, 1);
  EXPECT_TRUE(page->picture->IsHidden());  // other kinds: the card only
}

// A closed menu steps no page: a notice switched to then waits until the
// menu opens again, which keeps the page (OpenWithParam would drop it).
TEST_F(FieldMenuTest, AClosedMenuHoldsItsNoticeUntilReopened) {
  Make();
  ASSERT_GT(StepUntil([&] { return menu->IsOpen(); }), 0);
  menu->Close();
  ASSERT_GT(StepUntil([&] { return menu->IsHidden(); }), 0);
  menu->OpenEntryPage(3, 4);
  const CFieldWindow* page = menu->Page(CFieldMenu::kEntry);
  // Sixty steps without the page opening, so StepUntil runs out and returns -1.
  EXPECT_EQ(StepUntil([&] { return page->IsOpen(); }, 60), -1);
  EXPECT_TRUE(menu->IsFieldMenuClosed());
  menu->Reopen();
  EXPECT_EQ(menu->currentPage, CFieldMenu::kEntry);
  EXPECT_GT(StepUntil([&] { return page->IsOpen(); }), 0);
  EXPECT_TRUE(menu->IsOpen());
  EXPECT_FALSE(menu->IsFieldMenuClosed());
  menu->Reopen();  // an open menu: nothing
  EXPECT_TRUE(menu->IsOpen());
}

TEST_F(FieldMenuTest, TheTitleCardsTimeline) {
  Make();
  // Empties the recorder of sounds made while the menu was built, so the first sound seen below
  // belongs to the card.
  sound.Take();
  menu->ShowTitleCard();
  CAreaTitleCard* card = menu->Overlay()->titleCard;
  EXPECT_EQ(card->category, 2);
  std::vector<std::pair<int, u32>> changes;
  int soundFrame = -1;
  u32 last = card->cardState;
  for (int f = 1; f <= 300 && card->IsCardUp(); ++f) {
    menu->Step(1.0f);
    // Keeps the last frame with a sound, so a second sound after frame 15 would also fail the
    // check.
    if (!sound.Take().empty()) soundFrame = f;
    // The assignment inside the call updates last and passes the new state on, giving one entry
    // per change.
    if (card->cardState != last) changes.emplace_back(f, last = card->cardState);
  }
  EXPECT_EQ(soundFrame, 15);
  // The times add up from the start: opening ends at 45, showing at 45 + 150 = 195, closing at 195
  // + 60 = 255.
  EXPECT_EQ(changes, (std::vector<std::pair<int, u32>>{{45, CAreaTitleCard::kCardShown},
                                                       {195, CAreaTitleCard::kCardClosing},
                                                       {255, CAreaTitleCard::kCardHidden}}));
  EXPECT_FALSE(menu->IsTitleCardUp());

  // Categories 8 and more: no sound and nothing drawn.
  card->Start(8);
  // Thirty frames go well past the sound's frame 15, so silence here comes from the category and
  // not from stopping early.
  for (int f = 0; f < 30; ++f) menu->Step(1.0f);
  EXPECT_TRUE(sound.Take().empty());
  NewFrame();
  EXPECT_TRUE(Capture([&] { card->Draw(7); }).empty());
  // Decide dismisses a shown card (its sound once).
  card->Start(1);
  menu->Step(1.0f);
  input.Press(0, 4);
  menu->Step(1.0f);
  input.Release();
  EXPECT_EQ(card->cardState, CAreaTitleCard::kCardClosing);
  // Decide came at frame 2, long before frame 15, and the title sound is still heard exactly once.
  EXPECT_EQ(sound.Take(), (std::vector<u32>{CAreaTitleCard::kSeTitle}));
  menu->DismissTitleCard(true);
  EXPECT_FALSE(menu->IsTitleCardUp());
}

TEST_F(FieldMenuTest, AnAwardOfKind2IgnoresTheButtonsAndClosesWithThePresentation) {
  Make();
  // Awards 0 and 1 count as presented at state 2, so the search in the page's OnOpen stops at
  // award 2, whose state is 0.
  Field().awardStates[0] = Field().awardStates[1] = 2;
  menu->OpenAwardPage(-1, 2);
  auto* page = static_cast<CFieldAwardPage*>(menu->Page(CFieldMenu::kAward));
  EXPECT_EQ(page->presentation->award, 2u);  // the first not yet presented
  EXPECT_TRUE(page->card->IsHidden());
  EXPECT_EQ(sound.Take(), (std::vector<u32>{kFieldSeAward}));
  // Decide and cancel are held together for 200 frames; a kind that listened to the buttons would
  // have closed within them.
  input.Press(0, 4 | 8);
  for (int f = 0; f < 200; ++f) menu->Step(1.0f);
  EXPECT_EQ(menu->currentPage, CFieldMenu::kAward);
  input.Release();
  // Counts from after those 200 frames, hence the + 200 below. A timeout of -1 would give 199 and
  // fail the lower bound.
  const int closed = StepUntil([&] { return menu->currentPage == CFieldMenu::kNoPage; });
  // 260 frames from the presentation's start, its slide out and the page's.
  EXPECT_GT(closed + 200, 260);
  EXPECT_LT(closed + 200, 260 + 40);
}

TEST_F(FieldMenuTest, TheResultPagesPhases) {
  struct SCase {
    u32 c, d;
    std::vector<u32> phases;
  };
  // The pair decides which outcomes are played: c enables phase 2, d enables phase 3, and phases
  // 0, 1 and 4 occur in each run.
  for (const SCase& k : {SCase{1, 1, {0, 1, 2, 3, 4}}, {1, 0, {0, 1, 2, 4}}, {0, 1, {0, 1, 3, 4}}, {0, 0, {0, 1, 4}}}) {
    Make();
    auto* page = static_cast<CFieldResultPage*>(menu->Page(CFieldMenu::kResult));
    // The page tests bit 1 << outcome, and outcome is the phase less one, so 0x6 lets both phase 2
    // and phase 3 sound.
    page->resultPart->soundFlags = 0x6;  // outcomes 1 and 2
    menu->OpenResultPage(9, 1, 2, k.c, k.d);
    // The first argument after the id is stored in slots 0 and 1 alike.
    EXPECT_EQ(page->resultArgs[1], 1u);
    ASSERT_GT(StepUntil([&] { return page->IsOpen(); }), 0);
    sound.Take();
    std::vector<u32> phases{page->phase};
    std::vector<std::pair<u32, f32>> lengths;
    std::vector<int> soundAt;
    f32 phaseStart = 0;
    int frames = 0;
    for (int f = 1; f <= 600 && page->phase != 4; ++f) {
      menu->Step(1.0f);
      ++frames;
      // Measured from the start of the running phase. It is read before phaseStart moves, so a
      // sound in the step of a change would count for the phase being left.
      if (!sound.Take().empty()) soundAt.push_back(static_cast<int>(f - phaseStart));
      if (page->phase != phases.back()) {
        lengths.emplace_back(phases.back(), static_cast<f32>(f) - phaseStart);
        phases.push_back(page->phase);
        phaseStart = static_cast<f32>(f);
      }
    }
    EXPECT_EQ(phases, k.phases);
    for (const auto& [phase, length] : lengths) {
      if (phase == 2 || phase == 3) {
        EXPECT_EQ(length, 120.0f) << phase;
      }
    }
    // One sound for each enabled outcome: two for the pair 1 and 1, none for 0 and 0.
    EXPECT_EQ(soundAt.size(), static_cast<size_t>(k.c + k.d));
    for (const int at : soundAt) EXPECT_EQ(at, 60);
    // Each case starts from a fresh menu, and Make would lose the old pointer.
    DestroyFieldMenu(&mainHeap, menu);
    menu = nullptr;
  }
  // Cancel before the outcome closes with sound 2.
  Make();
  auto* page = static_cast<CFieldResultPage*>(menu->Page(CFieldMenu::kResult));
  menu->OpenResultPage(9, 1, 2, 1, 1);
  ASSERT_GT(StepUntil([&] { return page->IsOpen(); }), 0);
  sound.Take();
  // The page has just opened and is not yet in phase 4, where cancel would play the decide sound
  // instead.
  input.Press(0, 8);
  menu->Step(1.0f);
  input.Release();
  EXPECT_EQ(sound.Take(), (std::vector<u32>{kFieldSeCancel}));
  EXPECT_GT(StepUntil([&] { return menu->currentPage == CFieldMenu::kNoPage; }), 0);
}

TEST_F(FieldMenuTest, PartsTimings) {
  // Entries of 128 and more draw nothing.
  CEntryCard card;
  // The parts in this test stand alone without a window, so their state is set to open by hand.
  card.state = CMenuObject::kOpen;
  card.Set(128, 1);
  NewFrame();
  EXPECT_TRUE(Capture([&] { card.Draw(7); }).empty());
  card.Set(-1, 1);
  EXPECT_TRUE(Capture([&] { card.Draw(7); }).empty());
  // The last entry that draws, next to 128 and -1 which do not.
  card.Set(127, 1);
  NewFrame();
  EXPECT_FALSE(Capture([&] { card.Draw(7); }).empty());

  // The counter moves 123 a frame, sound 3 every fourth step up.
  CCounterPlate plate;
  plate.state = CMenuObject::kOpen;
  plate.Setup(4, 0, 0);
  plate.SetTarget(1000, false);
  sound.Take();
  std::vector<i32> shown;
  for (int f = 0; f < 10; ++f) {
    plate.Update(1.0f);
    shown.push_back(plate.shown);
  }
  // Eight steps reach 8 * 123 = 984; the ninth would pass the target and is cut to 1000, where the
  // value stays.
  EXPECT_EQ(shown, (std::vector<i32>{123, 246, 369, 492, 615, 738, 861, 984, 1000, 1000}));
  // Nine steps moved the value, which holds two full groups of four and so two sounds.
  EXPECT_EQ(sound.Take(), (std::vector<u32>{CCounterPlate::kSeCount, CCounterPlate::kSeCount}));
  plate.SetTarget(800, false);
  plate.Update(1.0f);
  // Counting down uses the same step, 1000 - 123 = 877, but makes no sound.
  EXPECT_EQ(plate.shown, 877);
  EXPECT_TRUE(sound.Take().empty());
  // With true the value jumps to the target at once, without an update.
  plate.SetTarget(5, true);
  EXPECT_EQ(plate.shown, 5);

  // The wipe falls by 0.015 an update down to 0.
  CDissolveWipe wipe;
  const f32 screen[4] = {0, 0, 1920, 1080};
  wipe.SetRect(screen);
  wipe.state = CMenuObject::kOpen;
  wipe.Update(1.0f);
  EXPECT_FLOAT_EQ(wipe.threshold, 0.985f);
  // Together with the first update this makes 66, leaving about 1 - 66 * 0.015 = 0.01, so the wipe
  // is not done. The next one would go below zero and is held at exactly 0.
  for (int i = 0; i < 65; ++i) wipe.Update(1.0f);
  EXPECT_FALSE(wipe.IsDone());
  wipe.Update(1.0f);
  EXPECT_TRUE(wipe.IsDone());
  EXPECT_EQ(wipe.threshold, 0.0f);

  // The picture spins 30 frames, flashes 10, then stands.
  CFieldEventPicture picture;
  picture.state = CMenuObject::kOpen;
  picture.SetVariant(1);
  for (int f = 0; f < 30; ++f) picture.Update(1.0f);
  // The thirtieth update already switches to the flash, so the ten that follow are all flash
  // frames.
  EXPECT_EQ(picture.spinState, CFieldEventPicture::kFlash);
  for (int f = 0; f < 10; ++f) picture.Update(1.0f);
  EXPECT_EQ(picture.spinState, CFieldEventPicture::kStill);
}

}  // namespace

namespace {

// The battle's story-step check waits while the menu sits on a page that is
// not done: the entry, award, info and result pages until they close, the
// overlay while its call-point gauge counts; the family pages and no page
// are done.
TEST_F(FieldMenuTest, TheCurrentPageSaysWhetherItIsDone) {
  PageLog().failAt = -1;
  // Unlike CountingFactory this builds the real info page, whose own answer the table checks; only
  // the family pages are replaced.
  menu = CreateFieldMenu(&mainHeap, 0, [](i32 page, orgl::IMemoryAllocator* allocator) -> CFieldWindow* {
    if (page == CFieldMenu::kFamily3 || page == CFieldMenu::kFamily4) return CMenuObject::Create<CCountedPage>(allocator);
    return CFieldMenu::BuildPage(page, allocator);
  });
  ASSERT_NE(menu, nullptr);
  struct Case {
    i32 page;
    bool gaugeBusy, done;
  };
  // The overlay appears twice because its answer depends on the gauge: done while busy is 0, not
  // done while it is 1.
  const Case cases[] = {{CFieldMenu::kEntry, false, false},   {CFieldMenu::kAward, false, false},
                        {CFieldMenu::kInfo, false, false},    {CFieldMenu::kFamily3, false, true},
                        {CFieldMenu::kFamily4, false, true},  {CFieldMenu::kResult, false, false},
                        {CFieldMenu::kOverlay, false, true},  {CFieldMenu::kOverlay, true, false},
                        {CFieldMenu::kNoPage, false, true}};
  auto* overlay = static_cast<CFieldOverlayPage*>(menu->Page(CFieldMenu::kOverlay));
  ASSERT_NE(overlay, nullptr);
  ASSERT_NE(overlay->pointGauge, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << (c.gaugeBusy ? ", gauge counting" : ""));
    // The page number is set directly and no step is run, so nothing opens and the answer rests on
    // the number and the gauge alone.
    menu->currentPage = c.page;
    overlay->pointGauge->busy = c.gaugeBusy ? 1 : 0;
    EXPECT_EQ(menu->IsCurrentPageDone(), c.done);
  }
  // The hand-set values are put back before the fixture destroys the menu.
  overlay->pointGauge->busy = 0;
  menu->currentPage = CFieldMenu::kNoPage;
}

}  // namespace
