// Received packets from outside: the receive path reads every registered
// type with its real class, refuses what does not fit, and leaves the
// layer's heap as it found it. The real receipt handlers run over a small
// battle with any sender index.
#include <vector>

#include "game/online/net_alloc.h"
#include "game/online/net_fake_battle.h"
#include "game/online/net_layer_test_support.h"
#include "game/online/net_message.h"
#include "game/online/net_session.h"
#include "game/online/net_shared_state.h"
#include "tools/fixtures/net_packets.h"
#include "tools/testing/fuzz.h"
#include "game/data/flow_state_ids.h"

namespace {

u32 g_flowState = 0;

// Two commanded troops with characters, two plain ones, two officers.
void FillBattle(net_test::FakeNetBattle& battle) {
  battle.officerCount = 2;
  battle.officers[0] = NetOfficerView{0x2, 0, 0};
  battle.officers[1] = NetOfficerView{0, 0, 2};
  battle.troops[0] = NetTroopView{kNetTroopAlive | 0x200000 | 0x4000, 0, 10, false, 0};
  battle.troops[1] = NetTroopView{kNetTroopAlive | 0x200000, 1, 10, false, 1};
  battle.troops[2] = NetTroopView{kNetTroopAlive | 0x4000, 1, 5, false, -1};
  battle.troops[511] = NetTroopView{kNetTroopAlive, 0, 0, false, -1};
  for (u32 c = 0; c < 2; ++c) {
    battle.commands[c] = NetCommandView{0, static_cast<i32>(c), static_cast<i32>(c), true, 300, false, false, 0};
    battle.commandCharacters[c] = {300, 400, 0, 300};
  }
  battle.hasEventSystem = true;
  battle.hasWorld = true;
  battle.characters[0] = {};
  battle.characters[1].hasCommand = true;
}

bool Setup() {
  if (!net_test::OpenLayerWithRoom()) return false;
  SetNetFlowStateQuery([] { return g_flowState; });
  return true;
}

}  // namespace

// Input: one control byte (bits 0-1 the sender index, bit 2 flow state 48,
// bit 3 status bit 0x20000, bit 4 this member hosts, bit 5 no battle), then
// the packet.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = Setup();
  if (!ready) __builtin_trap();
  if (size < 1) return 0;
  const u8 control = data[0];
  g_flowState = (control & 4) ? u32{eSTATE_EXPLORATION_RESULT} : 0u;
  g_NetSharedState.NetStatusFlags =
      ((control & 8) ? u32{kNetStatusRestrictedReceive} : 0u) | ((control & 16) ? u32{kNetStatusHost} : 0u);
  net_test::FakeNetBattle battle;
  FillBattle(battle);
  if (control & 32) g_pNetBattle = nullptr;
  const u64 used = g_NetAllocator.GetUsedSize();
  // The packet in a block of its own, so a read past it is caught.
  std::vector<u8> packet(data + 1, data + size);
  const i32 result = ReceiveNetMessage(packet.empty() ? nullptr : packet.data(), static_cast<u32>(packet.size()),
                                       static_cast<i32>(control & 3) - 1);
  if (result > static_cast<i32>(packet.size()) || result < -1) __builtin_trap();
  if (g_NetAllocator.GetUsedSize() != used) __builtin_trap();  // a message was kept
  if (g_NetSharedState.nameText == nullptr) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  u8 control = 0;
  for (const auto& golden : talv::fixtures::NetGoldenPackets()) {
    std::vector<u8> seed{static_cast<u8>(control++ & 0x3F)};
    const std::vector<u8> bytes = talv::fixtures::HexBytes(golden.hex);
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    seeds.push_back(std::move(seed));
  }
  return seeds;
}
