/*
 * Checks the neighbour queries both through UpdateMovement and by calling the callbacks directly
 * on a real grid. A test adds characters, changes their fields, then calls Index(), which copies
 * those facts into grid entries; a change made later is not in the entries, so set-up has to come
 * first. UpdateMovement then moves a character or writes what it found into that character's
 * target fields, which the tests read back. The last two tests compare the grid walk with a scan
 * of the whole pool and try two of the rules on bare characters.
 */
#include "game/battle/battle_services_test_support.h"
#include "game/battle/character_neighbours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/battle/attack_volume_pass.h"
#include "game/battle/battle_services.h"
#include "game/battle/character.h"
#include "game/battle/character_movement.h"
#include "game/data/fake_file_source.h"

namespace {

using orgl::S_FLOAT_VECTOR4;

// Characters on one fixture grid: every body lies inside one leaf cell
// (800 wide), so a grid visit reaches every entry a full scan does.
struct NeighbourGrid : ::testing::Test {
  // Declared before the index that is initialised with it, so it is built first and destroyed
  // after the index.
  CTestHeap heap;
  CCharacterSpatialIndex index;
  std::vector<std::unique_ptr<CCharacter>> characters;
  S_FLOAT_VECTOR4 root{0.0f, 0.0f, 0.0f, 0.0f};  // no root motion

  NeighbourGrid() { EXPECT_TRUE(index.Init(&heap)); }

  // The characters live behind unique_ptr, so a returned reference stays valid when a later Add
  // makes the vector grow. It ends when the vector is cleared.
  CCharacter& Add(f32 x, f32 z, u8 force = 1, i8 rankClass = 3) {
    auto c = std::make_unique<CCharacter>();
    c->m_stateA |= kCharaStateAVisible | kCharaStateAActive;
    c->m_groundPosition = {x, 0.0f, z, 1.0f};
    c->m_position = c->m_groundPosition;
    c->m_movement.safePosition = c->m_position;
    c->m_movement.safeBasePosition = c->m_groundPosition;
    c->m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
    c->m_height = 100.0f;
    c->m_bodyRadius = 20.0f;
    c->m_stats.forceIndex = force;
    c->m_stats.rankClass = rankClass;
    c->m_movement.rootMotion = &root;
    // A different serial for each character: 13, 7932, 15851 and so on. Coinciding bodies are
    // pushed in a direction taken from it, so equal serials would send both the same way.
    c->m_frameRandom = static_cast<u32>(characters.size() * 7919u + 13u);
    UpdateBodyCenter(*c);
    characters.push_back(std::move(c));
    return *characters.back();
  }

  // Indexes everyone in half 0, centred so the bodies share a leaf.
  void Index(const std::vector<bool>& blocking = {}) {
    const S_FLOAT_VECTOR4 centre{0.0f, 0.0f, 0.0f, 1.0f};
    index.ResetHalf(0, &centre, nullptr);
    for (size_t i = 0; i < characters.size(); ++i) {
      CCharacter& c = *characters[i];
      // Tests move characters after Add, so the centre worked out there may be out of date by now.
      UpdateBodyCenter(c);
      SSpatialCharacterView view = MakeSpatialCharacterView(c);
      AddNeighbourFacts(c, &view);
      // A list shorter than the crowd leaves the rest not blocking: {false, true} marks the second
      // character alone, and the default marks nobody.
      index.InsertCharacter(0, view, i < blocking.size() && blocking[i]);
    }
  }

  CCharacterQuadTree& Grid() { return *index.GetHalf(0).quadTree; }

  MovementInputs Inputs(u32 frameCounter = 0) {
    MovementInputs in;
    in.stepSeconds = 1.0f / 60.0f;
    in.channelBlending = true;
    in.grid = &Grid();
    in.frameCounter = frameCounter;
    return in;
  }

  // Runs `callback` for c over every entry of the pool: the full scan.
  void Scan(CCharacter& c, NeighbourCallback callback, NeighbourQuery& q) {
    // Walks the node heads directly, without a cell lookup, so a wrong lookup cannot hide an entry
    // here. The searcher comes from q; what was found is left in the searcher's own fields.
    for (u32 node = 0; node < Grid().GetNodeCount(); ++node)
      for (SpatialEntry* e = Grid().GetNodeHead(node); e; e = e->cellNext) (void)callback(*e, q);
    (void)c;
  }
};

TEST_F(NeighbourGrid, TheLighterOfTwoOverlappingCharactersMovesItsShareTheHeavierStays) {
  CCharacter& light = Add(100.0f, 100.0f);
  CCharacter& heavy = Add(120.0f, 100.0f);  // 20 apart, radii 20 + 20
  // Set before Index(), because the neighbour's weight is read from its entry.
  light.m_movement.weight = 1;
  heavy.m_movement.weight = 2;
  Index();
  UpdateMovement(light, Inputs(1));
  UpdateMovement(heavy, Inputs(1));
  // Overlap of the full height: rate 1; (40 - 20) x 1 along heavy -> light.
  EXPECT_FLOAT_EQ(light.m_position.x, 80.0f);
  EXPECT_FLOAT_EQ(light.m_groundPosition.x, 80.0f);
  EXPECT_FLOAT_EQ(light.m_movement.separationOffset.x, -20.0f);
  EXPECT_FLOAT_EQ(heavy.m_position.x, 120.0f);
  EXPECT_FLOAT_EQ(heavy.m_movement.separationOffset.x, 0.0f);
}

TEST_F(NeighbourGrid, HeightOverlapScalesThePushAndCoincidingBodiesPartBySerial) {
  CCharacter& a = Add(100.0f, 100.0f);
  CCharacter& b = Add(125.0f, 100.0f);
  // a stands on the ground, so its centre is lifted to half its height, 50, while b's stays at
  // 135. Of the 100 that two half heights add up to, 15 is left as overlap.
  b.m_groundPosition.y = b.m_position.y = 135.0f;  // body centres 85 apart: overlap 15, rate 0.5
  CCharacter& c = Add(300.0f, 300.0f);
  CCharacter& d = Add(300.0f, 300.0f);  // the very same place
  Index();
  UpdateMovement(a, Inputs(1));
  // The gap in x is 25 against radii of 40, so the push is 15 x 0.5 = 7.5 and a ends at 92.5.
  EXPECT_FLOAT_EQ(a.m_position.x, 100.0f - (40.0f - 25.0f) * 0.5f);
  const S_FLOAT_VECTOR4 before = c.m_position;
  UpdateMovement(c, Inputs(1));
  // c is the third character, so its serial is 15851 and the angle about 4.81 radians: a push of
  // about -39.8 in x and 3.8 in z.
  const f32 angle = std::fmod(static_cast<f32>(c.m_frameRandom), 2.0f * orgl::trig::kPi);
  // q = 0: (r - q) x rate along (0, 0, 1) turned by the serial.
  EXPECT_NEAR(c.m_position.x - before.x, std::sin(angle) * 40.0f, 1e-3f);
  EXPECT_NEAR(c.m_position.z - before.z, std::cos(angle) * 40.0f, 1e-3f);
  (void)d;
}

TEST_F(NeighbourGrid, UndoneSeparationStillReportsItsOffset) {
  CCharacter& a = Add(100.0f, 100.0f);
  Add(120.0f, 100.0f);
  // The body stays at 100, but the offset still holds the -20 that the push came to.
  a.m_stateB |= kCharaStateBUndoSeparation;
  Index();
  UpdateMovement(a, Inputs(1));
  EXPECT_FLOAT_EQ(a.m_position.x, 100.0f);
  EXPECT_FLOAT_EQ(a.m_groundPosition.x, 100.0f);
  EXPECT_FLOAT_EQ(a.m_movement.separationOffset.x, -20.0f);
}

TEST_F(NeighbourGrid, APlayerGoesRoundABlockingEntryWhichStays) {
  CCharacter& player = Add(100.0f, 130.0f, 0, 0);
  player.m_kindFlags |= kCharaKindPlayer;
  player.m_playerSlot = 0;
  // The safe position decides the side. From z 130 a plain push away from the wall at 100 would
  // end at 150; coming from z 40, the player has to end at 100 - 50 = 50.
  player.m_movement.safePosition = {100.0f, 0.0f, 40.0f, 1.0f};  // came from the far side
  CCharacter& wall = Add(100.0f, 100.0f, 1, 1);
  wall.m_bodyRadius = 30.0f;
  wall.m_movement.weight = 1;  // heavier: the player does not push it
  Index({false, true});
  UpdateMovement(player, Inputs(1));
  // Put on the rim on the side it came from, radii 20 + 30 away.
  EXPECT_NEAR(player.m_position.x, 100.0f, 1e-4f);
  EXPECT_NEAR(player.m_position.z, 50.0f, 1e-4f);
  EXPECT_NEAR(player.m_groundPosition.z, 50.0f, 1e-4f);
  UpdateMovement(wall, Inputs(1));
  EXPECT_FLOAT_EQ(wall.m_position.z, 100.0f);
}

TEST_F(NeighbourGrid, EqualWeightsWithCommandsLeaveItToTheCommandPriority) {
  static f32 priorities[2] = {1.0f, 2.0f};
  CCharacter& low = Add(100.0f, 100.0f);
  CCharacter& high = Add(120.0f, 100.0f);
  // The pointers only stand for commands: the fake installed below reads the f32 they point at.
  // The weights are left equal, so the priority has to decide.
  low.m_stats.aiCommand = reinterpret_cast<CAiCommand*>(&priorities[0]);
  high.m_stats.aiCommand = reinterpret_cast<CAiCommand*>(&priorities[1]);
  ::test::AiCommandFake access;
  access.separationPriority = [](const CAiCommand* command) { return *reinterpret_cast<const f32*>(command); };
  // Installed for the two updates and removed before the checks, so that the fake does not stay in
  // place for other tests.
  access.InstallRecords();
  Index();
  UpdateMovement(low, Inputs(1));
  UpdateMovement(high, Inputs(1));
  ::test::AiCommandFake::Remove();
  EXPECT_FLOAT_EQ(low.m_position.x, 100.0f);   // its neighbour's priority is higher: it stays
  EXPECT_FLOAT_EQ(high.m_position.x, 140.0f);  // pushed away from the lower one
}

TEST_F(NeighbourGrid, TheAimSearchRunsEverySeventhFrameOfThePlayerNumber) {
  CCharacter& player = Add(0.0f, 0.0f, 0, 0);
  player.m_kindFlags |= kCharaKindPlayer;
  player.m_playerSlot = 0;
  CCharacter& enemy = Add(0.0f, 300.0f, 1);
  Index();
  CCharacter stale;
  player.m_shot.aimTarget = &stale;
  // 15 leaves 1 when divided by 7, so it is not the turn of player 0 and the old target stays.
  // This has to run before frame 14, which replaces the target.
  UpdateMovement(player, Inputs(15));
  EXPECT_EQ(player.m_shot.aimTarget, &stale);
  // 14 divides by 7, so the search runs and the enemy 300 ahead takes the place of the stale
  // target.
  UpdateMovement(player, Inputs(14));
  EXPECT_EQ(player.m_shot.aimTarget, &enemy);
}

// One searcher against one candidate: each case changes what keeps the
// candidate out.
TEST_F(NeighbourGrid, EachSearchRefusesWhatThePartRulesOut) {
  // dx and dz are offsets from the searcher, which faces +z: a positive dz is ahead. The four
  // flags say which searches must return the candidate.
  struct Case {
    const char* name;
    f32 dx, dz;
    void (*setUp)(CCharacter& searcher, CCharacter& other);
    bool aim, mount, front, partner;
  };
  auto none = [](CCharacter&, CCharacter&) {};
  const Case cases[] = {
      {"enemy ahead", 0, 150, none, true, false, false, false},
      {"enemy behind", 0, -150, none, false, false, false, false},
      {"enemy beyond twice the aim radius", 0, 2100, none, false, false, false, false},
      {"ally ahead", 0, 150,
       [](CCharacter&, CCharacter& o) { o.m_stats.forceIndex = 0; }, false, false, false, false},
      {"free mount near", 0, 150, [](CCharacter&, CCharacter& o) { o.m_kindFlags |= kCharaKindSpecial; }, true,
       true, false, false},
      {"mount beyond 350", 0, 360, [](CCharacter&, CCharacter& o) { o.m_kindFlags |= kCharaKindSpecial; }, true,
       false, false, false},
      {"mount already ridden", 0, 150,
       [](CCharacter&, CCharacter& o) {
         // Static because the pointer is still read by Index() and UpdateMovement after this
         // set-up has returned.
         static CCharacter rider;
         o.m_kindFlags |= kCharaKindSpecial;
         o.m_shot.mount = &rider;  // riding itself: not a free mount
       },
       true, false, false, false},
      {"bound officer in front", 0, 100,
       [](CCharacter&, CCharacter& o) {
         o.m_stats.rankClass = 1;
         o.m_stats.flags |= u64{1} << 6;
         // Exactly 30 % still counts; the next case, with 301, is the first value refused.
         o.m_stats.life = 300;  // 30 % of 1000
       },
       true, false, true, false},
      {"bound officer with too much life", 0, 100,
       [](CCharacter&, CCharacter& o) {
         o.m_stats.rankClass = 1;
         o.m_stats.flags |= u64{1} << 6;
         o.m_stats.life = 301;
       },
       true, false, false, false},
      {"grabbable officer out of reach", 0, 310,
       [](CCharacter&, CCharacter& o) {
         o.m_stats.rankClass = 1;
         o.m_stateA |= u64{1} << 40;
       },
       true, false, false, false},
      {"ally ready for a combined special", 50, 50,
       [](CCharacter&, CCharacter& o) {
         o.m_stats.forceIndex = 0;
         o.m_stats.rankClass = 1;
         o.m_stats.gauge1.value = 1000.0f;
         o.m_stateC |= kCharaStateCNearGroundTest;
       },
       false, false, false, true},
      {"ally with a gauge short of full", 50, 50,
       [](CCharacter&, CCharacter& o) {
         o.m_stats.forceIndex = 0;
         o.m_stats.rankClass = 1;
         o.m_stats.gauge1.value = 999.0f;
         o.m_stateC |= kCharaStateCNearGroundTest;
       },
       false, false, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The grid still holds entries of the characters destroyed here, so nothing may read it until
    // Index() has filled it again.
    characters.clear();
    CCharacter& s = Add(0.0f, -200.0f, 0, 0);
    s.m_kindFlags |= kCharaKindPlayer;
    s.m_playerSlot = 0;
    // The searcher's gauge is full in every case, so the partner result turns on the other
    // character.
    s.m_stats.gauge1.value = 1000.0f;
    CCharacter& o = Add(k.dx, -200.0f + k.dz, 1, 3);
    // Given before setUp, so that a case can lower the life and keep the maximum of 1000.
    o.m_stats.life = o.m_stats.maxLife = 1000;
    k.setUp(s, o);
    Index();
    // Frame 7 is a turn of player 0 for the aim search; on a frame such as 8 the aim column would
    // not be tested.
    UpdateMovement(s, Inputs(7));
    EXPECT_EQ(s.m_shot.aimTarget == &o, k.aim);
    EXPECT_EQ(s.m_execution.mountCandidate == &o, k.mount);
    EXPECT_EQ(s.m_movement.frontTarget == &o, k.front);
    EXPECT_EQ(s.m_movement.specialPartner == &o, k.partner);
  }
}

// A crowd in one leaf: the grid's answer of every search is the full scan's.
TEST_F(NeighbourGrid, GridSearchesMatchAFullScan) {
  // A fixed seed gives the same number sequence on every run, so a failure can be repeated. The
  // low 8 bits are dropped because they repeat after short periods in this kind of generator.
  u32 seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xFFFF;
  };
  for (u32 i = 0; i < 60; ++i) {
    // Gives -350 to 349; with the radius of 20 the bodies span 739, less than the 800 of a leaf.
    const f32 x = -350.0f + static_cast<f32>(next() % 700);
    const f32 z = -350.0f + static_cast<f32>(next() % 700);
    CCharacter& c = Add(x, z, static_cast<u8>(next() % 3), static_cast<i8>(next() % 5));
    const u32 kind = next() % 8;
    if (kind == 0) c.m_kindFlags |= kCharaKindSpecial;
    if (kind == 1) {
      c.m_kindFlags |= kCharaKindPlayer;
      c.m_playerSlot = 0;
    }
    c.m_stats.gauge1.value = (next() % 2) ? 1000.0f : 0.0f;
    c.m_stats.life = static_cast<i32>(next() % 1000);
    c.m_stats.maxLife = 1000;
    if (next() % 2) c.m_stats.flags |= u64{1} << 6;
    c.m_stateC |= kCharaStateCNearGroundTest;
    const f32 angle = static_cast<f32>(next() % 628) * 0.01f;
    c.m_facing = {std::sin(angle), 0.0f, std::cos(angle), 0.0f};
  }
  Index();
  for (const auto& owned : characters) {
    CCharacter& c = *owned;
    const struct {
      NeighbourCallback callback;
      // The partner search starts from 300 squared, the others from the query's default, 2000
      // squared plus 1.
      f32 bestDistanceSq;
    } searches[] = {{&FindAimTarget, 4000001.0f},
                    {&FindMountCandidate, 4000001.0f},
                    {&FindFrontTarget, 4000001.0f},
                    {&FindSpecialPartner, 90000.0f}};
    for (const auto& s : searches) {
      // The callbacks write into the character, so a result left from the previous search would
      // pass for a new one.
      c.m_shot.aimTarget = c.m_execution.mountCandidate = nullptr;
      c.m_movement.frontTarget = c.m_movement.specialPartner = nullptr;
      NeighbourQuery grid = MakeNeighbourQuery(c, 0, 0);
      grid.bestDistanceSq = s.bestDistanceSq;
      const u32 node = Grid().GetCellIndex(c.m_position.x - 20.0f, c.m_position.z - 20.0f, c.m_position.x + 20.0f,
                                           c.m_position.z + 20.0f);
      ForEachInNode(Grid(), node, s.callback, grid);
      const CCharacter* found[] = {c.m_shot.aimTarget, c.m_execution.mountCandidate, c.m_movement.frontTarget,
                                   c.m_movement.specialPartner};
      c.m_shot.aimTarget = c.m_execution.mountCandidate = nullptr;
      c.m_movement.frontTarget = c.m_movement.specialPartner = nullptr;
      // A new query, since the first one's best values were narrowed by the grid walk and would
      // turn away the same winner.
      NeighbourQuery scan = MakeNeighbourQuery(c, 0, 0);
      scan.bestDistanceSq = s.bestDistanceSq;
      Scan(c, s.callback, scan);
      const CCharacter* expected[] = {c.m_shot.aimTarget, c.m_execution.mountCandidate, c.m_movement.frontTarget,
                                      c.m_movement.specialPartner};
      // All four fields are compared, not just the one searched for, so a callback that writes
      // another field differently is noticed too.
      for (u32 k = 0; k < 4; ++k) EXPECT_EQ(found[k], expected[k]);
    }
  }
}

TEST(NeighbourRules, MountCandidatesAndTheSpecialGround) {
  CCharacter c;
  EXPECT_TRUE(CanBeMountCandidate(c));
  c.m_stateA |= kCharaStateADefeated;
  EXPECT_FALSE(CanBeMountCandidate(c));
  // Clears the defeated bit, so that the mount alone is the reason for the next refusal.
  c.m_stateA = 0;
  CCharacter mount;
  c.m_shot.mount = &mount;
  EXPECT_FALSE(CanBeMountCandidate(c));

  CCharacter g;
  EXPECT_FALSE(IsNearGroundForSpecial(g));  // the test is off
  g.m_stateC |= kCharaStateCNearGroundTest;
  g.m_position.y = 149.0f;
  EXPECT_TRUE(IsNearGroundForSpecial(g));
  // The limit itself is already too high: 149 passes and 150 does not.
  g.m_position.y = 150.0f;
  EXPECT_FALSE(IsNearGroundForSpecial(g));
  // Back on the ground, so that only the condition bit can refuse.
  g.m_position.y = 0.0f;
  g.m_hits.conditionFlags |= 1u << 2;
  EXPECT_FALSE(IsNearGroundForSpecial(g));
}

}  // namespace
