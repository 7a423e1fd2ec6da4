#pragma once
// The module through which the layer starts and stops the platform's online
// service: a state record with a list of handlers and a pending error, a
// callback block with a command handler and a hook, and one pending command.
// The platform's service would supply the record, the handler and the hook;
// here none exists, so errors are not kept and commands stay pending.
#include "platform/types.h"

class CNetSession;

// Result codes.
enum : u32 {
  kNetModuleNotSetUp = 0x80010009,
  kNetModuleNoHandler = 0x80011002,
  kNetModuleBusy = 0x805a0003,
  kNetModuleNotCarriedOut = 0x805a0005,
};

using NetModuleHandlerFn = void (*)(CNetSession* session, f32 step);

struct NetModuleHandler {
  NetModuleHandler* next;
  NetModuleHandlerFn callback;  // may be null
  u32 id;
};

struct NetModuleState {
  // Called for a handler node when it is removed and for the record itself
  // at shut-down; may be null.
  void (*release)(void* block);
  NetModuleHandler* handlers;
  u32 pendingError;  // 0 none
  u32 holdErrors;    // while non-zero, new errors are not recorded
};

// The platform service's record; null on this platform.
extern NetModuleState* g_pNetModuleState;

// Callback block flags.
enum : u32 { kNetModuleKeepTable = 0x1, kNetModuleBusyFlag = 0x2, kNetModuleStarted = 0x100 };
// Pending commands.
enum : u32 {
  kNetModuleNoCommand = 0,
  kNetModuleStart = 1,
  kNetModuleStop = 2,
  kNetModuleForcedStart = 4,
  kNetModuleForcedStop = 5,
};

using NetModuleEntry = i32 (*)();

struct NetModuleCallbacks {
  i32 (*commandHandler)(u32 command, u32 parameter, u32 zero);  // null here
  const NetModuleEntry* handlerTable;
  void (*hook)(u32 command, u32 parameter, u32 zero);  // null here
  u32 flags;
  u32 pendingCommand;
  u32 pendingParameter;
};

NetModuleCallbacks* GetModuleCallbacks();

void RecordModuleError(u32 code);
// The pending error, cleared; 0 without a record.
u32 TakeModuleError();
// 0, or kNetModuleNoHandler (recorded) / kNetModuleNotSetUp.
u32 RemoveModuleHandler(u32 id);
// Every node's callback in list order.
void RunModuleHandlers(CNetSession* session, f32 step);
// Releases every node and the record; 0, or kNetModuleNotSetUp.
u32 ShutdownModule();
// 0, or kNetModuleBusy (nothing changed) while the busy flag is set.
u32 StartModule();
u32 StopModuleCommands();
u32 StopModuleCallbacks();
u32 RequestModuleStart(bool force);
u32 RequestModuleStop(bool force);
void RunPendingModuleCommand();
i32 ModuleDispatch(u32 command, u32 parameter);
