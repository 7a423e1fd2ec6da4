/*
 * Sells further copies of one basic weapon per weapon owner, up to a limit read once at init.
 * CheckStock is the core: it turns the owner's plain weapon count into the copies left and the
 * next price, both for admitting a chara and for filling the rows. DecideWeapon screens a choice
 * before the prompt, and Purchase stores the copy, takes the money and rebuilds the rows.
 */
#include "game/menu/equip/weapon_stock_page.h"

#include <algorithm>

#include "game/data/campaign_services.h"
#include "game/data/chara_rules.h"
#include "game/data/equip_rules.h"
#include "game/data/text_bank.h"
#include "game/data/world_sites.h"
#include "game/ui/lists/weapon_panels.h"
#include "game/ui/ui_services.h"

namespace er = equip_rules;

bool CWeaponStockPage::OnInit(orgl::IMemoryAllocator* allocator) {
  if (!CWeaponOfferPage::OnInit(allocator)) return false;
  stockLimit = GetWeaponStockLimit();
  return true;
}

void CWeaponStockPage::OnOpen() {
  captionMessage = kCaptionOpen;
  iconGroup = kIcon;
  iconIndex = -1;
}

// Several roster slots can stand for the same chara, so each candidate is compared with those
// already taken. The start chara comes from the scene queue whether or not it was collected.
u32 CWeaponStockPage::CollectCharas(u32* out, u32* startChara) {
  u32 n = 0;
  for (u32 slot = 0; slot < kRosterCharaCount; ++slot) {
    const u32 c = GetRepresentativeChara(slot);
    if (c > kCustomChara || !IsCharaJoined(c)) continue;
    bool taken = false;
    for (u32 i = 0; i < n; ++i) taken = taken || out[i] == c;
    if (!taken) out[n++] = c;
  }
  *startChara = GetSceneQueueChara();
  return n;
}

bool CWeaponStockPage::OpensOnSingleChara(u32 collected, const u32*, u32* chara) {
  if (collected >= 2) return false;
  *chara = GetSceneQueueChara();
  return true;
}

// Sets remaining and price even when it returns false. The subtraction is signed so that an owner
// above the limit gets 0: limit 4 with 6 plain weapons gives -2, then 0.
bool CWeaponStockPage::CheckStock(u32 ownerIndex) {
  const u32 plain = CountPlainWeapons(ownerIndex);
  remaining = std::max<i32>(0, static_cast<i32>(stockLimit) - static_cast<i32>(plain));
  price = GetWeaponStockPrice(plain);
  return ownerIndex < kWeaponOwnerCount && remaining >= 1;
}

bool CWeaponStockPage::AcceptChara(u32 chara) {
  if (CheckStock(GetWeaponOwnerOf(chara))) return true;
  Refuse(FullMessage());
  return false;
}

void CWeaponStockPage::BuildOffers() {
  offerCount = 0;
  remaining = 0;
  if (owner >= kWeaponOwnerCount) return;
  m_offered = MakeWeapon(GetWeaponSlotIndex(owner, 0));
  const u8 rank = chosen < kRosterCharaCount ? g_RosterData.m_growth[chosen].m_weaponRank : 0;
  m_offered.rank = static_cast<u8>(std::min<u32>(rank, kMaxWeaponRank));
  ComputeWeaponGrade(m_offered);
  (void)CheckStock(owner);
  // The rows are identical copies at one price: 8 copies left fill five rows, 3 left fill three.
  offerCount = std::min<u32>(static_cast<u32>(remaining), kRows);
  for (u32 k = 0; k < offerCount; ++k) {
    offers[k] = m_offered;
    prices[k] = price;
  }
}

void CWeaponStockPage::DecideWeapon(u32 row) {
  const CEquipItem& weapon = offers[row];
  if (weapon.IsEmpty()) return;
  if (weapon.HasElement()) {
    Refuse(kMessageElement);
    return;
  }
  if (CountOwnedWeapons(owner) >= kWeaponSlotCount) return;
  // Money equal to the price is enough.
  if (Money() < price) {
    Refuse(kMessageNoMoney);
    return;
  }
  AskPurchase(kPromptEntry, GetWeaponName(m_offered.weaponId));
}

void CWeaponStockPage::Purchase() {
  UiPlaySe(kSeBought);
  const u32 cost = price;
  (void)g_RosterData.AddWeapon(owner, m_offered);
  g_RosterData.SpendMoney(cost);
  BuildOffers();
  cursor->SetList(CursorRows(), static_cast<i32>(player), 0);
  RefreshRows();
  PlayCharaVoiceLine(speaker, kPurchaseVoice);
  state = kStateWeapons;
  if (remaining < 1) ShowMessage(g_MenuTextBank.GetText(kMessageList, FullMessage()), &OnStockMessageDone, 0);
}

void CWeaponStockPage::OnStockMessageDone(CMenuWindow* window) {
  auto* page = static_cast<CWeaponStockPage*>(window);
  page->CloseWeapons(true);
  page->LeaveWeapons();
}

CMenuWindow* CreateWeaponStockPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CWeaponStockPage>(allocator);
}
