// Starts statuses from arbitrary shot records and runs them down: kinds,
// times and values from the bytes never index outside a table, and figure
// pointers stay inside the pool.
#include <cstring>
#include <memory>
#include <vector>

#include "game/battle/state/battle_state.h"
#include "game/battle/character.h"
#include "game/battle/shot_param.h"
#include "game/battle/unit_manager.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first two bytes set up the character; whatever follows is read as shot records.
  if (size < 2) return 0;
  CUnitManager units;
  if (!units.Init(24)) return 0;
  CBattleWorld world;
  g_pUnitManager = &units;
  g_pBattleWorld = &world;
  auto chara = std::make_unique<CCharacter>();
  chara->m_kindFlags = kCharaKindControlled;
  // Gives slots 0 to 2; the trail rings exist for 0 and 1 alone, so 2 is a slot without a ring.
  chara->m_playerSlot = static_cast<i16>(data[0] % 3);
  chara->m_frameRandom = data[1];
  chara->m_stateA = static_cast<u64>(data[0]) << 56;
  chara->m_stateC = data[1] & 0x81;
  // Whole records only: leftover tail bytes are ignored, and at most 32 records run.
  const std::size_t count = std::min<std::size_t>((size - 2) / sizeof(ShotParam), 32);
  for (std::size_t i = 0; i < count; ++i) {
    ShotParam shot;
    std::memcpy(&shot, data + 2 + i * sizeof(ShotParam), sizeof shot);
    chara->m_status.StartFromShot(chara.get(), shot);
    // The low byte picks a step from 0 to 4.25 seconds (255 / 60), so time may stand still or
    // jump.
    chara->m_status.Update(chara.get(), (shot.flagsA & 0xFF) / 60.0f);
    // Set after the update, so it first counts for the next record or the loop below.
    chara->m_guardCounter = static_cast<i32>(shot.flagsA >> 24) - 8;
  }
  // 40 steps of 1/30 add about 1.33 seconds.
  for (u32 frame = 0; frame < 40; ++frame) chara->m_status.Update(chara.get(), 1.0f / 30.0f);
  chara->UpdateBookkeeping();
  chara->m_status.EndAll(chara.get());
  // Both globals point at locals of this call and would dangle after the return.
  g_pUnitManager = nullptr;
  g_pBattleWorld = nullptr;
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  for (u16 kind : {2, 6, 14, 16, 22, 31, 53}) {
    // Two zero setup bytes plus one record, so the count above comes to exactly 1.
    std::vector<std::uint8_t> seed(2 + sizeof(ShotParam), 0);
    ShotParam shot;
    shot.statusKind = kind;
    shot.ownerHoldFrames = 90;
    // Low byte 1 makes the first step 1/60 second.
    shot.flagsA = 1;
    std::memcpy(seed.data() + 2, &shot, sizeof shot);
    seeds.push_back(seed);
  }
  return seeds;
}
