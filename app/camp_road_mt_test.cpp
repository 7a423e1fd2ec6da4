// The camp's screens on the program's own start-up, main loop and shut-down
// over the boot folder, driven by player 1's keyboard: a new campaign from
// the title into its story battle, where the camp's field events (the
// program's own kinds, which post its sequence requests) open the menu
// screens over the battle: the shop's sale and purchase against the money,
// the other screens' first pages, the proceed menu's way to the war map,
// the viewer by the battle's scene request and the gallery that replays it;
// after them the field menu's café page, whose visit brings a chara through
// its change (flow state 20); last, the field's other event kinds as the
// battle's events and talks queue them (an item, a friend, a chara met, an
// entry offered and declined, notices, an escort, the battle's end). Headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game/session/adapters/in_battle.h"
#include "game/session/flow_state_manager.h"
#include "game/session/states/in_battle_state.h"
#include "game/session/states/menu_screen_states.h"
#include "game/session/states/viewer_state.h"
#include "app/achievement_manager.h"
#include "game/ai/ai_command.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/hud/fieldmenu/field_menu.h"
#include "game/hud/fieldmenu/field_pages.h"
#include "game/data/progress_data.h"
#include "game/menu/equip/cafe_screen.h"
#include "game/session/sequence_queue.h"
#include "app/testing/game_start_run.h"
#include "app/testing/library_road.h"
#include "app/testing/pause_road.h"
#include "app/testing/road_script.h"
#include "game/data/chara_rules.h"
#include "game/data/text_bank.h"
#include "game/data/equip_rules.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/roster_data.h"
#include "game/data/world_state.h"
#include "game/audio/voice_player.h"
#include "game/event/viewer/event_viewer.h"
#include "game/event/event_services.h"
#include "game/event/field/event_director.h"
#include "game/event/field/field_event_manager.h"
#include "game/menu/camp/mount_page.h"
#include "game/menu/camp/prep_menu_page.h"
#include "game/menu/common/chara_list.h"
#include "game/menu/common/image_pair_menu_page.h"
#include "game/menu/equip/attribute_cost.h"
#include "game/menu/equip/attribute_enhance_page.h"
#include "game/menu/equip/attribute_remove_page.h"
#include "game/menu/equip/equip_layout.h"
#include "game/menu/equip/equip_top_page.h"
#include "game/menu/equip/weapon_make_page.h"
#include "game/menu/equip/weapon_stock_page.h"
#include "game/menu/system/glossary_data.h"
#include "game/menu/system/glossary_list.h"
#include "game/menu/system/glossary_page.h"
#include "game/menu/system/glossary_term_view.h"
#include "game/menu/growth/chara_upgrade_layout.h"
#include "game/menu/growth/recruit_screen.h"
#include "game/menu/growth/shared_upgrade_page.h"
#include "game/menu/growth/upgrade_pages.h"
#include "game/menu/growth/upgrade_rules.h"
#include "game/ui/parts/money_counter.h"
#include "game/menu/pause/place_event_screen.h"
#include "game/menu/pause/proceed_menu.h"
#include "game/menu/library/gallery_pages.h"
#include "game/menu/library/library_layout.h"
#include "game/menu/library/library_pages.h"
#include "game/menu/library/war_pages.h"
#include "game/menu/common/item_choice_page.h"
#include "game/menu/shop/shop_layout.h"
#include "game/menu/shop/shop_lists.h"
#include "game/menu/shop/shop_pages.h"
#include "game/ui/lists/image_pair_panel.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/battle_entry_data.h"
#include "tools/fixtures/camp_data.h"
#include "tools/fixtures/event_folder.h"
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
using talv::testing::InBattle;
using talv::testing::Library;
using talv::testing::LibraryMenu;
using talv::testing::LibraryPageAny;
using talv::testing::Press;
using talv::testing::QueueFieldEvent;
using talv::testing::PressUntil;
using talv::testing::S_ROAD_STEP;
using talv::testing::S_RUN;
using talv::testing::ShownPrompt;
using talv::testing::When;

constexpr u32 kInBattle = 17, kShop = 22, kPlaceEvents = 24, kProceedMenu = 25, kUpgrade = 29, kBattleEntry = 50, kWarMap = 51, kStoryDispatch = 54;
constexpr u32 kMainBank = 1, kGalleryNameList = 12;  // the gallery rows' names
constexpr u32 kGiftKind = 42, kShopKind = 35, kProceedKind = 38, kUpgradeKind = 41,
              kPlaceEventKind = 37,
              kSceneRequestKind = 51;
constexpr u32 kGiftCount = 5;

// What the screens did.
struct S_CAMP_RUN {
  std::vector<u32> switches;  // from the story battle on
  std::vector<u32> popupScreens;  // the screens whose help pop-ups were dismissed
  // The shop: the money and the material's stock at each point of the visit.
  u32 moneyAtStart = ~0u, stockAtStart = ~0u;
  u32 stockAtShop = ~0u;
  u32 sellRows = 0, sellPrice = 0, soldQuantity = 0;
  // The sale and the craft each asked first and declined: the quantity kept,
  // nothing sold or made.
  u32 moneyAfterNo = ~0u, stockAfterNo = ~0u, quantityAfterNo = ~0u;
  u32 productAfterNo = ~0u, craftStockAfterNo = ~0u;
  u32 moneyAfterSale = ~0u, stockAfterSale = ~0u;
  u32 buyRows = 0, buyPrice = 0;
  u32 moneyAfterPurchase = ~0u, stockAfterPurchase = ~0u;
  // The craft page: its rows, the recipe's materials and what crafting did.
  std::vector<i32> craftRecipes;
  std::string craftName;
  bool craftChoosable = false;
  u32 craftMaterialSlots = ~0u, craftMaximum = ~0u, craftQuantity = ~0u;
  u32 productBefore = ~0u, productAfter = ~0u, stockAfterCraft = ~0u;
  bool craftRefusedAfter = false;  // the row disabled once the material is gone
  // The materials panel focused by button 0x2, then given back by cancel.
  u32 focusCaption = ~0u, unfocusCaption = ~0u, focusListInput = ~0u, unfocusListInput = ~0u;
  u32 battleEntryParameter = ~0u;
};
S_CAMP_RUN g_camp;
i32 g_proceedChosen = -1;

u32 Stock() { return g_RosterData.m_materialStock[fx::kCampMaterial]; }


bool PopupHidden() { return !(g_pPopupPanel && g_pPopupPanel->IsVisible()); }

// Menu screen `id`'s layout as L once the screen is on top.
template <class L>
L* ScreenAs(u32 id) {
  CMenuScreenState* state = Current<CMenuScreenState>(id);
  return state ? dynamic_cast<L*>(state->GetLayout()) : nullptr;
}
// A layout's page `page` as T when it is open, asks nothing and no pop-up shows.
template <class T>
T* QuietPage(CMenuLayout* layout, i32 page) {
  T* window = OpenPage<T>(layout, page);
  return window && PopupHidden() ? window : nullptr;
}
// A layout's page `page` while it is current, whatever it shows.
CMenuWindow* CurrentPage(CMenuLayout* layout, i32 page) {
  return layout && layout->currentPage == page ? layout->pages[page] : nullptr;
}
bool MessageShown(const CMenuWindow* window) {
  return window && window->GetMessageBox() && window->GetMessageBox()->textState == CMenuTextBox::kShown;
}

// ---- the shop --------------------------------------------------------------------

CShopLayout* Shop() { return ScreenAs<CShopLayout>(kShop); }
CShopTopPage* ShopTop() { return OpenPage<CShopTopPage>(Shop(), CShopLayout::kPageTop); }
CShopSellPage* ShopSell() { return OpenPage<CShopSellPage>(Shop(), CShopLayout::kPageSell); }
CShopBuyPage* ShopBuy() { return OpenPage<CShopBuyPage>(Shop(), CShopLayout::kPageBuy); }
CShopCraftPage* ShopCraft() { return OpenPage<CShopCraftPage>(Shop(), CShopLayout::kPageCraft); }
u32 ProductStock() { return g_RosterData.m_category1Stock[fx::kCampRecipeProduct]; }
// The shop's page `page` when it is current, whatever it shows.
CMenuWindow* ShopPageAny(i32 page) { return CurrentPage(Shop(), page); }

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
  AppendSteps(&steps, AnswerPrompt("the sale declined", [] { return ShopPageAny(CShopLayout::kPageSell); }, false));
  steps.push_back(When("the sale asked again", Settled([] {
                         return ShopSell() && ShopSell()->list->inputOn && ShopSell()->list->quantityMode == CShopItemList::kQuantityOn;
                       }),
                       [] {
                         g_camp.moneyAfterNo = g_RosterData.m_money;
                         g_camp.stockAfterNo = Stock();
                         g_camp.quantityAfterNo = ShopSell()->list->quantity;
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
  // Craft the recipe from the unit bought.
  for (S_ROAD_STEP& step : PressUntil("the craft entry", [] { return ShopTop() && ShopTop()->GetSelectedKind() == 1; },
                                      kUiButtonDown, 5))
    steps.push_back(std::move(step));
  steps.push_back(Press("the craft entry chosen", [] { return ShopTop() != nullptr; }, kUiButtonDecide));
  steps.push_back(When("the craft page", [] { return ShopCraft() && ShopCraft()->list->HasRows(); }, [] {
    const CShopCraftPage* page = ShopCraft();
    for (u32 n = 0; n < page->list->count; ++n) g_camp.craftRecipes.push_back(page->list->rows[n].id);
    g_camp.craftName = page->list->itemTexts[0] ? page->list->itemTexts[0] : "";
    g_camp.craftChoosable = page->list->itemEnabled[0] != 0;
    g_camp.craftMaterialSlots = page->materials->UsedSlots();
    g_camp.productBefore = ProductStock();
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the craft quantity",
                       [] { return ShopCraft() && ShopCraft()->list->quantityMode == CShopItemList::kQuantityOn; },
                       [] {
                         g_camp.craftMaximum = static_cast<u32>(ShopCraft()->list->quantityMax);
                         g_camp.craftQuantity = ShopCraft()->list->quantity;
                         g_road.keys.Press(kUiButtonDecide);
                       }));
  AppendSteps(&steps, AnswerPrompt("the craft declined", [] { return ShopPageAny(CShopLayout::kPageCraft); }, false));
  steps.push_back(When("the craft asked again", Settled([] {
                         return ShopCraft() && ShopCraft()->list->inputOn &&
                                ShopCraft()->list->quantityMode == CShopItemList::kQuantityOn;
                       }),
                       [] {
                         g_camp.productAfterNo = ProductStock();
                         g_camp.craftStockAfterNo = Stock();
                         g_road.keys.Press(kUiButtonDecide);
                       }));
  for (S_ROAD_STEP& step : AnswerPrompt("the craft's question", [] { return ShopPageAny(CShopLayout::kPageCraft); }, true))
    steps.push_back(std::move(step));
  steps.push_back(When("the craft page after crafting",
                       [] { return ShopCraft() && ShopCraft()->list->quantityMode == CShopItemList::kQuantityOff; },
                       [] {
                         g_camp.productAfter = ProductStock();
                         g_camp.stockAfterCraft = Stock();
                         g_camp.craftRefusedAfter = ShopCraft()->list->itemEnabled[0] == 0;
                         g_road.keys.Press(CShopCraftPage::kFocusButton);
                       }));
  // Button 0x2 moves the focus to the materials panel (its caption, the
  // list taking no input); cancel gives it back to the list, cancel again
  // leaves the page.
  steps.push_back(When("the materials in focus", Settled([] { return ShopCraft() && ShopCraft()->IsPanelFocused(); }), [] {
    g_camp.focusCaption = ShopCraft()->captionMessage;
    g_camp.focusListInput = ShopCraft()->list->inputOn;
    g_road.keys.Press(kUiButtonCancel);
  }));
  steps.push_back(When("the recipes in focus again", Settled([] { return ShopCraft() && !ShopCraft()->IsPanelFocused(); }), [] {
    g_camp.unfocusCaption = ShopCraft()->captionMessage;
    g_camp.unfocusListInput = ShopCraft()->list->inputOn;
    g_road.keys.Press(kUiButtonCancel);
  }));
  steps.push_back(Press("the shop left", [] { return ShopTop() != nullptr; }, kUiButtonCancel));
  steps.push_back(When("back in the battle", InBattle, [] {}));
  return steps;
}

// ---- the gift to a person ------------------------------------------------------------

// The field event that opens the item page to give a person items (the
// gift talk's second step), for the fixture walker's person.
constexpr u32 kGiftPageKind = 10, kGiftPerson = fx::kFixtureWalkerPerson;

// What the gift page listed and what the player chose on it.
struct S_GIFT_NOTES {
  u32 rows = ~0u;
  u32 item = ~0u, category = ~0u;  // the row under the cursor as the page opened
  u32 chosenItem = ~0u, chosenCount = ~0u;  // as the page closed
  bool closed = false;
  u32 friendshipBefore = ~0u, friendshipAfter = ~0u;  // the person's
  u32 stockBefore = ~0u, stockAfter = ~0u;            // the material's
  u32 grade = ~0u;                                    // the material's
};
S_GIFT_NOTES g_gift;

IEventFieldPage* GiftPage() {
  CFieldEventManager* events = InBattle() ? adapters::FieldEvents() : nullptr;
  IEventFieldPage* page = events ? events->GetQueue().GetItemPage() : nullptr;
  return page && events->GetQueue().IsPageOpen() ? page : nullptr;
}

// The camp's gift of the material, then the gift page: the cursor's row
// chosen, one unit counted and the page's question answered yes.
std::vector<S_ROAD_STEP> GiftSteps() {
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("the material and the gift page's field events", InBattle, [] {
    QueueFieldEvent(kGiftKind, fx::kCampMaterial, kGiftCount);
    QueueFieldEvent(kGiftPageKind, kGiftPerson);
  }));
  steps.push_back(When("the gift page", Settled([] { return GiftPage() && GiftPage()->RowCount() > 0; }), [] {
    IEventFieldPage* page = GiftPage();
    g_gift.rows = page->RowCount();
    g_gift.item = page->SelectedItem();
    g_gift.category = page->SelectedCategory();
    g_gift.friendshipBefore = g_WorldStateData.GetPerson(kGiftPerson)->friendship;
    g_gift.stockBefore = g_RosterData.GetItemCount(fx::kCampMaterial);
    g_gift.grade = g_ItemTable.GetItem(fx::kCampMaterial)->grade;
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(Press("one unit counted", Settled([] { return GiftPage() != nullptr; }), kUiButtonDecide));
  steps.push_back(Press("the question's yes", Settled([] { return GiftPage() != nullptr; }), kUiButtonLeft));
  steps.push_back(Press("the question answered", Settled([] { return GiftPage() != nullptr; }), kUiButtonDecide));
  steps.push_back(When("the gift page closed", Settled([] { return InBattle() && !GiftPage(); }), [] {
    IEventFieldPage* page = adapters::FieldEvents()->GetQueue().GetItemPage();
    g_gift.closed = page && page->IsHidden();
    g_gift.chosenItem = page ? page->SelectedItem() : ~0u;
    g_gift.chosenCount = page ? page->SelectedCount() : ~0u;
    g_gift.friendshipAfter = g_WorldStateData.GetPerson(kGiftPerson)->friendship;
    g_gift.stockAfter = g_RosterData.GetItemCount(fx::kCampMaterial);
  }));
  return steps;
}

// ---- the field's other event kinds --------------------------------------------------

// Entries the battle's events and talks leave on the field's queue, each
// queued over the running battle with the actors it names: an item given,
// a person befriended and a chara met (each with its pop-up), a progress
// entry offered (accepted, then another declined), an entry's notice, the
// talker taken along and let go, the talk's end and the battle ended (asked
// twice: no, then yes).
struct S_KIND_NOTES {
  // The message or prompt each entry showed, by kind, in order.
  std::vector<std::pair<u32, std::string>> shown;
  std::vector<i32> popups;  // the pop-up entries that came up
  u32 stockBefore = ~0u, stockAfter = ~0u;
  u8 friendBefore = 0xFF, friendAfter = 0xFF;
  u32 metChara = ~0u;
  u8 metBefore = 0xFF, metAfter = 0xFF;
  u8 offeredBefore = 0xFF, offeredAfter = 0xFF;
  u8 declinedBefore = 0xFF, declinedAfter = 0xFF, declinedStateAfter = 0xFF;
  i32 entryNotice = -1, infoNotice = -1;
  u32 entryNoticeKind = ~0u;
  bool escortStarted = false, escortIsTalker = false;
  std::vector<u32> kindsSeen;  // the queue's heads, in order
  u32 talkStateAfterEnd = ~0u, blendBeforeEnd = ~0u, blendAfterEnd = ~0u;
  u64 flagsAfterNo = ~u64{0}, flagsAfterYes = 0;
};
S_KIND_NOTES g_kinds;
constexpr u32 kKindItem = fx::kFixtureFoundItem, kKindItemCount = 2;

CAiCommand* TalkerCommand() {
  if (!g_pAiCommandTable) return nullptr;
  for (CAiCommand& c : g_pAiCommandTable->commands) {
    const COfficer* officer = c.inUse && c.character ? c.GetOfficer() : nullptr;
    if (officer && officer->personIndexRecord == fx::kFixtureTalkerRecord) return &c;
  }
  return nullptr;
}

void QueueKind(u32 kind, std::initializer_list<u32> args, bool actors = false) {
  CFieldEventManager* events = adapters::FieldEvents();
  ASSERT_NE(events, nullptr);
  FieldEventEntry e;
  e.kind = kind;
  std::copy(args.begin(), args.end(), e.args);
  if (actors) {
    e.first = events->GetPlayerCommand();
    e.second = TalkerCommand();
    ASSERT_NE(e.first, nullptr);
    ASSERT_NE(e.second, nullptr) << "the story battle's talker";
  }
  ASSERT_TRUE(events->GetQueue().PushEntry(e));
}

const CFieldEventQueue* KindQueue() {
  CFieldEventManager* events = InBattle() ? adapters::FieldEvents() : nullptr;
  return events ? &events->GetQueue() : nullptr;
}

bool PopupUp() { return g_pPopupPanel && g_pPopupPanel->IsOpen(); }
// A field menu page up that takes decide (a notice, the gift's result).
bool FieldPageBusy() {
  IEventFieldHud* hud = GetEventFieldHud();
  return hud && hud->IsCurrentPageBusy();
}

// Notes the queue's head and what its boxes show; true while a box or a
// pop-up waits for decide.
bool NoteKindBoxes() {
  const CFieldEventQueue* q = KindQueue();
  if (!q) return false;
  if (q->IsRunning() && (g_kinds.kindsSeen.empty() || g_kinds.kindsSeen.back() != q->GetCurrentEntry().kind))
    g_kinds.kindsSeen.push_back(q->GetCurrentEntry().kind);
  if (PopupUp() && (g_kinds.popups.empty() || g_kinds.popups.back() != g_pPopupPanel->entry))
    g_kinds.popups.push_back(g_pPopupPanel->entry);
  const CMenuMessageBox* box = q->GetMessageBox();
  const bool message = q->IsRunning() && box && box->textState == CMenuTextBox::kShown;
  if (message) {
    const std::pair<u32, std::string> seen{q->GetCurrentEntry().kind, box->GetText()};
    if (g_kinds.shown.empty() || g_kinds.shown.back() != seen) g_kinds.shown.push_back(seen);
  }
  return message || PopupUp() || FieldPageBusy();
}

bool KindsIdle() {
  const CFieldEventQueue* q = KindQueue();
  return q && !q->IsRunning() && !PopupUp() && !FieldPageBusy();
}

// Decide on every message and pop-up, cancel on a field menu page (its
// result page waits for no decide), until the queue is idle again.
std::vector<S_ROAD_STEP> DrainKindSteps(const std::string& name) {
  const auto done = Settled([] { NoteKindBoxes(); return KindsIdle(); }, 4);
  const auto waiting = Settled(NoteKindBoxes);
  std::vector<S_ROAD_STEP> steps;
  for (u32 n = 0; n < 12; ++n)
    steps.push_back({name, [done, waiting] { return done() || waiting(); }, [] {
                       if (KindsIdle()) return;
                       const CFieldEventQueue* q = KindQueue();
                       const bool box = q && q->IsBoxOpen();
                       g_road.keys.Press(!box && !PopupUp() && FieldPageBusy() ? kUiButtonCancel : kUiButtonDecide);
                     }});
  steps.push_back({name + " (reached)", KindsIdle, [] {}});
  return steps;
}

// The prompt's text noted, then answered.
std::vector<S_ROAD_STEP> AnswerKindSteps(const std::string& name, bool yes) {
  const auto box = []() -> CMenuPromptBox* {
    const CFieldEventQueue* q = KindQueue();
    return q ? q->GetPromptBox() : nullptr;
  };
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When(name + ": the question", [box] { return talv::testing::ShownPrompt(box()) != nullptr; }, [box] {
    NoteKindBoxes();
    g_kinds.shown.emplace_back(KindQueue()->GetCurrentEntry().kind, box()->GetText());
  }));
  AppendSteps(&steps, AnswerPrompt(name, box, yes));
  return steps;
}

std::vector<S_ROAD_STEP> FieldKindSteps() {
  std::vector<S_ROAD_STEP> steps;
  const auto idle = Settled(KindsIdle, 4);
  AppendSteps(&steps, DrainKindSteps("the gift's result"));
  steps.push_back(When("an item given (kind 4)", idle, [] {
    g_kinds.stockBefore = g_RosterData.GetItemCount(kKindItem);
    QueueKind(4, {kKindItem, kKindItemCount});
  }));
  AppendSteps(&steps, DrainKindSteps("the item's message"));
  steps.push_back(When("a person befriended (kind 14)", idle, [] {
    g_kinds.stockAfter = g_RosterData.GetItemCount(kKindItem);
    g_kinds.friendBefore = g_WorldStateData.GetPerson(fx::kFixtureWalkerPerson)->flags & eWORLD_PERSON_FRIEND;
    QueueKind(14, {fx::kFixtureWalkerPerson});
  }));
  AppendSteps(&steps, DrainKindSteps("the friend's message and pop-up"));
  steps.push_back(When("a chara met (kind 17)", idle, [] {
    g_kinds.friendAfter = g_WorldStateData.GetPerson(fx::kFixtureWalkerPerson)->flags & eWORLD_PERSON_FRIEND;
    const CAiCommand* talker = TalkerCommand();
    ASSERT_NE(talker, nullptr);
    g_kinds.metChara = ClampCharacterIndex(talker->GetOfficer()->person);
    ASSERT_LT(g_kinds.metChara, kRosterCharaCount);
    g_kinds.metBefore = g_RosterData.m_growth[g_kinds.metChara].m_flags462 & eGROWTH_MET;
    QueueKind(17, {g_kinds.metChara});
  }));
  AppendSteps(&steps, DrainKindSteps("the meeting's message and pop-up"));
  steps.push_back(When("an entry offered (kind 6)", idle, [] {
    g_kinds.metAfter = g_RosterData.m_growth[g_kinds.metChara].m_flags462 & eGROWTH_MET;
    g_kinds.offeredBefore = g_ProgressData.GetEntryState(fx::kFixtureStartedEntry);
    QueueKind(6, {fx::kFixtureStartedEntry}, true);
  }));
  AppendSteps(&steps, AnswerKindSteps("the offer", true));
  AppendSteps(&steps, DrainKindSteps("the offer taken"));
  steps.push_back(When("another entry offered", idle, [] {
    g_kinds.offeredAfter = g_ProgressData.GetEntryState(fx::kFixtureStartedEntry);
    g_kinds.declinedBefore = g_ProgressData.m_entries[fx::kFixtureAwardEntry][1] & 1;
    QueueKind(6, {fx::kFixtureAwardEntry}, true);
  }));
  AppendSteps(&steps, AnswerKindSteps("the second offer", false));
  AppendSteps(&steps, DrainKindSteps("the offer declined"));
  steps.push_back(When("an entry's notice (kind 54)", idle, [] {
    g_kinds.declinedAfter = g_ProgressData.m_entries[fx::kFixtureAwardEntry][1] & 1;
    g_kinds.declinedStateAfter = g_ProgressData.GetEntryState(fx::kFixtureAwardEntry);
    QueueKind(54, {fx::kFixtureStartedEntry, 3});
  }));
  steps.push_back(When("the entry page", [] {
    const CFieldMenu* menu = g_pBattleMain ? g_pBattleMain->m_fieldMenu : nullptr;
    return menu && dynamic_cast<const CFieldEntryPage*>(menu->Page(menu->currentPage)) != nullptr;
  }, [] {
    const CFieldMenu* menu = g_pBattleMain->m_fieldMenu;
    const auto* page = dynamic_cast<const CFieldEntryPage*>(menu->Page(menu->currentPage));
    g_kinds.entryNotice = page->entryIndex;
    g_kinds.entryNoticeKind = page->entryKind;
  }));
  AppendSteps(&steps, DrainKindSteps("the notice"));
  steps.push_back(When("an item's notice with its dialog (kind 56)", idle, [] { QueueKind(56, {kKindItem}); }));
  steps.push_back(When("the info page", [] {
    const CFieldMenu* menu = g_pBattleMain ? g_pBattleMain->m_fieldMenu : nullptr;
    return menu && dynamic_cast<const CFieldInfoPage*>(menu->Page(menu->currentPage)) != nullptr;
  }, [] {
    const CFieldMenu* menu = g_pBattleMain->m_fieldMenu;
    g_kinds.infoNotice = dynamic_cast<const CFieldInfoPage*>(menu->Page(menu->currentPage))->infoId;
  }));
  AppendSteps(&steps, DrainKindSteps("the item's notice"));
  steps.push_back(When("the talker asked along (kind 18)", idle, [] { QueueKind(18, {}, true); }));
  AppendSteps(&steps, AnswerKindSteps("the escort question", true));
  AppendSteps(&steps, DrainKindSteps("the talker along"));
  steps.push_back(When("the talker let go (kind 20)", idle, [] {
    const CAiCommand* escort = adapters::FieldEvents()->GetEscortCommand();
    g_kinds.escortStarted = escort != nullptr;
    g_kinds.escortIsTalker = escort && escort == TalkerCommand();
    QueueKind(20, {}, true);
  }));
  AppendSteps(&steps, AnswerKindSteps("the leave question", true));
  AppendSteps(&steps, DrainKindSteps("the talker gone"));
  steps.push_back(When("the talk's end (kind 46)", idle, [] {
    g_kinds.blendBeforeEnd = adapters::FieldEvents()->Director()->GetBlendState();
    QueueKind(46, {});
  }));
  steps.push_back(When("the battle's end asked (kind 49)", idle, [] {
    const CEventDirector* director = adapters::FieldEvents()->Director();
    g_kinds.talkStateAfterEnd = director ? director->GetTalkState() : ~0u;
    g_kinds.blendAfterEnd = director ? director->GetBlendState() : ~0u;
    QueueKind(49, {}, true);
  }));
  AppendSteps(&steps, AnswerKindSteps("the battle's end", false));
  steps.push_back(When("the battle's end asked again", idle, [] {
    g_kinds.flagsAfterNo = g_BattleGlobals.flags;
    QueueKind(49, {}, true);
  }));
  AppendSteps(&steps, AnswerKindSteps("the battle's end again", true));
  steps.push_back(When("the battle ended", [] { return KindQueue() && !KindQueue()->IsRunning(); },
                       [] { g_kinds.flagsAfterYes = g_BattleGlobals.flags; }));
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
  return page && page->IsOpen() && !page->IsBoxBusy() && PopupHidden() ? page : nullptr;
}

// A page a top entry of a screen led to: -1 when the entry was refused.
struct S_ENTRY_NOTE {
  u32 id = 0;
  u32 entry = 0;
  i32 page = -1;
  u32 caption = ~0u;
  bool operator==(const S_ENTRY_NOTE&) const = default;
};
std::vector<S_ENTRY_NOTE> g_entries;

// The top page (a page of pictured entries, page 0) of menu screen `id`.
CImagePairMenuPage* TopOf(u32 id) {
  CMenuScreenState* state = Current<CMenuScreenState>(id);
  CMenuLayout* layout = state ? state->GetLayout() : nullptr;
  return layout && layout->currentPage == 0 ? dynamic_cast<CImagePairMenuPage*>(ScreenPage(id)) : nullptr;
}

// Top entry `entry` of screen `id` chosen: the page it leads to noted and
// backed out of to the top page; a refused entry noted as such.
std::vector<S_ROAD_STEP> EntrySteps(const std::string& name, u32 id, u32 entry, std::vector<S_ROAD_STEP> inside = {}) {
  auto refused = std::make_shared<bool>(false);
  std::vector<S_ROAD_STEP> steps = PressWhenUntil(
      name, [id] { return TopOf(id) != nullptr; },
      [id, entry] { return TopOf(id) && GetPanelSelectionId(TopOf(id)->panel) == static_cast<i32>(entry); },
      kUiButtonDown, 8);
  steps.push_back(When(name + " chosen", Settled([id] { return TopOf(id) != nullptr; }), [id, entry, refused] {
    CImagePairPanel* panel = TopOf(id)->panel;
    *refused = !panel->IsEntryAllowed(0, panel->cursor);
    if (*refused)
      g_entries.push_back({id, entry, -1, ~0u});
    else
      g_road.keys.Press(kUiButtonDecide);
  }));
  const auto inPage = [id] {
    CMenuScreenState* state = Current<CMenuScreenState>(id);
    return state && state->GetLayout()->currentPage > 0 && ScreenPage(id) != nullptr;
  };
  steps.push_back(When(name + "'s page", Settled([inPage, refused] { return *refused || inPage(); }), [id, entry, refused] {
    if (*refused) return;
    const CMenuLayout* layout = Current<CMenuScreenState>(id)->GetLayout();
    g_entries.push_back({id, entry, layout->currentPage, ScreenPage(id)->captionMessage});
  }));
  AppendSteps(&steps, std::move(inside));
  AppendSteps(&steps, PressWhenUntil(name + "'s page left", inPage, Settled([id] { return TopOf(id) != nullptr; }),
                                     kUiButtonCancel, 8));
  return steps;
}

// ---- the equipment screen's attribute page --------------------------------------------

struct S_ENHANCE_NOTES {
  u32 weapons = ~0u;     // the chara's weapons listed
  u32 slotStep = ~0u;    // the step after a weapon was chosen
  u32 slotCaption = ~0u;
  u32 kindStep = ~0u;    // the step after an empty slot was chosen
  u32 kindRows = ~0u;    // the new attributes on offer
  // The first kind on offer bought for the empty slot, then raised a level:
  // the money before, after the purchase and after the raise, and the
  // slot's kind and level after each.
  u32 kind = ~0u;
  u32 moneyBefore = ~0u, moneyBought = ~0u, moneyRaised = ~0u;
  u32 kindBought = ~0u, levelBought = ~0u, levelRaised = ~0u;
  // The removal page: the money and the slot before and after the removal.
  u32 removeStep = ~0u;
  u32 moneyBeforeRemoval = ~0u, moneyRemoved = ~0u, removalFee = ~0u;
  u32 kindBeforeRemoval = ~0u, kindRemoved = ~0u, levelRemoved = ~0u;
  // Each question declined once first: the money and the slot as they were.
  u32 moneyNewNo = ~0u, kindNewNo = ~0u, moneyRaiseNo = ~0u, levelRaiseNo = ~0u;
  u32 moneyRemoveNo = ~0u, kindRemoveNo = ~0u;
  u32 weaponsMakeNo = ~0u, moneyMakeNo = ~0u;  // the making declined first
  // The weapon made ready for the party chara's owner (its second weapon):
  // what the make page offered, the owner's weapons and money before and
  // after the purchase, whether the made flag was set.
  u32 owner = ~0u, readyWeapon = ~0u;
  u32 makeState = ~0u, makeOffers = ~0u, madeWeapon = ~0u;
  u32 weaponsBeforeMake = ~0u, weaponsMade = ~0u, moneyBeforeMake = ~0u, moneyMade = ~0u, makePrice = ~0u;
  bool madeFlag = false;
  // The stock page: its offers, the owner's weapons and money around a purchase.
  u32 stockState = ~0u, stockOffers = ~0u;
  u32 weaponsBeforeStock = ~0u, weaponsStocked = ~0u, moneyBeforeStock = ~0u, moneyStocked = ~0u;
};
S_ENHANCE_NOTES g_enhance;
constexpr u32 kEnhanceMoney = 1000;  // what the campaign has earned by the visit

// The equipment screen's page `page` while it is current, asking or not.
CMenuWindow* EquipPage(i32 page) {
  CEquipLayout* layout = ScreenAs<CEquipLayout>(23);
  return layout && layout->currentPage == page ? layout->pages[page] : nullptr;
}

CAttributeEnhancePage* Enhance() {
  return QuietPage<CAttributeEnhancePage>(ScreenAs<CEquipLayout>(23), CEquipLayout::kPageEnhance);
}

// The first weapon chosen, then its first slot (empty on a new weapon): the
// page offers the unlocked attribute kinds.
std::vector<S_ROAD_STEP> EnhanceSteps() {
  using P = CAttributeEnhancePage;
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("the weapons", Settled([] { return Enhance() && Enhance()->GetStep() == P::kStepWeapon; }), [] {
    g_enhance.weapons = Enhance()->GetWeaponCount();
    // The owner's second weapon becomes ready to make, as the campaign's
    // progress readies it.
    g_enhance.owner = Enhance()->GetOwner();
    g_enhance.readyWeapon = GetWeaponSlotIndex(g_enhance.owner, 1);
    SetGameFlag(equip_rules::kFlagWeaponReady + g_enhance.readyWeapon);
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the slots", Settled([] { return Enhance() && Enhance()->GetStep() != P::kStepWeapon; }), [] {
    g_enhance.slotStep = Enhance()->GetStep();
    g_enhance.slotCaption = Enhance()->captionMessage;
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the new attributes", Settled([] { return Enhance() && Enhance()->GetStep() != P::kStepSlot; }), [] {
    g_enhance.kindStep = Enhance()->GetStep();
    g_enhance.kindRows = Enhance()->choicePanel.RowCount();
    g_enhance.kind = Enhance()->choicePanel.KindUnderCursor();
    g_RosterData.m_money = kEnhanceMoney;
    g_enhance.moneyBefore = g_RosterData.m_money;
    g_road.keys.Press(kUiButtonDecide);
  }));
  const auto enhancePage = [] { return EquipPage(CEquipLayout::kPageEnhance); };
  AppendSteps(&steps, AnswerPrompt("the new attribute declined", enhancePage, false));
  steps.push_back(When("the new attributes again", Settled([] { return Enhance() && Enhance()->GetStep() == P::kStepNewKind; }), [] {
    const CEquipItem* weapon = Enhance()->CursorWeapon();
    g_enhance.moneyNewNo = g_RosterData.m_money;
    g_enhance.kindNewNo = weapon ? weapon->kinds[0] : ~0u;
    g_road.keys.Press(kUiButtonDecide);
  }));
  AppendSteps(&steps, AnswerPrompt("the new attribute's question", enhancePage, true));
  steps.push_back(When("the new attribute bought", Settled([] { return Enhance() && Enhance()->GetStep() == P::kStepSlot; }), [] {
    const CEquipItem* weapon = Enhance()->CursorWeapon();
    g_enhance.moneyBought = g_RosterData.m_money;
    g_enhance.kindBought = weapon ? weapon->kinds[0] : ~0u;
    g_enhance.levelBought = weapon ? weapon->levels[0] : ~0u;
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(Press("the next level", Settled([] { return Enhance() && Enhance()->GetStep() == P::kStepLevel; }),
                        kUiButtonDecide));
  AppendSteps(&steps, AnswerPrompt("the raise declined", enhancePage, false));
  steps.push_back(When("the next level again", Settled([] { return Enhance() && Enhance()->GetStep() == P::kStepLevel; }), [] {
    const CEquipItem* weapon = Enhance()->CursorWeapon();
    g_enhance.moneyRaiseNo = g_RosterData.m_money;
    g_enhance.levelRaiseNo = weapon ? weapon->levels[0] : ~0u;
    g_road.keys.Press(kUiButtonDecide);
  }));
  AppendSteps(&steps, AnswerPrompt("the raise's question", enhancePage, true));
  steps.push_back(When("the level raised", Settled([] { return Enhance() && Enhance()->GetStep() == P::kStepSlot; }), [] {
    const CEquipItem* weapon = Enhance()->CursorWeapon();
    g_enhance.moneyRaised = g_RosterData.m_money;
    g_enhance.levelRaised = weapon ? weapon->levels[0] : ~0u;
  }));
  return steps;
}

CWeaponMakePage* Make() { return QuietPage<CWeaponMakePage>(ScreenAs<CEquipLayout>(23), CEquipLayout::kPageMake); }
CWeaponStockPage* StockPage() { return QuietPage<CWeaponStockPage>(ScreenAs<CEquipLayout>(23), CEquipLayout::kPageStock); }

// The make page opens on the one chara's weapons: the ready weapon bought.
std::vector<S_ROAD_STEP> MakeSteps() {
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("the weapons to make", Settled([] { return Make() && Make()->GetOfferCount() > 0; }), [] {
    g_enhance.makeState = Make()->GetState();
    g_enhance.makeOffers = Make()->GetOfferCount();
    g_enhance.madeWeapon = Make()->GetOffer(0).weaponId;
    g_enhance.weaponsBeforeMake = CountOwnedWeapons(g_enhance.owner);
    g_enhance.moneyBeforeMake = g_RosterData.m_money;
    g_enhance.makePrice = GetWeaponPrice(g_enhance.madeWeapon);
    g_road.keys.Press(kUiButtonDecide);
  }));
  const auto makePage = [] { return EquipPage(CEquipLayout::kPageMake); };
  AppendSteps(&steps, AnswerPrompt("the making declined", makePage, false));
  steps.push_back(When("the weapons to make again",
                       Settled([] { return Make() && Make()->GetState() == CWeaponOfferPage::kStateWeapons; }), [] {
                         g_enhance.weaponsMakeNo = CountOwnedWeapons(g_enhance.owner);
                         g_enhance.moneyMakeNo = g_RosterData.m_money;
                         g_road.keys.Press(kUiButtonDecide);
                       }));
  AppendSteps(&steps, AnswerPrompt("the making's question", makePage, true));
  steps.push_back(When("the weapon made", Settled([] { return CountOwnedWeapons(g_enhance.owner) != g_enhance.weaponsBeforeMake; }), [] {
    g_enhance.weaponsMade = CountOwnedWeapons(g_enhance.owner);
    g_enhance.moneyMade = g_RosterData.m_money;
    g_enhance.madeFlag = IsGameFlagSet(equip_rules::kFlagWeaponMade + g_enhance.madeWeapon);
  }));
  return steps;
}

// The stock page opens on the one chara's weapons: a further copy bought.
std::vector<S_ROAD_STEP> StockSteps() {
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("the weapons in stock", Settled([] { return StockPage() && StockPage()->GetOfferCount() > 0; }), [] {
    g_enhance.stockState = StockPage()->GetState();
    g_enhance.stockOffers = StockPage()->GetOfferCount();
    g_enhance.weaponsBeforeStock = CountOwnedWeapons(g_enhance.owner);
    g_enhance.moneyBeforeStock = g_RosterData.m_money;
    g_road.keys.Press(kUiButtonDecide);
  }));
  AppendSteps(&steps, AnswerPrompt("the stock's question", [] { return EquipPage(CEquipLayout::kPageStock); }, true));
  steps.push_back(When("the weapon stocked", Settled([] { return StockPage() && CountOwnedWeapons(g_enhance.owner) != g_enhance.weaponsBeforeStock; }), [] {
    g_enhance.weaponsStocked = CountOwnedWeapons(g_enhance.owner);
    g_enhance.moneyStocked = g_RosterData.m_money;
  }));
  return steps;
}

// ---- the recruit screen's exchange ---------------------------------------------------

struct S_EXCHANGE_NOTES {
  u32 pointsBefore = ~0u, stockBefore = ~0u;
  u32 rate = ~0u;   // experience per point: the chara table's value word 1
  u32 count = ~0u;  // after one step up
  u32 pointsAfter = ~0u, stockAfter = ~0u;
};
S_EXCHANGE_NOTES g_exchange;
constexpr u32 kRecruitPoints = 5 + fx::kCampRecruitCost;  // what the campaign has earned by the visit

CPointExchangePage* Exchange() {
  CMenuScreenState* state = Current<CMenuScreenState>(27);
  CMenuLayout* layout = state ? state->GetLayout() : nullptr;
  return layout && layout->currentPage == CRecruitLayout::kExchange ? dynamic_cast<CPointExchangePage*>(ScreenPage(27))
                                                                    : nullptr;
}
CMenuWindow* ExchangeAsking() {
  CMenuScreenState* state = Current<CMenuScreenState>(27);
  CMenuLayout* layout = state ? state->GetLayout() : nullptr;
  return layout && layout->currentPage == CRecruitLayout::kExchange ? layout->pages[CRecruitLayout::kExchange] : nullptr;
}

// The recruit page: the first chara not yet joined, declined once, then
// recruited for its cost; the message naming it confirmed.
struct S_RECRUIT_NOTES {
  u32 rows = 0, row = ~0u, chara = ~0u;
  bool joinedBefore = true, rowEnabledBefore = false;
  u32 pointsAtDecline = ~0u, pointsBefore = ~0u, pointsAfter = ~0u;
  bool joinedAfter = true, rowEnabledAfter = false;
  std::string message, recruitedText, promptText;
};
S_RECRUIT_NOTES g_recruit;

CRecruitPage* RecruitPage() { return dynamic_cast<CRecruitPage*>(ScreenPage(27)); }
CMenuWindow* RecruitAsking() {
  CMenuScreenState* state = Current<CMenuScreenState>(27);
  CMenuLayout* layout = state ? state->GetLayout() : nullptr;
  return layout && layout->currentPage == CRecruitLayout::kRecruit ? layout->pages[CRecruitLayout::kRecruit] : nullptr;
}
bool Joined(u32 c) { return c < kRosterCharaCount && (g_RosterData.m_growth[c].m_flags462 & eGROWTH_JOINED) != 0; }

// On the recruit page the campaign has earned its points.
std::vector<S_ROAD_STEP> EarnPointsSteps() {
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("the recruit page's points", Settled([] { return RecruitPage() && RecruitPage()->list->count > 0; }), [] {
    g_RosterData.m_points = kRecruitPoints;
    const CMenuCharaList& list = *RecruitPage()->list;
    g_recruit.rows = list.count;
    for (u32 row = 0; row < list.count && row < CMenuCharaList::kMaxRows; ++row)
      if (list.itemEnabled[row]) {
        g_recruit.row = row;
        g_recruit.chara = list.rows[row].chara;
        g_recruit.rowEnabledBefore = true;
        break;
      }
    g_recruit.joinedBefore = Joined(g_recruit.chara);
  }));
  AppendSteps(&steps, PressWhenUntil("the chara to recruit", [] { return RecruitPage() != nullptr; },
                                     [] { return RecruitPage() && RecruitPage()->SelectedChara() == g_recruit.chara; },
                                     kUiButtonDown, 12));
  steps.push_back(Press("the recruit asked", Settled([] { return RecruitPage() != nullptr; }), kUiButtonDecide));
  AppendSteps(&steps, AnswerPrompt("the recruit declined", [] { return RecruitAsking(); }, false));
  steps.push_back(When("the list again", Settled([] { return RecruitPage() && RecruitPage()->list->inputOn; }), [] {
    g_recruit.pointsAtDecline = g_RosterData.m_points;
    g_recruit.pointsBefore = g_RosterData.m_points;
    g_road.keys.Press(kUiButtonDecide);
  }));
  AppendSteps(&steps, AnswerPrompt("the recruit accepted", [] { return RecruitAsking(); }, true));
  steps.push_back(When("the recruit's message", Settled([] { return MessageShown(RecruitAsking()); }), [] {
    g_recruit.pointsAfter = g_RosterData.m_points;
    g_recruit.joinedAfter = Joined(g_recruit.chara);
    constexpr u32 kRecruitTextList = 5;
    if (const char* text = g_MenuTextBank.GetText(kRecruitTextList, CRecruitPage::kRecruitedEntry)) g_recruit.recruitedText = text;
    if (const char* text = g_MenuTextBank.GetText(kRecruitTextList, CRecruitPage::kPromptEntry)) g_recruit.promptText = text;
    const CRecruitPage* page = static_cast<const CRecruitPage*>(RecruitAsking());
    if (g_recruit.row < page->list->count) g_recruit.rowEnabledAfter = page->list->itemEnabled[g_recruit.row] != 0;
    const CMenuTextBox* box = page->GetMessageBox();
    if (box && box->GetText()) g_recruit.message = box->GetText();
    g_road.keys.Press(kUiButtonDecide);
  }));
  return steps;
}

// Two points stepped up and exchanged; the message saying what they gave
// confirmed.
std::vector<S_ROAD_STEP> ExchangeSteps() {
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("the exchange", Settled([] { return Exchange() != nullptr; }), [] {
    g_exchange.pointsBefore = g_RosterData.m_points;
    g_exchange.stockBefore = g_RosterData.GetExpStock();
    g_exchange.rate = GetCharaParamWord(1);
    g_road.keys.Press(kUiButtonUp);
  }));
  steps.push_back(When("the count stepped", Settled([] { return Exchange() && Exchange()->count != 1; }), [] {
    g_exchange.count = Exchange()->count;
    g_road.keys.Press(kUiButtonDecide);
  }));
  AppendSteps(&steps, AnswerPrompt("the exchange's question", [] { return ExchangeAsking(); }, true));
  steps.push_back(When("the points exchanged", Settled([] { return g_RosterData.m_points != g_exchange.pointsBefore; }), [] {
    g_exchange.pointsAfter = g_RosterData.m_points;
    g_exchange.stockAfter = g_RosterData.GetExpStock();
  }));
  steps.push_back(Press("the exchange's message", Settled([] { return MessageShown(ExchangeAsking()); }), kUiButtonDecide));
  return steps;
}

// ---- the proceed menu's dialogs ----------------------------------------------------

// The glossary page lists the terms the campaign's talks made known; the
// first, decided, shows and is read.
struct S_GLOSSARY_NOTES {
  u32 categories = ~0u, rows = ~0u;
  i32 listed = -1;
  u32 view = ~0u, caption = ~0u;
  bool readBefore = true, read = false, newAfter = true, achievement = false;
  u32 viewBack = ~0u, captionBack = ~0u;
  // The term's pages: decide leafs on, the last page says so in the
  // caption, decide there goes back to the list.
  u32 pageCount = 0, firstPage = ~0u, secondPage = ~0u, lastCaption = ~0u;
  bool lastOnFirst = true, lastOnSecond = false;
};
S_GLOSSARY_NOTES g_glossary;
constexpr u32 kKnownTerm = 0;  // the first of them

CGlossaryPage* Glossary() { return dynamic_cast<CGlossaryPage*>(ScreenPage(25)); }

std::vector<S_ROAD_STEP> GlossarySteps() {
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("the known term", Settled([] { return Glossary() != nullptr; }), [] {
    g_glossary.readBefore = glossary::IsRead(kKnownTerm);
    g_glossary.categories = Glossary()->GetCategoryCount();
    g_glossary.rows = Glossary()->list->count;
    g_glossary.listed = Glossary()->GetSelectedTerm();
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the term shown", Settled([] { return Glossary() && Glossary()->viewState == CGlossaryPage::kViewTerm; }), [] {
    g_glossary.view = Glossary()->viewState;
    g_glossary.caption = Glossary()->captionMessage;
    g_glossary.read = glossary::IsRead(kKnownTerm);
    g_glossary.newAfter = glossary::IsNew(kKnownTerm);
    g_glossary.achievement = g_pAchievementManager && (g_pAchievementManager->IsPending(glossary::kFirstReadAchievement) ||
                                                       g_pAchievementManager->IsAchieved(glossary::kFirstReadAchievement));
    const CGlossaryTermView* view = Glossary()->view;
    g_glossary.pageCount = view->pageCount;
    g_glossary.firstPage = view->pageIndex;
    g_glossary.lastOnFirst = view->IsLastPage();
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the term's last page", Settled([] { return Glossary() && Glossary()->view->pageIndex == 1; }), [] {
    const CGlossaryTermView* view = Glossary()->view;
    g_glossary.secondPage = view->pageIndex;
    g_glossary.lastOnSecond = view->IsLastPage();
    g_glossary.lastCaption = Glossary()->captionMessage;
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the list again", Settled([] { return Glossary() && Glossary()->viewState == CGlossaryPage::kViewList; }), [] {
    g_glossary.viewBack = Glossary()->viewState;
    g_glossary.captionBack = Glossary()->captionMessage;
  }));
  return steps;
}

CAttributeRemovePage* Remove() {
  return QuietPage<CAttributeRemovePage>(ScreenAs<CEquipLayout>(23), CEquipLayout::kPageRemove);
}

// The weapon with the bought attribute chosen, its first slot removed.
std::vector<S_ROAD_STEP> RemoveSteps() {
  using P = CAttributeRemovePage;
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(Press("the weapons to strip", Settled([] { return Remove() && Remove()->GetStep() == P::kStepWeapon; }),
                        kUiButtonDecide));
  steps.push_back(When("the slot to strip", Settled([] { return Remove() && Remove()->GetStep() == P::kStepSlot; }), [] {
    const CEquipItem* weapon = Remove()->CursorWeapon();
    g_enhance.removeStep = Remove()->GetStep();
    g_enhance.moneyBeforeRemoval = g_RosterData.m_money;
    g_enhance.removalFee = GetAttributeRemovalFee();
    g_enhance.kindBeforeRemoval = weapon ? weapon->kinds[0] : ~0u;
    g_road.keys.Press(kUiButtonDecide);
  }));
  const auto removePage = [] { return EquipPage(CEquipLayout::kPageRemove); };
  AppendSteps(&steps, AnswerPrompt("the removal declined", removePage, false));
  steps.push_back(When("the slot to strip again", Settled([] { return Remove() && Remove()->GetStep() == P::kStepSlot; }), [] {
    const CEquipItem* weapon = Remove()->CursorWeapon();
    g_enhance.moneyRemoveNo = g_RosterData.m_money;
    g_enhance.kindRemoveNo = weapon ? weapon->kinds[0] : ~0u;
    g_road.keys.Press(kUiButtonDecide);
  }));
  AppendSteps(&steps, AnswerPrompt("the removal's question", removePage, true));
  steps.push_back(When("the attribute removed", Settled([] { return Remove() && Remove()->GetStep() == P::kStepSlot; }), [] {
    const CEquipItem* weapon = Remove()->CursorWeapon();
    g_enhance.moneyRemoved = g_RosterData.m_money;
    g_enhance.kindRemoved = weapon ? weapon->kinds[0] : ~0u;
    g_enhance.levelRemoved = weapon ? weapon->levels[0] : ~0u;
  }));
  return steps;
}

// The screen opened by field event `kind` over the battle, its first page
// noted, and left by cancel (its pages back out to the battle).
std::vector<S_ROAD_STEP> VisitSteps(const std::string& name, u32 kind, u32 id, u32 arg0 = 0,
                                    std::vector<S_ROAD_STEP> inside = {}) {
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
  AppendSteps(&steps, std::move(inside));
  AppendSteps(&steps, PressWhenUntil(name + " left", [id] { return ScreenPage(id) != nullptr; }, InBattle, kUiButtonCancel, 8));
  return steps;
}

// ---- the upgrade screen's pages -------------------------------------------------------

// What a page of the upgrade screen showed and did.
struct S_UPGRADE_NOTE {
  i32 page = -1;
  u32 caption = ~0u;
  std::vector<u32> charas;  // the list's rows
  bool operator==(const S_UPGRADE_NOTE&) const = default;
};
struct S_UPGRADE_RUN {
  std::vector<S_UPGRADE_NOTE> pages;
  u32 chara = ~0u;  // the first row's chara
  // The level-cap stage's first step: the stage, the cap and the money before and after.
  u32 stageBefore = ~0u, stageAfter = ~0u, capBefore = ~0u, capAfter = ~0u;
  u32 moneyBefore = ~0u, moneyAfter = ~0u;
  u32 shownMoney = ~0u;  // the page's money counter after the raise
  // The same raise asked first and declined: the stage and the money as
  // before, the list taking input again.
  u32 stageDeclined = ~0u, moneyDeclined = ~0u;
  bool listAfterNo = false;
  // With the cap lifted, the experience stock page: two levels' worth of
  // stock, the target chosen one level up from the next, the level and the
  // stock before and after the exchange, and the page's caption and
  // highest target while choosing.
  u32 expLevelBefore = ~0u, expLevelAfter = ~0u, expStockBefore = ~0u, expStockAfter = ~0u;
  u32 expTarget = ~0u, expHighest = ~0u, expCaption = ~0u;
  // Stages A-C (growth step, rank A, rank B) raised one step each, from one
  // below what the chara's level allows: the value and the money before and
  // after, by stage.
  std::array<u32, 3> valueBefore{}, valueAfter{}, moneyBeforeStage{}, moneyAfterStage{};
};
S_UPGRADE_RUN g_upgrade;

CCharaUpgradeLayout* UpgradeScreen() { return ScreenAs<CCharaUpgradeLayout>(kUpgrade); }
CCharaUpgradeMenuPage* UpgradeMenu() {
  return QuietPage<CCharaUpgradeMenuPage>(UpgradeScreen(), CCharaUpgradeLayout::kPageMenu);
}
CMenuWindow* UpgradePage(i32 page) { return QuietPage<CMenuWindow>(UpgradeScreen(), page); }
CUpgradeListPage* UpgradeList(i32 page) { return dynamic_cast<CUpgradeListPage*>(UpgradePage(page)); }

// The menu's row `row` chosen and its page noted.
std::vector<S_ROAD_STEP> UpgradeRowSteps(u32 row) {
  const i32 page = CCharaUpgradeLayout::kRowPages[row];
  std::vector<S_ROAD_STEP> steps = PressWhenUntil(
      "the upgrade row", [] { return UpgradeMenu() != nullptr; },
      [row] { return UpgradeMenu() && UpgradeMenu()->GetSelectedRow() == row; }, kUiButtonDown, 8);
  steps.push_back(Press("the upgrade row chosen", Settled([] { return UpgradeMenu() != nullptr; }), kUiButtonDecide));
  steps.push_back(When("the upgrade page", Settled([page] { return UpgradePage(page) != nullptr; }), [page] {
    S_UPGRADE_NOTE note{page, UpgradePage(page)->captionMessage, {}};
    if (const CUpgradeListPage* list = UpgradeList(page)) {
      for (u32 r = 0; r < list->RowCount(); ++r) note.charas.push_back(list->charaList->rows[r].chara);
      if (g_upgrade.chara == ~0u && list->RowCount()) g_upgrade.chara = list->SelectedChara();
    }
    g_upgrade.pages.push_back(note);
  }));
  return steps;
}

// Decide on the first row and the prompt answered no.
std::vector<S_ROAD_STEP> UpgradeDeclineSteps(i32 page, std::function<void()> after) {
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(Press("the raise asked", Settled([page] { return UpgradeList(page) != nullptr; }), kUiButtonDecide));
  AppendSteps(&steps, AnswerPrompt("the raise declined", [page] { return CurrentPage(UpgradeScreen(), page); }, false));
  steps.push_back(When("the raise's question gone", Settled([page] {
                         CUpgradeListPage* list = UpgradeList(page);
                         return list && !list->IsBoxBusy() && list->charaList->inputOn;
                       }),
                       std::move(after)));
  return steps;
}

// Decide on the first row, the prompt answered yes, the message closed.
std::vector<S_ROAD_STEP> UpgradeRaiseSteps(i32 page, std::function<void()> before, std::function<void()> after) {
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("the raise chosen", Settled([page] { return UpgradeList(page) != nullptr; }), [before] {
    before();
    g_road.keys.Press(kUiButtonDecide);
  }));
  AppendSteps(&steps, AnswerPrompt("the raise's question", [page] { return CurrentPage(UpgradeScreen(), page); }, true));
  steps.push_back(When("the raise's message", [page] { return MessageShown(CurrentPage(UpgradeScreen(), page)); }, [after] {
    after();
    g_road.keys.Press(kUiButtonDecide);
  }));
  return steps;
}

std::vector<S_ROAD_STEP> UpgradeLeaveSteps(i32 page) {
  return {Press("the upgrade page left", Settled([page] { return UpgradePage(page) != nullptr; }), kUiButtonCancel)};
}

CExpStockLevelPage* ExpPage() {
  return dynamic_cast<CExpStockLevelPage*>(UpgradeList(CCharaUpgradeLayout::kPageExp));
}
const CCharaGrowth* UpgradeGrowth() { return chara_upgrade::GrowthOf(g_upgrade.chara); }

// Back on the experience page with the cap lifted and two levels' worth of
// stock (what the campaign has earned by then): the chara chosen, its target
// one level up from the next, asked and accepted; the message closed and the
// page left.
std::vector<S_ROAD_STEP> ExpStockSteps() {
  using L = CCharaUpgradeLayout;
  std::vector<S_ROAD_STEP> steps = PressWhenUntil(
      "the experience row again", [] { return UpgradeMenu() != nullptr; },
      [] { return UpgradeMenu() && UpgradeMenu()->GetSelectedRow() == 0; }, kUiButtonUp, 8);
  steps.push_back(Press("the experience row chosen", Settled([] { return UpgradeMenu() != nullptr; }), kUiButtonDecide));
  steps.push_back(When("the chara to level", Settled([] { return ExpPage() && ExpPage()->charaList->inputOn; }), [] {
    const CCharaGrowth* growth = UpgradeGrowth();
    g_upgrade.expLevelBefore = growth ? growth->m_level : ~0u;
    if (growth) g_RosterData.m_secondCounter = chara_upgrade::ExpToLevel(*growth, growth->m_level + 2);
    g_upgrade.expStockBefore = g_RosterData.GetExpStock();
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the target chosen", Settled([] { return ExpPage() && ExpPage()->choosing; }), [] {
    g_upgrade.expCaption = ExpPage()->captionMessage;
    g_upgrade.expHighest = ExpPage()->highestLevel;
    g_road.keys.Press(kUiButtonUp);
  }));
  steps.push_back(When("the target raised", Settled([] { return ExpPage() && ExpPage()->targetLevel == g_upgrade.expLevelBefore + 2; }), [] {
    g_upgrade.expTarget = ExpPage()->targetLevel;
    g_road.keys.Press(kUiButtonDecide);
  }));
  AppendSteps(&steps, AnswerPrompt("the exchange's question", [] { return CurrentPage(UpgradeScreen(), L::kPageExp); }, true));
  steps.push_back(When("the exchange's message", [] { return MessageShown(CurrentPage(UpgradeScreen(), L::kPageExp)); }, [] {
    const CCharaGrowth* growth = UpgradeGrowth();
    g_upgrade.expLevelAfter = growth ? growth->m_level : ~0u;
    g_upgrade.expStockAfter = g_RosterData.GetExpStock();
    g_road.keys.Press(kUiButtonDecide);
  }));
  AppendSteps(&steps, UpgradeLeaveSteps(L::kPageExp));
  return steps;
}

// Each page looked at; the new campaign's chara stands at its level cap, so
// the level-cap stage's first step is bought with the shop's money (the
// other stages start as high as level 1 allows); with the cap lifted the
// experience page levels the chara from the stock. The screen is left to
// the battle.
std::vector<S_ROAD_STEP> UpgradeSteps() {
  using L = CCharaUpgradeLayout;
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("the upgrade screen's field event", InBattle, [] { QueueFieldEvent(kUpgradeKind); }));
  for (u32 row : {0u, 1u, 2u, 3u, 4u}) {
    AppendSteps(&steps, UpgradeRowSteps(row));
    AppendSteps(&steps, UpgradeLeaveSteps(L::kRowPages[row]));
  }
  AppendSteps(&steps, UpgradeRowSteps(5));
  const auto note = [](u32* stage, u32* cap, u32* money) {
    const CCharaGrowth* growth = chara_upgrade::GrowthOf(g_upgrade.chara);
    *stage = growth ? chara_upgrade::Value(chara_upgrade::eLEVEL_CAP, *growth) : ~0u;
    *cap = growth ? chara_upgrade::LevelCap(*growth) : ~0u;
    *money = g_RosterData.m_money;
  };
  AppendSteps(&steps, UpgradeDeclineSteps(L::kPageLevelCap, [note] {
                u32 cap = 0;
                note(&g_upgrade.stageDeclined, &cap, &g_upgrade.moneyDeclined);
                g_upgrade.listAfterNo = true;
              }));
  AppendSteps(&steps, UpgradeRaiseSteps(
                          L::kPageLevelCap, [note] { note(&g_upgrade.stageBefore, &g_upgrade.capBefore, &g_upgrade.moneyBefore); },
                          [note] { note(&g_upgrade.stageAfter, &g_upgrade.capAfter, &g_upgrade.moneyAfter); }));
  steps.push_back(When("the money shown", Settled([] { return UpgradeList(L::kPageLevelCap) != nullptr; }), [] {
    g_upgrade.shownMoney = static_cast<u32>(UpgradeList(L::kPageLevelCap)->money->displayed);
  }));
  AppendSteps(&steps, UpgradeLeaveSteps(L::kPageLevelCap));
  AppendSteps(&steps, ExpStockSteps());
  // As a chara that has levelled past its stages: each one step below what
  // its level allows, raised from its page.
  for (u32 stage : {0u, 1u, 2u}) {
    const u32 row = 1 + stage;
    const i32 page = L::kRowPages[row];
    const auto kind = static_cast<chara_upgrade::EUpgradeKind>(stage);
    steps.push_back(When("a stage below its level", [] { return UpgradeMenu() != nullptr; }, [stage] {
      CCharaGrowth* growth = chara_upgrade::GrowthOf(g_upgrade.chara);
      if (!growth) return;
      u8* value = stage == 0 ? &growth->m_growthStep : stage == 1 ? &growth->m_rankA : &growth->m_rankB;
      if (*value > 0) --*value;
    }));
    AppendSteps(&steps, PressWhenUntil(
                            "the stage's row", [] { return UpgradeMenu() != nullptr; },
                            [row] { return UpgradeMenu() && UpgradeMenu()->GetSelectedRow() == row; }, kUiButtonUp, 8));
    steps.push_back(Press("the stage's row chosen", Settled([] { return UpgradeMenu() != nullptr; }), kUiButtonDecide));
    const auto note = [stage, kind](std::array<u32, 3>* value, std::array<u32, 3>* money) {
      const CCharaGrowth* growth = chara_upgrade::GrowthOf(g_upgrade.chara);
      (*value)[stage] = growth ? chara_upgrade::Value(kind, *growth) : ~0u;
      (*money)[stage] = g_RosterData.m_money;
    };
    AppendSteps(&steps, UpgradeRaiseSteps(
                            page, [note] { note(&g_upgrade.valueBefore, &g_upgrade.moneyBeforeStage); },
                            [note] { note(&g_upgrade.valueAfter, &g_upgrade.moneyAfterStage); }));
    AppendSteps(&steps, UpgradeLeaveSteps(page));
  }
  AppendSteps(&steps, PressWhenUntil("the upgrade screen left", [] { return UpgradeMenu() != nullptr; }, InBattle,
                                     kUiButtonCancel, 4));
  return steps;
}

// ---- the place event screen's events ------------------------------------------------

struct S_PLACE_RUN {
  std::vector<u32> events;  // the event page's offer
  u32 price = ~0u;          // the first card's
  u32 caption = ~0u;
  u32 moneyBefore = ~0u, moneyAfter = ~0u;
  bool hadKindBefore = true, hasKindAfter = false;
  u32 eventsAllowedAfter = ~0u;  // the top page's events entry once the last event is bought
  // The purchase asked first and declined: the money and the offer as before.
  u32 moneyDeclined = ~0u, offerDeclined = ~0u;
  bool kindDeclined = true;
};
S_PLACE_RUN g_place;

CPlaceEventLayout* PlaceScreen() { return ScreenAs<CPlaceEventLayout>(kPlaceEvents); }
CPlaceTopPage* PlaceTop() { return QuietPage<CPlaceTopPage>(PlaceScreen(), CPlaceEventLayout::kTop); }
CPlaceEventPage* PlaceEvents() { return QuietPage<CPlaceEventPage>(PlaceScreen(), CPlaceEventLayout::kEvents); }

// The camp place's one event bought with the shop's money: the events page
// lists it at its price, the purchase adds its slot record, and with nothing
// left on offer the page goes back to the top.
std::vector<S_ROAD_STEP> PlaceEventSteps() {
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("the place event screen's field event", InBattle,
                       [] { QueueFieldEvent(kPlaceEventKind, fx::kCampEventPlace); }));
  steps.push_back(Press("the events entry", Settled([] { return PlaceTop() != nullptr; }), kUiButtonDecide));
  steps.push_back(When("the events page", Settled([] { return PlaceEvents() != nullptr; }), [] {
    const CPlaceEventPage* page = PlaceEvents();
    for (u32 n = 0; n < page->count; ++n) g_place.events.push_back(page->offered[n].event);
    g_place.price = page->count ? page->offered[0].price : ~0u;
    g_place.caption = page->captionMessage;
    g_place.moneyBefore = g_RosterData.m_money;
    g_place.hadKindBefore = g_RosterData.HasSlotKind(fx::kCampPlaceEvent);
    g_road.keys.Press(kUiButtonDecide);
  }));
  const auto events = [] { return CurrentPage(PlaceScreen(), CPlaceEventLayout::kEvents); };
  AppendSteps(&steps, AnswerPrompt("the purchase declined", events, false));
  steps.push_back(When("the events page after the no", Settled([] {
                         const CPlaceEventPage* page = PlaceEvents();
                         return page && page->mode == CPlaceEventPage::kBrowsing;
                       }),
                       [] {
                         g_place.moneyDeclined = g_RosterData.m_money;
                         g_place.offerDeclined = PlaceEvents()->count;
                         g_place.kindDeclined = g_RosterData.HasSlotKind(fx::kCampPlaceEvent);
                         g_road.keys.Press(kUiButtonDecide);
                       }));
  AppendSteps(&steps, AnswerPrompt("the purchase's question", events, true));
  steps.push_back(When("the purchase's message", [events] { return MessageShown(events()); }, [] {
    g_place.moneyAfter = g_RosterData.m_money;
    g_place.hasKindAfter = g_RosterData.HasSlotKind(fx::kCampPlaceEvent);
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the top page after the purchase", Settled([] { return PlaceTop() != nullptr; }),
                       [] { g_place.eventsAllowedAfter = PlaceTop()->panel->entries[CPlaceTopPage::kEntryEvents].allowed[0]; }));
  AppendSteps(&steps, PressWhenUntil("the place event screen left", [] { return PlaceTop() != nullptr; }, InBattle,
                                     kUiButtonCancel, 4));
  return steps;
}

// ---- the mount page -------------------------------------------------------------------

// What the pause menu's mount page showed of the bought mount and what
// choosing it did.
struct S_MOUNT_NOTES {
  std::vector<i32> prepareAllowed;  // the preparation page's entries the player may choose
  u32 caption = ~0u, cards = ~0u;
  u32 cardKind = ~0u;  // the first card's slot record's kind
  u32 ridingBefore = ~0u, ridingAfter = ~0u;  // the mount index the chara rides
  u32 cardMount = ~0u;  // the first card's mount index
  u32 growthAfter = ~0u;  // the chara's growth record's mount index
  // The ability view (button 0x2): its caption, the cursor on the first of
  // the mount's two abilities with the box shown; down steps to the second,
  // down again wraps to the first; cancel leaves the view.
  u32 abilityCaption = ~0u, abilities = ~0u;
  bool abilityCursorOn = false, abilityBoxShown = false;
  std::vector<u32> abilitySelected;
  u32 captionAfterView = ~0u;
  bool viewLeft = false;
};
S_MOUNT_NOTES g_mount;
constexpr i32 kMountSlot = 10;  // the pause menu's page the mount entry leads to

CMountPage* MountPage() { return talv::testing::PausePage<CMountPage>(kMountSlot); }

// The bought place event's slot record is a mount: the pause menu's
// preparation page lets its mount entry be chosen, the mount page shows
// the mount's card, and deciding on it makes the chara ride it.
std::vector<S_ROAD_STEP> MountSteps() {
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("the pause key", Settled(InBattle), [] {
    SetGameFlag(CPopupPanel::kSeenFlag + CMountPage::kTutorialPopup);
    g_road.keys.Press(kUiButtonStart);
  }));
  AppendSteps(&steps, talv::testing::PrepareEntrySteps("the mount entry", CPrepMenuPage::kEntryMount, &g_mount.prepareAllowed));
  steps.push_back(When("the mount page", Settled([] { return MountPage() != nullptr; }), [] {
    const CMountPage* page = MountPage();
    g_mount.caption = page->captionMessage;
    g_mount.cards = page->cardCount;
    g_mount.cardMount = page->RosterIndexAt(0);
    if (g_mount.cardMount < kSlotRecordCount) g_mount.cardKind = g_RosterData.m_slots[g_mount.cardMount].kind;
    g_mount.ridingBefore = page->CurrentMountIndex();
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the mount ridden", Settled([] { return MountPage() != nullptr; }), [] {
    const CMountPage* page = MountPage();
    g_mount.ridingAfter = page->CurrentMountIndex();
    if (page->chara < kRosterCharaCount) g_mount.growthAfter = g_RosterData.m_growth[page->chara].m_selectedSlot;
    g_road.keys.Press(CMountDetailPanel::kPadButtonAbilities);
  }));
  steps.push_back(When("the mount's abilities", Settled([] { return MountPage() && MountPage()->abilityView; }), [] {
    const CMountPage* page = MountPage();
    g_mount.abilityCaption = page->captionMessage;
    g_mount.abilities = page->detail.abilityCount;
    g_mount.abilityCursorOn = page->detail.abilityCursor != 0;
    g_mount.abilityBoxShown = page->detail.boxShown != 0;
    g_mount.abilitySelected.push_back(page->detail.selected);
    g_road.keys.Press(kUiButtonDown);
  }));
  for (u32 n = 0; n < 2; ++n)
    steps.push_back(When("the next ability", Settled([] { return MountPage() && MountPage()->abilityView; }), [n] {
      g_mount.abilitySelected.push_back(MountPage()->detail.selected);
      g_road.keys.Press(n == 0 ? kUiButtonDown : kUiButtonCancel);
    }));
  steps.push_back(When("the abilities left", Settled([] { return MountPage() && !MountPage()->abilityView; }), [] {
    g_mount.viewLeft = true;
    g_mount.captionAfterView = MountPage()->captionMessage;
    g_road.keys.Press(kUiButtonCancel);
  }));
  steps.push_back(Press("the preparation page again", Settled([] { return talv::testing::PausePrepare() != nullptr; }),
                        kUiButtonCancel));
  steps.push_back(Press("the top page again", Settled([] { return talv::testing::PauseTop() != nullptr; }), kUiButtonCancel));
  steps.push_back(When("back in the battle", Settled(InBattle), [] {}));
  return steps;
}

// ---- the viewer ---------------------------------------------------------------------

struct S_VIEWER_NOTES {
  bool seenBefore = true, seenAfter = false;
  std::string line;  // the page's line while the viewer waits for confirm
  u32 scene = ~0u;
  // Its portrait slots then: id, state, end point, draw order.
  struct S_SLOT {
    i32 id = -1, state = -1, x = 0, y = 0, order = -1, previousOrder = -1;
  };
  std::vector<S_SLOT> slots;
  // The voice lines the voice player took while the viewer ran, each once
  // per time it began (the scene's start voice).
  std::vector<i32> voices;
  i32 lastVoice = -1;
};
S_VIEWER_NOTES g_viewer;

// A viewer's frame: notes the voice line as it begins.
void NoteViewerVoice() {
  const i32 id = g_pVoicePlayer && g_pVoicePlayer->IsPlaying() ? g_pVoicePlayer->GetVoiceId() : -1;
  if (id >= 0 && id != g_viewer.lastVoice) g_viewer.voices.push_back(id);
  g_viewer.lastVoice = id;
}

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
  steps.push_back(When("the viewer waits on its line", [] {
    NoteViewerVoice();
    return WaitingViewer() != nullptr && !g_viewer.voices.empty();
  }, [] {
    const CEventViewer* viewer = WaitingViewer();
    const ViewerTextPage& page = viewer->GetTextPage();
    const char* line = page.GetLine(page.GetFirstLine());
    g_viewer.line = line ? line : "";
    g_viewer.scene = viewer->GetScene();
    for (u32 i = 0; i < 3; ++i) {
      const ViewerPortraitSlot& s = viewer->GetPortraits().GetSlot(i);
      g_viewer.slots.push_back({s.portraitId, s.state, static_cast<i32>(s.toX), static_cast<i32>(s.toY), s.order,
                                s.previousOrder});
    }
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("back in the battle after the viewer", InBattle,
                       [] { g_viewer.seenAfter = GallerySeen(fx::kCampViewerGalleryIndex); }));
  return steps;
}

// ---- the gallery --------------------------------------------------------------------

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
  bool viewerSkipped = false;          // start skipped it there
  u32 returnedTo = ~0u;             // the state the gallery left to
};
S_GALLERY_NOTES g_gallery;

// A library menu row chosen and the pages it leads to noted with their
// rows: on the war chapters and the war list, decide goes one page deeper
// while it can; on the music page it plays the first row's track.
struct S_LIBRARY_NOTE {
  i32 page = -1;
  u32 caption = ~0u;
  u32 rows = ~0u;
  bool operator==(const S_LIBRARY_NOTE&) const = default;
};
i32 g_libraryFirstTrack = -2, g_libraryPlaying = -2, g_libraryEntryTrack = -2;
std::vector<S_LIBRARY_NOTE> g_libraryPages;

std::vector<S_ROAD_STEP> LibraryRowSteps(const std::string& name, u32 row) {
  std::vector<S_ROAD_STEP> steps = talv::testing::LibraryMenuRowSteps(name, row);
  for (u32 depth = 0; depth < 3; ++depth) {
    steps.push_back(When(name + "'s page", Settled([] { return LibraryPageAny() != nullptr; }), [] {
      const i32 page = Library()->currentPage;
      if (!g_libraryPages.empty() && g_libraryPages.back().page == page) return;
      u32 rows = ~0u;
      if (auto* music = dynamic_cast<CMusicPage*>(LibraryPageAny())) {
        rows = music->list->count;
        if (g_libraryPlaying == -2) {
          g_libraryFirstTrack = music->TrackOfRow(0);
          g_libraryEntryTrack = music->entryTrack;
          g_road.keys.Press(kUiButtonDecide);
        }
      }
      if (auto* chapters = dynamic_cast<CWarChapterPage*>(LibraryPageAny())) rows = chapters->list->count;
      if (auto* wars = dynamic_cast<CLibraryWarListPage*>(LibraryPageAny())) rows = wars->list->count;
      g_libraryPages.push_back({page, LibraryPageAny()->captionMessage, rows});
      if (page == CLibraryLayout::kPageWarChapters || page == CLibraryLayout::kPageWarList)
        g_road.keys.Press(kUiButtonDecide);
    }));
  }
  steps.push_back(When(name + "'s last page", Settled([] { return LibraryPageAny() != nullptr; }), [] {
    if (auto* music = dynamic_cast<CMusicPage*>(LibraryPageAny())) g_libraryPlaying = music->playingTrack;
  }));
  AppendSteps(&steps, PressWhenUntil(name + " left", [] { return LibraryPageAny() != nullptr; },
                                     Settled([] { return LibraryMenu() != nullptr; }), kUiButtonCancel, 6));
  return steps;
}

// The viewer's road unlocks its gallery row; the camp's gallery event (its
// prompt answered yes) leaves the battle for the gallery, whose chapter and
// entry pages list the row; choosing it replays the viewer over the gallery;
// cancel backs out of the gallery.
std::vector<S_ROAD_STEP> GallerySteps() {
  std::vector<S_ROAD_STEP> steps = ViewerSteps();
  AppendSteps(&steps, talv::testing::GalleryEventSteps());
  AppendSteps(&steps, talv::testing::LibraryMenuRowSteps("the gallery row", 1));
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
    g_road.keys.Press(kUiButtonStart);
  }));
  steps.push_back(When(
      "the gallery's viewer skipped", [] { return CEventViewer::Get() && CEventViewer::Get()->IsSkipped(); },
      [] { g_gallery.viewerSkipped = true; }));
  // Back to the gallery's menu, whose cancel asks before the gallery closes.
  AppendSteps(&steps, PressWhenUntil("back to the gallery's menu",
                                     [] {
                                       CLibraryLayout* library = Library();
                                       return library && library->currentPage >= 0 &&
                                              library->pages[library->currentPage]->IsOpen();
                                     },
                                     Settled([] { return LibraryMenu() != nullptr; }), kUiButtonCancel, 8));
  AppendSteps(&steps, LibraryRowSteps("the music row", 0));
  AppendSteps(&steps, LibraryRowSteps("the war records row", 2));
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

// ---- the field menu's café page ------------------------------------------------------

constexpr u32 kCafeKind = 34, kCharaChange = 20, kNoChara = 70;
// The fixture's two charas of their own (the others share the party
// chara's group): the first has joined the campaign, the second has not.
constexpr u32 kCafeChara = fx::kEntryCharas[0], kCafeStranger = fx::kEntryCharas[1];

// What the café showed and what its visit did.
struct S_CAFE_RUN {
  u32 caption = ~0u;
  std::vector<u32> charas;  // the list's rows
  std::vector<u32> enabled;  // the rows of charas that can be visited
  u32 refused = kNoChara;    // a chara not joined, chosen
  bool refusedMessage = false, refusedPrompt = true;
  bool achievementBefore = true, achievementAfter = false;
  u32 changeParameter = ~0u;  // flow state 20's chara
  u32 visitAfter = ~0u;       // the café visit chara once the battle is back
  bool menuClosedAfter = false;
};
S_CAFE_RUN g_cafe;

CFieldMenu* FieldMenu() { return g_pBattleMain ? g_pBattleMain->m_fieldMenu : nullptr; }
CCafeCharaPage* CafeAny() {
  CFieldMenu* menu = FieldMenu();
  return menu && menu->currentPage == CFieldMenu::kFamily3 ? dynamic_cast<CCafeCharaPage*>(menu->Page(CFieldMenu::kFamily3))
                                                            : nullptr;
}
// The café page while its list takes keys.
CCafeCharaPage* Cafe() {
  CCafeCharaPage* page = OpenPage<CCafeCharaPage>(FieldMenu(), CFieldMenu::kFamily3);
  return page && page->list && page->list->inputOn ? page : nullptr;
}
bool CafeAchievement() {
  return g_pAchievementManager && (g_pAchievementManager->IsPending(CCafeCharaPage::kCafeAchievement) ||
                                   g_pAchievementManager->IsAchieved(CCafeCharaPage::kCafeAchievement));
}
// After the ending every chara may be visited: the café's field event
// opens the field menu's café page over the battle. A chara who has not
// joined is refused with a message; the joined one, chosen and confirmed,
// closes the page and comes over through its change (flow state 20).
std::vector<S_ROAD_STEP> CafeSteps() {
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("the café's field event", InBattle, [] {
    SetGameFlag(eFLAG_POST_GAME);
    g_RosterData.m_growth[kCafeChara].m_flags462 |= eGROWTH_JOINED;
    QueueFieldEvent(kCafeKind);
  }));
  steps.push_back(When("the café's charas", Settled([] { return Cafe() != nullptr; }), [] {
    const CCafeCharaPage* page = Cafe();
    g_cafe.caption = page->captionMessage;
    for (u32 row = 0; row < page->list->count; ++row) {
      g_cafe.charas.push_back(page->list->rows[row].chara);
      if (page->list->itemEnabled[row]) g_cafe.enabled.push_back(page->list->rows[row].chara);
      if (!page->list->itemEnabled[row] && g_cafe.refused == kNoChara) g_cafe.refused = page->list->rows[row].chara;
    }
    g_cafe.achievementBefore = CafeAchievement();
  }));
  AppendSteps(&steps, PressWhenUntil("the chara not joined", [] { return Cafe() != nullptr; },
                                     [] { return Cafe() && Cafe()->CursorChara() == g_cafe.refused; }, kUiButtonDown, 80));
  steps.push_back(Press("the chara not joined chosen", Settled([] { return Cafe() != nullptr; }), kUiButtonDecide));
  steps.push_back(When("the refusal", Settled([] { return MessageShown(CafeAny()); }), [] {
    g_cafe.refusedMessage = true;
    g_cafe.refusedPrompt = ShownPrompt(CafeAny()->GetPromptBox()) != nullptr;
    g_road.keys.Press(kUiButtonDecide);
  }));
  std::vector<S_ROAD_STEP> toJoined = PressWhenUntil(
      "the joined chara", [] { return Cafe() != nullptr; },
      [] { return Cafe() && Cafe()->CursorChara() == kCafeChara; }, kUiButtonUp, 80);
  AppendSteps(&steps, std::move(toJoined));
  steps.push_back(Press("the joined chara chosen", Settled([] { return Cafe() != nullptr; }), kUiButtonDecide));
  AppendSteps(&steps, AnswerPrompt("the visit's question", []() -> CMenuWindow* { return CafeAny(); }, true));
  steps.push_back(When("back in the battle after the visit", Settled([] {
                         return InBattle() && g_cafe.changeParameter != ~0u && FieldMenu() && FieldMenu()->IsFieldMenuClosed();
                       }),
                       [] {
                         g_cafe.achievementAfter = CafeAchievement();
                         g_cafe.visitAfter = GetCafeVisitChara();
                         g_cafe.menuClosedAfter = true;
                         SetGameFlag(eFLAG_POST_GAME, 0);
                       }));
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
  if (id == kCharaChange) g_cafe.changeParameter = p1;
  if (id == kInBattle || !g_camp.switches.empty()) g_camp.switches.push_back(id);
}

class CampRoad : public talv::testing::RoadTest {
 protected:
  S_RUN RunCamp(std::vector<S_ROAD_STEP> steps) {
    g_camp = {};
    g_upgrade = {};
    g_place = {};
    g_entries.clear();
    g_enhance = {};
    g_screens.clear();
    g_viewer = {};
    g_gallery = {};
    g_libraryPages.clear();
    g_libraryFirstTrack = g_libraryPlaying = g_libraryEntryTrack = -2;
    g_proceedChosen = -1;
    g_cafe = {};
    g_gift = {};
    g_kinds = {};
    g_mount = {};
    std::vector<S_ROAD_STEP> road = talv::testing::NewCampaignSteps(true);
    AppendSteps(&road, std::move(steps));
    return RunRoad(std::move(road), NoteSwitch, DismissPopup);
  }
};

// The shop's money then pays for upgrades and the camp place's event,
// whose mount the pause menu's mount page then puts the chara on.
TEST_F(CampRoad, TheShopSellsTheCampMaterialForMoneyThatUpgradesAndAPlaceEventCost) {
  std::vector<S_ROAD_STEP> steps = ShopSteps();
  AppendSteps(&steps, UpgradeSteps());
  AppendSteps(&steps, PlaceEventSteps());
  AppendSteps(&steps, MountSteps());
  const S_RUN run = RunCamp(std::move(steps));
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  ASSERT_TRUE(g_road.Done()) << "the road stopped at \"" << g_road.Waiting() << "\"";
  EXPECT_EQ(g_camp.switches, (std::vector<u32>{kInBattle, kShop, kUpgrade, kPlaceEvents, talv::testing::kPauseMenuState}))
      << run.err;
  // A new campaign has no money; the gift gives the material.
  EXPECT_EQ(g_camp.moneyAtStart, 0u);
  EXPECT_EQ(g_camp.stockAtStart, 0u);
  EXPECT_EQ(g_camp.stockAtShop, kGiftCount);
  // The sell page lists it at its sell price; all of it sold.
  EXPECT_EQ(g_camp.sellRows, 1u);
  EXPECT_EQ(g_camp.sellPrice, fx::kCampMaterialSellPrice);
  EXPECT_EQ(g_camp.soldQuantity, kGiftCount);
  // The sale declined first: the quantity stays chosen, nothing sold.
  EXPECT_EQ(g_camp.quantityAfterNo, kGiftCount);
  EXPECT_EQ(g_camp.moneyAfterNo, 0u);
  EXPECT_EQ(g_camp.stockAfterNo, kGiftCount);
  EXPECT_EQ(g_camp.moneyAfterSale, kGiftCount * fx::kCampMaterialSellPrice);
  EXPECT_EQ(g_camp.stockAfterSale, 0u);
  // The shop sells it at its buy price; one bought back.
  EXPECT_EQ(g_camp.buyRows, 1u);
  EXPECT_EQ(g_camp.buyPrice, fx::kCampMaterialBuyPrice);
  EXPECT_EQ(g_camp.moneyAfterPurchase, kGiftCount * fx::kCampMaterialSellPrice - fx::kCampMaterialBuyPrice);
  EXPECT_EQ(g_camp.stockAfterPurchase, 1u);
  // The craft page lists the one recipe of the chapter, named by its
  // product, of one material; the unit bought makes one, which the
  // material leaves the stock for, and the row is refused after.
  EXPECT_EQ(g_camp.craftRecipes, (std::vector<i32>{static_cast<i32>(fx::kCampRecipe)}));
  EXPECT_EQ(g_camp.craftName, fx::kCampRecipeProductName);
  EXPECT_TRUE(g_camp.craftChoosable);
  EXPECT_EQ(g_camp.craftMaterialSlots, 1u);
  EXPECT_EQ(g_camp.craftMaximum, 1u);
  EXPECT_EQ(g_camp.craftQuantity, 1u);
  EXPECT_EQ(g_camp.productBefore, 0u);
  // The craft declined first: nothing made, the material kept.
  EXPECT_EQ(g_camp.productAfterNo, 0u);
  EXPECT_EQ(g_camp.craftStockAfterNo, 1u);
  EXPECT_EQ(g_camp.productAfter, 1u);
  EXPECT_EQ(g_camp.stockAfterCraft, 1u - fx::kCampRecipeUnits);
  EXPECT_TRUE(g_camp.craftRefusedAfter);
  EXPECT_EQ(g_camp.focusCaption, CShopCraftPage::kMaterialsCaption);
  EXPECT_EQ(g_camp.focusListInput, 0u) << "the recipe list takes no input while the materials are focused";
  EXPECT_EQ(g_camp.unfocusCaption, CShopCraftPage::kCaption);
  EXPECT_EQ(g_camp.unfocusListInput, 1u);

  // The upgrade screen's chara pages list the party's chara. It stands at
  // its first level cap: the level-cap stage's first step is paid from the
  // money and lifts the cap to the first stage's.
  const u32 money = kGiftCount * fx::kCampMaterialSellPrice - fx::kCampMaterialBuyPrice;
  const u32 c = g_upgrade.chara;
  ASSERT_LT(c, kRosterCharaCount);
  using L = CCharaUpgradeLayout;
  const std::vector<S_UPGRADE_NOTE> pages = {
      {L::kPageExp, CExpStockLevelPage::kCaption, {c}}, {L::kPageStageA, 244, {c}},
      {L::kPageStageB, 248, {c}},                        {L::kPageStageC, 250, {c}},
      {L::kPageShared, CSharedUpgradePage::kCaption, {}}, {L::kPageLevelCap, 254, {c}}};
  EXPECT_EQ(g_upgrade.pages, pages);
  // Declined first: nothing paid, nothing raised, the list back to input.
  EXPECT_TRUE(g_upgrade.listAfterNo);
  EXPECT_EQ(g_upgrade.stageDeclined, 0u);
  EXPECT_EQ(g_upgrade.moneyDeclined, money);
  EXPECT_EQ(g_upgrade.moneyBefore, money);
  EXPECT_EQ(g_upgrade.stageBefore, 0u);
  EXPECT_EQ(g_upgrade.stageAfter, 1u);
  EXPECT_LE(g_upgrade.capBefore, 50u) << "a chara's own cap is at most 50";
  EXPECT_EQ(g_upgrade.capAfter, 60u);
  EXPECT_EQ(g_upgrade.moneyAfter, money - fx::kCampLevelCapCost);
  EXPECT_EQ(g_upgrade.shownMoney, g_upgrade.moneyAfter);
  // The lifted cap lets the stock level the chara: choosing from the next
  // level, at most one above what the stock pays for; the exchange pays the
  // two levels from the stock, all of it.
  EXPECT_EQ(g_upgrade.expCaption, CExpStockLevelPage::kCaptionChoosing);
  EXPECT_EQ(g_upgrade.expHighest, g_upgrade.expLevelBefore + 3);
  EXPECT_EQ(g_upgrade.expTarget, g_upgrade.expLevelBefore + 2);
  EXPECT_EQ(g_upgrade.expStockBefore, 2 * fx::kCampLevelExp) << "levels 1 and 2 at the fixture's table";
  EXPECT_EQ(g_upgrade.expLevelAfter, g_upgrade.expLevelBefore + 2);
  EXPECT_EQ(g_upgrade.expStockAfter, 0u);
  // Stages A-C, each one step below its level's allowance: raised one step
  // each for the table's price of that step.
  for (u32 stage = 0; stage < 3; ++stage) {
    EXPECT_EQ(g_upgrade.valueAfter[stage], g_upgrade.valueBefore[stage] + 1) << "stage " << stage;
    EXPECT_EQ(g_upgrade.moneyAfterStage[stage], g_upgrade.moneyBeforeStage[stage] - fx::kCampStageCost) << "stage " << stage;
  }
  EXPECT_EQ(g_upgrade.moneyBeforeStage[0], g_upgrade.moneyAfter);

  // The camp place offers its one event at its price; bought, its slot
  // record joins the roster and the screen goes back to its top page, whose
  // events entry is closed with nothing left on offer.
  EXPECT_EQ(g_place.events, (std::vector<u32>{fx::kCampPlaceEvent}));
  EXPECT_EQ(g_place.price, fx::kCampPlaceEventPrice);
  EXPECT_EQ(g_place.caption, CPlaceEventPage::kCaption);
  EXPECT_EQ(g_place.moneyBefore, g_upgrade.moneyAfterStage[2]);
  // Declined first: no money taken, the event still offered, no slot record.
  EXPECT_EQ(g_place.moneyDeclined, g_place.moneyBefore);
  EXPECT_EQ(g_place.offerDeclined, 1u);
  EXPECT_FALSE(g_place.kindDeclined);
  EXPECT_EQ(g_place.moneyAfter, g_place.moneyBefore - fx::kCampPlaceEventPrice);
  EXPECT_FALSE(g_place.hadKindBefore);
  EXPECT_TRUE(g_place.hasKindAfter);
  EXPECT_EQ(g_place.eventsAllowedAfter, 0u);
  // The bought slot record is a mount: the pause menu's preparation page
  // lets its mount entry be chosen; the mount page browses the one card,
  // the bought kind's, the chara riding none; deciding on it makes the
  // chara's growth record ride it.
  EXPECT_NE(std::find(g_mount.prepareAllowed.begin(), g_mount.prepareAllowed.end(),
                      static_cast<i32>(CPrepMenuPage::kEntryMount)),
            g_mount.prepareAllowed.end());
  EXPECT_EQ(g_mount.caption, CMountPage::kCaptionBrowse);
  EXPECT_EQ(g_mount.cards, 1u);
  EXPECT_EQ(g_mount.cardKind, fx::kCampPlaceEvent);
  EXPECT_EQ(g_mount.ridingBefore, mount_parts::kNoMount);
  EXPECT_EQ(g_mount.ridingAfter, g_mount.cardMount);
  EXPECT_EQ(g_mount.growthAfter, g_mount.cardMount);
  EXPECT_EQ(g_mount.abilityCaption, CMountPage::kCaptionAbilities);
  EXPECT_EQ(g_mount.abilities, 2u) << "the place event's two abilities";
  EXPECT_TRUE(g_mount.abilityCursorOn);
  EXPECT_TRUE(g_mount.abilityBoxShown);
  EXPECT_EQ(g_mount.abilitySelected, (std::vector<u32>{0, 1, 0})) << "down to the second ability, then round";
  EXPECT_TRUE(g_mount.viewLeft) << "cancel leaves the ability view";
  EXPECT_EQ(g_mount.captionAfterView, CMountPage::kCaptionBrowse);
}

TEST_F(CampRoad, TheCampScreensOpenOverTheBattleAndLeaveToIt) {
  std::vector<S_ROAD_STEP> equipPages;
  for (u32 entry = 0; entry < CEquipTopPage::kLeaveEntry; ++entry)
    AppendSteps(&equipPages, EntrySteps("the equipment entry", 23, entry,
                                        entry == 0   ? EnhanceSteps()
                                        : entry == 1 ? RemoveSteps()
                                        : entry == 2 ? MakeSteps()
                                                     : StockSteps()));
  std::vector<S_ROAD_STEP> steps = VisitSteps("the equipment screen", 36, 23, 0, std::move(equipPages));
  AppendSteps(&steps, VisitSteps("the place event screen", 37, 24, 0));
  AppendSteps(&steps, VisitSteps("the proceed menu", 38, 25, 0,
                                 EntrySteps("the dialogs entry", 25, CProceedMenuPage::kEntryDialogs, GlossarySteps())));
  std::vector<S_ROAD_STEP> recruitPages =
      EntrySteps("the recruit entry", 27, CRecruitTopPage::kEntryRecruit, EarnPointsSteps());
  AppendSteps(&recruitPages, EntrySteps("the exchange entry", 27, CRecruitTopPage::kEntryExchange, ExchangeSteps()));
  AppendSteps(&steps, VisitSteps("the recruit screen", 40, 27, 0, std::move(recruitPages)));
  AppendSteps(&steps, VisitSteps("the upgrade screen", 41, 29));
  AppendSteps(&steps, CafeSteps());
  AppendSteps(&steps, GiftSteps());
  AppendSteps(&steps, FieldKindSteps());
  const S_RUN run = RunCamp(std::move(steps));
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  ASSERT_TRUE(g_road.Done()) << "the road stopped at \"" << g_road.Waiting() << "\"";
  // Each screen is pushed over the battle and popped back to it (a pop
  // logs no switch; the road waited for the battle after each).
  EXPECT_EQ(g_camp.switches, (std::vector<u32>{kInBattle, 23, 24, 25, 27, 29, kCharaChange}));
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
  // The entries with work to do open their pages on their first step's
  // caption: the removal once the enhancement has bought an attribute, the
  // making once a weapon is ready, the exchange once points are earned.
  const std::vector<S_ENTRY_NOTE> entries = {
      {23, 0, CEquipLayout::kPageEnhance, CAttributeEnhancePage::kCaptions[CAttributePageBase::kStepWeapon]},
      {23, 1, CEquipLayout::kPageRemove, CAttributeRemovePage::kCaptions[CAttributePageBase::kStepWeapon]},
      {23, 2, CEquipLayout::kPageMake, CWeaponMakePage::kCaptionOpen},
      {23, 3, CEquipLayout::kPageStock, CWeaponStockPage::kCaptionOpen},
      {25, CProceedMenuPage::kEntryDialogs, CProceedMenuLayout::kDialogs, CGlossaryPage::kCaptionBrowse},
      {27, CRecruitTopPage::kEntryRecruit, CRecruitLayout::kRecruit, CRecruitPage::kCaption},
      {27, CRecruitTopPage::kEntryExchange, CRecruitLayout::kExchange, CPointExchangePage::kCaption},
  };
  EXPECT_EQ(g_entries, entries);
  // The party chara's one weapon, chosen, shows its attribute slots; its
  // empty first slot offers every attribute kind the first chapter unlocks.
  EXPECT_EQ(g_enhance.weapons, 1u);
  EXPECT_EQ(g_enhance.slotStep, CAttributePageBase::kStepSlot);
  EXPECT_EQ(g_enhance.slotCaption, CAttributeEnhancePage::kCaptions[CAttributePageBase::kStepSlot]);
  EXPECT_EQ(g_enhance.kindStep, CAttributeEnhancePage::kStepNewKind);
  EXPECT_EQ(g_enhance.kindRows, CAttributeChoiceList::kKinds);
  // The first kind on offer, bought, takes the slot at level 1 for the
  // kind's base cost; the next level costs a fifth more.
  ASSERT_LT(g_enhance.kind, static_cast<u32>(kAttributeNone));
  EXPECT_EQ(g_enhance.kindBought, g_enhance.kind);
  EXPECT_EQ(g_enhance.levelBought, 1u);
  EXPECT_EQ(g_enhance.moneyBought, kEnhanceMoney - fx::kCampAttributeCostBase);
  EXPECT_EQ(g_enhance.levelRaised, 2u);
  EXPECT_EQ(g_enhance.moneyRaised, g_enhance.moneyBought - (fx::kCampAttributeCostBase + fx::kCampAttributeCostBase / 5));
  // Each question declined first leaves the money and the slot as they were:
  // the slot still empty, then still at level 1, then still holding the kind.
  EXPECT_EQ(g_enhance.moneyNewNo, kEnhanceMoney);
  EXPECT_EQ(g_enhance.kindNewNo, static_cast<u32>(kAttributeNone));
  EXPECT_EQ(g_enhance.moneyRaiseNo, g_enhance.moneyBought);
  EXPECT_EQ(g_enhance.levelRaiseNo, 1u);
  EXPECT_EQ(g_enhance.moneyRemoveNo, g_enhance.moneyBeforeRemoval);
  EXPECT_EQ(g_enhance.kindRemoveNo, g_enhance.kindBeforeRemoval);
  // The removal page takes the weapon to its slots; the removal empties the
  // slot for the removal fee.
  EXPECT_EQ(g_enhance.removeStep, CAttributePageBase::kStepSlot);
  EXPECT_EQ(g_enhance.kindBeforeRemoval, g_enhance.kind);
  EXPECT_EQ(g_enhance.kindRemoved, static_cast<u32>(kAttributeNone));
  EXPECT_EQ(g_enhance.levelRemoved, 0u);
  EXPECT_EQ(g_enhance.moneyRemoved + g_enhance.removalFee, g_enhance.moneyBeforeRemoval);
  // The dialogs list the known terms under their one category; the first,
  // decided, shows, is read and no longer new, and the first read asks for
  // its achievement; cancel goes back to the list.
  EXPECT_FALSE(g_glossary.readBefore);
  EXPECT_EQ(g_glossary.categories, 1u);
  EXPECT_GT(g_glossary.rows, 0u);
  EXPECT_EQ(g_glossary.listed, static_cast<i32>(kKnownTerm));
  EXPECT_EQ(g_glossary.view, CGlossaryPage::kViewTerm);
  EXPECT_NE(g_glossary.caption, CGlossaryPage::kCaptionBrowse);
  EXPECT_TRUE(g_glossary.read);
  EXPECT_FALSE(g_glossary.newAfter);
  EXPECT_TRUE(g_glossary.achievement);
  EXPECT_EQ(g_glossary.pageCount, fx::kFixtureGlossaryPages) << "the page records naming the term";
  EXPECT_EQ(g_glossary.firstPage, 0u);
  EXPECT_FALSE(g_glossary.lastOnFirst);
  EXPECT_EQ(g_glossary.caption, CGlossaryPage::kCaptionTerm) << "more pages follow";
  EXPECT_EQ(g_glossary.secondPage, 1u) << "decide leafs on";
  EXPECT_TRUE(g_glossary.lastOnSecond);
  EXPECT_EQ(g_glossary.lastCaption, CGlossaryPage::kCaptionLastPage);
  EXPECT_EQ(g_glossary.viewBack, CGlossaryPage::kViewList) << "decide on the last page goes back to the list";
  EXPECT_EQ(g_glossary.captionBack, CGlossaryPage::kCaptionBrowse);
  // The recruit page lists the offered charas, the joined ones refused; the
  // first other one, declined, costs nothing; accepted, it is recruited for
  // its cost and the recruited message shows. The fixture's charas are not
  // of the recruitable kind that shares growth: the chara is not marked
  // joined and its row stays open.
  EXPECT_GT(g_recruit.rows, 1u);
  ASSERT_LT(g_recruit.chara, kRosterCharaCount) << "no chara to recruit";
  EXPECT_FALSE(g_recruit.joinedBefore);
  EXPECT_TRUE(g_recruit.rowEnabledBefore);
  EXPECT_EQ(g_recruit.pointsAtDecline, kRecruitPoints);
  EXPECT_EQ(g_recruit.pointsAfter, g_recruit.pointsBefore - fx::kCampRecruitCost);
  EXPECT_FALSE(g_recruit.joinedAfter);
  EXPECT_TRUE(g_recruit.rowEnabledAfter);
  ASSERT_FALSE(g_recruit.recruitedText.empty());
  EXPECT_NE(g_recruit.recruitedText, g_recruit.promptText);
  EXPECT_EQ(g_recruit.message, g_recruit.recruitedText);
  // Two of the points left buy twice the rate of experience stock.
  EXPECT_EQ(g_exchange.pointsBefore, kRecruitPoints - fx::kCampRecruitCost);
  EXPECT_EQ(g_exchange.count, 2u);
  EXPECT_EQ(g_exchange.pointsAfter, g_exchange.pointsBefore - 2);
  ASSERT_GT(g_exchange.rate, 0u);
  EXPECT_EQ(g_exchange.stockAfter, g_exchange.stockBefore + 2 * g_exchange.rate);
  // The make page opens on the one chara's weapons and offers the ready
  // weapon; bought, it joins the owner's weapons for its price and is made.
  EXPECT_EQ(g_enhance.makeState, CWeaponOfferPage::kStateWeapons);
  EXPECT_EQ(g_enhance.makeOffers, 1u);
  EXPECT_EQ(g_enhance.madeWeapon, g_enhance.readyWeapon);
  EXPECT_EQ(g_enhance.weaponsMakeNo, g_enhance.weaponsBeforeMake) << "the making declined first makes nothing";
  EXPECT_EQ(g_enhance.moneyMakeNo, g_enhance.moneyBeforeMake);
  EXPECT_EQ(g_enhance.weaponsMade, g_enhance.weaponsBeforeMake + 1);
  EXPECT_EQ(g_enhance.moneyMade + g_enhance.makePrice, g_enhance.moneyBeforeMake);
  EXPECT_TRUE(g_enhance.madeFlag);
  // The stock offers a further plain weapon for the stock table's price.
  EXPECT_EQ(g_enhance.stockState, CWeaponOfferPage::kStateWeapons);
  EXPECT_GT(g_enhance.stockOffers, 0u);
  EXPECT_EQ(g_enhance.weaponsStocked, g_enhance.weaponsBeforeStock + 1);
  EXPECT_EQ(g_enhance.moneyStocked, g_enhance.moneyBeforeStock - fx::kCampWeaponStockPrice);
  // The equipment, recruit and upgrade screens explain themselves on a
  // campaign's first visit.
  EXPECT_EQ(g_camp.popupScreens, (std::vector<u32>{23, 27, 29}));
  // After the ending the café offers the two charas of their own, only the
  // joined one to visit: the other is refused with a message and no
  // question. The visit asked for the café's achievement, closed the page
  // and brought the chara through its change; the visit was taken.
  EXPECT_EQ(g_cafe.caption, CCafeCharaPage::kCaption);
  EXPECT_EQ(g_cafe.charas, (std::vector<u32>{kCafeChara, kCafeStranger}));
  EXPECT_EQ(g_cafe.enabled, (std::vector<u32>{kCafeChara}));
  EXPECT_EQ(g_cafe.refused, kCafeStranger);
  EXPECT_TRUE(g_cafe.refusedMessage);
  EXPECT_FALSE(g_cafe.refusedPrompt);
  EXPECT_FALSE(g_cafe.achievementBefore);
  EXPECT_TRUE(g_cafe.achievementAfter);
  EXPECT_EQ(g_cafe.changeParameter, kCafeChara);
  EXPECT_EQ(g_cafe.visitAfter, kNoChara);
  EXPECT_TRUE(g_cafe.menuClosedAfter);
  // The gift page lists what the player owns that sells: the material
  // given, a plain gift to a person without likes; one unit chosen.
  EXPECT_EQ(g_gift.rows, 1u);
  EXPECT_EQ(g_gift.item, fx::kCampMaterial);
  EXPECT_EQ(g_gift.category, CItemChoicePage::kBadgePlain);
  EXPECT_TRUE(g_gift.closed);
  EXPECT_EQ(g_gift.chosenItem, fx::kCampMaterial);
  EXPECT_EQ(g_gift.chosenCount, 1u);
  // The unit given leaves the stock and raises the person's friendship by
  // the walker's plain-gift factor, times the material's grade + 1.
  EXPECT_EQ(g_gift.stockAfter + 1, g_gift.stockBefore);
  EXPECT_EQ(g_gift.friendshipAfter,
            std::min<u32>(g_gift.friendshipBefore + (g_gift.grade + 1) * fx::kFixtureWalkerGiftFactor, 1000));
  EXPECT_LT(g_gift.friendshipBefore, 1000u);
  // The field's other kinds, each with what it showed: the item given into
  // the stock; the person befriended, then the chara met, each message
  // followed by its pop-up (25, 24); the started entry offered and taken
  // (the request conversation, then the entry begun, state 2), the award
  // entry offered and declined (its conversation, the declined bit, its
  // state kept); the entry's notice and the item's on their field menu
  // pages; the talker taken along (kind 19 starts the escort with it) and
  // let go (kind 21 names the player's chara); the battle's end declined
  // (no flag) and then accepted (kind 50's decided bits).
  const S_KIND_NOTES& k = g_kinds;
  const std::vector<std::pair<u32, std::string>> kindTexts = {
      {4, std::string("Got ") + fx::kFixtureFoundItemName + "[b]\xE2\x98\x86[/] x2."},
      {14, "Fixture is a friend now."},
      {17, "Met Fixture."},
      {6, std::string("Take on ") + fx::kFixtureStartedEntryName + "?"},
      {6, std::string("Take on the award ") + fx::kFixtureAwardEntryName + "?"},
      {18, "Come along?"},
      {19, "Fixture comes along."},
      {20, "Part ways?"},
      {21, "Fixture goes back."},
      {49, "End the battle here?"},
      {49, "End the battle here?"}};
  EXPECT_EQ(k.shown, kindTexts);
  EXPECT_EQ(k.popups, (std::vector<i32>{25, 24}));
  EXPECT_EQ(k.kindsSeen, (std::vector<u32>{11, 4, 14, 17, 6, 3, 5, 6, 3, 54, 56, 18, 19, 20, 21, 49}));
  EXPECT_EQ(k.stockAfter, k.stockBefore + kKindItemCount);
  EXPECT_EQ(k.friendBefore, 0u);
  EXPECT_EQ(k.friendAfter, eWORLD_PERSON_FRIEND);
  EXPECT_LT(k.metChara, kRosterCharaCount);
  EXPECT_EQ(k.offeredBefore, 1u);
  EXPECT_EQ(k.offeredAfter, 2u);
  EXPECT_EQ(k.declinedBefore, 0u);
  EXPECT_EQ(k.declinedAfter, 1u);
  EXPECT_EQ(k.declinedStateAfter, 1u);
  EXPECT_EQ(k.entryNotice, static_cast<i32>(fx::kFixtureStartedEntry));
  EXPECT_EQ(k.entryNoticeKind, 3u);
  EXPECT_EQ(k.infoNotice, static_cast<i32>(kKindItem));
  EXPECT_TRUE(k.escortStarted);
  EXPECT_TRUE(k.escortIsTalker);
  EXPECT_EQ(k.talkStateAfterEnd, 0u);
  EXPECT_EQ(k.blendAfterEnd, CEventDirector::kBlendBack);
  EXPECT_EQ(k.flagsAfterNo & (eBF_DECIDED | eBF_UNKNOWN_BIT14), 0u);
  EXPECT_EQ(k.flagsAfterYes & (eBF_DECIDED | eBF_UNKNOWN_BIT14), eBF_DECIDED | eBF_UNKNOWN_BIT14);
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
  // Voice number n names voice 3995 + n: the scene's start voice played
  // once as it began.
  static_assert(static_cast<i32>(ViewerScript::kVoiceBase) + fx::kCampViewerVoice == fx::kFixtureTalkVoiceId);
  EXPECT_EQ(g_viewer.voices, std::vector<i32>{fx::kFixtureTalkVoiceId});
  // Its portraits before the line: the first two shown where their slides
  // ended (the first where it moved to), the third gone where it stood; the
  // first two's places changed, the last two's draw order exchanged.
  ASSERT_EQ(g_viewer.slots.size(), 3u);
  for (u32 i = 0; i < 3; ++i) {
    const S_VIEWER_NOTES::S_SLOT& s = g_viewer.slots[i];
    EXPECT_EQ(s.id, fx::kCampViewerPortraits[i]) << i;
    EXPECT_EQ(s.state, i == 2 ? ViewerPortraitSlot::eHIDDEN : ViewerPortraitSlot::eSHOWN) << i;
    const i32* at = i == 0 ? fx::kCampViewerMoveTo : fx::kCampViewerPortraitAt[i];
    EXPECT_EQ(s.x, at[0]) << i;
    EXPECT_EQ(s.y, at[1]) << i;
    EXPECT_EQ(s.order, fx::kCampViewerOrders[i]) << i;
  }
  // The swap leaves the first its order before it; the exchange none.
  EXPECT_EQ(g_viewer.slots[0].previousOrder, 0);
  EXPECT_EQ(g_viewer.slots[1].previousOrder, g_viewer.slots[1].order);
  EXPECT_EQ(g_viewer.slots[2].previousOrder, g_viewer.slots[2].order);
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
  EXPECT_TRUE(g_gallery.viewerSkipped) << "start in the replayed viewer skips it";
  EXPECT_EQ(g_gallery.returnedTo, kStoryDispatch);
  // The music page lists the collection's positions: the first track, not
  // yet heard, so choosing it leaves the playing music on, and the listed
  // viewer's track; the war records list the first chapter and its two
  // wars, neither cleared, so the war list keeps the cursor.
  const std::vector<S_LIBRARY_NOTE> library = {
      {CLibraryLayout::kPageMusic, CMusicPage::kCaption, 2},
      {CLibraryLayout::kPageWarChapters, CWarChapterPage::kCaption, 1},
      {CLibraryLayout::kPageWarList, CLibraryWarListPage::kCaption, static_cast<u32>(std::size(fx::kEntryWars))}};
  EXPECT_EQ(g_libraryPages, library);
  EXPECT_EQ(g_libraryFirstTrack, 0);
  EXPECT_EQ(g_libraryPlaying, g_libraryEntryTrack);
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
  const auto proceedPage = []() -> CMenuWindow* {
    CMenuScreenState* state = Current<CMenuScreenState>(kProceedMenu);
    CMenuLayout* layout = state ? state->GetLayout() : nullptr;
    return layout && layout->currentPage >= 0 ? layout->pages[layout->currentPage] : nullptr;
  };
  // Declined first: the menu stays, its entries take input again.
  AppendSteps(&steps, AnswerPrompt("the proceed question declined", proceedPage, false));
  bool declinedStayed = false;
  steps.push_back(When("proceed chosen again", Settled([] {
                         auto* page = dynamic_cast<CImagePairMenuPage*>(ScreenPage(kProceedMenu));
                         return page && page->panel->inputOn;
                       }),
                       [&declinedStayed] {
                         declinedStayed = Current<CMenuScreenState>(kProceedMenu) != nullptr;
                         g_road.keys.Press(kUiButtonDecide);
                       }));
  AppendSteps(&steps, AnswerPrompt("the proceed question", proceedPage, true));
  steps.push_back(When("the war map", [] { return Current<CFlowState>(kWarMap) != nullptr; }, [] {}));
  const S_RUN run = RunCamp(std::move(steps));
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  ASSERT_TRUE(g_road.Done()) << "the road stopped at \"" << g_road.Waiting() << "\"";
  EXPECT_EQ(g_proceedChosen, static_cast<i32>(CProceedMenuPage::kEntryProceed));
  EXPECT_TRUE(declinedStayed);
  EXPECT_EQ(g_camp.switches, (std::vector<u32>{kInBattle, kProceedMenu, 31, 33, kBattleEntry, 71, kWarMap}));
  EXPECT_EQ(g_camp.battleEntryParameter, 6u) << "the battle entry from a stage result";
}

}  // namespace
}  // namespace camp_road_test
