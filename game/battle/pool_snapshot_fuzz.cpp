// Reads arbitrary bytes as a shot record, an attachment entry, a placement
// override table, a field-item snapshot and the world's saved counters:
// short input is refused, and a snapshot never reads past its bytes nor
// yields more items than the pool holds.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "game/battle/attachment_list.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/projectile.h"
#include "game/battle/pool_records.h"
#include "game/battle/unit_manager.h"
#include "tools/fixtures/bytes.h"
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
  // The saved counters: 12 bytes, then (when more follow) a field-item snapshot.
  CBattleWorld world;
  std::vector<SFieldItemSnapshot> restored;
  const bool counters = world.RestoreBattleCounters(bytes, &restored);
  const bool expected = size == 12 || (size > 12 && CUnitManager::RestoreFieldItems(bytes.subspan(12), &items));
  if (counters != expected || restored.size() > CUnitManager::kFieldItemCount) std::abort();
  if (!counters && (world.m_comboCount != 0 || !restored.empty())) std::abort();
  return 0;
}

// A field-item snapshot saved from the pool; and a placement override table
// long enough for a shot record and an attachment entry, whose last bytes
// (the key, channel and state asked for) name its first entry.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  namespace fx = talv::fixtures;
  CUnitManager units;
  if (!units.Init(CUnitManager::kBattleCharacterCount)) return {};
  const i8 sides[] = {-1, 0, 3};
  for (u32 i = 0; i < 3; ++i) {
    CFieldItem* item = units.TakeFieldItem();
    if (!item) return {};
    item->type = 100 + i;
    item->position = {250.0f * static_cast<f32>(i), 0.0f, -400.0f, 1.0f};
    item->side = sides[i];
  }
  std::vector<u8> snapshot(4 + CUnitManager::kFieldItemSnapshotSize * CUnitManager::kFieldItemCount);
  snapshot.resize(units.SaveFieldItems(snapshot));

  constexpr u32 kEntries = 13;
  std::vector<u8> table(AttachmentOverride::kTableHeader + kEntries * AttachmentOverride::kSize, 0);
  fx::PutAt<u32>(&table, 0, kEntries);
  for (u32 i = 0; i < kEntries; ++i) {
    const size_t at = AttachmentOverride::kTableHeader + i * AttachmentOverride::kSize;
    fx::PutAt<u16>(&table, at, static_cast<u16>(0x0102 + i));
    fx::PutAt<u8>(&table, at + 2, 3);
    fx::PutAt<u8>(&table, at + 3, 1);
    fx::PutAt<u16>(&table, at + 6, static_cast<u16>(i));
    fx::PutAt<f32>(&table, at + 8, 1.0f);
  }
  const u8 ask[4] = {0x02, 0x01, 1, 3};  // key 0x0102, channel 1, state 3
  std::copy(std::begin(ask), std::end(ask), table.end() - 4);
  // The world's counters in front of the snapshot.
  std::vector<u8> counters(12, 0);
  fx::PutAt<f32>(&counters, 0, 1.5f);
  fx::PutAt<u16>(&counters, 4, 42);
  fx::PutAt<f32>(&counters, 8, 90.0f);
  counters.insert(counters.end(), snapshot.begin(), snapshot.end());
  return {snapshot, table, counters};
}
