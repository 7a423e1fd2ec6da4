/*
 * Checks the set-up, no-op Init and Term, and both ways of deleting the event text box.
 */
#include "game/menu/viewer/event_text_box.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "game/menu/menu_test_support.h"

namespace test::event_text_box_tests {

class EventTextBoxTest : public talv::testing::MenuPartsTest {};

TEST_F(EventTextBoxTest, ConstructionClearsTheSixWordsOverTheTextBoxDefaults) {
  alignas(CEventTextBox) unsigned char storage[sizeof(CEventTextBox)];
  // Non-zero filler first, so the zeros read below must come from the constructor and not from
  // fresh memory.
  std::memset(storage, 0xAB, sizeof storage);
  CEventTextBox* box = new (storage) CEventTextBox();
  for (u32 w : box->hudWords) EXPECT_EQ(w, 0u);
  EXPECT_EQ(box->hudTail, 0u);
  EXPECT_EQ(box->marginX, CMenuTextBox().marginX);
  EXPECT_EQ(box->wrapWidth, 960);
  EXPECT_TRUE(box->Init(nullptr));
  box->Term(nullptr);
  CEventTextBox::DeleteWithFlags(box, 0, nullptr);  // storage stays the caller's
}

TEST_F(EventTextBoxTest, DeletingFreesOnlyWithBitZero) {
  CEventTextBox* box = CMenuObject::New<CEventTextBox>(nullptr);
  ASSERT_NE(box, nullptr);
  // Counting blocks around the call shows that exactly one went back; the null box afterwards must
  // simply be ignored.
  const u32 used = mainHeap.CountUsedBlocks();
  CEventTextBox::DeleteWithFlags(box, 1, nullptr);
  EXPECT_EQ(mainHeap.CountUsedBlocks(), used - 1);
  CEventTextBox::DeleteWithFlags(nullptr, 1, nullptr);
}

}  // namespace test::event_text_box_tests
