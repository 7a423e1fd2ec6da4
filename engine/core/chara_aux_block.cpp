/*
 * Puts the block's two words back to their set-up values.
 */
#include "engine/core/chara_aux_block.h"

void CCharaAuxBlock::Reset() {
  m_word = 0;
  m_halfWord = 192;
}
