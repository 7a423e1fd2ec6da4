/*
 * Runs RefreshUnlocks against small campaigns and a fake list of installed add-ons, then runs the
 * flow state that reports the result. The table cases each prepare a campaign, compare the whole
 * change mask, check what is left and run the pass again to prove that it settles. Two single
 * tests follow what carries over from one run to the next. The last fixture pushes the real state
 * from a scripted one, answers its boxes frame by frame and compares the messages shown. Flag
 * numbers are mostly written out, because their constants are local to the implementation.
 */
#include "game/session/states/content_check_state.h"

#include <gmock/gmock.h>

#include <bit>
#include <cstring>
#include <utility>

#include "game/session/states/campaign_states_test_support.h"
#include "game/data/campaign_grants.h"
#include "game/data/game_flags.h"
#include "game/data/roster_data.h"
#include "game/data/suspend_data.h"
#include "game/data/flow_state_ids.h"

namespace flowtest {
namespace {

using ::testing::ElementsAre;

constexpr u32 kWeapon = kAddOnWeapons[0];  // 162, extra content 12:0
constexpr u32 kOtherWeapon = kAddOnWeapons[1];
constexpr u32 kPlainWeapon = 5;
constexpr u32 kItem = kExtraItems[0];  // 30, extra content 18:0
constexpr u32 kSkill = kExtraSkillKinds[0];  // 16, extra content 20:0

// A fixture campaign: what it holds and what is installed, and what the
// pass must find and leave.
struct SCheckCase {
  // Also becomes the test's name suffix, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::function<void(CFakeAddOns&)> setUp;
  // The exact mask: a flag too many fails the case just as a missing one does.
  u32 changes;
  std::function<void()> check;
};

// Writes the slot directly, whatever it held, so a case can lay out a list entry by entry.
void PutWeapon(u32 owner, u32 slot, u32 weapon) { g_RosterData.m_weapons[owner][slot] = MakeWeapon(weapon); }

class ContentCheck : public CampaignFlowTest, public ::testing::WithParamInterface<SCheckCase> {};

TEST_P(ContentCheck, RefreshUnlocksReconcilesTheCampaignOnceAndThenFindsNothing) {
  const SCheckCase& c = GetParam();
  c.setUp(addOns_);
  EXPECT_EQ(RefreshUnlocks(), c.changes);
  c.check();
  // Run again on the reconciled campaign: nothing left to change.
  const CRosterData roster = g_RosterData;
  // The roster is compared byte for byte, so the grades and skill values that the pass writes
  // again must come out the same each time.
  EXPECT_EQ(RefreshUnlocks(), 0u);
  EXPECT_EQ(std::memcmp(&roster, &g_RosterData, sizeof(roster)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Campaigns, ContentCheck,
    ::testing::Values(
        SCheckCase{"NothingInstalledNothingReferenced", [](CFakeAddOns&) { g_BattleSuspendData.m_flags = eSUSPEND_VALID; },
                   0, [] { EXPECT_TRUE(g_BattleSuspendData.IsValid()); }},
        SCheckCase{"AnAbsentWeaponLeavesEveryListAndTheEntriesBehindMoveUp",
                   [](CFakeAddOns&) {
                     // Two owners with the same list show that the pass goes on after the first
                     // one it changes.
                     for (u32 owner : {3u, 5u}) {
                       PutWeapon(owner, 1, kWeapon);
                       PutWeapon(owner, 2, kOtherWeapon);
                       PutWeapon(owner, 3, kPlainWeapon);
                     }
                     // The equipped index points at weapon 5 in slot 3. Two removals in front of
                     // it must bring the index to 1 along with the weapon.
                     g_RosterData.m_growth[3].m_equippedWeapon = 3;
                     g_BattleSuspendData.m_flags = eSUSPEND_VALID;
                   },
                   eCONTENT_WEAPONS_REMOVED | eCONTENT_SUSPEND_DISCARDED,
                   [] {
                     for (u32 owner : {3u, 5u}) {
                       EXPECT_EQ(g_RosterData.m_weapons[owner][1].weaponId, kPlainWeapon) << owner;
                       EXPECT_TRUE(g_RosterData.m_weapons[owner][2].IsEmpty()) << owner;
                     }
                     EXPECT_EQ(g_RosterData.m_growth[3].m_equippedWeapon, 1) << "the equipped weapon moved up with it";
                     EXPECT_FALSE(g_BattleSuspendData.IsValid());
                   }},
        SCheckCase{"AnInstalledWeaponStays",
                   [](CFakeAddOns& addOns) {
                     // With the weapon installed and both its obtained and registered flags set,
                     // nothing is new. Without flag 12145 the run would answer
                     // eCONTENT_WEAPONS_ADDED.
                     addOns.present = {{kExtraKindWeapon, 0}};
                     PutWeapon(3, 1, kWeapon);
                     SetGameFlag(eFLAG_WEAPON + kWeapon);
                     SetGameFlag(12145);
                   },
                   0, [] { EXPECT_EQ(g_RosterData.m_weapons[3][1].weaponId, kWeapon); }},
        SCheckCase{"AnAbsentWeaponsObtainedFlagGoesWithAReport",
                   [](CFakeAddOns&) {
                     // 6757 is 6595 + 162, the offered flag; 7483 is an obtained flag. Only the
                     // second one causes the report.
                     SetGameFlag(6757);
                     SetGameFlag(7483);
                     g_BattleSuspendData.m_flags = eSUSPEND_VALID;
                   },
                   eCONTENT_WEAPONS_REMOVED,
                   [] {
                     EXPECT_FALSE(IsGameFlagSet(6757));
                     EXPECT_FALSE(IsGameFlagSet(7483));
                     EXPECT_TRUE(g_BattleSuspendData.IsValid()) << "clearing flags does not discard the suspend record";
                   }},
        SCheckCase{"AnAbsentWeaponsOfferedFlagGoesSilently", [](CFakeAddOns&) { SetGameFlag(6757); }, 0,
                   [] { EXPECT_FALSE(IsGameFlagSet(6757)); }},
        SCheckCase{"AnEquippedAbsentItemEmptiesItsSlot",
                   [](CFakeAddOns&) {
                     g_RosterData.m_growth[2].m_equipSlots[0] = static_cast<u8>(kItem);
                     // Item 4 lies below the extra items. It must keep slot 1, as the emptied slot
                     // 0 is not closed up.
                     g_RosterData.m_growth[2].m_equipSlots[1] = 4;
                     g_BattleSuspendData.m_flags = eSUSPEND_VALID;
                   },
                   eCONTENT_ITEMS_REMOVED | eCONTENT_SUSPEND_DISCARDED,
                   [] {
                     EXPECT_EQ(g_RosterData.m_growth[2].m_equipSlots[0], kEmptySlot);
                     EXPECT_EQ(g_RosterData.m_growth[2].m_equipSlots[1], 4) << "an ordinary item stays";
                     EXPECT_FALSE(g_BattleSuspendData.IsValid());
                   }},
        SCheckCase{"AnAbsentItemsRecordIsResetWithoutDiscardingTheSuspendRecord",
                   [](CFakeAddOns&) {
                     // The item is obtained but equipped by nobody, so its record is reset while
                     // the suspended battle survives.
                     GrantItemRecord(kExtraItems[1], 5);
                     g_BattleSuspendData.m_flags = eSUSPEND_VALID;
                   },
                   eCONTENT_ITEMS_REMOVED,
                   [] {
                     const S_EQUIP_ITEM_STATE& record = g_RosterData.m_equipItems[kExtraItems[1]];
                     EXPECT_EQ(record.flags, 0);
                     EXPECT_EQ(record.level, 0);
                     // The reset record still carries its own item number, so it is not simply
                     // zeroed.
                     EXPECT_EQ(record.index, kExtraItems[1]);
                     EXPECT_TRUE(g_BattleSuspendData.IsValid());
                   }},
        SCheckCase{"AnAbsentSkillAndVariantAreReset",
                   [](CFakeAddOns& addOns) {
                     g_RosterData.m_growth[4].SetSelectedKind(kSkill);
                     g_RosterData.m_growth[5].SetSelectedKind(3);
                     // Chara 7 with variant 2 needs index 72, which is not installed; chara 8 with
                     // variant 1 needs 81, which is.
                     g_RosterData.m_growth[7].m_byte59 = 2;
                     g_RosterData.m_growth[8].m_byte59 = 1;
                     addOns.present = {{kExtraKindVariant, MakeIndex10(8, 1)}};
                     // Marks index 81 as registered already, which keeps eCONTENT_VARIANTS_ADDED
                     // out of the expected mask.
                     SetGameFlag(11145 + MakeIndex10(8, 1));
                   },
                   eCONTENT_SKILLS_REMOVED | eCONTENT_VARIANTS_RESET,
                   [] {
                     EXPECT_EQ(g_RosterData.m_growth[4].m_selectedSlot, kEmptySlot);
                     // 23 is the 20 slot records plus kind 3.
                     EXPECT_EQ(g_RosterData.m_growth[5].m_selectedSlot, 23) << "an ordinary kind stays";
                     EXPECT_EQ(g_RosterData.m_growth[7].m_byte59, kEmptySlot);
                     EXPECT_EQ(g_RosterData.m_growth[8].m_byte59, 1) << "an installed variant stays";
                     EXPECT_EQ(g_CharaNoticeRecord.masks[8], 1u << 1);
                   }},
        SCheckCase{"AbsentSkillSlotsLeaveTheListAndTheSlotsBehindMoveUp",
                   [](CFakeAddOns&) {
                     // The list is emptied first so that the three records land in slots 0, 1 and
                     // 2.
                     for (S_SLOT_RECORD& slot : g_RosterData.m_slots) slot.kind = kSlotKindEmpty;
                     // A failed ASSERT_TRUE leaves only this lambda; the test body goes on to
                     // RefreshUnlocks.
                     ASSERT_TRUE(g_RosterData.AddSlotRecord(kSkill));
                     ASSERT_TRUE(g_RosterData.AddSlotRecord(kExtraSkillKinds[1]));
                     ASSERT_TRUE(g_RosterData.AddSlotRecord(3));
                   },
                   eCONTENT_SKILLS_REMOVED,
                   [] {
                     // Both extra skills go from slot 0 in turn, which brings kind 3 from slot 2
                     // to the front.
                     EXPECT_EQ(g_RosterData.m_slots[0].kind, 3);
                     EXPECT_EQ(g_RosterData.m_slots[1].kind, kSlotKindEmpty);
                     EXPECT_FALSE(IsGameFlagSet(eFLAG_SLOT_KIND + kSkill));
                   }},
        SCheckCase{"InstalledContentIsRegisteredOnce",
                   [](CFakeAddOns& addOns) {
                     // Holds one of each kind and a weapon index of 700. That would be weapon 862,
                     // past the last one at 362, so the pass never asks for it.
                     addOns.present = {{kExtraKindVariant, MakeIndex10(1, 2)},
                                       {kExtraKindWeapon, 0},
                                       {kExtraKindSkill, 1},
                                       {kExtraKindItem, 0},
                                       {kExtraKindWeapon, 700}};
                   },
                   eCONTENT_VARIANTS_ADDED | eCONTENT_WEAPONS_ADDED | eCONTENT_SKILLS_ADDED | eCONTENT_ITEMS_ADDED,
                   [] {
                     EXPECT_TRUE(IsGameFlagSet(11145 + 12));
                     EXPECT_TRUE(IsGameFlagSet(6757)) << "the weapon is offered";
                     EXPECT_TRUE(IsGameFlagSet(12145));
                     // Skill index 1 is 12745 + 1. Registering a skill sets only this flag and
                     // adds no slot record.
                     EXPECT_TRUE(IsGameFlagSet(12746));
                     EXPECT_TRUE(IsGameFlagSet(12645));
                     const S_EQUIP_ITEM_STATE& item = g_RosterData.m_equipItems[kItem];
                     EXPECT_EQ(item.level, kExtraItemStartLevel);
                     EXPECT_EQ(item.flags, kEquipItemObtained);
                     EXPECT_EQ(g_CharaNoticeRecord.masks[1], 1u << 2);
                     EXPECT_FALSE(IsGameFlagSet(700 + 162 + 6595)) << "an index past the weapons names none";
                   }},
        SCheckCase{"AnItemInUseKeepsItsLevels",
                   [](CFakeAddOns& addOns) {
                     addOns.present = {{kExtraKindItem, 0}};
                     // Level 12 differs from the start level the pass would grant, so a second
                     // grant would show. Flag 12645 keeps the item from being reported as new.
                     GrantItemRecord(kItem, 12);
                     SetGameFlag(12645);
                   },
                   0, [] { EXPECT_EQ(g_RosterData.m_equipItems[kItem].level, 12); }}),
    [](const ::testing::TestParamInfo<SCheckCase>& info) { return std::string(info.param.name); });

// Covers an add-on that goes away and comes back: the weapon can be registered and offered again,
// but neither the list entry nor the obtained flag returns.
TEST_F(CampaignFlowTest, ReinstalledContentIsRegisteredButTheRemovedEquipmentStaysGone) {
  PutWeapon(3, 1, kWeapon);
  SetGameFlag(eFLAG_WEAPON + kWeapon);
  SetGameFlag(12145);
  EXPECT_EQ(RefreshUnlocks(), eCONTENT_WEAPONS_REMOVED);
  addOns_.present = {{kExtraKindWeapon, 0}};
  // The first run leaves the registered flag set. It is cleared by hand here so that the second
  // run counts the weapon as new.
  SetGameFlag(12145, 0);
  EXPECT_EQ(RefreshUnlocks(), eCONTENT_WEAPONS_ADDED);
  EXPECT_TRUE(g_RosterData.m_weapons[3][1].IsEmpty());
  EXPECT_FALSE(IsGameFlagSet(eFLAG_WEAPON + kWeapon));
}

TEST_F(CampaignFlowTest, TheBattlesDiscardReportIsTakenOnce) {
  static bool s_report;
  // Assigned apart from the declaration because a static keeps its value: a repeated run of the
  // test must start with true again.
  s_report = true;
  // std::exchange hands out the old value and leaves false behind, so only the first call reports
  // a discard.
  s_flowFakes.battleData.takeDiscardReport = [] { return std::exchange(s_report, false); };
  EXPECT_EQ(RefreshUnlocks(), eCONTENT_SUSPEND_DISCARDED);
  EXPECT_EQ(RefreshUnlocks(), 0u);
}

// ---- the state ------------------------------------------------------------------------

class ContentCheckState : public CampaignFlowTest {
 protected:
  void SetUp() override {
    CampaignFlowTest::SetUp();
    // The boot state pushes the content check at its first update. Its second update comes only
    // after that state has popped, and ends the run.
    g_scripts[1].onUpdate = [](ScriptedState&, int update) {
      if (update == 0) PushFlowState(eSTATE_CONTENT_CHECK);
      if (update == 1) RequestQuit();
    };
    campaignUi_.onFrame = [] {
      // The cast gives null while another state is on top, so boxes are answered only for the
      // content check.
      auto* state = dynamic_cast<CContentCheckState*>(g_FlowStateManager.GetCurrentState());
      if (state) AnswerBox("message", *state->MessageBox());
    };
  }
};

TEST_F(ContentCheckState, WithNothingToReportItPopsAtItsFirstUpdate) {
  Run();
  EXPECT_TRUE(g_shown.empty());
  const std::vector<std::string> log = TakeLog();
  const auto resumed = std::find(log.begin(), log.end(), "Resume:1(0,0,0,0)");
  ASSERT_NE(resumed, log.end());
  // The log is counted only up to the resume entry, so the update that asks to quit is left out.
  EXPECT_EQ(std::count(log.begin(), resumed, "Update:1"), 1) << "the boot state updated once before the push";
}

// Raises all nine flags in one run. The order expected below is that of kContentChangeOrder, not
// of the bit values: 16 comes first, and 256 before 128.
TEST_F(ContentCheckState, EveryChangeIsReportedOnceInTheFixedOrder) {
  static bool s_report;
  s_report = true;
  s_flowFakes.battleData.takeDiscardReport = [] { return std::exchange(s_report, false); };
  PutWeapon(3, 1, kWeapon);                                       // 1
  g_RosterData.m_growth[4].SetSelectedKind(kSkill);               // 2
  g_RosterData.m_growth[7].m_byte59 = 2;                          // 8
  g_RosterData.m_growth[2].m_equipSlots[0] = static_cast<u8>(kItem);  // 4
  // Each index differs from what the campaign uses: weapon index 1 is 163 while 162 is equipped,
  // skill index 5 is kind 21 while 16 is selected, item index 1 is 31 while 30 is equipped.
  // Removal and addition therefore both occur for every kind.
  addOns_.present = {{kExtraKindVariant, 0}, {kExtraKindWeapon, 1}, {kExtraKindSkill, 5}, {kExtraKindItem, 1}};
  Run();
  // Builds the entry the way the answering hook logs it; flag 256 is bit 8, so its text number is
  // eCAMPAIGN_TEXT_CHANGE + 8.
  auto text = [](u32 flag) { return "message:T" + std::to_string(eCAMPAIGN_TEXT_CHANGE + std::countr_zero(flag)); };
  EXPECT_THAT(g_shown, ElementsAre(text(16), text(1), text(2), text(8), text(4), text(32), text(64), text(256),
                                   text(128)));
}

}  // namespace
}  // namespace flowtest
