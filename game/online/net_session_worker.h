#pragma once
// The session's requests that the connect machine makes, the worker whose
// steps join or create a room and open the channels, the teardown, the
// session start set-up and the per-frame front pump.
#include "game/online/net_session.h"

void ResetNetStopwatch(NetStopwatch* watch);
void StartNetStopwatch(NetStopwatch* watch);
void StopNetStopwatch(NetStopwatch* watch);
// (stop - start) in whole seconds, truncated.
i64 GetNetStopwatchSeconds(const NetStopwatch& watch);

// Worker states the connect machine and teardown look for.
enum : u32 {
  kNetWorkerFailed = 11,
  kNetWorkerTeardown = 12,
  kNetWorkerInRoom = 19,
  kNetWorkerJoin = 20,
  kNetWorkerMember = 21,
};

// ---- Requests of the connect machine -------------------------------------

// Clears the error, starts the service module; false when it refuses.
[[nodiscard]] bool RequestSignIn();
u32 RequestConnect(u32 parameter);
[[nodiscard]] bool StopService();
void ClearConnectFlags();
void StartHost();
void StartGuest();
// Creates the worker when missing and starts it: a room opened for two
// members, a started connection, the message registry.
void StartWorker();
void SetWorkerJoin();
// Steps the worker; true when it is in the room with channel A ready and
// the room left its join steps (state 9).
bool StepWorkerAndCheckRoom();
bool IsWorkerState21();
i32 GetRoomState();
u32 GetSignInState();
u32 GetConnectStatus();
u32 IsOnlineReady();

// One worker step: 1 stay or moved, 0 failed this step.
u32 StepWorker(f32 step);

// ---- Teardown ---------------------------------------------------------------

void ResetTeardown();
// Closes the active channels (once per teardown).
void StartTeardown();
// True when done.
bool StepTeardown();
// The connect machine's teardown: true once the worker's teardown is done
// (at once without a worker); the worker record is then released.
bool StepConnectTeardown();
bool CheckRoomReady();
void DestroySessionObjects();

// ---- Session ----------------------------------------------------------------

void SessionStartSetup();
// The per-frame front: -1 while the layer is not set up (always here).
i32 NetFrontPump(CNetSession* session, f32 step, u32 noReceive);
// Only while the layer is set up.
void ShutdownNetSession(CNetSession* session);
