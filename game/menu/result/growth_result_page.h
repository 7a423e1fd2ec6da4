#pragma once
// The growth result page (page 3 of the result screen, the only page a lost
// battle shows; the exploration result screen uses it too): up to four
// party charas one after another, each with its portrait and name plate, a
// status panel comparing the battle's growth record with the roster's
// record from before the battle (level, experience, five stats and their
// gains, growth stages, level tier, weapon and weapon experience) that
// stamps the promotions now possible, and a gains panel with the battle's
// points and a newly learned weapon. Messages and one-time help pop-ups
// explain what happened; decide goes on to the next chara. Frames. Main
// thread only.
#include "game/data/roster_data.h"
#include "game/menu/menu_factory.h"
#include "game/ui/menu/menu_window.h"

class CMoneyCounter;
class CStampIcon;

namespace growth_result {
constexpr u32 kNoChara = 70;
constexpr u32 kNoWeapon = 363;
constexpr u32 kUnpromotedChara = 61;  // never gets promotion badges
constexpr u32 kLinkedCapChara = 65;   // stage A runs to 11
constexpr u32 kFlagWeaponLearned = 6595;    // + weapon
constexpr u32 kFlagWeaponAnnounced = 7684;  // + weapon
constexpr u32 kBadges = 5;

// Promotion checks by badge: level cap, (never), stage B, stage A, stage C.
bool BadgeCheck(u32 badge, const CCharaGrowth& growth);
// Any per-chara promotion is possible.
bool CanPromote(const CCharaGrowth& growth);
// The level tier of `after` is above that of `before`.
bool HasTierRisen(const CCharaGrowth& before, const CCharaGrowth& after);
// The chara upgrade screen offers a stage row (its lock bits leave one open).
bool IsPromotionFeatureOn();
// The weapon the chara's owner learned and that was not announced yet
// (sub-slot 1 of its weapon owner); kNoWeapon when none.
u32 UnannouncedWeapon(u32 chara);
// The gauge ratio of the weapon experience: 1 from weapon level 5, else the
// record's weapon experience / 100000 below rank 4 (1 at rank 4).
f32 WeaponGaugeRatio(const CCharaGrowth& growth, u32 weaponLevel);
// How much base stat 0-4 grew from `before` (null: no roster record) to
// `after`; 0 when it did not grow, and the panel then draws no gain.
u32 StatGain(const CCharaGrowth* before, const CCharaGrowth& after, u32 stat);
// The shown stage A: stage A + 1, at most 8 (11 for chara 65).
u32 ShownStageA(const CCharaGrowth& growth);
}  // namespace growth_result

// The portrait of the chara shown, sliding in and out.
class CGrowthPortraitPart : public CMenuPart {
 public:
  void Draw(u32 layer) override;
  u32 chara = growth_result::kNoChara;
};

// The battle's points and a newly learned weapon.
class CGrowthGainsPanel : public CMenuPart {
 public:
  void Draw(u32 layer) override;
  u32 points = 0;
  u32 weapon = growth_result::kNoWeapon;
  u32 chara = growth_result::kNoChara;
};

// The chara's record after the battle against the one before it, and the
// promotion badges stamped one after another.
class CGrowthStatusPanel : public CMenuPart {
 public:
  enum : u32 { kStamping = 0, kStamped = 1, kDone = 2 };
  static constexpr f32 kBadgeFrames = 30, kLastWait = 5;
  static constexpr u32 kSeBadge = 48;

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  // The records (the roster's may be null) and the party position; every
  // badge cleared and hidden, the stamping from the start.
  void Set(const CCharaGrowth* after, const CCharaGrowth* before, u32 position);
  // Whether promotion badges apply to the chara at all.
  bool BadgesApply() const;
  // A badge is still landing.
  bool IsBadgeLanding() const;

  CStampIcon* badges[growth_result::kBadges] = {};
  const CCharaGrowth* growth = nullptr;
  const CCharaGrowth* roster = nullptr;
  u32 partyPosition = 0;
  u32 badgeIndex = 0;
  f32 badgeTimer = kBadgeFrames;
  u32 subState = kStamping;

 private:
  void DrawRows(f32 x, f32 y, u32 layer, u8 a) const;
  void DrawStages(f32 x, f32 y, u32 layer, u8 a) const;
  void DrawWeapon(f32 x, f32 y, u32 layer, u8 a) const;
};

class CGrowthResultPage : public CMenuWindow {
 public:
  static constexpr u32 kParty = 4;
  static constexpr u32 kCaption = 117;
  static constexpr i32 kHeaderTitle = 27;
  static constexpr u32 kPopupPromote = 73, kPopupPoints = 84, kPopupWeapon = 87;
  static constexpr u32 kTextTierRose = 69, kTextRankRose = 70, kTextWeapon = 64;
  enum : u32 { kWaitBadges = 0, kPromote = 1, kPromotePopup = 2, kPoints = 3, kPointsPopup = 4, kWeapon = 5,
               kWeaponPopup = 6, kWaitDecide = 7 };

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  // The enter handlers' reset: caption, header, no party, the money part's
  // amount; `won` (result codes below 2) lets the gains panel open.
  void Reset(bool won);
  // Kept while fewer than four are held and the id is below 70.
  void AddPartyMember(u32 chara);
  // The current position's records and chara onto the parts (`first`: the
  // page's opening).
  void ShowPartyMember(bool first);
  u32 CurrentChara() const { return current < count ? party[current] : growth_result::kNoChara; }

  u32 flowState = kWaitBadges;
  CGrowthGainsPanel* gains = nullptr;
  CGrowthStatusPanel* status = nullptr;
  CGrowthPortraitPart* portrait = nullptr;
  CMoneyCounter* money = nullptr;
  u32 party[kParty] = {growth_result::kNoChara, growth_result::kNoChara, growth_result::kNoChara,
                       growth_result::kNoChara};
  u32 current = 0;
  u32 count = 0;
  u32 tierChecked = 0;
  u32 rankChecked = 0;
  u32 messageShowing = 0;
  u32 won = 1;
  u32 popupStarted = 0;
  // The current chara's records: the battle's and the roster's before it.
  CCharaGrowth after{};
  CCharaGrowth before{};
  u32 hasBefore = 0;

 private:
  void RunMessageChecks();
  void StepFlow(f32 dt);
  // Shows pop-up `entry` once (unless seen) and steps it; true once closed.
  bool StepPopup(u32 entry, f32 dt);
  void LoadRecords();
};
CMenuWindow* CreateGrowthResultPage(orgl::IMemoryAllocator* allocator);
