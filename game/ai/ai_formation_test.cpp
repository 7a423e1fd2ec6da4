/*
 * Checks how a member's place in a troop formation is worked out, in the stages the code uses. A
 * kind is chosen from the unit and its command, the kind and member number give an offset, and the
 * offset is turned by the leader's heading and added to the leader's point. Further tests cover
 * the left-right swap for members facing back and the fallback to the leader's point when the
 * route grid refuses a place.
 */
#include "game/ai/ai_formation.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/maths.h"
#include "game/ai/ai_command.h"
#include "game/battle/character.h"
#include "game/battle/state/troop_record.h"
#include "game/stage/route_test_support.h"

namespace {

// The command holds raw pointers to this object's own troop and character, so a fixture must stay
// where it was built while the command is in use.
struct FormationFixture {
  CTroop troop;
  CAiCommand command;
  std::unique_ptr<CCharacter> character = std::make_unique<CCharacter>();
  FormationFixture(u32 person, u64 commandFlags, u32 member) {
    troop.flags = eTF_IN_USE | eTF_SPAWNED;
    troop.person = person;
    command.troop = &troop;
    command.flags = commandFlags;
    command.memberNumber = member;
    command.character = character.get();
  }
  void Face(f32 x, f32 z) { character->m_facing = character->m_actionFacing = {x, 0.0f, z, 0.0f}; }
};

TEST(AiFormation, KindFromUnitTypeCellAndFlags) {
  struct Case {
    u32 person;
    u64 troopFlags;
    u64 commandFlags;
    u32 stateId;
    u32 capacity;
    u32 kind;
  };
  // The rows show precedence: person 1434 and person 600 share the same troop bit and command
  // flag, yet give 11 and 2. Without flags, state 1 gives kind 1 at capacity 13 and kind 10 at 14,
  // while state 0 gives kind 0 even at 14.
  const Case cases[] = {
      {1434, u64{1} << 29, 0x200, 0, 13, 11},  // the special units first, whatever else
      {600, u64{1} << 29, 0x200, 0, 13, 2},    // a narrow cell: the tight kind
      {600, 0, 0x200, 0, 13, 3},      {600, 0, 0x4000, 0, 13, 4}, {600, 0, 0x400, 0, 13, 5},
      {600, 0, 0x1000, 0, 13, 6},     {600, 0, 0x2000, 0, 13, 7}, {600, 0, 0x10000, 0, 13, 8},
      {600, 0, 0x20000, 0, 13, 9},    {600, 0, 0, 1, 13, 1},      {600, 0, 0, 1, 14, 10},
      {600, 0, 0, 0, 14, 0},
  };
  for (const Case& c : cases) {
    FormationFixture f(c.person, c.commandFlags, 1);
    f.troop.flags |= c.troopFlags;
    f.troop.memberCapacity = c.capacity;
    f.command.stateId = c.stateId;
    EXPECT_EQ(GetFormationKind(&f.command), c.kind) << "person " << c.person << " flags " << c.commandFlags;
  }
}

TEST(AiFormation, OffsetsAndEmptyPlaces) {
  f32 x, z;
  GetFormationOffset(0, 0, &x, &z);
  EXPECT_EQ(x, 0.0f);
  GetFormationOffset(0, 14, &x, &z);
  EXPECT_EQ(z, -350.0f);
  GetFormationOffset(0, 15, &x, &z);  // past the kind's last place
  EXPECT_EQ(x, 0.0f);
  // z still held -350 from the call before, so 0 shows that the call writes both outputs for an
  // empty place.
  EXPECT_EQ(z, 0.0f);
  GetFormationOffset(9, 6, &x, &z);
  EXPECT_EQ(x, -450.0f);
  EXPECT_EQ(z, -150.0f);
  GetFormationOffset(12, 1, &x, &z);
  EXPECT_EQ(x, 0.0f);
}

TEST(AiFormation, PlaceTurnsWithTheLeader) {
  struct Case {
    f32 heading;
    u32 member;
    f32 x, z;
  };
  const f32 half = orgl::trig::kPi / 2.0f;
  // Member 1's offset is (200, -150). At a quarter turn x' = 200*0 - 150*1 = -150 and z' = -150*0
  // - 200*1 = -200, which gives (9850, 9800).
  const Case cases[] = {
      {0.0f, 1, 10200.0f, 9850.0f},
      {half, 1, 9850.0f, 9800.0f},  // x' = x cos + z sin, z' = z cos - x sin
      {orgl::trig::kPi, 2, 10200.0f, 10150.0f},
      {0.0f, 15, 10000.0f, 10000.0f},  // an unused place: the leader's point
  };
  for (const Case& c : cases) {
    FormationFixture f(600, 0, c.member);
    f32 x, z;
    GetFormationPlace(nullptr, &f.command, 10000.0f, 10000.0f, c.heading, false, &x, &z);
    EXPECT_NEAR(x, c.x, 0.01f) << c.heading << " member " << c.member;
    EXPECT_NEAR(z, c.z, 0.01f) << c.heading << " member " << c.member;
  }
  f32 x, z;
  // Without a command there is no member to place, so the leader's point comes back unchanged even
  // with mirroring asked for.
  GetFormationPlace(nullptr, nullptr, 1.0f, 2.0f, 0.0f, true, &x, &z);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(z, 2.0f);
}

TEST(AiFormation, MirrorKeepsTheSidesForAMemberFacingBack) {
  FormationFixture f(600, 0, 1);
  f.Face(0.0f, -1.0f);
  f32 x, z;
  GetFormationPlace(nullptr, &f.command, 10000.0f, 10000.0f, 0.0f, true, &x, &z);
  EXPECT_FLOAT_EQ(x, 9800.0f);  // member 2's place
  f.Face(0.0f, 1.0f);
  GetFormationPlace(nullptr, &f.command, 10000.0f, 10000.0f, 0.0f, true, &x, &z);
  EXPECT_FLOAT_EQ(x, 10200.0f);

  struct Case {
    u32 kind, member, mirrored;
  };
  // Which members swap depends on the kind: 13 and 14 trade places in kind 0, but 13 keeps its own
  // in kind 8. Members with no partner, such as 5 in kind 6, map to themselves.
  const Case cases[] = {{3, 1, 1}, {3, 2, 3}, {5, 3, 2}, {6, 1, 2}, {6, 4, 3}, {6, 5, 5}, {6, 6, 7}, {6, 7, 6},
                        {0, 13, 14}, {0, 14, 13}, {8, 13, 13}, {10, 12, 11}, {1, 15, 15}};
  for (const Case& c : cases)
    EXPECT_EQ(MirrorFormationMember(c.kind, c.member), c.mirrored) << "kind " << c.kind << " member " << c.member;
}

TEST(AiFormation, RefusedPlaceGivesTheLeaderPoint) {
  ::test::LoadedRouteGrid grid(talv::fixtures::OpenRouteGrid(2, 2));
  ASSERT_TRUE(grid.loaded);
  FormationFixture f(600, 0, 3);  // kind 0 place 3: (350, -50)
  f32 x, z;
  // 4800 + 350 = 5150 crosses the cell border at 5000, so the place lies in cell (1, 0), the one
  // closed below.
  GetFormationPlace(grid.grid.get(), &f.command, 4800.0f, 2000.0f, 0.0f, false, &x, &z);
  EXPECT_FLOAT_EQ(x, 5150.0f);
  grid->GetCell(1, 0)->walkable = 0;
  GetFormationPlace(grid.grid.get(), &f.command, 4800.0f, 2000.0f, 0.0f, false, &x, &z);
  EXPECT_FLOAT_EQ(x, 4800.0f);
  EXPECT_FLOAT_EQ(z, 2000.0f);
  // Off the grid.
  GetFormationPlace(grid.grid.get(), &f.command, 9900.0f, 2000.0f, 0.0f, false, &x, &z);
  // 9900 + 350 = 10250 is past the two columns of 5000 units, so this place is refused too.
  EXPECT_FLOAT_EQ(x, 9900.0f);
}

}  // namespace
