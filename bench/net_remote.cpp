// The remote paths of an online battle, which run every frame: the receive
// pump applying one frame's 200 received messages of mixed kinds (the other
// member's place and action, officer states, troop damage, side tallies,
// orders and troop flags) through the real handlers and the online adapter
// on the real tables, and the AI's online branch over 216 commands, two of
// them the other member's player commands that follow a reported place
// (ReconcileRemoteCommand), 214 local ones that only take the branch's test.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

#include "game/session/adapters/online_battle.h"
#include "game/ai/ai_command.h"
#include "game/ai/ai_remote.h"
#include "game/ai/ai_role_fakes.h"
#include "game/battle/battle_world.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_table.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "game/online/net_alloc.h"
#include "game/online/net_message.h"
#include "game/online/net_receipts.h"
#include "game/online/net_senders.h"
#include "game/online/net_session.h"
#include "game/online/net_shared_state.h"
#include "game/online/net_sync.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

constexpr u32 kTroops = 40;  // each troop's leader is the command of its index
constexpr u32 kMessages = 200;
constexpr u32 kRemotePlayers = 2;

std::vector<std::vector<u8>> g_sent;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "net_remote: %s\n", what);
  std::abort();
}

// 40 troops: troops 0 and 1 are player 2's (the other member's), one
// command each; the 38 enemy troops share the other 214 commands, their
// leaders first.
struct RemoteWorld {
  CGameDataTestEnvironment env;
  std::deque<CCharacter> characters;
  CBattleWorld world;
  std::vector<u8> netMemory = std::vector<u8>(1u << 20);
  std::vector<std::vector<u8>> frame;  // one frame's received packets

  RemoteWorld() {
    AddMinimalGameData(env.source);
    if (!LoadGameDataTables() || !::test::InstallBattleManagers(&env.mainHeap)) Fail("the battle tables");
    g_pAiCommandTable = CreateAiCommandTable(&env.mainHeap);
    if (!g_pAiCommandTable) Fail("the command table");
    g_BattleGlobals.gameMode = 1;
    g_BattleGlobals.flags |= eBF_ONLINE;
    g_BattleGlobals.localPlayer = 0;
    ::test::ResetAiFakes();
    ResetAiCommandTable(g_pAiCommandTable);
    g_pOfficerTable->SetCount(kTroops);
    for (u32 i = 0; i < kTroops; ++i) {
      const bool remote = i < kRemotePlayers;
      COfficer* o = g_pOfficerTable->Get(i);
      o->state = eOS_IN_USE | eOS_PLACED | (remote ? u64{eOS_PLAYER2} : 0);
      o->side = remote ? 0 : 1;
      CTroop* t = g_pTroopTable->Get(i);
      t->flags = eTF_IN_USE | eTF_LEADER | eTF_SPAWNED | (remote ? u64{eTF_PLAYER2} : 0);
      t->officer = o;
      t->side = o->side;
      t->leaderMaxLife = t->leaderLife = t->maxLifeSum = t->lifeSum = 300;
      o->firstTroop = t;
    }
    for (u32 n = 0; n < kAiCommandCount; ++n) {
      const u32 troop = n < kTroops ? n : kRemotePlayers + (n - kTroops) % (kTroops - kRemotePlayers);
      CTroop* t = g_pTroopTable->Get(troop);
      CAiCommand* c = &g_pAiCommandTable->commands[n];
      SetupCommandFlags(c, t, n < kTroops ? 0 : 1);
      if (n < kTroops) {
        c->flags |= eACF_LEADER | (troop < kRemotePlayers ? u64{eACF_PLAYER2} : 0);
        t->firstCommand = c;
      }
      CCharacter& ch = characters.emplace_back();
      ch.m_stats.aiCommand = c;
      ch.m_stats.maxLife = ch.m_stats.life = 3000;
      ch.m_position = ch.m_groundPosition = {100.0f * static_cast<f32>(n), 0.0f, 1000.0f, 1.0f};
      ch.m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
      c->character = &ch;
      c->inUse = 1;
    }
  g_pBattleWorld = &world;
    g_pNetBattle = adapters::NetBattle();
    if (!GiveNetLayerHeap(netMemory.data(), netMemory.size())) Fail("the online layer's heap");
    ResetNetSharedState(&g_NetSharedState);
    RegisterNetMessages();
    CNetRoom* room = AllocRoom(&g_NetSession);
    if (!room || !room->Open(2, 50) || !AllocConnection(&g_NetSession)) Fail("the room and connection");
    StartConnection(&g_NetSession);
    (void)OpenChannelA(&g_NetSession);
    ResetNetSyncRecords();
    InstallNetReceiptHandlers();
    frame = MixedFrame();
  }

  // The senders' own bytes: what the other member's layer writes.
  static std::vector<std::vector<u8>> MixedFrame() {
    g_sent.clear();
    SetNetSendCapture([](const u8* b, u32 n, void*) { g_sent.emplace_back(b, b + n); }, nullptr);
    for (u32 k = 0; g_sent.size() < kMessages; ++k) {
      if (k > 10 * kMessages) Fail("the senders send nothing");
      const f32 x = 100.0f * static_cast<f32>(k % 17);
      const u32 enemy = kRemotePlayers + k % (kTroops - kRemotePlayers);
      switch (k % 6) {
        case 0: (void)SendRemoteAction(0, x, 0.0f, 500.0f); break;
        case 1: {
          OfficerStateRecord r{};
          r.kind = kNetOfficerFull;
          r.position[0] = x;
          r.position[2] = 500.0f;
          r.angle = 0.5f;
          r.life = 3000;
          r.target = kNetNoTarget;
          (void)SendOfficerState(static_cast<u16>(k / 6 % kRemotePlayers), r);
          break;
        }
        case 2: (void)SendTroopDamage(static_cast<i32>(enemy), -1, 0.5f); break;
        case 3: (void)SendSideTally(static_cast<u8>(k % 2), 1); break;
        case 4: (void)SendOrder(9, static_cast<u16>(k)); break;
        default: (void)SendTroopFlag(enemy, 1, 2, x, 0.0f, 500.0f); break;
      }
    }
    SetNetSendCapture(nullptr, nullptr);
    g_sent.resize(kMessages);
    return g_sent;
  }
};

RemoteWorld& World() {
  static RemoteWorld* world = new RemoteWorld();  // kept to the end: the tables outlive the runs
  return *world;
}

void BM_ReceiveFrameOfMixedMessages(benchmark::State& state) {
  RemoteWorld& w = World();
  for (auto _ : state) {
    // The order slots and the mailbox are the AI's to empty each frame.
    for (u32& slot : g_NetSharedState.orderSlots) slot = 0xFFFFFFFFu;
    g_NetSharedState.mailboxState = kNetMailboxEmpty;
    for (const std::vector<u8>& packet : w.frame)
      benchmark::DoNotOptimize(ReceiveNetMessage(packet.data(), static_cast<u32>(packet.size()), 1));
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kMessages);
}
BENCHMARK(BM_ReceiveFrameOfMixedMessages);

// The update's online branch over the whole table: the other member's two
// player commands follow a place that circles 600 units off, the others
// take the branch's test only.
void BM_RemoteBranchOverTheCommands(benchmark::State& state) {
  World();
  u32 frame = 0;
  for (auto _ : state) {
    const f32 a = 0.05f * static_cast<f32>(++frame);
    for (CAiCommand& c : g_pAiCommandTable->commands) {
      if (!c.inUse || c.PlayerSlot() == g_BattleGlobals.localPlayer) continue;
      if (c.Has(eACF_PLAYER1 | eACF_PLAYER2)) {
        const orgl::S_FLOAT_VECTOR4& p = c.character->m_position;
        SetRemoteDestination(&c, {p.x + 600.0f * std::cos(a), 0.0f, p.z + 600.0f * std::sin(a), 1.0f});
        SetRemoteAction(&c, 1);
        ReconcileRemoteCommand(&c);
      } else if (c.Has(eACF_KIND_A) && (c.remote.flags & kAiRemoteStateLater)) {
        ApplyRemoteState(&c);
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kAiCommandCount);
}
BENCHMARK(BM_RemoteBranchOverTheCommands);

}  // namespace
