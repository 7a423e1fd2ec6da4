/*
 * Holds one command and one error for the online service module and keeps its handler list. Start
 * and stop requests just store a command in the callback block; RunPendingModuleCommand, also
 * reached through the entry table, later hands it to ModuleDispatch and empties the slot. Dispatch
 * failures go to the state record's error slot until TakeModuleError fetches them, so without a
 * record they are dropped.
 */
#include "game/online/net_service_module.h"

#include "game/online/net_platform.h"

NetModuleState* g_pNetModuleState = nullptr;

namespace {

constexpr u32 kCallbackHandlerId = 90;

i32 AnswerZero() { return 0; }
i32 AnswerOne() { return 1; }
i32 RunPendingEntry() {
  RunPendingModuleCommand();
  return 0;
}

const NetModuleEntry kEntryTable[4] = {AnswerZero, AnswerZero, AnswerOne, RunPendingEntry};

NetModuleCallbacks g_callbacks{};

}  // namespace

NetModuleCallbacks* GetModuleCallbacks() { return &g_callbacks; }

void RecordModuleError(u32 code) {
  NetModuleState* s = g_pNetModuleState;
  // A newer error replaces an unread one; while errors are held, the older one stays.
  if (s && !s->holdErrors) s->pendingError = code;
}

u32 TakeModuleError() {
  NetModuleState* s = g_pNetModuleState;
  if (!s) return 0;
  const u32 code = s->pendingError;
  s->pendingError = 0;
  return code;
}

u32 RemoveModuleHandler(u32 id) {
  NetModuleState* s = g_pNetModuleState;
  if (!s) return kNetModuleNotSetUp;
  // link holds the address of the pointer that leads to the node, so the head and a middle node
  // are unlinked by the same write.
  NetModuleHandler** link = &s->handlers;
  while (*link && (*link)->id != id) link = &(*link)->next;
  NetModuleHandler* node = *link;
  if (!node) {
    RecordModuleError(kNetModuleNoHandler);
    return kNetModuleNoHandler;
  }
  *link = node->next;
  if (s->release) s->release(node);
  return 0;
}

void RunModuleHandlers(CNetSession* session, f32 step) {
  const NetModuleState* s = g_pNetModuleState;
  if (!s) return;
  for (const NetModuleHandler* node = s->handlers; node; node = node->next)
    if (node->callback) node->callback(session, step);
}

u32 ShutdownModule() {
  NetModuleState* s = g_pNetModuleState;
  if (!s) return kNetModuleNotSetUp;
  NetPlatform()->StopModule();
  for (NetModuleHandler* node = s->handlers; node;) {
    // Read before the release, which may free the node.
    NetModuleHandler* next = node->next;
    if (s->release) s->release(node);
    node = next;
  }
  s->handlers = nullptr;
  // The record goes last because the loop above still needs its release pointer.
  if (s->release) s->release(s);
  g_pNetModuleState = nullptr;
  return 0;
}

u32 StartModule() {
  if (g_callbacks.flags & kNetModuleBusyFlag) return kNetModuleBusy;
  if (!(g_callbacks.flags & kNetModuleKeepTable)) g_callbacks.handlerTable = kEntryTable;
  g_callbacks.flags |= kNetModuleStarted;
  if (RequestModuleStart(false) != 0) g_callbacks.flags &= ~kNetModuleStarted;
  return 0;
}

u32 StopModuleCommands() {
  g_callbacks.flags &= ~kNetModuleStarted;
  return RequestModuleStop(false);
}

u32 StopModuleCallbacks() {
  g_callbacks.commandHandler = nullptr;
  if (!g_callbacks.hook) {
    g_callbacks = NetModuleCallbacks{};
    (void)RemoveModuleHandler(kCallbackHandlerId);  // absent on this platform
  }
  return 0;
}

u32 RequestModuleStart(bool force) {
  g_callbacks.pendingParameter = 0;
  // The slot holds one command, so a start followed by a stop before the next run leaves only the
  // stop.
  g_callbacks.pendingCommand = force ? kNetModuleForcedStart : kNetModuleStart;
  return 0;
}

u32 RequestModuleStop(bool force) {
  g_callbacks.pendingParameter = 0;
  g_callbacks.pendingCommand = force ? kNetModuleForcedStop : kNetModuleStop;
  return 0;
}

void RunPendingModuleCommand() {
  if (g_callbacks.pendingCommand == kNetModuleNoCommand) return;
  if (ModuleDispatch(g_callbacks.pendingCommand, g_callbacks.pendingParameter) < 0)
    RecordModuleError(kNetModuleNotCarriedOut);
  g_callbacks.pendingCommand = kNetModuleNoCommand;
}

i32 ModuleDispatch(u32 command, u32 parameter) {
  // Recorded first, so a later failure overwrites it: parameter 9 with no hook and no handler
  // leaves kNetModuleNotCarriedOut.
  if (parameter != 0) RecordModuleError(parameter);
  if (g_callbacks.hook) {
    g_callbacks.hook(command, parameter, 0);
    // A hook alone counts as carried out; with a handler too, the handler's answer decides.
    if (!g_callbacks.commandHandler) return 0;
  } else if (!g_callbacks.commandHandler) {
    RecordModuleError(kNetModuleNotCarriedOut);
    return -1;
  }
  return g_callbacks.commandHandler(command, parameter, 0);
}
