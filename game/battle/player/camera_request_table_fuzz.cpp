// Reads arbitrary bytes as a camera-request table: a table is only taken when
// its count fits, and every entry, follow-up and chain member it gives lies
// inside the bytes.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/battle/player/player_data.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The loader hands over heap blocks: keep the copy aligned like one.
  std::vector<SCameraRequestEntry> block(size / sizeof(SCameraRequestEntry) + 1);
  if (size) std::memcpy(block.data(), data, size);
  const std::span<const u8> bytes(reinterpret_cast<const u8*>(block.data()), size);
  const SCameraRequestTable table = ReadCameraRequestTable(bytes);
  auto inside = [&](const SCameraRequestEntry* e) {
    const u8* at = reinterpret_cast<const u8*>(e);
    if (at < bytes.data() || at + sizeof(SCameraRequestEntry) > bytes.data() + bytes.size()) std::abort();
  };
  u32 sum = 0;
  for (u32 i = 0; i <= table.count; ++i) {
    const SCameraRequestEntry* e = table.At(i);
    if (!e) continue;
    inside(e);
    sum += CameraEntryPriority(e->priorityLevel);
    // Walk the follow-ups and the chain as the camera frame would.
    u32 index = e->followUp;
    for (u32 hops = 0; hops < 16; ++hops) {
      const SCameraRequestEntry* next = table.At(index);
      if (!next) break;
      inside(next);
      index = (next->Flags() & SCameraRequestEntry::kChained) ? index + 1 : next->followUp;
    }
  }
  return sum == 1 ? 1 : 0;
}
