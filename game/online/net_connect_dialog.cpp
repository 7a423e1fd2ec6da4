/*
 * Drives an online session, from sign-in through the room and session start to the disconnect, as
 * a state machine that runs one case per update. The Start methods only set the entry state and
 * return; Update clears the last result, then lets Step run unless a notice shows or the status
 * box still animates. Step reads the session, the worker and the shared state, and answers through
 * result and errorCode. Update moves the boxes and the dimming, whose direction the latest full
 * Draw has set. After result 13 nothing steps until a call such as ResetErrors, StartDisconnect or
 * Term clears it.
 */
#include "game/online/net_connect_dialog.h"

#include <algorithm>

#include "game/data/game_options.h"
#include "game/data/roster_data.h"
#include "game/online/net_battle.h"
#include "game/online/net_platform.h"
#include "game/online/net_room.h"
#include "game/online/net_service_module.h"
#include "game/online/net_session.h"
#include "game/online/net_session_worker.h"
#include "game/online/net_shared_state.h"
#include "game/online/net_text.h"

CNetConnectDialog g_NetConnectDialog;

namespace {

// Both tables are indexed by notice kind, so ShowNotice has to turn away kNetNoticeNone and above
// before it reads them.
constexpr u32 kNoticeTexts[3] = {kNetTextRoomName, kNetTextNoticeLeft, kNetTextNoticeNamed};
constexpr i32 kNoticeFrames[3] = {120, 480, 300};
// State 4 takes step off this value, while kTimeoutFrames counts updates: at a step of 2 the
// connect gives up after 600 updates, but state 12 still takes 1200.
constexpr f32 kConnectFrames = 1200.0f;
constexpr u32 kTimeoutFrames = 1200;
constexpr u32 kRecheckPeriod = 60;
constexpr f32 kDimMax = 204.0f;
constexpr f32 kDimRise = 20.0f;
constexpr f32 kDimFall = 5.0f;
// Stands in entryValue until the room's entry has been read; state 10 goes to 11 as long as it is
// there.
constexpr u32 kNoEntry = 65535;
constexpr u32 kResultHosted = 1;

CNetSession& Session() { return g_NetSession; }

// The other member's name, which a received name need not terminate.
const char* NoticeName(char (&out)[kNetMemberNameSize + 1]) {
  const char* name = g_NetSharedState.nameText ? g_NetSharedState.nameText : "";
  u32 n = 0;
  while (n < kNetMemberNameSize && name[n]) {
    out[n] = name[n];
    ++n;
  }
  out[n] = 0;
  return out;
}

}  // namespace

CNetConnectDialog::CNetConnectDialog() : m_status(&m_statusState), m_notice(&m_noticeState) {}

// The boxes are not owned. Update steps both every time, so an attached box must stay alive until
// another call replaces it; null puts the built-in box back.
void CNetConnectDialog::AttachBoxes(INetBox* status, INetBox* notice) {
  m_status = status ? status : &m_statusState;
  m_notice = notice ? notice : &m_noticeState;
}

void SetNetError(CNetConnectDialog* d, u32 code, bool force) {
  if (code == 0) {
    d->errorCode = 0;
    return;
  }
  if (d->errorCode == 0 ||
      (d->errorCode != kNetErrorNoAccess && (code == kNetErrorNoAccess || code == kNetErrorForced || force)))
    d->errorCode = code;
}

u32 GetNetError(const CNetConnectDialog* d) { return d->errorCode; }

// With no error only connect state 3 will do. kNetErrorNoAccess passes whatever the connect state
// is, and any other error passes with 1 or 3.
bool IsNetSessionOk(const CNetConnectDialog* d) {
  if (!IsNetStatusSet(kNetStatusOnline)) return true;
  const u32 connect = g_NetSharedState.NetConnectState;
  if (d->errorCode == 0) return connect == 3;
  if (d->errorCode == kNetErrorNoAccess) return true;
  return connect == 1 || connect == 3;
}

void CNetConnectDialog::ShowStatus() {
  m_status->Stop();
  m_status->SetText(GetNetText(kNetTextStatus));
  m_status->Open();
}

// The first value is dropped when state 0 runs; the second reaches RequestConnect in state 3. An
// old result 13 is left standing here and would keep the sequence from stepping, so it has to be
// cleared first.
u32 CNetConnectDialog::StartConnect(u32 first, u32 second) {
  runMode = 1;
  state = kNetConnectStart;
  param1 = first;
  param2 = second;
  ShowStatus();
  testOnly = 0;
  return 1;
}

i32 ShowOnlineNotice(CNetConnectDialog* dialog, u32 value1, u32 value2) {
  return static_cast<i32>(dialog->StartConnect(value1, value2));
}

void CNetConnectDialog::StartTestConnect() {
  (void)ResetErrors();
  (void)StartConnect(0, 0);
  // Must follow StartConnect, which sets testOnly to 0.
  testOnly = 1;
}

void CNetConnectDialog::StartPrompt(u32 choice) {
  (void)ResetErrors();
  if (runMode != 0) {
    // The running sequence keeps its state and runMode, but result 13 stops Update from stepping
    // it any further.
    result = kNetResultFailed;
    return;
  }
  state = choice == 1 ? kNetConnectPromptA : kNetConnectPromptB;
  pendingCheck = 1;
  runMode = 1;
}

// Clearing result lets a disconnect run even after a failure. pendingCheck is kept, because state
// 31 picks result 8 or 2 by it.
void CNetConnectDialog::StartDisconnect(bool clearResultFlags) {
  state = kNetConnectDisconnect;
  if (runMode == 0) runMode = 1;
  ShowStatus();
  result = 0;
  if (clearResultFlags) Session().resultFlags = 0;
}

void CNetConnectDialog::StartPhase(u32 entryState) {
  if (result == kNetResultFailed) return;
  runMode = 1;
  state = entryState;
  result = 0;
  ShowStatus();
}

u32 CNetConnectDialog::ResetErrors() {
  errorCode = 0;
  result = 0;
  return ::TakeModuleError();
}

// The leading :: picks the free function; without it the method would call itself without end.
u32 CNetConnectDialog::TakeModuleError() { return ::TakeModuleError(); }

u32 CNetConnectDialog::Update(f32 step) {
  // A request that comes while no sequence runs keeps its flag and is shown once one does.
  if (runMode != 0 && IsNetStatusSet(kNetStatusNoticeRequest)) {
    g_NetSharedState.NetStatusFlags &= ~kNetStatusNoticeRequest;
    ShowNotice(kNetNoticeNamed);
  }
  // Gives the caller one update to read a result from 0 to 12. At 13 the whole block is skipped,
  // so the failure and the state both stay as they are.
  if (result < kNetResultFailed) {
    result = 0;
    if (m_notice->IsHidden() && m_status->IsAnimDone()) {
      if (runMode == 0) {
        // A sequence that ends by itself must set runMode 0 and state 33 together; with runMode 0
        // in any other state, the next update reports a failure here.
        if (state != kNetConnectIdle) {
          state = kNetConnectIdle;
          result = kNetResultFailed;
        }
      } else if (runMode == 1) {
        Step(step);
      } else {
        runMode = 0;
      }
    }
  }
  UpdateBoxes(step);
  if (g_pNetStatusIndicator) g_pNetStatusIndicator->Update(step);
  return 1;
}

void CNetConnectDialog::UpdateBoxes(f32 step) {
  m_status->StepBox(step);
  if (m_status->IsVisible()) {
    INetStatusIndicator* indicator = g_pNetStatusIndicator;
    if (indicator && indicator->GetKind() == 0) indicator->SetKind(1);
    // Runs after Step, so the status box is stopped in the same update in which the sequence ends
    // or fails.
    if (state == kNetConnectDone || state == kNetConnectIdle || (dialog.flags & kNetPromptRetryWanted) ||
        result >= kNetResultFailed) {
      m_status->Stop();
      if (indicator && indicator->GetKind() == 1) indicator->SetKind(0);
    }
  }
  m_notice->StepBox(step);
  TickNotice();
  // Rises by 20 and falls by 5 per unit of step: from 0, ten steps of 1 give 200 and the eleventh
  // is held at 204, which still fits the u8 alpha in DrawDim.
  dimLevel = std::clamp(dimLevel + step * (dimOn == 1 ? kDimRise : -kDimFall), 0.0f, kDimMax);
}

void CNetConnectDialog::ShowNotice(u32 kind) {
  // Asking again for the kind on show does nothing, so its countdown is not restarted.
  if (kind >= kNetNoticeNone || kind == noticeKind) return;
  if (noticeKind == kNetNoticeNamed && kind == kNetNoticeRoom) return;
  m_notice->Stop();
  noticeKind = kind;
  noticeCountdown = kNoticeFrames[kind];
  if (kind == kNetNoticeRoom) {
    m_notice->SetText(GetNetErrorText(kNetErrorNoticeRoom));
  } else if (kind == kNetNoticeNamed) {
    char name[kNetMemberNameSize + 1];
    m_notice->SetText(FormatNetTextShared(GetNetText(kNoticeTexts[kind]), NoticeName(name)));
  } else {
    m_notice->SetText(GetNetText(kNoticeTexts[kind]));
  }
  m_notice->Open();
}

void CNetConnectDialog::TickNotice() {
  if (noticeCountdown <= 0) return;
  // Counts updates and ignores step. The kind becomes free as soon as the box starts to close, but
  // the machine stays held until the box is hidden.
  if (--noticeCountdown != 0 || noticeKind >= kNetNoticeNone) return;
  const u32 text = m_notice->GetTextState();
  if (text == kNetBoxClosed)
    m_notice->Stop();
  else if (m_notice->IsVisible() && text != kNetBoxFadingOut)
    m_notice->Close();
  noticeKind = kNetNoticeNone;
}

void CNetConnectDialog::Draw(bool forceDim, bool indicatorOnly) {
  if (!indicatorOnly) {
    // Only a full draw renews dimOn; after an indicator-only draw the next Update goes on in the
    // old direction.
    dimOn = forceDim || dialog.IsBusy() || m_status->IsVisible() || m_notice->IsVisible() ? 1 : 0;
    DrawDim();
    if (m_notice->IsVisible())
      m_notice->DrawIfActive(kNetBoxLayer);
    else
      dialog.Draw();
  }
  if (g_pNetStatusIndicator) g_pNetStatusIndicator->Draw();
}

void CNetConnectDialog::DrawDim() {
  const u8 alpha = static_cast<u8>(dimLevel);
  if (alpha != 0 && g_pNetUi) g_pNetUi->DrawDim(alpha, kNetDimLayer);
}

// A test connect goes straight on to the disconnect and reports no result of its own; the caller
// sees the disconnect's result instead.
void CNetConnectDialog::OnConnected() {
  state = kNetConnectDone;
  connected = 1;
  if (testOnly == 0) {
    result = kResultHosted;
  } else {
    if (runMode == 0) runMode = 1;
    state = kNetConnectDisconnect;
    result = 0;
  }
}

// Code 0 leaves errorCode as it was. Other codes are not forced, so an earlier error usually
// stands.
void CNetConnectDialog::Fail(u32 code) {
  result = kNetResultFailed;
  connected = 0;
  state = kNetConnectFailed;
  runMode = 0;
  if (code) SetNetError(this, code, false);
}

// errorCode and pendingCheck are not touched, so a caller that wants them cleared has to do it
// separately.
void CNetConnectDialog::Term() {
  state = kNetConnectIdle;
  result = 0;
  runMode = 0;
  connected = testOnly = param1 = param2 = 0;
  dialog.Reset();
  flags = 0;
  m_status->Stop();
  m_notice->Stop();
  dimOn = 0;
  dimLevel = 0.0f;
  if (g_pNetStatusIndicator) g_pNetStatusIndicator->Free();
}

void CNetConnectDialog::Step(f32 step) {
  CNetSession& s = Session();
  switch (state) {
    case 0:
      state = 1;
      param1 = 0;
      break;
    case 1:
      // An open connection skips sign-in and connect and is finished at once.
      if (connected && result != kNetResultFailed) {
        OnConnected();
        g_NetSharedState.sessionStarted = 1;
      } else if (!RequestSignIn()) {
        Fail(kNetErrorSignIn);
      } else {
        state = 2;
      }
      (void)AllocWorker(&s);
      break;
    case 2:
      if (s.signInState == 2)
        Fail(kNetErrorFailed);
      else if (s.signInState == 1)
        state = 3;
      break;
    case 3:
      // Set before the request, so that Fail can still replace it with state 32.
      state = 4;
      if (RequestConnect(param2) == 0) Fail(0);
      connectTimer = kConnectFrames;
      break;
    case 4:
      if (connectTimer > 0.0f) {
        connectTimer -= step;
        // The time-out is tested before connectStatus: an answer that arrives in the very update
        // the timer runs out is no longer looked at.
        if (connectTimer <= 0.0f) {
          connectTimer = 0.0f;
          Fail(kNetErrorFailed);
          break;
        }
      }
      if (s.connectStatus == 2)
        Fail(NetPlatformHasLink(&s) ? kNetErrorFailed : kNetErrorSignIn);
      else if (s.connectStatus == 1)
        state = 5;
      break;
    case 5:
      if (s.onlineReady == 0) break;
      if (!NetPlatformHasAccess(&s)) {
        Fail(kNetErrorNoAccess);
      } else if (!NetPlatformIsAccessValid(&s)) {
        Fail(0);
      } else if (pendingCheck == 0) {
        OnConnected();
        g_NetSharedState.sessionStarted = 1;
      } else {
        // A connect begun from a prompt still has pendingCheck set, so it goes through the dialog
        // states 21 and 22 instead of ending here.
        state = 21;
      }
      break;
    case kNetConnectHost:
      if (s.onlineReady) {
        StartHost();
        StartWorker();
        state = 10;
      } else {
        // The state does not change, so the start is tried again on each update until the service
        // is ready; the guest's state 7 waits the same way but sets no error.
        SetNetError(this, kNetErrorFailed, false);
      }
      break;
    case kNetConnectGuest:
      if (s.onlineReady) {
        StartGuest();
        StartWorker();
        state = 8;
      }
      break;
    case 8:
      (void)StepWorkerAndCheckRoom();
      if (IsWorkerState21()) {
        g_NetSharedState.NetStatusFlags &= ~kNetStatusJoinAsGuest;
        result = 3;
        state = kNetConnectDone;
      } else if (errorCode == kNetErrorEmptyRoom) {
        result = 4;
        state = kNetConnectDone;
      }
      break;
    case kNetConnectJoin:
      SetWorkerJoin();
      // Forces the way through state 11: a joining member goes 10, 11, 10, 12, and sends its
      // member info on both passes through 10.
      g_NetSharedState.entryValue = kNoEntry;
      flags |= kNetDialogEnteredAtJoin;
      state = 10;
      break;
    case 10:
      if (StepWorkerAndCheckRoom() && s.room) {
        CNetRoom* room = s.room;
        const bool plain = g_GameOptions.m_bytes159[0] != 0 && !NetPlatformIsRestricted() &&
                           !(flags & kNetDialogEnteredAtJoin);
        // Sign-extended before it is sent: a byte of 0xFF goes out as 0xFFFFFFFF, not as 255.
        const i8 rosterByte = static_cast<i8>(g_RosterData.m_growth[0].m_byte59);
        room->SetMemberInfo(room->GetLocalMemberIndex(), GetNetProtocolValue(), 0,
                            static_cast<u32>(static_cast<i32>(rosterByte)), plain ? 0 : 1);
        state = g_NetSharedState.entryValue == kNoEntry ? 11 : 12;
        g_NetSharedState.NetStatusFlags &= ~(kNetStatusSession20 | kNetStatusSession40);
      }
      break;
    case 11: {
      u32 entry = 0;
      u32 scenario = 0;
      if (NetRoomGetEntry(s.room, &entry, &scenario)) {
        g_NetSharedState.entryValue = entry;
        if (g_pNetBattle) g_pNetBattle->ApplyRoomEntry(scenario);
        state = 10;
      }
      break;
    }
    case 12:
      if (StepWorkerAndCheckRoom()) {
        // Any update with a working room starts the count anew, so only 1200 updates in a row
        // without one time out.
        timeoutCounter = 0;
        if (GetRoomState() == kNetRoomLeft) {
          result = 5;
          state = kNetConnectDone;
        }
      } else if (++timeoutCounter >= kTimeoutFrames) {
        timeoutCounter = 0;
        SetNetError(this, kNetErrorFailed, false);
        result = kNetResultFailed;
      }
      break;
    case kNetConnectSessionStart:
      SessionStartSetup();
      state = 14;
      break;
    case 14:
      if (NetCapability(3)) {
        result = 6;
        state = kNetConnectDone;
      } else if (++recheckCounter > kTimeoutFrames) {
        recheckCounter = 0;
        SetNetError(this, kNetErrorFailed, false);
        state = kNetConnectDone;
      } else if (recheckCounter % kRecheckPeriod == 1 && CheckRoomReady()) {
        recheckCounter = 0;
        result = 6;
        state = kNetConnectDone;
      }
      break;
    case kNetConnectPromptA:
    case kNetConnectPromptB:
      (void)dialog.CloseAll();
      state = 20;
      break;
    case 20: {
      dialog.Update(step);
      const u32 answer = NetPlatformDialogResult(&dialog);
      if (answer == 1) {
        // pendingCheck stays 1 here, which later sends state 5 to 21.
        state = kNetConnectStart;
        param1 = param2 = 0;
        ShowStatus();
      } else if (answer == 2) {
        result = 9;
        state = kNetConnectIdle;
        runMode = 0;
        pendingCheck = 0;
      }
      break;
    }
    case 21:
      dialog.Update(step);
      if (dialog.IsIdle()) state = 22;
      break;
    case 22: {
      dialog.Update(step);
      const u32 answer = NetPlatformDialogResult(&dialog);
      if (answer == 1) {
        state = kNetConnectDisconnect;
      } else if (answer == 2) {
        state = kNetConnectDisconnect;
        runMode = 0;
      }
      break;
    }
    case 23:
      state = 24;
      break;
    case 26:
      state = kNetConnectDone;
      result = (s.resultFlags & kNetResultUnknownBit0) ? 12 : 11;
      break;
    case kNetConnectDisconnect:
      // States 28 to 31 each need at least one update: reset, teardown, service stop, then the
      // wait for signInState to fall back to 0.
      ResetTeardown();
      state = 29;
      break;
    case 29:
      if (StepConnectTeardown()) {
        ClearConnectFlags();
        state = 30;
      }
      break;
    case 30:
      if (s.onlineReady == 0) {
        state = 31;
        (void)StopService();
      }
      break;
    case 31:
      if (s.signInState != 0) break;
      if (pendingCheck) {
        result = 8;
        pendingCheck = 0;
        dialog.Reset();
      } else {
        result = 2;
      }
      runMode = 0;
      state = kNetConnectIdle;
      connected = testOnly = flags = 0;
      ResetNetSharedState(&g_NetSharedState);
      if (g_pNetStatusIndicator) g_pNetStatusIndicator->SetKind(0);
      break;
    default:  // 15-17, 24, 25, 27, 32, 33: nothing
      break;
  }
}
