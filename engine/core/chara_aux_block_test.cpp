/*
 * Checks that Reset rewrites both words and leaves the bytes before them alone.
 */
#include "engine/core/chara_aux_block.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(CharaAuxBlock, ConstructionClearsTheWordAndResetSetsBoth) {
  CCharaAuxBlock block;
  EXPECT_EQ(block.m_word, 0u);

  // Fills everything with other values first, so a stray or missing write shows.
  std::memset(block.m_leading, 0x5A, sizeof block.m_leading);
  block.m_word = 0xDEADBEEF;
  block.m_halfWord = 7;
  block.Reset();
  EXPECT_EQ(block.m_word, 0u);
  EXPECT_EQ(block.m_halfWord, 192);
  for (u8 byte : block.m_leading) ASSERT_EQ(byte, 0x5A);
  EXPECT_EQ(offsetof(CCharaAuxBlock, m_word), 128u);
}

}  // namespace
