#pragma once
// Test fixtures of the online layer: memory for the layer's heap, a clean
// session, shared state and module, and a scripted platform service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/data/text_bank.h"
#include "game/online/net_alloc.h"
#include "game/online/net_connect_dialog.h"
#include "game/online/net_message.h"
#include "game/online/net_platform.h"
#include "game/online/net_room.h"
#include "game/online/net_service_module.h"
#include "game/online/net_session.h"
#include "game/online/net_session_worker.h"
#include "game/online/net_shared_state.h"

namespace net_test {

// A platform service whose answers a test sets; everything else answers
// like the absent one.
class ScriptedNetService : public INetPlatformService {
 public:
  bool hasLink = false, hasAccess = false, accessValid = false, restricted = false;
  u32 dialogResult = 0;
  bool isHost = true;
  u32 localMemberIndex = 0;
  bool roomEntry = false, roomReady = false, canAccess = false, canRetry = false;
  bool requestJoin = false, requestMember = false, leaving = false;
  u32 requestCreate = 0, requestEntry = 0;
  bool closeAccepted = false, hasData = false;
  i32 openAnswer = 0, sendAnswer = 0;
  u32 entryValue = 0, scenarioId = 0;
  // Packets handed out by ConnectionReceive, front first, with their sender.
  std::vector<std::pair<std::vector<u8>, u32>> incoming;
  std::vector<std::vector<u8>> sent;
  int stopRequests = 0, roomUpdates = 0;

  bool HasLink(CNetSession*) override { return hasLink; }
  bool HasAccess(CNetSession*) override { return hasAccess; }
  bool IsAccessValid(CNetSession*) override { return accessValid; }
  u32 DialogResult(const void*) override { return dialogResult; }
  bool IsRestricted() override { return restricted; }
  bool RoomIsHost(const CNetRoom*) override { return isHost; }
  u32 RoomGetLocalMemberIndex(const CNetRoom*) override { return localMemberIndex; }
  bool RoomGetEntry(CNetRoom*, u32* entry, u32* scenario) override {
    if (roomEntry) {
      *entry = entryValue;
      *scenario = scenarioId;
    }
    return roomEntry;
  }
  bool RoomIsReady(CNetRoom*) override { return roomReady; }
  bool RoomCanAccess(CNetConnection*, CNetRoom*) override { return canAccess; }
  bool RoomCanRetry(CNetRoom*) override { return canRetry; }
  bool RoomRequestJoin(CNetRoom*) override { return requestJoin; }
  bool RoomRequestMember(CNetRoom*) override { return requestMember; }
  u32 RoomRequestCreate(CNetRoom*) override { return requestCreate; }
  u32 RoomRequestEntry(CNetRoom*) override { return requestEntry; }
  bool RoomIsLeaving(CNetRoom*) override { return leaving; }
  void RoomUpdate(CNetRoom*) override { ++roomUpdates; }
  bool ConnectionClose(CNetConnection*, CNetChannel*) override { return closeAccepted; }
  u32 ConnectionReceive(CNetConnection*, u8* buffer, u32 capacity, u32* sender) override {
    if (incoming.empty()) return 0;
    auto [bytes, from] = incoming.front();
    incoming.erase(incoming.begin());
    const u32 n = static_cast<u32>(std::min<size_t>(bytes.size(), capacity));
    std::copy(bytes.begin(), bytes.begin() + n, buffer);
    if (sender) *sender = from;
    return n;
  }
  bool ChannelHasData(CNetChannel*) override { return hasData; }
  i32 OpenChannel(CNetChannel*, u32) override { return openAnswer; }
  i32 Send(CNetConnection*, const u8* bytes, u32 length) override {
    sent.emplace_back(bytes, bytes + length);
    return sendAnswer;
  }
  void StopModule() override { ++stopRequests; }
};

// Binds the menu text bank with list 7 entry n reading "T<n>", or the
// text a test gives; unbound again when it goes.
class NetTexts {
 public:
  explicit NetTexts(std::function<std::string(u32 entry)> textOf = nullptr) : m_source(&m_heap) {
    const auto text = [&](u32 list, u32 entry) {
      if (list != 7) return std::string();
      return textOf ? textOf(entry) : "T" + std::to_string(entry);
    };
    m_source.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, text));
    SetGameDataFileSource(&m_source, &m_heap);
    EXPECT_TRUE(g_MenuTextBank.Load());
    EXPECT_TRUE(g_MenuTextBank.Commit(&m_heap));
  }
  ~NetTexts() {
    g_MenuTextBank.Unload();
    SetGameDataFileSource(nullptr, nullptr);
  }
  NetTexts(const NetTexts&) = delete;
  NetTexts& operator=(const NetTexts&) = delete;

 private:
  CTestHeap m_heap;
  CFakeFileSource m_source;
};

// Puts the layer back to how the game starts it, optionally with memory
// for its heap, and tidies up after the test.
class NetLayerTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetLayer(); }
  void TearDown() override {
    DropSessionObjects();
    ResetLayer();
    TakeNetAllocatorMemory();
    SetNetPlatformService(nullptr);
  }

  void GiveMemory(size_t bytes = 1u << 20) {
    m_memory.assign(bytes, 0);
    ASSERT_TRUE(GiveNetAllocatorMemory(m_memory.data(), m_memory.size()));
  }
  // A session with a room opened for two members and fifty records.
  CNetRoom* OpenRoom() {
    if (m_memory.empty()) GiveMemory();
    CNetRoom* room = AllocRoom(&g_NetSession);
    EXPECT_NE(room, nullptr);
    if (room) {
      EXPECT_TRUE(room->Open(2, 50));
    }
    return room;
  }
  // A session with a started connection and channel A.
  CNetConnection* ConnectWithChannelA() {
    if (m_memory.empty()) GiveMemory();
    CNetConnection* c = AllocConnection(&g_NetSession);
    EXPECT_NE(c, nullptr);
    StartConnection(&g_NetSession);
    (void)OpenChannelA(&g_NetSession);
    return c;
  }

  static void DropSessionObjects() {
    CNetSession& s = g_NetSession;
    ReleaseNetMessages();
    NetDelete(s.room);
    NetDelete(s.connection);
    FreeWorker(&s);
    s.room = nullptr;
    s.connection = nullptr;
  }

  static void ResetLayer() {
    g_NetSession = CNetSession{};
    g_NetSharedState.NetConnectState = 0;
    g_NetSharedState.sessionStarted = 0;
    ResetNetSharedState(&g_NetSharedState);
    *GetModuleCallbacks() = NetModuleCallbacks{};
    g_pNetModuleState = nullptr;
    g_NetLayerSetUp = 0;
    CNetConnectDialog& d = g_NetConnectDialog;
    d.AttachBoxes(nullptr, nullptr);
    d.Term();
    d.errorCode = 0;
    d.pendingCheck = 0;
    d.noticeKind = kNetNoticeNone;
    d.noticeCountdown = 0;
    d.recheckCounter = d.timeoutCounter = 0;
    d.connectTimer = 0.0f;
    ResetTeardown();
  }

  std::vector<u8> m_memory;
};

}  // namespace net_test
