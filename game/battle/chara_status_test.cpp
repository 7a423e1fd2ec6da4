/*
 * Starts statuses on a character through shot parameters, advances them with chosen time steps and
 * checks what they leave on their owner: flag bits, table slots, buff bits, gauges, requested
 * actions, shots and spawned figures. Most cases follow one path: Start builds a shot,
 * StartFromShot fills a slot, Update counts it down or breaks it, and Find or Has tells whether it
 * is still carried. Statuses that fire shots or spawn figures also need process-wide pointers to
 * services, the unit pool and the world, so these are set before the start and put back
 * afterwards.
 */
#include "game/battle/chara_status.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <utility>
#include <vector>

#include "game/battle/shot_services_fakes.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/character.h"
#include "game/battle/projectile.h"
#include "game/battle/shot_param.h"
#include "game/battle/unit_manager.h"
#include "game/stage/stage_cell_map.h"
#include "game/stage/stage.h"
#include "game/stage/stage_sweep_test_support.h"
#include "tools/fixtures/route_data.h"

namespace {

// Sets just the three fields these tests vary. For most kinds the frame count is a time at 60
// frames a second, so 60 means one second, but the barrage kinds 16, 21 and 22 read the same field
// as the id of the shot to fire.
ShotParam StatusShot(u16 kind, u16 frames, u16 value = 0) {
  ShotParam shot;
  shot.statusKind = kind;
  shot.ownerHoldFrames = frames;
  shot.ownerLifeGain = value;
  return shot;
}

// A character a player controls, in slot 0, with an action record.
struct StatusFixture : ::testing::Test {
  // The controlled bit is needed for every start in this fixture: with it cleared, StartFromShot
  // leaves the table empty. The action slot points at the fixture's own record, so a test that
  // writes action.id changes the character's current action at once.
  void SetUp() override {
    chara = std::make_unique<CCharacter>();
    chara->m_kindFlags = kCharaKindControlled;
    chara->m_playerSlot = 0;
    action.id = 12;
    chara->m_action.actionSlots[0].record = &action;
  }
  CCharaStatus& Status() { return chara->m_status; }
  void Start(u16 kind, u16 frames, u16 value = 0) { Status().StartFromShot(chara.get(), StatusShot(kind, frames, value)); }
  // FindSlot returns a reference and so cannot report a miss by itself. Comparing the slot's id
  // with the one asked for turns a miss into null.
  const StatusSlot* Find(u16 id) {
    StatusSlot& slot = Status().FindSlot(id);
    return slot.id == id ? &slot : nullptr;
  }

  std::unique_ptr<CCharacter> chara;
  ActionRecord action{};
};

// Figures need the pool, the world and models that can carry a release.
struct FigureFixture : StatusFixture {
  // The base SetUp goes first because it creates the character that gets the model here. The pool
  // has room for eight units, and owner and figures are separate: the owner comes from
  // make_unique, not from the pool.
  void SetUp() override {
    StatusFixture::SetUp();
    ASSERT_TRUE(units.Init(8));
    g_pUnitManager = &units;
    g_pBattleWorld = &world;
    ownerModel.flags = kModelSetDrawn;
    chara->m_bodyVisual.modelSet = &ownerModel;
  }
  // Runs before the fixture's members are destroyed, so neither global is left pointing at a pool
  // or world that is gone.
  void TearDown() override {
    g_pUnitManager = nullptr;
    g_pBattleWorld = nullptr;
  }
  // A model and the in-battle bit, so a release request leaves a mark.
  void ArmFigure(CCharacter* figure, u32 index) {
    // RequestRelease returns early without a model or without the in-battle bit, and then a test
    // could not see that a release was asked for. Give each figure its own index, since two
    // figures on one model would share the release mark.
    figure->m_bodyVisual.modelSet = &figureModels[index];
    figure->m_stats.flags |= kCharaStatsInBattle;
  }
  // Looks at the current half, the one RequestRelease marks when it is called with 0. A figure
  // without a model counts as not released.
  static bool ReleaseRequested(const CCharacter* figure) {
    const CCharaModelSet* model = figure->GetModel();
    return model && (model->blocks[model->CurrentHalf()].state & kModelRenderBlockRelease);
  }
  // Two spread clones from x (moving out to +x and -x by up to 200) run a
  // second on the stage; the right and left clones as they started.
  std::pair<CCharacter*, CCharacter*> SpreadForASecond(f32 x, CStage& stage) {
    // This battle main lives on the stack, so the global may point at it only during the run and
    // is cleared before the return.
    CBattleMain main;
    main.m_stage = &stage;
    g_pBattleMain = &main;
    chara->m_position = {x, 0.0f, 250.0f, 1.0f};
    chara->m_groundPosition = chara->m_position;
    // Facing +z makes +x the right-hand side, which is why link 0 is read as the right clone and
    // link 1 as the left.
    chara->m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
    Start(5, 6000);
    CCharacter* right = chara->m_linkedFigures[0][0];
    CCharacter* left = chara->m_linkedFigures[0][1];
    // A missing clone is passed back as null for the caller to assert on, because a fatal gtest
    // assertion cannot be used in a function that returns a value.
    if (left && right) {
      ArmFigure(left, 0);
      ArmFigure(right, 1);
      // The clones need 50 steps to reach their full 200 units, so 60 steps carry them all the way
      // unless the stage stops them.
      for (int i = 0; i < 60; ++i) Status().Update(chara.get(), 1.0f / 60.0f);
    }
    g_pBattleMain = nullptr;
    return {right, left};
  }

  CUnitManager units;
  CBattleWorld world;
  CCharaModelSet ownerModel;
  CCharaModelSet figureModels[10];
};

// Stands in for the shot services and writes down what the status code asks for, so a test can
// check ids, sources and directions without real projectiles.
class RecordingShots : public ::test::BattleShotServicesDefaults {
 public:
  const ShotParam* GetShotParam(u16 id) override {
    // The id is stored as the shot's value, and the spawn calls below read it back through
    // StatusValue to learn which shot was fired. Four records are shared by remainder: 321 uses
    // params[1], and a later request for 41 would overwrite it.
    params[id % 4].ownerLifeGain = id;
    return &params[id % 4];
  }
  const ShotTimeline* GetShotTimeline(u16 id) override {
    // Every id gets the same timeline, so the recorded id is the one trace of which timeline was
    // picked.
    timelineIds.push_back(id);
    return &timeline;
  }
  u32 SpawnProjectiles(CCharacter*, const ShotParam* shot, const orgl::S_FLOAT_VECTOR4& source,
                       const orgl::S_FLOAT_VECTOR4& direction, const orgl::S_FLOAT_MATRIX44&, u32, f32 lifetime,
                       CProjectile** out, u32 capacity) override {
    shots.push_back(shot->StatusValue());
    sources.push_back(source);
    directions.push_back(direction);
    EXPECT_EQ(lifetime, -1.0f);
    // Hands out the same projectile each time and sets nothing on it. Whatever a test later finds
    // there, such as the owner, was written by the caller of this method.
    if (capacity) out[0] = &projectile;
    return 1;
  }
  u32 SpawnAimedProjectiles(CCharacter*, const ShotParam* shot, const orgl::S_FLOAT_MATRIX44*, u32 tag, f32, u32,
                            CProjectile**, u32) override {
    EXPECT_EQ(tag, 1u);
    aimed.push_back(shot->StatusValue());
    return 0;
  }
  ShotParam params[4];
  ShotTimeline timeline;
  CProjectile projectile;
  std::vector<u16> shots, aimed, timelineIds;
  std::vector<orgl::S_FLOAT_VECTOR4> sources, directions;
};

// The state x whose next generator step gives `next`.
u32 StatusStateBefore(u32 next) {
  u32 inverse = 1103515245u;  // Newton's iteration for the inverse mod 2^32
  // An odd number is its own inverse modulo 8, so the first guess has three correct bits. Each
  // round doubles them, 3, 6, 12, 24, 48, so the fourth already covers 32 bits and the fifth
  // changes nothing.
  for (int i = 0; i < 5; ++i) inverse *= 2u - 1103515245u * inverse;
  // Undoes one step of next = x * 1103515245 + 12345. The subtraction and the product wrap modulo
  // 2^32 just as the forward step does, so the result is exact.
  return (next - 12345u) * inverse;
}

// A slot is carried while its remaining time is 0 or more and ends once it drops below. The halves
// used here are exact in binary, so 1 - 0.5 - 0.5 really lands on 0.
TEST_F(StatusFixture, CountdownEndsAfterItsTimeAndStepZeroHolds) {
  Start(7, 60);  // status 0, one second
  ASSERT_NE(Find(eSTATUS_ATTACK_AURA), nullptr);
  EXPECT_EQ(Status().flags, 1u);
  // A step of 0 takes no time off, so any number of them leaves the status running.
  for (int i = 0; i < 100; ++i) Status().Update(chara.get(), 0.0f);
  EXPECT_EQ(Status().flags, 1u);
  Status().Update(chara.get(), 0.5f);
  Status().Update(chara.get(), 0.5f);  // exactly 0 left: still carried
  EXPECT_EQ(Status().flags, 1u);
  Status().Update(chara.get(), 0.01f);
  EXPECT_EQ(Status().flags, 0u);
  EXPECT_EQ(Find(eSTATUS_ATTACK_AURA), nullptr);
  // An ended slot goes back to -1, the time an empty slot holds.
  EXPECT_EQ(Status().slots[0].remaining, -1.0f);

  Start(7, 0);  // time 0 ends on the next positive step only
  Status().Update(chara.get(), 0.0f);
  EXPECT_EQ(Status().flags, 1u);
  Status().Update(chara.get(), 1.0f / 60.0f);
  EXPECT_EQ(Status().flags, 0u);
}

TEST_F(StatusFixture, DurationBonusLengthensAndNegativeBonusFreezes) {
  // The bonus does not lengthen the start that brings it: this status begins with its plain 10 s.
  // The next start gets 1 + 2 = 3 s.
  Start(49, 600, 2);  // status 29: +2 s on later starts
  Start(7, 60);
  ASSERT_NE(Find(eSTATUS_ATTACK_AURA), nullptr);
  EXPECT_FLOAT_EQ(Find(eSTATUS_ATTACK_AURA)->remaining, 3.0f);
  // Its own refresh takes the bonus too, and keeps the first value.
  Start(49, 600, 9);
  // The refresh offers 10 + 2 = 12 s, which beats the 10 s still running, so the time grows while
  // the value stays at 2 and not 9.
  EXPECT_FLOAT_EQ(Find(eSTATUS_DURATION_BONUS)->remaining, 12.0f);
  EXPECT_EQ(Find(eSTATUS_DURATION_BONUS)->value, 2);

  // Empties the table, so the old bonus of 2 cannot add to the negative one below.
  Status().Reset();
  // The value travels as a 16-bit word: -5 is stored as 65531 and read back as signed.
  Start(49, 600, static_cast<u16>(-5));
  Start(33, 60);  // status 12: 1 - 5 = -4 s, held at the empty slot's -1
  ASSERT_NE(Find(eSTATUS_RAGE), nullptr);
  EXPECT_FLOAT_EQ(Find(eSTATUS_RAGE)->remaining, -1.0f);
  // These steps add up to 100 s, far more than the one second asked for. A slot held at -1 does
  // not run out, so EndAll is what ends it here.
  for (int i = 0; i < 1000; ++i) Status().Update(chara.get(), 0.1f);
  EXPECT_NE(Find(eSTATUS_RAGE), nullptr);  // never counted down
  Status().EndAll(chara.get());
  EXPECT_EQ(Status().flags, 0u);
}

TEST_F(StatusFixture, RefreshKeepsTheLongerTimeAndAFullTableDropsNewStatuses) {
  // A refresh keeps the larger of the time left and the new time: 2 s against 1 s stays 2 s, and 2
  // s against 5 s becomes 5 s.
  Start(45, 120);  // status 25, 2 s
  Start(45, 60);
  EXPECT_FLOAT_EQ(Find(eSTATUS_LIFE_STEAL)->remaining, 2.0f);
  Start(45, 300);
  EXPECT_FLOAT_EQ(Find(eSTATUS_LIFE_STEAL)->remaining, 5.0f);

  // Thirteen different statuses fill the table.
  for (u16 kind : {7, 8, 24, 26, 33, 37, 38, 41, 44, 46, 50, 55}) Start(kind, 60);
  // The loop's twelve kinds join status 25 from the start of the test, which makes thirteen and
  // leaves no slot empty.
  for (const StatusSlot& slot : Status().slots) EXPECT_FALSE(slot.IsEmpty());
  const u64 full = Status().flags;
  // Each carried status owns one bit of the flag word, so the number of set bits equals the number
  // of filled slots.
  EXPECT_EQ(std::popcount(full), 13);
  // Kind 48 would raise the move speed to 1.25. The factor staying at 1 shows that a start without
  // a free slot also skips its effect on the owner.
  Start(48, 60);  // a fourteenth
  EXPECT_EQ(Status().flags, full);
  EXPECT_EQ(chara->m_moveSpeedFactor, 1.0f);
  EXPECT_EQ(Find(eSTATUS_SPEED_UP), nullptr);
}

TEST_F(StatusFixture, OnlyAPlayersShotsWithAKnownKindStartAnything) {
  // The first two cases use kind 7, which does start elsewhere, and fail on the kind flags alone:
  // even the player bit is no substitute for the controlled bit. The others have that bit and fail
  // on their kind.
  struct Case {
    u32 kindFlags;
    u16 kind;
  } cases[] = {{0, 7}, {kCharaKindPlayer, 7}, {kCharaKindControlled, 0}, {kCharaKindControlled, 58},
               {kCharaKindControlled, 65535}, {kCharaKindControlled, 27}, {kCharaKindControlled, 54}};
  for (const Case& c : cases) {
    chara->m_kindFlags = c.kindFlags;
    Start(c.kind, 60);
    EXPECT_EQ(Status().flags, 0u) << c.kind;
    // Flags and slots are two records of the same thing, so both are checked. No case may fill a
    // slot, which is also why the loop needs no reset between cases.
    for (const StatusSlot& slot : Status().slots) EXPECT_TRUE(slot.IsEmpty());
  }
}

TEST_F(StatusFixture, BuffBitsFollowTheirStatusesAndAReactionBreakEndsThem) {
  u32& buff = chara->m_figureBuff.buffWord;
  // Bits 17 and 18 are set by hand to see the start of status 3 clear them. Bit 0 belongs to none
  // of the statuses here and has to survive to the end.
  buff = (1u << 17) | (1u << 18) | 1u;
  Start(8, 600);
  EXPECT_EQ(buff, (1u << 5) | 1u);
  Start(13, 600);  // a refresh adds its own bit
  EXPECT_EQ(buff, (1u << 5) | (1u << 11) | 1u);
  // Power-up is a status of its own with its own slot, yet its buff bit lies inside the mask that
  // status 3 clears when it ends.
  Start(24, 600);
  EXPECT_TRUE(buff & kCharaBuffPowerUp);
  Status().Update(chara.get(), 0.1f);
  EXPECT_TRUE(Status().Has(eSTATUS_BUFF));

  chara->m_stateC = u64{1} << 8;  // hit: status 3 breaks, status 8 runs on
  Status().Update(chara.get(), 0.1f);
  EXPECT_FALSE(Status().Has(eSTATUS_BUFF));
  EXPECT_TRUE(Status().Has(eSTATUS_POWER_UP));
  EXPECT_EQ(buff, 1u);  // status 3's mask takes bit 7 with it
  chara->m_stateC = 0;

  // State C bit 0 breaks only together with a hit reaction.
  Start(9, 600);
  chara->m_stateC = 1;
  Status().Update(chara.get(), 0.1f);
  EXPECT_TRUE(Status().Has(eSTATUS_BUFF));
  // Movement mode 7 supplies the hit reaction that the lone state C bit was missing in the update
  // before.
  chara->m_movement.motionModeId = 7;
  Status().Update(chara.get(), 0.1f);
  EXPECT_FALSE(Status().Has(eSTATUS_BUFF));
  // Power-up is still carried at this point, so this ends it too and leaves just the foreign bit
  // 0.
  Status().EndAll(chara.get());
  EXPECT_EQ(buff, 1u);
}

// The random number is taken modulo 100 and compared with running sums of the row. For kind 18, 0
// to 15 gives 0x1000, 16 to 50 gives 0x2000 and 51 to 99 gives 0x4000. For kind 20, 150 counts as
// 50, and 96 to 99 sets all three bits.
TEST_F(StatusFixture, RandomBuffWalksTheWeightsOfItsRow) {
  struct Case {
    u16 kind;
    u32 random;
    u32 bits;
  } cases[] = {{18, 0, 0x1000},  {18, 15, 0x1000}, {18, 16, 0x2000}, {18, 50, 0x2000}, {18, 51, 0x4000},
               {18, 99, 0x4000}, {19, 20, 0x1000}, {19, 21, 0x2000}, {19, 71, 0x4000}, {19, 99, 0x4000},
               {20, 150, 0x1000}, {20, 51, 0x2000}, {20, 95, 0x4000}, {20, 96, 0x7000}, {20, 99, 0x7000}};
  for (const Case& c : cases) {
    // Reset runs no end action, so the bits of the case before would stay in the buff word. That
    // is why the word is cleared by hand as well.
    Status().Reset();
    chara->m_figureBuff.buffWord = 0;
    chara->m_frameRandom = c.random;
    Start(c.kind, 60);
    EXPECT_EQ(chara->m_figureBuff.buffWord, c.bits) << c.kind << " " << c.random;
  }
  // Two seconds outlast the one-second status, and its end clears the whole random mask whichever
  // bits were drawn.
  Status().Update(chara.get(), 2.0f);
  EXPECT_EQ(chara->m_figureBuff.buffWord & kCharaBuffRandomMask, 0u);
}

// Two ways down to 0 are told apart. Points that run out by decay during an update end the status
// quietly, while a counter that is already 0 when the update begins means the guard was broken and
// calls for a reaction.
TEST_F(StatusFixture, GuardPointsDecayQuietlyButABrokenGuardReacts) {
  Start(31, 60);  // level 2
  EXPECT_EQ(chara->m_guardCounter, 1200);
  // Kind 32 starts the same status as kind 31, but a running guard ignores it and keeps its 1200
  // points.
  Start(32, 60);  // never refreshed
  EXPECT_EQ(chara->m_guardCounter, 1200);
  // A step of 0 costs no points, just as it costs no time.
  Status().Update(chara.get(), 0.0f);
  EXPECT_EQ(chara->m_guardCounter, 1200);
  chara->m_guardCounter = 2;
  Status().Update(chara.get(), 0.1f);
  EXPECT_EQ(chara->m_guardCounter, 1);
  Status().Update(chara.get(), 0.1f);  // decays to 0: ends without a reaction
  EXPECT_FALSE(Status().Has(eSTATUS_GUARD_POINTS));
  // The counter reads -1 when no guard is up, which keeps it distinct from a guard with 0 points
  // left.
  EXPECT_EQ(chara->m_guardCounter, -1);
  EXPECT_EQ(chara->m_stateB & kCharaStateBRequest, 0u);

  Start(30, 60);
  chara->m_guardCounter = 0;  // a hit took the last point
  // While this bit is set the break is held back. The status stays on with 0 points and requests
  // action 65 in the first update after the bit clears.
  chara->m_stateC = 1;
  Status().Update(chara.get(), 0.1f);
  EXPECT_TRUE(Status().Has(eSTATUS_GUARD_POINTS));
  chara->m_stateC = 0;
  Status().Update(chara.get(), 0.1f);
  EXPECT_FALSE(Status().Has(eSTATUS_GUARD_POINTS));
  EXPECT_EQ(chara->m_requestedActionId, 65);
  EXPECT_TRUE(chara->m_stateB & kCharaStateBRequest);
  EXPECT_EQ(chara->m_guardCounter, -1);
}

// Ten steps of 0.5 s make 5 s, well past the one second on the slot, so it is the running action
// 372 that keeps the status alive. Once another action runs, a single step ends it.
TEST_F(StatusFixture, GaugeRefillHoldsWhileTheRefillActionRuns) {
  // The pair is the maximum followed by the value: 100 of 1000.
  chara->m_stats.gauge1 = {1000.0f, 100.0f};
  Start(36, 0);
  Start(36, 0);
  EXPECT_FLOAT_EQ(Find(eSTATUS_GAUGE_REFILL)->remaining, 1.0f);
  action.id = 372;
  for (int i = 0; i < 10; ++i) Status().Update(chara.get(), 0.5f);
  EXPECT_TRUE(Status().Has(eSTATUS_GAUGE_REFILL));
  EXPECT_GT(chara->m_stats.gauge1.value, 100.0f);
  for (int i = 0; i < 100; ++i) Status().Update(chara.get(), 0.5f);
  EXPECT_EQ(chara->m_stats.gauge1.value, 1000.0f);  // clamped at the maximum
  action.id = 12;
  Status().Update(chara.get(), 0.5f);
  EXPECT_FALSE(Status().Has(eSTATUS_GAUGE_REFILL));
}

// Each gauge takes over the other's fill ratio. Gauge 1 is at 250/1000 = 0.25 and gauge 2 at
// 400/400 = 1, so gauge 1 becomes 1 * 1000 = 1000 and gauge 2 becomes 0.25 * 400 = 100.
TEST_F(StatusFixture, GaugeExchangeTradesFillRatios) {
  chara->m_stats.gauge1 = {1000.0f, 250.0f};
  chara->m_stats.gauge2 = {400.0f, 400.0f};
  Start(47, 60);
  EXPECT_FLOAT_EQ(chara->m_stats.gauge1.value, 1000.0f);
  EXPECT_FLOAT_EQ(chara->m_stats.gauge2.value, 100.0f);
  // The exchange happens entirely within the start and takes no slot.
  EXPECT_EQ(Status().flags, 0u);
  // 100 - 500 would be -400, and the value stops at 0.
  AddSecondGaugeValue(&chara->m_stats, -500.0f);
  EXPECT_EQ(chara->m_stats.gauge2.value, 0.0f);

  // A gauge without a maximum trades nothing and takes nothing.
  chara->m_stats.gauge1 = {1000.0f, 500.0f};
  chara->m_stats.gauge2 = {0.0f, 0.0f};
  Start(47, 60);
  // A maximum of 0 counts as a ratio of 0, not as a division by zero, so gauge 1 receives 0 * 1000
  // = 0.
  EXPECT_EQ(chara->m_stats.gauge1.value, 0.0f);
  EXPECT_EQ(chara->m_stats.gauge2.value, 0.0f);
}

// A refresh takes the higher of the running and the new level, so a weaker shot cannot lower it.
// Both levels read 0 again once their status has ended.
TEST_F(StatusFixture, LevelsOnlyRiseOnRefresh) {
  Start(39, 60);  // attack level 2
  EXPECT_EQ(Status().GetAttackLevel(), 2);
  Start(38, 60);
  EXPECT_EQ(Status().GetAttackLevel(), 2);
  Start(40, 60);
  EXPECT_EQ(Status().GetAttackLevel(), 3);

  Start(42, 60);  // level 22 = 1
  EXPECT_EQ(Status().level22, 1);
  // Kind 41 starts the same status one step lower, at level 0, so level 1 stays.
  Start(41, 60);
  EXPECT_EQ(Status().level22, 1);
  Start(43, 60);
  EXPECT_EQ(Status().level22, 2);
  Status().Update(chara.get(), 2.0f);
  EXPECT_EQ(Status().level22, 0);
  EXPECT_EQ(Status().GetAttackLevel(), 0);
}

TEST_F(StatusFixture, AttackPropertyCopiesValueAndMaskUntilItEnds) {
  ShotParam shot = StatusShot(26, 60, 77);
  // Bits 10 and 16 of flagsB arrive as mask bits 1 and 7, nine places lower. Their outer
  // neighbours 9 and 17 are set to show that they do not get through.
  shot.flagsB = (1u << 10) | (1u << 16) | (1u << 9) | (1u << 17);
  Status().StartFromShot(chara.get(), shot);
  EXPECT_EQ(Status().propertyValue, 77);
  EXPECT_EQ(Status().propertyMask, (1u << 1) | (1u << 7));
  // This state A bit ends the status even on a step of 0, so the break test does not depend on
  // time passing. Value and mask are cleared with it.
  chara->m_stateA = u64{1} << 59;
  Status().Update(chara.get(), 0.0f);
  EXPECT_EQ(Status().propertyValue, 0);
  EXPECT_EQ(Status().propertyMask, 0);
  EXPECT_EQ(Status().flags, 0u);
}

TEST_F(StatusFixture, EndRequestAndSpeedUp) {
  // A request left over from earlier must not end a status that has only just begun, so the start
  // clears it.
  Status().endRequest23 = 1;
  Start(44, 600);
  EXPECT_EQ(Status().endRequest23, 0);
  Start(48, 600);
  EXPECT_EQ(chara->m_moveSpeedFactor, 1.25f);
  Status().endRequest23 = 1;  // the damage code asks status 23 to end
  Status().Update(chara.get(), 0.0f);
  EXPECT_FALSE(Status().Has(eSTATUS_BLOCK));
  // The request is used up by the update that acts on it.
  EXPECT_EQ(Status().endRequest23, 0);
  Status().EndAll(chara.get());
  EXPECT_EQ(chara->m_moveSpeedFactor, 1.0f);
}

// The look is put on by Update, not by the start, and the end has to undo both the block's state
// bit and the alpha values.
TEST_F(StatusFixture, TranslucentLookAndItsEnd) {
  CCharaModelSet model;
  chara->m_bodyVisual.modelSet = &model;
  Start(34, 60);
  // The look goes into the next half, the one being prepared. Nothing here switches halves, so one
  // reference serves the whole test.
  const SCharaViewBlock& block = model.blocks[model.NextHalf()];
  EXPECT_EQ(block.state & kRenderBlockTranslucent, 0u);  // the start leaves the model alone
  Status().Update(chara.get(), 0.1f);
  EXPECT_EQ(block.state & kRenderBlockTranslucent, kRenderBlockTranslucent);
  EXPECT_EQ(block.colour[0].w, 0.6f);
  // This state B bit breaks the status long before its second is over.
  chara->m_stateB = u64{1} << 10;
  Status().Update(chara.get(), 0.1f);
  EXPECT_FALSE(Status().Has(eSTATUS_TRANSLUCENT));
  EXPECT_EQ(block.state & kRenderBlockTranslucent, 0u);
  EXPECT_EQ(block.colour[1].w, 1.0f);
}

// Reset forgets the statuses without undoing them. Bit 5, set by kind 8, stays in the owner's buff
// word, whereas EndAll would run the end actions and clear it.
TEST_F(StatusFixture, ResetKeepsTheMimicRequestAndIgnoresEndActions) {
  Start(8, 60);
  Start(44, 60);
  Status().mimicRequest = 1;
  Status().Reset();
  EXPECT_EQ(Status().flags, 0u);
  EXPECT_EQ(Status().mimicRequest, 1);
  EXPECT_TRUE(chara->m_figureBuff.buffWord & (1u << 5));  // no end action ran
}

TEST_F(StatusFixture, QuickBarrageSpacesItsShotsAQuarterSecondApart) {
  RecordingShots shots;
  g_BattleWorldServices.shots = &shots;
  // Facing along +x puts behind the character at smaller x, so the checks on source and direction
  // below need only that axis.
  chara->m_facing = {1.0f, 0.0f, 0.0f, 0.0f};
  Start(16, 321);  // 10 shots of shot 321 over 2.75 s
  Start(16, 999);  // not refreshed
  const StatusSlot* slot = Find(eSTATUS_QUICK_BARRAGE);
  // The second start with 999 must not have touched the running barrage. The time fits (10 + 1) *
  // 0.25 = 2.75 s, one interval more than the shots need.
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->value, 321);
  EXPECT_FLOAT_EQ(slot->remaining, 2.75f);
  std::vector<int> shotFrames;
  // 400 frames are over 6 s, so the loop also covers the time after the last shot and would catch
  // an eleventh.
  for (int frame = 0; frame < 400; ++frame) {
    const size_t before = shots.shots.size();
    Status().Update(chara.get(), 1.0f / 60.0f);
    if (shots.shots.size() > before) shotFrames.push_back(frame);
  }
  g_BattleWorldServices.shots = GetTableBattleShots();
  ASSERT_EQ(shots.shots.size(), 10u);
  // At 60 frames a second, 15 frames are a quarter of a second.
  for (size_t i = 1; i < shotFrames.size(); ++i) EXPECT_EQ(shotFrames[i] - shotFrames[i - 1], 15);
  EXPECT_EQ(shotFrames[0], 0);
  for (u16 id : shots.shots) EXPECT_EQ(id, 321);
  // From behind and above the character toward a point ahead of it.
  for (size_t i = 0; i < shots.sources.size(); ++i) {
    EXPECT_LT(shots.sources[i].x, -290.0f);
    EXPECT_FLOAT_EQ(shots.sources[i].y, 400.0f);
    EXPECT_GT(shots.directions[i].x, 0.5f);
  }
  // The recorder never sets an owner, so the status code must have written it on the projectile it
  // got back.
  EXPECT_EQ(shots.projectile.owner, chara.get());
  EXPECT_FALSE(Status().Has(eSTATUS_QUICK_BARRAGE));
}

// These barrages fire every half second, and their times again hold one interval more than the
// shots: (12 + 1) * 0.5 = 6.5 s and (18 + 1) * 0.5 = 9.5 s.
TEST_F(StatusFixture, SlowBarrageRefreshRewritesItsShots) {
  RecordingShots shots;
  g_BattleWorldServices.shots = &shots;
  Start(21, 40);  // 12 shots, 6.5 s
  EXPECT_FLOAT_EQ(Find(eSTATUS_SLOW_BARRAGE)->remaining, 6.5f);
  for (int i = 0; i < 50; ++i) Status().Update(chara.get(), 1.0f / 60.0f);
  EXPECT_EQ(shots.shots.size(), 2u);  // frames 0 and 30
  Start(22, 41);  // 18 shots of 41, 9.5 s
  // The refresh replaces the shot id and restarts the count at 18, so the two shots already fired
  // are added on top: 2 + 18 = 20.
  EXPECT_EQ(Find(eSTATUS_SLOW_BARRAGE)->value2, 18);
  for (int i = 0; i < 60 * 10; ++i) Status().Update(chara.get(), 1.0f / 60.0f);
  g_BattleWorldServices.shots = GetTableBattleShots();
  EXPECT_EQ(shots.shots.size(), 2u + 18u);
  EXPECT_EQ(shots.shots.back(), 41);
}

// The cases sit at the edges of three runs of timeline ids: draws 0 to 30 give 30 to 60, draws 31
// to 52 give 62 to 83, and draws 53 to 58 give 100 to 105.
TEST_F(StatusFixture, TimelineBurstPicksItsRecordFromTheGenerator) {
  RecordingShots shots;
  for (u32 k = 0; k < ShotTimeline::kSlots; ++k) shots.timeline.slots[k].shotId = k == 3 ? 65535 : static_cast<u16>(k);
  g_BattleWorldServices.shots = &shots;
  struct Case {
    u32 r;
    u16 timeline;
  } cases[] = {{0, 30}, {30, 60}, {31, 62}, {52, 83}, {53, 100}, {58, 105}};
  for (const Case& c : cases) {
    // The draw comes from the upper half of the generator's state, so the wanted number is placed
    // there and the generator set one step before it.
    g_sharedRandomState = StatusStateBefore(c.r << 16);
    Start(53, 0);
    EXPECT_EQ(shots.timelineIds.back(), c.timeline) << c.r;
  }
  g_BattleWorldServices.shots = GetTableBattleShots();
  // Six bursts of 14 aimed shots each make 84.
  EXPECT_EQ(shots.aimed.size(), 14u * 6u);  // the empty entry is skipped, not an end
  EXPECT_EQ(Status().flags, 0u);
}

TEST_F(StatusFixture, FollowUpStrikeFiresOnlyWhileCarried) {
  RecordingShots shots;
  g_BattleWorldServices.shots = &shots;
  const orgl::S_FLOAT_VECTOR4 point{5.0f, 6.0f, 7.0f, 1.0f};
  const orgl::S_FLOAT_VECTOR4 direction{0.0f, 0.0f, 1.0f, 0.0f};
  // Without status 18's kind 37 shot having started anything, the call returns without asking for
  // a shot.
  Status().EmitFollowUpStrike(chara.get(), direction, point);
  EXPECT_TRUE(shots.shots.empty());
  // Here the value, 88, is the shot id and the frame field is a real time, the other way round
  // from the barrages.
  Start(37, 60, 88);
  Status().EmitFollowUpStrike(chara.get(), direction, point);
  g_BattleWorldServices.shots = GetTableBattleShots();
  ASSERT_EQ(shots.shots.size(), 1u);
  EXPECT_EQ(shots.shots[0], 88);
  EXPECT_EQ(shots.sources[0].z, 7.0f);
}

TEST_F(StatusFixture, ReturningShotsEndWhereTheyAre) {
  ShotParam returning;
  // The flag on the shot decides which projectiles are ended; a and b otherwise carry the same
  // flags.
  returning.flagsC = kShotLaunchCReturning;
  ShotParam plain;
  CProjectile a, b;
  a.shot = &returning;
  a.SetPosition({1.0f, 2.0f, 3.0f, 1.0f});
  a.flags = 0x200001;
  b.shot = &plain;
  b.flags = 0x200001;
  a.listNext = &b;
  chara->m_projectiles.first = &a;
  Start(35, 0);
  // a and b are locals and go before the fixture's character does, so its list must let go of them
  // first.
  chara->m_projectiles.first = nullptr;
  EXPECT_EQ(a.flags, 0x7u);
  // The end position is the projectile's own position at that moment.
  EXPECT_EQ(a.endPosition.z, 3.0f);
  EXPECT_EQ(b.flags, 0x200001u);
}

TEST(StatusBonesTest, CompanionBonesShrink) {
  CCharacter chara;
  CCharaModelSet model;
  orgl::S_FLOAT_MATRIX44 bones[30];
  for (auto& bone : bones) {
    for (u32 r = 0; r < 4; ++r) {
      for (u32 c = 0; c < 4; ++c) bone.m[r][c] = 1.0f;
    }
  }
  model.poseView.jointMatrices = bones;
  // Three matrices lie beyond the joint count, so bones 27 to 29 also show that nothing past the
  // count is touched.
  model.poseView.jointCount = 27;
  chara.m_bodyVisual.modelSet = &model;
  HideCompanionBones(&chara);
  for (u32 b = 0; b < 30; ++b) {
    const bool shrunk = (b >= 5 && b <= 8) || b == 25 || b == 26;
    EXPECT_FLOAT_EQ(bones[b].m[0][0], shrunk ? 0.0001f : 1.0f) << b;
    // Row 3 holds the translation. It keeps its value, so a shrunken bone collapses in place and
    // does not move.
    EXPECT_EQ(bones[b].m[3][0], 1.0f);
  }
}

TEST_F(FigureFixture, TrailClonesFollowTheOwnersPathTenFramesApart) {
  Start(2, 600);  // two clones
  CCharacter* clone0 = chara->m_linkedFigures[0][0];
  CCharacter* clone1 = chara->m_linkedFigures[0][1];
  ASSERT_NE(clone0, nullptr);
  ASSERT_NE(clone1, nullptr);
  EXPECT_EQ(chara->m_linkedFigures[0][2], nullptr);
  EXPECT_TRUE(clone0->m_kindFlags & (1u << 28));
  EXPECT_TRUE(clone0->m_stats.flags & kCharaStatsFigure);
  EXPECT_TRUE(clone1->m_figureBuff.figureWord & 2u);
  chara->m_stateA |= u64{1} << 3;  // record the actions too
  for (int frame = 0; frame < 25; ++frame) {
    chara->m_groundPosition = {static_cast<f32>(frame), 0.0f, 0.0f, 1.0f};
    // The id changes each frame along with the position, so both tell which frame a clone replays:
    // x 15 and action 115 are both frame 15.
    action.id = static_cast<u16>(100 + frame);
    Status().Update(chara.get(), 1.0f / 60.0f);
  }
  // 25 frames recorded (0-24); clone i stands where the owner stood at
  // frame 25 - 10 (i + 1).
  EXPECT_EQ(clone0->m_groundPosition.x, 15.0f);
  EXPECT_EQ(clone1->m_groundPosition.x, 5.0f);
  EXPECT_EQ(clone0->m_requestedActionId, 115);
  EXPECT_TRUE(clone0->m_stateB & kCharaStateBRequest);
}

// Every figure of the statuses is spawned from the figure record: the
// owner's ground position, facing and model, bound, with no force slot.
TEST_F(FigureFixture, FiguresKeepTheFigureSpawnRecord) {
  chara->m_groundPosition = {40.0f, 5.0f, -30.0f, 1.0f};
  chara->m_facing = {1.0f, 0.0f, 0.0f, 0.0f};
  chara->m_spawnParams.model.modelClass = 33;
  // The owner's force slot is set to 2 so that the expected -1 cannot be a plain copy.
  chara->m_spawnParams.forceSlot = 2;
  for (const u16 kind : {u16{2}, u16{5}, u16{14}}) {  // trail clones, spread clones, companion
    SCOPED_TRACE(kind);
    // Each kind replaces the figures of the kind before, so link 0 always holds the figure just
    // started.
    Start(kind, 600);
    const CCharacter* figure = chara->m_linkedFigures[0][0];
    ASSERT_NE(figure, nullptr);
    const SCharacterSpawnParams& record = figure->m_spawnParams;
    EXPECT_EQ(record.spawnKindByte, kFigureSpawnKindByte);
    EXPECT_EQ(record.bindFlag, 1);
    EXPECT_EQ(record.forceSlot, -1);
    EXPECT_EQ(record.scaleMode, 0);
    EXPECT_EQ(record.tallFlag, 0);
    EXPECT_EQ(record.ridingFlag, 0);
    EXPECT_EQ(record.isPlayerSlot, 0);
    EXPECT_EQ(record.model.modelClass, 33);
    EXPECT_EQ(record.position.x, 40.0f);
    EXPECT_EQ(record.position.z, -30.0f);
    EXPECT_EQ(record.facing.x, 1.0f);
  }
}

TEST_F(FigureFixture, NewFiguresReplaceTheOldOnes) {
  Start(5, 600);  // spread clones, two
  CCharacter* spread0 = chara->m_linkedFigures[0][0];
  CCharacter* spread1 = chara->m_linkedFigures[0][1];
  ASSERT_NE(spread0, nullptr);
  ASSERT_NE(spread1, nullptr);
  ArmFigure(spread0, 0);
  ArmFigure(spread1, 1);
  // Bit 28 marks trail clones, and spread clones do not carry it.
  EXPECT_FALSE(spread0->m_kindFlags & (1u << 28));

  Start(1, 600);  // trail clones end the spread clones first
  EXPECT_FALSE(Status().Has(eSTATUS_SPREAD_CLONES));
  EXPECT_TRUE(Status().Has(eSTATUS_TRAIL_CLONES));
  EXPECT_TRUE(ReleaseRequested(spread0));
  EXPECT_TRUE(ReleaseRequested(spread1));
  EXPECT_EQ(chara->m_linkedFigures[0][1], nullptr);
  CCharacter* trail = chara->m_linkedFigures[0][0];
  ASSERT_NE(trail, nullptr);
  // The old clone has only been asked to leave and still holds its place in the pool, so the new
  // figure is a different unit.
  ASSERT_NE(trail, spread0);
  ArmFigure(trail, 2);

  Start(14, 600);  // the companion ends every clone
  EXPECT_FALSE(Status().Has(eSTATUS_TRAIL_CLONES));
  EXPECT_TRUE(ReleaseRequested(trail));
  CCharacter* companion = chara->m_linkedFigures[0][0];
  ASSERT_NE(companion, nullptr);
  EXPECT_TRUE(companion->m_kindFlags & (1u << 27));
  EXPECT_EQ(companion->m_scale, 1.5f);
  EXPECT_TRUE(chara->m_figureBuff.buffWord & kCharaBuffCompanion);
  EXPECT_EQ(Status().mimicRequest, 1);
  ArmFigure(companion, 3);

  // A figure may not start a companion of its own.
  companion->m_kindFlags |= kCharaKindControlled;
  // The controlled bit set above rules out a refusal for a missing bit, so it is being a figure
  // that stops this start.
  companion->m_status.StartFromShot(companion, StatusShot(14, 60));
  EXPECT_EQ(companion->m_status.flags, 0u);

  // Buff bit and mimic request go at once, while the link stays until later upkeep. A set link
  // therefore does not prove that the figure is staying.
  Status().DismissFigures(chara.get());
  EXPECT_TRUE(ReleaseRequested(companion));
  EXPECT_EQ(chara->m_linkedFigures[0][0], companion);  // the upkeep drops it later
  EXPECT_FALSE(chara->m_figureBuff.buffWord & kCharaBuffCompanion);
  EXPECT_EQ(Status().mimicRequest, 0);
}

TEST_F(FigureFixture, UnbindingAPlayerDismissesItsFiguresOnly) {
  Start(14, 600);
  Start(8, 600);
  CCharacter* companion = chara->m_linkedFigures[0][0];
  ASSERT_NE(companion, nullptr);
  ArmFigure(companion, 0);
  // UnbindPlayerCharacter returns without doing anything unless this bit is set on the owner.
  chara->m_stats.flags |= kCharaStatsInBattle;
  UnbindPlayerCharacter(chara.get());
  EXPECT_TRUE(ReleaseRequested(companion));
  EXPECT_FALSE(Status().Has(eSTATUS_COMPANION));
  // Unbinding goes through DismissFigures and not EndAll, so statuses without figures run on.
  EXPECT_TRUE(Status().Has(eSTATUS_BUFF));
}

TEST_F(FigureFixture, CompanionFloatsBehindAndFadesOut) {
  chara->m_position = {100.0f, 20.0f, 0.0f, 1.0f};
  chara->m_groundPosition = {100.0f, 0.0f, 0.0f, 1.0f};
  chara->m_facing = {1.0f, 0.0f, 0.0f, 0.0f};
  Start(14, 60);
  CCharacter* companion = chara->m_linkedFigures[0][0];
  ASSERT_NE(companion, nullptr);
  ArmFigure(companion, 0);
  Status().Update(chara.get(), 0.6f);
  // The owner faces +x from x 100 and y 20: 70 behind gives 30, 50 above gives 70, and the ground
  // point lies 10 under the owner's ground.
  EXPECT_FLOAT_EQ(companion->m_position.x, 30.0f);
  EXPECT_FLOAT_EQ(companion->m_position.y, 70.0f);
  EXPECT_FLOAT_EQ(companion->m_groundPosition.y, -10.0f);
  const CCharaModelSet& model = figureModels[0];
  const SCharaViewBlock& block = model.blocks[model.NextHalf()];
  EXPECT_FLOAT_EQ(block.colour[0].w, 0.64f);  // 0.4 s left: fading
  EXPECT_EQ(block.colour[1].z, 10.0f);
  // Only 0.4 s were left, so this step takes the time below 0. The end asks for the figure's
  // release.
  Status().Update(chara.get(), 0.5f);
  EXPECT_FALSE(Status().Has(eSTATUS_COMPANION));
  EXPECT_TRUE(ReleaseRequested(companion));
}

// Each step moves a clone 4 units, and the count in value2 stops at 50: 50 * 4 = 200. The last ten
// of the 60 updates leave the positions alone.
TEST_F(FigureFixture, SpreadClonesMoveOutUntilFifty) {
  chara->m_position = {0.0f, 30.0f, 0.0f, 1.0f};
  chara->m_groundPosition = {0.0f, 10.0f, 0.0f, 1.0f};
  chara->m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
  chara->m_sideBytes[3] = 7;
  Start(6, 6000);  // three clones
  CCharacter* clones[3] = {chara->m_linkedFigures[0][0], chara->m_linkedFigures[0][1], chara->m_linkedFigures[0][2]};
  for (CCharacter* clone : clones) {
    ASSERT_NE(clone, nullptr);
    EXPECT_FLOAT_EQ(clone->m_position.y, 10.0f + 20.0f);  // raised by the owner's body height
    EXPECT_EQ(clone->m_sideBytes[3], 7);
    EXPECT_EQ(clone->m_requestedActionId, 12);
  }
  for (int i = 0; i < 60; ++i) Status().Update(chara.get(), 1.0f / 60.0f);
  EXPECT_EQ(Find(eSTATUS_SPREAD_CLONES)->value2, 50);
  EXPECT_FLOAT_EQ(clones[0]->m_position.x, 200.0f);
  EXPECT_FLOAT_EQ(clones[1]->m_position.x, -200.0f);
  EXPECT_FLOAT_EQ(clones[2]->m_position.z, 200.0f);
  EXPECT_EQ(clones[2]->m_motion.movedDistance, 4.0f);
}

// Without a stage the clones keep their own speeds.
TEST_F(FigureFixture, SpreadClonesKeepTheirSpeedsWithoutAStage) {
  chara->m_locomotion.moveSpeed = 17.0f;
  Start(5, 6000);
  CCharacter* clone = chara->m_linkedFigures[0][0];
  ASSERT_NE(clone, nullptr);
  // The clone's speed is read before the update and compared with itself, because without a stage
  // the owner's 17 must not be copied over.
  const f32 own = clone->m_locomotion.moveSpeed;
  Status().Update(chara.get(), 1.0f / 60.0f);
  EXPECT_EQ(clone->m_locomotion.moveSpeed, own);
}

TEST_F(FigureFixture, SpreadClonesInABlockedCellGo) {
  // Cells of 500 units; cell (1, 0) is blocked.
  std::vector<talv::fixtures::StageCellFixture> cells(4);
  cells[1].code0 = 1;
  const std::vector<u8> bytes = talv::fixtures::WriteStageCellMap(4, 1, cells);
  StageCellMap grid{};
  grid.cellScale = kStageCellScale;
  grid.width = 4;
  grid.height = 1;
  // The grid only points into bytes, and the stage only points at the grid, so both must outlive
  // the run.
  grid.cells = bytes.data();
  CStage stage;
  stage.m_grid = &grid;
  chara->m_locomotion.moveSpeed = 17.0f;
  chara->m_locomotion.moveSpeedScale = 1.5f;
  chara->m_locomotion.moveSpeedScale2 = 0.5f;
  // The right clone starts at 400 and reaches the cell border at 500 after about 25 of its 4-unit
  // steps.
  const auto [right, left] = SpreadForASecond(400.0f, stage);
  ASSERT_TRUE(left && right);
  EXPECT_EQ(chara->m_linkedFigures[0][0], nullptr);  // crossed into the blocked cell at 500
  // The remaining clone keeps link 1; the gap at link 0 is not closed up.
  EXPECT_EQ(chara->m_linkedFigures[0][1], left);     // x 200: free
  EXPECT_TRUE(ReleaseRequested(right));
  EXPECT_FALSE(ReleaseRequested(left));
  // Losing one clone does not end the status while the other is left.
  EXPECT_TRUE(Status().Has(eSTATUS_SPREAD_CLONES));
  // On a stage the clone that stays runs at the owner's speed.
  EXPECT_EQ(left->m_locomotion.moveSpeed, 17.0f);
  EXPECT_EQ(left->m_locomotion.moveSpeedScale, 1.5f);
  EXPECT_EQ(left->m_locomotion.moveSpeedScale2, 0.5f);
}

// A spread clone whose way out runs through a wall goes; the one on the
// open side stays.
TEST_F(FigureFixture, SpreadClonesThatRunIntoAWallGo) {
  ::test::SweepWorld walls(8, 8);
  walls.walls.SetCell(2, 0, 0x10);  // a -x face a little before x 1000, z 0-500
  ASSERT_TRUE(walls.Publish());
  CStage stage;  // no cell grid: only the walls stop them
  // From 850 the right clone is headed for 1050 and has to cross the wall near 1000, while the
  // left one ends at 650 with nothing in its way.
  const auto [right, left] = SpreadForASecond(850.0f, stage);
  ASSERT_TRUE(left && right);
  EXPECT_EQ(chara->m_linkedFigures[0][0], nullptr);
  EXPECT_TRUE(ReleaseRequested(right));
  EXPECT_EQ(chara->m_linkedFigures[0][1], left);
  EXPECT_FALSE(ReleaseRequested(left));
}

// A clone's attachments show and hide with its body.
TEST_F(FigureFixture, CloneAttachmentsFollowTheOwnersVisibility) {
  Start(2, 600);
  CCharacter* clone = chara->m_linkedFigures[0][0];
  ASSERT_NE(clone, nullptr);
  ArmFigure(clone, 0);
  // Both bits are set by hand, so the list counts as set up and shown and the update has something
  // to hide.
  clone->m_attachments.flags |= CAttachmentList::kFlagSetUp | CAttachmentList::kFlagShown;
  ownerModel.flags &= ~kModelSetDrawn;
  Status().Update(chara.get(), 1.0f / 60.0f);
  EXPECT_EQ(clone->m_attachments.flags & CAttachmentList::kFlagShown, 0u);
  ownerModel.flags |= kModelSetDrawn;
  Status().Update(chara.get(), 1.0f / 60.0f);
  EXPECT_NE(clone->m_attachments.flags & CAttachmentList::kFlagShown, 0u);
  // No attachments were ever built behind these bits, so they are taken back before the pool
  // destroys the clone.
  clone->m_attachments.flags = 0;
}

}  // namespace
