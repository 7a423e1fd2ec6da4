// The service module: start and stop requests, the error slot, the handler
// list and the dispatch of pending commands.
#include <vector>

#include "game/online/net_test_support.h"

namespace {

// Installs a state record owned by the fixture and logs releases instead of freeing, since the
// record and the nodes are not heap blocks of their own. The log is static because release is a
// plain function pointer, so it outlives a test and must be cleared before it is compared.
class NetServiceModuleTest : public net_test::NetLayerTest {
 protected:
  void InstallRecord() {
    m_state = NetModuleState{Release, nullptr, 0, 0};
    g_pNetModuleState = &m_state;
  }
  // Pushes to the front, so the node added last runs first.
  void AddHandler(NetModuleHandler* node) {
    node->next = m_state.handlers;
    m_state.handlers = node;
  }
  static void Release(void* block) { s_released.push_back(block); }

  NetModuleState m_state{};
  static inline std::vector<void*> s_released;
};

// The second start writes the same command into the single slot, so nothing queues up. Entries 0
// and 2 answer differently, which shows that the module's own table was installed.
TEST_F(NetServiceModuleTest, StartTwiceLeavesOnePendingStart) {
  EXPECT_EQ(StartModule(), 0u);
  EXPECT_EQ(StartModule(), 0u);
  const NetModuleCallbacks* cb = GetModuleCallbacks();
  EXPECT_EQ(cb->pendingCommand, kNetModuleStart);
  EXPECT_EQ(cb->pendingParameter, 0u);
  EXPECT_TRUE(cb->flags & kNetModuleStarted);
  ASSERT_NE(cb->handlerTable, nullptr);
  EXPECT_EQ(cb->handlerTable[0](), 0);
  EXPECT_EQ(cb->handlerTable[2](), 1);

  EXPECT_EQ(StopModuleCommands(), 0u);
  EXPECT_EQ(cb->pendingCommand, kNetModuleStop);
  EXPECT_FALSE(cb->flags & kNetModuleStarted);
}

// The forced stop serves as a marker: a start that got past the busy check would replace it with
// kNetModuleStart.
TEST_F(NetServiceModuleTest, BusyModuleRefusesToStartAndChangesNothing) {
  NetModuleCallbacks* cb = GetModuleCallbacks();
  cb->flags = kNetModuleBusyFlag;
  cb->pendingCommand = kNetModuleForcedStop;
  EXPECT_EQ(StartModule(), kNetModuleBusy);
  EXPECT_EQ(cb->flags, kNetModuleBusyFlag);
  EXPECT_EQ(cb->pendingCommand, kNetModuleForcedStop);
  EXPECT_EQ(cb->handlerTable, nullptr);
}

TEST_F(NetServiceModuleTest, RequestsChooseForcedCommands) {
  const NetModuleCallbacks* cb = GetModuleCallbacks();
  EXPECT_EQ(RequestModuleStart(true), 0u);
  EXPECT_EQ(cb->pendingCommand, kNetModuleForcedStart);
  EXPECT_EQ(RequestModuleStop(true), 0u);
  EXPECT_EQ(cb->pendingCommand, kNetModuleForcedStop);
}

// StopModuleCallbacks still answers 0 here because it ignores what the handler removal returns.
TEST_F(NetServiceModuleTest, WithoutARecordErrorsAreNotKept) {
  RecordModuleError(0x1234);
  EXPECT_EQ(TakeModuleError(), 0u);
  EXPECT_EQ(RemoveModuleHandler(1), kNetModuleNotSetUp);
  EXPECT_EQ(ShutdownModule(), kNetModuleNotSetUp);
  RunModuleHandlers(&g_NetSession, 1.0f);
  EXPECT_EQ(StopModuleCallbacks(), 0u);
}

TEST_F(NetServiceModuleTest, ErrorIsTakenOnceAndHeldErrorsAreDropped) {
  InstallRecord();
  RecordModuleError(0x805a0001);
  EXPECT_EQ(TakeModuleError(), 0x805a0001u);
  EXPECT_EQ(TakeModuleError(), 0u);

  EXPECT_EQ(RemoveModuleHandler(7), kNetModuleNoHandler);
  EXPECT_EQ(TakeModuleError(), kNetModuleNoHandler);
  // Holding stops only the recording; the return code still reports the missing handler.
  m_state.holdErrors = 1;
  EXPECT_EQ(RemoveModuleHandler(7), kNetModuleNoHandler);
  EXPECT_EQ(TakeModuleError(), 0u);
}

TEST_F(NetServiceModuleTest, HandlersRunInOrderAndAreUnlinkedAndReleased) {
  InstallRecord();
  // Static, because lambdas turned into plain function pointers cannot capture a local.
  static std::vector<u32> calls;
  calls.clear();
  NetModuleHandler c{nullptr, [](CNetSession*, f32) { calls.push_back(3); }, 3};
  NetModuleHandler b{nullptr, nullptr, 2};
  // Logs 1 only if the step arrives unchanged.
  NetModuleHandler a{nullptr, [](CNetSession*, f32 step) { calls.push_back(step == 2.0f ? 1 : 0); }, 1};
  AddHandler(&c);
  AddHandler(&b);
  AddHandler(&a);
  RunModuleHandlers(&g_NetSession, 2.0f);
  // The list runs 1, 2, 3, but node 2 has no callback and is skipped.
  EXPECT_EQ(calls, (std::vector<u32>{1, 3}));

  s_released.clear();
  EXPECT_EQ(RemoveModuleHandler(2), 0u);  // from the middle
  EXPECT_EQ(a.next, &c);
  EXPECT_EQ(RemoveModuleHandler(1), 0u);  // the head
  EXPECT_EQ(m_state.handlers, &c);
  EXPECT_EQ(s_released, (std::vector<void*>{&b, &a}));

  net_test::ScriptedNetService service;
  SetNetPlatformService(&service);
  // Drops the two earlier entries, so the log shows the shutdown alone: the remaining node c, then
  // the record.
  s_released.clear();
  EXPECT_EQ(ShutdownModule(), 0u);
  EXPECT_EQ(service.stopRequests, 1);
  EXPECT_EQ(s_released, (std::vector<void*>{&c, &m_state}));
  EXPECT_EQ(g_pNetModuleState, nullptr);
}

TEST_F(NetServiceModuleTest, DispatchWithoutHookOrHandlerFails) {
  InstallRecord();
  EXPECT_EQ(ModuleDispatch(kNetModuleStart, 0), -1);
  EXPECT_EQ(TakeModuleError(), kNetModuleNotCarriedOut);

  // A pending command is dispatched once and then dropped.
  EXPECT_EQ(StartModule(), 0u);
  RunPendingModuleCommand();
  EXPECT_EQ(TakeModuleError(), kNetModuleNotCarriedOut);
  EXPECT_EQ(GetModuleCallbacks()->pendingCommand, kNetModuleNoCommand);
  // The slot is empty by now, so this run returns before dispatch and records no second error.
  RunPendingModuleCommand();
  EXPECT_EQ(TakeModuleError(), 0u);
}

TEST_F(NetServiceModuleTest, DispatchGoesThroughHookAndHandler) {
  InstallRecord();
  static std::vector<u32> seen;
  seen.clear();
  NetModuleCallbacks* cb = GetModuleCallbacks();
  cb->hook = [](u32 command, u32, u32) { seen.push_back(command); };
  EXPECT_EQ(ModuleDispatch(4, 0), 0);  // a hook alone answers 0
  // Answering the sum shows that both arguments arrive and that the handler's answer is returned:
  // 5 + 9 = 14.
  cb->commandHandler = [](u32 command, u32 parameter, u32) { return static_cast<i32>(command + parameter); };
  EXPECT_EQ(ModuleDispatch(5, 9), 14);
  EXPECT_EQ(seen, (std::vector<u32>{4, 5}));
  EXPECT_EQ(TakeModuleError(), 9u);  // a non-zero parameter is recorded first

  // Stopping the callbacks keeps a hooked block, clears it otherwise.
  EXPECT_EQ(StopModuleCallbacks(), 0u);
  EXPECT_EQ(cb->commandHandler, nullptr);
  EXPECT_NE(cb->hook, nullptr);
  cb->hook = nullptr;
  // Set so that the reset of the block is visible in the check below.
  cb->flags = kNetModuleStarted;
  EXPECT_EQ(StopModuleCallbacks(), 0u);
  EXPECT_EQ(cb->flags, 0u);
}

}  // namespace
