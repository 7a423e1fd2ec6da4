// The camp's screens on the program's own start-up, main loop and shut-down
// over the boot folder, driven by player 1's keyboard: a new campaign from
// the title into its story battle, where the camp's field events (the
// program's own kinds, which post its sequence requests) open the menu
// screens over the battle: the shop's sale and purchase against the money,
// the other screens' first pages, the proceed menu's way to the war map,
// the viewer by the battle's scene request and the gallery that replays it.
// Headless.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/session/adapters/in_battle.h"
#include "game/session/flow_state_manager.h"
#include "game/session/states/in_battle_state.h"
#include "game/session/states/menu_screen_states.h"
#include "game/session/states/viewer_state.h"
#include "app/testing/game_start_run.h"
#include "app/testing/road_script.h"
#include "game/data/game_flags.h"
#include "game/data/roster_data.h"
#include "game/event/viewer/event_viewer.h"
#include "game/event/field/field_event_manager.h"
#include "game/menu/common/image_pair_menu_page.h"
#include "game/menu/equip/equip_layout.h"
#include "game/menu/equip/equip_top_page.h"
#include "game/menu/growth/chara_upgrade_layout.h"
#include "game/menu/growth/recruit_screen.h"
#include "game/menu/pause/place_event_screen.h"
#include "game/menu/pause/proceed_menu.h"
#include "game/menu/library/gallery_pages.h"
#include "game/menu/library/library_layout.h"
#include "game/menu/library/library_pages.h"
#include "game/menu/shop/shop_layout.h"
#include "game/menu/shop/shop_lists.h"
#include "game/menu/shop/shop_pages.h"
#include "game/ui/lists/image_pair_panel.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/camp_data.h"
#include "tools/fixtures/fixture_texts.h"

namespace camp_road_test {
namespace {

namespace fx = talv::fixtures;
using talv::testing::AnswerPrompt;
using talv::testing::AppendSteps;
using talv::testing::PressWhenUntil;
using talv::testing::Settled;
using talv::testing::Current;
using talv::testing::OpenPage;
using talv::testing::g_road;
using talv::testing::Press;
using talv::testing::PressUntil;
using talv::testing::S_ROAD_STEP;
using talv::testing::S_RUN;
using talv::testing::When;

constexpr u32 kInBattle = 17, kShop = 22, kProceedMenu = 25, kBattleEntry = 50, kWarMap = 51, kStoryDispatch = 54;
constexpr u32 kMainBank = 1, kGalleryNameList = 12;  // the gallery rows' names
constexpr u32 kGiftKind = 42, kShopKind = 35, kProceedKind = 38, kGalleryKind = 39, kSceneRequestKind = 51;
constexpr u32 kGiftCount = 5;

// What the screens did.
struct S_CAMP_RUN {
  std::vector<u32> switches;  // from the story battle on
  std::vector<u32> popupScreens;  // the screens whose help pop-ups were dismissed
  // The shop: the money and the material's stock at each point of the visit.
  u32 moneyAtStart = ~0u, stockAtStart = ~0u;
  u32 stockAtShop = ~0u;
  u32 sellRows = 0, sellPrice = 0, soldQuantity = 0;
  u32 moneyAfterSale = ~0u, stockAfterSale = ~0u;
  u32 buyRows = 0, buyPrice = 0;
  u32 moneyAfterPurchase = ~0u, stockAfterPurchase = ~0u;
  u32 battleEntryParameter = ~0u;
};
S_CAMP_RUN g_camp;
i32 g_proceedChosen = -1;

u32 Stock() { return g_RosterData.m_materialStock[fx::kCampMaterial]; }

// A field event of the camp, as the battle's events queue them.
void QueueFieldEvent(u32 kind, u32 arg0 = 0, u32 arg2 = 0) {
  CFieldEventManager* events = adapters::FieldEvents();
  ASSERT_NE(events, nullptr) << "the battle has a field event manager";
  FieldEventEntry e;
  e.kind = kind;
  e.args[0] = arg0;
  e.args[2] = arg2;
  ASSERT_TRUE(events->GetQueue().PushEntry(e));
}

bool InBattle() { return Current<CInBattleState>(kInBattle) != nullptr; }

// ---- the shop --------------------------------------------------------------------

CShopLayout* Shop() {
  CMenuScreenState* state = Current<CMenuScreenState>(kShop);
  return state ? dynamic_cast<CShopLayout*>(state->GetLayout()) : nullptr;
}
CShopTopPage* ShopTop() { return OpenPage<CShopTopPage>(Shop(), CShopLayout::kPageTop); }
CShopSellPage* ShopSell() { return OpenPage<CShopSellPage>(Shop(), CShopLayout::kPageSell); }
CShopBuyPage* ShopBuy() { return OpenPage<CShopBuyPage>(Shop(), CShopLayout::kPageBuy); }
// The shop's page `page` when it is current, whatever it shows.
CMenuWindow* ShopPageAny(i32 page) {
  CShopLayout* shop = Shop();
  return shop && shop->currentPage == page ? shop->pages[page] : nullptr;
}

std::vector<S_ROAD_STEP> ShopSteps() {
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("the camp's gift and the shop's field events", InBattle, [] {
    g_camp.moneyAtStart = g_RosterData.m_money;
    g_camp.stockAtStart = Stock();
    QueueFieldEvent(kGiftKind, fx::kCampMaterial, kGiftCount);
    QueueFieldEvent(kShopKind, fx::kCampShop);
  }));
  steps.push_back(When("the shop's top page", [] { return ShopTop() != nullptr; }, [] { g_camp.stockAtShop = Stock(); }));
  // Sell every unit of the gift.
  for (S_ROAD_STEP& step : PressUntil("the sell entry", [] { return ShopTop() && ShopTop()->GetSelectedKind() == 2; },
                                      kUiButtonDown, 5))
    steps.push_back(std::move(step));
  steps.push_back(Press("the sell entry chosen", [] { return ShopTop() != nullptr; }, kUiButtonDecide));
  steps.push_back(When("the sell page", [] { return ShopSell() && ShopSell()->list->HasRows(); }, [] {
    CShopItemList* list = ShopSell()->list;
    g_camp.sellRows = list->count;
    g_camp.sellPrice = static_cast<u32>(list->ShownPrice(0));
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(Press("the quantity: down from 1 wraps to all",
                        [] { return ShopSell() && ShopSell()->list->quantityMode == CShopItemList::kQuantityOn; },
                        kUiButtonDown));
  steps.push_back(When("the quantity chosen",
                       [] { return ShopSell() && ShopSell()->list->quantity == static_cast<u32>(ShopSell()->list->quantityMax); },
                       [] {
                         g_camp.soldQuantity = ShopSell()->list->quantity;
                         g_road.keys.Press(kUiButtonDecide);
                       }));
  for (S_ROAD_STEP& step : AnswerPrompt("the sale's question", [] { return ShopPageAny(CShopLayout::kPageSell); }, true))
    steps.push_back(std::move(step));
  // Selling everything sends the player back to the top page.
  steps.push_back(When("the top page after the sale", [] { return ShopTop() != nullptr; }, [] {
    g_camp.moneyAfterSale = g_RosterData.m_money;
    g_camp.stockAfterSale = Stock();
  }));
  // Buy one back.
  for (S_ROAD_STEP& step : PressUntil("the buy entry", [] { return ShopTop() && ShopTop()->GetSelectedKind() == 0; },
                                      kUiButtonUp, 5))
    steps.push_back(std::move(step));
  steps.push_back(Press("the buy entry chosen", [] { return ShopTop() != nullptr; }, kUiButtonDecide));
  steps.push_back(When("the buy page", [] { return ShopBuy() && ShopBuy()->list->HasRows(); }, [] {
    CShopItemList* list = ShopBuy()->list;
    g_camp.buyRows = list->count;
    g_camp.buyPrice = static_cast<u32>(list->ShownPrice(0));
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(Press("one to buy",
                        [] { return ShopBuy() && ShopBuy()->list->quantityMode == CShopItemList::kQuantityOn; },
                        kUiButtonDecide));
  for (S_ROAD_STEP& step : AnswerPrompt("the purchase's question", [] { return ShopPageAny(CShopLayout::kPageBuy); }, true))
    steps.push_back(std::move(step));
  steps.push_back(When("the buy page after the purchase",
                       [] { return ShopBuy() && ShopBuy()->list->quantityMode == CShopItemList::kQuantityOff; },
                       [] {
                         g_camp.moneyAfterPurchase = g_RosterData.m_money;
                         g_camp.stockAfterPurchase = Stock();
                         g_road.keys.Press(kUiButtonCancel);
                       }));
  steps.push_back(Press("the shop left", [] { return ShopTop() != nullptr; }, kUiButtonCancel));
  steps.push_back(When("back in the battle", InBattle, [] {}));
  return steps;
}

// ---- the camp's other screens -------------------------------------------------------

// What a screen's first page showed.
struct S_SCREEN_NOTE {
  u32 id = 0;
  i32 page = -1;
  u32 caption = ~0u;
  std::vector<i32> entries;  // the menu's shown entries, for a page of pictured entries
  bool operator==(const S_SCREEN_NOTE&) const = default;
};
std::vector<S_SCREEN_NOTE> g_screens;

// The current page of menu screen `id` once it is open and asks nothing.
CMenuWindow* ScreenPage(u32 id) {
  CMenuScreenState* state = Current<CMenuScreenState>(id);
  CMenuLayout* layout = state ? state->GetLayout() : nullptr;
  if (!layout || layout->currentPage < 0) return nullptr;
  CMenuWindow* page = layout->pages[layout->currentPage];
  return page && page->IsOpen() && !page->IsBoxBusy() && !(g_pPopupPanel && g_pPopupPanel->IsVisible()) ? page : nullptr;
}

// The screen opened by field event `kind` over the battle, its first page
// noted, and left by cancel (its pages back out to the battle).
std::vector<S_ROAD_STEP> VisitSteps(const std::string& name, u32 kind, u32 id, u32 arg0 = 0) {
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When(name + "'s field event", InBattle, [kind, arg0] { QueueFieldEvent(kind, arg0); }));
  steps.push_back(When(name + "'s first page", Settled([id] { return ScreenPage(id) != nullptr; }), [id] {
    CMenuScreenState* state = Current<CMenuScreenState>(id);
    CMenuWindow* page = ScreenPage(id);
    S_SCREEN_NOTE note{id, state->GetLayout()->currentPage, page->captionMessage, {}};
    CImagePairPanel* panel = nullptr;
    if (auto* pictured = dynamic_cast<CImagePairMenuPage*>(page)) panel = pictured->panel;
    if (auto* upgrade = dynamic_cast<CCharaUpgradeMenuPage*>(page)) panel = upgrade->panel;
    for (u32 k = 0; panel && k < panel->count; ++k)
      if (!panel->entries[k].hidden) note.entries.push_back(panel->entries[k].value);
    g_screens.push_back(note);
  }));
  AppendSteps(&steps, PressWhenUntil(name + " left", [id] { return ScreenPage(id) != nullptr; }, InBattle, kUiButtonCancel, 8));
  return steps;
}

// ---- the viewer ---------------------------------------------------------------------

struct S_VIEWER_NOTES {
  bool seenBefore = true, seenAfter = false;
  std::string line;  // the page's line while the viewer waits for confirm
  u32 scene = ~0u;
};
S_VIEWER_NOTES g_viewer;

bool GallerySeen(u32 index) { return IsGameFlagSet(eFLAG_GALLERY + index); }
CEventViewer* WaitingViewer() {
  CEventViewer* viewer = Current<CViewerState>(37) ? CEventViewer::Get() : nullptr;
  // Past the lead-in: a line shown in full.
  return viewer && viewer->IsWaitingForInput() && viewer->GetTextPage().GetFirstLine() >= 0 &&
                 viewer->GetTextPage().GetFadingLine() < 0
             ? viewer
             : nullptr;
}

// The battle's scene request (the program's field event 51) names the viewer
// scene's gallery row: the viewer shows its line, confirm ends it, and the
// battle resumes with the row seen.
std::vector<S_ROAD_STEP> ViewerSteps() {
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("the viewer's scene request", InBattle, [] {
    g_viewer.seenBefore = GallerySeen(fx::kCampViewerGalleryIndex);
    QueueFieldEvent(kSceneRequestKind, fx::kCampViewerGalleryIndex);
  }));
  steps.push_back(When("the viewer waits on its line", [] { return WaitingViewer() != nullptr; }, [] {
    const CEventViewer* viewer = WaitingViewer();
    const ViewerTextPage& page = viewer->GetTextPage();
    const char* line = page.GetLine(page.GetFirstLine());
    g_viewer.line = line ? line : "";
    g_viewer.scene = viewer->GetScene();
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("back in the battle after the viewer", InBattle,
                       [] { g_viewer.seenAfter = GallerySeen(fx::kCampViewerGalleryIndex); }));
  return steps;
}

// ---- the gallery --------------------------------------------------------------------

CLibraryLayout* Library() {
  CGalleryMenuState* state = Current<CGalleryMenuState>(26);
  return state ? state->GetLayout() : nullptr;
}
CLibraryMenuPage* LibraryMenu() { return OpenPage<CLibraryMenuPage>(Library(), CLibraryLayout::kPageMenu); }
CGalleryChapterPage* GalleryChapters() {
  return OpenPage<CGalleryChapterPage>(Library(), CLibraryLayout::kPageGalleryChapters);
}
CGalleryEntryPage* GalleryEntries() { return OpenPage<CGalleryEntryPage>(Library(), CLibraryLayout::kPageGalleryEntries); }

struct S_GALLERY_NOTES {
  std::vector<u32> chapters;        // the chapter page's chapters
  std::vector<u32> entries;         // the entry page's rows
  std::string firstName;            // the first row's text
  u32 unlocked = ~0u, total = ~0u;  // the entry page's count
  bool viewerLineFromGallery = false;  // the replayed viewer showed its line
  u32 returnedTo = ~0u;             // the state the gallery left to
};
S_GALLERY_NOTES g_gallery;

// The viewer's road unlocks its gallery row; the camp's gallery event (its
// prompt answered yes) leaves the battle for the gallery, whose chapter and
// entry pages list the row; choosing it replays the viewer over the gallery;
// cancel backs out of the gallery.
std::vector<S_ROAD_STEP> GallerySteps() {
  std::vector<S_ROAD_STEP> steps = ViewerSteps();
  steps.push_back(When("the gallery's field event", InBattle, [] { QueueFieldEvent(kGalleryKind); }));
  AppendSteps(&steps, AnswerPrompt("the gallery's prompt", []() -> CMenuPromptBox* {
    CFieldEventManager* events = InBattle() ? adapters::FieldEvents() : nullptr;
    return events ? events->GetQueue().GetPromptBox() : nullptr;
  }, true));
  AppendSteps(&steps, PressWhenUntil("the gallery row", [] { return LibraryMenu() != nullptr; },
                                     [] { return LibraryMenu() && LibraryMenu()->GetSelectedId() == 1; }, kUiButtonDown, 6));
  steps.push_back(Press("the gallery row chosen", [] { return LibraryMenu() != nullptr; }, kUiButtonDecide));
  steps.push_back(When("the gallery's chapters", Settled([] { return GalleryChapters() != nullptr; }), [] {
    const CGalleryChapterPage* page = GalleryChapters();
    for (u32 row = 0; row < page->list->count; ++row) g_gallery.chapters.push_back(page->rowChapters[row]);
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the chapter's entries", Settled([] { return GalleryEntries() && GalleryEntries()->list->inputOn; }), [] {
    const CGalleryEntryPage* page = GalleryEntries();
    for (u32 row = 0; row < page->list->count; ++row) g_gallery.entries.push_back(page->rowEntries[row]);
    g_gallery.firstName = page->list->count && page->list->itemTexts[0] ? page->list->itemTexts[0] : "";
    g_gallery.unlocked = page->list->unlocked;
    g_gallery.total = page->list->total;
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the viewer over the gallery waits on its line", [] { return WaitingViewer() != nullptr; }, [] {
    const ViewerTextPage& page = WaitingViewer()->GetTextPage();
    g_gallery.viewerLineFromGallery = std::string(page.GetLine(page.GetFirstLine())) == fx::kCampViewerLine;
    g_road.keys.Press(kUiButtonDecide);
  }));
  // Back to the gallery's menu, whose cancel asks before the gallery closes.
  AppendSteps(&steps, PressWhenUntil("back to the gallery's menu",
                                     [] {
                                       CLibraryLayout* library = Library();
                                       return library && library->currentPage >= 0 &&
                                              library->pages[library->currentPage]->IsOpen();
                                     },
                                     Settled([] { return LibraryMenu() != nullptr; }), kUiButtonCancel, 8));
  steps.push_back(Press("the gallery's menu cancelled", [] { return LibraryMenu() != nullptr; }, kUiButtonCancel));
  AppendSteps(&steps, AnswerPrompt("the gallery's closing prompt", [] {
    CLibraryLayout* library = Library();
    return library ? library->pages[CLibraryLayout::kPageMenu] : nullptr;
  }, true));
  steps.push_back(When("the gallery left", [] {
    const u32 id = g_FlowStateManager.GetCurrentId();
    return id != 26 && id != 37 && !g_FlowStateManager.IsLoading();
  }, [] { g_gallery.returnedTo = g_FlowStateManager.GetCurrentId(); }));
  return steps;
}

// ---- the road --------------------------------------------------------------------

// The screens' help pop-ups, shown once a campaign: dismissed once they take
// keys (a key while one fades out would reach the page).
bool DismissPopup() {
  const u32 id = g_FlowStateManager.GetCurrentId();
  if (id < 22 || id > 29 || g_road.keys.Busy() || !g_pPopupPanel || !g_pPopupPanel->IsOpen()) return false;
  if (g_camp.popupScreens.empty() || g_camp.popupScreens.back() != id) g_camp.popupScreens.push_back(id);
  g_road.keys.Press(kUiButtonDecide);
  return true;
}

void NoteSwitch(u32 id, u32 p1) {
  if (id == kBattleEntry) g_camp.battleEntryParameter = p1;
  if (id == kInBattle || !g_camp.switches.empty()) g_camp.switches.push_back(id);
}

class CampRoad : public talv::testing::RoadTest {
 protected:
  S_RUN RunCamp(std::vector<S_ROAD_STEP> steps) {
    g_camp = {};
    g_screens.clear();
    g_viewer = {};
    g_gallery = {};
    g_proceedChosen = -1;
    std::vector<S_ROAD_STEP> road = talv::testing::NewCampaignSteps(true);
    AppendSteps(&road, std::move(steps));
    return RunRoad(std::move(road), NoteSwitch, DismissPopup);
  }
};

TEST_F(CampRoad, TheShopBuysAndSellsTheCampMaterialForMoney) {
  const S_RUN run = RunCamp(ShopSteps());
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  ASSERT_TRUE(g_road.Done()) << "the road stopped at \"" << g_road.Waiting() << "\"";
  EXPECT_EQ(g_camp.switches, (std::vector<u32>{kInBattle, kShop})) << run.err;
  // A new campaign has no money; the gift gives the material.
  EXPECT_EQ(g_camp.moneyAtStart, 0u);
  EXPECT_EQ(g_camp.stockAtStart, 0u);
  EXPECT_EQ(g_camp.stockAtShop, kGiftCount);
  // The sell page lists it at its sell price; all of it sold.
  EXPECT_EQ(g_camp.sellRows, 1u);
  EXPECT_EQ(g_camp.sellPrice, fx::kCampMaterialSellPrice);
  EXPECT_EQ(g_camp.soldQuantity, kGiftCount);
  EXPECT_EQ(g_camp.moneyAfterSale, kGiftCount * fx::kCampMaterialSellPrice);
  EXPECT_EQ(g_camp.stockAfterSale, 0u);
  // The shop sells it at its buy price; one bought back.
  EXPECT_EQ(g_camp.buyRows, 1u);
  EXPECT_EQ(g_camp.buyPrice, fx::kCampMaterialBuyPrice);
  EXPECT_EQ(g_camp.moneyAfterPurchase, kGiftCount * fx::kCampMaterialSellPrice - fx::kCampMaterialBuyPrice);
  EXPECT_EQ(g_camp.stockAfterPurchase, 1u);
}

TEST_F(CampRoad, TheCampScreensOpenOverTheBattleAndLeaveToIt) {
  std::vector<S_ROAD_STEP> steps = VisitSteps("the equipment screen", 36, 23);
  AppendSteps(&steps, VisitSteps("the place event screen", 37, 24, 0));
  AppendSteps(&steps, VisitSteps("the proceed menu", 38, 25));
  AppendSteps(&steps, VisitSteps("the recruit screen", 40, 27));
  AppendSteps(&steps, VisitSteps("the upgrade screen", 41, 29));
  const S_RUN run = RunCamp(std::move(steps));
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  ASSERT_TRUE(g_road.Done()) << "the road stopped at \"" << g_road.Waiting() << "\"";
  // Each screen is pushed over the battle and popped back to it (a pop
  // logs no switch; the road waited for the battle after each).
  EXPECT_EQ(g_camp.switches, (std::vector<u32>{kInBattle, 23, 24, 25, 27, 29}));
  // Each opened on its top page with its caption and, in a new campaign,
  // every entry of its menu shown (nothing locked yet).
  const std::vector<S_SCREEN_NOTE> shown = {
      {23, CEquipLayout::kPageTop, CEquipTopPage::kCaption, {0, 1, 2, 3, 4}},
      {24, CPlaceEventLayout::kTop, CPlaceTopPage::kCaption, {CPlaceTopPage::kEntryEvents, CPlaceTopPage::kEntryLeave}},
      {25, CProceedMenuLayout::kTop, CProceedMenuPage::kCaption,
       {CProceedMenuPage::kEntryProceed, CProceedMenuPage::kEntryDialogs, CProceedMenuPage::kEntryLeave}},
      {27, CRecruitLayout::kTop, CRecruitTopPage::kCaption,
       {CRecruitTopPage::kEntryRecruit, CRecruitTopPage::kEntryExchange, CRecruitTopPage::kEntryLeave}},
      {29, CCharaUpgradeLayout::kPageMenu, CCharaUpgradeMenuPage::kCaption, {0, 1, 2, 3, 4, 5, 6}},
  };
  EXPECT_EQ(g_screens, shown);
  // The equipment, recruit and upgrade screens explain themselves on a
  // campaign's first visit.
  EXPECT_EQ(g_camp.popupScreens, (std::vector<u32>{23, 27, 29}));
}

TEST_F(CampRoad, TheViewerMarksItsGalleryRowSeenAndTheGalleryReplaysIt) {
  const S_RUN run = RunCamp(GallerySteps());
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  ASSERT_TRUE(g_road.Done()) << "the road stopped at \"" << g_road.Waiting() << "\"";
  // The battle pushes the viewer, leaves for the gallery, which pushes the
  // viewer again and leaves to the story's dispatch.
  EXPECT_EQ(g_camp.switches, (std::vector<u32>{kInBattle, 37, 26, 37, kStoryDispatch}));
  // The battle's scene request showed the viewer scene's line; the row was
  // seen after it, not before.
  EXPECT_EQ(g_viewer.scene, fx::kCampViewerScene);
  EXPECT_EQ(g_viewer.line, fx::kCampViewerLine);
  EXPECT_FALSE(g_viewer.seenBefore);
  EXPECT_TRUE(g_viewer.seenAfter);
  // The chapter of the seen row is listed; its one row is the viewer scene,
  // named (not the locked rows' label), and counted as found.
  EXPECT_EQ(g_gallery.chapters, (std::vector<u32>{fx::kCampGalleryChapter}));
  EXPECT_EQ(g_gallery.entries, (std::vector<u32>{fx::kCampViewerGalleryIndex}));
  EXPECT_EQ(g_gallery.firstName, fx::FixtureTextOf(kMainBank, kGalleryNameList, fx::kCampViewerGalleryIndex));
  EXPECT_EQ(g_gallery.unlocked, 1u);
  EXPECT_EQ(g_gallery.total, 1u);
  EXPECT_TRUE(g_gallery.viewerLineFromGallery);
  EXPECT_EQ(g_gallery.returnedTo, kStoryDispatch);
}

// The proceed menu's first entry, its question answered yes, ends the battle:
// the post-battle state plays its scenes and, for the proceed result, goes to
// the battle entry on the war map after the automatic save.
TEST_F(CampRoad, TheProceedMenuEndsTheBattleForTheWarMap) {
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("the proceed menu's field event", InBattle, [] { QueueFieldEvent(kProceedKind); }));
  steps.push_back(When("proceed chosen", Settled([] { return ScreenPage(kProceedMenu) != nullptr; }), [] {
    auto* page = dynamic_cast<CImagePairMenuPage*>(ScreenPage(kProceedMenu));
    g_proceedChosen = page ? GetPanelSelectionId(page->panel) : -1;
    g_road.keys.Press(kUiButtonDecide);
  }));
  AppendSteps(&steps, AnswerPrompt("the proceed question", [] {
    CMenuScreenState* state = Current<CMenuScreenState>(kProceedMenu);
    CMenuLayout* layout = state ? state->GetLayout() : nullptr;
    return layout && layout->currentPage >= 0 ? layout->pages[layout->currentPage] : nullptr;
  }, true));
  steps.push_back(When("the war map", [] { return Current<CFlowState>(kWarMap) != nullptr; }, [] {}));
  const S_RUN run = RunCamp(std::move(steps));
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  ASSERT_TRUE(g_road.Done()) << "the road stopped at \"" << g_road.Waiting() << "\"";
  EXPECT_EQ(g_proceedChosen, static_cast<i32>(CProceedMenuPage::kEntryProceed));
  EXPECT_EQ(g_camp.switches, (std::vector<u32>{kInBattle, kProceedMenu, 31, 33, kBattleEntry, 71, kWarMap}));
  EXPECT_EQ(g_camp.battleEntryParameter, 6u) << "the battle entry from a stage result";
}

}  // namespace
}  // namespace camp_road_test
