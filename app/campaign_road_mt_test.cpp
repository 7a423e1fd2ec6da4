// The campaign's saves on the program's own start-up, main loop and
// shut-down over the boot folder, driven by player 1's keyboard: a new
// campaign from the title, through its set-up (a changed battle setting,
// two keys of its key assignment page rebound, one over a key another row
// held, after its defaults), its bonus notices (all four one-time bonuses
// asked for: each granted with its text) and content check (an add-on
// weapon whose content is not installed taken out), saves automatically
// before its story battle; a second start of the program
// continues it from the title's load screen (a damaged slot tried first
// leads back to the title), and the loaded campaign is the
// saved one, its rebound keys with it. A controller of a product the game
// has no driver of reads its hat as the d-pad. Headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/session/flow_state_manager.h"
#include "game/session/states/campaign_states.h"
#include "game/session/states/content_check_state.h"
#include "game/session/states/save_load_state.h"
#include "app/testing/game_start_run.h"
#include "app/testing/road_script.h"
#include "tools/fixtures/battle_outcome_data.h"
#include "tools/fixtures/camp_data.h"
#include "game/battle/state/battle_state.h"
#include "game/data/campaign_grants.h"
#include "game/data/game_data_table.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/save_file_format.h"
#include "game/data/save_files.h"
#include "game/data/game_options.h"
#include "game/data/texts.h"
#include "game/menu/options/control_options_page.h"
#include "game/menu/options/key_assign_page.h"
#include "game/menu/save/save_load_page.h"
#include "game/menu/title/settings_setup_root.h"
#include "game/menu/title/title_screen.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/ui/ui_services.h"

namespace campaign_road_test {
namespace {

using talv::testing::AnswerPrompt;
using talv::testing::AppendSteps;
using talv::testing::Current;
using talv::testing::g_newGame;
using talv::testing::g_road;
using talv::testing::Press;
using talv::testing::PressWhenUntil;
using talv::testing::S_ROAD_STEP;
using talv::testing::S_RUN;
using talv::testing::Settled;
using talv::testing::When;

constexpr u32 kTitle = 6, kLoadCampaign = 8, kContentCheck = 9, kBonusNotice = 10, kSaveLoad = 71;
constexpr u32 kPreBattle = 14, kSceneSequence = 33, kStoryDispatch = 54;

// The campaign's saved sections as bytes (the game flags without the play
// time, which counts on while a save is written).
struct S_CAMPAIGN {
  std::vector<u8> progress, roster, flags;
  u32 playTime = 0;
};
constexpr u32 kSaveTicks = 60 * CGameFlags::kTicksPerSecond;  // far more than those frames
template <class T>
std::vector<u8> BytesOf(const T& value) {
  std::vector<u8> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}
S_CAMPAIGN Campaign() {
  return {BytesOf(g_ProgressData), BytesOf(g_RosterData), BytesOf(g_GameFlags.m_bits), g_GameFlags.m_playTime};
}

struct S_LOAD_NOTES {
  std::vector<u32> switches;
  S_CAMPAIGN saved;   // as the pre-battle save left it
  S_CAMPAIGN loaded;  // as the load left it
  bool savedTaken = false, loadedTaken = false;
  u32 settingAtFirstSave = ~0u;  // the battle setting the new campaign's first save kept
  u32 usedSlotsAtLoad = 0;  // the load screen's used slots
  u32 loadedSlot = ~0u;
  // A slot whose file reads back whole but whose save block is refused,
  // tried first: listed as used, its load answered yes, the campaign as the
  // title left it (not the saved one) once the title is back.
  u32 damagedSlot = ~0u;
  bool damagedListed = false, damagedLeftCampaign = false;
  u32 loadResult = ~0u;
  // The load run's battle main object carries the report of an abandoned
  // battle load: the content check's notice, and the bit after it.
  bool discardReport = false;
  std::string contentNotice, discardNotice;
  bool reportBitLeft = true;
};
S_LOAD_NOTES g_load;

// The key assignment page's two rows the road rebinds: actions 12 and 13
// (the right stick's left and right on player 1's keys, F and H), which no
// menu reads. Row 13 takes Z, which no row holds, and the defaults button
// (its question answered yes) puts H back. Row 12 then takes H, which row
// 13 holds: the page asks, and yes swaps the two; row 13 takes Z again.
constexpr u32 kReboundRows[2] = {12, 13};
constexpr u8 kDefaultKeys[2] = {plat::DIK_F, plat::DIK_H};
constexpr u8 kReboundKeys[2] = {plat::DIK_H, plat::DIK_Z};
constexpr u32 kControlsConfirmRow = CControlOptionsPage::kKeyRow + 2;  // past the defaults button
constexpr u32 kKeyDefaultsButton = 0x400;  // select

struct S_KEY_NOTES {
  std::array<u32, 2> slotsBefore{}, slotsFree{}, slotsDefaults{}, slotsSwapped{}, slotsBound{};  // the rows' key slots
  std::string question;  // the conflict's question
  std::array<u32, 2> stored{}, mapped{};  // the options block's key codes and the input mapper's, the page left
  u32 controlsRowAfter = ~0u;  // the controls page's cursor as the key page gave it back
  std::array<u32, 2> loaded{}, loadedMapped{};  // the options block's and the input mapper's, after the load
};
S_KEY_NOTES g_keys;

// The new campaign asks for all four one-time bonuses (the progress byte a
// save carries; the new campaign's own reset leaves it clear): the bonus
// notices grant them one after another, each text closed with decide.
constexpr u8 kAllBonuses = 2 | 4 | 8 | 16;
struct S_ROSTER_SUMS {
  u32 money = 0, points = 0, total = 0, material3 = 0, material4 = 0;
};
S_ROSTER_SUMS RosterSums() {
  return {g_RosterData.m_money, g_RosterData.m_points, g_RosterData.m_secondCounter, g_RosterData.m_materialStock[3],
          g_RosterData.m_materialStock[4]};
}
struct S_BONUS_NOTES {
  bool ask = false;
  std::vector<u32> kinds;
  std::vector<std::string> texts;
  S_ROSTER_SUMS before, after, atLoad;
  u8 shownBefore = 0xFF, shownAfter = 0, shownAtLoad = 0;
  std::string materialNames[2];  // the item table's names of the two bonus materials
};
S_BONUS_NOTES g_bonus;

// A controller of a product the game has no driver of is plugged in beside
// the keyboard: its hat, pushed right while the first bonus notice shows,
// reads as the d-pad.
constexpr u16 kOtherPadVendor = 0x1234, kOtherPadProduct = 0x5678;
struct S_OTHER_PAD_NOTES {
  int id = 0;
  u32 product = 0, held = ~0u, heldAfter = ~0u;  // of the player the game gave the controller
};
S_OTHER_PAD_NOTES g_otherPad;
PadInput* OtherPad() {
  for (PadInput& pad : g_PadInput)
    if (pad.device && pad.device->GetProductWord() == (u32{kOtherPadProduct} << 16 | kOtherPadVendor)) return &pad;
  return nullptr;
}
void PushOtherPadHat(bool right) {
  plat::JoystickReading reading = plat::CenteredReading();
  if (right) reading.hats[0] = 9000;
  plat::test::SetVirtualJoystickReading(g_otherPad.id, reading);
}

// The new campaign's roster also holds an add-on weapon whose extra content
// is not installed (player 1's owner list, its first free slot): the
// content check takes it out, says so, and the first save keeps it out.
// It also holds an extra equip item in a chara's item slot and a skill
// record of an extra kind that chara has selected, neither installed: the
// check empties the slot and takes the record out, each with its notice.
struct S_CONTENT_NOTES {
  u32 weaponsBefore = ~0u;  // owner 0's weapons before the add-on one was put in
  u32 weaponsAfter = ~0u, addOnAfter = ~0u;  // its weapons and add-on weapons once the check ran
  std::string notice, expected;
  u32 chara = ~0u;  // the chara given the extra item and skill
  u32 skillRecord = ~0u;  // the extra skill's record
  u32 skillRecordsBefore = 0, skillRecordsAfter = ~0u;  // records of the extra kind
  u32 usedRecordsBefore = 0, usedRecordsAfter = 0;  // records of any kind
  bool skillFlagBefore = false, skillFlagAfter = true;  // its kind's added flag
  u32 itemSlotAfter = 0, selectedAfter = 0;  // the chara's item slot 0 and selected skill once the check ran
  std::vector<std::string> notices;  // in the order shown
};
S_CONTENT_NOTES g_content;
constexpr u32 kAddOnOwner = 0;
u32 CountWeapons(u32 weaponId = kWeaponEmpty) {
  u32 n = 0;
  for (const CEquipItem& weapon : g_RosterData.m_weapons[kAddOnOwner])
    n += !weapon.IsEmpty() && (weaponId == kWeaponEmpty || weapon.weaponId == weaponId) ? 1 : 0;
  return n;
}
void GiveAddOnWeapon() {
  g_content.weaponsBefore = CountWeapons();
  for (CEquipItem& weapon : g_RosterData.m_weapons[kAddOnOwner]) {
    if (!weapon.IsEmpty()) continue;
    weapon = MakeEmptyWeapon();
    weapon.weaponId = static_cast<u16>(talv::fixtures::kFixtureAddOnWeapon);
    return;
  }
}
u32 CountSlotRecords(u32 kind) {
  u32 n = 0;
  for (const S_SLOT_RECORD& record : g_RosterData.m_slots)
    n += kind == ~0u ? record.kind < kSlotKindCount : record.kind == kind;
  return n;
}
void GiveAddOnItemAndSkill() {
  using talv::fixtures::kFixtureAddOnItem;
  using talv::fixtures::kFixtureAddOnSlotKind;
  g_content.usedRecordsBefore = CountSlotRecords(~0u);
  for (u32 c = 0; c < kRosterCharaCount && g_content.chara == ~0u; ++c)
    if (g_RosterData.m_growth[c].GetLevelTier() >= 1) g_content.chara = c;
  if (g_content.chara == ~0u || !g_RosterData.AddSlotRecord(kFixtureAddOnSlotKind)) return;
  for (u32 n = 0; n < kSlotRecordCount && g_content.skillRecord == ~0u; ++n)
    if (g_RosterData.m_slots[n].kind == kFixtureAddOnSlotKind) g_content.skillRecord = n;
  CCharaGrowth& growth = g_RosterData.m_growth[g_content.chara];
  growth.m_equipSlots[0] = static_cast<u8>(kFixtureAddOnItem);
  growth.m_selectedSlot = static_cast<u8>(g_content.skillRecord);
  g_content.skillRecordsBefore = CountSlotRecords(kFixtureAddOnSlotKind);
  g_content.skillFlagBefore = IsGameFlagSet(eFLAG_SLOT_KIND + kFixtureAddOnSlotKind);
}
void NoteContentChecked() {
  if (g_content.chara == ~0u) return;
  const CCharaGrowth& growth = g_RosterData.m_growth[g_content.chara];
  g_content.itemSlotAfter = growth.m_equipSlots[0];
  g_content.selectedAfter = growth.m_selectedSlot;
  g_content.skillRecordsAfter = CountSlotRecords(talv::fixtures::kFixtureAddOnSlotKind);
  g_content.usedRecordsAfter = CountSlotRecords(~0u);
  g_content.skillFlagAfter = IsGameFlagSet(eFLAG_SLOT_KIND + talv::fixtures::kFixtureAddOnSlotKind);
}
CMenuMessageBox* ContentNotice() {
  const CContentCheckState* state = Current<CContentCheckState>(kContentCheck);
  CMenuMessageBox* box = state ? state->MessageBox() : nullptr;
  return box && box->textState == CMenuTextBox::kShown ? box : nullptr;
}

CBonusNoticeState* BonusState() { return Current<CBonusNoticeState>(kBonusNotice); }
const char* ShownBonusText() {
  CBonusNoticeState* state = BonusState();
  CMenuMessageBox* box = state ? state->MessageBox() : nullptr;
  return box && box->textState == CMenuTextBox::kShown ? box->GetText() : nullptr;
}
std::vector<S_ROAD_STEP> BonusSteps() {
  std::vector<S_ROAD_STEP> steps;
  for (u32 n = 0; n < 4; ++n) {
    steps.push_back(When("bonus notice " + std::to_string(n), [n] {
      const char* text = ShownBonusText();
      return text && g_bonus.texts.size() == n && (n == 0 || g_bonus.texts.back() != text);
    }, [n] {
      g_bonus.kinds.push_back(BonusState()->GetKind(n));
      g_bonus.texts.emplace_back(ShownBonusText());
      if (n == 0 && g_otherPad.id) {
        PushOtherPadHat(true);
        return;
      }
      g_road.keys.Press(kUiButtonDecide);
    }));
    if (n != 0) continue;
    steps.push_back(When("the other controller's hat", Settled([] { return ShownBonusText() != nullptr; }, 2), [] {
      if (PadInput* pad = OtherPad()) {
        g_otherPad.product = pad->device->GetProductWord();
        g_otherPad.held = pad->held;
      }
      PushOtherPadHat(false);
    }));
    steps.push_back(When("the other controller's hat let go",
                         Settled([] { return ShownBonusText() != nullptr; }, 2), [] {
                           if (PadInput* pad = OtherPad()) g_otherPad.heldAfter = pad->held;
                           g_road.keys.Press(kUiButtonDecide);
                         }));
  }
  return steps;
}

CSettingsSetupRoot* SetupRoot() {
  CNewCampaignState* state = Current<CNewCampaignState>(7);
  return state ? state->GetPage() : nullptr;
}
// The key page's panel asks its own questions, over the page.
CMenuPromptBox* KeyPrompt() {
  CSettingsSetupRoot* root = SetupRoot();
  auto* page = root && root->currentPage == CSettingsSetupRoot::kPageD
                   ? dynamic_cast<CKeyAssignPage*>(root->pages[CSettingsSetupRoot::kPageD])
                   : nullptr;
  return page ? page->panel->GetPromptBox() : nullptr;
}
CKeyAssignPage* KeyPage() { return talv::testing::OpenPage<CKeyAssignPage>(SetupRoot(), CSettingsSetupRoot::kPageD); }
CKeyAssignList* KeyRows(u32 state) {
  CKeyAssignPage* page = KeyPage();
  return page && !page->PanelBusy() && page->panel->state == state ? page->panel->list : nullptr;
}
CKeyAssignList* Browsing() { return KeyRows(CKeyAssignPanel::kBrowsing); }
std::array<u32, 2> ReboundSlots() { return {Browsing()->key[kReboundRows[0]], Browsing()->key[kReboundRows[1]]}; }
template <class Field>
std::array<u32, 2> ReboundCodes(const Field& codes) {
  return {static_cast<u32>(codes[kReboundRows[0]]), static_cast<u32>(codes[kReboundRows[1]])};
}
COptionsSettingsPage* Controls() { return talv::testing::SetupPage(CSettingsSetupRoot::kPageB); }

// A key row chosen and the key pressed while the page waits for one.
std::vector<S_ROAD_STEP> RebindSteps(const std::string& name, u32 row, u8 code) {
  std::vector<S_ROAD_STEP> steps;
  const auto there = [row] { return Browsing() && Browsing()->cursor == row; };
  std::function<bool()> settled = Settled([] { return Browsing() != nullptr; });
  for (u32 n = 0; n < CKeyAssignList::kRows; ++n)
    steps.push_back(When(name + ": the row", [there, settled] { return there() || settled(); }, [there, row] {
      if (!there()) g_road.keys.Press(Browsing()->cursor < row ? kUiButtonDown : kUiButtonUp);
    }));
  steps.push_back(When(name + ": the row (reached)", there, [] {}));
  steps.push_back(Press(name + ": chosen", Settled([] { return Browsing() != nullptr; }), kUiButtonDecide));
  steps.push_back(When(name + ": the key", Settled([] { return KeyRows(CKeyAssignPanel::kWaitingForKey) != nullptr; }),
                       [code] { g_road.keys.PressKey(code); }));
  return steps;
}

// The controls page's key row opens the key assignment page; its
// rebindings and defaults, cancel stores the keys, and the controls page is
// confirmed.
std::vector<S_ROAD_STEP> KeyAssignSteps() {
  std::vector<S_ROAD_STEP> steps = PressWhenUntil(
      "the controls page's key row", [] { return Controls() != nullptr; },
      [] { return Controls() && Controls()->GetCursorRow() == CControlOptionsPage::kKeyRow; }, kUiButtonDown, 8);
  steps.push_back(Press("the key row chosen", Settled([] { return Controls() != nullptr; }), kUiButtonDecide));
  steps.push_back(When("the key assignment page", Settled([] { return Browsing() != nullptr; }),
                       [] { g_keys.slotsBefore = ReboundSlots(); }));
  AppendSteps(&steps, RebindSteps("the free key", kReboundRows[1], kReboundKeys[1]));
  steps.push_back(When("the free key bound", Settled([] { return Browsing() != nullptr; }), [] {
    g_keys.slotsFree = ReboundSlots();
    g_road.keys.Press(kKeyDefaultsButton);
  }));
  AppendSteps(&steps, AnswerPrompt("the defaults' question", [] { return KeyPrompt(); }, true));
  steps.push_back(When("the defaults", Settled([] { return Browsing() != nullptr; }),
                       [] { g_keys.slotsDefaults = ReboundSlots(); }));
  AppendSteps(&steps, RebindSteps("the held key", kReboundRows[0], kReboundKeys[0]));
  steps.push_back(When("the conflict's question", [] { return talv::testing::ShownPrompt(KeyPrompt()) != nullptr; },
                       [] { g_keys.question = KeyPrompt()->GetText(); }));
  AppendSteps(&steps, AnswerPrompt("the conflict's question", [] { return KeyPrompt(); }, true));
  steps.push_back(When("the keys swapped", Settled([] { return Browsing() != nullptr; }),
                       [] { g_keys.slotsSwapped = ReboundSlots(); }));
  AppendSteps(&steps, RebindSteps("the free key again", kReboundRows[1], kReboundKeys[1]));
  steps.push_back(When("the free key bound again", Settled([] { return Browsing() != nullptr; }), [] {
    g_keys.slotsBound = ReboundSlots();
    g_road.keys.Press(kUiButtonCancel);
  }));
  steps.push_back(When("the controls page again", Settled([] { return Controls() != nullptr; }), [] {
    g_keys.stored = ReboundCodes(g_GameOptions.m_keys);
    const u32* table = g_pInputMapper ? g_pInputMapper->GetKeyTable(1) : nullptr;
    if (table) g_keys.mapped = ReboundCodes(table);
    g_keys.controlsRowAfter = Controls()->GetCursorRow();
  }));
  AppendSteps(&steps, PressWhenUntil("the controls page's confirm button", [] { return Controls() != nullptr; },
                                     [] { return Controls() && Controls()->GetCursorRow() == kControlsConfirmRow; },
                                     kUiButtonDown, 4));
  steps.push_back(Press("the controls page confirmed", Settled([] { return Controls() != nullptr; }), kUiButtonDecide));
  AppendSteps(&steps, BonusSteps());
  steps.push_back(When("the content check's notice", [] { return ContentNotice() != nullptr; }, [] {
    g_content.notice = ContentNotice()->GetText();
    g_content.expected = GetCampaignText(eCAMPAIGN_TEXT_CHANGE + std::countr_zero(u32{eCONTENT_WEAPONS_REMOVED}));
    g_content.weaponsAfter = CountWeapons();
    g_content.addOnAfter = CountWeapons(talv::fixtures::kFixtureAddOnWeapon);
    NoteContentChecked();
    g_content.notices.push_back(g_content.notice);
    g_road.keys.Press(kUiButtonDecide);
  }));
  // The skill's and the item's notices follow.
  for (u32 n = 0; n < 2; ++n) {
    steps.push_back(When("the content check's next notice", [] {
      return ContentNotice() && ContentNotice()->GetText() != g_content.notices.back();
    }, [] {
      g_content.notices.emplace_back(ContentNotice()->GetText());
      g_road.keys.Press(kUiButtonDecide);
    }));
  }
  return steps;
}

CSaveLoadPage* SlotPage() {
  CSaveLoadState* state = Current<CSaveLoadState>(kSaveLoad);
  CSaveLoadPage* page = state ? state->GetSlotPage() : nullptr;
  return page && page->IsOpen() && !page->IsBoxBusy() && !state->IsWaitingForList() ? page : nullptr;
}

// Slot `to`'s file made from slot `from`'s: its save block's version word
// changed and the file encoded again, so that it reads back whole (its
// header lists the slot) and its block is refused.
bool WriteDamagedSlot(u32 from, u32 to) {
  std::u16string folder;
  if (!GetSaveFolder(&folder)) return false;
  CPlatformSaveFileIo io;
  std::vector<u8> image(kSaveFileSize);
  ISaveFile* in = io.Open(GetSaveFilePaths(folder, from).file, u"rb");
  if (!in) return false;
  const bool read = in->Read(image.data(), image.size()) == image.size();
  (void)io.Close(in);
  if (!read || !DecodeSaveData(image.data(), image.size())) return false;
  image[kSaveBlockFileOffset] ^= 0xFF;
  if (EncodeSaveData(image.data(), image.size(), 1) == 0) return false;
  ISaveFile* out = io.Open(GetSaveFilePaths(folder, to).file, u"wb");
  if (!out) return false;
  const bool written = out->Write(image.data(), image.size()) == image.size() && out->Commit();
  return io.Close(out) && written;
}

// The load screen's slot `slot` chosen and its question answered yes.
std::vector<S_ROAD_STEP> LoadSlotSteps(const std::string& name, const u32* slot) {
  std::vector<S_ROAD_STEP> steps = talv::testing::PressWhenUntil(
      name, [] { return SlotPage() != nullptr; }, [slot] { return SlotPage() && SlotPage()->GetCursor() == *slot; },
      kUiButtonDown, 4);
  steps.push_back(
      talv::testing::Press(name + " chosen", Settled([] { return SlotPage() != nullptr; }), kUiButtonDecide));
  AppendSteps(&steps, AnswerPrompt(name + "'s question", []() -> CMenuWindow* {
    CSaveLoadState* state = Current<CSaveLoadState>(kSaveLoad);
    return state ? state->GetSlotPage() : nullptr;
  }, true));
  return steps;
}

// The title's continue entry and the load screen's damaged slot, which
// leads back to the title; then continue again, the used slot chosen and
// its question answered yes; the campaign goes on to the story.
std::vector<S_ROAD_STEP> LoadSteps(bool discardReport) {
  std::vector<S_ROAD_STEP> steps = talv::testing::TitleEntrySteps(CTitleMenuPage::kContinue);
  steps.push_back(When("the load screen's slots", Settled([] { return SlotPage() != nullptr; }), [] {
    CSaveLoadPage* page = SlotPage();
    for (u32 slot = 0; slot < CSaveLoadPage::kSlots; ++slot) {
      if (!page->panels[slot] || !page->panels[slot]->IsUsed()) continue;
      ++g_load.usedSlotsAtLoad;
      if (slot == g_load.damagedSlot) g_load.damagedListed = true;
      else if (g_load.loadedSlot == ~0u) g_load.loadedSlot = slot;
    }
  }));
  AppendSteps(&steps, LoadSlotSteps("the damaged slot", &g_load.damagedSlot));
  steps.push_back(When("the title after the damaged slot",
                       Settled([] { return talv::testing::TitleScreen() != nullptr; }),
                       [] { g_load.damagedLeftCampaign = Campaign().roster != g_load.saved.roster; }));
  AppendSteps(&steps, talv::testing::TitleEntrySteps(CTitleMenuPage::kContinue));
  AppendSteps(&steps, LoadSlotSteps("the used slot", &g_load.loadedSlot));
  if (discardReport) {
    steps.push_back(When("the content check's notice", [] {
      const CContentCheckState* state = Current<CContentCheckState>(kContentCheck);
      return state && state->MessageBox() && state->MessageBox()->textState == CMenuTextBox::kShown;
    }, [] {
      g_load.contentNotice = Current<CContentCheckState>(kContentCheck)->MessageBox()->GetText();
      g_load.discardNotice =
          GetCampaignText(eCAMPAIGN_TEXT_CHANGE + std::countr_zero(u32{eCONTENT_SUSPEND_DISCARDED}));
      g_load.reportBitLeft = g_pBattleMain && (g_pBattleMain->m_loadErrors & CBattleMain::kLoadErrorEventData);
      g_road.keys.Press(kUiButtonDecide);
    }));
  }
  steps.push_back(When("the story after the load", [] { return g_load.loadedTaken; }, [] {}));
  return steps;
}

void NoteSwitch(u32 id, u32) {
  // The pre-battle save has popped when the pre-battle state goes on to its
  // scenes; the load has ended when the story's dispatch follows it.
  const size_t n = g_load.switches.size();
  if (id == kBonusNotice && g_bonus.ask) {
    g_ProgressData.m_bonusFlags = kAllBonuses;
    g_bonus.before = RosterSums();
    g_bonus.shownBefore = GetBonusShownFlags();
    for (u32 k = 0; k < 2; ++k) {
      const char* name = g_ItemTable.GetName(talv::fixtures::kFixtureBonusWords[k == 0 ? 1 : 6]);
      g_bonus.materialNames[k] = name ? name : "";
    }
  }
  if (id == kContentCheck && n >= 1 && g_load.switches[n - 1] == kBonusNotice) {
    g_bonus.after = RosterSums();
    g_bonus.shownAfter = GetBonusShownFlags();
    if (g_bonus.ask) {
      GiveAddOnWeapon();
      GiveAddOnItemAndSkill();
    }
  }
  // The save screen comes before the content check: an earlier battle load
  // was abandoned, and the content check is to report it.
  if (id == kSaveLoad && g_load.discardReport && g_pBattleMain)
    g_pBattleMain->m_loadErrors |= CBattleMain::kLoadErrorEventData;
  if (id == kSceneSequence && !g_load.savedTaken && n >= 2 && g_load.switches[n - 1] == kSaveLoad &&
      g_load.switches[n - 2] == kPreBattle) {
    g_load.saved = Campaign();
    g_load.savedTaken = true;
  }
  if (id == kStoryDispatch && n >= 2 && g_load.switches[n - 1] == kSaveLoad && g_load.switches[n - 2] == kContentCheck)
    g_load.settingAtFirstSave = g_ProgressData.m_settingByte;
  if (id == kStoryDispatch && !g_load.loadedTaken && n >= 1 && g_load.switches[n - 1] == kContentCheck) {
    g_load.loaded = Campaign();
    g_load.loadedTaken = true;
    g_bonus.atLoad = RosterSums();
    g_bonus.shownAtLoad = GetBonusShownFlags();
    g_keys.loaded = ReboundCodes(g_GameOptions.m_keys);
    if (const u32* table = g_pInputMapper ? g_pInputMapper->GetKeyTable(1) : nullptr)
      g_keys.loadedMapped = ReboundCodes(table);
  }
  g_load.switches.push_back(id);
}

class CampaignRoad : public talv::testing::RoadTest {
 protected:
  S_RUN RunCampaign(std::vector<S_ROAD_STEP> steps) {
    g_load.switches.clear();
    return RunRoad(std::move(steps), NoteSwitch);
  }
  static std::vector<u32> After(const std::vector<u32>& switches, u32 id) {
    const auto at = std::find(switches.begin(), switches.end(), id);
    return at == switches.end() ? std::vector<u32>{} : std::vector<u32>(at, switches.end());
  }
};

TEST_F(CampaignRoad, ASecondStartContinuesTheCampaignAsItsPreBattleSaveLeftIt) {
  g_load = {};
  g_keys = {};
  g_bonus = {};
  g_content = {};
  g_bonus.ask = true;
  g_otherPad = {};
  g_otherPad.id = plat::test::AddVirtualJoystick({kOtherPadVendor, kOtherPadProduct, 6, 12, 1, "Other Pad"});
  const S_RUN first = RunCampaign(talv::testing::NewCampaignSteps(true, KeyAssignSteps()));
  plat::test::RemoveVirtualJoystick(g_otherPad.id);
  g_otherPad.id = 0;
  g_bonus.ask = false;
  EXPECT_EQ(first.status, eEXIT_OK) << first.err;
  ASSERT_TRUE(g_road.Done()) << "the road stopped at \"" << g_road.Waiting() << "\"";
  // The set-up's pages, its bonus notice and content check, its first save,
  // the story's scenes, the pre-battle save and the battle.
  const std::vector<u32> newGame = After(g_load.switches, 7);
  ASSERT_GE(newGame.size(), 4u);
  EXPECT_EQ(std::vector<u32>(newGame.begin(), newGame.begin() + 4), (std::vector<u32>{7, kBonusNotice, kContentCheck, kSaveLoad}));
  ASSERT_TRUE(g_load.savedTaken) << "no pre-battle save";
  EXPECT_NE(g_newGame.settingAfter, g_newGame.settingBefore);
  EXPECT_EQ(g_load.settingAtFirstSave, g_newGame.settingAfter) << "the set-up's battle setting is the campaign's";
  // The key page opened on player 1's keys. Z, held by none, bound at once;
  // the defaults button put the default keys back. H, held by the next
  // row, asked first, naming that row's action; yes swapped the two rows'
  // keys. Cancel stored them in the options block and gave them to the
  // input mapper; the controls page took the cursor back on its key row.
  EXPECT_EQ(g_keys.slotsBefore, (std::array<u32, 2>{CKeyAssignList::SlotOfCode(kDefaultKeys[0]),
                                                    CKeyAssignList::SlotOfCode(kDefaultKeys[1])}));
  EXPECT_EQ(g_keys.slotsFree, (std::array<u32, 2>{g_keys.slotsBefore[0], CKeyAssignList::SlotOfCode(kReboundKeys[1])}));
  EXPECT_EQ(g_keys.slotsDefaults, g_keys.slotsBefore);
  EXPECT_NE(g_keys.question.find(GetPadButtonText(CKeyAssignList::ActionOf(kReboundRows[1]))), std::string::npos)
      << g_keys.question;
  EXPECT_EQ(g_keys.slotsSwapped, (std::array<u32, 2>{g_keys.slotsBefore[1], g_keys.slotsBefore[0]}));
  EXPECT_EQ(g_keys.slotsBound, (std::array<u32, 2>{CKeyAssignList::SlotOfCode(kReboundKeys[0]),
                                                   CKeyAssignList::SlotOfCode(kReboundKeys[1])}));
  const std::array<u32, 2> rebound{kReboundKeys[0], kReboundKeys[1]};
  EXPECT_EQ(g_keys.stored, rebound);
  EXPECT_EQ(g_keys.mapped, rebound);
  EXPECT_EQ(g_keys.controlsRowAfter, CControlOptionsPage::kKeyRow);
  // The four bonuses, in kind order, each once: its amounts (game
  // parameters 93-102) in its text and added to the roster; their shown
  // bits set.
  using talv::fixtures::kFixtureBonusWords;
  const auto w = [](u32 k) { return kFixtureBonusWords[k]; };
  const auto name = [](u32 material) { return g_bonus.materialNames[material == kFixtureBonusWords[1] ? 0 : 1]; };
  EXPECT_EQ(g_bonus.shownBefore, 0u);
  EXPECT_EQ(g_bonus.kinds, (std::vector<u32>{0, 1, 2, 3}));
  EXPECT_EQ(g_bonus.texts, (std::vector<std::string>{
      "Bonus: " + std::to_string(w(0)) + " gold and " + name(w(1)) + " x" + std::to_string(w(2)) + " have been added.",
      "Bonus: " + std::to_string(w(3)) + " to the total and " + std::to_string(w(4)) + " points have been added.",
      "Bonus: " + std::to_string(w(5)) + " points and " + name(w(6)) + " x" + std::to_string(w(7)) + " have been added.",
      "Bonus: " + std::to_string(w(8)) + " gold and " + std::to_string(w(9)) + " to the total have been added."}));
  EXPECT_EQ(g_bonus.after.money, g_bonus.before.money + w(0) + w(8));
  EXPECT_EQ(g_bonus.after.points, g_bonus.before.points + w(4) + w(5));
  EXPECT_EQ(g_bonus.after.total, g_bonus.before.total + w(3) + w(9));
  EXPECT_EQ(g_bonus.after.material3, g_bonus.before.material3 + w(2));
  EXPECT_EQ(g_bonus.after.material4, g_bonus.before.material4 + w(7));
  EXPECT_EQ(g_bonus.shownAfter, 8u | 16u | 32u | 64u);
  // The controller the game has no driver of: its hat pushed right is the
  // d-pad's right, and nothing once it is centred.
  EXPECT_EQ(g_otherPad.product, u32{kOtherPadProduct} << 16 | kOtherPadVendor);
  EXPECT_EQ(g_otherPad.held, kButtonRight);
  EXPECT_EQ(g_otherPad.heldAfter, 0u);
  // The content check took the add-on weapon out of the owner's list (the
  // list as before it was put in) and said so.
  EXPECT_FALSE(g_content.expected.empty());
  EXPECT_EQ(g_content.notice, g_content.expected);
  EXPECT_EQ(g_content.addOnAfter, 0u);
  EXPECT_EQ(g_content.weaponsAfter, g_content.weaponsBefore);
  // The extra item left the chara's item slot and the extra skill's record
  // left the list (the records behind it moved up, its kind's added flag
  // cleared, the chara's selection with it); the skills' notice came before
  // the items', each its own text.
  ASSERT_NE(g_content.chara, ~0u) << "no chara with an item slot";
  ASSERT_NE(g_content.skillRecord, ~0u) << "the extra skill's record was not added";
  EXPECT_EQ(g_content.skillRecordsBefore, 1u);
  EXPECT_TRUE(g_content.skillFlagBefore);
  EXPECT_EQ(g_content.itemSlotAfter, u32{kEmptySlot});
  EXPECT_EQ(g_content.skillRecordsAfter, 0u);
  EXPECT_EQ(g_content.usedRecordsAfter, g_content.usedRecordsBefore);
  EXPECT_FALSE(g_content.skillFlagAfter);
  EXPECT_EQ(g_content.selectedAfter, u32{kEmptySlot});
  const std::vector<std::string> notices = {
      g_content.expected, GetCampaignText(eCAMPAIGN_TEXT_CHANGE + std::countr_zero(u32{eCONTENT_SKILLS_REMOVED})),
      GetCampaignText(eCAMPAIGN_TEXT_CHANGE + std::countr_zero(u32{eCONTENT_ITEMS_REMOVED}))};
  EXPECT_EQ(g_content.notices, notices);

  // Slot 2 holds a damaged copy of the saved slot's file.
  g_load.damagedSlot = 2;
  plat::test::SetDocumentsFolder(dir_.File("documents"));
  const bool damaged = WriteDamagedSlot(0, g_load.damagedSlot);
  plat::test::ResetDocumentsFolder();
  ASSERT_TRUE(damaged);
  g_load.discardReport = true;
  const S_RUN second = RunCampaign(LoadSteps(true));
  g_load.discardReport = false;
  EXPECT_EQ(second.status, eEXIT_OK) << second.err;
  ASSERT_TRUE(g_road.Done()) << "the road stopped at \"" << g_road.Waiting() << "\"";
  // The battle main object's report of an abandoned battle load is the
  // content check's notice of a discarded battle, taken once.
  EXPECT_FALSE(g_load.discardNotice.empty());
  EXPECT_EQ(g_load.contentNotice, g_load.discardNotice);
  EXPECT_FALSE(g_load.reportBitLeft);
  // Continue pushes the save screen over the load state, then the content
  // check, and the loaded campaign goes to the story's dispatch.
  // The damaged slot was listed as used; its load, answered yes, failed:
  // the save screen gave up, the load state went back to the title and the
  // campaign was not the saved one. Continue then pushed the save screen
  // over the load state again, then the content check, and the loaded
  // campaign went to the story's dispatch.
  EXPECT_TRUE(g_load.damagedListed);
  EXPECT_TRUE(g_load.damagedLeftCampaign);
  EXPECT_EQ(After(g_load.switches, kLoadCampaign),
            (std::vector<u32>{kLoadCampaign, kSaveLoad, kTitle, kLoadCampaign, kSaveLoad, kContentCheck,
                              kStoryDispatch}));
  EXPECT_GE(g_load.usedSlotsAtLoad, 1u);
  ASSERT_TRUE(g_load.loadedTaken);
  EXPECT_TRUE(g_load.loaded.progress == g_load.saved.progress) << "progress differs";
  EXPECT_TRUE(g_load.loaded.roster == g_load.saved.roster) << "roster differs";
  EXPECT_TRUE(g_load.loaded.flags == g_load.saved.flags) << "game flags differ";
  // The granted bonuses came back with the campaign: granted, not asked again.
  EXPECT_EQ(g_bonus.shownAtLoad, g_bonus.shownAfter);
  EXPECT_GE(g_bonus.atLoad.money, g_bonus.after.money);
  EXPECT_EQ(g_bonus.atLoad.material3, g_bonus.after.material3);
  EXPECT_EQ(g_bonus.atLoad.material4, g_bonus.after.material4);
  // The rebound keys came back with the campaign's options, and the load
  // gave them to the keyboard (the new process's mapper began on defaults).
  EXPECT_EQ(g_keys.loaded, rebound);
  EXPECT_EQ(g_keys.loadedMapped, rebound);
  // The play time counts on over the frames around the save and the load.
  const u32 apart = g_load.loaded.playTime > g_load.saved.playTime ? g_load.loaded.playTime - g_load.saved.playTime
                                                                   : g_load.saved.playTime - g_load.loaded.playTime;
  EXPECT_LE(apart, kSaveTicks);
}

}  // namespace
}  // namespace campaign_road_test
