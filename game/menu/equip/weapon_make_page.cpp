/*
 * Supplies the steps of making a weapon that CWeaponOfferPage calls: who can be chosen, what is
 * offered and what a purchase changes. BuildOffers turns the owner's ready and made flags into the
 * parallel offers and prices arrays, which DecideWeapon checks and Purchase reads by row. Purchase
 * stores the result, takes the money and rebuilds the offers, because the flags it changes can
 * drop a row.
 */
#include "game/menu/equip/weapon_make_page.h"

#include "game/data/campaign_services.h"
#include "game/data/chara_rules.h"
#include "game/data/equip_rules.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/world_sites.h"
#include "game/menu/common/chara_list.h"
#include "game/ui/lists/weapon_panels.h"
#include "game/ui/ui_services.h"

namespace er = equip_rules;

void CWeaponMakePage::OnOpen() {
  captionMessage = kCaptionOpen;
  iconGroup = kIcon;
  iconIndex = -1;
}

u32 CWeaponMakePage::CollectCharas(u32* out, u32* startChara) {
  const u32 current = GetSceneQueueChara();
  u32 start = current <= kCustomChara && CharaHasWeaponToMake(current) ? current : kNoChara;
  u32 n = 0;
  for (u32 slot = 0; slot < kRosterCharaCount; ++slot) {
    const u32 c = GetRepresentativeChara(slot);
    if (c > kCustomChara || !IsCharaJoined(c) || !CharaHasWeaponToMake(c)) continue;
    bool taken = false;
    // Several roster slots can share one representative chara, which is listed once. At most one
    // entry is written per slot, so out needs room for kRosterCharaCount.
    for (u32 i = 0; i < n; ++i) taken = taken || out[i] == c;
    if (taken) continue;
    out[n++] = c;
    if (start != kNoChara) start = c;
  }
  *startChara = start;
  return n;
}

bool CWeaponMakePage::OpensOnSingleChara(u32 collected, const u32* charas, u32* chara) {
  if (collected != 1) return false;
  *chara = charas[0];
  return true;
}

bool CWeaponMakePage::AcceptChara(u32 chara) {
  if (chara <= kCustomChara && CharaHasWeaponToMake(chara)) return true;
  UiPlaySe(kSeRefuse);
  return false;
}

void CWeaponMakePage::BuildOffers() {
  offerCount = 0;
  if (owner >= kWeaponOwnerCount) return;
  for (u32 s = 0; s < er::kMakeSlots && offerCount < kRows; ++s) {
    if (!IsWeaponReadyToMake(owner, s)) continue;
    const u32 weapon = GetWeaponSlotIndex(owner, s);
    // Slot 0 stays on offer after it is made, while the others drop out. With slots 0, 1 and 2
    // ready and 0 and 2 made, the offers are slots 0 and 1.
    if (s > 0 && IsGameFlagSet(er::kFlagWeaponMade + weapon)) continue;
    offers[offerCount] = MakeWeapon(weapon);
    prices[offerCount] = GetWeaponPrice(weapon);
    ++offerCount;
  }
}

// Puts the cursor on the first offer the chosen chara has equipped, or on row 0 without one.
u32 CWeaponMakePage::FirstRow() const {
  for (u32 i = 0; i < offerCount; ++i)
    if (IsItemEquippedBy(&offers[i], chosen)) return i;
  return 0;
}

u32 CWeaponMakePage::RowBadge(u32 n) const {
  return n < offerCount && IsGameFlagSet(er::kFlagWeaponNew + offers[n].weaponId) ? 1 : 0;
}

void CWeaponMakePage::OnCursorWeapon(u32 previousWeapon) {
  // The base passes lastWeapon, which can be kNoWeapon, so the id is checked before it selects a
  // flag.
  if (previousWeapon < kWeaponIdCount) SetGameFlag(er::kFlagWeaponNew + previousWeapon, 0);
}

void CWeaponMakePage::OnLeaveWeapons() { OnCursorWeapon(lastWeapon); }

void CWeaponMakePage::DecideWeapon(u32 row) {
  const CEquipItem& weapon = offers[row];
  // A full owner would pay and find no slot for the weapon.
  if (weapon.weaponId != er::kSpecialWeapon && CountOwnedWeapons(owner) >= kWeaponSlotCount) {
    UiPlaySe(kSeRefuse);
    return;
  }
  // Money equal to the price is enough.
  if (Money() < prices[row]) {
    Refuse(kMessageNoMoney);
    return;
  }
  AskPurchase(kPromptEntry, GetWeaponName(weapon.weaponId));
}

void CWeaponMakePage::Purchase() {
  // The row has to be read before BuildOffers below rewrites both arrays.
  const u32 row = GetSelectedRow();
  const CEquipItem weapon = offers[row];
  const u32 cost = prices[row];
  // The special weapon takes no slot and gets no made flag; its progress bit is cleared instead.
  if (weapon.weaponId != er::kSpecialWeapon) {
    SetGameFlag(er::kFlagWeaponMade + weapon.weaponId);
    (void)g_RosterData.AddWeapon(owner, weapon);
  } else if (g_ProgressData.IsBitSet(er::kProgressBitSpecialWeapon)) {
    g_ProgressData.SetBit(er::kProgressBitSpecialWeapon, false);
  }
  PlayCharaVoiceLine(speaker, kPurchaseVoice);
  g_RosterData.SpendMoney(cost);
  BuildOffers();
  // With nothing left to make for this owner, LeaveWeapons chooses between the chara list and the
  // end of the page.
  if (offerCount == 0) {
    CloseWeapons(true);
    LeaveWeapons();
    return;
  }
  cursor->SetList(offerCount, static_cast<i32>(player), 0);
  RefreshRows();
  // Matching lastWeapon to the rebuilt list keeps UpdateMain from taking the rebuild for a cursor
  // move, so the detail panel is set here.
  lastWeapon = WeaponUnderCursor();
  detail->SetWeapon(&offers[GetSelectedRow()]);
  state = kStateWeapons;
}

CMenuWindow* CreateWeaponMakePage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CWeaponMakePage>(allocator);
}
