// Received packets from outside: the receive path reads every registered
// type with its real class, refuses what does not fit, and leaves the
// layer's heap as it found it. Handlers only record.
#include <vector>

#include "game/online/net_alloc.h"
#include "game/online/net_message.h"
#include "game/online/net_session.h"
#include "game/online/net_shared_state.h"
#include "tools/fixtures/net_packets.h"
#include "tools/testing/fuzz.h"

namespace {

u32 g_flowState = 0;
volatile u32 g_sink = 0;

i32 Record(CNetMessage& message, i32 sender) {
  g_sink = g_sink + message.GetTypeId() + static_cast<u32>(sender) + static_cast<u32>(message.header);
  return (message.GetTypeId() & 1) ? 1 : 0;
}

bool Setup() {
  static std::vector<u8> memory(1u << 20);
  if (!net_test::GiveNetAllocatorMemory(memory.data(), memory.size())) return false;
  RegisterNetMessages();
  for (u32 t = 0; t < kNetMessageTypeCount; ++t) SetNetReceiptHandler(t, Record);
  SetNetFlowStateQuery([] { return g_flowState; });
  return g_NetSession.messageRegistry != nullptr;
}

}  // namespace

// Input: one control byte (bits 0-1 the sender index, bit 2 flow state 48,
// bit 3 status bit 0x20000), then the packet.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = Setup();
  if (!ready) __builtin_trap();
  if (size < 1) return 0;
  const u8 control = data[0];
  g_flowState = (control & 4) ? kNetRestrictedFlowState : 0;
  g_NetSharedState.NetStatusFlags = (control & 8) ? u32{kNetStatusRestrictedReceive} : 0u;
  const u64 used = g_NetAllocator.GetUsedSize();
  // The packet in a block of its own, so a read past it is caught.
  std::vector<u8> packet(data + 1, data + size);
  const i32 result = ReceiveNetMessage(packet.empty() ? nullptr : packet.data(), static_cast<u32>(packet.size()),
                                       static_cast<i32>(control & 3) - 1);
  if (result > static_cast<i32>(packet.size()) || result < -1) __builtin_trap();
  if (g_NetAllocator.GetUsedSize() != used) __builtin_trap();  // a message was kept
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  u8 control = 0;
  for (const auto& golden : talv::fixtures::NetGoldenPackets()) {
    std::vector<u8> seed{static_cast<u8>(control++ & 0xF)};
    const std::vector<u8> bytes = talv::fixtures::HexBytes(golden.hex);
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    seeds.push_back(std::move(seed));
  }
  return seeds;
}
