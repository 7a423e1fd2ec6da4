#pragma once
// Flow state 6: the title screen. It loads the title's pictures on the
// loader thread, shows the title page (game/menu/title) with the title
// menu, shows the one-time notices of the system flag byte, and, once an
// entry is decided, fades out and hands the flow to the state it names:
// 10 new campaign (change 7), 11 continue (change 8), 9 options (push 11,
// p1 2), 12 the further mode (change 54 at story step 176). With an online
// service its menu offers online play: the page's online request 2 runs the
// session road (game/online) over the title until both members are in step.
// No play time accrues while it runs.
#include "game/session/flow_state.h"
#include "game/online/net_session_road.h"
#include "game/ui/menu/menu_text_box.h"

class CTitleScreen;

class CTitleState final : public TTableSteppedFlowState<CTitleState, 4> {
 public:
  enum : i32 { kStepMenu = 0, kStepOnline = 1, kStepNotices = 2, kStepLeave = 3 };
  enum : u32 { kNoticeFurther = 0, kNoticeAllWars = 1, kNoNotice = 0xFFFFFFFF };
  static constexpr u32 kTitleMusic = 128;
  static constexpr u32 kFurtherModeStoryStep = 176;
  // System flag bits: further mode shown (1), its notice shown (2), every
  // war cleared (4), its notice shown (8) and suppressed (16). The second
  // notice marks only its own bits, so that the first still shows once.
  static constexpr u8 kFlagFurther = 0x01, kFlagFurtherNoticed = 0x02, kFlagAllWars = 0x04,
                      kFlagAllWarsNoticed = 0x08, kFlagAllWarsSuppressed = 0x10;

  struct S_NEXT_REQUEST {
    u32 id = 73;  // none
    u32 p[4] = {};
    u32 push = 0;
  };

  CTitleState();
  ~CTitleState() override;

  bool NeedsAsyncLoad() override { return true; }
  bool ShowsLoadingScreen() override { return true; }
  i32 LoadingScreenDelay() override { return 120; }
  [[nodiscard]] bool Load(u32 p1, u32 p2, u32 p3, u32 p4) override;
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Update(f32 factor) override;
  void Draw2D() override;
  bool Resume(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;

  CTitleScreen* GetTitleScreen() const { return m_title; }
  CMenuMessageBox& MessageBox() { return m_messageBox; }
  const S_NEXT_REQUEST& GetNextRequest() const { return m_next; }
  u32 GetNoticeCount() const { return m_noticeCount; }
  u32 GetNotice(u32 n) const { return n < 2 ? m_notices[n] : kNoNotice; }
  u32 GetOnlineSubStep() const { return m_onlineSubStep; }
  bool IsOnlineOverlayRunning() const { return m_onlineOverlay != 0; }
  const CNetSessionRoad& SessionRoad() const { return m_sessionRoad; }

  // The page's decided entry (CTitleScreen::kExit*): the request of step 3
  // and the fade-out; other entries do nothing.
  void Decide(u32 entry);
  // Collects the notices of the system flag byte; whether any was found.
  bool CollectNotices();

 private:
  void UpdateMenu(f32 factor);
  void UpdateOnlineOverlay(f32 factor);
  void EnterOnline();
  void UpdateOnline(f32 factor);
  void DrawOnline();
  void UpdateNotices(f32 factor);
  void UpdateLeave(f32 factor);
  void ShowNotice(u32 role);
  void Reopen();

  static const Steps kSteps;

  CTitleScreen* m_title = nullptr;
  CMenuMessageBox m_messageBox;
  u32 m_noticeCount = 0;
  u32 m_notices[2] = {kNoNotice, kNoNotice};
  u32 m_nextNotice = 0;
  S_NEXT_REQUEST m_next;
  u32 m_onlineSubStep = 3;
  u32 m_onlineOverlay = 0;
  u32 m_onlineDisconnect = 0;
  u32 m_onlineRequestFrames = 0;
  CNetSessionRoad m_sessionRoad;
  u32 m_noticesCollected = 0;
};
