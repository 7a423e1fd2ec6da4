#pragma once
// CFieldMenu: the root of the pop-up pages that field and story events open
// over a battle in game modes 0 and 3 (entry card, award, info, the menu
// families' pages 3 and 4, result sequence) with a permanent overlay page
// (call-point gauge, area title card, a private screen fade). Built by the
// battle's HUD set-up, held by CBattleMain::m_fieldMenu, stepped and drawn
// by the battle and field flow states (FieldMenuUpdate, FieldMenuDraw) and
// driven by the field event manager and event director through its
// accessors. Frames.
#include "game/hud/fieldmenu/common_menu_part.h"
#include "game/hud/fieldmenu/field_pages.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/menu/menu_layout.h"

// The area's title: a band with the category's picture, opening over 45
// frames (sound 56 at 15), shown for 150, closing over 60. Categories 0-7
// are drawn; others show nothing and play nothing.
class CAreaTitleCard : public CMenuPart {
 public:
  enum : u32 { kCardHidden = 0, kCardShown = 1, kCardOpening = 2, kCardClosing = 3 };
  static constexpr f32 kSoundAt = 15.0f, kOpenFrames = 45.0f, kShowFrames = 150.0f, kCloseFrames = 60.0f;
  static constexpr u32 kSeTitle = 56, kCategories = 8, kPictureBase = 17686;

  void Start(i32 cardCategory);
  // 2 in the step the card becomes hidden.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  void Hide() override;
  void Close() override;
  bool IsCardUp() const { return cardState != kCardHidden; }
  bool IsDrawnCategory() const { return category >= 0 && category < static_cast<i32>(kCategories); }
  // The sound, once, for a drawn category.
  void PlaySoundOnce();

  i32 category = -1;
  u32 cardState = kCardHidden;
  f32 cardTime = 0.0f;
  u32 soundDone = 0;
};

// The call-point gauge is the common part: opened with the area index,
// busy while a points change counts, pinned to stay drawn.
using CFieldPointGauge = CCommonMenuPart;

class CFieldOverlayPage : public CFieldWindow {
 public:
  static constexpr u32 kAreasWithGauge = 13;
  bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  void DrawMain(u32 layer) override;
  bool IsPageDone() override { return IsPointGaugeIdle(); }
  bool IsPointGaugeIdle() const { return !pointGauge || pointGauge->busy == 0; }

  CScreenFade fade;
  CAreaTitleCard* titleCard = nullptr;
  CFieldPointGauge* pointGauge = nullptr;
};

class CFieldMenu : public CMenuLayout {
 public:
  enum : i32 { kEntry = 0, kAward = 1, kInfo = 2, kFamily3 = 3, kFamily4 = 4, kResult = 5, kOverlay = 6, kNoPage = 7 };
  static constexpr i32 kPages = 7;
  static constexpr i32 kBuildOrder[kPages] = {6, 0, 1, 2, 3, 5, 4};
  static constexpr u32 kAwardTaken = 3;
  static constexpr u32 kLayer = 7;
  // Allocates, constructs and Inits page n; null on failure (what it made
  // freed). Tests put their own in.
  using PageFactory = CFieldWindow* (*)(i32 page, orgl::IMemoryAllocator* allocator);

  explicit CFieldMenu(PageFactory factory = &BuildPage) : m_factory(factory) {}

  bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen(u32 param) override;
  i32 GetPageCount() const override { return kPages; }
  void DrawMain(u32) override {}

  static CFieldWindow* BuildPage(i32 page, orgl::IMemoryAllocator* allocator);
  static void OnEnterPage(CMenuLayout* layout);
  static u32 OnPageResult(CMenuLayout* layout, u32 result);

  // ---- accessors of the event and battle code
  void DismissTitleCard(bool immediately);
  bool IsTitleCardUp() const;
  void ShowTitleCard();
  CScreenFade* GetOverlayFade();
  bool IsPointGaugeBusy() const;
  void OpenPointGauge();
  void ClosePointGauge();
  void SetPointGaugePinned(u32 flag);
  bool IsCurrentPageDone();
  bool CanLeaveCurrentPage();
  CFieldFamilyPage* GetPage3() const;
  void OpenPage3();
  void OpenInfoPage(i32 id, u32 mode);
  void OpenEntryPage(i32 entry, u32 kind);
  void OpenResultPage(i32 id, u32 a, u32 b, u32 c, u32 d);
  // Kind 4 takes the pending award into page 4 (nothing without one);
  // other kinds open page 1.
  void OpenAwardPage(i32 entry, u32 kind);
  // A closed menu opens again with its pages as they stand (a notice page
  // switched to while it was closed steps on); OpenWithParam would drop it.
  void Reopen();

  // No pop-up page is up (the overlay page always is).
  [[nodiscard]] bool IsFieldMenuClosed() const {
    return !IsVisible() || currentPage < 0 || currentPage >= kOverlay;
  }
  CFieldOverlayPage* Overlay() const;
  CFieldWindow* Page(i32 n) const { return IsValidPage(n) && pages ? static_cast<CFieldWindow*>(pages[n]) : nullptr; }

 private:
  PageFactory m_factory;
};

// The battle's HUD set-up: in game modes 0 and 3 a field menu, opened (its
// gauge pinned in mode 0); null otherwise or on failure (the root freed).
[[nodiscard]] CFieldMenu* CreateFieldMenu(orgl::IMemoryAllocator* allocator, u32 gameMode,
                                          CFieldMenu::PageFactory factory = &CFieldMenu::BuildPage);
void DestroyFieldMenu(orgl::IMemoryAllocator* allocator, CFieldMenu* menu);

// The flow states' frame of the battle's field menu (nothing without one):
// its step (frames) and its draw before the HUD composite.
void FieldMenuUpdate(f32 frames);
void FieldMenuDraw();
