#pragma once
// A block every game character holds: two words that the character's set-up
// resets, the rest left to their users.
#include "platform/types.h"

class CCharaAuxBlock {
 public:
  // Clears the 32-bit word only.
  CCharaAuxBlock() : m_word(0) {}
  // 32-bit word 0, 16-bit word 192; nothing else is touched.
  void Reset();

  u8 m_leading[128];
  u32 m_word;
  u16 m_halfWord;
};
