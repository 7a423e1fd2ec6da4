#pragma once
// CBattleHud: the in-battle 2-D display as one object, owned by the battle
// main object. It builds its children in a fixed order, steps them once a
// frame and draws them in a fixed order on the UI layers, on the 1920x1080
// virtual screen. It decides what hides while a banner runs, while the
// screen fades, in split view and after the battle is decided, and shows the
// result banner and plays the result effect once the battle ends.
//
// The composite is the announcement strip extended by the other panels: the
// speech panel, the mission panel, the two briefing banners, the timed
// effect row, the order cut-in, the game mode 3 panel, the tip panel, the
// support call notice, the leaders' state notices and the captured text list the two message panels lay
// their glyphs into. Update takes the frame step factor (step seconds x 60).
// Children come from the allocator given to Init (tag 45) and go back to it
// in Term; Term copes with any child missing. Main thread only.
#include "game/hud/hud_announce_panel.h"
#include "game/hud/hud_balance_gauge.h"
#include "game/hud/hud_banners.h"
#include "game/hud/hud_call_notice.h"
#include "game/hud/hud_clock_gauge.h"
#include "game/hud/hud_cut_in.h"
#include "game/hud/hud_event_queues.h"
#include "game/hud/hud_notice_part.h"
#include "game/hud/hud_leader_notices.h"
#include "game/hud/hud_level_banner.h"
#include "game/hud/hud_message_panel.h"
#include "game/hud/hud_mission_panel.h"
#include "game/hud/hud_mode_info.h"
#include "game/hud/hud_notice_queue.h"
#include "game/hud/hud_player_panel.h"
#include "game/hud/hud_services.h"
#include "game/hud/hud_status_icons.h"
#include "game/hud/hud_tip_panel.h"
#include "game/hud/notice_layout.h"
#include "game/hud/notice_strip.h"
#include "game/hud/hud_unit_labels.h"
#include "game/hud/target_gauge.h"
#include "game/hud/world_icon_layer.h"

class CBattleHud : public CHudAnnouncePanel {
 public:
  static constexpr u32 kLayerMain = 11, kLayerDivider = 10, kLayerBanner = 13;
  // The result banner's sprites on the HUD sheet.
  static constexpr u32 kResultWin = 2, kResultLoss = 0, kResultMode3 = 4, kResultMode3Special = 6;
  static constexpr u32 kEffectWin = 1257, kEffectLoss = 1258;
  static constexpr i32 kCapturedGlyphs = 256;

  // The mission panel reads the battle event system's missions through
  // `missions`; null shows none.
  explicit CBattleHud(IHudMissionSource* missions = nullptr);
  ~CBattleHud() override;

  // Stops at the first step that fails (false); the set-up then calls Term.
  // The captured text list is allocated last.
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  // `factor`: the step time x 60.
  void UpdateHud(f32 factor);
  void DrawHud();
  // Resets the player panels and gives them their players (panel 0 the
  // local player in online play), fills the mission panel with the
  // unfinished missions when the battle has a mission list, and refills the
  // timed effect row. Always true.
  bool StartBattle();
  // The announcement or speech panel is not idle: the event system holds
  // its next event meanwhile.
  [[nodiscard]] bool IsMessageShowing() const;

  void DrawResultBanner();
  void DrawBattleTimer();
  // Only the per-player unit labels, under the mask defaults; nothing while
  // the overhead parts are off (DrawTalkPass ends with it).
  void DrawPlayerPass();
  // A conversation shows in the notice layout (the battle talk window): the
  // flow state then draws DrawTalkPass instead of DrawHud.
  // The window's text state, not its menu state: a closed window keeps its
  // menu state until it is stepped again, which the talk no longer does.
  [[nodiscard]] bool IsTalkShowing() const { return noticeLayout && noticeLayout->IsBoxVisible(); }
  // The clock gauge on the main layer, then the per-player pass.
  void DrawTalkPass();
  // The world icons with the viewing player's camera inside mask reference
  // 3; the flow states call it in game mode 0 (field) and in game mode 3
  // while no field event runs. Nothing without the layer or a camera.
  void DrawWorldIcons();

  // The level-up (kind 0) and grade-up (kind 6) banners: each one showing
  // closes, then the kind's banner opens with its tracks cleared; other
  // kinds only close.
  static constexpr u32 kBannerLevelUp = 0, kBannerGradeUp = 6;
  void ShowBanner(u32 kind);
  void HideBanners();
  void DrawBanners(u32 layer);
  // The event banner: the strip's map-briefing frame (style 0) or its
  // marker-set frame (style 1), with their banners when the options allow.
  void ShowEventBanner(const char* text, u32 style);

  // New, Init; a failed Init is undone and gives null, as does a refused
  // allocation.
  [[nodiscard]] static CNoticeLayout* CreateNoticeLayout(orgl::IMemoryAllocator* allocator);
  [[nodiscard]] static CHudBannerA* CreateBannerA(orgl::IMemoryAllocator* allocator, IHudTipSink* tips);
  [[nodiscard]] static CHudBannerB* CreateBannerB(orgl::IMemoryAllocator* allocator);
  [[nodiscard]] static CHudNoticeQueue* CreateNoticeQueue(orgl::IMemoryAllocator* allocator);
  // New only: menu pages set their own gauge up (Init, then
  // SetupBattleClockGauge).
  [[nodiscard]] static CHudClockGauge* CreateClockGauge(orgl::IMemoryAllocator* allocator);

  // Either briefing banner shows.
  [[nodiscard]] bool IsAnyBannerShowing() const {
    return briefingBanner.IsHudBannerShowing() || cutInBanner.IsHudBannerShowing();
  }
  // A banner shows or the order cut-in runs: the other parts wait.
  [[nodiscard]] bool IsSuspended() const { return IsAnyBannerShowing() || fullScreenCutIn.IsBusy(); }
  // The player uses the support call on show: an order is spent. Its cost
  // (battle constant 62) leaves the call points, the order-active bit
  // rises, the cut-in shows the orders left (a stone each) and the notice
  // ends. False while no call shows, it is ending or an order still runs.
  bool SpendOrder();
  // The same use when the caller has taken the cost already (the
  // exploration state's support gauge is the call points): the cut-in shows
  // the orders the call points still hold.
  bool UseCallOnShow();
  // A showing banner's header has landed in the strip: the strip runs again.
  [[nodiscard]] bool IsBannerHeaderLanded() const;

  CHudSpeechPanel speechPanel;
  CHudMissionPanel missionPanel;
  CHudBriefingBanner briefingBanner;
  CHudCutInBanner cutInBanner;
  CHudTimedEffectList timedEffects;
  CHudFullScreenCutIn fullScreenCutIn;
  CHudModeInfoPanel modeInfoPanel;  // game mode 3 only
  CTipPanel tipPanel;
  CSupportCallNotice supportCallNotice{&tipPanel};
  CHudLeaderNotices leaderNotices;
  // Help pop-ups the events asked for: each goes to the guide pop-up once
  // it is hidden, while the HUD is not suspended.
  CHudHelpPopupQueue helpPopups;
  CHudCaptionList captions;
  // The notice start opens in the pop-up panel.
  CHudNoticePart notice;
  SHudTextList capturedText;
  CHudBalanceGauge* balanceGauge = nullptr;  // top right, beside the battle map
  CHudTargetGauge* targetGauge = nullptr;
  CHudNoticeStrip* noticeStrip = nullptr;
  CNoticeLayout* noticeLayout = nullptr;
  CHudWorldIconLayer* worldIcons = nullptr;  // game modes 0 and 3 only

  // The items the field events gave, in order: (kind 0, the item's
  // sub-index, the count). Appends are ignored once the 16 are taken.
  struct SItemLogEntry {
    u32 kind = 0;
    u32 subIndex = 0;
    u32 count = 0;
  };
  static constexpr u32 kItemLogCapacity = 16;
  SItemLogEntry itemLog[kItemLogCapacity];
  u32 itemLogCount = 0;
  // False when the log is full (nothing was appended).
  bool AddItemLog(u32 subIndex, u32 count);
  // What the player forces took off the field, in order: (force, pick-up
  // kind 0-17, amount). Appends are ignored once the 16 are taken.
  struct SPickupLogEntry {
    u32 force = 0;
    u32 kind = 0;
    u32 amount = 0;
  };
  SPickupLogEntry pickupLog[kItemLogCapacity];
  u32 pickupLogCount = 0;
  // False when the log is full (nothing was appended).
  bool AddPickupLog(u32 force, u32 kind, u32 amount);
  [[nodiscard]] orgl::IMemoryAllocator* Allocator() const { return m_allocator; }

  // Player 0's status panel, and player 1's in split view.
  CHudPlayerPanel* playerPanels[2] = {};
  CHudUnitLabels* unitLabels = nullptr;
  CHudClockGauge* clockGauge = nullptr;    // open from Init
  CHudNoticeQueue* noticeQueue = nullptr;  // item and goal notices, open from Init
  CHudBannerA* bannerA = nullptr;          // level up
  CHudBannerB* bannerB = nullptr;          // grade up
  SHudEffect resultEffect;

 private:
  // The start clock's two-hour period of the day (0-11).
  static u32 StartPeriod();
  void ShowNextHelpPopup();
  // A call shows, is not ending, and neither cut-in runs.
  [[nodiscard]] bool CanUseCall() const;
  void StartOrder(u32 pointsLeft);
  orgl::IMemoryAllocator* m_allocator = nullptr;
};

// The battle load's HUD: the composite made through `allocator` (tag 45),
// initialised and handed to the battle main object; false, with nothing
// left behind, without a battle main object or when Init fails.
[[nodiscard]] bool SetupBattleHud(orgl::IMemoryAllocator* allocator, IHudMissionSource* missions);
// Term, destructor and free through the allocator it came from; nothing
// without a HUD.
void TeardownBattleHud();
// The battle main object's HUD; null outside a battle.
[[nodiscard]] CBattleHud* GetBattleHud();

// The exploration state's frame of the composite's tip panel and call
// notice (frames); pad bit 0x100 pressed spends an order on the call on
// show.
void FieldHudStep(CBattleHud& hud, f32 frames, u32 padPressed);
