/*
 * Runs the steps between the war map and the battle as a table-driven state, with a second state
 * pushed over it to preload an introduction script. Load reads the entry flags and takes any
 * pending introduction, Enter picks the first step, and Update applies an exit or a step change
 * before it runs the current step. The steps pass their decisions on through members such as
 * m_choice, m_noticeEntry and m_introduction, and the outcome goes out through ReservePop. Both
 * states use one script player, so an atomic flag and a mutex keep the main and loader threads
 * apart.
 */
#include "game/session/states/battle_entry_sequence_state.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <mutex>

#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/frame_services.h"
#include "game/session/sequence_queue.h"
#include "game/session/states/battle_entry_host.h"
#include "game/data/game_flags.h"
#include "game/data/war_records.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/data/flow_state_ids.h"
#include "game/data/sequence_flags.h"

namespace {

using Seq = CBattleEntrySequenceState;

// The scene-script player's calls (ESceneScriptCall of game/event/scenescript).
enum : u32 { kScriptLoad = 0, kScriptStart = 1, kScriptBegin = 2, kScriptUpdate = 3, kScriptDraw = 4, kScriptLeave = 5 };
// Passed with the draw and leave calls, which act on whatever the player holds.
constexpr u32 kNoScript = 0xFFFFFFFF;
constexpr u32 kBoxLayer = 7;

// Set while state 52's Load owns the player on the loader thread.
std::atomic<bool> g_scriptPreloading{false};
// Held by 52's Load while the script starts: the start closes the caption
// bar on the loader thread, so the main thread steps and draws what shows
// the bar (the state below too) only on frames it can take this without
// waiting (a wait could hold the loader's own waits on the main thread).
std::mutex g_captionBarGuard;

// Main-thread entry to the script player. False also means that there is no player service, which
// lets UpdateIntroduction move on instead of waiting.
bool RunScript(u32 call, u32 script, f32 seconds) {
  assert(!g_scriptPreloading.load() && "the main thread waits for 52 to pop before it touches the player");
  return g_FlowServices.sceneScripts && g_FlowServices.sceneScripts->RunSceneScriptStep(call, script, seconds);
}

constexpr const char* kStepNames[] = {"IN",           "WAR_NAME",    "MAP_IN",        "NOTICE_PLACE", "INTRODUCTION_PRE",
                                      "INTRODUCTION", "BATTLE_SELECT", "CHARA_SELECT", "OUT",          "WAR_SELECT"};

// Without a host there is no map and no page: every choice is "leave", the
// road on into the battle.
IBattleEntryHost* Host() { return g_FlowServices.battleEntry; }

}  // namespace

// Rows stand in the order of kStepNames, since a step number selects both. The INTRODUCTION_PRE
// row has neither update nor draw: the preload state keeps stepping and drawing this state while
// the loader thread owns the script player, and the empty row keeps those frames away from it.
const Seq::Steps Seq::kSteps = {{
    {&Seq::EnterNothing, &Seq::UpdateIn, nullptr, nullptr, nullptr},
    {&Seq::EnterNothing, &Seq::UpdateWarName, &Seq::DrawStep2D, nullptr, nullptr},
    {&Seq::EnterMapIn, &Seq::UpdateMapIn, &Seq::DrawStep2D, nullptr, nullptr},
    {&Seq::EnterNoticePlace, &Seq::UpdateNoticePlace, &Seq::DrawStep2D, nullptr, nullptr},
    {&Seq::EnterIntroductionPre, nullptr, nullptr, nullptr, nullptr},
    {&Seq::EnterIntroduction, &Seq::UpdateIntroduction, &Seq::DrawIntroduction, nullptr, nullptr},
    {&Seq::EnterBattleSelect, &Seq::UpdateBattleSelect, &Seq::DrawStep2D, nullptr, nullptr},
    {&Seq::EnterCharaSelect, &Seq::UpdateCharaSelect, &Seq::DrawStep2D, nullptr, nullptr},
    {&Seq::EnterOut, &Seq::UpdateOut, nullptr, nullptr, nullptr},
    {&Seq::EnterWarSelect, &Seq::UpdateWarSelect, &Seq::DrawStep2D, nullptr, nullptr},
}};

CBattleEntrySequenceState::CBattleEntrySequenceState() : TTableSteppedFlowState(kSteps) {
  if (g_FlowServices.loadScreen) g_FlowServices.loadScreen->ResetLoadingIndicator();
  if (g_FrameServices.ui) g_FrameServices.ui->FadeIn(0.0f);
}

const char* CBattleEntrySequenceState::StepName(i32 step) {
  return step >= 0 && step < kStepCount ? kStepNames[step] : "";
}

// Turns the tint position into capture brightness and alpha. t = 0 gives 255 and 0, the untinted
// end; t = 0.5 gives 159 and 127; t = 1 gives 63.75, raised to 64, and 255. The clamps also keep
// both values inside a u8 before the casts.
void CBattleEntrySequenceState::TintFor(f32 t, u8* brightness, u8* alpha) {
  const f32 b = std::clamp(((1.0f - t) * 0.75f + 0.25f) * 255.0f, 64.0f, 255.0f);
  const f32 a = std::clamp(t * 255.0f, 0.0f, 255.0f);
  *brightness = static_cast<u8>(b);
  *alpha = static_cast<u8>(a);
}

// Diverts a step request to the notice while an entry waits to be announced. EnterNoticePlace
// clears m_noticeEntry, so the diversion happens once and the next request reaches its real
// target.
i32 CBattleEntrySequenceState::NoticeOr(i32 step) const {
  return m_noticeEntry != kNone ? kStepNoticePlace : step;
}

// ---- load, enter, leave ----------------------------------------------------

bool CBattleEntrySequenceState::Load(u32, u32, u32, u32) {
  m_host = Host();
  constexpr u32 kNoCaption = 303;
  if (g_FlowServices.loadScreen) g_FlowServices.loadScreen->ShowCaptionMessage(kNoCaption);
  const u32 flags = m_host ? m_host->GetBattleEntryFlags() : 0;
  if (m_host) m_host->ResetPlayMode();
  // Free selection also starts with the party page. m_war is not read from the progress data in
  // that case; UpdateWarSelect takes it from the war list.
  m_freeSelection = m_partyPage = (flags & kBattleEntryFreeSelection) ? 1 : 0;
  if (!m_freeSelection) {
    const u32 war = g_FlowServices.progress ? g_FlowServices.progress->GetSelectedWar() : kNone;
    // A missing progress service or an out-of-range war both end as kNone, which the later range
    // checks on m_war turn away.
    m_war = war <= kWarLast ? war : kNone;
  }
  // What the host's Load made is given back at Leave, even when it or Enter fails.
  m_hostLoaded = m_host ? 1 : 0;
  if (m_host && !m_host->LoadEntryScreen(m_war, m_freeSelection != 0)) return false;
  // PrepareIntroduction consumes the war's pending event, so a repeated Load must not run it again
  // before Leave has cleared this flag.
  if (!m_scriptLoaded) {
    PrepareIntroduction();
    // Makes the player; a script that fails to load leaves it empty.
    (void)RunScript(kScriptLoad, m_introduction, 0.0f);
    // Follows the presence of the service, not the script's result, so that Leave also closes a
    // player whose script failed to load.
    m_scriptLoaded = g_FlowServices.sceneScripts ? 1 : 0;
  }
  // Without a captured frame the map fades in from black (Enter blacks the
  // screen on the main thread, which owns the fade).
  m_fadeInPending = g_FlowServices.battleData && g_FlowServices.battleData->IsCaptureValid() ? 0 : 1;
  return true;
}

// The war's pending introduction (below 49) and the icon that gets the
// focus after it; Load then loads its script.
void CBattleEntrySequenceState::PrepareIntroduction() {
  if (m_war > kWarLast) return;
  S_CHAPTER_LIST_CURSOR& cursor = g_WarRecordData.m_cursors[m_war];
  if (cursor.introductionEvent >= kNoIntroduction) return;
  m_introduction = cursor.introductionEvent;
  // Outside free selection the cursor names the war to focus. Otherwise the layout's current row
  // does, and with no such row the host is asked to focus its own at once.
  if (!m_freeSelection && cursor.currentWar < kWarEntryCount) {
    m_focusEntry = cursor.currentWar;
  } else if (m_host) {
    m_focusEntry = m_host->GetCurrentRowEntry();
    if (m_focusEntry == IBattleEntryHost::kNone) m_host->FocusCurrentRow();
  }
  // Consumed here whether or not it will play, so the next entry does not find the same
  // introduction pending.
  cursor.introductionEvent = kNoIntroduction;
  // EnterIntroduction sets this same flag. Free selection skips the test, so a seen introduction
  // can play again there.
  if (!m_freeSelection && IsGameFlagSet(kEventSeenFlagBase + m_introduction)) {
    // Seen before: skipped, and Enter must not start it either.
    m_introduction = kNone;
    RequestStep(NoticeOr(kStepBattleSelect), -1.0f);
    return;
  }
}

// Each unlocked war record not yet announced gets its announced bit; the
// first one is the notice. The chapter's unlocked bits become seen.
u32 CBattleEntrySequenceState::ScanNewWars() {
  u32 first = kNone;
  if (!m_host) return first;
  for (u32 record = 0; record < kWarRecordCount; ++record) {
    if (!m_host->IsWarRecordUnlocked(record) || m_host->IsWarRecordAnnounced(record)) continue;
    m_host->SetWarRecordAnnounced(record);
    const u32 entry = m_host->GetWarRecordEntry(record);
    // Only the first new record with a valid entry gets a notice, yet the others are marked as
    // announced too. If records 3 and 7 are both new, the entry of 3 is returned and 7 is not
    // reported by a later scan.
    if (first == kNone && entry < kWarEntryCount) first = entry;
  }
  m_host->CopyUnlockedToSeen();
  return first;
}

void CBattleEntrySequenceState::RebuildIcons(bool focus) {
  if (m_host) m_host->RebuildIcons(focus, m_freeSelection != 0);
}

bool CBattleEntrySequenceState::Enter(u32 mode, u32 listOption, u32, u32) {
  m_host = Host();
  if (m_host && !m_host->EnterEntryScreen(m_freeSelection != 0)) return false;
  m_entered = 1;
  // Load leaves the request because the fade belongs to the main thread. The first Update fades
  // back in over a quarter second.
  if (m_fadeInPending && g_FrameServices.ui) g_FrameServices.ui->FadeOut(0.0f);
  m_mode = mode;
  i32 first = kStepMapIn;
  bool newWar = false;
  if (m_freeSelection) {
    first = kStepWarSelect;
  } else if (m_introduction != kNone) {
    first = kStepIntroduction;
  } else {
    // Scanned only when no introduction is pending. Otherwise the new wars keep their unannounced
    // state and a later entry can still report them.
    m_noticeEntry = ScanNewWars();
    newWar = m_noticeEntry != kNone;
  }
  RequestStep(first, -1.0f);

  const u32 flags = m_host ? m_host->GetBattleEntryFlags() : 0;
  const bool flagged = m_host && m_host->IsStoryStepMusicFlag();
  const u32 track = flagged && !(flags & kBattleEntryFreeSelection) ? kMapMusic : kMapMusicOther;
  if (g_FlowServices.sound) g_FlowServices.sound->PlayBgm(track);
  g_BlinkPulse.Start();

  if (!m_freeSelection && m_host) {
    // A new war overrides the caller's list option and opens the new-war form (mode 1). Option 0
    // lists the war's battles; other values leave the list as it is, but the icons are still
    // rebuilt.
    const u32 option = newWar ? 2 : listOption;
    if (option == 2) {
      m_host->ListWar(m_war, 1, true);
    } else if (option == 0 && m_war <= kWarLast) {
      m_host->ListWar(m_war, 0, true);
    }
    RebuildIcons(true);
    if (m_noticeEntry != kNone) m_host->ShowNotice(m_noticeEntry);
  }
  m_guideHidden = 1;
  (void)ApplyStepChange();
  // A valid capture means that the screen was not blacked out: Load left m_fadeInPending at 0, and
  // the captured picture brightens into the map while the camera draws back.
  if (g_FlowServices.battleData && g_FlowServices.battleData->IsCaptureValid()) {
    m_tintMode = kTintBrightening;
    m_tintTimer = kBrightenSeconds;
    if (!m_freeSelection && m_host) m_host->MoveCamera(0);
  }
  m_choice = kChoiceNone;
  return true;
}

void CBattleEntrySequenceState::Leave() {
  if (m_entered) g_BlinkPulse.Stop();
  // The script player plays over the map: it goes before the map does.
  if (m_scriptLoaded) (void)RunScript(kScriptLeave, kNoScript, 0.0f);
  m_scriptLoaded = 0;
  // Either flag is enough: m_hostLoaded covers a Load or Enter that failed half-way. Both are
  // cleared in this method, so a second Leave does not tear the screen down again.
  if (m_host && (m_entered || m_hostLoaded)) m_host->LeaveEntryScreen();
  m_hostLoaded = 0;
  if (g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->TermPopupPanel();
  m_entered = 0;
}

bool CBattleEntrySequenceState::Resume(u32, u32, u32, u32) {
  // EnterIntroductionPre pushed the preload state and its step has no update, so this request is
  // what carries the sequence on once that state has popped.
  if (m_currentStep == kStepIntroductionPre) RequestStep(kStepIntroduction, -1.0f);
  return true;
}

// ---- each frame ------------------------------------------------------------

void CBattleEntrySequenceState::UpdateTint(f32 seconds) {
  // A finished darkening rests in kTintDark with the timer at 0, so it stops here and keeps its
  // last tint.
  if (m_tintMode == kTintClear || m_tintTimer <= 0.0f) return;
  // The timer stands still until the scene is ready, so the tint does not run out over a map that
  // cannot be shown yet.
  if (m_host && m_host->IsSceneReady()) {
    m_tintTimer -= seconds;
    if (m_tintTimer <= 0.0f) {
      if (m_tintMode == kTintDarkening) m_tintMode = kTintDark;
      if (m_tintMode == kTintBrightening) m_tintMode = kTintClear;
      m_tintTimer = 0.0f;
    }
  }
  const f32 span = m_tintMode == kTintBrightening ? kBrightenSeconds : kDarkenSeconds;
  // The timer counts down in both directions, so darkening inverts it: t runs from 0 to 1 while
  // darkening and from 1 to 0 while brightening.
  f32 t = std::clamp(m_tintTimer / span, 0.0f, 1.0f);
  if (m_tintMode != kTintBrightening) t = 1.0f - t;
  u8 brightness = 0, alpha = 0;
  TintFor(t, &brightness, &alpha);
  if (m_host) m_host->SetCaptureTint(brightness, alpha, t);
}

void CBattleEntrySequenceState::Update(f32) {
  const f32 seconds = g_FlowStateManager.GetRealFrameTime();
  // Converts real time into frames of the current mode. A thirtieth of a second is 1 frame in mode
  // 2 and 2 frames in any other mode, so steps counted in frames follow the clock. The factor
  // passed in is not used.
  const f32 frames = seconds * (g_FlowStateManager.GetFrameMode() == 2 ? 30.0f : 60.0f);
  UpdateTint(seconds);
  if (m_host) m_host->AdvanceCaptureFade(seconds);
  if (m_fadeInPending) {
    if (g_FrameServices.ui) g_FrameServices.ui->FadeIn(0.25f);
    m_fadeInPending = 0;
  }
  if (m_host) {
    // An open or unanswered prompt holds back menus, map, exits and step changes. The tint and the
    // fades above have already advanced, so they keep running behind it.
    if (m_host->StepPrompt(frames)) return;
    m_host->StepMenus(frames);
    m_host->UpdateMap(seconds);
    // Help pop-ups stay out of the notice and both introduction steps, where they would stop the
    // frame before the step is reached.
    const bool scriptSteps = m_currentStep >= kStepNoticePlace && m_currentStep <= kStepIntroduction;
    if (!scriptSteps && m_host->StepHelp(frames)) return;
  }
  // An exit goes before any step change, and a frame that changes the step does not update it as
  // well; the new step gets its first update on the next frame.
  if (ApplyExit()) return;
  if (!ApplyStepChange()) UpdateStep(frames);
}

void CBattleEntrySequenceState::Draw() {
  DrawStep();
  if (!m_host) return;
  m_host->DrawMap();
  const bool moving = m_host->IsCameraMoving();
  // Comes after DrawMap so that the capture holds this frame's map. It is retaken on each draw
  // while the tint runs and the camera moves; brightening also waits until the frame is ready.
  if (m_captureRequest || (m_tintMode == kTintDarkening && moving && m_tintTimer >= 0.0f) ||
      (m_tintMode == kTintBrightening && moving && m_tintTimer >= 0.0f && m_host->IsFrameReady())) {
    (void)m_host->CaptureFrame();  // without a capture surface the tint shows the live map
    m_captureRequest = 0;
  }
  // Released only once the tint is clear, since until then the capture is still what the tint is
  // applied to.
  if (m_tintMode == kTintClear) m_host->ReleaseCapture();
  m_host->DrawCaptureFade();
}

void CBattleEntrySequenceState::Draw2D() {
  Draw2DStep();
  if (m_host) m_host->DrawEntryBoxes(kBoxLayer);
  if (m_host) m_host->DrawMapOverlays(kBoxLayer);
  if (g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->DrawPopupPanel(9);
  if (g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->DrawCaptionBar(9);
}

void CBattleEntrySequenceState::DrawStep2D() {
  if (m_host) m_host->DrawEntry2D(static_cast<u32>(m_currentStep), m_guideHidden != 0);
}

// ---- the steps -------------------------------------------------------------

void CBattleEntrySequenceState::UpdateIn(f32) {
  if (m_host) m_host->ShowInHelp();
  RequestStep(NoticeOr(kStepBattleSelect), -1.0f);
}

void CBattleEntrySequenceState::UpdateWarName(f32 frames) {
  if (m_host) m_host->UpdateIcons(frames);
  RequestStep(NoticeOr(kStepBattleSelect), -1.0f);
}

void CBattleEntrySequenceState::EnterMapIn() {
  if (m_freeSelection && m_host) m_host->FocusCurrentRow();
}

void CBattleEntrySequenceState::UpdateMapIn(f32 frames) {
  if (m_host) m_host->UpdateIcons(frames);
  // Without a renderer no arrival would ever be reported, so the step goes straight on. Taking the
  // flag clears it, so one arrival ends one wait.
  if (m_host && m_host->HasMapRenderer() && !m_host->TakeCameraArrived()) return;
  // m_mode is the step that the caller asked Enter for. The battle choice gives way to a waiting
  // notice, while other valid steps are requested as they are.
  i32 next = static_cast<i32>(m_mode);
  if (m_mode == static_cast<u32>(kStepBattleSelect)) next = NoticeOr(kStepBattleSelect);
  // A mode outside the steps (none) goes on to the battle choice.
  if (m_mode >= static_cast<u32>(kStepCount)) next = NoticeOr(kStepBattleSelect);
  RequestStep(next, -1.0f);
}

void CBattleEntrySequenceState::EnterNoticePlace() {
  m_guideHidden = 1;
  if (m_host) m_host->OpenLayout();
  // Must be cleared before the step ends, or NoticeOr would send UpdateNoticePlace back into this
  // step.
  m_noticeEntry = kNone;
}

void CBattleEntrySequenceState::UpdateNoticePlace(f32 frames) {
  if (m_host) {
    m_host->UpdateIcons(frames);
    (void)m_host->StepLayout(frames);
    // The layout is stepped only to let its notice run; its result is dropped, so input cannot
    // choose a battle here.
    if (!m_host->IsEntryNoticeDone()) return;
  }
  const i32 mode = m_mode < static_cast<u32>(kStepCount) ? static_cast<i32>(m_mode) : kStepBattleSelect;
  RequestStep(mode == kStepBattleSelect ? NoticeOr(mode) : mode, -1.0f);
}

void CBattleEntrySequenceState::EnterIntroductionPre() {
  // The preload state starts the script on the loader thread while this one stays visible beneath
  // it. Resume then requests the introduction.
  PushFlowState(eSTATE_SCRIPT_PRELOAD, m_introduction, 0, 0, 0);
}

void CBattleEntrySequenceState::EnterIntroduction() {
  if (m_introduction == kNone) return;
  (void)RunScript(kScriptBegin, m_introduction, 0.0f);
  // Marked as seen when it starts, not when it ends, so an introduction cut short does not come up
  // again outside free selection.
  SetGameFlag(kEventSeenFlagBase + m_introduction, 1);
}

void CBattleEntrySequenceState::UpdateIntroduction(f32) {
  // A true result means that the script is still playing. Without a script, or once it ends, the
  // step falls through and chooses its successor in the same frame.
  if (m_introduction != kNone && RunScript(kScriptUpdate, m_introduction, g_FlowStateManager.GetRealFrameTime()))
    return;
  m_introduction = kNone;
  if (m_focusEntry != kNone && m_host) m_host->FocusEntry(m_focusEntry);
  i32 next;
  // An introduction started from the battle list goes on to the character pages of the battle
  // already chosen. One played on entry follows m_mode instead, and with no mode it still has the
  // map to bring in.
  if (m_choice == kChoiceBattle) {
    next = kStepCharaSelect;
  } else if (m_mode == kNone) {
    next = kStepMapIn;
  } else if (m_mode == 1 || m_mode == static_cast<u32>(kStepBattleSelect)) {
    next = NoticeOr(kStepBattleSelect);
  } else {
    next = m_mode < static_cast<u32>(kStepCount) ? static_cast<i32>(m_mode) : kStepBattleSelect;
  }
  RequestStep(next, -1.0f);
}

void CBattleEntrySequenceState::DrawIntroduction() {
  (void)RunScript(kScriptDraw, kNoScript, 0.0f);
  if (m_host) m_host->DrawEntry2D(static_cast<u32>(kStepIntroduction), m_guideHidden != 0);
}

void CBattleEntrySequenceState::EnterBattleSelect() {
  m_guideHidden = 1;
  if (!m_host) return;
  // Coming back from the character pages can find the layout hidden, so the list that led there is
  // rebuilt: battles for the battle choice, the new-war form for the second choice.
  if (m_host->IsLayoutHidden()) {
    if (m_choice == kChoiceBattle) m_host->ListWar(m_war, 0, true);
    if (m_choice == kChoiceSecond) m_host->ListWar(m_war, 1, true);
  }
  m_host->OpenLayout();
}

void CBattleEntrySequenceState::UpdateBattleSelect(f32 frames) {
  if (!m_host) {
    m_choice = kChoiceLeave;
    RequestStep(kStepOut, -1.0f);
    return;
  }
  // Handled before StepLayout, whose cancel result would leave the whole sequence. In free
  // selection a cancel on the idle battle list only goes back to the war list.
  if (m_freeSelection && m_host->IsCancelPressed() && m_host->IsLayoutIdleOnBattleList()) {
    m_host->CloseLayout();
    RequestStep(kStepWarSelect, -1.0f);
    if (g_FlowServices.sound) g_FlowServices.sound->PlaySe(kCancelSe);
    return;
  }
  m_host->UpdateIcons(frames);
  const IBattleEntryHost::SLayoutStep r = m_host->StepLayout(frames);
  if (r.result == IBattleEntryHost::kCancelled) {
    m_choice = kChoiceLeave;
    RequestStep(kStepOut, -1.0f);
  } else if (r.result == IBattleEntryHost::kDecided && r.subPage == IBattleEntryHost::kBattleList) {
    m_choice = kChoiceBattle;
    m_partyPage = m_freeSelection;
    bool pending = false;
    // Free selection plays the row's introduction even if it has been seen. Otherwise its war must
    // be unlocked and its event unseen: a row with event 12 already seen goes straight to the
    // character pages, but in free selection it plays 12 again.
    if (r.rowEvent < kNoIntroduction) {
      pending = m_freeSelection ? r.rowEvent <= 48
                                : r.rowWar < kWarEntryCount &&
                                      g_WarRecordData.GetWarState(r.rowWar) != eWAR_LOCKED &&
                                      !IsGameFlagSet(kEventSeenFlagBase + r.rowEvent);
    }
    if (pending) {
      m_introduction = r.rowEvent;
      // Kept for UpdateIntroduction, which returns the icon focus to this row when the script
      // ends.
      m_focusEntry = r.rowWar;
    }
    RequestStep(pending ? kStepIntroductionPre : kStepCharaSelect, -1.0f);
  } else if (r.result == IBattleEntryHost::kDecided && r.subPage == IBattleEntryHost::kCommandPage) {
    // Only the second command leads to the character pages, always with the party page. Any other
    // command leaves the sequence, as a cancel does.
    if (r.commandChoice == 1) {
      m_choice = kChoiceSecond;
      m_partyPage = 1;
      RequestStep(kStepCharaSelect, -1.0f);
    } else {
      m_choice = kChoiceLeave;
      RequestStep(kStepOut, -1.0f);
    }
  }
  // The guide shows while the player has put the layout aside to look at
  // the map; either change puts the icon focus back on the row.
  const u32 focused = m_host->IsLayoutFocused() ? 1 : 0;
  if (focused != m_guideHidden) {
    m_guideHidden = focused;
    m_host->FocusCurrentRow();
  }
}

void CBattleEntrySequenceState::EnterCharaSelect() {
  // Without a battle or second choice there is no page to open, for example when m_mode names this
  // step directly, so it turns back to the battle choice.
  if (m_choice == kChoiceLeave || m_choice == kChoiceNone || !m_host) {
    RequestStep(NoticeOr(kStepBattleSelect), -1.0f);
    return;
  }
  m_host->OpenCharacterPage(m_choice, m_partyPage != 0);
}

void CBattleEntrySequenceState::UpdateCharaSelect(f32 frames) {
  if (!m_host) return;
  const u32 r = m_host->StepCharacterPage(frames);
  // m_choice is kept on a cancel, because EnterBattleSelect uses it to rebuild the right list.
  if (r == IBattleEntryHost::kCancelled) RequestStep(NoticeOr(kStepBattleSelect), -1.0f);
  if (r == IBattleEntryHost::kDecided) RequestStep(kStepOut, -1.0f);
}

void CBattleEntrySequenceState::EnterOut() {
  if (m_host) m_host->CloseMapItemSet();
  // Leaving needs neither the darkening nor the camera move; it fades out in UpdateOut instead.
  if (m_choice != kChoiceBattle && m_choice != kChoiceSecond) return;
  m_tintMode = kTintDarkening;
  m_tintTimer = kDarkenSeconds;
  if (m_host) m_host->MoveCamera(1);
}

void CBattleEntrySequenceState::UpdateOut(f32) {
  const bool moving = m_host && m_host->IsCameraMoving();
  // Goes on only when no tint is running, or when the darkening has finished and the camera has
  // stopped. Otherwise the exit would cut the move short.
  if (!(m_tintMode == kTintClear || (m_tintMode == kTintDark && !moving))) return;
  if (m_choice == kChoiceBattle || m_choice == kChoiceSecond) {
    ReservePop(m_choice == kChoiceBattle ? kResultBattle : kResultSecond, 0, 0, 0);
    // Asks the next Draw for one more capture, taken even though the camera has stopped by now.
    m_captureRequest = 1;
    RequestExit(-1.0f);
    return;
  }
  if (IFlowFieldCampaign* campaign = g_FlowServices.fieldCampaign) campaign->ReleaseKeptObject();
  // Read once, so the choice between free selection and story below uses the same word that is
  // written back with kBattleEntryLeft added.
  const u32 flags = m_host ? m_host->GetBattleEntryFlags() : 0;
  if (m_host) {
    m_host->SetBattleEntryFlags(flags | kBattleEntryLeft);
    m_host->SetWarEntryStatus(2);
  }
  ReservePop(kResultLeave, 0, 0, 0);
  if (g_FlowServices.sound) g_FlowServices.sound->StopBgm(kBgmStopFrames);
  RequestExit(kOutFadeSeconds);
  // The sequence flag tells how the map was left: set after a story entry, cleared after free
  // selection.
  if (flags & kBattleEntryFreeSelection) {
    g_SequenceState.flags &= ~kSequenceFlagStoryStep;
  } else {
    g_SequenceState.flags |= kSequenceFlagStoryStep;
  }
}

void CBattleEntrySequenceState::EnterWarSelect() {
  if (!m_host) return;
  if (m_host->HasMapRenderer()) m_host->ResetCamera();
  m_host->OpenWarList();
}

void CBattleEntrySequenceState::UpdateWarSelect(f32 frames) {
  if (!m_host) {
    m_choice = kChoiceLeave;
    RequestStep(kStepOut, -1.0f);
    return;
  }
  const u32 r = m_host->StepWarList(frames);
  m_host->UpdateIcons(frames);
  // Read after StepWarList so that a move in this frame already counts. No war in range becomes
  // kNone.
  const u32 war = m_host->GetCurrentWar();
  m_war = war <= kWarLast ? war : kNone;
  // Moving along the list only previews the war: its battles are listed without taking the focus.
  if (r == IBattleEntryHost::kMoved) {
    m_host->ListWar(m_war, 0, false);
    RebuildIcons(false);
  } else if (r == IBattleEntryHost::kCancelled) {
    RequestStep(kStepOut, -1.0f);
    m_choice = kChoiceLeave;
  } else if (r == IBattleEntryHost::kDecided) {
    m_host->ListWar(m_war, 0, true);
    // Rebuilt without focus, since EnterMapIn focuses the current row in free selection.
    RebuildIcons(false);
    RequestStep(kStepMapIn, -1.0f);
    m_host->StartCaptureFade(kWarChosenFadeSeconds);
  }
}

// ---- CScriptPreloadState -----------------------------------------------------

CFlowState* CScriptPreloadState::Below() const {
  // Searches for its own depth instead of assuming that it is on top. Callers must accept null,
  // which is returned when this state is not on the stack.
  for (i32 depth = g_FlowStateManager.GetDepth(); depth > 0; --depth)
    if (g_FlowStateManager.GetStateAt(depth) == this) return g_FlowStateManager.GetStateAt(depth - 1);
  return nullptr;
}

// The caption bar does not show over the script's loading.
bool CScriptPreloadState::Enter(u32, u32, u32, u32) {
  if (g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->HideCaptionBar();
  return true;
}

bool CScriptPreloadState::Load(u32 script, u32, u32, u32) {
  // The player is the loader thread's only here; the main thread waits
  // for the pop before it touches it again.
  const std::lock_guard<std::mutex> captionBar(g_captionBarGuard);
  // Set while the guard is held, so that RunScript's assert catches a main-thread call during the
  // start. The service is called directly below because RunScript itself would trip that assert.
  g_scriptPreloading.store(true);
  if (IFlowSceneScripts* scripts = g_FlowServices.sceneScripts)
    (void)scripts->RunSceneScriptStep(kScriptStart, script & 0xFFFFu, 0.0f);
  g_scriptPreloading.store(false);
  return true;
}

// Load has done all the work, so the first update gives the frame back to the entry sequence.
void CScriptPreloadState::Update(f32) { PopFlowState(0, 0, 0, 0); }

void CScriptPreloadState::Draw() {
  if (CFlowState* below = Below()) below->Draw();
}

// Needs no guard: the 3-D draw below shows the map and its capture, while the caption bar belongs
// to the 2-D draw.
void CScriptPreloadState::DrawWhileLoading() { Draw(); }

void CScriptPreloadState::Draw2D() {
  if (CFlowState* below = Below()) below->Draw2D();
}

void CScriptPreloadState::UpdateWhileLoading(f32 factor) {
  // Only tried, never waited for. When the loader holds it, the state below and the caption bar
  // miss this frame's step and catch a later one.
  const std::unique_lock<std::mutex> captionBar(g_captionBarGuard, std::try_to_lock);
  if (captionBar) {
    // The entry sequence rests in INTRODUCTION_PRE here, so this moves its map, menus and tint
    // without reaching the script player.
    if (CFlowState* below = Below()) below->Update(factor);
    if (g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->StepCaptionBar(factor);
  }
  // Runs whether or not the guard was taken, so the base class's loading work does not depend on
  // the script's start.
  CFlowState::UpdateWhileLoading(factor);
}

void CScriptPreloadState::Draw2DWhileLoading() {
  // The same rule as for the update: a frame that cannot take the guard leaves out the 2-D picture
  // below and the caption bar, and draws only the base class's part.
  const std::unique_lock<std::mutex> captionBar(g_captionBarGuard, std::try_to_lock);
  if (captionBar) {
    Draw2D();
    if (g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->DrawCaptionBar(9);
  }
  CFlowState::Draw2DWhileLoading();
}
