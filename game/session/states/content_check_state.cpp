/*
 * Brings the roster, the game flags and the suspend record into line with the installed extra
 * content and then tells the player what changed. RefreshUnlocks takes out absent content first
 * and registers the installed content after that, its helpers working directly on the global
 * records. What they answer collects in one bit mask, which Enter stores and Update empties one
 * bit per message until the state pops. A second run over the same installed set answers 0,
 * because the absent references are gone and new content is marked by a game flag when first
 * reported.
 */
#include "game/session/states/content_check_state.h"

#include <algorithm>
#include <bit>
#include <cassert>

#include "game/session/flow_services.h"
#include "game/session/states/campaign_states.h"
#include "game/session/states/campaign_support.h"
#include "game/data/campaign_grants.h"
#include "game/data/campaign_services.h"
#include "game/data/chara_rules.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/data/suspend_data.h"
#include "game/data/war_records.h"

namespace {

constexpr u32 kLastAddOnWeapon = kWeaponIdCount - 1;  // 362
constexpr u32 kFlagWeaponOffered = 6595;  // + weapon
// The four registration blocks adjoin: 11145 + 1000 = 12145, 12145 + 500 = 12645, 12645 + 100 =
// 12745. An index past its block would mark content of the next kind, so the loops below must keep
// to the counts.
constexpr u32 kFlagVariantRegistered = 11145;  // + index (below 1000)
constexpr u32 kFlagWeaponRegistered = 12145;   // + index (below 500)
constexpr u32 kFlagItemRegistered = 12645;     // + index (below 100)
constexpr u32 kFlagSkillRegistered = 12745;    // + index (below 100)
constexpr u32 kVariantIndexCount = 1000;
constexpr u32 kSkillIndexCount = 100;
constexpr u32 kItemIndexCount = 100;
constexpr u32 kVariantsPerChara = 10;
constexpr u32 kCheckedVariants = 5;  // a record's variant byte counts below this
constexpr u32 kExtraItemCount = kEquipItemCount - kFirstExtraItem;

bool Installed(u32 kind, u32 index) { return HasAddOn(kind, index); }

// An item number without a table record counts as ordinary, so whatever refers to it is left
// alone.
bool IsExtraItem(u32 item) {
  const S_EQUIP_ITEM_RECORD* record = g_ItemTable.GetEquipItem(item);
  return record && (record->flags & kEquipItemRecordAddOn);
}

bool IsExtraSlotKind(u32 kind) {
  const S_SLOT_KIND_DESCRIPTOR* descriptor = g_CharaParamTable.GetSlotKind(kind);
  return descriptor && (descriptor->flags & eSLOT_KIND_EXTRA_CONTENT);
}

// Extra skills are slot kinds 16-25; a kind below is never extra content.
bool IsSkillInstalled(u32 kind) {
  // The first test also keeps the unsigned subtraction from wrapping. Kind 17 asks for skill index
  // 1.
  return kind < kFirstAddOnSlotKind || Installed(kExtraKindSkill, kind - kFirstAddOnSlotKind);
}

// Sets game flag n when clear; true when it was.
bool SetNewFlag(u32 n) {
  if (IsGameFlagSet(n)) return false;
  SetGameFlag(n);
  // Reading the flag back means that a number which was not stored is not reported as new on every
  // run.
  return IsGameFlagSet(n);
}

// Equipped add-on weapons that are not installed leave their owners' lists.
bool RemoveAbsentWeapons() {
  bool removed = false;
  CRosterData& roster = g_RosterData;
  for (u32 owner = 0; owner < kWeaponOwnerCount; ++owner) {
    // The slot advances only past a weapon that stays. With absent weapons in slots 1 and 2 and
    // weapon 5 in slot 3, slot 1 is looked at three times and ends up holding weapon 5.
    for (u32 slot = 0; slot < kWeaponSlotCount;) {
      CEquipItem& weapon = roster.m_weapons[owner][slot];
      if (IsAbsentAddOnWeapon(weapon.weaponId)) {
        // The entries behind move up: the same slot is looked at again.
        roster.RemoveWeapon(owner, slot, owner);
        removed = true;
        continue;
      }
      // The grade of an installed add-on weapon is worked out again on each run, and this does not
      // count as a change.
      if (!weapon.IsEmpty() && IsAddOnWeaponPresent(weapon.weaponId)) ComputeWeaponGrade(weapon);
      ++slot;
    }
  }
  return removed;
}

// Clears the offered and the obtained flag of each absent add-on weapon. Only an obtained flag
// that was set makes the answer true; an offered flag goes without a report.
bool ClearAbsentWeaponFlags() {
  bool obtainedCleared = false;
  for (u32 weapon = kFirstAddOnWeapon; weapon <= kLastAddOnWeapon; ++weapon) {
    if (IsAddOnWeaponPresent(weapon)) continue;
    SetGameFlag(weapon + kFlagWeaponOffered, 0);
    // Has to be read before the next line clears it.
    if (IsGameFlagSet(eFLAG_WEAPON + weapon)) obtainedCleared = true;
    SetGameFlag(eFLAG_WEAPON + weapon, 0);
  }
  return obtainedCleared;
}

// Equipped extra items that are not installed leave the charas' item slots.
bool EmptyAbsentItemSlots() {
  bool removed = false;
  for (CCharaGrowth& growth : g_RosterData.m_growth) {
    // A tier above the list's length reads only the list.
    const u32 slots = std::min(growth.GetLevelTier(), kEquipSlots);
    for (u32 i = 0; i < slots; ++i) {
      const u32 item = growth.m_equipSlots[i];
      // The lower bound comes first so that the index below cannot wrap; item 30 asks for index 0.
      if (item < kFirstExtraItem || item >= kEquipItemCount || !IsExtraItem(item)) continue;
      if (Installed(kExtraKindItem, item - kFirstExtraItem)) continue;
      // Emptied in place: unlike the weapon lists, the slots behind do not move up.
      growth.m_equipSlots[i] = kEmptySlot;
      removed = true;
    }
  }
  return removed;
}

// Goes by item number alone and does not ask the table. Records not marked as obtained are passed
// over, which keeps a second run from reporting the same reset again.
bool ResetAbsentItemRecords() {
  bool reset = false;
  for (u32 item = kFirstExtraItem; item < kEquipItemCount; ++item) {
    S_EQUIP_ITEM_STATE& record = g_RosterData.m_equipItems[item];
    if (Installed(kExtraKindItem, item - kFirstExtraItem) || !(record.flags & kEquipItemObtained)) continue;
    ResetItemRecord(record, item);
    reset = true;
  }
  return reset;
}

// The charas' own skill kinds and variants; answers the change flags.
u32 ResetAbsentSkillsAndVariants() {
  u32 changes = 0;
  for (u32 chara = 0; chara < kRosterCharaCount; ++chara) {
    CCharaGrowth& growth = g_RosterData.m_growth[chara];
    // Only a fixed kind names a skill here; a slot record is the slot list's.
    const u32 selected = growth.m_selectedSlot;
    // The field holds a slot record number below kSlotRecordCount, or kSlotRecordCount plus a
    // fixed kind: with 20 records, 23 is kind 3 and 36 is kind 16.
    if (selected >= kSlotRecordCount && selected < kSlotRecordCount + kSlotKindCount) {
      const u32 kind = selected - kSlotRecordCount;
      if (IsExtraSlotKind(kind) && !IsSkillInstalled(kind)) {
        growth.m_selectedSlot = kEmptySlot;
        changes |= eCONTENT_SKILLS_REMOVED;
      }
    }
    const u32 variant = growth.m_byte59;
    // Values from kCheckedVariants up, the empty mark among them, are not checked. Variant 2 of
    // chara 7 asks for index 72.
    if (variant < kCheckedVariants && !Installed(kExtraKindVariant, MakeIndex10(chara, variant))) {
      growth.m_byte59 = kEmptySlot;
      changes |= eCONTENT_VARIANTS_RESET;
    }
  }
  return changes;
}

bool RemoveAbsentSlotRecords() {
  bool removed = false;
  CRosterData& roster = g_RosterData;
  for (u32 n = 0; n < kSlotRecordCount;) {
    S_SLOT_RECORD& slot = roster.m_slots[n];
    const u32 kind = slot.kind;
    if (kind >= kSlotKindCount || !IsExtraSlotKind(kind)) {
      ++n;
      continue;
    }
    if (IsSkillInstalled(kind)) {
      // Not null here, since IsExtraSlotKind answered true only after finding the descriptor.
      const S_SLOT_KIND_DESCRIPTOR* descriptor = g_CharaParamTable.GetSlotKind(kind);
      // An installed skill takes its values from the table again, without a report. Bit i of the
      // flags gives ability i: low bits 101 make the abilities 1, 0, 1.
      for (u32 i = 0; i < 3; ++i) {
        slot.values[i] = descriptor->values[i];
        slot.abilities[i] = (descriptor->flags >> i & 1) ? 1 : 0;
      }
      ++n;
      continue;
    }
    SetGameFlag(eFLAG_SLOT_KIND + kind, 0);
    // The slots behind move up: the same slot is looked at again.
    roster.RemoveSlotRecord(n);
    removed = true;
  }
  return removed;
}

// Registers what is installed; answers the change flags of new content.
u32 RegisterInstalled() {
  u32 changes = 0;
  for (u32 index = 0; index < kVariantIndexCount; ++index) {
    if (Installed(kExtraKindVariant, index) && SetNewFlag(kFlagVariantRegistered + index))
      changes |= eCONTENT_VARIANTS_ADDED;
  }
  // Weapon numbers end at 362: an index past them names no weapon.
  for (u32 weapon = kFirstAddOnWeapon; weapon <= kLastAddOnWeapon; ++weapon) {
    const u32 index = weapon - kFirstAddOnWeapon;
    if (!Installed(kExtraKindWeapon, index)) continue;
    // Offered on every run until the weapon is obtained, apart from the registered flag, which
    // decides only whether it is reported.
    if (!IsGameFlagSet(eFLAG_WEAPON + weapon)) SetGameFlag(weapon + kFlagWeaponOffered);
    if (SetNewFlag(kFlagWeaponRegistered + index)) changes |= eCONTENT_WEAPONS_ADDED;
  }
  for (u32 index = 0; index < kSkillIndexCount; ++index) {
    if (Installed(kExtraKindSkill, index) && SetNewFlag(kFlagSkillRegistered + index))
      changes |= eCONTENT_SKILLS_ADDED;
  }
  for (u32 index = 0; index < kItemIndexCount; ++index) {
    if (!Installed(kExtraKindItem, index)) continue;
    // Indexes up to 99 get a registered flag, but only those below kExtraItemCount have a roster
    // record, so this number may be used only behind that bound.
    const u32 item = kFirstExtraItem + index;
    // A record in use keeps the levels the player gave it.
    if (index < kExtraItemCount && !(g_RosterData.m_equipItems[item].flags & kEquipItemObtained)) {
      const S_EQUIP_ITEM_RECORD* record = g_ItemTable.GetEquipItem(item);
      GrantItemRecord(item, record ? record->startLevel : 0);
    }
    if (SetNewFlag(kFlagItemRegistered + index)) changes |= eCONTENT_ITEMS_ADDED;
  }
  return changes;
}

// Only adds bits and reports nothing. Index 12 sets bit 2 in the mask of chara 1.
void SetInstalledVariantBits() {
  for (u32 chara = 0; chara < kRosterCharaCount; ++chara) {
    for (u32 variant = 0; variant < kVariantsPerChara; ++variant) {
      if (Installed(kExtraKindVariant, MakeIndex10(chara, variant)))
        g_CharaNoticeRecord.masks[chara] |= static_cast<u16>(1u << variant);
    }
  }
}

}  // namespace

u32 RefreshUnlocks() {
  u32 changes = 0;
  if (g_FlowServices.battleData && g_FlowServices.battleData->TakeDiscardReport())
    changes |= eCONTENT_SUSPEND_DISCARDED;
  // Set only when something the campaign was using went: a listed weapon, an equipped item, a
  // selected skill or variant, a slot record. Cleared weapon flags and reset item records are
  // reported but leave the suspended battle alone.
  bool removed = false;
  if (RemoveAbsentWeapons()) {
    changes |= eCONTENT_WEAPONS_REMOVED;
    removed = true;
  }
  if (ClearAbsentWeaponFlags()) changes |= eCONTENT_WEAPONS_REMOVED;
  if (EmptyAbsentItemSlots()) {
    changes |= eCONTENT_ITEMS_REMOVED;
    removed = true;
  }
  if (ResetAbsentItemRecords()) changes |= eCONTENT_ITEMS_REMOVED;
  if (const u32 charaChanges = ResetAbsentSkillsAndVariants()) {
    changes |= charaChanges;
    removed = true;
  }
  if (RemoveAbsentSlotRecords()) {
    changes |= eCONTENT_SKILLS_REMOVED;
    removed = true;
  }
  changes |= RegisterInstalled();
  SetInstalledVariantBits();
  // A suspended battle may hold what was taken out: it cannot resume.
  if (removed) {
    // Asked before the record is cleared, so the discard is reported only when there was a battle
    // to lose.
    if (g_BattleSuspendData.IsValid()) changes |= eCONTENT_SUSPEND_DISCARDED;
    ClearSuspendData();
  }
  return changes;
}

// ---- the state ----------------------------------------------------------------------

bool CContentCheckState::Enter(u32, u32, u32, u32) {
  m_messageBox = CMenuMessageBox::Create(nullptr);
  if (!m_messageBox) return false;
  m_changes = RefreshUnlocks();
  campaign_states::FadeIn(kCampaignFadeSeconds);
  return true;
}

// The pointer is set to null after the delete because Draw2D tests it before use.
void CContentCheckState::Leave() {
  if (g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->TermPopupPanel();
  CMenuObject::Delete(nullptr, m_messageBox);
  m_messageBox = nullptr;
}

// Does one thing per call: while the box is open only the box is stepped, then a visible popup
// panel, and only then comes the next message or the pop. The last message is thus answered before
// the state goes.
void CContentCheckState::Update(f32 factor) {
  assert(m_messageBox && "Enter made the box");
  m_messageBox->StepBox(factor);
  if (!campaign_states::IsBoxClosed(*m_messageBox)) return;
  IFlowUiHooks* ui = g_FrameServices.ui;
  if (ui && ui->IsPopupPanelVisible()) {
    ui->StepPopupPanel(factor);
    return;
  }
  if (m_changes == 0) {
    PopFlowState(0);
    return;
  }
  for (u32 flag : kContentChangeOrder) {
    if (!(m_changes & flag)) continue;
    // Taken out before the text shows, so each change gets one message. The bit's position picks
    // the text: 16 is bit 4, hence eCAMPAIGN_TEXT_CHANGE + 4.
    m_changes &= ~flag;
    ShowCampaignText(*m_messageBox, GetCampaignText(eCAMPAIGN_TEXT_CHANGE + static_cast<u32>(std::countr_zero(flag))));
    return;
  }
  m_changes = 0;  // no flag outside the table is ever set
}

void CContentCheckState::Draw2D() {
  campaign_states::DrawStateBelow(this);
  if (m_messageBox && m_messageBox->textState != CMenuFadePanel::kIdle) m_messageBox->Render(kBoxLayer);
  if (g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->DrawPopupPanel(kPopupLayer);
}
