// Received packets from outside over the program's own battle: the receive
// path and the real receipt handlers run against the online adapter on the
// real officer, troop, force and AI command tables, a battle world holding
// both players' characters and a stage world with an object, so the
// adapter's operations (stage objects, the pair event, the other member's
// command state, damage, kills and defeats) meet arbitrary records; after
// each packet the other member's command takes its remote update. Nothing
// may leave a character's place or a stage object's place that is no
// number, or a life outside 0 and the maximum.
//
// Input: one control byte (bits 0-1 the sender index, bit 2 this member
// hosts, bit 3 the battle decided), then packets, each after a length byte
// (0: the rest of the input).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "game/session/adapters/online_battle.h"
#include "game/session/adapters/stage_world_test_support.h"
#include "game/ai/ai_remote.h"
#include "game/ai/ai_test_support.h"
#include "game/battle/battle_world.h"
#include "game/battle/state/battle_state.h"
#include "game/online/net_alloc.h"
#include "game/online/net_layer_test_support.h"
#include "game/online/net_message.h"
#include "game/online/net_receipts.h"
#include "game/online/net_room.h"
#include "game/online/net_senders.h"
#include "game/online/net_session.h"
#include "game/online/net_shared_state.h"
#include "game/online/net_sync.h"
#include "tools/fixtures/net_packets.h"
#include "tools/fixtures/stage_objects.h"
#include "tools/testing/fuzz.h"

namespace {

namespace fx = talv::fixtures;

void Require(bool holds) {
  if (!holds) __builtin_trap();
}

bool Finite(const orgl::S_FLOAT_VECTOR4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The AI fixture's tables with two enemy officers and the two players, each
// with a spawned troop and a character; player 2's command is the other
// member's.
class CFuzzBattle final : public ::test::RulesFixture, public ::test::AiTables {
 public:
  void Begin() {
    SetUpRules();
    Require(SetUpAi(env));
    for (u32 i = 0; i < 4; ++i) {
      const bool player = i >= 2;
      COfficer* o = Officer(i, player ? 0 : 1);
      CTroop* t = Troop(i, o);
      t->leaderMaxLife = t->maxLifeSum = 100;
      t->leaderLife = t->lifeSum = 100;
      CAiCommand* c = Spawn(t, 0);
      Require(c != nullptr);
      t->firstCommand = c;
      c->flags |= eACF_LEADER;
      c->character->m_position = c->character->m_groundPosition = {500.0f * i, 0.0f, 300.0f, 1.0f};
      c->lastLife = 1000;
      commands[i] = c;
    }
    g_pOfficerTable->Get(2)->state |= eOS_PLAYER1;
    g_pOfficerTable->Get(3)->state |= eOS_PLAYER2;
    commands[2]->flags |= eACF_PLAYER1;
    commands[3]->flags |= eACF_PLAYER2;
    world.m_playerCharacters[0] = commands[2]->character;
    world.m_playerCharacters[1] = commands[3]->character;
    g_pBattleWorld = &world;
    g_BattleGlobals.flags |= eBF_ONLINE;
    g_BattleGlobals.localPlayer = 0;
    g_BattleGlobals.playerCount = 2;
    g_pNetBattle = adapters::NetBattle();
  }
  void End() {
    world.m_playerCharacters[0] = world.m_playerCharacters[1] = nullptr;
    g_pBattleWorld = nullptr;
    g_pNetBattle = nullptr;
    TearDownAi(env);
    TearDownRules();
  }
  void Check() const {
    for (const CAiCommand* c : commands) {
      Require(Finite(c->character->m_position) && Finite(c->work.destinationPoint));
      Require(c->character->m_stats.life >= 0 && c->character->m_stats.life <= c->character->m_stats.maxLife);
    }
  }

  CBattleWorld world;
  CAiCommand* commands[4] = {};
};

fx::ObjectSectionFixture StageFixture() {
  fx::ObjectSectionFixture f;
  f.placementList = fx::WritePlacementList({::test::StagePlacement(0, 1000, 0, 1000)}, 4);
  f.types = {::test::StageType(0, 1)};
  ::test::UseOneBoxModel(f);
  return f;
}

// The layer's heap, registry and room once; a connection whose sends go
// nowhere, so the host's relays are written too.
bool Setup() {
  if (!net_test::OpenLayerWithRoom() || !AllocConnection(&g_NetSession)) return false;
  StartConnection(&g_NetSession);
  (void)OpenChannelA(&g_NetSession);
  SetNetSendCapture([](const u8*, u32, void*) {}, nullptr);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = Setup();
  if (!ready) __builtin_trap();
  if (size < 1) return 0;
  const u8 control = data[0];
  CFuzzBattle battle;
  battle.Begin();
  ::test::CStageWorldBattle stage(StageFixture());
  if (!stage.set) __builtin_trap();
  ResetNetSharedState(&g_NetSharedState);
  ResetNetSyncRecords();
  g_NetSharedState.NetStatusFlags = (control & 4) ? u32{kNetStatusHost} : 0u;
  if (control & 8) g_BattleGlobals.result = 0;
  InstallNetReceiptHandlers();
  const u64 used = g_NetAllocator.GetUsedSize();
  for (std::size_t at = 1; at < size;) {
    const std::size_t length = data[at] == 0 ? size - at - 1 : std::min<std::size_t>(data[at], size - at - 1);
    // Each packet in a block of its own, so a read past it is caught.
    std::vector<u8> packet(data + at + 1, data + at + 1 + length);
    at += 1 + length;
    const i32 result = ReceiveNetMessage(packet.empty() ? nullptr : packet.data(), static_cast<u32>(packet.size()),
                                         static_cast<i32>(control & 3) - 1);
    Require(result <= static_cast<i32>(packet.size()) && result >= -1);
    ReconcileRemoteCommand(battle.commands[3]);
    battle.Check();
    const StageObjectRecord* r = stage.set->GetObject(0)->Record();
    Require(r && std::isfinite(r->world.m[3][0]) && std::isfinite(r->world.m[3][2]));
  }
  Require(g_NetAllocator.GetUsedSize() == used);  // no message was kept
  RemoveNetReceiptHandlers();
  battle.End();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  u8 control = 1;
  for (const auto& golden : fx::NetGoldenPackets()) {
    const std::vector<u8> bytes = fx::HexBytes(golden.hex);
    if (bytes.empty() || bytes.size() > 255) continue;
    std::vector<u8> seed{static_cast<u8>(control++ & 0xF), static_cast<u8>(bytes.size())};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    seeds.push_back(std::move(seed));
  }
  return seeds;
}
