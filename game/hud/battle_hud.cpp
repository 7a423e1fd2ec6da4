/*
 * Builds, steps, draws and frees the battle's on-screen display. SetupBattleHud makes the one HUD,
 * runs Init to create its children, and stores it on g_pBattleMain, where GetBattleHud finds it
 * until TeardownBattleHud. StartBattle then fills the panels with player and mission data, after
 * which UpdateHud advances time and DrawHud draws the result. Both of these split on IsSuspended:
 * the banners, the cut-in, the notices and the result run in either state, while most panels run
 * only when it is false. Many children exist only in some modes or after a full Init, so their
 * pointers are tested before use.
 */
#include "game/hud/battle_hud.h"

#include <algorithm>
#include <cassert>

#include "game/battle/state/battle_state.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/digit_strip.h"
#include "game/ui/text/text_printer.h"

namespace {

bool FlagSet(u64 bit) { return (g_BattleGlobals.flags & bit) != 0; }
bool SplitView() { return FlagSet(eBF_SPLIT_VIEW); }
const CUiResourceGroup* HudGroup() { return &g_UiResourceGroups[2]; }
const CUiResourceGroup* CommonGroup() { return &g_UiResourceGroups[1]; }

template <class T, class... A>
T* NewChild(orgl::IMemoryAllocator* allocator, A&&... args) {
  // Passes each argument on with its own value category, as std::forward would. Callers test the
  // result for null.
  return orgl::NewObject<T>(allocator, orgl::kAllocTagGame, static_cast<A&&>(args)...);
}

}  // namespace

// The base class is constructed before the members, so the addresses it is given here point at
// members that do not exist yet. They may be stored at this stage but not used.
CBattleHud::CBattleHud(IHudMissionSource* missions)
    : CHudAnnouncePanel(SHudAnnounceContext{HudGroup(), CommonGroup(), &capturedText, &briefingBanner, &cutInBanner}),
      speechPanel(HudGroup(), &capturedText),
      missionPanel(SHudMissionContext{HudGroup(), missions, this, &briefingBanner, &cutInBanner}),
      briefingBanner(HudGroup(), this),
      cutInBanner(HudGroup(), this),
      timedEffects(CommonGroup(), &briefingBanner) {}

// Frees nothing itself: the children need the allocator, which only Term is given. The assert
// catches a HUD destroyed with children still attached.
CBattleHud::~CBattleHud() {
  assert(!targetGauge && !noticeStrip && !noticeLayout && !noticeQueue && !worldIcons && !balanceGauge &&
         !clockGauge && !bannerA && !bannerB &&
         !capturedText.capture.sprites && !playerPanels[0] && !playerPanels[1] && !unitLabels &&
         "Term must run before the HUD is destroyed");
}

// Can fail at many points and does not undo its earlier steps. After false the caller must run
// Term, as SetupBattleHud does, before deleting the HUD.
bool CBattleHud::Init(orgl::IMemoryAllocator* allocator) {
  assert(allocator);
  assert(!m_allocator && !balanceGauge && !noticeLayout && "Init runs once until Term");
  m_allocator = allocator;
  helpPopups.Clear();
  captions.Clear();
  if (!CHudAnnouncePanel::Init(allocator) || !speechPanel.Init(allocator) || !missionPanel.Init(allocator))
    return false;
  if (!briefingBanner.Init() || !cutInBanner.Init() || !timedEffects.Init()) return false;
  fullScreenCutIn.Term();
  if (!modeInfoPanel.Init(allocator) || !tipPanel.Init() || !supportCallNotice.Init()) return false;
  playerPanels[0] = NewChild<CHudPlayerPanel>(allocator, HudGroup(), CommonGroup());
  if (!playerPanels[0]) return false;
  // Each rectangle is written as left, top, left plus width, top plus height, so kBlock comes out
  // as 96, 828, 510, 1026.
  static constexpr f32 kBlock[4] = {96, 828, 96 + 414, 828 + 198}, kRectB[4] = {120, 690, 120 + 276, 690 + 96},
                       kRectC[4] = {366, 696, 366 + 90, 696 + 72};
  playerPanels[0]->SetPlacement(kBlock);
  playerPanels[0]->SetRectB(kRectB);
  playerPanels[0]->SetRectC(kRectC);
  if (SplitView()) {
    // The second panel keeps a zero origin.
    playerPanels[1] = NewChild<CHudPlayerPanel>(allocator, HudGroup(), CommonGroup());
    if (!playerPanels[1]) return false;
  }
  unitLabels = NewChild<CHudUnitLabels>(allocator);
  if (!unitLabels || !unitLabels->Init(allocator)) return false;
  // In other modes worldIcons stays null, which is why Term and DrawWorldIcons test it.
  if (g_BattleGlobals.gameMode == 0 || g_BattleGlobals.gameMode == 3) {
    worldIcons = NewChild<CHudWorldIconLayer>(allocator);
    if (!worldIcons || !worldIcons->Init(allocator)) return false;
  }
  balanceGauge = NewChild<CHudBalanceGauge>(allocator, HudGroup());
  if (!balanceGauge) return false;
  u32 t1 = 0, t2 = 0;
  hud::ScenarioGaugeThresholds(&t1, &t2);
  // These are the values the two sides start the battle with; UpdateHud feeds in the current ones
  // afterwards.
  balanceGauge->Setup(1416.0f, 75.0f, 360.0f, 24.0f, static_cast<f32>(g_BattleGlobals.sideGaugeStart[0]),
                      static_cast<f32>(g_BattleGlobals.sideGaugeStart[1]), static_cast<f32>(t1),
                      static_cast<f32>(t2));
  targetGauge = NewChild<CHudTargetGauge>(allocator);
  if (!targetGauge) return false;
  noticeStrip = NewChild<CHudNoticeStrip>(allocator);
  if (!noticeStrip) return false;
  // The player panels must already exist here. Outside split view the second pointer is null.
  noticeStrip->SetPanels(playerPanels[0], playerPanels[1]);
  clockGauge = CMenuObject::Create<CHudClockGauge>(allocator, HudGroup(), CommonGroup());
  if (!clockGauge) return false;
  SetupBattleClockGauge(clockGauge, StartPeriod(), g_BattleGlobals.scenarioId, CHudClockGauge::kModeRunning);
  clockGauge->Open();
  bannerA = CreateBannerA(allocator, &tipPanel);
  if (!bannerA) return false;
  bannerB = CreateBannerB(allocator);
  if (!bannerB) return false;
  noticeLayout = CreateNoticeLayout(allocator);
  if (!noticeLayout) return false;
  noticeQueue = CreateNoticeQueue(allocator);
  if (!noticeQueue) return false;
  noticeQueue->Open();
  // modeInfoPanel is initialised in every mode, but only game mode 3 sets it up, opens it, steps
  // it and draws it.
  if (g_BattleGlobals.gameMode == 3) {
    SetupModeInfo(&modeInfoPanel, hud::ModeRecordIndex());
    modeInfoPanel.Open();
  }
  return CTextCapture::Alloc(&capturedText.capture, allocator, kCapturedGlyphs);
}

u32 CBattleHud::StartPeriod() {
  // Whole seconds of the start clock, folded into the day.
  const i64 seconds = static_cast<i64>(g_BattleGlobals.clockStart);
  // The day is cut into twelve periods of 7200 seconds, giving 0 to 11. Adding a day before the
  // second remainder handles a negative clock: -3600 leaves -3600, becomes 82800 and gives period
  // 11. A clock of 90000 wraps to 3600 and gives period 0.
  return static_cast<u32>((seconds % 86400 + 86400) % 86400 / 7200);
}

CHudBannerA* CBattleHud::CreateBannerA(orgl::IMemoryAllocator* allocator, IHudTipSink* tips) {
  return CMenuObject::Create<CHudBannerA>(allocator, HudGroup(), tips);
}

CHudBannerB* CBattleHud::CreateBannerB(orgl::IMemoryAllocator* allocator) {
  return CMenuObject::Create<CHudBannerB>(allocator, HudGroup());
}

CHudNoticeQueue* CBattleHud::CreateNoticeQueue(orgl::IMemoryAllocator* allocator) {
  return CMenuObject::Create<CHudNoticeQueue>(allocator);
}

CHudClockGauge* CBattleHud::CreateClockGauge(orgl::IMemoryAllocator* allocator) {
  return CMenuObject::New<CHudClockGauge>(allocator, HudGroup(), CommonGroup());
}

CNoticeLayout* CBattleHud::CreateNoticeLayout(orgl::IMemoryAllocator* allocator) {
  return CMenuObject::Create<CNoticeLayout>(allocator);
}

// Also runs after a failed Init, so any child may be missing. Children that hold effects or
// allocations of their own give them up before they are deleted, and those made through
// CMenuObject go back through CMenuObject::Destroy. Every pointer is cleared, as the destructor's
// assert demands.
void CBattleHud::Term(orgl::IMemoryAllocator* allocator) {
  assert((!m_allocator || allocator == m_allocator) && "Term frees with the allocator Init took");
  ResetPrimMaskDefaults();
  CHudAnnouncePanel::Term(allocator);
  speechPanel.Term(allocator);
  missionPanel.Term(allocator);
  timedEffects.Term();
  fullScreenCutIn.Term();
  // No order or call cut-in outlives the HUD: a raised bit would hold the
  // next battle's call notice for good.
  hud::ClearOrderActive();
  modeInfoPanel.Term(allocator);
  // The handle may never have been set or its effect may have ended, so it is released only while
  // the service still reports it alive.
  if (g_HudServices.effects && g_HudServices.effects->IsAlive(resultEffect))
    g_HudServices.effects->Release(resultEffect);
  resultEffect = SHudEffect{};
  for (CHudPlayerPanel*& panel : playerPanels) {
    if (panel) panel->ReleaseEffects();
    orgl::DeleteObject(allocator, panel);
    panel = nullptr;
  }
  if (unitLabels) unitLabels->Release(allocator);
  orgl::DeleteObject(allocator, unitLabels);
  unitLabels = nullptr;
  if (worldIcons) worldIcons->Release(allocator);
  orgl::DeleteObject(allocator, worldIcons);
  worldIcons = nullptr;
  orgl::DeleteObject(allocator, balanceGauge);
  balanceGauge = nullptr;
  orgl::DeleteObject(allocator, targetGauge);
  targetGauge = nullptr;
  orgl::DeleteObject(allocator, noticeStrip);
  noticeStrip = nullptr;
  CMenuObject::Destroy(allocator, clockGauge);
  clockGauge = nullptr;
  CMenuObject::Destroy(allocator, noticeQueue);
  noticeQueue = nullptr;
  CMenuObject::Destroy(allocator, noticeLayout);
  noticeLayout = nullptr;
  CMenuObject::Destroy(allocator, bannerA);
  bannerA = nullptr;
  CMenuObject::Destroy(allocator, bannerB);
  bannerB = nullptr;
  CTextCapture::Free(&capturedText.capture, allocator);
  capturedText.owner = nullptr;
  // Clearing this lets Init run again. A caller that still needs the allocator must read it before
  // calling Term.
  m_allocator = nullptr;
}

// Needs a finished Init, and always returns true.
bool CBattleHud::StartBattle() {
  assert(m_allocator && "Init runs before the battle starts");
  if (playerPanels[0]) {
    playerPanels[0]->ResetForBattle();
    // Online, the first panel follows this machine's player; otherwise it follows player 0. The
    // second panel, in split view, is always player 1.
    playerPanels[0]->SetPlayer(FlagSet(eBF_ONLINE) ? g_BattleGlobals.localPlayer : 0);
  }
  if (SplitView() && playerPanels[1]) {
    playerPanels[1]->ResetForBattle();
    playerPanels[1]->SetPlayer(1);
  }
  // The HUD keeps no mission source of its own, so it reads the one handed to the panel at
  // construction. A null source, or one without a list, adds no missions.
  IHudMissionSource* missions = missionPanel.ctx.source;
  if (missions && missions->HasMissionList()) {
    for (u32 i = 0; i < CHudMissionPanel::kMissions; ++i) {
      const SHudMissionRecord* record = missions->GetMission(i);
      // Unfinished: running (status 0) and not decided.
      if (record && record->status == 0 && record->result == SHudMissionRecord::kNoResult)
        missionPanel.AddMissionQuiet(i, missions->GetMissionName(i));
    }
  }
  timedEffects.Rebuild();
  leaderNotices.Reset();
  return true;
}

// Closes whichever level banner is visible before opening the new one. An unknown kind therefore
// only closes.
void CBattleHud::ShowBanner(u32 kind) {
  for (CHudLevelBanner* banner : {static_cast<CHudLevelBanner*>(bannerA), static_cast<CHudLevelBanner*>(bannerB)})
    if (banner && !banner->IsHidden()) banner->Close();
  // The two banners have different types, so the casts give the branches one common pointer type.
  CHudLevelBanner* opened = kind == kBannerLevelUp   ? static_cast<CHudLevelBanner*>(bannerA)
                            : kind == kBannerGradeUp ? static_cast<CHudLevelBanner*>(bannerB)
                                                     : nullptr;
  if (!opened) return;
  opened->ResetTracks();
  opened->Open();
}

void CBattleHud::HideBanners() {
  if (bannerA) bannerA->Hide();
  if (bannerB) bannerB->Hide();
}

void CBattleHud::DrawBanners(u32 layer) {
  if (bannerA) bannerA->Render(layer);
  if (bannerB) bannerB->Render(layer);
}

// Covers both message panels: the announce panel this class derives from, and the speech panel.
bool CBattleHud::IsMessageShowing() const {
  return panelState != kIdle || speechPanel.panelState != kIdle;
}

// A call can be used only while its notice is active, not ending and holds a valid id, and no
// cut-in is playing. StartOrder depends on the id check, because it casts callId to unsigned.
bool CBattleHud::CanUseCall() const {
  const CSupportCallNotice& call = supportCallNotice;
  if (!call.active || call.ending || call.callId < 0) return false;
  return !hud::IsCallCutInRunning() && !fullScreenCutIn.IsBusy();
}

// Callers check CanUseCall first. The remaining points are turned into whole stones by integer
// division, so a part stone is dropped. The notice is ended last, after its id has been read.
void CBattleHud::StartOrder(u32 pointsLeft) {
  CSupportCallNotice& call = supportCallNotice;
  fullScreenCutIn.Start(static_cast<u32>(call.callId), pointsLeft / CSupportCallNotice::kPointsPerStone);
  // Only a running cut-in clears the bit again.
  if (fullScreenCutIn.IsBusy()) hud::RaiseOrderActive();
  call.End();
}

// Pays the call's cost and starts the cut-in with what is left. UseCallOnShow starts the same
// cut-in without spending, passing the current points instead.
bool CBattleHud::SpendOrder() {
  if (!CanUseCall()) return false;
  StartOrder(hud::SpendCallPoints(hud::BattleConstant(CSupportCallNotice::kCostWord)));
  return true;
}

bool CBattleHud::UseCallOnShow() {
  if (!CanUseCall()) return false;
  StartOrder(hud::CallPoints());
  return true;
}

// UpdateHud uses this to start the announce panel moving while the HUD is suspended. Either banner
// will do here, though DrawHud shows that panel only under the briefing banner.
bool CBattleHud::IsBannerHeaderLanded() const {
  return (briefingBanner.IsHudBannerShowing() && briefingBanner.IsBannerPast080()) ||
         (cutInBanner.IsHudBannerShowing() && cutInBanner.IsBannerPast080());
}

// Style 0 goes to the briefing category and every other value to the cut-in category.
void CBattleHud::ShowEventBanner(const char* text, u32 style) {
  ShowMessage(text, style == 0 ? kCategoryBriefing : kCategoryCutIn, -1);
}

void CBattleHud::ShowNextHelpPopup() {
  // An entry is popped only once the pop-up is free to show it, so entries wait in the queue while
  // another pop-up is open.
  if (helpPopups.IsEmpty() || !g_pPopupPanel || !g_pPopupPanel->IsHidden()) return;
  // The event flagged the entry seen already; the pop-up holds the battle.
  g_pPopupPanel->Show(0, static_cast<i32>(helpPopups.Pop()), CPopupPanel::kCentred, 0, 1, 1);
}

void CBattleHud::UpdateHud(f32 factor) {
  assert(factor >= 0.0f && "the step time never runs backwards");
  // The factor counts sixtieths of a second: 1 gives 1/60 s and 2 gives 1/30 s. Children differ in
  // the unit they take, some getting the factor and others the seconds, so check which before
  // adding a call.
  const f32 seconds = factor / 60.0f;
  missionPanel.Step(factor);
  briefingBanner.Update(seconds);
  cutInBanner.Update(seconds);
  if (!IsSuspended() && clockGauge) clockGauge->Step(seconds);
  fullScreenCutIn.Update(seconds);
  if (noticeQueue) noticeQueue->Step(factor);
  if (!IsSuspended()) {
    UpdatePanel(factor);
    speechPanel.UpdatePanel(factor);
    (void)tipPanel.Update(factor);
    (void)supportCallNotice.Update(factor);
    leaderNotices.Update(seconds);
    ShowNextHelpPopup();
    timedEffects.Rebuild();
    if (g_BattleGlobals.gameMode == 3) modeInfoPanel.Step(factor);
    if (playerPanels[0]) playerPanels[0]->Update(seconds);
    if (unitLabels) unitLabels->Update(seconds);
    if (balanceGauge)
      balanceGauge->SetValues(static_cast<f32>(g_BattleGlobals.sideGauge[0]),
                              static_cast<f32>(g_BattleGlobals.sideGauge[1]));
    if (noticeStrip) noticeStrip->Update(seconds);
    // targetGauge is created in split view too, but is updated and drawn only in the single view.
    if (SplitView()) {
      if (playerPanels[1]) playerPanels[1]->Update(seconds);
    } else if (targetGauge) {
      targetGauge->Update(seconds);
    }
    // The level banners count frames.
    if (bannerA) bannerA->Step(seconds * 60.0f);
    if (bannerB) bannerB->Step(seconds * 60.0f);
  } else if (fullScreenCutIn.IsBusy()) {
    if (playerPanels[0]) playerPanels[0]->ReleaseLampEffects();
  } else {
    // A banner hides the panels: their lamp effects go and are rebuilt after.
    if (playerPanels[0]) playerPanels[0]->ReleaseLampEffects();
    if (SplitView() && playerPanels[1]) playerPanels[1]->ReleaseLampEffects();
    // While suspended, the announce panel stands still until a banner has landed, so its message
    // does not run on before it can be seen.
    if (IsBannerHeaderLanded()) UpdatePanel(factor);
  }

  // From here on only the end of the battle matters: lamp effects go, and the result effect is
  // started unless it is already alive or the game mode is 3.
  if (!HudIsBattleEnded()) return;
  if (playerPanels[0]) playerPanels[0]->ReleaseLampEffects();
  IHudEffects* effects = g_HudServices.effects;
  if (!effects || effects->IsAlive(resultEffect) || g_BattleGlobals.gameMode == 3) return;
  // 0 means no effect. Results 0 and 1 count as a win, 2 to 4 as a loss, and others play nothing.
  // A set HUD state bit holds back the win effect, just as it holds back the win sprite in
  // DrawResultBanner.
  u32 effect = 0;
  switch (g_BattleGlobals.result) {
    case 0:
    case 1:
      assert(g_HudServices.battle && "a won battle has its battle services");
      if (!g_HudServices.battle->TestHudStateBit()) effect = kEffectWin;
      break;
    case 2:
    case 3:
    case 4:
      effect = kEffectLoss;
      break;
    default:
      break;
  }
  if (effect) effects->PlayAtOrigin(effect, &resultEffect);
}

void CBattleHud::DrawHud() {
  // Tested before the screen fade, so the result banner is drawn even in the fade states that hide
  // the rest of the HUD.
  if (HudIsBattleEnded()) return DrawResultBanner();
  const u32 fade = g_ScreenFade.GetState();
  if (fade == 1 || fade == 2) return;
  const bool hideGauges =
      g_BattleGlobals.gameMode == 3 && g_HudServices.battle && g_HudServices.battle->IsFieldEventBusy();
  briefingBanner.Draw(kLayerBanner);
  cutInBanner.Draw(kLayerBanner);
  if (!IsSuspended() && !hideGauges && clockGauge) clockGauge->Render(kLayerMain);
  fullScreenCutIn.Draw(kLayerMain);
  if (noticeQueue) noticeQueue->Render(kLayerMain);
  if (!IsSuspended()) {
    // Once the battle is decided only messages and speech remain, plus the mission panel if it
    // asks to stay.
    if (FlagSet(eBF_DECIDED)) {
      Render(kLayerMain);
      speechPanel.Render(kLayerMain);
      if (missionPanel.IsShownAfterDecision()) missionPanel.Render(kLayerMain);
      return;
    }
    const bool overheadOff = HudIsPlayerResourceSetFlagged() || HudIsHudSuppressed();
    if (!overheadOff) missionPanel.Render(kLayerMain);
    Render(kLayerMain);
    speechPanel.Render(kLayerMain);
    tipPanel.Draw(kLayerMain);
    supportCallNotice.Draw(kLayerMain);
    leaderNotices.Draw(kLayerMain);
    timedEffects.Draw(kLayerMain);
    if (!overheadOff && !FlagSet(eBF_FORCE_EVENT)) DrawPlayerPass();
    if (!hideGauges && playerPanels[0]) playerPanels[0]->Draw(kLayerMain);
    // Game mode 3's score and medal plates go with the gauges.
    if (!hideGauges && g_BattleGlobals.gameMode == 3) modeInfoPanel.Render(kLayerMain);
    IHudBattleMap* map = g_HudServices.battleMap;
    // Needs a visible battle map as well as the gauge, and is never drawn in game mode 3.
    if (balanceGauge && g_BattleGlobals.gameMode != 3 && map && map->IsVisible()) balanceGauge->Draw(kLayerMain);
    DrawBattleTimer();
    if (SplitView()) {
      if (playerPanels[1]) playerPanels[1]->Draw(kLayerMain);
      if (!overheadOff) {
        // The divider spans the left two thirds at y 360 of the virtual
        // screen: the split view's own screen layout.
        u8 colour[4];
        HudColour(127, colour);
        // Set after HudColour, so that 255 stands whatever that call wrote there.
        colour[3] = 255;
        g_Renderer2D.DrawLine(0.0f, 360.0f, 1280.0f, 360.0f, colour, 12, kLayerDivider);
      }
    } else {
      if (targetGauge) targetGauge->Draw(kLayerMain);
      if (noticeStrip) noticeStrip->Draw(kLayerMain);
    }
    DrawBanners(kLayerMain);
    return;
  }
  // Only the briefing banner lets the mission panel and the strip through,
  // once its header has come down and once it has landed; the cut-in lets
  // nothing through.
  if (fullScreenCutIn.IsBusy() || !briefingBanner.IsHudBannerShowing()) return;
  if (briefingBanner.IsBannerPast045()) missionPanel.Render(kLayerMain);
  if (briefingBanner.IsBannerPast080()) Render(kLayerMain);
}

void CBattleHud::DrawPlayerPass() {
  // DrawHud has tested the same conditions already, but DrawTalkPass calls this directly, so they
  // are needed here too.
  if (!unitLabels || HudIsPlayerResourceSetFlagged() || HudIsHudSuppressed() || FlagSet(eBF_FORCE_EVENT)) return;
  // The mask defaults are shared drawing state. Every path after this line must reach the reset
  // below, or later drawing would inherit them.
  SetPrimMaskDefaults(1, 3, 1);
  // At most two views are drawn however many players there are, and a player without a camera is
  // skipped.
  const u32 players = std::min(g_BattleGlobals.playerCount, 2u);
  for (u32 i = 0; i < players; ++i) {
    SHudCamera view{};
    if (hud::PlayerCamera(i, view.viewProjection, view.eye)) unitLabels->DrawForPlayer(view, i);
  }
  ResetPrimMaskDefaults();
}

// A full log refuses the entry and returns false; older entries are kept.
bool CBattleHud::AddPickupLog(u32 force, u32 kind, u32 amount) {
  if (pickupLogCount >= kItemLogCapacity) return false;
  pickupLog[pickupLogCount++] = {force, kind, amount};
  return true;
}

bool CBattleHud::AddItemLog(u32 subIndex, u32 count) {
  if (itemLogCount >= kItemLogCapacity) return false;
  itemLog[itemLogCount++] = {0, subIndex, count};
  return true;
}

// Draws through player 0's camera only. The early return comes before the mask defaults change, so
// it leaves nothing to reset.
void CBattleHud::DrawWorldIcons() {
  SHudCamera view{};
  if (!worldIcons || !hud::PlayerCamera(0, view.viewProjection, view.eye)) return;
  SetPrimMaskDefaults(1, 3, 1);
  worldIcons->Draw(CHudWorldIconLayer::kLayer, view);
  ResetPrimMaskDefaults();
}

// Draws just the clock gauge and the unit labels, without the rest of DrawHud.
void CBattleHud::DrawTalkPass() {
  if (clockGauge) clockGauge->Render(kLayerMain);
  DrawPlayerPass();
}

// Shows either the time left or, with the count-up flag, the time elapsed. With 300 seconds left
// and none of the timer flags set, nothing is drawn. With 90 left of 600 and counting up, it shows
// 510 in the warning colour.
void CBattleHud::DrawBattleTimer() {
  f32 timer = 0.0f, limit = 0.0f;
  if (!g_HudServices.battle || !g_HudServices.battle->GetFirstTimer(&timer, &limit)) timer = limit = 0.0f;
  if (timer < 0.0f) timer = 0.0f;
  f32 shown = timer;
  // Judged on the time left even when the display counts up; exactly 120 seconds already warns.
  bool warning = timer <= 120.0f;
  if (FlagSet(eBF_TIMER_COUNTS_UP)) {
    shown = limit - timer;
  } else if (!warning && !FlagSet(eBF_TIMER_SHOWN_A) && !FlagSet(eBF_TIMER_SHOWN_B)) {
    return;
  }
  // Minutes and seconds in the common digit strip; its cells take one colour
  // (the second colour of each pair has no part in them).
  const f32 at[2] = {832.0f, 125.0f};
  // The printer is shared, so its style is reset before the digits to drop leftovers and again
  // after them to leave none behind.
  g_TextPrinter.ResetStyle();
  // Counting up gives a negative value if the timer exceeds its limit; that is shown as zero.
  DrawCommonTime(at, shown < 0.0f ? 0.0f : shown, kLayerMain, warning ? 62 : 52, 0, 32.0f, 32.0f, 255);
  g_TextPrinter.ResetStyle();
}

void CBattleHud::DrawResultBanner() {
  const u32 result = g_BattleGlobals.result;
  // All bits set marks that no sprite was chosen, and nothing is then drawn.
  u32 sprite = ~0u;
  if (g_BattleGlobals.gameMode == 3) {
    // The special sprite needs result 1 and a scenario from 225 to 252, both ends included.
    // Everything else in game mode 3 shares one sprite, whatever the result.
    sprite = result == 1 && g_BattleGlobals.scenarioId >= 225 && g_BattleGlobals.scenarioId <= 252
                 ? kResultMode3Special
                 : kResultMode3;
  } else if (result <= 1) {
    if (!(g_HudServices.battle && g_HudServices.battle->TestHudStateBit())) sprite = kResultWin;
  } else if (result <= 4) {
    sprite = kResultLoss;
  }
  if (sprite == ~0u) return;
  const SUiSpriteRecord* record = HudSprite(sprite);
  if (!record) return;
  const f32 t = g_HudServices.battle ? g_HudServices.battle->GetResultClock() : 0.0f;
  constexpr f32 kX = 660.0f, kY = 348.0f, kRise = 0.4166667f;
  if (t < 0.8333334f) {
    const f32 r1 = GetRampProgress(0.0f, t, 0.4f, kRise);
    g_Renderer2D.DrawSpriteNatural(*record, kX, kY, kLayerBanner, static_cast<u8>(127.0f * r1), nullptr);
  }
  if (t < 60.0f) {
    // r2 sets both the sprite's opacity and the flash over it. At 0.25 the flash is 127, at 0.5 it
    // peaks at 255, and at 1 it is back to 0. r2 has to stay between 0 and 1 for these to fit a
    // byte.
    const f32 r2 = GetRampProgress(0.0f, t, 0.15f, kRise);
    g_Renderer2D.DrawSpriteNatural(*record, kX, kY, kLayerBanner, static_cast<u8>(255.0f * r2), nullptr);
    // A flash that peaks halfway through the fade-in.
    const f32 flash = r2 <= 0.5f ? 2.0f * 255.0f * r2 : 2.0f * 255.0f * (1.0f - r2);
    // Additive mode covers only the flash; normal mode is queued again right after it, so later
    // sprites on this layer blend as usual.
    QueueAdditiveRenderMode(kLayerBanner);
    g_Renderer2D.DrawSpriteNatural(*record, kX, kY, kLayerBanner, static_cast<u8>(flash), nullptr);
    QueueNormalRenderMode(kLayerBanner);
  }
}

// Null when there is no battle or its HUD has not been set up.
CBattleHud* GetBattleHud() { return g_pBattleMain ? g_pBattleMain->m_battleHud : nullptr; }

// The HUD is stored only after Init succeeds, so GetBattleHud never returns a half-built one. On
// failure, Term frees whatever Init had made before the object itself goes.
bool SetupBattleHud(orgl::IMemoryAllocator* allocator, IHudMissionSource* missions) {
  if (!g_pBattleMain || !allocator) return false;
  assert(!g_pBattleMain->m_battleHud && "one battle HUD at a time");
  CBattleHud* hud = NewChild<CBattleHud>(allocator, missions);
  if (!hud) return false;
  if (!hud->Init(allocator)) {
    hud->Term(allocator);
    orgl::DeleteObject(allocator, hud);
    return false;
  }
  g_pBattleMain->m_battleHud = hud;
  return true;
}

void TeardownBattleHud() {
  CBattleHud* hud = GetBattleHud();
  if (!hud) return;
  // Cleared first, so nothing can reach the HUD through GetBattleHud while it is being taken
  // apart.
  g_pBattleMain->m_battleHud = nullptr;
  // Read before Term, which clears the HUD's own copy; the delete below still needs it.
  orgl::IMemoryAllocator* allocator = hud->Allocator();
  hud->Term(allocator);
  orgl::DeleteObject(allocator, hud);
}

void FieldHudStep(CBattleHud& hud, f32 frames, u32 padPressed) {
  (void)hud.tipPanel.Update(frames);
  (void)hud.supportCallNotice.Update(frames);
  // The notice has just been stepped, so the press is judged on its current state. SpendOrder
  // ignores the press when no call can be used.
  if (padPressed & kPadUseCall) (void)hud.SpendOrder();
}
