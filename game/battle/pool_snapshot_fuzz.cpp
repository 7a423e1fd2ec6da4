// Reads arbitrary bytes as a shot record and as a field-item snapshot: short
// input is refused, and a snapshot never reads past its bytes nor yields
// more items than the pool holds.
#include <cstdlib>
#include <vector>

#include "game/battle/projectile.h"
#include "game/battle/unit_manager.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const u8> bytes(data, size);
  const auto shot = ReadShotParam(bytes);
  if (shot.has_value() != (size >= ShotParam::kSize)) std::abort();
  std::vector<SFieldItemSnapshot> items;
  const auto read = CUnitManager::RestoreFieldItems(bytes, &items);
  if (read) {
    if (*read > size) std::abort();
    if (items.size() > CUnitManager::kFieldItemCount) std::abort();
    if (*read != 4 + CUnitManager::kFieldItemSnapshotSize * items.size()) std::abort();
  } else if (!items.empty()) {
    std::abort();
  }
  return 0;
}
