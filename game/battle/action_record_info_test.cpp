// The action record as the layout loader leaves it, the fields read of it
// once when its table is bound, and the attack snapshot the behaviour frame
// takes of the running record.
#include "game/battle/battle_services_test_support.h"
#include "game/battle/action_record_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "game/battle/battle_param_tables.h"
#include "game/battle/character_behaviour.h"
#include "game/battle/character_frame_test_support.h"
#include "game/data/resources/battle_layout.h"

namespace action_record_info_test {
namespace {

// An officer record in the layout file's units: frames, with the loader's
// conversion to seconds, and its four pointers.
struct SLayoutRecord {
  // r refers to the officer beside it in the same object. A copied SLayoutRecord would keep the
  // source's reference and write into the source, so the helpers hand back *this by reference.
  S_LAYOUT_OFFICER officer{};
  S_OFFICER_RECORD& r = officer.record;

  // Writes by byte offset from the start of the record, not by field name, so the tests pin where
  // each field lies. The copy goes through memcpy because the offset need not suit the value's
  // alignment. Calls can be chained.
  SLayoutRecord& Put16(size_t at, u16 v) {
    std::memcpy(reinterpret_cast<u8*>(&r) + at, &v, sizeof v);
    return *this;
  }
  SLayoutRecord& PutF(size_t at, f32 v) {
    std::memcpy(reinterpret_cast<u8*>(&r) + at, &v, sizeof v);
    return *this;
  }
  // Converts the record in place and then views the same bytes as an ActionRecord. Put the values
  // in before this call: a time written afterwards stays in frames.
  const ActionRecord& Loaded() {
    ConvertOfficerRecord(&r);
    return *reinterpret_cast<const ActionRecord*>(&officer);
  }
};

TEST(ActionRecordViewTest, EveryPlacedFieldReadsFromTheLoadedRecord) {
  std::vector<u8> slots(size_t{kActionSoundBufferSlots} * kActionSoundSlotBytes, 0);
  SLayoutRecord l;
  // Bytes 16 and 20 hold the window's start and length in frames: 12 + 18 = 30 frames, so the end
  // is read as 0.5 s. Byte 24 is the retry of 30 frames, also 0.5 s.
  l.Put16(8, 25).Put16(10, 11).PutF(16, 12.0f).PutF(20, 18.0f).PutF(24, 30.0f).Put16(60, 7).Put16(260, 902);
  // The four places lie 4 bytes apart from byte 72, so the joints 10 to 13 go to bytes 72, 76, 80
  // and 84.
  for (u16 k = 0; k < 4; ++k) l.Put16(72 + 4 * k, static_cast<u16>(10 + k));
  // Each u64 is read back as two 32-bit words, the low half first: flags gives 3 and 0x80000001,
  // flags2 gives 0x11 and 1.
  const u64 flags = 0x8000000100000003ull, flags2 = 0x0000000100000011ull;
  std::memcpy(l.r.head, &flags, sizeof flags);
  std::memcpy(reinterpret_cast<u8*>(&l.r) + 64, &flags2, sizeof flags2);
  l.r.actionCount = 3;
  l.r.effectParamCount = 2;
  l.r.firstEffectParam = 5;
  // The events begin at slot 4 of the buffer. With an actionCount of 3 the decoded range must
  // cover three slots from there, not from the buffer's start.
  l.officer.firstAction = reinterpret_cast<S_ACTION_SLOT*>(slots.data() + 4 * kActionSoundSlotBytes);
  const ActionRecord& r = l.Loaded();

  EXPECT_EQ(r.id, 902);
  EXPECT_EQ(r.hitValue, 25);
  EXPECT_EQ(r.reactionType, 11);
  EXPECT_FLOAT_EQ(r.windowStart, 12.0f / 60.0f);
  EXPECT_FLOAT_EQ(r.windowEnd, 30.0f / 60.0f) << "start + length";
  EXPECT_FLOAT_EQ(r.retryTime, 0.5f);
  EXPECT_EQ(r.attackClass, 7);
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(r.places[k].joint, 10 + k);
  // Flag words 0 and 1 are the first u64, 2 and 3 the second.
  const u32 words[4] = {3u, 0x80000001u, 0x11u, 1u};
  for (u32 n = 0; n < 4; ++n) EXPECT_EQ(r.FlagWord(n), words[n]) << n;
  EXPECT_TRUE(r.FlagWordBit(3, kActionWord3Special)) << "flags2 bit 32: the special action";
  const SAttackWindowHeader& w = AttackWindowOf(r);
  EXPECT_EQ(w.flags, flags);
  EXPECT_EQ(w.value, 25);
  EXPECT_FLOAT_EQ(w.activeFrom, r.windowStart);
  EXPECT_FLOAT_EQ(w.activeUntil, r.windowEnd);

  // The effect table has 8 entries. The range starting at 5 with 2 effects ends at 7 and so fits.
  const SActionRecordInfo info = DecodeActionRecordInfo(r, slots, 8);
  EXPECT_EQ(info.soundEvents, slots.data() + 4 * kActionSoundSlotBytes);
  EXPECT_EQ(info.soundEventBytes, 3 * kActionSoundSlotBytes);
  EXPECT_EQ(info.firstEffect, 5u);
  EXPECT_EQ(info.effectCount, 2u);
  EXPECT_EQ(info.attack.flags, flags);
  EXPECT_EQ(info.attack.value, 25);
  EXPECT_EQ(info.attack.reactionType, 11);
  EXPECT_FLOAT_EQ(info.attack.rehitTime, 0.5f);
  // The fields no record places keep their stated defaults.
  EXPECT_EQ(info.attack.groundReactionId, 65535);
  EXPECT_EQ(info.attack.airReactionId, 65535);
  EXPECT_EQ(info.attack.guardDamage, 0);
  EXPECT_EQ(info.attack.category, 0);
  EXPECT_FLOAT_EQ(info.attack.reactionSpeed, 1.0f);
  EXPECT_FLOAT_EQ(info.attack.groundKnockback[0], 0.0f);
}

TEST(ActionRecordViewTest, ARetryOf999FramesNeverRetries) {
  SLayoutRecord l;
  // Converted like any other time, 999 frames would be 16.65 s. The decoder must give -1 instead,
  // the value for no retry.
  l.PutF(24, 999.0f);
  EXPECT_FLOAT_EQ(DecodeActionHitTiming(l.Loaded()).rehitTime, -1.0f);
}

// Out-of-range record bytes read as nothing: sound slots beyond or outside
// the buffer, an effect range past the table, a retry that is not finite.
TEST(ActionRecordViewTest, FieldsOutsideTheirTablesReadAsNone) {
  std::vector<u8> slots(size_t{kActionSoundBufferSlots} * kActionSoundSlotBytes, 0);
  std::vector<u8> elsewhere(64, 0);
  struct Case {
    const char* what;
    u16 count;
    const u8* first;
    u16 effects;
    u32 firstEffect;
    bool sounds, effectRange;
  };
  // The effect range is tested against a table of 8. First 7 with count 1 ends exactly at 8 and is
  // kept; first 7 with count 2 ends at 9 and is refused. In the second case the sounds fail while
  // the effects still pass, so the two checks must be independent.
  const Case cases[] = {
      {"in the buffer", 2, slots.data(), 1, 7, true, true},
      {"more slots than the buffer", static_cast<u16>(kActionSoundBufferSlots + 1), slots.data(), 1, 7, false, true},
      {"running past the buffer's end", 2, slots.data() + slots.size() - kActionSoundSlotBytes, 0, 0, false, false},
      {"off a slot boundary", 1, slots.data() + 5, 0, 0, false, false},
      {"outside the buffer", 1, elsewhere.data(), 0, 0, false, false},
      {"an effect range past the table", 0, nullptr, 2, 7, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActionRecord r{};
    r.soundEventCount = c.count;
    r.soundEvents = c.first;
    r.effectCount = c.effects;
    r.firstEffect = c.firstEffect;
    const SActionRecordInfo info = DecodeActionRecordInfo(r, slots, 8);
    // A refused sound range shows as zero bytes and a refused effect range as a zero count, so
    // these sizes tell whether there is anything to read.
    EXPECT_EQ(info.soundEventBytes != 0, c.sounds);
    EXPECT_EQ(info.effectCount != 0, c.effectRange);
  }
  ActionRecord r{};
  r.retryTime = std::numeric_limits<f32>::quiet_NaN();
  EXPECT_FLOAT_EQ(DecodeActionHitTiming(r).rehitTime, -1.0f);
  // The start of 0 lies before the tested time of 0.5, so nothing but the infinite end can keep
  // the window shut.
  r.windowStart = 0.0f;
  r.windowEnd = std::numeric_limits<f32>::infinity();
  EXPECT_FALSE(IsAttackWindowActive(AttackWindowOf(r), 0.5f)) << "a window without a finite end never opens";
}

// A bound table is decoded once and found again by record; bound anew with
// changed bytes it is decoded anew.
TEST(ActionRecordViewTest, BoundTablesAreFoundByRecord) {
  ActionRecord records[3] = {};
  records[1].hitValue = 4;
  const SActionRecordInfo* infos = BindActionRecordInfos({records, 3, {}, 0});
  ASSERT_NE(infos, nullptr);
  EXPECT_EQ(FindActionRecordInfo(&records[1]), &infos[1]);
  EXPECT_EQ(FindActionRecordInfo(&records[1])->attack.value, 4);
  // Binding unchanged bytes must return the same array, because pointers into it, such as a
  // volume's hitTiming, are kept between frames.
  EXPECT_EQ(BindActionRecordInfos({records, 3, {}, 0}), infos) << "the same bytes keep their decoding";
  records[1].hitValue = 9;
  // The new result is compared through again, not infos: the test does not rely on the array
  // keeping its address when the bytes change.
  const SActionRecordInfo* again = BindActionRecordInfos({records, 3, {}, 0});
  EXPECT_EQ(FindActionRecordInfo(&records[1]), &again[1]);
  EXPECT_EQ(again[1].attack.value, 9);
  // A record outside the bound table has no decoding, even though its contents are valid. The
  // lookup goes by address, not by content.
  ActionRecord alone{};
  EXPECT_EQ(FindActionRecordInfo(&alone), nullptr);
  ReleaseActionRecordInfos();
  EXPECT_EQ(FindActionRecordInfo(&records[1]), nullptr);
}

// A shot record's head is its hit timing, decoded with the tables.
TEST(ActionRecordViewTest, AShotsHeadIsItsHitTiming) {
  ShotParam shot{};
  shot.SetFlags(0);
  // Written after SetFlags(0), so the 5 is what the decoder sees as the flags.
  shot.flagsA = 5;
  // The head shares its decoding with action records: ownerLifeGain comes out as value and timeC
  // as rehitTime.
  shot.ownerLifeGain = 12;
  shot.reactionType = 3;
  shot.activeFrom = 0.25f;
  shot.activeUntil = 0.75f;
  shot.timeC = -1.0f;
  const AttackData a = DecodeShotHitTiming(shot);
  EXPECT_EQ(a.flags, 5u);
  EXPECT_EQ(a.value, 12);
  EXPECT_EQ(a.reactionType, 3);
  EXPECT_FLOAT_EQ(a.rehitTime, -1.0f);
}

// ---- the attack snapshot

class AttackStateTest : public ::test::CharacterFrameFixture {
 protected:
  void SetUp() override {
    ::test::CharacterFrameFixture::SetUp();
    // The joints and the retry time are set before the table is bound, since binding decodes the
    // record as it stands at that moment.
    for (u16 k = 0; k < 4; ++k) m_action.places[k].joint = static_cast<u16>(20 + k);
    m_action.retryTime = -1.0f;
    (void)BindActionRecordInfos({&m_action, 1, {}, 0});
  }
};

TEST_F(AttackStateTest, TheRunningRecordIsTheWindowAndTheOwnVolumesHitTiming) {
  m_c->m_stateB |= kCharaStateBTargetRange;  // its action started
  UpdateAttackState(m_c);
  EXPECT_EQ(m_c->m_shot.attackWindow, &AttackWindowOf(m_action));
  EXPECT_EQ(m_c->m_frame.attack.action, &m_action);
  u32 own = 0;
  // The character's own volumes stand at the head of the list and have no shot. The walk stops at
  // the first element with a shot or after four, and the count below proves that all four were
  // there.
  for (const CProjectile* p = m_c->m_projectiles.first; p && !p->shot && own < 4; p = p->listNext, ++own)
    EXPECT_EQ(p->hitTiming, &FindActionRecordInfo(&m_action)->attack);
  EXPECT_EQ(own, 4u);
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(m_c->m_attackVolumes.joints[k], 20 + k);
}

TEST_F(AttackStateTest, ThePlacesFollowTheCountedBonesAndTheNextJoint) {
  struct Case {
    const char* what;
    bool counted;        // state D bit 59
    bool status22;       // with a counter of 1
    bool next;           // stats bit 60 with the model's flag bit 3
    u16 places[4];
  };
  const Case cases[] = {
      {"all four", false, false, false, {20, 21, 22, 23}},
      {"one counted", true, false, false, {20, 65535, 65535, 65535}},
      {"three counted under status 22", true, true, false, {20, 21, 22, 65535}},
      {"each on the next joint", false, false, true, {21, 22, 23, 24}},
  };
  // The start bit is set anew for each case because the places are taken from the record when an
  // action starts.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_c->m_stateB |= kCharaStateBTargetRange;
    m_c->m_stateD = c.counted ? kCharaStateDCountedWeaponBones : 0;
    m_c->m_status.flags = c.status22 ? u64{1} << 22 : 0;
    // The counter is 1 in each case, so the status bit alone raises the number of counted places
    // from one to three.
    m_c->m_status.level22 = 1;
    m_c->m_stats.flags = c.next ? kCharaStatsAltEffects : 0;
    // The next-joint shift needs the stats bit and the model flag together. With both set, joint
    // 20 becomes 21 and so on for all four places.
    m_c->m_bodyVisual.parameterFlags = c.next ? 0x8u : 0u;
    UpdateAttackState(m_c);
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(m_c->m_frame.attack.weaponBones[k], c.places[k]) << k;
  }
  // Without an action start the places stay.
  m_c->m_stateB &= ~kCharaStateBTargetRange;
  // The last case left joint 21 in place 0. The record now says 5, and the old 21 must survive
  // because no action started.
  m_action.places[0].joint = 5;
  UpdateAttackState(m_c);
  EXPECT_EQ(m_c->m_attackVolumes.joints[0], 21);
}

// The aimed character: the AI command's target's, else the engaged target.
CCharacter* g_commandTarget = nullptr;
TEST_F(AttackStateTest, TheAimedCharacterIsTheCommandsTargetElseTheEngagedOne) {
  CCharacter* engaged = Spawn(11, {100.0f, 0.0f, 0.0f, 1.0f}, &m_sets[1]);
  CCharacter* target = Spawn(12, {200.0f, 0.0f, 0.0f, 1.0f}, &m_sets[2]);
  ASSERT_TRUE(engaged && target);
  m_c->m_engagedTarget = engaged;
  UpdateAttackState(m_c);
  EXPECT_EQ(m_c->m_frame.attack.aimed, engaged);
  ::test::AiCommandFake ai;
  ai.InstallTargets();
  // The hook is a lambda without captures, so the target it returns has to come from a global.
  ai.targetCharacter = [](const CAiCommand*) { return g_commandTarget; };
  // The hook ignores its argument, so these bytes only give the character a non-null command
  // pointer.
  alignas(8) u8 command[8] = {};
  m_c->m_stats.aiCommand = reinterpret_cast<CAiCommand*>(command);
  g_commandTarget = target;
  UpdateAttackState(m_c);
  EXPECT_EQ(m_c->m_frame.attack.aimed, target);
  // The homing target is the address of the target's body centre, not a copy of its position, so
  // it follows the target as it moves.
  EXPECT_EQ(m_c->m_attackVolumes.homingTarget, &target->m_bodyCentre);
  g_commandTarget = nullptr;
  UpdateAttackState(m_c);
  EXPECT_EQ(m_c->m_frame.attack.aimed, engaged) << "a command without a target";
  // The command lives on this test's stack, so the character must let go of it before the test
  // returns.
  m_c->m_stats.aiCommand = nullptr;
  ::test::AiCommandFake::Remove();
}

// Only the two reserved elements left and no attack state: the record and
// the window are dropped, and the elements lose their hit timing.
TEST_F(AttackStateTest, TwoElementsWithoutAttackStateDropTheRecord) {
  // A first update sets the record and the window, so the nulls checked later come from the drop
  // and not from the initial state.
  UpdateAttackState(m_c);
  CProjectile* first = m_c->m_projectiles.first;
  ASSERT_NE(first, nullptr);
  CProjectile* second = first->listNext;
  CProjectile* rest = second->listNext;
  // Cuts the list after its second element, through both the link and the last pointer. Both are
  // restored at the end so that the remaining elements can be reached again.
  second->listNext = nullptr;
  CProjectile* last = m_c->m_projectiles.last;
  m_c->m_projectiles.last = second;
  // Attack state can come from either word, so both bits have to be off for the record to be
  // dropped.
  m_c->m_stateA &= ~kCharaStateAAttackState;
  m_c->m_stateC &= ~kCharaStateCAttackState;
  UpdateAttackState(m_c);
  EXPECT_EQ(m_c->m_frame.attack.action, nullptr);
  EXPECT_EQ(m_c->m_shot.attackWindow, nullptr);
  EXPECT_EQ(first->hitTiming, nullptr);
  EXPECT_EQ(second->hitTiming, nullptr);
  second->listNext = rest;
  m_c->m_projectiles.last = last;
}

}  // namespace
}  // namespace action_record_info_test
