// The screens pushed over the story battle on the program's own start-up,
// main loop and shut-down over the boot folder, driven by player 1's
// keyboard: a new campaign from the title into its story battle, where the
// pause key opens the pause menu (its top page, system page, tips, picture
// gallery, preparation, progress entries and person gauges pages shown, the
// battle standing still until the menu closes; the system page's options
// save a moved volume and a flipped game switch, read back from the save
// file; its save entry, with 1 MB free, says how much more space it needs
// and writes nothing, then writes the battle's snapshot into slot 1, and
// again over it (asked first; the earlier file kept as the backup); its log page shows the
// campaign's log newest first), and the camp's time-of-day
// field event, its question answered yes, turns the night battle clock to day. Headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/achievement_manager.h"
#include "game/session/adapters/battle_views.h"
#include "game/session/adapters/in_battle.h"
#include "game/session/flow_state_manager.h"
#include "game/session/sequence_queue.h"
#include "game/session/states/in_battle_state.h"
#include "game/session/states/pause_menu_state.h"
#include "app/testing/game_start_run.h"
#include "app/testing/pause_road.h"
#include "app/testing/options_road.h"
#include "app/testing/road_script.h"
#include "app/testing/save_request.h"
#include "game/battle/state/battle_state.h"
#include "game/render/battle_view.h"
#include "game/stage/stage.h"
#include "game/data/progress_data.h"
#include "game/data/sequence_flags.h"
#include "game/data/campaign_data.h"
#include "game/data/game_flags.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/data/world_sites.h"
#include "game/data/world_state.h"
#include "game/data/game_options.h"
#include "game/data/save_block.h"
#include "game/data/save_file_format.h"
#include "game/data/save_files.h"
#include "game/data/text_format.h"
#include "platform/file.h"
#include "game/data/suspend_data.h"
#include "game/data/system_data.h"
#include "game/session/shell_data.h"
#include "game/session/states/save_load_state.h"
#include "game/session/states/state_support.h"
#include "game/session/states/system_states.h"
#include "game/menu/options/options_menu.h"
#include "game/menu/options/settings_pages.h"
#include "game/event/field/field_event_manager.h"
#include "game/menu/common/chara_list.h"
#include "game/menu/common/image_pair_menu_page.h"
#include "game/menu/pause/pause_menu_layout.h"
#include "game/menu/pause/pause_top_page.h"
#include "game/menu/pause/log_page.h"
#include "game/menu/pause/person_gauge_page.h"
#include "game/menu/pause/progress_entry_page.h"
#include "game/menu/camp/chara_info_page.h"
#include "game/menu/camp/item_set_page.h"
#include "game/menu/camp/prep_menu_page.h"
#include "game/menu/camp/weapon_change_page.h"
#include "game/menu/save/save_load_page.h"
#include "game/menu/system/picture_gallery_page.h"
#include "platform/steam.h"
#include "game/menu/system/tips_page.h"
#include "game/menu/system/system_menu_page.h"
#include "game/ui/lists/image_pair_panel.h"
#include "game/ui/lists/menu_list.h"
#include "game/ui/menu/popup_panel.h"
#include "tools/fixtures/battle_stage.h"
#include "tools/fixtures/camp_data.h"
#include "tools/fixtures/fixture_texts.h"
#include "tools/fixtures/game_folder.h"
#include "game/ui/parts/money_counter.h"
#include "game/ui/ui_services.h"

namespace in_battle_road_test {
namespace {

using talv::testing::AnswerPrompt;
using talv::testing::OptionsConfirmSteps;
using talv::testing::OptionsDefaultsSteps;
using talv::testing::ChooseTopEntry;
using talv::testing::NoPopup;
using talv::testing::PauseMenu;
using talv::testing::PausePage;
using talv::testing::PauseTop;
using talv::testing::AppendSteps;
using talv::testing::Current;
using talv::testing::g_road;
using talv::testing::OpenPage;
using talv::testing::Press;
using talv::testing::PressWhenUntil;
using talv::testing::S_ROAD_STEP;
using talv::testing::S_RUN;
using talv::testing::Settled;
using talv::testing::When;

constexpr u32 kInBattle = 17, kPauseMenu = 18, kSystemMenu = 11, kSaveLoad = 71, kTimeOfDay = 21, kTitleState = 6;
constexpr u32 kTimeOfDayKind = 43;  // the camp's field event asking to change the time of day
constexpr u32 kHeldFrames = 30;     // frames a screen is watched for

struct S_ROAD_RUN {
  std::vector<u32> switches;  // from the story battle on
};
S_ROAD_RUN g_run;

bool InBattle() { return Current<CInBattleState>(kInBattle) != nullptr; }
u32 BattleFrames() { return g_BattleGlobals.elapsedFrames; }

// Entries of a picture panel the page shows, in order.
std::vector<i32> ShownEntries(const CImagePairPanel* panel) {
  std::vector<i32> entries;
  for (u32 k = 0; panel && k < panel->count; ++k)
    if (!panel->entries[k].hidden) entries.push_back(panel->entries[k].value);
  return entries;
}

// ---- the pause menu -----------------------------------------------------------------

struct S_PAUSE_NOTES {
  u32 framesBeforeKey = ~0u;  // the battle's frame count as the key went down
  u32 framesAtTop = ~0u, framesHeld = ~0u;  // on the top page's first and kHeldFrames-th frame
  u32 framesBack = ~0u, framesLater = ~0u;  // back in the battle, and kHeldFrames frames on
  u32 topCaption = ~0u, systemCaption = ~0u;
  std::vector<i32> topEntries, systemEntries;
  std::string quitText;  // the quit entry's question
  i32 systemCursorAfterNo = -1;  // the system page's cursor once the quit was declined
  i32 moneyShown = -1;
  i32 systemCursor = -1;  // the system page's entry under the cursor as it opened
  bool topAgain = false;  // cancel on the system page went back to the top page
  // The system page's tips page: its rows' entries, those readable, and the
  // pop-up its decide showed.
  u32 tipsCaption = ~0u;
  std::vector<u32> tips;
  std::vector<bool> tipsReadable;
  i32 tipShown = -1;
  // Its picture gallery page: the categories, the first one's pictures.
  u32 galleryCaption = ~0u, pictureCaption = ~0u, fullCaption = ~0u, galleryCategories = ~0u;
  std::vector<u32> pictures;
  bool systemAgain = false;  // cancel on them went back to the system page
  // The preparation page: its shown entries, those it lets the player take,
  // and the two pages they open.
  u32 prepareCaption = ~0u;
  std::vector<i32> prepareEntries, prepareAllowed;
  u32 weaponCaption = ~0u, weaponChara = ~0u, weaponCount = ~0u;
  // Decide on the weapon page carries the weapon under the cursor: the
  // chara's carried slot is the cursor's, and with one weapon in the pool
  // the change is not counted.
  u32 weaponCursor = ~0u, carriedAfter = ~0u;
  bool changeCounted = true;
  u32 infoCaption = ~0u, infoCharas = ~0u, infoView = ~0u;
  u32 infoTabView = ~0u, infoTabCaption = ~0u;  // after page forward
  bool prepareAgain = false;
  // The progress entries page: its rows' entries, the first one's name and
  // state, the entry and person record its detail shows.
  u32 progressCaption = ~0u;
  std::vector<i32> progressEntries;
  std::string progressName;
  u32 progressState = ~0u;
  i32 detailEntry = -1;
  u32 detailPerson = ~0u;
  // The person gauges page: its rows' person records, and the gauge shown
  // for the cursor's person.
  u32 personsCaption = ~0u;
  std::vector<i32> persons;
  i32 gaugePerson = -1;
  u32 gaugeTarget = ~0u;
  f32 gaugeShown = -1.0f;
};
S_PAUSE_NOTES g_pause;

// The system page's options: a volume lowered on the sound page and a
// switch of the game page flipped, both confirmed, then the menu left, which
// saves them. What the pages showed, the options block after, and the block
// in slot 0's save file read back.
struct S_OPTIONS_NOTES {
  u32 mode = ~0u;
  u32 volumeBefore = ~0u, volumeShown = ~0u;
  u32 switchBefore = ~0u, switchShown = ~0u;
  CGameOptions live{}, saved{};
  bool read = false;
  // The first sound volume: as the page opened, stepped down, after the
  // discard, stepped again and after the defaults; the row after them.
  u32 soundBefore = ~0u, volumeStepped = ~0u, volumeDiscarded = ~0u, volumeStepAgain = ~0u, volumeDefault = ~0u;
  u32 volumeRowDefault = ~0u;
  // The controls page's first row (the pad setting byte): as it opened,
  // toggled and after the discard; the pad table as the page opened (off
  // its defaults), after the defaults, and the page's captured table.
  u32 padPlayer = ~0u;
  u32 padRowBefore = ~0u, padRowToggled = ~0u, padRowAgain = ~0u;
  u32 padSettingBefore = ~0u, padSettingDiscarded = ~0u;
  std::vector<u32> padTableOff, padTableDefault;
  // The options block before the game page's defaults and after them.
  CGameOptions gameBefore{}, gameDefault{};
  // The game page's switch flipped and discarded: the row before, flipped,
  // the block after the discard, and the row as the page opens again.
  u32 gameSwitchBefore = ~0u, gameSwitchFlipped = ~0u, gameSwitchAgain = ~0u;
  CGameOptions gameDiscarded{};
};
S_OPTIONS_NOTES g_options;
constexpr u32 kMoney = 4321;
// The campaign as the road makes it before the key: the fixture's entry
// under way, its person listed with this relation value.
constexpr u32 kEntryUnderWay = 2;
constexpr u32 kFriendship = 420;
constexpr i32 kProgressSlot = 2, kPersonsSlot = 4;  // the top page's entries lead here

CSystemMenuPage* PauseSystem() {
  CSystemMenuPage* page = OpenPage<CSystemMenuPage>(PauseMenu(), CPauseMenuLayout::kSystem);
  return page && NoPopup() ? page : nullptr;
}
CMenuPromptBox* QuitPrompt() {
  CBattlePauseMenuState* state = Current<CBattlePauseMenuState>(talv::testing::kPauseMenuState);
  return state ? talv::testing::ShownPrompt(state->GetPrompt()) : nullptr;
}
constexpr i32 kTipsSlot = 19, kGallerySlot = 20;
constexpr u32 kSystemTips = 1, kSystemGallery = 2;  // the system page's entries leading there

// The system page's cursor walked to `entry` and chosen.
std::vector<S_ROAD_STEP> ChooseSystemEntry(const std::string& name, u32 entry) {
  std::vector<S_ROAD_STEP> steps = PressWhenUntil(
      name, [] { return PauseSystem() != nullptr; },
      [entry] { return PauseSystem() && GetPanelSelectionId(PauseSystem()->panel) == static_cast<i32>(entry); },
      kUiButtonDown, 8);
  steps.push_back(Press(name + " chosen", Settled([] { return PauseSystem() != nullptr; }), kUiButtonDecide));
  return steps;
}

// The tip the road marks seen, as a battle's pop-up would: the tips page
// lets it (and only it) be read again.
constexpr u32 kSeenTip = talv::fixtures::kFixtureEveryModeTipEntry;

// The tips page lists the pop-up table's tips; decide on the seen one's row
// shows it in the pop-up panel, whose decide closes it; cancel leaves.
std::vector<S_ROAD_STEP> TipsSteps() {
  std::vector<S_ROAD_STEP> steps = ChooseSystemEntry("the tips entry", kSystemTips);
  steps.push_back(When("the tips page", Settled([] { return PausePage<CTipsPage>(kTipsSlot) != nullptr; }), [] {
    const CTipsPage* tips = PausePage<CTipsPage>(kTipsSlot);
    g_pause.tipsCaption = tips->captionMessage;
    g_pause.tips.assign(tips->entries, tips->entries + tips->entryCount);
    for (u32 entry : g_pause.tips) g_pause.tipsReadable.push_back(CTipsPage::IsReadable(entry));
  }));
  AppendSteps(&steps, PressWhenUntil("the seen tip's row", [] { return PausePage<CTipsPage>(kTipsSlot) != nullptr; },
                                     [] {
                                       const CTipsPage* tips = PausePage<CTipsPage>(kTipsSlot);
                                       return tips && tips->list->cursor < tips->entryCount &&
                                              tips->entries[tips->list->cursor] == kSeenTip;
                                     },
                                     kUiButtonDown, 6));
  steps.push_back(Press("the seen tip chosen", Settled([] { return PausePage<CTipsPage>(kTipsSlot) != nullptr; }),
                        kUiButtonDecide));
  steps.push_back(When("the tip's pop-up", Settled([] { return g_pPopupPanel && g_pPopupPanel->IsOpen(); }), [] {
    g_pause.tipShown = g_pPopupPanel->entry;
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the tips page again", Settled([] { return PausePage<CTipsPage>(kTipsSlot) != nullptr; }),
                       [] { g_road.keys.Press(kUiButtonCancel); }));
  steps.push_back(When("the tips page left", Settled([] { return PauseSystem() != nullptr; }), [] {}));
  return steps;
}

CPictureGalleryPage* PictureGallery(u32 phase) {
  CPictureGalleryPage* page = PausePage<CPictureGalleryPage>(kGallerySlot);
  return page && page->phase == phase ? page : nullptr;
}

// The picture gallery lists the categories; the fixture's category lists
// its pictures beside the preview, decide shows the first in full, and
// cancel walks back out level by level.
std::vector<S_ROAD_STEP> PictureGallerySteps() {
  std::vector<S_ROAD_STEP> steps = ChooseSystemEntry("the picture gallery entry", kSystemGallery);
  auto categories = [] { return PictureGallery(CPictureGalleryPage::kPhaseCategory); };
  auto pictures = [] {
    CPictureGalleryPage* page = PictureGallery(CPictureGalleryPage::kPhasePicture);
    return page && !page->IsFullView() ? page : nullptr;
  };
  steps.push_back(When("the gallery's categories", Settled([categories] { return categories() != nullptr; }), [categories] {
    g_pause.galleryCaption = categories()->captionMessage;
    g_pause.galleryCategories = categories()->categoryCount;
  }));
  AppendSteps(&steps, PressWhenUntil("the pictures' category", [categories] { return categories() != nullptr; },
                                     [categories] {
                                       return categories() && categories()->CursorOf(*categories()->categoryList) ==
                                                                   talv::fixtures::kCampPictureCategory;
                                     },
                                     kUiButtonDown, 4));
  steps.push_back(Press("the category chosen", Settled([categories] { return categories() != nullptr; }), kUiButtonDecide));
  steps.push_back(When("the category's pictures", Settled([pictures] { return pictures() != nullptr; }), [pictures] {
    g_pause.pictureCaption = pictures()->captionMessage;
    g_pause.pictures.assign(pictures()->pictureIds, pictures()->pictureIds + pictures()->pictureCount);
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the picture in full", Settled([] {
    CPictureGalleryPage* page = PictureGallery(CPictureGalleryPage::kPhasePicture);
    return page && page->IsFullView();
  }), [] {
    g_pause.fullCaption = PictureGallery(CPictureGalleryPage::kPhasePicture)->captionMessage;
    g_road.keys.Press(kUiButtonCancel);
  }));
  steps.push_back(Press("the preview again", Settled([pictures] { return pictures() != nullptr; }), kUiButtonCancel));
  steps.push_back(Press("the categories again", Settled([categories] { return categories() != nullptr; }), kUiButtonCancel));
  steps.push_back(When("the gallery left", Settled([] { return PauseSystem() != nullptr; }), [] {}));
  return steps;
}

COptionsMenu* Options() {
  CSystemMenuState* state = Current<CSystemMenuState>(kSystemMenu);
  return state ? state->GetRoot() : nullptr;
}
COptionsTopPage* OptionsTop() { return OpenPage<COptionsTopPage>(Options(), COptionsMenu::kSlotTop); }
COptionsSettingsPage* OptionsPage(i32 slot) { return OpenPage<COptionsSettingsPage>(Options(), slot); }
constexpr i32 kGameEntry = 0, kSoundEntry = 1;  // the top page's entries
constexpr u32 kMusicRow = 0, kSwitchRow = 1;     // the sound page's music volume; the game page's first switch
constexpr u32 kMusicVolume = 0, kSwitchByte = 156;  // where the options block keeps them

// The options top page's entry chosen; on its page the row's value stepped
// away from where it stands, and up to the confirm button (up from row 0
// wraps to it), which stores it and goes back to the top page.
std::vector<S_ROAD_STEP> ChangeOptionRow(const std::string& name, i32 entry, i32 slot, u32 row, u32* before, u32* shown) {
  std::vector<S_ROAD_STEP> steps = PressWhenUntil(
      name, [] { return OptionsTop() != nullptr; },
      [entry] { return OptionsTop() && OptionsTop()->GetChosenEntry() == entry; }, kUiButtonDown, 6);
  steps.push_back(Press(name + " chosen", Settled([] { return OptionsTop() != nullptr; }), kUiButtonDecide));
  AppendSteps(&steps, PressWhenUntil(name + "'s row", [slot] { return OptionsPage(slot) != nullptr; },
                                     [slot, row] { return OptionsPage(slot) && OptionsPage(slot)->GetCursorRow() == row; },
                                     kUiButtonDown, 4));
  steps.push_back(When(name + "'s value", Settled([slot] { return OptionsPage(slot) != nullptr; }), [slot, row, before] {
    *before = OptionsPage(slot)->GetValue(row);
    g_road.keys.Press(*before > 0 ? kUiButtonLeft : kUiButtonRight);
  }));
  steps.push_back(When(name + " changed", Settled([slot] { return OptionsPage(slot) != nullptr; }),
                       [slot, row, shown] { *shown = OptionsPage(slot)->GetValue(row); }));
  AppendSteps(&steps, PressWhenUntil(name + "'s confirm button", [slot] { return OptionsPage(slot) != nullptr; },
                                     [slot, row] {
                                       return OptionsPage(slot) && OptionsPage(slot)->GetCursorRow() > row + 1;
                                     },
                                     kUiButtonUp, 4));
  steps.push_back(Press(name + " confirmed", Settled([slot] { return OptionsPage(slot) != nullptr; }), kUiButtonDecide));
  return steps;
}

// The options top page's cursor walked to `entry` (it opens on the entry
// of the page left) and chosen.
std::vector<S_ROAD_STEP> ChooseOptionsEntry(const std::string& name, i32 entry) {
  std::vector<S_ROAD_STEP> steps;
  const auto done = [entry] { return OptionsTop() && OptionsTop()->GetChosenEntry() == entry; };
  const std::function<bool()> settled = Settled([] { return OptionsTop() != nullptr; });
  for (u32 n = 0; n < 8; ++n)
    steps.push_back(When(name, [done, settled] { return done() || settled(); }, [done, entry] {
      if (!done()) g_road.keys.Press(OptionsTop()->GetChosenEntry() > entry ? kUiButtonUp : kUiButtonDown);
    }));
  steps.push_back(When(name + " (reached)", done, [] {}));
  steps.push_back(Press(name + " chosen", Settled([] { return OptionsTop() != nullptr; }), kUiButtonDecide));
  return steps;
}

COptionsSettingsPage* Sound() { return OptionsPage(COptionsMenu::kSlotSound); }
COptionsSettingsPage* Controls() { return OptionsPage(COptionsMenu::kSlotControls); }
COptionsSettingsPage* Game() { return OptionsPage(COptionsMenu::kSlotGame); }
// The page of `slot` while it is current, asking or not (its prompt's owner).
CMenuWindow* Asking(i32 slot) {
  COptionsMenu* options = Options();
  return options && options->currentPage == slot ? options->pages[slot] : nullptr;
}

constexpr i32 kControlsEntry = 2;
constexpr u32 kSoundDefaults = 4, kSoundConfirm = 5;
constexpr u32 kControlsDefaults = 6, kControlsConfirm = 7;  // past the key assignment row
constexpr u32 kGameDefaults = 8, kGameConfirm = 9;

std::vector<u32> PadTable(u32 player) {
  return std::vector<u32>(std::begin(g_GameOptions.m_buttons[player]), std::end(g_GameOptions.m_buttons[player]));
}

// The sound page: the first volume stepped down (heard at once) and the
// change discarded; stepped again and the defaults taken, then confirmed.
std::vector<S_ROAD_STEP> SoundSteps() {
  std::vector<S_ROAD_STEP> steps = ChooseOptionsEntry("the sound entry", kSoundEntry);
  steps.push_back(When("the sound page", Settled([] { return Sound() != nullptr; }), [] {
    g_options.soundBefore = g_GameOptions.m_volumes[0];
    g_road.keys.Press(kUiButtonLeft);
  }));
  steps.push_back(When("the volume stepped", Settled([] { return Sound() != nullptr; }), [] {
    g_options.volumeStepped = g_GameOptions.m_volumes[0];
    g_road.keys.Press(kUiButtonCancel);
  }));
  AppendSteps(&steps, AnswerPrompt("the sound discard question", [] { return Asking(COptionsMenu::kSlotSound); }, true));
  steps.push_back(When("the top page after the discard", Settled([] { return OptionsTop() != nullptr; }),
                       [] { g_options.volumeDiscarded = g_GameOptions.m_volumes[0]; }));
  AppendSteps(&steps, ChooseOptionsEntry("the sound entry again", kSoundEntry));
  steps.push_back(Press("the sound page again", Settled([] { return Sound() != nullptr; }), kUiButtonLeft));
  steps.push_back(When("the volume stepped again", Settled([] { return Sound() != nullptr; }),
                       [] { g_options.volumeStepAgain = g_GameOptions.m_volumes[0]; }));
  AppendSteps(&steps, OptionsDefaultsSteps("the sound page", Sound, [] { return Asking(COptionsMenu::kSlotSound); }, kSoundDefaults));
  steps.push_back(When("the sound defaults", Settled([] { return Sound() != nullptr; }), [] {
    g_options.volumeDefault = g_GameOptions.m_volumes[0];
    g_options.volumeRowDefault = Sound()->GetValue(0);
  }));
  AppendSteps(&steps, OptionsConfirmSteps("the sound page", Sound, kSoundConfirm));
  return steps;
}

// The controls page: its first row toggled and discarded; then, with the
// pad table off its defaults (two buttons swapped, as a custom layout
// saves them), the defaults taken and confirmed.
std::vector<S_ROAD_STEP> ControlsSteps() {
  std::vector<S_ROAD_STEP> steps = ChooseOptionsEntry("the controls entry", kControlsEntry);
  steps.push_back(When("the controls page", Settled([] { return Controls() != nullptr; }), [] {
    g_options.padPlayer = Controls()->param;
    g_options.padSettingBefore = g_GameOptions.m_padSetting[g_options.padPlayer];
    g_options.padRowBefore = Controls()->GetValue(0);
    g_road.keys.Press(g_options.padRowBefore == 0 ? kUiButtonRight : kUiButtonLeft);
  }));
  steps.push_back(When("the row toggled", Settled([] { return Controls() != nullptr; }), [] {
    g_options.padRowToggled = Controls()->GetValue(0);
    g_road.keys.Press(kUiButtonCancel);
  }));
  AppendSteps(&steps,
              AnswerPrompt("the controls discard question", [] { return Asking(COptionsMenu::kSlotControls); }, true));
  steps.push_back(When("the top page after the controls discard", Settled([] { return OptionsTop() != nullptr; }), [] {
    g_options.padSettingDiscarded = g_GameOptions.m_padSetting[g_options.padPlayer];
    u32* row = g_GameOptions.m_buttons[g_options.padPlayer];
    std::swap(row[0], row[1]);
    g_options.padTableOff = PadTable(g_options.padPlayer);
  }));
  AppendSteps(&steps, ChooseOptionsEntry("the controls entry again", kControlsEntry));
  steps.push_back(When("the controls page again", Settled([] { return Controls() != nullptr; }),
                       [] { g_options.padRowAgain = Controls()->GetValue(0); }));
  AppendSteps(&steps, OptionsDefaultsSteps("the controls page", Controls, [] { return Asking(COptionsMenu::kSlotControls); }, kControlsDefaults));
  steps.push_back(When("the controls defaults", Settled([] { return Controls() != nullptr; }),
                       [] { g_options.padTableDefault = PadTable(g_options.padPlayer); }));
  AppendSteps(&steps, OptionsConfirmSteps("the controls page", Controls, kControlsConfirm));
  return steps;
}

// The game page's switch flipped and the change discarded; then its
// defaults taken and confirmed.
std::vector<S_ROAD_STEP> GameSteps() {
  std::vector<S_ROAD_STEP> steps = ChooseOptionsEntry("the game entry", kGameEntry);
  steps.push_back(When("the game page", Settled([] { return Game() != nullptr; }), [] { g_options.gameBefore = g_GameOptions; }));
  AppendSteps(&steps, PressWhenUntil("the game page's switch", [] { return Game() != nullptr; },
                                     [] { return Game() && Game()->GetCursorRow() == kSwitchRow; }, kUiButtonDown, 4));
  steps.push_back(When("the switch's value", Settled([] { return Game() != nullptr; }), [] {
    g_options.gameSwitchBefore = Game()->GetValue(kSwitchRow);
    g_road.keys.Press(g_options.gameSwitchBefore > 0 ? kUiButtonLeft : kUiButtonRight);
  }));
  steps.push_back(When("the switch flipped", Settled([] { return Game() != nullptr; }), [] {
    g_options.gameSwitchFlipped = Game()->GetValue(kSwitchRow);
    g_road.keys.Press(kUiButtonCancel);
  }));
  AppendSteps(&steps, AnswerPrompt("the game discard question", [] { return Asking(COptionsMenu::kSlotGame); }, true));
  steps.push_back(When("the top page after the game discard", Settled([] { return OptionsTop() != nullptr; }),
                       [] { g_options.gameDiscarded = g_GameOptions; }));
  AppendSteps(&steps, ChooseOptionsEntry("the game entry again", kGameEntry));
  steps.push_back(When("the game page again", Settled([] { return Game() != nullptr; }),
                       [] { g_options.gameSwitchAgain = Game()->GetValue(kSwitchRow); }));
  AppendSteps(&steps, OptionsDefaultsSteps("the game page", Game, [] { return Asking(COptionsMenu::kSlotGame); }, kGameDefaults));
  steps.push_back(When("the game defaults", Settled([] { return Game() != nullptr; }),
                       [] { g_options.gameDefault = g_GameOptions; }));
  AppendSteps(&steps, OptionsConfirmSteps("the game page", Game, kGameConfirm));
  return steps;
}

// The options entry pushes the system menu (in its battle mode) over the
// pause menu; the sound, controls and game pages' discard and defaults
// questions answered; then a row of two pages changed and confirmed;
// cancel on its top page saves the confirmed changes and goes back to the
// system page.
std::vector<S_ROAD_STEP> OptionsSteps() {
  std::vector<S_ROAD_STEP> steps = ChooseSystemEntry("the options entry", CPauseMenuLayout::kSystemOptions);
  steps.push_back(When("the options' top page", Settled([] { return OptionsTop() != nullptr; }),
                       [] { g_options.mode = Current<CSystemMenuState>(kSystemMenu)->GetMode(); }));
  AppendSteps(&steps, SoundSteps());
  AppendSteps(&steps, ControlsSteps());
  AppendSteps(&steps, GameSteps());
  AppendSteps(&steps, ChangeOptionRow("the sound entry", kSoundEntry, COptionsMenu::kSlotSound, kMusicRow,
                                      &g_options.volumeBefore, &g_options.volumeShown));
  AppendSteps(&steps, ChangeOptionRow("the game entry", kGameEntry, COptionsMenu::kSlotGame, kSwitchRow,
                                      &g_options.switchBefore, &g_options.switchShown));
  steps.push_back(Press("the options left", Settled([] { return OptionsTop() != nullptr; }), kUiButtonCancel));
  steps.push_back(When("the system page after the options", Settled([] { return PauseSystem() != nullptr; }), [] {
    g_options.live = g_GameOptions;
    std::vector<u8> transfer;
    S_SAVE_REQUEST request = RoadSaveRequest(eSAVE_REQ_LOAD, &transfer);
    CPendingSaveLoad pending;
    ReadSaveData(request, &pending);
    if (!pending.Has()) return;
    const S_SAVE_SECTION section = GetSaveSection(eSAVE_SECTION_OPTIONS);
    ASSERT_EQ(section.size, sizeof(CGameOptions));
    std::memcpy(&g_options.saved, pending.Image() + kSaveBlockFileOffset + section.offset, sizeof(CGameOptions));
    g_options.read = true;
  }));
  return steps;
}

// The preparation page's cursor walked to `entry` and chosen; the page it
// leads to noted once it settles, and left by cancel.
template <class T>
std::vector<S_ROAD_STEP> VisitPrepareEntry(const std::string& name, u32 entry, i32 slot, std::function<void(const T*)> note) {
  auto prepare = [] { return PausePage<CPrepMenuPage>(CPauseMenuLayout::kPrepare); };
  std::vector<S_ROAD_STEP> steps = PressWhenUntil(
      name, [prepare] { return prepare() != nullptr; },
      [prepare, entry] { return prepare() && GetPanelSelectionId(prepare()->panel) == static_cast<i32>(entry); },
      kUiButtonDown, 8);
  steps.push_back(Press(name + " chosen", Settled([prepare] { return prepare() != nullptr; }), kUiButtonDecide));
  steps.push_back(When(name + "'s page", Settled([slot] { return PausePage<T>(slot) != nullptr; }), [slot, note] {
    note(PausePage<T>(slot));
    g_road.keys.Press(kUiButtonCancel);
  }));
  AppendSteps(&steps, PressWhenUntil(name + " left", [slot] { return PausePage<T>(slot) != nullptr; },
                                     Settled([prepare] { return prepare() != nullptr; }), kUiButtonCancel, 4));
  return steps;
}

std::vector<S_ROAD_STEP> PrepareSteps() {
  std::vector<S_ROAD_STEP> steps = ChooseTopEntry("the preparation entry", CPauseTopPage::kEntryPrepare);
  steps.push_back(When("the preparation page",
                       Settled([] { return PausePage<CPrepMenuPage>(CPauseMenuLayout::kPrepare) != nullptr; }), [] {
                         const CPrepMenuPage* prepare = PausePage<CPrepMenuPage>(CPauseMenuLayout::kPrepare);
                         g_pause.prepareCaption = prepare->captionMessage;
                         g_pause.prepareEntries = ShownEntries(prepare->panel);
                         for (u32 k = 0; k < prepare->panel->count; ++k)
                           if (!prepare->panel->entries[k].hidden && prepare->panel->entries[k].allowed[0])
                             g_pause.prepareAllowed.push_back(prepare->panel->entries[k].value);
                       }));
  std::vector<S_ROAD_STEP> weapon =
      VisitPrepareEntry<CWeaponChangePage>("the weapon entry", CPrepMenuPage::kEntryWeapon, 9,
                                           [](const CWeaponChangePage* page) {
                                             g_pause.weaponCaption = page->captionMessage;
                                             g_pause.weaponChara = page->chara;
                                             g_pause.weaponCount = page->weaponCount;
                                             g_pause.weaponCursor = page->Cursor();
                                           });
  // Decide first: the page's note step leaves by cancel, so the weapon is
  // carried by a press in between (the note's cancel comes after it).
  for (size_t i = 0; i < weapon.size(); ++i) {
    if (weapon[i].name != "the weapon entry's page") continue;
    weapon.insert(weapon.begin() + static_cast<std::ptrdiff_t>(i),
                  Press("the weapon carried", Settled([] { return PausePage<CWeaponChangePage>(9) != nullptr; }),
                        kUiButtonDecide));
    weapon.insert(weapon.begin() + static_cast<std::ptrdiff_t>(i + 1),
                  When("the carried weapon", Settled([] { return PausePage<CWeaponChangePage>(9) != nullptr; }), [] {
                    const u32 chara = PausePage<CWeaponChangePage>(9)->chara;
                    if (chara >= kRosterCharaCount) return;
                    g_pause.carriedAfter = g_RosterData.m_growth[chara].m_equippedWeapon;
                    g_pause.changeCounted = (g_RosterData.m_growth[chara].m_flags464 & kGrowthWeaponChanged) != 0;
                  }));
    break;
  }
  AppendSteps(&steps, std::move(weapon));
  std::vector<S_ROAD_STEP> info =
      VisitPrepareEntry<CCharaInfoPage>("the chara info entry", CPrepMenuPage::kEntryCharaInfo,
                                        CPauseMenuLayout::kCharaInfo, [](const CCharaInfoPage* page) {
                                          g_pause.infoCaption = page->captionMessage;
                                          g_pause.infoCharas = page->CharaCount();
                                          g_pause.infoView = page->View();
                                        });
  // Before the note's cancel: page forward shows the weapon tab, page back
  // the status again.
  const auto infoPage = [] { return PausePage<CCharaInfoPage>(CPauseMenuLayout::kCharaInfo); };
  for (size_t i = 0; i < info.size(); ++i) {
    if (info[i].name != "the chara info entry's page") continue;
    info.insert(info.begin() + static_cast<std::ptrdiff_t>(i),
                {Press("the chara info's next tab", Settled([infoPage] { return infoPage() != nullptr; }),
                       kUiButtonPageForward),
                 When("the weapon tab",
                      Settled([infoPage] { return infoPage() && infoPage()->View() != CCharaInfoPage::kViewStatus; }),
                      [infoPage] {
                        g_pause.infoTabView = infoPage()->View();
                        g_pause.infoTabCaption = infoPage()->captionMessage;
                        g_road.keys.Press(kUiButtonPageBack);
                      }),
                 When("the status tab again",
                      Settled([infoPage] { return infoPage() && infoPage()->View() == CCharaInfoPage::kViewStatus; }),
                      [] {})});
    break;
  }
  AppendSteps(&steps, std::move(info));
  steps.push_back(When("the preparation page again",
                       Settled([] { return PausePage<CPrepMenuPage>(CPauseMenuLayout::kPrepare) != nullptr; }), [] {
                         g_pause.prepareAgain = true;
                         g_road.keys.Press(kUiButtonCancel);
                       }));
  return steps;
}

// The top page's progress entry opens the started entries with the cursor's
// entry in the detail; its persons entry the listed persons with the
// cursor's gauge. Cancel leaves each for the top page.
std::vector<S_ROAD_STEP> ProgressAndPersonsSteps() {
  std::vector<S_ROAD_STEP> steps = ChooseTopEntry("the progress entry", CPauseTopPage::kEntryProgress);
  steps.push_back(When("the progress entries page",
                       Settled([] { return PausePage<CProgressEntryPage>(kProgressSlot) != nullptr; }), [] {
                         const CProgressEntryPage* page = PausePage<CProgressEntryPage>(kProgressSlot);
                         g_pause.progressCaption = page->captionMessage;
                         g_pause.progressEntries.assign(page->list->ids, page->list->ids + page->list->count);
                         if (const i32 first = page->list->CursorEntry(); first >= 0) {
                           const char* name = g_MainTextBank.GetText(22, static_cast<u32>(first));
                           g_pause.progressName = name ? name : "";
                           g_pause.progressState = g_ProgressData.GetEntryState(static_cast<u32>(first));
                         }
                         g_pause.detailEntry = page->detail->entry;
                         if (page->detail->entry >= 0)
                           g_pause.detailPerson = CProgressEntryDetail::PersonRecordOf(
                               static_cast<u32>(page->detail->entry), page->detail->state);
                         g_road.keys.Press(kUiButtonCancel);
                       }));
  steps.push_back(When("the progress entries left", Settled([] { return PauseTop() != nullptr; }), [] {}));
  AppendSteps(&steps, ChooseTopEntry("the persons entry", CPauseTopPage::kEntryPersons));
  steps.push_back(When("the person gauges page",
                       Settled([] { return PausePage<CPersonGaugePage>(kPersonsSlot) != nullptr; }), [] {
                         const CPersonGaugePage* page = PausePage<CPersonGaugePage>(kPersonsSlot);
                         g_pause.personsCaption = page->captionMessage;
                         for (u32 n = 0; n < page->list->count && n < CMenuCharaList::kMaxRows; ++n)
                           g_pause.persons.push_back(page->list->rows[n].personRecord);
                         g_pause.gaugePerson = page->panel->person;
                         g_pause.gaugeTarget = page->panel->TargetValue();
                         g_pause.gaugeShown = page->panel->shownValue;
                         g_road.keys.Press(kUiButtonCancel);
                       }));
  steps.push_back(When("the person gauges left", Settled([] { return PauseTop() != nullptr; }), [] {}));
  return steps;
}

// ---- the save entry ------------------------------------------------------------

// The system page's save entry: the battle's snapshot is stored and the
// save screen opens over the menu on its lowest free slot; decide, yes to
// its question, and the saved message closed bring the system page back.
// What the slot page offered, and the slot's file read back against the
// campaign the battle left.
struct S_SAVE_NOTES {
  u32 slot = ~0u;
  bool usedBefore = true;
  u32 result = ~0u;  // the save screen's pop result
  // The current sequence record's snapshot (a story battle's, game mode 0)
  // and the roster once back on the system page, and the slot's file's.
  i32 snapshot = -1;
  std::vector<u8> suspend, roster;
  std::vector<u8> savedSuspend, savedRoster;
  u32 headerInUse = 0;  // the system data's header of the slot
  bool read = false;
  // A first save with too little free space on the volume: the slot tried,
  // the screen's message and the one the free space left should give.
  u32 noSpaceSlot = ~0u;
  std::string noSpaceText, noSpaceExpected;
  // A second save over the slot: the questions asked over the empty slot
  // and over the used one, the slot's file before and its backup after, and
  // the money the new file holds.
  std::string emptyQuestion, overwriteQuestion;
  u32 overwriteSlot = ~0u;
  bool overwriteSlotUsed = false, backupBefore = true;
  std::vector<u8> fileBefore, backupAfter;
  u32 overwrittenMoney = ~0u;
};
S_SAVE_NOTES g_save;
constexpr u64 kFreeKbWithoutSpace = 1024;

CSaveLoadPage* SaveSlots() {
  CSaveLoadState* state = Current<CSaveLoadState>(kSaveLoad);
  CSaveLoadPage* page = state ? state->GetSlotPage() : nullptr;
  return page && page->IsOpen() && !page->IsBoxBusy() && !state->IsWaitingForList() ? page : nullptr;
}
CMenuMessageBox* SavedMessage() {
  CSaveLoadState* state = Current<CSaveLoadState>(kSaveLoad);
  CSaveLoadPage* page = state ? state->GetSlotPage() : nullptr;
  CMenuMessageBox* box = page ? page->GetMessageBox() : nullptr;
  return box && box->textState == CMenuTextBox::kShown ? box : nullptr;
}
template <class T>
std::vector<u8> SectionBytes(const T& live) {
  std::vector<u8> bytes(sizeof live);
  std::memcpy(bytes.data(), &live, sizeof live);
  return bytes;
}

CMenuPromptBox* SaveQuestion() {
  CSaveLoadState* state = Current<CSaveLoadState>(kSaveLoad);
  CSaveLoadPage* page = state ? state->GetSlotPage() : nullptr;
  return talv::testing::ShownPrompt(page ? page->GetPromptBox() : nullptr);
}
// The bytes of slot `slot`'s save file or of its backup; empty without one.
std::vector<u8> SlotFileBytes(u32 slot, bool backup) {
  std::u16string folder;
  if (!GetSaveFolder(&folder)) return {};
  const S_SAVE_FILE_PATHS paths = GetSaveFilePaths(folder, slot);
  CPlatformSaveFileIo io;
  ISaveFile* file = io.Open(backup ? paths.backup : paths.file, u"rb");
  if (!file) return {};
  std::vector<u8> bytes(kSaveFileSize + 1);
  bytes.resize(file->Read(bytes.data(), bytes.size()));
  (void)io.Close(file);
  return bytes;
}

CMenuMessageBox* SaveScreenMessage() {
  CSaveLoadState* state = Current<CSaveLoadState>(kSaveLoad);
  return state && state->MessageBox().textState == CMenuTextBox::kShown ? &state->MessageBox() : nullptr;
}

// The save entry while the volume has 1 MB free: the save screen's own
// message says how much more is needed, and closed, the screen gives up
// and the system page comes back.
std::vector<S_ROAD_STEP> NoSpaceSaveSteps() {
  std::vector<S_ROAD_STEP> steps = ChooseSystemEntry("the save entry without space", CPauseMenuLayout::kSystemSave);
  steps.push_back(When("the save screen's slots without space", Settled([] { return SaveSlots() != nullptr; }), [] {
    g_save.noSpaceSlot = SaveSlots()->GetCursor();
    plat::test::SetDiskFreeSpace(kFreeKbWithoutSpace * 1024);
    g_road.keys.Press(kUiButtonDecide);
  }));
  AppendSteps(&steps, talv::testing::AnswerPrompt("the save's question without space", []() -> CMenuWindow* {
    CSaveLoadState* state = Current<CSaveLoadState>(kSaveLoad);
    return state ? state->GetSlotPage() : nullptr;
  }, true));
  steps.push_back(When("the no-space message", [] { return SaveScreenMessage() != nullptr; }, [] {
    g_save.noSpaceText = SaveScreenMessage()->GetText();
    char expected[512];
    const i32 needed = static_cast<i32>(kRequiredFreeKb - kFreeKbWithoutSpace);
    FormatValues(expected, sizeof expected, states::SystemText(eSYSTEXT_NO_SPACE), &needed, 1);
    g_save.noSpaceExpected = expected;
    plat::test::ResetDiskFreeSpace();
    g_road.keys.Press(kUiButtonDecide);
  }));
  return steps;
}

// The save entry again, the money raised by one: the screen opens on the
// slot just written, asks whether to write over it, and yes keeps the
// slot's earlier file as its backup.
std::vector<S_ROAD_STEP> OverwriteSteps() {
  std::vector<S_ROAD_STEP> steps = ChooseSystemEntry("the save entry again", CPauseMenuLayout::kSystemSave);
  steps.push_back(When("the save screen's used slot", Settled([] { return SaveSlots() != nullptr; }), [] {
    CSaveLoadPage* page = SaveSlots();
    g_save.overwriteSlot = page->GetCursor();
    g_save.overwriteSlotUsed = page->panels[g_save.overwriteSlot] && page->panels[g_save.overwriteSlot]->IsUsed();
    g_save.fileBefore = SlotFileBytes(g_save.overwriteSlot, false);
    g_save.backupBefore = !SlotFileBytes(g_save.overwriteSlot, true).empty();
    g_RosterData.m_money = kMoney + 1;
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the overwrite question", [] { return SaveQuestion() != nullptr; },
                       [] { g_save.overwriteQuestion = SaveQuestion()->GetText(); }));
  AppendSteps(&steps, talv::testing::AnswerPrompt("the overwrite question", [] { return SaveQuestion(); }, true));
  steps.push_back(Press("the saved message again", [] { return SavedMessage() != nullptr; }, kUiButtonDecide));
  steps.push_back(When("the system page after the overwrite", Settled([] { return PauseSystem() != nullptr; }), [] {
    g_save.backupAfter = SlotFileBytes(g_save.overwriteSlot, true);
    std::vector<u8> transfer;
    S_SAVE_REQUEST request = RoadSaveRequest(eSAVE_REQ_LOAD, &transfer, g_save.overwriteSlot);
    CPendingSaveLoad pending;
    ReadSaveData(request, &pending);
    if (!pending.Has()) return;
    const S_SAVE_SECTION roster = GetSaveSection(eSAVE_SECTION_ROSTER);
    CRosterData saved;
    std::memcpy(static_cast<void*>(&saved), pending.Image() + kSaveBlockFileOffset + roster.offset, sizeof saved);
    g_save.overwrittenMoney = saved.m_money;
  }));
  return steps;
}

std::vector<S_ROAD_STEP> SaveSteps() {
  std::vector<S_ROAD_STEP> steps = NoSpaceSaveSteps();
  AppendSteps(&steps, ChooseSystemEntry("the save entry", CPauseMenuLayout::kSystemSave));
  steps.push_back(When("the save screen's slots", Settled([] { return SaveSlots() != nullptr; }), [] {
    CSaveLoadPage* page = SaveSlots();
    g_save.slot = page->GetCursor();
    g_save.usedBefore = page->panels[g_save.slot] && page->panels[g_save.slot]->IsUsed();
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the save's question shown", [] { return SaveQuestion() != nullptr; },
                       [] { g_save.emptyQuestion = SaveQuestion()->GetText(); }));
  AppendSteps(&steps, talv::testing::AnswerPrompt("the save's question", []() -> CMenuWindow* {
    CSaveLoadState* state = Current<CSaveLoadState>(kSaveLoad);
    return state ? state->GetSlotPage() : nullptr;
  }, true));
  steps.push_back(Press("the saved message", [] { return SavedMessage() != nullptr; }, kUiButtonDecide));
  steps.push_back(When("the system page after the save", Settled([] { return PauseSystem() != nullptr; }), [] {
    const CSequenceSnapshot* snapshot = GetCurrentSequenceSnapshot();
    if (!snapshot) return;
    g_save.snapshot = static_cast<i32>(snapshot - g_SequenceSnapshots);
    g_save.suspend = SectionBytes(*snapshot);
    g_save.roster = SectionBytes(g_RosterData);
    if (g_save.slot < kSaveSlotCount) g_save.headerInUse = g_SystemData.headers[g_save.slot].inUse;
    std::vector<u8> transfer;
    S_SAVE_REQUEST request = RoadSaveRequest(eSAVE_REQ_LOAD, &transfer, g_save.slot);
    CPendingSaveLoad pending;
    ReadSaveData(request, &pending);
    if (!pending.Has()) return;
    const u8* block = pending.Image() + kSaveBlockFileOffset;
    const S_SAVE_SECTION suspend = GetSaveSection(eSAVE_SECTION_SNAPSHOT_0 + static_cast<u32>(g_save.snapshot));
    const S_SAVE_SECTION roster = GetSaveSection(eSAVE_SECTION_ROSTER);
    g_save.savedSuspend.assign(block + suspend.offset, block + suspend.offset + suspend.size);
    g_save.savedRoster.assign(block + roster.offset, block + roster.offset + roster.size);
    g_save.read = true;
  }));
  AppendSteps(&steps, OverwriteSteps());
  return steps;
}

// The pause key over the running battle opens the top page beside the money;
// the system entry opens the system page, whose tips and picture gallery
// pages are read and left; cancel walks back to the top page, whose
// preparation entry opens the preparation page and the two pages it lets a
// new campaign take; cancel closes the menu and the battle runs on.
std::vector<S_ROAD_STEP> PauseSteps() {
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("the battle runs", Settled(InBattle), [] {
    g_RosterData.m_money = kMoney;
    SetGameFlag(CPopupPanel::kSeenFlag + kSeenTip);
    g_ProgressData.SetEntryState(talv::fixtures::kFixtureStartedEntry, kEntryUnderWay);
    SetPersonFlag10(talv::fixtures::kFixtureListedPerson, 1);
    AddFriendship(talv::fixtures::kFixtureListedPerson, kFriendship);
    g_pause.framesBeforeKey = BattleFrames();
    g_road.keys.Press(kUiButtonStart);
  }));
  steps.push_back(When("the pause menu's top page", [] { return PauseTop() != nullptr; }, [] {
    const CPauseTopPage* top = PauseTop();
    g_pause.framesAtTop = BattleFrames();
    g_pause.topCaption = top->captionMessage;
    g_pause.topEntries = ShownEntries(top->panel);
    g_pause.moneyShown = top->money ? top->money->displayed : -1;
  }));
  steps.push_back(When("the top page held", Settled([] { return PauseTop() != nullptr; }, kHeldFrames),
                       [] { g_pause.framesHeld = BattleFrames(); }));
  AppendSteps(&steps, ChooseTopEntry("the system entry", CPauseTopPage::kEntrySystem));
  steps.push_back(When("the system page", Settled([] { return PauseSystem() != nullptr; }), [] {
    const CSystemMenuPage* system = PauseSystem();
    g_pause.systemCaption = system->captionMessage;
    g_pause.systemEntries = ShownEntries(system->panel);
    g_pause.systemCursor = GetPanelSelectionId(system->panel);
  }));
  AppendSteps(&steps, TipsSteps());
  AppendSteps(&steps, PictureGallerySteps());
  AppendSteps(&steps, OptionsSteps());
  AppendSteps(&steps, SaveSteps());
  // The quit entry asks first; no keeps the battle and reopens the system page.
  AppendSteps(&steps, ChooseSystemEntry("the quit entry", CPauseMenuLayout::kSystemQuit));
  steps.push_back(When("the quit question", [] { return QuitPrompt() != nullptr; },
                       [] { g_pause.quitText = QuitPrompt()->GetText(); }));
  AppendSteps(&steps, talv::testing::AnswerPrompt("the quit question", [] { return QuitPrompt(); }, false));
  steps.push_back(When("the system page again", Settled([] { return PauseSystem() != nullptr; }), [] {
    g_pause.systemAgain = true;
    g_pause.systemCursorAfterNo = GetPanelSelectionId(PauseSystem()->panel);
    g_road.keys.Press(kUiButtonCancel);
  }));
  steps.push_back(When("the top page again", Settled([] { return PauseTop() != nullptr; }), [] { g_pause.topAgain = true; }));
  AppendSteps(&steps, PrepareSteps());
  steps.push_back(When("the top page after preparing", Settled([] { return PauseTop() != nullptr; }), [] {}));
  AppendSteps(&steps, ProgressAndPersonsSteps());
  steps.push_back(When("the top page once more", Settled([] { return PauseTop() != nullptr; }),
                       [] { g_road.keys.Press(kUiButtonCancel); }));
  steps.push_back(When("back in the battle", InBattle, [] { g_pause.framesBack = BattleFrames(); }));
  steps.push_back(When("the battle ran on", Settled(InBattle, kHeldFrames), [] { g_pause.framesLater = BattleFrames(); }));
  return steps;
}

// ---- the log page ------------------------------------------------------------------

struct S_LOG_NOTES {
  std::vector<std::string> logTexts;  // the log page's rows in order
  std::vector<u32> logKinds;
  u32 logCaption = ~0u;
  bool backInBattle = false;
  // Then the quit question answered yes: the leave flag as the menu
  // closes, and on the title the flag and the state the run got to.
  bool leaveFlagAtYes = false, leaveFlagAtTitle = true, title = false;
  // The cursor walked down to the oldest row: the window follows it, the
  // row in the window's last place and the three before it above.
  u32 lastRow = ~0u;
  i32 firstVisible = -1, lastVisible = -1;
  f32 lastRowDrop = 0.0f;  // the last row below the window's first
};
S_LOG_NOTES g_log;
// Older entries pushed first, so the log holds more than a window of rows.
constexpr const char* kOlderLogTexts[4] = {"The camp was struck.", "Scouts returned.", "The river rose.",
                                            "The bridge held."};

// Back in the battle, the pause key and the system page's quit entry; its
// question answered yes leaves the battle for the title.
std::vector<S_ROAD_STEP> QuitSteps() {
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("the battle runs again", Settled(InBattle), [] { g_road.keys.Press(kUiButtonStart); }));
  AppendSteps(&steps, ChooseTopEntry("the system entry for the quit", CPauseTopPage::kEntrySystem));
  AppendSteps(&steps, ChooseSystemEntry("the quit entry", CPauseMenuLayout::kSystemQuit));
  AppendSteps(&steps, talv::testing::AnswerPrompt("the quit question", [] { return QuitPrompt(); }, true));
  steps.push_back(When("the menu closing", [] { return (g_SequenceState.flags & kSequenceFlagLeave) != 0; },
                       [] { g_log.leaveFlagAtYes = true; }));
  steps.push_back(When("the title", Settled([] { return g_FlowStateManager.GetCurrentId() == kTitleState; }), [] {
    g_log.title = true;
    g_log.leaveFlagAtTitle = (g_SequenceState.flags & kSequenceFlagLeave) != 0;
  }));
  return steps;
}

// Two log entries of the campaign, pushed before the menu opens (the log
// page reads the log as it is made).
constexpr const char* kLogTexts[2] = {"The gate fell.", "The second wave is near."};
constexpr u8 kLogKinds[2] = {1, 2};

constexpr i32 kLogPage = 3;  // the top page's log entry leads here

// The log entry opens the log, newest entry first; cancel walks back to the
// top page and then to the battle.
std::vector<S_ROAD_STEP> PauseLogSteps() {
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("the battle runs", Settled(InBattle), [] {
    for (const char* text : kOlderLogTexts) {
      u8 record[kLogRecordSize] = {};
      record[4] = kLogKinds[0];
      std::memcpy(record + CLogRow::kTextOffset, text, std::strlen(text));
      g_ProgressData.PushLogEntry(record);
    }
    for (u32 i = 0; i < 2; ++i) {
      u8 record[kLogRecordSize] = {};
      record[4] = kLogKinds[i];
      std::memcpy(record + CLogRow::kTextOffset, kLogTexts[i], std::strlen(kLogTexts[i]));
      g_ProgressData.PushLogEntry(record);
    }
    g_road.keys.Press(kUiButtonStart);
  }));
  AppendSteps(&steps, ChooseTopEntry("the log entry", CPauseTopPage::kEntryLog));
  steps.push_back(When("the log page", Settled([] { return OpenPage<CLogPage>(PauseMenu(), kLogPage) != nullptr; }), [] {
    const CLogPage* page = OpenPage<CLogPage>(PauseMenu(), kLogPage);
    g_log.logCaption = page->captionMessage;
    for (u32 i = 0; i < page->rowCount; ++i) {
      char text[kLogRecordSize - CLogRow::kTextOffset + 1];
      page->rows[i]->CopyText(text);
      g_log.logTexts.push_back(text);
      g_log.logKinds.push_back(page->rows[i]->Kind());
    }
  }));
  const auto logPage = [] { return OpenPage<CLogPage>(PauseMenu(), kLogPage); };
  AppendSteps(&steps, PressWhenUntil(
                          "the oldest row", [logPage] { return logPage() != nullptr; },
                          [logPage] { return logPage() && logPage()->cursor->cursor + 1 == logPage()->rowCount; },
                          kUiButtonDown, 12));
  steps.push_back(When("the window at the oldest row", Settled([logPage] { return logPage() != nullptr; }), [logPage] {
    const CLogPage* page = logPage();
    g_log.lastRow = page->cursor->cursor;
    g_log.firstVisible = page->firstVisible;
    g_log.lastVisible = page->lastVisible;
    if (page->firstVisible >= 0)
      g_log.lastRowDrop = page->rows[g_log.lastRow]->position[1] - page->rows[page->firstVisible]->position[1];
    g_road.keys.Press(kUiButtonCancel);
  }));
  steps.push_back(When("the top page again", Settled([] { return PauseTop() != nullptr; }), [] {}));
  return steps;
}

// ---- the battle item sets ------------------------------------------------------------

// The battle item the campaign has found (category-1 item 3, two in stock).
constexpr u32 kSetItem = 3, kSetItemStock = 2;
constexpr u32 kEditedSet = 0, kTakenSet = 1;

struct S_ITEM_SET_NOTES {
  std::vector<i32> prepareAllowed;
  u32 topCaption = ~0u, editCaption = ~0u, slotCaption = ~0u, itemCaption = ~0u, chooseCaption = ~0u;
  std::vector<u32> listed;  // the item list's entries
  u32 placeBefore = ~0u, placeAfter = ~0u;
  u32 rowShownAfter = ~0u;  // the edited row's icon
  u32 takenBefore = ~0u, takenAfter = ~0u;
  bool backOnPrepare = false;
};
S_ITEM_SET_NOTES g_sets;

constexpr i32 kItemSetsSlot = 12;  // the preparation page's item sets entry leads here
CItemSetPage* ItemSets() { return PausePage<CItemSetPage>(kItemSetsSlot); }
std::function<bool()> SetsIn(u32 mode, u32 subState = CItemSetEditor::kChooseSet) {
  return Settled([mode, subState] {
    const CItemSetPage* page = ItemSets();
    return page && page->mode == mode && (mode != CItemSetPage::kModeEdit || page->editor->subState == subState);
  });
}

// From the top page: the preparation page's item sets entry; the edit mode
// puts the found item in the first place of the first set, the choose mode
// takes the second set; cancel walks back to the battle.
std::vector<S_ROAD_STEP> ItemSetSteps() {
  using P = CItemSetPage;
  using E = CItemSetEditor;
  std::vector<S_ROAD_STEP> steps =
      talv::testing::PrepareEntrySteps("the item sets entry", CPrepMenuPage::kEntryItemSets, &g_sets.prepareAllowed);
  auto prepare = [] { return talv::testing::PausePrepare(); };
  steps.push_back(When("the item sets' menu", SetsIn(P::kModeTop), [] {
    g_sets.topCaption = ItemSets()->captionMessage;
    g_sets.placeBefore = item_sets::SetPlace(kEditedSet, 0);
    g_sets.takenBefore = g_RosterData.m_battleItemSet;
    g_road.keys.Press(kUiButtonDown);
  }));
  steps.push_back(Press("the edit entry", Settled([] { return ItemSets() && ItemSets()->panel->cursor == 1; }), kUiButtonDecide));
  steps.push_back(When("the sets to edit", SetsIn(P::kModeEdit), [] {
    g_sets.editCaption = ItemSets()->captionMessage;
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the set's places", SetsIn(P::kModeEdit, E::kChooseSlot), [] {
    g_sets.slotCaption = ItemSets()->captionMessage;
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the found items", SetsIn(P::kModeEdit, E::kChooseItem), [] {
    const CItemSetPage* page = ItemSets();
    g_sets.itemCaption = page->captionMessage;
    g_sets.listed.assign(page->list->entries, page->list->entries + page->list->count);
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the place filled", SetsIn(P::kModeEdit, E::kChooseSlot), [] {
    g_sets.placeAfter = item_sets::SetPlace(kEditedSet, 0);
    g_sets.rowShownAfter = ItemSets()->editor->rows[kEditedSet].ids[0];
    g_road.keys.Press(kUiButtonCancel);
  }));
  steps.push_back(Press("the sets again", SetsIn(P::kModeEdit), kUiButtonCancel));
  steps.push_back(Press("the choose entry", Settled([] { return ItemSets() && ItemSets()->mode == P::kModeTop; }), kUiButtonUp));
  steps.push_back(Press("the choose entry chosen", Settled([] { return ItemSets() && ItemSets()->mode == P::kModeTop && ItemSets()->panel->cursor == 0; }),
                        kUiButtonDecide));
  steps.push_back(When("the sets to take", SetsIn(P::kModeChoose), [] {
    g_sets.chooseCaption = ItemSets()->captionMessage;
    g_road.keys.Press(kUiButtonDown);
  }));
  steps.push_back(Press("the second set taken", Settled([] { return ItemSets() && ItemSets()->editor->rowCursor == static_cast<i32>(kTakenSet); }),
                        kUiButtonDecide));
  steps.push_back(When("the set taken", Settled([] { return ItemSets() && ItemSets()->editor->chosenSet == kTakenSet; }), [] {
    g_sets.takenAfter = g_RosterData.m_battleItemSet;
    g_road.keys.Press(kUiButtonCancel);
  }));
  AppendSteps(&steps, PressWhenUntil("the item sets left", [] { return ItemSets() != nullptr; },
                                     Settled([prepare] { return prepare() != nullptr; }), kUiButtonCancel, 4));
  steps.push_back(When("the preparation page again", Settled([prepare] { return prepare() != nullptr; }), [] {
    g_sets.backOnPrepare = true;
    g_road.keys.Press(kUiButtonCancel);
  }));
  steps.push_back(When("the top page after the sets", Settled([] { return PauseTop() != nullptr; }),
                       [] { g_road.keys.Press(kUiButtonCancel); }));
  steps.push_back(When("back in the battle", Settled(InBattle), [] { g_log.backInBattle = true; }));
  return steps;
}

// ---- the time of day ----------------------------------------------------------------

struct S_CLOCK_NOTES {
  f32 clockBefore = -1.0f, clockAfter = -1.0f;
  f32 hourBefore = -1.0f, hourAfter = -1.0f;  // the hour the battle's views are lit for
  bool dayBefore = false;
  u32 framesOfTheChange = 0;  // frames state 21 was on top
  // The stage's time of day: its night factor (0 day, 1 night) and view 0's
  // local lights, at full night before the change and a second after it.
  f32 stageNightBefore = -1.0f, stageNightAfter = -1.0f;
  u32 viewLightsBefore = ~0u, viewLightsAfter = ~0u;
  u32 framesAfter = 0;
};
S_CLOCK_NOTES g_clock;

CMenuPromptBox* FieldEventPrompt() {
  CFieldEventManager* events = InBattle() ? adapters::FieldEvents() : nullptr;
  return events ? events->GetQueue().GetPromptBox() : nullptr;
}

const CStage* BattleStage() { return g_pBattleMain ? g_pBattleMain->m_stage : nullptr; }
u32 ViewLights() {
  const CBattleView* view = g_pBattleMain ? g_pBattleMain->m_views[0] : nullptr;
  return view ? view->GetLocalLights().GetCount() : ~0u;
}

std::vector<S_ROAD_STEP> TimeOfDaySteps() {
  std::vector<S_ROAD_STEP> steps;
  // The night battle's stage darkens by a frame's step a frame until it is
  // fully at night.
  const auto stageAtNight = [] { return InBattle() && BattleStage() && BattleStage()->m_nightFactor >= 1.0f; };
  steps.push_back(When("the time-of-day field event", Settled(stageAtNight), [] {
    g_clock.stageNightBefore = BattleStage()->m_nightFactor;
    g_clock.viewLightsBefore = ViewLights();
    g_clock.clockBefore = g_BattleGlobals.clock;
    g_clock.dayBefore = !IsNightClockTime(g_BattleGlobals.clock);
    g_clock.hourBefore = adapters::BattleHour();
    CFieldEventManager* events = adapters::FieldEvents();
    ASSERT_NE(events, nullptr) << "the battle has a field event manager";
    FieldEventEntry e;
    e.kind = kTimeOfDayKind;
    ASSERT_TRUE(events->GetQueue().PushEntry(e));
  }));
  AppendSteps(&steps, AnswerPrompt("the time-of-day question", FieldEventPrompt, true));
  steps.push_back(When("the time of day changed", [] {
    if (g_FlowStateManager.GetCurrentId() == kTimeOfDay) ++g_clock.framesOfTheChange;
    return g_clock.framesOfTheChange > 0 && InBattle();
  }, [] {}));
  steps.push_back(When("the battle under the new clock", Settled(InBattle), [] {
    g_clock.clockAfter = g_BattleGlobals.clock;
    g_clock.hourAfter = adapters::BattleHour();
  }));
  steps.push_back(When("the stage lit for the day", [] {
    return InBattle() && (++g_clock.framesAfter >= kHeldFrames * 2 || !BattleStage() || BattleStage()->m_nightFactor <= 0.0f);
  }, [] {
    g_clock.stageNightAfter = BattleStage() ? BattleStage()->m_nightFactor : -1.0f;
    g_clock.viewLightsAfter = ViewLights();
  }));
  return steps;
}

// ---- the road -----------------------------------------------------------------------

void NoteSwitch(u32 id, u32) {
  if (id == kInBattle || !g_run.switches.empty()) g_run.switches.push_back(id);
}

class InBattleRoad : public talv::testing::RoadTest {
 protected:
  S_RUN RunInBattle(std::vector<S_ROAD_STEP> steps) {
    g_run = {};
    std::vector<S_ROAD_STEP> road = talv::testing::NewCampaignSteps(true);
    AppendSteps(&road, std::move(steps));
    return RunRoad(std::move(road), NoteSwitch);
  }
};

// The store the achievements go to: a fake client installed for one road
// (the program creates its achievement manager on it at start-up).
class FakeStoreForRoad {
 public:
  static constexpr u32 kAppId = 480;
  FakeStoreForRoad() : m_store(plat::test::InstallFakeSteam(kAppId)) {}
  ~FakeStoreForRoad() { plat::test::RemoveFakeSteam(); }
  FakeStoreForRoad(const FakeStoreForRoad&) = delete;
  FakeStoreForRoad& operator=(const FakeStoreForRoad&) = delete;
  plat::test::FakeSteam* operator->() const { return m_store; }

 private:
  plat::test::FakeSteam* m_store;
};

TEST_F(InBattleRoad, ThePauseKeyStopsTheBattleUnderTheMenuUntilItsCancelResumesIt) {
  g_pause = {};
  g_options = {};
  g_save = {};
  const FakeStoreForRoad store;
  // Held before: the store says so, and the game never sets it again.
  store->SetAchieved("eACH_PLAY_RENJIRO_CHILD", true);
  // The store's overlay opens once the battle runs: the program keeps its
  // word (and does nothing else with it) by the time the menu is up.
  std::vector<S_ROAD_STEP> steps = PauseSteps();
  bool overlayBefore = true, overlayAtMenu = false;
  steps[0].act = [act = steps[0].act, &store, &overlayBefore] {
    overlayBefore = IsStoreOverlayActive();
    const plat::SteamOverlayActivated opened{1};
    store->QueueCallback(plat::kSteamCallbackOverlayActivated, &opened, sizeof opened, 0);
    act();
  };
  steps[1].act = [act = steps[1].act, &overlayAtMenu] {
    overlayAtMenu = IsStoreOverlayActive();
    act();
  };
  const S_RUN run = RunInBattle(std::move(steps));
  EXPECT_FALSE(overlayBefore);
  EXPECT_TRUE(overlayAtMenu) << "the overlay's callback never reached the program";
  EXPECT_FALSE(IsStoreOverlayActive()) << "the listener outlived the shut-down";
  // Player 1 fights as chara 0 in a chapter that does not lock them: the
  // battle's frames unlock "eACH_PLAY_RENJIRO_YOUNG" (id 1) and nothing
  // else; once stored, the fresh statistics the manager asks for say it is
  // held (the start-up request and at least that one).
  const std::vector<std::string> unlocked = store->SetAchievementLog();
  ASSERT_FALSE(unlocked.empty()) << "the battle unlocked no achievement";
  for (const std::string& name : unlocked) EXPECT_EQ(name, "eACH_PLAY_RENJIRO_YOUNG");
  EXPECT_TRUE(store->IsAchieved("eACH_PLAY_RENJIRO_YOUNG"));
  EXPECT_GE(store->StoreCount(), 1);
  EXPECT_GE(store->StatsRequestCount(), 2);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  ASSERT_TRUE(g_road.Done()) << "the road stopped at \"" << g_road.Waiting() << "\"";
  // The menu is pushed over the battle and popped back to it; the options
  // over the menu, saving as they go; then the save screen over the menu.
  EXPECT_EQ(g_run.switches,
            (std::vector<u32>{kInBattle, kPauseMenu, kSystemMenu, kSaveLoad, kSaveLoad, kSaveLoad, kSaveLoad}));
  // The save again opened on the slot just written, asked another question
  // (whether to write over it), wrote the raised money and kept the earlier
  // file, byte for byte, as the slot's backup (there was none before).
  EXPECT_EQ(g_save.overwriteSlot, g_save.slot);
  EXPECT_TRUE(g_save.overwriteSlotUsed);
  EXPECT_FALSE(g_save.emptyQuestion.empty());
  EXPECT_FALSE(g_save.overwriteQuestion.empty());
  EXPECT_NE(g_save.overwriteQuestion, g_save.emptyQuestion);
  EXPECT_FALSE(g_save.backupBefore);
  ASSERT_EQ(g_save.fileBefore.size(), kSaveFileSize);
  EXPECT_TRUE(g_save.backupAfter == g_save.fileBefore) << "the backup is not the earlier file";
  EXPECT_EQ(g_save.overwrittenMoney, kMoney + 1);
  // The first save found 1 MB free: the screen said how many KB more it
  // needed, wrote nothing (the same slot was still empty for the next) and
  // gave the system page back once the message closed.
  EXPECT_FALSE(g_save.noSpaceExpected.empty());
  EXPECT_EQ(g_save.noSpaceText, g_save.noSpaceExpected);
  EXPECT_NE(g_save.noSpaceText.find(std::to_string(kRequiredFreeKb - kFreeKbWithoutSpace)), std::string::npos)
      << g_save.noSpaceText;
  EXPECT_EQ(g_save.noSpaceSlot, g_save.slot);
  // The save entry: the screen opened on slot 1, the lowest a player saves
  // to, still empty; its file holds the story battle's snapshot (in the
  // current sequence record) and the roster (the money the road set) as
  // they were once the menu came back, and the system data lists the slot
  // in use.
  EXPECT_EQ(g_save.slot, 1u);
  EXPECT_FALSE(g_save.usedBefore);
  ASSERT_GE(g_save.snapshot, 0) << "no current sequence record";
  ASSERT_TRUE(g_save.read) << "no save file in the slot";
  EXPECT_TRUE(g_save.savedSuspend == g_save.suspend) << "the saved battle snapshot differs";
  EXPECT_TRUE(std::any_of(g_save.suspend.begin(), g_save.suspend.end(), [](u8 b) { return b != 0; }))
      << "the battle stored no snapshot";
  EXPECT_TRUE(g_save.savedRoster == g_save.roster) << "the saved roster differs";
  CRosterData savedRoster;
  std::memcpy(static_cast<void*>(&savedRoster), g_save.savedRoster.data(), sizeof savedRoster);
  EXPECT_EQ(savedRoster.m_money, kMoney);
  EXPECT_EQ(g_save.headerInUse, 1u);
  // The top page: its caption, every entry of a new campaign, the money.
  EXPECT_EQ(g_pause.topCaption, CPauseTopPage::kCaption);
  EXPECT_EQ(g_pause.topEntries,
            (std::vector<i32>{CPauseTopPage::kEntryPrepare, CPauseTopPage::kEntryProgress, CPauseTopPage::kEntryLog,
                              CPauseTopPage::kEntryPersons, CPauseTopPage::kEntryDialogs, CPauseTopPage::kEntrySystem}));
  EXPECT_EQ(g_pause.moneyShown, static_cast<i32>(kMoney));
  // The system page opens on the save entry and offers options, save and quit.
  EXPECT_EQ(g_pause.systemCursor, static_cast<i32>(CPauseMenuLayout::kSystemSave));
  for (u32 entry : {CPauseMenuLayout::kSystemOptions, CPauseMenuLayout::kSystemSave, CPauseMenuLayout::kSystemQuit})
    EXPECT_NE(std::find(g_pause.systemEntries.begin(), g_pause.systemEntries.end(), static_cast<i32>(entry)),
              g_pause.systemEntries.end())
        << "system entry " << entry;
  EXPECT_TRUE(g_pause.topAgain);
  // The tips page lists the pop-up table's tips in entry order (their
  // display keys are equal); only the seen one is readable, and its row
  // shows it.
  namespace fx = talv::fixtures;
  EXPECT_EQ(g_pause.tipsCaption, CTipsPage::kCaption);
  EXPECT_EQ(g_pause.tips, (std::vector<u32>{fx::kFixtureFieldTipEntries[0], fx::kFixtureGoalTipEntry,
                                            fx::kFixtureFieldTipEntries[1], fx::kFixtureEveryModeTipEntry}));
  EXPECT_EQ(g_pause.tipsReadable, (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(g_pause.tipShown, static_cast<i32>(kSeenTip));
  // The picture gallery: the catalogue's nine categories, the fixture's
  // category's two pictures in row order, and the full view's caption.
  EXPECT_EQ(g_pause.galleryCaption, CPictureGalleryPage::kCaptionCategory);
  EXPECT_EQ(g_pause.galleryCategories, CLibraryTable::GetCategoryCount(0));
  EXPECT_EQ(g_pause.pictureCaption, CPictureGalleryPage::kCaptionPicture);
  EXPECT_EQ(g_pause.pictures, (std::vector<u32>{fx::kCampPictures[0], fx::kCampPictures[1]}));
  EXPECT_EQ(g_pause.fullCaption, CPictureGalleryPage::kCaptionFull);
  EXPECT_TRUE(g_pause.systemAgain);
  EXPECT_EQ(g_pause.quitText, talv::fixtures::WrittenFixtureText(0, CBattlePauseMenuState::kPromptList,
                                                                 CBattlePauseMenuState::kQuitPrompt));
  EXPECT_EQ(g_pause.systemCursorAfterNo, static_cast<i32>(CPauseMenuLayout::kSystemQuit))
      << "the declined quit reopens the system page on its entry";
  // The sound slider is heard at once: the block follows it down; the
  // discard puts the volume back, the defaults put it to the top.
  ASSERT_GT(g_options.soundBefore, 0u);
  EXPECT_EQ(g_options.volumeStepped, g_options.soundBefore - 1);
  EXPECT_EQ(g_options.volumeDiscarded, g_options.soundBefore);
  EXPECT_EQ(g_options.volumeStepAgain, g_options.soundBefore - 1);
  EXPECT_EQ(g_options.volumeDefault, 15u);
  EXPECT_EQ(g_options.volumeRowDefault, 15u);
  // The controls page's toggled row, discarded, leaves the block as it was
  // and the page opens on the old value again.
  ASSERT_LT(g_options.padPlayer, CGameOptions::kPlayerCount);
  EXPECT_NE(g_options.padRowToggled, g_options.padRowBefore);
  EXPECT_EQ(g_options.padSettingDiscarded, g_options.padSettingBefore);
  EXPECT_EQ(g_options.padRowAgain, g_options.padRowBefore);
  // Its defaults put the swapped pad table back to the default layout.
  CGameOptions padDefaults = g_options.gameBefore;
  padDefaults.ResetButtonRow(g_options.padPlayer);
  const std::vector<u32> defaultRow(std::begin(padDefaults.m_buttons[g_options.padPlayer]),
                                    std::end(padDefaults.m_buttons[g_options.padPlayer]));
  EXPECT_NE(g_options.padTableOff, defaultRow);
  EXPECT_EQ(g_options.padTableDefault, defaultRow);
  // The game page's flipped switch, discarded, puts the whole block back as
  // the page found it, and the page opens on the old value again.
  ASSERT_NE(g_options.gameSwitchBefore, ~0u);
  EXPECT_EQ(g_options.gameSwitchFlipped, 1 - g_options.gameSwitchBefore);
  EXPECT_EQ(std::memcmp(&g_options.gameDiscarded, &g_options.gameBefore, sizeof g_options.gameBefore), 0);
  EXPECT_EQ(g_options.gameSwitchAgain, g_options.gameSwitchBefore);
  // The game page's defaults: the display bytes and byte 163 to their
  // defaults, the rest of the block untouched.
  CGameOptions gameDefaults = g_options.gameBefore;
  ResetGameOptionDefaults(gameDefaults);
  ResetGameOptionByte163(gameDefaults);
  EXPECT_EQ(std::memcmp(&g_options.gameDefault, &gameDefaults, sizeof gameDefaults), 0);
  // The options run in the battle's mode: the lowered volume and the flipped
  // switch are what the pages showed, in the options block and in the save
  // file read back.
  EXPECT_EQ(g_options.mode, CSystemMenuState::kModeSnapshot);
  ASSERT_NE(g_options.volumeShown, ~0u);
  EXPECT_EQ(g_options.volumeShown + (g_options.volumeBefore > 0 ? 1 : -1), g_options.volumeBefore);
  EXPECT_EQ(g_options.switchShown, 1 - g_options.switchBefore);
  EXPECT_EQ(g_options.live.m_volumes[kMusicVolume], g_options.volumeShown);
  const auto switchByte = [](const CGameOptions& options) { return reinterpret_cast<const u8*>(&options)[kSwitchByte]; };
  EXPECT_EQ(switchByte(g_options.live), 1 - g_options.switchShown) << "the block keeps the switch inverted";
  ASSERT_TRUE(g_options.read) << "slot 0's save file reads back";
  EXPECT_EQ(g_options.saved.m_volumes[kMusicVolume], g_options.volumeShown);
  EXPECT_EQ(switchByte(g_options.saved), switchByte(g_options.live));
  // The preparation page shows every entry; a new campaign has no mount,
  // battle items, learned skill or stock, so only the weapons and the chara
  // info may be taken. Both show the one party chara: its one weapon, its
  // status as the only chara.
  EXPECT_EQ(g_pause.prepareCaption, CPrepMenuPage::kCaption);
  EXPECT_EQ(g_pause.prepareEntries, (std::vector<i32>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(g_pause.prepareAllowed,
            (std::vector<i32>{CPrepMenuPage::kEntryWeapon, CPrepMenuPage::kEntryCharaInfo}));
  EXPECT_EQ(g_pause.weaponCaption, CWeaponChangePage::kCaptionList);
  EXPECT_EQ(g_pause.weaponChara, 0u);
  EXPECT_EQ(g_pause.weaponCount, 1u);
  EXPECT_EQ(g_pause.carriedAfter, g_pause.weaponCursor) << "decide carries the weapon under the cursor";
  EXPECT_FALSE(g_pause.changeCounted) << "a pool of one weapon counts no change";
  EXPECT_EQ(g_pause.infoCaption, CCharaInfoPage::kCaptionStatusOne);
  EXPECT_EQ(g_pause.infoCharas, 1u);
  EXPECT_EQ(g_pause.infoView, CCharaInfoPage::kViewStatus);
  EXPECT_EQ(g_pause.infoTabView, CCharaInfoPage::kViewWeapon) << "page forward shows the weapon tab";
  EXPECT_EQ(g_pause.infoTabCaption, CCharaInfoPage::kCaptionPanelOne);
  EXPECT_TRUE(g_pause.prepareAgain);
  // The progress entries page lists the fixture's started entry by its
  // name, under way, and its detail shows the entry's person record.
  EXPECT_EQ(g_pause.progressCaption, CProgressEntryPage::kCaption);
  EXPECT_EQ(g_pause.progressEntries, (std::vector<i32>{static_cast<i32>(fx::kFixtureStartedEntry)}));
  EXPECT_EQ(g_pause.progressName, fx::kFixtureStartedEntryName);
  EXPECT_EQ(g_pause.progressState, kEntryUnderWay);
  EXPECT_EQ(g_pause.detailEntry, static_cast<i32>(fx::kFixtureStartedEntry));
  EXPECT_EQ(g_pause.detailPerson, fx::kFixtureListedPerson);
  // The person gauges page lists the one listed person, whose gauge stands
  // at its relation value.
  EXPECT_EQ(g_pause.personsCaption, CPersonGaugePage::kCaption);
  EXPECT_EQ(g_pause.persons, (std::vector<i32>{static_cast<i32>(fx::kFixtureListedPerson)}));
  EXPECT_EQ(g_pause.gaugePerson, static_cast<i32>(fx::kFixtureListedPerson));
  EXPECT_EQ(g_pause.gaugeTarget, kFriendship);
  EXPECT_EQ(g_pause.gaugeShown, static_cast<f32>(kFriendship));
  // The battle ran up to the key, stood still while the menu was up, and
  // runs again once it closed.
  EXPECT_GT(g_pause.framesBeforeKey, 0u);
  EXPECT_EQ(g_pause.framesHeld, g_pause.framesAtTop) << "the battle ran under the menu";
  EXPECT_LE(g_pause.framesAtTop, g_pause.framesBeforeKey + 1);
  EXPECT_LE(g_pause.framesBack, g_pause.framesAtTop + 1);
  EXPECT_GE(g_pause.framesLater, g_pause.framesBack + kHeldFrames - 1) << "the battle did not resume";
}

// The pause menu's log page, its item sets, then its quit taken: the battle
// leaves for the title.
TEST_F(InBattleRoad, ThePauseMenusLogPageShowsTheCampaignsLogNewestFirstAndItsItemSetsTakeTheFoundItem) {
  g_log = {};
  g_sets = {};
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("a battle item found", Settled(InBattle), [] {
    SetGameFlag(eFLAG_CATEGORY1 + kSetItem);
    g_RosterData.m_category1Stock[kSetItem] = kSetItemStock;
    SetGameFlag(CPopupPanel::kSeenFlag + CItemSetPage::kTutorialPopup);
  }));
  AppendSteps(&steps, PauseLogSteps());
  AppendSteps(&steps, ItemSetSteps());
  AppendSteps(&steps, QuitSteps());
  const S_RUN run = RunInBattle(std::move(steps));
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  ASSERT_TRUE(g_road.Done()) << "the road stopped at \"" << g_road.Waiting() << "\"";
  // The log page and the item sets in one menu, the quit in a second: its
  // yes pops the menu with 1, the battle leaves, and the battle frame takes
  // the leave flag to the title, clearing it.
  EXPECT_EQ(g_run.switches, (std::vector<u32>{kInBattle, kPauseMenu, kPauseMenu, kTitleState}));
  EXPECT_TRUE(g_log.leaveFlagAtYes);
  EXPECT_TRUE(g_log.title);
  EXPECT_FALSE(g_log.leaveFlagAtTitle);
  EXPECT_EQ(g_log.logCaption, CLogPage::kCaption);
  ASSERT_GE(g_log.logTexts.size(), 2u);
  EXPECT_EQ(g_log.logTexts[0], kLogTexts[1]);
  EXPECT_EQ(g_log.logTexts[1], kLogTexts[0]);
  EXPECT_EQ(g_log.logKinds[0], kLogKinds[1]);
  EXPECT_EQ(g_log.logKinds[1], kLogKinds[0]);
  // The older entries follow, newest first; walking down to the oldest
  // moves the window so that it ends on the cursor's row.
  ASSERT_GE(g_log.logTexts.size(), 6u);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(g_log.logTexts[2 + i], kOlderLogTexts[3 - i]);
  EXPECT_EQ(g_log.lastRow + 1, g_log.logTexts.size());
  EXPECT_EQ(g_log.lastVisible, static_cast<i32>(g_log.lastRow));
  EXPECT_EQ(g_log.firstVisible, static_cast<i32>(g_log.lastRow) - static_cast<i32>(CLogPage::kPageRows - 1));
  EXPECT_EQ(g_log.lastRowDrop, CLogPage::kRowStep * (CLogPage::kPageRows - 1));
  EXPECT_TRUE(g_log.backInBattle);
  // The found battle item opens the preparation page's item sets entry.
  // The page opens on its menu under the preparation caption; the edit
  // mode's set, place and item steps each caption it, the list holds the
  // found item, and deciding puts it in the first set's first place and
  // its row. The choose mode takes the second set for the next battle.
  EXPECT_EQ(g_sets.prepareAllowed, (std::vector<i32>{CPrepMenuPage::kEntryWeapon, CPrepMenuPage::kEntryItemSets,
                                                     CPrepMenuPage::kEntryCharaInfo}));
  EXPECT_EQ(g_sets.topCaption, CPauseMenuLayout::EntryCaption(kItemSetsSlot));
  EXPECT_EQ(g_sets.editCaption, CItemSetPage::kCaptionEdit);
  EXPECT_EQ(g_sets.slotCaption, CItemSetPage::kCaptionSlot);
  EXPECT_EQ(g_sets.itemCaption, CItemSetPage::kCaptionItem);
  EXPECT_EQ(g_sets.chooseCaption, CItemSetPage::kCaptionChoose);
  EXPECT_EQ(g_sets.listed, (std::vector<u32>{kSetItem}));
  EXPECT_EQ(g_sets.placeBefore, item_sets::kEmpty);
  EXPECT_EQ(g_sets.placeAfter, kSetItem);
  EXPECT_EQ(g_sets.rowShownAfter, kSetItem);
  EXPECT_EQ(g_sets.takenBefore, 0u);
  EXPECT_EQ(g_sets.takenAfter, kTakenSet);
  EXPECT_TRUE(g_sets.backOnPrepare);
}

TEST_F(InBattleRoad, TheTimeOfDayEventTurnsTheNightBattleClockToDay) {
  g_clock = {};
  const S_RUN run = RunInBattle(TimeOfDaySteps());
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  ASSERT_TRUE(g_road.Done()) << "the road stopped at \"" << g_road.Waiting() << "\"";
  EXPECT_EQ(g_run.switches, (std::vector<u32>{kInBattle, kTimeOfDay}));
  EXPECT_GE(g_clock.framesOfTheChange, 1u);
  // The story battle starts at midnight: the change takes it to time code 7,
  // day, and the battle's views are lit for that hour.
  ASSERT_FALSE(g_clock.dayBefore) << "the clock stood at " << g_clock.clockBefore;
  EXPECT_NEAR(g_clock.clockAfter, 50400.0f, 60.0f);
  EXPECT_FALSE(IsNightClockTime(g_clock.clockAfter));
  EXPECT_NE(g_clock.hourBefore, g_clock.hourAfter);
  EXPECT_NEAR(g_clock.hourAfter, 50400.0f / 3600.0f - 2.0f, 0.1f);
  // The stage follows the battle clock: fully dark at midnight, with the
  // stage's night lights (list B) beside its day list in view 0, and back
  // to day within a second of the change.
  EXPECT_EQ(g_clock.stageNightBefore, 1.0f);
  EXPECT_EQ(g_clock.viewLightsBefore, talv::fixtures::kFixtureStageLightsA + talv::fixtures::kFixtureStageLightsB);
  EXPECT_EQ(g_clock.stageNightAfter, 0.0f) << "frames after the change: " << g_clock.framesAfter;
  EXPECT_EQ(g_clock.viewLightsAfter, talv::fixtures::kFixtureStageLightsA);
}

}  // namespace
}  // namespace in_battle_road_test
