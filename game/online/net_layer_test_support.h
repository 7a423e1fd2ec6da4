#pragma once
// The online layer as the received-packet fuzz targets start it, once a
// process, without the test framework.
#include <vector>

#include "game/online/net_alloc.h"
#include "game/online/net_message.h"
#include "game/online/net_room.h"
#include "game/online/net_session.h"
#include "game/online/net_shared_state.h"

namespace net_test {

// The layer's heap (a megabyte kept for the process), a fresh shared state,
// the message registry and a room for two members and fifty records; false
// when one of them could not be made.
[[nodiscard]] inline bool OpenLayerWithRoom() {
  static std::vector<u8> memory(1u << 20);
  if (!GiveNetAllocatorMemory(memory.data(), memory.size())) return false;
  ResetNetSharedState(&g_NetSharedState);
  RegisterNetMessages();
  CNetRoom* room = AllocRoom(&g_NetSession);
  return room && room->Open(2, 50) && g_NetSession.messageRegistry != nullptr;
}

}  // namespace net_test
