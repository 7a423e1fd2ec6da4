// The 32 message types against golden packets written from the wire
// layouts, the registry and the receive path.
#include <cstring>
#include <vector>

#include "game/online/net_message.h"
#include "game/online/net_test_support.h"
#include "tools/fixtures/net_packets.h"
#include "game/data/flow_state_ids.h"

namespace {

using talv::fixtures::HexBytes;
using talv::fixtures::NetGoldenBytes;
using talv::fixtures::NetGoldenPackets;

// The header is forced to 1, so the second byte of a packet built here is 1, as the golden packets
// have it. The message is changed by this: a caller that wants to check the header it read must do
// so before calling Written. Only the first s.position bytes are returned, not the whole buffer,
// so the result can be compared with a golden packet for length as well as content.
std::vector<u8> Written(CNetMessage& m) {
  u8 buffer[1024];
  m.header = 1;
  NetStream s(kNetStreamWrite, sizeof(buffer), buffer);
  WriteMessage(s, m);
  EXPECT_FALSE(s.Failed());
  return std::vector<u8>(buffer, buffer + s.position);
}

void Sel(CharaSelection* s, u32 a, u32 b, u32 c, u32 d) { *s = CharaSelection{a, {b, c, d}}; }
// The numbers passed in this file, such as -2.5, 0.25 and 100, are exact in binary floating point,
// so comparing packets byte by byte meets no rounding.
void Vec(f32* v, f32 x, f32 y, f32 z) {
  v[0] = x;
  v[1] = y;
  v[2] = z;
}

// The golden entry's message built from its listed field values.
std::vector<u8> Build(const char* name) {
  // A std::string makes the comparisons below compare text; comparing the const char* itself would
  // compare addresses.
  const std::string n = name;
  if (n == "named notice") {
    CNetMsgNamedNotice m{};
    std::strcpy(m.name, "Ilse-Brand");
    m.suppress = 1;
    return Written(m);
  }
  if (n == "member info") {
    CNetMsgMemberInfo m{};
    m.memberId = 0x1234;
    m.character = 12;
    m.memberByte = 3;
    m.flagA = 1;
    m.scenarioId = 0x55;
    // A negative value shows that the sign bit survives the wire. OnMemberInfo takes this field
    // through u8, where -2 becomes 254.
    m.flagB = -2;
    m.sessionByte = 7;
    m.gameMode = 2;
    m.carried11 = 0xA1;
    m.hostFlag = 1;
    for (u8 i = 0; i < 5; ++i) m.carried13[i] = static_cast<u8>(i + 1);
    m.carried18 = 0xBEEF;
    return Written(m);
  }
  if (n == "chara data" || n == "chara data, person 69") {
    CNetMsgCharaData m{};
    // Both chara data packets are built here. Person 69 makes the packet 116 bytes longer (606
    // against 490), although the custom bytes are filled in for both.
    const bool custom = n != "chara data";
    m.resend = custom ? 0 : 1;
    if (custom)
      Sel(&m.selection, 69, 0, 0, 1);
    else
      Sel(&m.selection, 12, 0x01020304, 5, 6);
    // The growth bytes count up from 0 and the custom bytes count down from 0xFF, so a swapped
    // record or a shifted offset changes the packet. The casts let both patterns wrap after 256
    // bytes.
    for (u32 i = 0; i < sizeof(m.growth); ++i) m.growth[i] = static_cast<u8>(i);
    for (u32 i = 0; i < sizeof(m.custom); ++i) m.custom[i] = static_cast<u8>(0xFF - i);
    return Written(m);
  }
  if (n == "session start") {
    CNetMsgSessionStart m{};
    m.seed = 0xCAFEBABE;
    Sel(&m.selection0, 12, 1, 2, 3);
    m.flag0 = 1;
    Sel(&m.selection1, 44, 0, 0, 0);
    return Written(m);
  }
  if (n == "member seed") {
    CNetMsgMemberSeed m{};
    m.value = 0x89ABCDEF;
    return Written(m);
  }
  if (n == "player info") {
    CNetMsgPlayerInfo m{};
    Sel(&m.selection, 7, 0, 0, 0);
    for (u32 i = 0; i < 24; ++i) m.weapon[i] = static_cast<u8>(0x10 + i);
    m.skillKind = 26;
    m.seed = 0x01020304;
    return Written(m);
  }
  // These six messages are built without setting a field. The lambda is called on the spot, only
  // to keep the message and its return on one line.
  if (n == "battle go") return [] { CNetMsgBattleGo m{}; return Written(m); }();
  if (n == "event begin") return [] { CNetMsgEventBegin m{}; return Written(m); }();
  if (n == "event end") return [] { CNetMsgEventEnd m{}; return Written(m); }();
  if (n == "event skip") return [] { CNetMsgEventSkip m{}; return Written(m); }();
  if (n == "remote special") return [] { CNetMsgRemoteSpecial m{}; return Written(m); }();
  if (n == "remote cancel") return [] { CNetMsgRemoteCancel m{}; return Written(m); }();
  if (n == "event command") {
    CNetMsgEventCommand m{};
    m.entry = 0x0102;
    m.argument = 3;
    m.event = 0x44;
    return Written(m);
  }
  if (n == "event action") {
    CNetMsgEventAction m{};
    m.actionId = 0x10;
    m.kind = 12;
    const u16 v[6] = {18, 52, 65535, 65535, 65535, 65535};
    std::memcpy(m.values, v, sizeof(v));
    return Written(m);
  }
  if (n == "event phase") {
    CNetMsgEventPhase m{};
    m.phase = -1;
    m.result = 8;
    return Written(m);
  }
  if (n == "troop defeat") {
    CNetMsgTroopDefeat m{};
    m.troop = 511;
    m.officer = 143;
    m.side = 1;
    m.special = 1;
    return Written(m);
  }
  if (n == "troop kill") {
    CNetMsgTroopKill m{};
    m.troop = 0x100;
    m.officer = 65535;
    m.flag = 1;
    return Written(m);
  }
  if (n == "remote action") {
    CNetMsgRemoteAction m{};
    m.action = 0x05000007;
    Vec(m.position, 1, -2.5f, 100);
    return Written(m);
  }
  if (n == "troop flag") {
    CNetMsgTroopFlag m{};
    m.troop = 0x1F0;
    m.value1 = 0x1111;
    m.value2 = 0x2222;
    Vec(m.position, 0.5f, 0.25f, -1);
    return Written(m);
  }
  if (n == "force command") {
    CNetMsgForceCommand m{};
    m.key = 0x00010002;
    m.command = 17;
    m.argument = 0x0303;
    return Written(m);
  }
  if (n == "order") {
    CNetMsgOrder m{};
    m.kind = 9;
    m.value = 0x0A0B;
    return Written(m);
  }
  if (n == "officer recover") {
    CNetMsgOfficerRecover m{};
    m.officer = 3;
    m.amount = 0x100;
    return Written(m);
  }
  if (n == "side tally") {
    CNetMsgSideTally m{};
    m.amount = 0x12345;
    m.side = 1;
    return Written(m);
  }
  if (n == "stage trigger") {
    CNetMsgStageTrigger m{};
    m.object = 0x0FFF;
    return Written(m);
  }
  if (n == "stage object") {
    CNetMsgStageObject m{};
    m.object = 2;
    m.argument = 3;
    Vec(m.position, 1, 2, 3);
    Vec(m.direction, 0, 1, 0);
    return Written(m);
  }
  if (n == "session notice") {
    CNetMsgSessionNotice m{};
    m.kind = 5;
    m.value = 0x102;
    return Written(m);
  }
  if (n == "troop move") {
    CNetMsgTroopMove m{};
    m.troop = 0x1234;
    m.amount = 9;
    m.carried = 0xEE;
    return Written(m);
  }
  // rfind with position 0 can match only at the start, so this is a prefix test that takes all
  // three officer state names.
  if (n.rfind("officer state", 0) == 0) {
    CNetMsgOfficerState m{};
    m.officer = 7;
    OfficerStateRecord& r = m.record;
    // Any name other than full and life gets kind 2. The other fields are filled in whatever the
    // kind, so the golden comparison shows that a kind writes only its own part: 42 bytes for 0, 8
    // for 1 and 6 for 2.
    r.kind = n == "officer state, full" ? 0 : n == "officer state, life" ? 1 : 2;
    Vec(r.position, 1, 2, 3);
    r.angle = 0.5f;
    r.valueA = 4;
    r.valueB = -4;
    r.life = r.kind == 1 ? 250 : 1000;
    r.koCount = 12;
    r.comboCount = 0x102;
    r.byteA = 1;
    r.byteB = 2;
    r.target = 0xFFFFFFFF;
    return Written(m);
  }
  if (n == "troop damage") {
    CNetMsgTroopDamage m{};
    m.damage = 12.5f;
    m.troop = 10;
    m.officer = 65535;
    m.side = 1;
    return Written(m);
  }
  if (n == "sync A") {
    CNetMsgSyncA m{};
    m.carried = 0x0A0B;
    m.record.value0 = 1;
    for (u32 i = 0; i < 5; ++i) m.record.values[i] = static_cast<f32>(i + 2);
    m.record.id = 65535;
    for (u8 i = 0; i < 3; ++i) m.record.bytes[i] = static_cast<u8>(7 + i);
    return Written(m);
  }
  if (n == "sync B") {
    CNetMsgSyncB m{};
    m.carried = 0x0C0D;
    for (u32 i = 0; i < 7; ++i) m.record.values[i] = static_cast<f32>(i + 1);
    m.record.id = 4;
    m.record.byte = 0x77;
    return Written(m);
  }
  if (n == "force state") {
    CNetMsgForceState m;
    // The values go in by position, so reordering the fields of ForceStateRecord would silently
    // change what this builds.
    m.record = ForceStateRecord{0, {3, 40}, {9, 0}, {1, 2, 3}, 1};
    return Written(m);
  }
  // A golden packet added without a builder ends here. The failure does not stop the test, and the
  // empty result then fails the comparison in the caller too.
  ADD_FAILURE() << "no builder for " << name;
  return {};
}

class NetMessageTest : public net_test::NetLayerTest {
 protected:
  // Memory has to be given first, because the registry and its table are allocated from the net
  // heap. The fatal assertion keeps the tests from running on a null registry.
  void SetUp() override {
    NetLayerTest::SetUp();
    GiveMemory();
    RegisterNetMessages();
    ASSERT_NE(g_NetSession.messageRegistry, nullptr);
  }
  // Handlers and the flow state query are global, so they are cleared here; otherwise a handler
  // such as Record would still be called in the tests that follow.
  void TearDown() override {
    ReleaseNetMessages();
    for (u32 t = 0; t < kNetMessageTypeCount; ++t) SetNetReceiptHandler(t, nullptr);
    SetNetFlowStateQuery(nullptr);
    NetLayerTest::TearDown();
  }
};

// Each golden packet is checked in both directions: built from field values and compared, then
// read into a message from the registry's factory and written again. The loop notes the types it
// met, so the test also fails when a type has no golden packet.
TEST_F(NetMessageTest, EveryTypeWritesItsGoldenBytesAndReadsBackEqual) {
  std::vector<bool> seen(kNetMessageTypeCount, false);
  for (const auto& golden : NetGoldenPackets()) {
    SCOPED_TRACE(golden.name);
    const std::vector<u8> bytes = HexBytes(golden.hex);
    // This one is fatal because the next lines read bytes 0 and 1.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], golden.type);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(Build(golden.name), bytes);

    CNetMessage* m = g_NetSession.messageRegistry->table[golden.type]();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetTypeId(), golden.type);
    // A new message starts with header -1, so finding 1 after Serialize proves that the header
    // came from the packet.
    EXPECT_EQ(m->header, -1);
    NetStream r = NetStream::ForReading(bytes.data(), static_cast<i32>(bytes.size()));
    m->Serialize(r);
    EXPECT_FALSE(r.Failed());
    // The stream starts at the type byte, so Serialize has to consume type, header and body, with
    // nothing left over.
    EXPECT_EQ(static_cast<size_t>(r.position), bytes.size());
    EXPECT_EQ(m->header, 1);
    // This comes after the header check because Written sets the header to 1 itself.
    EXPECT_EQ(Written(*m), bytes);
    NetDelete(m);
    seen[golden.type] = true;
  }
  for (u32 t = 0; t < kNetMessageTypeCount; ++t) EXPECT_TRUE(seen[t]) << "type " << t;
}

TEST_F(NetMessageTest, BodyLengthsFollowTheirFields) {
  struct Case {
    const char* name;
    size_t length;
  };
  // The lengths include the type and header bytes. An officer state with nothing in it is
  // therefore 6 bytes long, of which 4 are body.
  for (const Case c : {Case{"chara data", 490}, Case{"chara data, person 69", 606}, Case{"officer state, full", 42},
                       Case{"officer state, life", 8}, Case{"officer state, nothing", 6}}) {
    EXPECT_EQ(NetGoldenBytes(c.name).size(), c.length) << c.name;
  }
  // The u16 before the u8.
  EXPECT_EQ(NetGoldenBytes("troop move"), (std::vector<u8>{26, 1, 0x12, 0x34, 9, 0xEE}));
}

// All 16 name bytes on the wire are filled, leaving no terminator among them. The handler must
// still see a string of exactly 16 characters, so the read message has to supply the end itself.
TEST_F(NetMessageTest, NamedNoticeNameIsKeptTerminated) {
  std::vector<u8> bytes = NetGoldenBytes("named notice");
  for (u32 i = 2; i < 18; ++i) bytes[i] = 'x';
  // A handler is a plain function pointer, so the lambda cannot capture; a static variable carries
  // the name out.
  static std::string name;
  SetNetReceiptHandler(0, [](CNetMessage& m, i32) {
    name = static_cast<CNetMsgNamedNotice&>(m).name;
    return 1;
  });
  // 19 is 2 bytes of type and header, 16 of name and 1 for suppress.
  EXPECT_EQ(ReceiveNetMessage(bytes.data(), static_cast<u32>(bytes.size()), 1), 19);
  EXPECT_EQ(name, std::string(16, 'x'));
}

TEST_F(NetMessageTest, RegistryHoldsTypes0To31Once) {
  CNetMessageRegistry* registry = g_NetSession.messageRegistry;
  EXPECT_EQ(registry->slotCount, kNetRegistrySlots);
  for (u32 i = 0; i < kNetMessageTypeCount; ++i) EXPECT_NE(registry->table[i], nullptr) << i;
  for (u32 i = kNetMessageTypeCount; i < kNetRegistrySlots; ++i) EXPECT_EQ(registry->table[i], nullptr) << i;
  // A second registration must change nothing: the same registry pointer and the same heap use. A
  // registry allocated again would show in the used size.
  const u64 used = g_NetAllocator.GetUsedSize();
  RegisterNetMessages();
  EXPECT_EQ(g_NetSession.messageRegistry, registry);
  EXPECT_EQ(g_NetAllocator.GetUsedSize(), used);
  EXPECT_EQ(CNetMsgSyncB::TypeId(), 30u);
}

// Receipt records by type.
std::vector<std::pair<u32, i32>> g_handled;
// What Record answers. A test that changes it must set it back to 1, because other tests install
// Record and count on a non-zero answer without setting it.
i32 g_answer = 1;
i32 Record(CNetMessage& m, i32 sender) {
  g_handled.emplace_back(m.GetTypeId(), sender);
  return g_answer;
}

// Covers the three kinds of return value: the length read, -1 when the handler answers 0, and 0
// when the packet cannot be read. The handler must see the type and the sender it was given.
TEST_F(NetMessageTest, ReceiveReadsHandlesAndReports) {
  g_handled.clear();
  g_answer = 1;
  for (u32 t = 0; t < kNetMessageTypeCount; ++t) SetNetReceiptHandler(t, Record);
  const std::vector<u8> notice = NetGoldenBytes("session notice");
  EXPECT_EQ(ReceiveNetMessage(notice.data(), static_cast<u32>(notice.size()), 1), 10);
  EXPECT_EQ(g_handled, (std::vector<std::pair<u32, i32>>{{25, 1}}));

  // A handler answering 0 gives -1.
  g_answer = 0;
  EXPECT_EQ(ReceiveNetMessage(notice.data(), static_cast<u32>(notice.size()), 0), -1);
  g_answer = 1;

  // Trailing bytes are left to the caller; a short body gives 0 unhandled.
  std::vector<u8> longer = notice;
  longer.push_back(0xAA);
  EXPECT_EQ(ReceiveNetMessage(longer.data(), static_cast<u32>(longer.size()), 0), 10);
  g_handled.clear();
  // One byte is missing from the body, so the handler must not see the half-read message.
  EXPECT_EQ(ReceiveNetMessage(notice.data(), static_cast<u32>(notice.size() - 1), 0), 0);
  EXPECT_TRUE(g_handled.empty());
  // After a handled, a refused and a truncated packet the heap holds only the registry and its
  // table, so the message object was freed on each of these paths.
  EXPECT_EQ(g_NetAllocator.GetUsedSize(), g_NetAllocator.GetBlockSize(g_NetSession.messageRegistry) +
                                              g_NetAllocator.GetBlockSize(g_NetSession.messageRegistry->table));
}

TEST_F(NetMessageTest, CustomPersonNeedsItsRecord) {
  for (u32 t = 0; t < kNetMessageTypeCount; ++t) SetNetReceiptHandler(t, Record);
  g_handled.clear();
  std::vector<u8> bytes = NetGoldenBytes("chara data, person 69");
  // 490 bytes are a whole packet for an ordinary person but 116 short for person 69. The length
  // needed depends on the person id inside the body, not on the type alone.
  bytes.resize(490);
  EXPECT_EQ(ReceiveNetMessage(bytes.data(), 490, 0), 0);
  EXPECT_TRUE(g_handled.empty());
  const std::vector<u8> plain = NetGoldenBytes("chara data");
  EXPECT_EQ(ReceiveNetMessage(plain.data(), 490, 0), 490);
}

TEST_F(NetMessageTest, HeaderByteIsSignExtended) {
  static i32 header = 0;
  SetNetReceiptHandler(4, [](CNetMessage& m, i32) {
    header = m.header;
    return 1;
  });
  std::vector<u8> bytes = NetGoldenBytes("member seed");
  // 0xFF must arrive as -1, not 255. The return value 6 is the two leading bytes plus the u32
  // seed.
  bytes[1] = 0xFF;
  EXPECT_EQ(ReceiveNetMessage(bytes.data(), static_cast<u32>(bytes.size()), 0), 6);
  EXPECT_EQ(header, -1);
}

// Receiving can be restricted in two ways, by the flow state or by a status flag, and the same
// check runs for both. A session notice (type 25) still reports its 10 bytes but reaches no
// handler, while member info (type 1) does.
TEST_F(NetMessageTest, RestrictedReceiveHandlesOnlyTypes0To2) {
  for (u32 t = 0; t < kNetMessageTypeCount; ++t) SetNetReceiptHandler(t, Record);
  const std::vector<u8> notice = NetGoldenBytes("session notice");
  const std::vector<u8> info = NetGoldenBytes("member info");
  const auto check = [&] {
    g_handled.clear();
    EXPECT_EQ(ReceiveNetMessage(notice.data(), static_cast<u32>(notice.size()), 1), 10);  // read, not handled
    EXPECT_EQ(ReceiveNetMessage(info.data(), static_cast<u32>(info.size()), 1), 20);
    EXPECT_EQ(g_handled, (std::vector<std::pair<u32, i32>>{{1, 1}}));
  };
  SetNetFlowStateQuery([]() -> u32 { return eSTATE_EXPLORATION_RESULT; });
  check();
  SetNetFlowStateQuery([] { return 47u; });
  // Here the restriction comes from the status flag, with the flow query answering 47.
  g_NetSharedState.NetStatusFlags = kNetStatusRestrictedReceive;
  check();
}

TEST_F(NetMessageTest, UnknownTypesAndMissingRegistryAreRejected) {
  for (u32 t = 0; t < kNetMessageTypeCount; ++t) SetNetReceiptHandler(t, Record);
  g_handled.clear();
  // 32 is the first type past the last one. 127 and 128 lie on either side of the sign bit, so a
  // type byte read as signed would show up as a negative index. The 64 byte buffer keeps a short
  // body from being the reason for the 0.
  for (u32 type : {32u, 127u, 128u, 200u, 255u}) {
    std::vector<u8> bytes(64, 0);
    bytes[0] = static_cast<u8>(type);
    bytes[1] = 1;
    EXPECT_EQ(ReceiveNetMessage(bytes.data(), 64, 0), 0) << type;
  }
  EXPECT_EQ(ReceiveNetMessage(nullptr, 10, 0), 0);
  const u8 one = 6;
  EXPECT_EQ(ReceiveNetMessage(&one, 1, 0), 0);  // no header byte
  EXPECT_TRUE(g_handled.empty());

  const std::vector<u8> go = NetGoldenBytes("battle go");
  // The same two bytes are accepted while a registry exists, so the 0 comes from its absence.
  // TearDown releases once more, so ReleaseNetMessages has to bear a second call.
  ReleaseNetMessages();
  EXPECT_EQ(ReceiveNetMessage(go.data(), 2, 0), 0);
}

TEST_F(NetMessageTest, FactoryWithoutMemoryDropsTheMessage) {
  // Fill the heap so that no message fits any more.
  std::vector<void*> blocks;
  while (void* p = NetAlloc(16, 16)) blocks.push_back(p);
  const std::vector<u8> go = NetGoldenBytes("battle go");
  EXPECT_EQ(ReceiveNetMessage(go.data(), 2, 0), 0);
  for (void* p : blocks) NetFree(p);
  // With the blocks given back the same packet is read, so the failed attempt left nothing behind
  // that blocks later ones. This test sets no handler, and the length is reported all the same.
  EXPECT_EQ(ReceiveNetMessage(go.data(), 2, 0), 2);
}

// The 4 byte buffer has room for the 2 byte message, so the failure comes from the stream's
// direction and not from its size.
TEST_F(NetMessageTest, WriteMessageFailsOnAReadStream) {
  CNetMsgBattleGo m{};
  u8 bytes[4] = {};
  NetStream r = NetStream::ForReading(bytes, 4);
  WriteMessage(r, m);
  EXPECT_TRUE(r.Failed());
}

}  // namespace
