#pragma once
// The player records of a battle: for each of the one or two players the
// camera type word and the five camera parameter blocks the camera types
// choose from. The cameras, sequences, shakes and look requests of a record
// come with the camera frame.
#include "platform/types.h"

// One camera parameter block (444 bytes).
struct SCameraParams {
  static constexpr u32 kEffectDistanceLimit = 81;  // float index: pickups beyond it play no effect
  f32 values[111] = {};
};
static_assert(sizeof(SCameraParams) == 444);

struct SPlayerRecord {
  u32 cameraType = 0;
  SCameraParams blocks[5];  // A-E
};

class CPlayerDataManager {
 public:
  static constexpr u32 kMaxPlayers = 2;
  // playerCount 1 or 2; localPlayer is the one record an online battle keeps.
  void Init(i32 playerCount, u32 localPlayer = 0);
  i32 GetPlayerCount() const { return m_playerCount; }
  // The record of player n through the world's player-slot map; null when
  // the slot is not below the player count or, in an online battle, for
  // any player but the local one.
  SPlayerRecord* GetPlayerRecord(u32 n);
  // The block the record's camera type uses: types 0, 2, 4, 12 (and any
  // unknown type) A; 1, 3 B; 5-9 C; 10 D; 11, 13 E. Null when n is not a
  // player of the battle or has no record.
  const SCameraParams* GetCameraParams(u32 n);

 private:
  SPlayerRecord m_records[kMaxPlayers];
  i32 m_playerCount = 0;
  u32 m_localPlayer = 0;
};
extern CPlayerDataManager* g_pPlayerDataManager;

// Block index (0 A ... 4 E) of a camera type word.
u32 GetCameraBlockIndex(u32 cameraType);
