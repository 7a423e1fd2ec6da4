/*
 * Keeps the records of a battle's players and picks the parameter block for a record's camera
 * type. A record lookup checks the online rule, maps the player to a slot and tests that slot; the
 * camera lookup builds on it and passes its null on. Before Init the player count is 0, so no
 * record is found.
 */
#include "game/battle/player_data_manager.h"

#include <cassert>

#include "game/battle/battle_state.h"

CPlayerDataManager* g_pPlayerDataManager = nullptr;

namespace {
constexpr u64 kPdmBattleFlagOnline = u64{1} << 3;
}

void CPlayerDataManager::Init(i32 playerCount, u32 localPlayer) {
  assert(playerCount == 1 || playerCount == 2);
  m_playerCount = playerCount;
  m_localPlayer = localPlayer;
  for (SPlayerRecord& r : m_records) r = SPlayerRecord{};
}

SPlayerRecord* CPlayerDataManager::GetPlayerRecord(u32 n) {
  if (n >= kMaxPlayers) return nullptr;
  // Tests the player number, not the slot: online with local player 1, n = 0 gives null.
  if ((g_BattleGlobals.flags & kPdmBattleFlagOnline) && n != m_localPlayer) return nullptr;
  // The world maps each player to a record slot; without a world player n uses slot n.
  const u32 slot = g_pBattleWorld ? g_pBattleWorld->GetPlayerSlot(n) : n;
  return slot < static_cast<u32>(m_playerCount) ? &m_records[slot] : nullptr;
}

u32 GetCameraBlockIndex(u32 cameraType) {
  switch (cameraType) {
    case 1:
    case 3:
      return 1;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      return 2;
    case 10:
      return 3;
    case 11:
    case 13:
      return 4;
    default:
      return 0;
  }
}

const SCameraParams* CPlayerDataManager::GetCameraParams(u32 n) {
  const SPlayerRecord* record = GetPlayerRecord(n);
  if (!record) return nullptr;
  return &record->blocks[GetCameraBlockIndex(record->cameraType)];
}
