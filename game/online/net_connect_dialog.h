#pragma once
// The one object through which the flow states run an online session: the
// connect state machine of 34 states, the current error code, the result
// the caller reads after each update, the status and notice boxes, the
// prompt set and the full-screen dimming. On this platform a connect waits
// at its sign-in step and a disconnect completes.
#include "game/online/net_prompts.h"
#include "game/online/net_ui.h"

// Connect states the callers start and read.
enum : u32 {
  kNetConnectStart = 0,
  kNetConnectHost = 6,
  kNetConnectGuest = 7,
  kNetConnectJoin = 9,
  kNetConnectSessionStart = 13,
  kNetConnectPromptA = 18,
  kNetConnectPromptB = 19,
  kNetConnectDone = 27,
  kNetConnectDisconnect = 28,
  kNetConnectFailed = 32,
  kNetConnectIdle = 33,
};

// Results: 0-12 live for one update; kNetResultFailed stays.
constexpr u32 kNetResultFailed = 13;

// Notice kinds; kNetNoticeNone when none shows.
enum : u32 { kNetNoticeRoom = 0, kNetNoticeLeft = 1, kNetNoticeNamed = 2, kNetNoticeNone = 3 };

// The dialog's flags.
constexpr u32 kNetDialogEnteredAtJoin = 0x20;

// The member id a member reports about itself.
constexpr u32 kNetProtocolValue = 110;
inline u32 GetNetProtocolValue() { return kNetProtocolValue; }

class CNetConnectDialog {
 public:
  CNetConnectDialog();
  virtual ~CNetConnectDialog() = default;
  CNetConnectDialog(const CNetConnectDialog&) = delete;
  CNetConnectDialog& operator=(const CNetConnectDialog&) = delete;

  // A connect sequence from state 0; 1.
  u32 StartConnect(u32 param1, u32 param2);
  // The flow states' test connect: errors reset, both parameters 0, and a
  // disconnect right after a successful connect.
  void StartTestConnect();
  // The prompt sequence (state 18 for choice 1, else 19); a running
  // sequence gives result 13 instead.
  void StartPrompt(u32 choice);
  // The disconnect sequence from state 28; `clearResultFlags` clears the
  // session's result word as one flow state does.
  void StartDisconnect(bool clearResultFlags);
  // The next sequence of a session's road: the host's room (6), the
  // guest's look at it (7) and join (9), the session start (13); a failed
  // dialog (result 13) stays failed.
  void StartPhase(u32 entryState);

  u32 Update(f32 step);
  void Draw(bool forceDim, bool indicatorOnly);
  // Back to idle: state 33, boxes stopped, the status indicator freed.
  void Term();
  // Error and result 0, the module's pending error taken; answers it.
  u32 ResetErrors();
  u32 TakeModuleError();
  void ShowNotice(u32 kind);

  // The UI framework's boxes in place of the state boxes (null keeps one).
  void AttachBoxes(INetBox* status, INetBox* notice);
  INetBox& StatusBox() { return *m_status; }
  INetBox& NoticeBox() { return *m_notice; }
  CNetStateBox& StatusStateBox() { return m_statusState; }
  CNetStateBox& NoticeStateBox() { return m_noticeState; }

  u32 runMode = 0;
  u32 state = kNetConnectIdle;
  u32 result = 0;
  u32 connected = 0;
  u32 testOnly = 0;
  u32 param1 = 0;
  u32 param2 = 0;
  u32 pendingCheck = 0;
  u32 flags = 0;
  CNetDialog dialog;
  u32 errorCode = 0;  // written only through SetNetError
  u32 noticeKind = kNetNoticeNone;
  i32 noticeCountdown = 0;
  u32 dimOn = 0;
  f32 dimLevel = 0.0f;
  f32 connectTimer = 0.0f;
  // Frame counters of states 14 (re-check) and 12 (time-out).
  u32 recheckCounter = 0;
  u32 timeoutCounter = 0;

 private:
  void Step(f32 step);
  void UpdateBoxes(f32 step);
  void TickNotice();
  void DrawDim();
  void OnConnected();
  void Fail(u32 code);
  void ShowStatus();

  CNetStateBox m_statusState;
  CNetStateBox m_noticeState;
  INetBox* m_status;
  INetBox* m_notice;
};

extern CNetConnectDialog g_NetConnectDialog;

// The application frame's online notice: the dialog back at the start of its
// connect sequence with both values as its parameters, the status text shown
// anew; 1.
i32 ShowOnlineNotice(CNetConnectDialog* dialog, u32 value1, u32 value2);

// 0 clears; 0x90000002 is never replaced by another code; any other code
// replaces only 0, or is 0x90000002, 0x90000080 or forced.
void SetNetError(CNetConnectDialog* dialog, u32 code, bool force);
u32 GetNetError(const CNetConnectDialog* dialog);
// True while online mode is off; else by the error and NetConnectState.
bool IsNetSessionOk(const CNetConnectDialog* dialog);

// The same on the one dialog.
inline void SetNetError(u32 code, bool force = false) { SetNetError(&g_NetConnectDialog, code, force); }
inline u32 GetNetError() { return GetNetError(&g_NetConnectDialog); }
