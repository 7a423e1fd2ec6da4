#pragma once
// The pool every character of a battle lives in: an active list walked by
// the frame passes and a free list, with per-kind limits on spawns.
#include <memory>

#include "game/battle/character.h"
#include "platform/types.h"

class CUnitManager {
 public:
  static constexpr u32 kBattleCharacterCount = 345;
  static constexpr u32 kLinkedLimit = 20;

  // Builds `count` characters, all free. False when the pool cannot be had.
  [[nodiscard]] bool Init(u32 count);
  void Term();

  // A character for a figure linked to `owner`; null at the linked limit or
  // with no free character. The copy of the record is its spawn record.
  CCharacter* SpawnLinkedCharacter(const CharaSpawnRecord& record, CCharacter* owner);
  // Unlinks a character from the active list and frees it.
  void ReleaseCharacter(CCharacter* character);

  CCharacter* GetActiveHead() const { return m_activeHead; }
  u32 GetActiveCount() const { return m_activeCount; }
  u32 GetLinkedCount() const { return m_linkedCount; }

 private:
  CCharacter* TakeFree();

  std::unique_ptr<CCharacter[]> m_pool;
  std::unique_ptr<CCharaVoiceList[]> m_voiceRecords;  // one for each character
  u32 m_poolCount = 0;
  CCharacter* m_activeHead = nullptr;
  CCharacter* m_activeTail = nullptr;
  CCharacter* m_freeHead = nullptr;
  u32 m_activeCount = 0;
  u32 m_linkedCount = 0;
};
extern CUnitManager* g_pUnitManager;
