#pragma once
// CWeaponOfferPage: what the weapon make page and the weapon stock page
// share. The player picks a chara from the chara list (state 0), looks at
// the weapons offered to its weapon owner (state 1, up to five rows with a
// price each and a detail panel; state 2 while the detail view is up), and
// buys one through a yes/no prompt (state 3). With a single chara the page
// opens straight on its weapons. The page reports 2 through its pending
// result when the player backs out of the first step or nothing is left to
// offer. The two pages differ in which charas they list, what they offer and
// what a purchase does. Main thread only.
#include "game/data/roster_data.h"
#include "game/menu/camp/parts/weapon_detail_panel.h"
#include "game/menu/camp/parts/weapon_list_parts.h"
#include "game/menu/menu_factory.h"
#include "game/ui/parts/menu_dialog.h"

class CMenuCharaList;

class CWeaponOfferPage : public CMenuWindow {
 public:
  enum : u32 { kStateCharas = 0, kStateWeapons = 1, kStateDetail = 2, kStatePrompt = 3 };
  static constexpr u32 kRows = 5;
  static constexpr u32 kNoChara = 70;
  static constexpr u32 kNoOwner = 67;
  static constexpr u32 kNoWeapon = 363;
  static constexpr u32 kMessageList = 5;
  static constexpr u32 kMessageNoMoney = 168;
  static constexpr u32 kCaptions[3] = {219, 231, 221};
  static constexpr u32 kPurchaseVoice = 2;
  // x, y, width, height.
  static constexpr f32 kWeaponArea[4] = {222, 300, 786, 636};
  static constexpr f32 kNameRow[4] = {312, 246, 588, 72};
  static constexpr f32 kPortrait[4] = {264, 222, 120, 108};
  static constexpr f32 kListRect[4] = {300, 300, 1122, 68};
  static constexpr f32 kDetailAt[2] = {972, 246};
  static constexpr f32 kDetailSize[2] = {1002, 750};

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnClose() override;
  void UpdateInput(f32 dt) override;
  // The pending result (2: back to the top page).
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  // Called by the root before the page opens.
  void Setup(u32 player, u32 speakerSlot);

  u32 GetState() const { return state; }
  u32 GetChosenChara() const { return chosen; }
  u32 GetOwner() const { return owner; }
  u32 GetOfferCount() const { return offerCount; }
  const CEquipItem& GetOffer(u32 n) const { return offers[n < kRows ? n : 0]; }
  u32 GetSelectedRow() const;

  CMenuDialog banner;
  CMenuCharaList* charaList = nullptr;
  CWeaponRow* rows[kRows] = {};
  CWeaponListCursor* cursor = nullptr;
  CWeaponDetailPanel* detail = nullptr;

 protected:
  // ---- what each page decides
  // The charas the list offers, in walk order (at most 69); the chara the
  // list starts on when several qualify (70: row 0).
  virtual u32 CollectCharas(u32* out, u32* startChara) = 0;
  // Setup: whether the page opens straight on one chara's weapons, given
  // how many charas were collected; the chara it opens on.
  virtual bool OpensOnSingleChara(u32 collected, const u32* charas, u32* chara) = 0;
  // Decide on a listed chara; false refuses (the page said why).
  virtual bool AcceptChara(u32 chara) = 0;
  // Fills offers, offerCount and prices for the chosen owner.
  virtual void BuildOffers() = 0;
  // Decide on the weapon under the cursor in state 1.
  virtual void DecideWeapon(u32 row) = 0;
  // The prompt's yes.
  virtual void Purchase() = 0;
  // The weapon under the cursor changed (its new mark may go).
  virtual void OnCursorWeapon(u32 previousWeapon) { (void)previousWeapon; }
  // The new badge of row n.
  virtual u32 RowBadge(u32 n) const { (void)n; return 0; }
  // Leaving the weapon list (cancel in state 1).
  virtual void OnLeaveWeapons() {}
  virtual u32 FirstRow() const { return 0; }
  // Rows the cursor walks (the offers unless a page repeats one).
  virtual u32 CursorRows() const { return offerCount; }

  // ---- shared steps
  void FillCharaList(const u32* charas, u32 n, u32 startChara);
  void OpenWeapons(u32 chara);
  void RefreshRows();
  void CloseWeapons(bool withDetail);
  // Back to the chara list (state 0) with two or more charas; else pending 2.
  void LeaveWeapons();
  void AskPurchase(u32 promptEntry, const char* name);
  void Refuse(u32 messageEntry);
  u32 WeaponUnderCursor() const;
  u32 Money() const { return g_RosterData.m_money; }

  static void OnPromptYes(CMenuWindow* window);
  static void OnPromptNo(CMenuWindow* window);

  CEquipItem offers[kRows] = {};
  u32 prices[kRows] = {};
  u32 offerCount = 0;
  u32 speaker = 19;
  u32 single = 0;
  u32 state = kStateWeapons;
  u32 pendingResult = 0;
  u32 chosen = kNoChara;
  u32 owner = kNoOwner;
  u32 lastWeapon = kNoWeapon;
  u32 player = 0;
  u32 listRows = 0;
  char text[512] = {};
};
