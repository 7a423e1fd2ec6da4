// The result bookkeeping on small tables: mission flags, first clear, the
// field-point threshold.
#include "game/session/states/exploration_result_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace er = exploration_result;

namespace {

// Gives CollectMissionFlags room for 64 flags, more than the 45 that 15 missions of three flags
// can fill, then cuts the vector to the returned count.
std::vector<u32> Flags(u32 base, const std::vector<er::S_MISSION>& missions, u32 mask) {
  std::vector<u32> out(64);
  out.resize(er::CollectMissionFlags(base, missions, mask, out));
  return out;
}

TEST(ExplorationResultRules, MissionFlagsByKindBaseAndCompletionMask) {
  // b = 15 x 2 = 30; f = 3(30 + id) + 863.
  const auto f = [](u32 id) { return 3 * (30 + id) + 863; };
  EXPECT_EQ(Flags(2, {{0, 1}, {2, 4}, {4, 7}}, 0), (std::vector<u32>{f(1), f(4), f(7)}));
  // Mask bit 1 stands for position 1, id 6, which gets 971, 972 and 973; id 5 at position 0 stops
  // at 968 and 969.
  EXPECT_EQ(Flags(2, {{1, 5}, {3, 6}}, 0b10), (std::vector<u32>{f(5), f(5) + 1, f(6), f(6) + 1, f(6) + 2}))
      << "the completion bit of the id's position adds f + 2";
  EXPECT_EQ(Flags(2, {{5, 1}, {9, 2}}, 0xFFFF), std::vector<u32>{}) << "other kinds set nothing";
  EXPECT_EQ(Flags(2, {{0, 15}, {1, 0xFFFFFFFF}, {0, 14}}, 0xFFFF), std::vector<u32>{f(14)})
      << "ids past 14 would name the next scenario's flags";
  // A repeated id takes its first position's bit.
  EXPECT_EQ(Flags(0, {{0, 3}, {1, 3}}, 0b10), (std::vector<u32>{872, 872, 873}));
  // Bit 0 is id 3's first position, so the kind 1 entry at position 1 gets 874 too.
  EXPECT_EQ(Flags(0, {{0, 3}, {1, 3}}, 0b01), (std::vector<u32>{872, 872, 873, 874}));
}

TEST(ExplorationResultRules, MissionListStopsAtFifteenAndTheOutputsRoom) {
  std::vector<er::S_MISSION> many(20, er::S_MISSION{0, 0});
  for (u32 i = 0; i < 20; ++i) many[i].id = i;
  // Entries 15 to 19 also carry ids 15 to 19, so both limits leave them out.
  EXPECT_EQ(Flags(0, many, 0).size(), 15u);
  u32 small[2];
  // With enough room this list would give six flags; the two slots take 863 and 864.
  EXPECT_EQ(er::CollectMissionFlags(0, std::vector<er::S_MISSION>{{1, 0}, {1, 1}}, 3, small), 2u);
}

// One row holds the arguments, the data before the call and the data expected after it.
// stateBefore is set for war, not for recordWar.
struct FirstClearCase {
  const char* name;
  u32 war, recordWar;
  u8 recordFlags, headFlags, stateBefore;
  i32 savedBefore;
  bool first;
  u8 stateAfter;  // of the record's war
  i32 lastCleared, savedAfter;
};

TEST(ExplorationResultRules, FirstClearTable) {
  const FirstClearCase cases[] = {
      {"head bit 1: state 3, first clear", 4, 4, 32, 1, 1, 4, true, 3, -7, -1},
      {"no head bit 1: state 2, last cleared", 4, 4, 32, 0, 0, 4, false, 2, 4, -1},
      {"head bit 2 keeps the saved war", 4, 4, 32, 2, 0, 4, false, 2, 4, 4},
      {"war already cleared", 4, 4, 32, 1, 2, 4, false, 2, -7, -1},
      {"record without bit 32", 4, 4, 0, 1, 0, 9, false, 0, -7, 9},
      {"the record's war takes the state", 4, 6, 32, 1, 0, 4, true, 3, -7, -1},
      {"war past 12", 13, 4, 32, 1, 0, 13, false, 0, -7, 13},
      {"record war past 12", 4, 40, 32, 1, 0, 4, false, 0, -7, 4},
  };
  for (const FirstClearCase& c : cases) {
    SCOPED_TRACE(c.name);
    u8 states[13] = {};
    // The modulo keeps the row with war 13 inside the array, on slot 0.
    states[c.war % 13] = c.stateBefore;
    // No war has the number -7, so a lastCleared still at -7 was not written.
    er::S_WAR_PROGRESS p{states, -7, c.savedBefore};
    EXPECT_EQ(er::ApplyFirstClear(c.war, c.recordWar, c.recordFlags, c.headFlags, p), c.first);
    // The row with record war 40 has no state slot to compare.
    if (c.recordWar <= 12) {
      EXPECT_EQ(states[c.recordWar], c.stateAfter);
    }
    EXPECT_EQ(p.lastCleared, c.lastCleared);
    EXPECT_EQ(p.savedWar, c.savedAfter);
  }
}

TEST(ExplorationResultRules, FieldTimeThresholdReadsOffset108OfTheSecondPart) {
  std::vector<u8> part(112, 0);
  const i32 threshold = 600;
  std::memcpy(part.data() + 108, &threshold, 4);
  EXPECT_FALSE(er::IsFieldTimeReached(599.5f, part));
  EXPECT_TRUE(er::IsFieldTimeReached(600.0f, part));
  // The threshold ends with byte 111, so a part needs 112 bytes and this one is a byte short.
  EXPECT_FALSE(er::IsFieldTimeReached(1e6f, std::span<const u8>(part).first(111))) << "too short: not reached";
  EXPECT_FALSE(er::IsFieldTimeReached(1e6f, {}));
}

}  // namespace
