// A saved roster that refers to any extra content, against any installed
// set: RefreshUnlocks stays inside every section it reads or writes and
// leaves nothing for a second run to change.
//
// Input: byte 0 the number of installed items n (at most 64), then n items
// of 3 bytes (the kind: 8, 12, 18 or 20 by its low two bits; a u16 index),
// then changes of 8 bytes each: a u32 offset into the roster and the u32
// written there.
#include <cstddef>
#include <cstring>
#include <vector>

#include "game/session/states/content_check_state.h"
#include "game/data/campaign_fakes.h"
#include "game/data/campaign_grants.h"
#include "game/data/game_data_table.h"
#include "game/data/game_flags.h"
#include "game/data/roster_data.h"
#include "game/data/save_block.h"
#include "game/data/suspend_data.h"
#include "tools/testing/fuzz.h"

namespace {

constexpr u32 kKinds[4] = {kExtraKindVariant, kExtraKindWeapon, kExtraKindItem, kExtraKindSkill};
constexpr u32 kMaxInstalled = 64;

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// Campaign game data with two add-on weapons, two extra items and two extra
// skill kinds, and a fresh campaign to start each run from.
struct S_FUZZ_WORLD {
  S_FUZZ_WORLD() {
    AddCampaignGameData(env.source);
    std::vector<u8>& charas = env.source.Get(7480);
    for (u32 weapon : {162u, 200u}) {
      PutField<u32>(charas, CCharaParamTable::kWeaponOffset + 12 * weapon, 1);
      charas[CCharaParamTable::kWeaponOffset + 12 * weapon + 11] = 0x40;
    }
    for (u32 kind : {16u, 25u}) charas[CCharaParamTable::kSlotKindOffset + 12 * kind + 4] = 0x47;
    charas[CCharaParamTable::kSlotKindOffset + 12 * 2 + 4] = 0x40;  // extra below the add-on kinds
    std::vector<u8>& items = env.source.Get(7485);
    for (u32 item : {3u, 30u, 49u}) {
      items[CItemTable::kEquipItemOffset + 8 * item + 1] = 4;
      items[CItemTable::kEquipItemOffset + 8 * item + 6] = 0x40;
    }
    g_CampaignServices.addOns = &addOns;
    Check(LoadGameDataTables() && SetupGameDataTables());
    fresh = g_RosterData;
  }

  CGameDataTestEnvironment env;
  CFakeAddOns addOns;
  CRosterData fresh;
};

S_FUZZ_WORLD& World() {
  static S_FUZZ_WORLD world;
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  S_FUZZ_WORLD& world = World();
  if (size < 1) return 0;
  const u32 installed = data[0];
  if (installed > kMaxInstalled || size < 1 + 3u * installed) return 0;
  world.addOns.present.clear();
  for (u32 i = 0; i < installed; ++i) {
    const u8* item = data + 1 + 3 * i;
    world.addOns.present.push_back({kKinds[item[0] & 3], static_cast<u32>(item[1] | item[2] << 8)});
  }
  g_RosterData = world.fresh;
  g_GameFlags.Reset();
  g_CharaNoticeRecord = {};
  g_BattleSuspendData.m_flags = eSUSPEND_VALID;
  u8* roster = reinterpret_cast<u8*>(&g_RosterData);
  for (std::size_t at = 1 + 3u * installed; at + 8 <= size; at += 8) {
    u32 offset = 0, value = 0;
    std::memcpy(&offset, data + at, 4);
    std::memcpy(&value, data + at + 4, 4);
    offset %= sizeof(CRosterData) - 3;
    std::memcpy(roster + offset, &value, 4);
  }
  (void)RefreshUnlocks();
  const CRosterData once = g_RosterData;
  const CGameFlags flags = g_GameFlags;
  Check(RefreshUnlocks() == 0);
  Check(std::memcmp(&once, &g_RosterData, sizeof(once)) == 0);
  Check(std::memcmp(&flags, &g_GameFlags, sizeof(flags)) == 0);
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  seeds.push_back({0});
  // Weapon 162 installed, 200 equipped twice and absent; an extra item
  // equipped and one in use; extra skills in the slot list and selected; a variant.
  std::vector<u8> seed = {3, 1, 0, 0, 2, 1, 0, 3, 9, 0};
  const u32 weapons = offsetof(CRosterData, m_weapons);
  AppendFuzzChange(seed, weapons + 24 * (20 * 3 + 1), 200);
  AppendFuzzChange(seed, weapons + 24 * (20 * 3 + 2), 162);
  AppendFuzzChange(seed, weapons + 24 * (20 * 5 + 0), 200);
  AppendFuzzChange(seed, sizeof(CCharaGrowth) * 2 + offsetof(CCharaGrowth, m_equipSlots), 0xFFFF301E);
  AppendFuzzChange(seed, sizeof(CCharaGrowth) * 4 + offsetof(CCharaGrowth, m_capStage), 0x02240000);
  const u32 slots = offsetof(CRosterData, m_slots);
  AppendFuzzChange(seed, slots, 25);
  AppendFuzzChange(seed, slots + 12, 16);
  AppendFuzzChange(seed, slots + 24, 2);
  AppendFuzzChange(seed, offsetof(CRosterData, m_equipItems) + 8 * 49 + 4, 0x00000105);
  seeds.push_back(seed);
  return seeds;
}
