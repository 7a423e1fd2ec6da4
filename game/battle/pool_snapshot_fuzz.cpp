// Reads arbitrary bytes as a shot record, an attachment entry, a placement
// override table and a field-item snapshot: short input is refused, and a
// snapshot never reads past its bytes nor yields more items than the pool
// holds.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/battle/attachment_list.h"
#include "game/battle/projectile.h"
#include "game/battle/unit_manager.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const u8> bytes(data, size);
  const auto shot = ReadShotParam(bytes);
  if (shot.has_value() != (size >= ShotParam::kSize)) std::abort();
  if (ReadAttachmentEntry(bytes).has_value() != (size >= AttachmentEntry::kSize)) std::abort();
  if (size >= 4) {
    u16 key;
    std::memcpy(&key, data + size - 4, 2);
    (void)FindAttachmentOverride(bytes, key, static_cast<i8>(data[size - 2]), static_cast<i8>(data[size - 1]));
  }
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
