/*
 * Checks that a player slot answers with its unit record's character and the roster's look record,
 * and that slot 4 is refused.
 */
#include "game/session/adapters/custom_persons.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/battle/state/battle_state.h"
#include "game/data/roster_data.h"

namespace {

TEST(CustomPersons, EachPlayerSlotNamesItsUnitRecordsCharacter) {
  ICustomPersons* persons = adapters::CustomPersons();
  const SForceUnitRecord saved = g_BattleGlobals.forceUnitRecords[2];
  const u32 chara = 12;
  // The adapter reads the id from the first four bytes of growth, so the test writes it there.
  std::memcpy(g_BattleGlobals.forceUnitRecords[2].growth, &chara, sizeof chara);
  u32 person = 0;
  const CCharaLookRecord* look = nullptr;
  ASSERT_TRUE(persons->GetCustomPerson(2, &person, &look));
  EXPECT_EQ(person, 12u);
  EXPECT_EQ(look, &g_RosterData.m_look);
  EXPECT_FALSE(persons->GetCustomPerson(4, &person, &look));
  g_BattleGlobals.forceUnitRecords[2] = saved;
}

}  // namespace
