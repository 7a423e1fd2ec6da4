/*
 * Checks the action tables against small hand-made data: which table an id or motion index is
 * looked up in, how a start or follow-up puts a motion on a channel, when a running motion may be
 * left, and when a transition fires. One fixture builds the tables, context, character and
 * channel; a derived one puts an action mid-motion so that steps can be counted from a chosen
 * frame. Transitions have their own fixture, whose base transition passes, so a test adds just the
 * conditions it looks at. Character, channel and context carry state from call to call, so the
 * order of statements inside a test matters.
 */
#include "game/battle/battle_services_test_support.h"
#include "game/battle/action_tables.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/battle/battle_services.h"
#include "game/battle/character.h"
#include "game/battle/character_action_choice.h"

namespace {

// A small fixture table: own ids 0-3, 900-901, shared 1000-1002, 1600 sets.
class ActionTablesTest : public ::testing::Test {
 protected:
  // The character and the context get raw pointers into these vectors and arrays, and the tests
  // compare against the same addresses, so a vector must not be resized once its data() is handed
  // out. Some counts are lower than the array behind them (4 of 8 own motions, 906 of 910 in the
  // 900 table): there the count rejects an index although the entry exists.
  void SetUp() override {
    own.assign(4, ActionRecord{});
    alt.assign(2, ActionRecord{});
    t900.assign(2, ActionRecord{});
    shared.assign(3, ActionRecord{});
    r1600a.assign(2, ActionRecord{});
    r1600b.assign(1, ActionRecord{});
    // Own and borrowed records share the ids 0 and 1 and their motion numbers, so the address is
    // what tells which table an answer came from.
    for (u16 i = 0; i < own.size(); ++i) Init(own[i], i, i);
    for (u16 i = 0; i < alt.size(); ++i) Init(alt[i], i, i);
    for (u16 i = 0; i < t900.size(); ++i) Init(t900[i], static_cast<u16>(900 + i), 0);
    for (u16 i = 0; i < shared.size(); ++i) Init(shared[i], static_cast<u16>(1000 + i), i);
    for (u16 i = 0; i < r1600a.size(); ++i) Init(r1600a[i], static_cast<u16>(1600 + i), i);
    Init(r1600b[0], 1600, 0);
    for (u32 i = 0; i < 8; ++i) {
      // These tables start at different lengths, so motion 2 lasts 3 s in the own table and 12 s
      // in the borrowed one. The timing tests count on the own lengths: motion 0 lasts 1 s, motion
      // 1 lasts 2 s.
      motions[i].length = 1.0f + static_cast<f32>(i);
      altMotions[i].length = 10.0f + static_cast<f32>(i);
      sharedMotions[i].length = 20.0f + static_cast<f32>(i);
      motions1600A[i].length = 30.0f + static_cast<f32>(i);
      motions1600B[i].length = 40.0f + static_cast<f32>(i);
    }
    // The 900 motion table is indexed by the whole motion number, with no 900 taken off, so motion
    // 905 needs 906 entries. The record table does start at 900: id 901 is t900[1].
    for (u32 i = 0; i < 910; ++i) motions900[i].length = 50.0f;
    CCharaAction& a = c.m_action;
    a.actionTable = own.data();
    a.actionCount = static_cast<u32>(own.size());
    a.actionTable900 = t900.data();
    a.actionCount900 = static_cast<u32>(t900.size());
    a.motionTable = motions;
    a.motionCount = 4;
    a.motionTable900 = motions900;
    a.motionCount900 = 906;
    ctx.sharedActionRecords = shared.data();
    ctx.sharedActionCount = 3;
    ctx.sharedMotionEntries = sharedMotions;
    ctx.sharedMotionCount = 3;
    ctx.actionRecords1600A = r1600a.data();
    ctx.actionCount1600A = 2;
    ctx.actionRecords1600B = r1600b.data();
    ctx.actionCount1600B = 1;
    ctx.motionEntries1600A = motions1600A;
    ctx.motionCount1600A = 2;
    ctx.motionEntries1600B = motions1600B;
    ctx.motionCount1600B = 1;
    ctx.stepSeconds = 1.0f / 60.0f;
  }
  // 65535 lies outside the fixture's id ranges, so an action has no follow-up record until a test
  // sets one. The 0.25 s blend is what the start and the plain follow-up checks expect to find in
  // the slot.
  static void Init(ActionRecord& r, u16 id, u32 motion) {
    r.id = id;
    r.motionIndex = motion;
    r.blendTime = 0.25f;
    r.nextActionId = 65535;
  }
  // The state bits are or-ed in, so a test that wants the borrowed tables present but not in use
  // has to write m_stateA after this call. The character is entered as its own owner, which makes
  // that pointer non-null and its later clearing visible.
  void Borrow() {
    c.m_stateA |= kCharaStateABorrowedTables | kCharaStateAKey;
    c.m_action.actionTableAlt = alt.data();
    c.m_action.actionCountAlt = static_cast<u32>(alt.size());
    c.m_action.motionTableAlt = altMotions;
    c.m_action.motionCountAlt = 8;
    c.m_action.actionTableOwner = &c;
  }
  // With its defaults the entry fits any character: kind 0 and 65535 in variant, level and type
  // ask for nothing. The next pointer stays null, so a single entry is already a complete list.
  static ConditionalIdEntry Cond(u16 result, u32 kind = 0, u16 variant = 65535, u8 flags = 0, u16 level = 65535,
                                 u16 type = 65535) {
    ConditionalIdEntry e{};
    e.resultId = result;
    e.kindMask = kind;
    e.variant = variant;
    e.flags = flags;
    e.minLevel = level;
    e.charaType = type;
    return e;
  }

  std::vector<ActionRecord> own, alt, t900, shared, r1600a, r1600b;
  MotionEntry motions[8] = {}, altMotions[8] = {}, sharedMotions[8] = {}, motions1600A[8] = {},
              motions1600B[8] = {}, motions900[910] = {};
  CCharacter c;
  ActionContext ctx;
  MotionChannel ch;
};

TEST_F(ActionTablesTest, IdRangesPickTheirTables) {
  struct Case {
    u32 id;
    u64 stateA;
    const ActionRecord* expect;
  };
  // An id is turned into an index by taking off the start of its range: 1002 is shared[2], 1601 is
  // r1600a[1]. There is no fallback between tables: id 2 finds nothing while the borrowed table
  // with its two records is in use, though own[2] exists, and 1601 finds nothing in the 1600B
  // table, which holds one record.
  const Case cases[] = {
      {0, 0, &own[0]},
      {3, 0, &own[3]},
      {4, 0, nullptr},
      {1, kCharaStateABorrowedTables, &alt[1]},
      {2, kCharaStateABorrowedTables, nullptr},
      {901, 0, &t900[1]},
      {902, 0, nullptr},
      {1002, 0, &shared[2]},
      {1003, 0, nullptr},
      {1430, 0, nullptr},
      {1599, 0, nullptr},
      {1601, 0, &r1600a[1]},
      {1601, kCharaStateATables1600B, nullptr},
      {1600, kCharaStateATables1600B, &r1600b[0]},
      {2000, 0, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id);
    c.m_stateA = k.stateA;
    Borrow();
    // Borrow has just set the borrowed bit, so the row's state is written again. Without this the
    // own-table rows would be looked up in the borrowed table, and id 3 would lie past its two
    // records.
    c.m_stateA = k.stateA;
    EXPECT_EQ(FindAction(c, ctx, k.id), k.expect);
    EXPECT_EQ(IsValidActionId(c, ctx, k.id), k.expect != nullptr);
  }
  // However many shared records are claimed, 1430-1599 stay invalid.
  ctx.sharedActionCount = 600;
  // 600 records from id 1000 would reach 1599, so the count alone would let both ids through; the
  // end of the shared range has to be tested as well. The vector still holds three records, so no
  // record may be read through this count.
  EXPECT_FALSE(IsValidActionId(c, ctx, 1430));
  EXPECT_FALSE(IsValidActionId(c, ctx, 1599));
}

TEST_F(ActionTablesTest, MotionEntriesByRecordKind) {
  // This record stands in no table: 5, 1005, 1199 and 1700 are ids without a record in the
  // fixture. The motion table is chosen from the record's id and flags together with the
  // character's state, not from where the record lies.
  ActionRecord r{};
  struct Case {
    u16 id;
    u64 flags2;
    u64 stateA;
    u32 motion;
    const MotionEntry* expect;
  };
  // The borrowed tables stay attached for the whole test, and each row then overwrites the state
  // word, so the state bit alone decides whether altMotions is used.
  Borrow();
  // Motion numbers past the own count of 4 are not all lost: 905 is found in the 900 table. Record
  // 1199 is an exception to the shared range: it gets the own entry 0 even though motion 7 was
  // asked for. The shared-motion flag sends a record with an own id to the shared table.
  const Case cases[] = {
      {5, 0, 0, 2, &motions[2]},
      {5, 0, 0, 4, nullptr},  // past motionCount
      {5, 0, 0, 905, &motions900[905]},
      {5, 0, 0, 906, nullptr},
      {5, 0, kCharaStateABorrowedTables, 6, &altMotions[6]},
      {1199, 0, 0, 7, &motions[0]},
      {5, kActionRecord2SharedMotion, 0, 1, &sharedMotions[1]},
      {1005, 0, 0, 2, &sharedMotions[2]},
      {1005, 0, 0, 3, nullptr},
      {1700, 0, 0, 1, &motions1600A[1]},
      {1700, 0, kCharaStateATables1600B, 0, &motions1600B[0]},
      {1700, 0, kCharaStateATables1600B, 1, nullptr},
      {5, 0, 0, 2000, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.id << " m" << k.motion);
    r.id = k.id;
    r.flags2 = k.flags2;
    c.m_stateA = k.stateA;
    EXPECT_EQ(FindMotionEntry(c, ctx, &r, k.motion), k.expect);
  }
}

TEST_F(ActionTablesTest, ConditionalListTakesFirstFit) {
  c.m_action.variantId = 3;
  c.m_action.bonusLevel = 2;
  c.m_action.bonusLevel2 = 3;
  c.m_action.characterType = 7;
  struct Case {
    ConditionalIdEntry first;
    bool player;
    u16 expect;  // the second entry always fits and gives 99
  };
  // The character has variant 3 and level 5. A plain variant is a minimum, so 2 fits and 4 does
  // not; with the exact bit 2 no longer fits and 3 does. The level is the sum of the two bonus
  // levels and also a minimum: 5 fits, 6 does not.
  const Case cases[] = {
      {Cond(10), false, 10},
      {Cond(10, 256), false, 99},
      {Cond(10, 256), true, 10},
      {Cond(10, 512), true, 99},
      {Cond(10, 0, 2), false, 10},                            // at most the variant
      {Cond(10, 0, 4), false, 99},
      {Cond(10, 0, 2, kConditionalExactVariant), false, 99},  // exact
      {Cond(10, 0, 3, kConditionalExactVariant), false, 10},
      {Cond(10, 0, 65535, 0, 5), false, 10},  // level 2 + 3
      {Cond(10, 0, 65535, 0, 6), false, 99},
      {Cond(10, 0, 65535, 0, 65535, 7), false, 10},
      {Cond(10, 0, 65535, 0, 65535, 8), false, 99},
  };
  for (const Case& k : cases) {
    ConditionalIdEntry second = Cond(99);
    ConditionalIdEntry first = k.first;
    // The second entry lives only for this pass of the loop, so the link is made here on a copy of
    // the row's entry. An answer of 99 means that the first entry was refused and the walk went
    // on.
    first.next = &second;
    c.m_kindFlags = k.player ? kCharaKindPlayer : 0;
    EXPECT_EQ(ResolveConditionalId(c, &first), k.expect);
  }
  EXPECT_EQ(ResolveConditionalId(c, nullptr), 65535);
  // A player whose stats word sets bit 62 counts as the other kind.
  ConditionalIdEntry onlyPlayers = Cond(10, 256);
  c.m_kindFlags = kCharaKindPlayer;
  c.m_stats.flags |= u64{1} << 62;
  // The list has one entry and no next, so a refusal shows as 65535, the same answer as for a null
  // list.
  EXPECT_EQ(ResolveConditionalId(c, &onlyPlayers), 65535);
}

TEST_F(ActionTablesTest, BorrowedTablesEndAtAnActionThatDoesNotKeepThem) {
  Borrow();
  alt[1].flags2 = kActionRecord2KeepsBorrowed;
  EXPECT_EQ(SelectActionRecord(c, ctx, 1, nullptr), &alt[1]);
  EXPECT_TRUE(c.m_stateA & kCharaStateABorrowedTables);

  // Id 0 in the borrowed table does not keep it: the own record wins.
  EXPECT_EQ(SelectActionRecord(c, ctx, 0, nullptr), &own[0]);
  EXPECT_EQ(c.m_action.nextAction, &own[0]);
  // The mask joins both bits, so this holds only when each of them is cleared. The borrowed
  // pointers have to go along with the bits.
  EXPECT_FALSE(c.m_stateA & (kCharaStateABorrowedTables | kCharaStateAKey));
  EXPECT_EQ(c.m_action.actionTableAlt, nullptr);
  EXPECT_EQ(c.m_action.motionTableAlt, nullptr);
  EXPECT_EQ(c.m_action.actionTableOwner, nullptr);

  // The own table lacks the id: the borrowed record stays picked.
  Borrow();
  alt[1].flags2 = 0;
  c.m_action.actionCount = 1;
  // The return value and nextAction part ways here. The borrowed record was picked first, the
  // borrow was given up because the record does not keep it, and the own table, cut to one record,
  // has no id 1. The caller gets null while nextAction still points into the borrowed table, whose
  // records must therefore outlive the borrow.
  EXPECT_EQ(SelectActionRecord(c, ctx, 1, nullptr), nullptr);
  EXPECT_EQ(c.m_action.nextAction, &alt[1]);
  EXPECT_FALSE(c.m_stateA & kCharaStateABorrowedTables);
}

TEST_F(ActionTablesTest, StartPutsTheMotionOnTheChannelWithItsBlend) {
  // A character with a model: its channels keep what they play.
  auto model = std::make_unique<CCharaModelSet>();
  // The set belongs to this test while the fixture's character lives longer, so the pointer must
  // be taken back before the test ends; the part without a model does that.
  c.m_bodyVisual.modelSet = model.get();
  // This name hides the fixture's channel: up to the part with the bare channel, the checks look
  // at the model's own channel 0.
  MotionChannel& ch = model->channels[0];
  c.m_action.actionSlots[0].record = &own[0];
  ch.motion = &motions[0].motion;
  ch.endFrame = 1.0f;
  own[2].flags2 = kActionRecord2BlendFlag;
  EXPECT_EQ(StartAction(c, ctx, ch, 2, 1.0f / 60.0f), 1u);
  EXPECT_EQ(c.m_action.nextAction, &own[2]);
  EXPECT_EQ(ch.motionIn, &motions[2].motion);
  // While the new motion blends in it sits in motionIn and motion is empty, so code that wants to
  // know what a channel plays has to look at both.
  EXPECT_EQ(ch.motion, nullptr);
  // One step of the 0.25 s blend is already counted at the start: (1/60) / 0.25 = 0.0667.
  EXPECT_NEAR(ch.blendWeight, 0.06666667f, 1e-6f);
  EXPECT_FLOAT_EQ(ch.endFrame, motions[2].length);
  EXPECT_FLOAT_EQ(c.m_action.actionSlots[0].blendTime, 0.25f);
  EXPECT_EQ(c.m_action.actionSlots[0].blendFlag, 1);
  EXPECT_EQ(ch.completionCount, 0);

  // Unknown ids change nothing.
  const MotionChannel before = ch;
  // The pointer is cleared first, since the start above left own[2] in it and a wrong selection
  // could not be told from that leftover.
  c.m_action.nextAction = nullptr;
  EXPECT_EQ(StartAction(c, ctx, ch, 7, 1.0f / 60.0f), 0u);
  EXPECT_EQ(c.m_action.nextAction, nullptr);
  EXPECT_EQ(ch.motionIn, before.motionIn);
  EXPECT_FLOAT_EQ(ch.frame, before.frame);

  // Without a model the channel is cleared and simply plays the motion.
  c.m_bodyVisual.modelSet = nullptr;
  MotionChannel bare;
  bare.motion = &motions[0].motion;
  // Record 3 asks for a 0.25 s blend like the others, yet a channel of a character without a model
  // takes the motion directly and leaves motionIn empty.
  EXPECT_EQ(StartAction(c, ctx, bare, 3, 1.0f / 60.0f), 1u);
  EXPECT_EQ(bare.motion, &motions[3].motion);
  EXPECT_EQ(bare.motionIn, nullptr);
  EXPECT_FLOAT_EQ(bare.endFrame, motions[3].length);
}

TEST_F(ActionTablesTest, StartingTheRunningActionRestartsWithoutSelecting) {
  c.m_action.actionSlots[0].record = &own[1];
  ch.motion = &motions[1].motion;
  ch.endFrame = 2.0f;
  ch.frame = 1.5f;
  c.m_action.actionSlots[0].blendTime = 0.0f;
  // 0 does not mean that nothing happened: no new record was selected because the action already
  // runs, but its motion was rewound from 1.5 s.
  EXPECT_EQ(StartAction(c, ctx, ch, 1, 1.0f / 60.0f), 0u);
  EXPECT_EQ(c.m_action.nextAction, nullptr);
  EXPECT_EQ(ch.motion, &motions[1].motion);
  EXPECT_NEAR(ch.frame, 1.0f / 60.0f, 1e-6f);  // back to the start, one step ahead
}

TEST_F(ActionTablesTest, StartRedirectAndRefusal) {
  ConditionalIdEntry redirect = Cond(3);
  own[2].startRedirectList = &redirect;
  c.m_action.actionSlots[0].record = &own[0];
  // The caller asked for 2 and gets 3, so after a start the record has to be read from nextAction
  // and not looked up again by the requested id.
  EXPECT_EQ(StartAction(c, ctx, ch, 2, 1.0f / 60.0f), 1u);
  EXPECT_EQ(c.m_action.nextAction, &own[3]);
  EXPECT_EQ(ch.motion, &motions[3].motion);

  // A redirect to a missing id fails the start.
  redirect.resultId = 40;
  c.m_action.nextAction = nullptr;
  EXPECT_EQ(StartAction(c, ctx, ch, 2, 1.0f / 60.0f), 0u);

  // Refused while starts are held and nothing is forced.
  c.m_action.nextAction = nullptr;
  c.m_action.actionControlFlags = kActionControlRefuse;
  EXPECT_EQ(StartAction(c, ctx, ch, 1, 1.0f / 60.0f), 0u);
  EXPECT_EQ(c.m_action.nextAction, nullptr);
  // The refuse bit is still set, so it is the forced id that lets this start through.
  c.m_action.forcedActionId = 1;
  EXPECT_EQ(StartAction(c, ctx, ch, 1, 1.0f / 60.0f), 1u);
}

TEST_F(ActionTablesTest, MissingMotionKeepsTheSelectedRecord) {
  own[3].motionIndex = 6;  // past motionCount
  c.m_action.actionSlots[0].record = &own[0];
  // The record is selected before its motion is looked up, so a result of 0 can still leave a new
  // record in nextAction. Motion 6 exists in the array but lies past the count of 4.
  EXPECT_EQ(StartAction(c, ctx, ch, 3, 1.0f / 60.0f), 0u);
  EXPECT_EQ(c.m_action.nextAction, &own[3]);
  EXPECT_EQ(ch.motion, nullptr);
}

TEST_F(ActionTablesTest, ChannelFrameRules) {
  struct Case {
    u64 stateA, stateB;
    bool force;
    f32 step;
    f32 expect;
  };
  // A frame is set one step ahead, as 0.5 + 1/60, and a step of 1/10 s is cut to a lead of 1/30 s.
  // A zero step, a forced frame or the no-ground-step state leaves out the lead. The frozen state
  // wins over all of this, even over force.
  const Case cases[] = {
      {0, 0, false, 1.0f / 60.0f, 0.5f + 1.0f / 60.0f},
      {0, 0, false, 1.0f / 10.0f, 0.5f + 1.0f / 30.0f},  // lead at most 1/30 s
      {0, 0, false, 0.0f, 0.5f},
      {0, 0, true, 1.0f / 60.0f, 0.5f},
      {kCharaStateANoGroundStep, 0, false, 1.0f / 60.0f, 0.5f},
      {0, kCharaStateBFrameFrozen, true, 1.0f / 60.0f, 0.25f},  // frozen keeps its frame
  };
  for (const Case& k : cases) {
    c.m_stateA = k.stateA;
    c.m_stateB = k.stateB;
    ctx.stepSeconds = k.step;
    // The start value differs from the 0.5 being set, so a frame that was left alone can be told
    // from one written without a lead.
    ch.frame = 0.25f;
    SetChannelFrame(c, ctx, ch, 0.5f, k.force);
    EXPECT_NEAR(ch.frame, k.expect, 1e-6f);
  }
  // The last row ran with the frozen bit set, so both words are cleared to look at the mark of a
  // forced frame by itself.
  c.m_stateA = c.m_stateB = 0;
  SetChannelFrame(c, ctx, ch, 0.5f, true);
  EXPECT_TRUE(c.m_stateB & kCharaStateBFrameForced);
}

TEST_F(ActionTablesTest, ResetToIdleLatchesOverrideAndDropsBorrowed) {
  Borrow();
  c.m_action.nextActionOverride = 5;
  ch.motion = &motions[2].motion;
  ActionSlot& slot = c.m_action.actionSlots[0];
  ResetToIdleAction(c, ctx, slot, ch);
  EXPECT_EQ(c.m_action.nextActionOverride, kNextActionLatched);
  // The slot goes on pointing into the borrowed table after the borrow has ended, so the lender's
  // records must stay alive as long as the slot uses them.
  EXPECT_EQ(slot.record, &alt[0]);  // looked up before the borrow ends
  EXPECT_FALSE(c.m_stateA & kCharaStateABorrowedTables);
  EXPECT_TRUE(c.m_stateA & kCharaStateAIdleReset);
  EXPECT_EQ(ch.motionIn, &motions[2].motion);  // blends out of the old motion
  EXPECT_EQ(ch.motion, nullptr);
  EXPECT_EQ(slot.blendFlag, 1);
  // A sixth of a second, ten steps at 60 a second, and not the 0.25 s of the record.
  EXPECT_FLOAT_EQ(slot.blendTime, 0.16666667f);

  // With this kind bit the idle action is 900 instead of 0, which is the first record of the 900
  // table.
  c.m_kindFlags = 1u << 8;
  ResetToIdleAction(c, ctx, slot, ch);
  EXPECT_EQ(slot.record, &t900[0]);
}

TEST_F(ActionTablesTest, FrameWrapsToZeroAndCountsLoops) {
  ch.endFrame = 1.0f;
  // One step past 0.99 is 1.0067, beyond the end at 1.0. The 0.0067 is not carried into the next
  // round.
  ch.frame = 0.99f + 1.0f / 60.0f;
  WrapChannelFrame(c, ctx, ch);
  EXPECT_EQ(ch.frame, 0.0f);
  EXPECT_EQ(ch.completionCount, 1);
  EXPECT_TRUE(c.m_stateB & kCharaStateBFrameForced);

  // Held at the end: the frame stays and the action cannot be left.
  ctx.motionFlags = kMotionFlagHoldAtEnd;
  // The hold comes from the context's flags, not from the channel. A frame of 1.2 is pulled back
  // to the end at 1.0 and no further loop is counted.
  ch.frame = 1.2f;
  WrapChannelFrame(c, ctx, ch);
  EXPECT_EQ(ch.frame, 1.0f);
  EXPECT_EQ(ch.completionCount, 1);
  EXPECT_EQ(CanLeaveAction(c, ctx, ch, 0.0f, 1.0f / 60.0f, 0), 0u);
}

TEST_F(ActionTablesTest, LeavingNeedsTheEndLoopsAndBlend) {
  struct Case {
    f32 frame;
    i32 loops;
    u32 minLoops;
    u16 blendFlag;
    f32 blendElapsed;
    f32 endFrame;
    u32 expect;
  };
  const f32 s = 1.0f / 60.0f;
  // The end counts as reached one step early: 0.99 + 1/60 passes 1.0, 0.5 does not. The pass now
  // ending counts as a loop, so a minimum of 3 is met with two completed ones. With blend flag 0
  // the 0.2 s blend must be over to within a step: 0.05 s is too little, 0.19 s is enough. With
  // the flag at 1 an elapsed time of 0 does not hold the action back.
  const Case cases[] = {
      {0.99f, 0, 0, 1, 0.0f, 1.0f, 1},
      {0.5f, 0, 0, 1, 0.0f, 1.0f, 0},    // not at the end
      {0.0f, 0, 0, 1, 0.0f, 1.0f, 0},    // frame 0
      {0.0f, 2, 0, 1, 0.0f, 0.04f, 1},   // very short looping motion
      {0.99f, 0, 3, 1, 0.0f, 1.0f, 0},   // needs two loops first
      {0.99f, 2, 3, 1, 0.0f, 1.0f, 1},
      {0.99f, 0, 0, 0, 0.05f, 1.0f, 0},  // blend of 0.2 still running
      {0.99f, 0, 0, 0, 0.19f, 1.0f, 1},
  };
  for (const Case& k : cases) {
    ch.frame = k.frame;
    ch.completionCount = k.loops;
    ch.blendElapsed = k.blendElapsed;
    ch.endFrame = k.endFrame;
    c.m_action.actionSlots[0].blendFlag = k.blendFlag;
    EXPECT_EQ(CanLeaveAction(c, ctx, ch, 0.2f, s, k.minLoops), k.expect)
        << k.frame << " " << k.loops << " " << k.minLoops << " " << k.blendElapsed;
  }
}

}  // namespace

namespace {

class ActionTimeTest : public ActionTablesTest {
 protected:
  // Puts an action on the channel as if it had been running up to this frame, without calling
  // StartAction. The channel, slot 0 and nextAction start fresh; the follow-up override, the
  // action speed and the table edits stay as the test set them. The motion index is used directly,
  // so it must be below 8.
  void Run(u16 action, f32 frame) {
    ch = MotionChannel{};
    c.m_action.actionSlots[0] = ActionSlot{};
    c.m_action.nextAction = nullptr;
    c.m_action.actionSlots[0].record = &own[action];
    ch.motion = &motions[own[action].motionIndex].motion;
    ch.endFrame = motions[own[action].motionIndex].length;
    ch.frame = frame;
  }
  static constexpr f32 kStep = 1.0f / 60.0f;
};

TEST_F(ActionTimeTest, LoopingMotionWrapsToZero) {
  Run(0, 0.99f);  // length 1.0
  // The id passed is that of the running action, so its motion loops and the result is 0, as no
  // follow-up starts.
  EXPECT_EQ(ContinueOrFollowAction(c, ctx, ch, &own[0], nullptr, 0, kStep, true, -1.0f), 0u);
  EXPECT_EQ(ch.frame, 0.0f);  // the overshoot is dropped
  EXPECT_EQ(ch.completionCount, 1);
  EXPECT_EQ(ch.motion, &motions[0].motion);
}

TEST_F(ActionTimeTest, StoppedCharacterKeepsItsFrame) {
  Run(1, 0.5f);
  c.m_action.actionSpeed = 0.0f;
  for (int i = 0; i < 3; ++i) FollowDefaultAction(c, ctx, ch, &own[1], nullptr, kStep);
  EXPECT_FLOAT_EQ(ch.frame, 0.5f);
  // After three calls the timer holds one step (0.0167 s) and not three (0.05 s), so it does not
  // add up.
  EXPECT_FLOAT_EQ(c.m_action.actionFreezeTimer, 0.016666668f);
}

TEST_F(ActionTimeTest, FollowUpStartsAtTheEndOfTheMotion) {
  own[1].nextActionId = 2;  // motion 1 is 2.0 s long
  Run(1, 0.0f);
  ctx.stepSeconds = kStep;
  int steps = 0;
  u32 started = 0;
  // Step until the follow-up starts; the hang guard is the step count.
  while (steps < 1000 && !started) {
    // The function returns nothing, so the start is seen by nextAction turning to the follow-up
    // record.
    FollowDefaultAction(c, ctx, ch, &own[1], nullptr, kStep);
    started = c.m_action.nextAction == &own[2] ? 1 : 0;
    ++steps;
  }
  ASSERT_EQ(started, 1u);
  // 2.0 s at 60 steps a second are 120 steps; the tolerance takes 118 to 122.
  EXPECT_NEAR(static_cast<f32>(steps) * kStep, 2.0f, 2.5f * kStep);
  EXPECT_EQ(ch.motionIn, &motions[2].motion);  // blending in with the record's 0.25 s
  EXPECT_EQ(c.m_action.actionSlots[0].restartFlag, 0);
  EXPECT_FLOAT_EQ(c.m_action.actionSlots[0].blendTime, 0.25f);
}

TEST_F(ActionTimeTest, BlendOutLeadStartsEarlyAndRunsTheRestart) {
  own[1].nextActionId = 2;
  own[1].blendOutTime = 0.2f;
  Run(1, 1.7f);
  ActionSlot& slot = c.m_action.actionSlots[0];
  FollowDefaultAction(c, ctx, ch, &own[1], nullptr, kStep);
  EXPECT_EQ(c.m_action.nextAction, nullptr);  // 0.28 s left: too early
  // The motion ends at 2.0 s and the lead is 0.2 s, so the follow-up is due at 1.8 s. One step on
  // from 1.79 is 1.8067, just past it.
  ch.frame = 1.79f;
  FollowDefaultAction(c, ctx, ch, &own[1], nullptr, kStep);
  EXPECT_EQ(c.m_action.nextAction, &own[2]);
  EXPECT_EQ(slot.restartFlag, 1);
  EXPECT_EQ(slot.nextRecord, &own[2]);
  // The blend takes the length of the lead, not the 0.25 s of the started record, so it ends
  // together with the old motion.
  EXPECT_FLOAT_EQ(slot.blendTime, 0.2f);
  // The blend runs, then the restart is over.
  int steps = 0;
  while (slot.restartFlag != 0 && steps < 100) {
    FollowDefaultAction(c, ctx, ch, &own[1], nullptr, kStep);
    ++steps;
  }
  EXPECT_EQ(slot.restartFlag, 0);
  // 0.2 s are 12 steps of 1/60 s; the bounds leave room for whether the first and last step count.
  EXPECT_GE(steps, 10);
  EXPECT_LE(steps, 13);
}

TEST_F(ActionTimeTest, OverrideReplacesEveryFollowUp) {
  own[1].nextActionId = 2;
  // Run does not touch the override, so it may be set before. The record names 2 as its next
  // action and the override's 3 wins.
  c.m_action.nextActionOverride = 3;
  Run(1, 1.99f);
  FollowDefaultAction(c, ctx, ch, &own[1], nullptr, kStep);
  EXPECT_EQ(c.m_action.nextAction, &own[3]);

  // An override with no record resets to idle and latches.
  c.m_action.nextActionOverride = 77;
  Run(1, 1.99f);
  FollowDefaultAction(c, ctx, ch, &own[1], nullptr, kStep);
  EXPECT_EQ(c.m_action.nextActionOverride, kNextActionLatched);
  EXPECT_EQ(c.m_action.actionSlots[0].record, &own[0]);
}

TEST_F(ActionTimeTest, TransitionInstallsItsActionAndClearsThePending) {
  ActionTransition tr{};
  tr.targetId = 3;
  tr.blendTime = 0.1f;
  tr.flags = kTransitionBlendFlag;
  Run(1, 0.4f);
  ActionSlot& slot = c.m_action.actionSlots[0];
  slot.pendingTransition = &tr;
  StartTransitionAction(c, ctx, ch, 3, &tr, kStep);
  // Unlike StartAction, a transition writes its record into the slot at once. Code that holds the
  // old record across this call works with an action that no longer runs.
  EXPECT_EQ(slot.record, &own[3]);
  EXPECT_EQ(slot.pendingTransition, nullptr);
  EXPECT_EQ(c.m_action.nextTransition, &tr);
  // The transition's own 0.1 s replaces the 0.25 s of the record, and the blend flag likewise
  // comes from the transition, as record 3 does not set it.
  EXPECT_FLOAT_EQ(slot.blendTime, 0.1f);
  EXPECT_EQ(slot.blendFlag, 1);
  EXPECT_EQ(ch.motionIn, &motions[3].motion);
  EXPECT_EQ(ch.motion, nullptr);
  EXPECT_FLOAT_EQ(ch.endFrame, motions[3].length);
  EXPECT_FLOAT_EQ(ch.frameAtBlend, 0.4f);

  // An unknown id changes nothing.
  tr.targetId = 50;
  StartTransitionAction(c, ctx, ch, 50, &tr, kStep);
  EXPECT_EQ(slot.record, &own[3]);
}

}  // namespace

namespace {

class TransitionTestTest : public ::testing::Test {
 protected:
  // The base transition asks for nothing and its window of 0 to 10 s holds the query time of 1 s,
  // so it passes. The 255 and 65535 values are needed: zeros left from the initialisation would be
  // real requirements, such as a required id of 0.
  void SetUp() override {
    tr.targetId = 5;
    tr.windowStart = 0.0f;
    tr.windowEnd = 10.0f;
    tr.requiredId = 255;
    tr.levelIndex = 255;
    tr.levelMinimum = 255;
    tr.requiredRequest = 65535;
    tr.actionWordA = 65535;
    tr.actionWordB = 65535;
    tr.minimumRank = 65535;
    q.inputs = inputs;
    q.time = 1.0f;
  }
  CCharacter c;
  ActionTransition tr{};
  u32 inputs[kTransitionInputWords] = {};
  STransitionQuery q;
};

TEST_F(TransitionTestTest, ConditionTable) {
  struct Case {
    const char* name;
    // A plain function pointer, so the row's lambda cannot capture: it can change only what is
    // passed in. The parameters hide the fixture's q and c.
    void (*setUp)(ActionTransition&, STransitionQuery&, CCharacter&, u32*);
    u32 expect;
  };
  const Case cases[] = {
      {"nothing required", [](ActionTransition&, STransitionQuery&, CCharacter&, u32*) {}, 1},
      {"all buttons missing one",
       [](ActionTransition& t, STransitionQuery&, CCharacter&, u32* in) {
         t.buttonMask = 0x30;
         t.inputIndex = 3;
         in[3] = 0x10;
       },
       0},
      {"any button",
       [](ActionTransition& t, STransitionQuery&, CCharacter&, u32* in) {
         t.buttonMask = 0x30;
         t.inputIndex = 3;
         t.flags = kTransitionAnyButton;
         in[3] = 0x10;
       },
       1},
      {"word 0 borrows bits 4-11 of word 1",
       [](ActionTransition& t, STransitionQuery&, CCharacter&, u32* in) {
         // 0x21 is bit 0 and bit 5. Word 0 holds just bit 0; bit 5 comes from word 1, where it
         // lies within the borrowed bits 4-11.
         t.buttonMask = 0x21;
         in[0] = 0x1;
         in[1] = 0x20;
       },
       1},
      {"state bits", [](ActionTransition& t, STransitionQuery& q, CCharacter&, u32*) {
         t.requiredState = 0x50;
         q.stateBits = 0x10;
       },
       0},
      {"request id", [](ActionTransition& t, STransitionQuery&, CCharacter& c, u32*) {
         t.requiredRequest = 7;
         c.m_action.RequestAction(nullptr, 7, 3);
       },
       1},
      {"request option word", [](ActionTransition& t, STransitionQuery&, CCharacter& c, u32*) {
         t.requiredRequest = 7;
         // The request is the same as in the row above and its id still matches; the option flag
         // alone turns the pass into a refusal.
         t.flags = kTransitionRequestOption;
         c.m_action.RequestAction(nullptr, 7, 3);
       },
       0},
      {"rank below minimum", [](ActionTransition& t, STransitionQuery& q, CCharacter&, u32*) {
         t.minimumRank = 4;
         q.rank = 3;
       },
       0},
      {"early press of a player",
       [](ActionTransition& t, STransitionQuery& q, CCharacter&, u32* in) {
         t.buttonMask = 0x1;
         t.inputIndex = 3;
         in[3] = 1;
         t.windowStart = 1.5f;
         q.player = true;
       },
       0},
      {"early press on a not-held word",
       [](ActionTransition& t, STransitionQuery& q, CCharacter&, u32* in) {
         t.buttonMask = 0x1;
         t.inputIndex = 5;
         in[5] = 1;
         // A pass before the window opens is not yet a start: UpdateTransitions keeps such a match
         // pending. Compared with the row above only the input word differs, 5 instead of 3.
         t.windowStart = 1.5f;
         q.player = true;
       },
       1},
      {"after the window", [](ActionTransition& t, STransitionQuery&, CCharacter&, u32*) { t.windowEnd = 0.5f; }, 0},
      {"before the window with flag 7",
       [](ActionTransition& t, STransitionQuery&, CCharacter&, u32*) {
         t.windowStart = 1.2f;
         t.flags = kTransitionNotBeforeWindow;
       },
       0},
      {"roll 74 under flag 16", [](ActionTransition& t, STransitionQuery& q, CCharacter&, u32*) {
         t.flags = 1u << 16;
         q.roll = 74;
       },
       0},
      {"roll 75 under flags 16-18", [](ActionTransition& t, STransitionQuery& q, CCharacter&, u32*) {
         t.flags = 7u << 16;
         q.roll = 75;
       },
       1},
      {"extra word under flag 20", [](ActionTransition& t, STransitionQuery& q, CCharacter&, u32*) {
         t.flags = 1u << 20;
         q.roll = 99;
         q.extraWord = 1;
       },
       0},
      {"charge level 2 missing",
       [](ActionTransition& t, STransitionQuery& q, CCharacter& c, u32* in) {
         // The mask bit and the button are both there, yet the transition fails: the charge of the
         // slot with button 0x4 is compared as well, and 0.5 is short of the level of 1.0. A
         // matching condition mask is not enough for a charge transition.
         t.requiredState = 2;
         q.stateBits = 2;
         t.buttonMask = 0x4;
         t.inputIndex = 4;
         in[4] = 0x4;
         c.m_action.chargeButtons[0] = 0x4;
         c.m_action.chargeLevels[1] = 1.0f;
         c.m_action.chargeAmount[0] = 0.5f;
       },
       0},
      {"flag 30 without state B bit 31",
       [](ActionTransition& t, STransitionQuery&, CCharacter&, u32*) { t.flags = kTransitionNeedsStateB31; }, 0},
      {"flag 5 with the parameter flag", [](ActionTransition& t, STransitionQuery& q, CCharacter&, u32*) {
         t.flags = kTransitionNeedsParamFlag;
         q.paramFlag = true;
       },
       1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // TestTransition may write to the character when it claims a target, and rows change its
    // charge and requests, so each row gets a new one.
    CCharacter fresh;
    ActionTransition t = tr;
    STransitionQuery query = q;
    u32 in[kTransitionInputWords] = {};
    // The copied query still points at the fixture's input words; without this line the row's own
    // buttons would not be seen.
    query.inputs = in;
    k.setUp(t, query, fresh, in);
    EXPECT_EQ(TestTransition(fresh, t, query), k.expect);
  }
}

TEST_F(TransitionTestTest, TargetBehindIsClaimed) {
  CCharacter target;
  target.m_position = {0.0f, 0.0f, 10.0f, 1.0f};
  target.m_facing = {0.0f, 0.0f, 1.0f, 0.0f};  // facing away: the character stands behind
  c.m_action.actionTarget = &target;
  tr.flags = kTransitionTargetFront;
  EXPECT_EQ(TestTransition(c, tr, q), 0u);
  tr.flags = kTransitionTargetBehind;
  EXPECT_EQ(TestTransition(c, tr, q), 1u);
  // Bit 59 is the claim on the claimer's side; the target's side is bit 61, tested next.
  // TestTransition is therefore not a pure question: a pass changes the character.
  EXPECT_TRUE(c.m_stateA & (u64{1} << 59));
  // A claimed target is not claimed twice.
  target.m_stateA |= u64{1} << 61;
  EXPECT_EQ(TestTransition(c, tr, q), 0u);
  c.m_action.actionTarget = nullptr;
  // The target's mark is cleared too, so the missing target is what refuses the last call.
  target.m_stateA = 0;
  EXPECT_EQ(TestTransition(c, tr, q), 0u);
}

TEST_F(TransitionTestTest, InABattleATargetTransitionFiresOnlyBetweenLinkedCells) {
  CCharacter target;
  target.m_position = {12000.0f, 0.0f, 10.0f, 1.0f};  // route cell (2, 0)
  target.m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
  c.m_position = {12000.0f, 0.0f, 0.0f, 1.0f};
  c.m_action.actionTarget = &target;
  tr.flags = kTransitionTargetBehind;
  CBattleMain main;
  // This global and the stage service point at locals of this test, so both must be null again
  // before it ends. The checks are EXPECTs, which do not leave the test on a failure, so the
  // resets are still reached.
  g_pBattleMain = &main;
  // Static, because the lambda below captures nothing and can still write to a static array.
  static i32 asked[4];
  ::test::BattleWorldStageFake stage;
  stage.cellsLinked = [](i32 ax, i32 az, i32 bx, i32 bz) {
    asked[0] = ax, asked[1] = az, asked[2] = bx, asked[3] = bz;
    return ax == bx && az == bz;
  };
  g_BattleWorldServices.stage = &stage;
  EXPECT_EQ(TestTransition(c, tr, q), 1u);
  EXPECT_EQ(asked[0], 2);
  EXPECT_EQ(asked[2], 2);
  // The first pass left the claim bit set. It is cleared so that the check below shows that a
  // refused transition claims nothing.
  c.m_stateA = 0;
  c.m_position.x = 9000.0f;  // cell 1: not linked to the target's
  EXPECT_EQ(TestTransition(c, tr, q), 0u);
  EXPECT_EQ(c.m_stateA & (u64{1} << 59), 0u);
  g_BattleWorldServices.stage = nullptr;  // a battle without the route test refuses
  c.m_position.x = 12000.0f;
  EXPECT_EQ(TestTransition(c, tr, q), 0u);
  g_pBattleMain = nullptr;
  EXPECT_EQ(TestTransition(c, tr, q), 1u);  // outside a battle there is no route test
}

// A transition of one condition fires from the mask and input words of
// the character exactly when the character meets it.
TEST_F(TransitionTestTest, OneConditionTransitionsFireExactlyWhenTheCharacterMeetsThem) {
  struct Case {
    const char* name;
    u32 buttonMask;
    u32 inputIndex;
    u32 requiredState;
    void (*meet)(CCharacter&);
    void (*miss)(CCharacter&);  // the nearest input that does not
  };
  // Pressing on the second pad is enough for word 0, holding there is not. 0x20 is bit 5, among
  // the bits that word 0 takes from word 1, so that miss also depends on heldB staying out of word
  // 1.
  const Case cases[] = {
      {"button held", 0x20u, 1, 0, [](CCharacter& x) { x.m_input.heldA = 0x20u; },
       [](CCharacter& x) { x.m_input.heldA = 0x10u; }},
      {"button pressed", 0x20u, 0, 0, [](CCharacter& x) { x.m_input.pressedB = 0x20u; },
       [](CCharacter& x) { x.m_input.heldB = 0x20u; }},
      {"button released", 0x40u, 12, 0,
       [](CCharacter& x) {
         x.m_input.releasedA = 0x40u;
         x.m_input.notHeldA = x.m_input.notHeldB = ~0u;
       },
       [](CCharacter& x) {
         // The first pad released the button, but the second still holds it, so it does not count
         // as released. Both pads have to report the button as not held.
         x.m_input.releasedA = 0x40u;
         x.m_input.notHeldA = ~0u;
         x.m_input.notHeldB = ~0x40u;  // held on the second pad
       }},
      {"button not held", 0x80u, 2, 0, [](CCharacter& x) { x.m_input.notHeldA = x.m_input.notHeldB = 0x80u; },
       [](CCharacter& x) {
         x.m_input.notHeldA = 0x80u;
         x.m_input.notHeldB = 0u;
       }},
      {"gauge 2 at least 80", 0, 0, 1u << 25, [](CCharacter& x) { x.m_stats.gauge2.value = 80.0f; },
       [](CCharacter& x) { x.m_stats.gauge2.value = 79.99f; }},
      {"special gauge not full", 0, 0, 1u << 23, [](CCharacter& x) { x.m_stats.gauge1.value = 999.9f; },
       [](CCharacter& x) { x.m_stats.gauge1.value = 1000.0f; }},
      {"landed", 0, 0, 1u << 4, [](CCharacter& x) { x.m_choiceLanded = 1; },
       [](CCharacter& x) { x.m_choiceLanded = 0; }},
      {"falling", 0, 0, 1u << 19, [](CCharacter& x) { x.m_choiceFallStart = 1; },
       [](CCharacter& x) { x.m_choiceFallStart = 0; }},
      {"near the ground", 0, 0, 1u << 14, [](CCharacter& x) { x.m_position.y = 149.0f; },
       [](CCharacter& x) { x.m_position.y = 150.0f; }},
      {"airborne", 0, 0, 1u << 22, [](CCharacter& x) { x.m_stateC |= 1u; }, [](CCharacter&) {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ActionTransition t = tr;
    t.buttonMask = k.buttonMask;
    t.inputIndex = k.inputIndex;
    t.requiredState = k.requiredState;
    for (const bool met : {true, false}) {
      CCharacter x;
      (met ? k.meet : k.miss)(x);
      u32 words[kTransitionInputWords];
      BuildTransitionInputs(x, words);
      STransitionQuery query = q;
      query.inputs = words;
      // Building the mask uses up one-shot state bits, so it is called once for each character; a
      // second call could give a different mask.
      query.stateBits = BuildConditionMask(x);
      EXPECT_EQ(TestTransition(x, t, query), met ? 1u : 0u) << (met ? "met" : "missed");
    }
  }
}

TEST(ConditionMask, OneShotBitsAreTakenAndARiderlessMountKeepsOnlyItsOwnBits) {
  CCharacter c;
  c.m_stateB |= (u64{1} << 12) | (u64{1} << 0);
  u32 m = BuildConditionMask(c);
  EXPECT_EQ(m & ((1u << 9) | (1u << 10)), (1u << 9) | (1u << 10));
  // Bits 12 and 0 of state B turn into mask bits 9 and 10 and are cleared in the same call, so the
  // second mask no longer has them.
  EXPECT_EQ(c.m_stateB & ((u64{1} << 12) | (u64{1} << 0)), 0u);
  m = BuildConditionMask(c);
  EXPECT_EQ(m & ((1u << 9) | (1u << 10)), 0u);
  EXPECT_NE(m & (1u << 3), 0u);  // not a player
  // Bits 20 and 26 have no named condition, and the mask leaves them at 0.
  EXPECT_EQ(m & ((1u << 20) | (1u << 26)), 0u);

  c.m_kindFlags |= 1u << 17;  // a mount without a rider
  m = BuildConditionMask(c);
  // The complement of 0xE0000000 covers bits 0 to 28, so nothing but the three bits of
  // kChoiceMaskMountKeeps may remain.
  EXPECT_EQ(m & ~0xE0000000u, 0u);
  EXPECT_NE(m & (1u << 29), 0u);
  CCharacter rider;
  rider.m_stateA |= u64{1} << 13;
  c.m_shot.rider = &rider;
  m = BuildConditionMask(c);
  EXPECT_EQ(m & (1u << 29), 0u);
  EXPECT_NE(m & (1u << 6), 0u);

  // Bound: the input words are all 0.
  CCharacter bound;
  bound.m_input.heldA = 0xFFu;
  bound.m_stats.flags |= kCharaStatsBound;
  // The array is not initialised, so the function has to write each of the 15 words even when it
  // has nothing to report.
  u32 words[kTransitionInputWords];
  BuildTransitionInputs(bound, words);
  for (u32 w : words) EXPECT_EQ(w, 0u);
}

TEST_F(TransitionTestTest, FirstPassingTransitionOfTheList) {
  ActionRecord rec{};
  ActionTransition second = tr;
  second.targetId = 6;
  tr.windowEnd = 0.5f;  // fails at time 1
  tr.next = &second;
  rec.transitions = &tr;
  EXPECT_EQ(FindTransition(c, rec, q), &second);
  second.windowEnd = 0.5f;
  EXPECT_EQ(FindTransition(c, rec, q), nullptr);
}

TEST(ActionAngleTest, AngleTowardAndDifference) {
  const orgl::S_FLOAT_VECTOR4 ahead{0.0f, 0.0f, 1.0f, 0.0f};
  const orgl::S_FLOAT_VECTOR4 right{1.0f, 0.0f, 0.0f, 0.0f};  // z exactly 0: angle 0
  const orgl::S_FLOAT_VECTOR4 left45{-1.0f, 0.0f, 1.0f, 0.0f};
  EXPECT_FLOAT_EQ(AngleToward(ahead, right), 0.0f);
  EXPECT_NEAR(AngleToward(ahead, left45), -0.78539816f, 1e-6f);
  // 3 - (-3) is 6, beyond pi, so one full turn comes off: 6 - 6.2832 = -0.2832. The opposite order
  // gives +0.2832.
  EXPECT_NEAR(AngleDifference(3.0f, -3.0f), 6.0f - 2.0f * 3.14159265f, 1e-5f);
  EXPECT_NEAR(AngleDifference(-3.0f, 3.0f), -6.0f + 2.0f * 3.14159265f, 1e-5f);
}

}  // namespace

namespace {

TEST_F(ActionTimeTest, WindowedTransitionWaitsAndStartsWhenItOpens) {
  ActionTransition tr{};
  tr.targetId = 2;
  tr.windowStart = 0.2f;
  tr.windowEnd = 0.5f;
  tr.blendTime = 0.1f;
  tr.requiredId = tr.levelIndex = tr.levelMinimum = 255;
  tr.requiredRequest = tr.actionWordA = tr.actionWordB = tr.minimumRank = 65535;
  // This condition makes the transition match in the first call and fail in the later ones, which
  // separates a remembered match from a new one.
  tr.requiredState = 1u << 5;  // the "button not held" mask bit
  own[1].transitions = &tr;
  Run(1, 0.1f);
  u32 inputs[kTransitionInputWords] = {};
  STransitionQuery q;
  q.inputs = inputs;
  q.stateBits = 1u << 5;
  ActionSlot& slot = c.m_action.actionSlots[0];
  // Matched before its window: kept pending, the motion runs on.
  UpdateTransitions(c, ctx, ch, 0, ch, q, kStep);
  EXPECT_EQ(slot.pendingTransition, &tr);
  EXPECT_EQ(slot.record, &own[1]);
  // No longer matching: started once the channel reaches the window.
  q.stateBits = 0;
  int steps = 0;
  while (slot.record == &own[1] && steps < 100) {
    UpdateTransitions(c, ctx, ch, 0, ch, q, kStep);
    ++steps;
  }
  EXPECT_EQ(slot.record, &own[2]);
  EXPECT_EQ(slot.pendingTransition, nullptr);
  // The start may come up to one step before the window opens at 0.2 s, hence the added step. From
  // 0.1 s that is about six steps of 1/60 s, the first of them taken by the call that made the
  // match pending.
  EXPECT_GE(ch.frameAtBlend + kStep + 1.1920929e-5f, 0.2f);
  EXPECT_LE(steps, 6);
}

}  // namespace
