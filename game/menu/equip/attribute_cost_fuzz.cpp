// Arbitrary attribute records, cost words 103-111 and a weapon record: every
// cost, payment and refund over every slot, kind and level stays inside the
// tables, and money and stocks stay within their caps.
#include <cstring>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "game/data/item_data.h"
#include "game/data/roster_data.h"
#include "game/menu/equip/attribute_cost.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_reader.h"

namespace {

constexpr u32 kRecordBytes = CItemTable::kAttributeKindCount * 20;

// Traps instead of using assert, so a failed check stops the run even in builds that define
// NDEBUG.
void Check(bool holds) {
  if (!holds) __builtin_trap();
}

void CheckCaps() {
  Check(g_RosterData.m_money <= kMaxMoney);
  for (u16 stock : g_RosterData.m_materialStock) Check(stock <= kMaxStock);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  talv::FuzzReader in(data, size);
  CGameDataTestEnvironment env;
  AddCampaignGameData(env.source);
  std::vector<u8>& items = env.source.Get(7485);
  // Only the attribute records are overwritten; the rest of the item file stays as the campaign
  // data set it up.
  for (u32 i = 0; i < kRecordBytes; ++i) items[CItemTable::kAttributeRecordOffset + i] = in.Byte();
  u32 tops[4], multipliers[4];
  for (u32& t : tops) t = in.Value<u32>();
  for (u32& m : multipliers) m = in.Value<u32>();
  PutAttributeCostWords(env.source.Get(7478), tops, multipliers, in.Value<u32>());
  CEquipItem weapon = {};
  for (u32 s = 0; s < kAttributeSlots; ++s) {
    // Raw bytes reach 255, so unknown kinds and levels above 99 are covered as well.
    weapon.kinds[s] = in.Byte();
    weapon.levels[s] = in.Byte();
  }
  Check(g_ItemTable.Load() && g_BattleParamTable.Load());
  g_RosterData = {};
  // The starting money and stocks are reduced into their caps, otherwise CheckCaps could fail
  // before any payment had changed them.
  g_RosterData.m_money = in.Value<u32>() % (kMaxMoney + 1);
  for (u16& stock : g_RosterData.m_materialStock) stock = static_cast<u16>(in.Byte() * 4 % (kMaxStock + 1));

  for (u32 s = 0; s < kAttributeSlots; ++s) {
    const u32 kind = weapon.kinds[s];
    const u32 level = weapon.levels[s];
    // Counts run 0, 7, 14 and so on up to 98, which includes the raise by no levels.
    for (u32 count = 0; count <= kAttributeMaxLevel + 1; count += 7) {
      SAttributeCostInfo info = {};
      ComputeAttributeCost(kind, count, level, info);
      Check(info.kind == kind && info.from == level && info.count == count);
      // The roster is not reset between rounds, so payments drain it step by step and each slot's
      // refund lands on whatever is left.
      PayAttributeEnhancement(kind, count, level);
      CheckCaps();
    }
    const SAttributeRefund refund = RefundRemovedAttribute(kind, level);
    Check(refund.count <= kAttributeMaterials);
    CheckCaps();
  }
  for (u32 kind = 0; kind <= kAttributeNone; ++kind) {
    // Steps of 11 land exactly on level 99. The outer loop includes kind 46, which has no record.
    for (u32 level = 0; level <= kAttributeMaxLevel + 1; level += 11) {
      SAttributeCostInfo info = {};
      ComputeAttributeCost(kind, 1, level, info);
      (void)RefundRemovedAttribute(kind, level);
      CheckCaps();
    }
  }
  // The tables are globals that outlive this call, so they are released before the next input
  // loads its own files.
  g_ItemTable.Unload();
  g_BattleParamTable.Unload();
  return 0;
}

// Kind 0-45 records with small bases, units and ids, bands 10/30/60/99 with
// multipliers 1-4, a 500 fee, and a weapon with slots at levels 0-98.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // The seed must follow the order in which the fuzz entry reads: records, nine cost words, slot
  // pairs, money, stocks.
  std::vector<std::uint8_t> seed(kRecordBytes);
  for (u32 kind = 0; kind < CItemTable::kAttributeKindCount; ++kind) {
    // Within a record, byte 0 sets the cost base, bytes 4-11 the four material ids and bytes 12-15
    // their units. Kind 1 gets base 51, ids 3, 4, 5 and an empty fourth slot.
    u8* record = &seed[20 * kind];
    record[0] = static_cast<u8>(50 + kind);
    for (u32 k = 0; k < 4; ++k) {
      const u16 item = k == 3 ? kNoAttributeMaterial : static_cast<u16>((kind * 3 + k) % kMaterialCount);
      std::memcpy(record + 4 + 2 * k, &item, 2);
      record[12 + k] = static_cast<u8>(1 + k);
    }
  }
  const u32 words[9] = {10, 30, 60, 99, 1, 2, 3, 4, 500};
  for (u32 w : words) seed.insert(seed.end(), reinterpret_cast<const u8*>(&w), reinterpret_cast<const u8*>(&w) + 4);
  for (u32 s = 0; s < kAttributeSlots; ++s) {
    seed.push_back(static_cast<u8>(s * 6));
    seed.push_back(static_cast<u8>(s * 14));
  }
  // Four bytes of money, then a byte for each material. The cast wraps the product, so i = 7 gives
  // 259 - 256 = 3.
  for (u32 i = 0; i < 4 + kMaterialCount; ++i) seed.push_back(static_cast<u8>(i * 37));
  return {seed};
}
