/*
 * Prices raising and removing a weapon attribute and settles both against the roster. Money and
 * materials are each computed as a running total up to a level, so a raise costs the total at the
 * target minus the total at the start. ComputeAttributeCost and PayAttributeEnhancement go through
 * the same helpers, so the check and the payment agree for the same arguments. A removal instead
 * takes a flat fee and returns part of the material total.
 */
#include "game/menu/equip/attribute_cost.h"

#include <algorithm>

#include "game/data/game_data_table.h"
#include "game/data/item_data.h"
#include "game/data/roster_data.h"

namespace {

// S(n): the money for the first n levels; each level costs a fifth of the
// base more than the one before.
u64 SumLevelMoney(u64 base, u64 n) {
  if (n == 0) return 0;
  // With base 100, 10 levels cost 1000 + 20 x 45 = 1900 and 11 levels cost 2200, so the eleventh
  // alone costs 300. The fifth is truncated before it is multiplied.
  return n * base + (base / 5) * (n * (n - 1) / 2);
}

u32 ToU32(u64 n) { return static_cast<u32>(std::min<u64>(n, 0xFFFFFFFFu)); }

}  // namespace

SAttributeBands ReadAttributeBands() {
  SAttributeBands bands = {};
  for (u32 b = 0; b < 4; ++b) {
    bands.top[b] = g_BattleParamTable.GetWord(kAttributeBandWord + b);
    bands.multiplier[b] = g_BattleParamTable.GetWord(kAttributeBandWord + 4 + b);
  }
  return bands;
}

u64 CalcAttributeMoney(u32 base, u32 from, u32 count) {
  const u32 f = ClampAttributeLevel(from);
  // The count is capped before the addition so that a huge value cannot wrap. From level 95 a
  // count of 10 ends at 99, and only 4 levels are charged.
  const u32 to = ClampAttributeLevel(f + std::min(count, kAttributeMaxLevel));
  return SumLevelMoney(base, to) - SumLevelMoney(base, f);
}

u64 CalcAttributeMaterials(const SAttributeBands& bands, u32 unit, u32 level) {
  // Unsigned 64-bit throughout: bands out of order wrap instead of trapping,
  // and the caller keeps 16 bits of the difference.
  u64 total = 0;
  u64 below = 0;
  for (u32 b = 0; b < 4; ++b) {
    const u64 top = bands.top[b];
    const u64 perLevel = u64{bands.multiplier[b]} * unit;
    // A level equal to a band's top still belongs to that band. With tops 10/30/60/99, multipliers
    // 1-4 and unit 2, level 10 gives 20 and level 11 gives 20 + 1 x 4 = 24.
    if (top >= level) return total + (level - below) * perLevel;
    total += (top - below) * perLevel;
    below = top;
  }
  return total;
}

u16 CalcAttributeRaiseMaterials(const SAttributeBands& bands, u32 unit, u32 from, u32 count) {
  const u32 f = ClampAttributeLevel(from);
  const u32 to = ClampAttributeLevel(f + std::min(count, kAttributeMaxLevel));
  return static_cast<u16>(CalcAttributeMaterials(bands, unit, to) - CalcAttributeMaterials(bands, unit, f));
}

u32 CalcRemovalRefund(const SAttributeBands& bands, u32 unit, u32 level) {
  // With the same bands and unit 1, level 10 represents 10 materials and returns 2.
  return ToU32(CalcAttributeMaterials(bands, unit, ClampAttributeLevel(level)) / 4);
}

const S_ATTRIBUTE_RECORD* FindAttributeRecord(u32 kind) {
  return kind < kAttributeNone ? g_ItemTable.GetAttributeRecord(kind) : nullptr;
}

void ComputeAttributeCost(u32 kind, u32 count, u32 from, SAttributeCostInfo& info) {
  info.kind = kind;
  info.from = from;
  info.count = count;
  const S_ATTRIBUTE_RECORD* record = FindAttributeRecord(kind);
  if (!record) return;
  const SAttributeBands bands = ReadAttributeBands();
  info.moneyShort = u64{g_RosterData.m_money} < CalcAttributeMoney(record->costBase, from, count);
  for (u32 k = 0; k < kAttributeMaterials; ++k) {
    const u16 item = record->materials[k];
    if (item == kNoAttributeMaterial) {
      // An empty slot is written too, so a reused info keeps no flag or count from an earlier
      // kind.
      info.materials[k] = {0, 0};
      continue;
    }
    const u32 owned = g_RosterData.GetItemCount(item);
    info.materials[k].owned = owned;
    info.materials[k].isShort = owned < CalcAttributeRaiseMaterials(bands, record->units[k], from, count);
  }
}

void PayAttributeEnhancement(u32 kind, u32 count, u32 from) {
  const S_ATTRIBUTE_RECORD* record = FindAttributeRecord(kind);
  if (!record) return;
  const SAttributeBands bands = ReadAttributeBands();
  g_RosterData.SpendMoney(ToU32(CalcAttributeMoney(record->costBase, from, count)));
  for (u32 k = 0; k < kAttributeMaterials; ++k) {
    const u16 item = record->materials[k];
    if (item == kNoAttributeMaterial) continue;
    g_RosterData.RemoveItem(item, CalcAttributeRaiseMaterials(bands, record->units[k], from, count));
  }
}

u32 GetAttributeRemovalFee() { return g_BattleParamTable.GetWord(kAttributeRemovalFeeWord); }

SAttributeRefund RefundRemovedAttribute(u32 kind, u32 level) {
  SAttributeRefund refund = {};
  const S_ATTRIBUTE_RECORD* record = FindAttributeRecord(kind);
  if (!record) return refund;
  const SAttributeBands bands = ReadAttributeBands();
  g_RosterData.SpendMoney(GetAttributeRemovalFee());
  for (u32 k = 0; k < kAttributeMaterials; ++k) {
    const u16 item = record->materials[k];
    if (item >= kMaterialCount) continue;  // only materials take stock this way
    const u32 amount = CalcRemovalRefund(bands, record->units[k], level);
    if (amount == 0) continue;
    g_RosterData.AddMaterial(item, amount);
    // The count doubles as the write index, so entries stay packed: when the first material is
    // skipped, the second lands in entry 0.
    refund.items[refund.count] = item;
    refund.amounts[refund.count] = amount;
    ++refund.count;
  }
  return refund;
}
