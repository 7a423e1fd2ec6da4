#pragma once
// CHudAnnouncePanel: the wide message strip at the bottom centre of the
// battle screen. One announcement at a time in one of seventeen categories
// (frame colour, decoration, reading time, map briefing); the result stamp of
// a finished mission. Map-briefing announcements start a briefing banner and
// keep the strip up until the player presses decide or cancel.
#include "game/hud/hud_balance_gauge.h"
#include "game/hud/hud_message_panel.h"

class CHudBriefingBanner;
class CHudCutInBanner;

// What the strip draws with and drives; any entry may be null.
struct SHudAnnounceContext {
  const CUiResourceGroup* hudGroup = nullptr;     // sheet 17218
  const CUiResourceGroup* commonGroup = nullptr;  // sheet 17217
  SHudTextList* textList = nullptr;
  CHudBriefingBanner* briefingBanner = nullptr;
  CHudCutInBanner* cutInBanner = nullptr;
};

class CHudAnnouncePanel : public CHudMessagePanel {
 public:
  static constexpr u32 kTextBytes = 384;
  static constexpr u32 kCategoryCount = 17;
  static constexpr u32 kCategoryBriefing = 2, kCategoryCutIn = 13, kCategoryIcon = 14, kCategoryBadge = 15,
                       kCategoryCentred = 16;
  static constexpr f32 kEntering = 0.45f, kEnteringStamp = 1.8f, kLeaving = 0.15f, kPopup = 2.0f / 3.0f;
  enum : u32 {
    kElementStrip = 0,
    kElementTopEdge = 1,
    kElementBottomEdge = 2,
    kElementText = 3,
    kElement6 = 6,
    kElementStamp = 7,
    kElementPopup = 8,
    kElementStampSprite = 10,
    kElementStampWide = 11,
    kElementResultPopup = 12,
    kElementCategoryPopup = 13,
    kElementIconPopup = 15,
    kElementIcon = 16,
  };

  explicit CHudAnnouncePanel(const SHudAnnounceContext& context);

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void StepAnimation(f32 seconds) override;
  void DrawMain(u32 layer) override;
  void DrawText(u32 layer) override;

  void ShowMessage(const char* message, u32 newCategory, i32 voice);
  void EndBriefingLayout();
  void ShowStamp(i32 result);
  void ShowFailSeal();
  void PlaceStampSprite(const SUiSpriteRecord* sprite);
  void SetGaugeVisible(u32 flag) { gaugeVisible = flag; }
  bool IsShowingBriefing() const { return phase != 3 && isBriefing; }
  // Element 11 (with a stamp) or 7 of the current line class, on screen.
  void GetStampRect(f32 out[4]) const;
  // Left, top, right, bottom on screen; zeros for an element without a place.
  static void GetLayoutRect(u32 lineClassOf, u32 element, u32 categoryOf, f32 out[4]);
  // The stamp table: HUD sheet sprite of a mission result; -1 for none.
  static i32 StampSpriteOf(i32 result);
  // The phase alpha.
  u8 PhaseAlpha() const;

  SHudAnnounceContext ctx;
  CHudBalanceGauge balanceGauge;
  u32 phase = 3;
  f32 phaseTime = 0.0f;
  f32 popupTime = 0.0f;
  char text[kTextBytes] = {};
  u8 alpha = 0;
  const SUiSpriteRecord* frameSprite = nullptr;
  u32 colorIndex = 0;
  u8 lineClass = 0;
  u8 briefing = 0;
  u32 lineSpacing = 6;
  u32 category = 8;
  u32 gaugeVisible = 0;
  u32 stampShown = 0, isBriefing = 0, flagCat0 = 0, flagCat1 = 0, isBriefingB = 0, hasIcon = 0, iconSound = 0,
      hasBadge = 0, failShown = 0;
  f32 iconTime = 0.0f;
  const SUiSpriteRecord* stampSprite = nullptr;
  f32 stampRect[4] = {};
  const SUiSpriteRecord* popupSprite = nullptr;
  f32 popupRect[4] = {};
  u32 fontSize = 30;
  i32 stampKind = -1;
  u32 wrapped = 0;           // the text was wrapped
  f32 textWidth = 0.0f;      // at the laid-out size

 private:
  void SetPhase(u32 p) {
    phase = p;
    phaseTime = 0.0f;
  }
  void FitText();
  void CaptureText();
  void SetStripRect();
  void SetPopup(u32 sprite, u32 element);
  bool AnyBannerShowing() const;
  void EndShowingBanners();
  void DrawEdgeBars(u8 fade, u32 layer);
  void DrawResultStamp(u8 fade, u32 layer);
  void DrawStampAnimation(f32 t, u32 layer);
  void DrawIcon(u32 layer);
};
