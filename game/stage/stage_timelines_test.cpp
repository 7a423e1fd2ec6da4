/*
 * Runs the real timelines class on fixture files and checks the order and values of the calls that
 * reach the target, the stage, the rivers and the effect and sound fakes. Most tests build a file
 * with Make, start a timeline, step Update by hand and then compare the recorded strings. Step
 * sizes matter, since they decide which entries share a window. Damaged data, full slots and
 * numbers out of range are covered as well.
 */
#include "game/stage/stage_timelines.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/data/fake_file_source.h"
#include "game/stage/stage.h"
#include "game/stage/stage_damage_test_support.h"
#include "game/stage/stage_records.h"
#include "game/stage/stage_test_support.h"
#include "game/stage/stage_timeline_test_support.h"
#include "tools/fixtures/stage_file.h"

namespace {

namespace fx = talv::fixtures;
using Entry = fx::StageTimelineEntryFixture;

using ::test::Cue;

// Does nothing, as the river test reads the levels kept by the set rather than by the river.
struct Level final : IStageRiver {
  void SetLevel(f32) override {}
  void Update(f32) override {}
};

class StageTimelinesTest : public ::testing::Test, protected ::test::CStageTimelinesHarness {
 protected:
  // Runs before the harness's destructor, so the heap that holds the river set still exists.
  ~StageTimelinesTest() override {
    CStageRiverSet::Destroy(m_stage.m_riverSets[0]);
    m_stage.m_riverSets[0] = nullptr;  // the stage's shut-down would free it again
  }
  CStageEventTimelines* Make(const std::vector<std::vector<Entry>>& timelines) { return MakeTimelines(timelines); }
};

TEST_F(StageTimelinesTest, EntriesFireInsideTheirFrameAndTheEndFreesTheSlot) {
  // Timeline 1: at 1.0 drawn, at 1.5 shown, at 2.0 the end.
  Entry drawn = Cue(1.0f, 2, 0), shown = Cue(1.5f, 2, 3), end = Cue(2.0f, 0);
  ASSERT_NE(Make({{}, {drawn, shown, end}}), nullptr);
  m_timelines->StartTimeline(1, 0);
  m_timelines->Update(1.0f);  // [0, 1): nothing
  EXPECT_TRUE(m_target.calls.empty());
  m_timelines->Update(1.0f);  // [1, 2): time t fires, t + step does not
  EXPECT_EQ(m_target.calls, (std::vector<std::string>{"drawn 0 0", "shown 0 0"}));
  EXPECT_EQ(m_timelines->GetSlot(0).number, 1);
  m_timelines->Update(1.0f);  // [2, 3): the end
  EXPECT_EQ(m_timelines->GetSlot(0).number, 0xFFFF);
  // Number and time are both checked because different methods go by each of them to find a free
  // slot.
  EXPECT_EQ(m_timelines->GetSlot(0).time, -1.0f);
}

TEST_F(StageTimelinesTest, OnlyTheLastEntryFiredDecidesTheEnd) {
  // Both entries fall into [0, 1). The end comes first in the table, so the action after it has
  // the last word and the slot stays taken.
  ASSERT_NE(Make({{Cue(0.0f, 0), Cue(0.5f, 2, 2)}}), nullptr);
  m_timelines->StartTimeline(0, 0);
  m_timelines->Update(1.0f);
  EXPECT_EQ(m_timelines->GetSlot(0).number, 0);  // still running
  EXPECT_EQ(m_target.calls.size(), 1u);
}

TEST_F(StageTimelinesTest, ReverseFlagIsOneBeforeTheFirstUpdate) {
  Entry e = Cue(5.0f, 2, 0);
  // With flag 1 the two directions differ: 0 while the reverse flag is 1, and 1 once a forward
  // slot has been updated.
  e.flag = 1;
  ASSERT_NE(Make({{e}}), nullptr);
  EXPECT_EQ(m_timelines->GetReverseFlag(), 1u);
  m_timelines->FireStateEntries(0);  // v = NOT e
  m_timelines->StartTimeline(0, 0);
  // The entry's time is 5.0, so this short step fires nothing itself; it only makes the slot's
  // direction the current one.
  m_timelines->Update(0.1f);
  m_timelines->FireStateEntries(0);  // the slot's flag now: v = e
  EXPECT_EQ(m_target.calls, (std::vector<std::string>{"drawn 0 0", "drawn 0 1"}));
}

TEST_F(StageTimelinesTest, SoundsAndEffectsMapTheirIdsAndStopAtTheEnd) {
  ::test::FakeStageEffects effects;
  ::test::FakeStageSounds sounds;
  Entry a = Cue(0.0f, 1);
  // An id of 1000 or more loses 1000 and so gives record 500, while 20 below gives 520.
  a.effect = 1500;
  // Below 1000 the sound base is added: 300 becomes 544, just as 211 becomes 455, which makes the
  // base 244.
  a.sound = 300;
  a.values[0] = 7.0f;
  Entry b = Cue(0.0f, 1);
  b.effect = 20;
  b.sound = 211;  // 455 plays without a position
  ASSERT_NE(Make({{a, b, Cue(1.0f, 0)}}), nullptr);
  m_timelines->StartTimeline(0, 0);
  m_timelines->Update(0.5f);
  EXPECT_EQ(effects.Records(), (std::vector<u32>{500, 520}));
  ASSERT_EQ(sounds.played.size(), 2u);
  EXPECT_EQ(sounds.played[0].id, 544u);
  EXPECT_TRUE(sounds.played[0].positioned);
  EXPECT_EQ(sounds.played[0].position.x, 7.0f);
  EXPECT_EQ(sounds.played[1].id, 455u);
  EXPECT_FALSE(sounds.played[1].positioned);
  EXPECT_EQ(effects.played[0].transform.m[3][0], 7.0f);
  // The window [0.5, 1.5) holds the end entry at 1.0, which ends both effects and both sounds.
  m_timelines->Update(1.0f);
  EXPECT_TRUE(effects.played[0].notified);
  EXPECT_TRUE(effects.played[1].notified);
  // 100 and 101 are the handles the fake gave out, so the stops are matched to the sounds that
  // were started.
  EXPECT_EQ(sounds.stops, (std::vector<u32>{100, 101}));
}

TEST_F(StageTimelinesTest, RiverActionSetsRiversOneToFiveAtRate200) {
  // Seven rivers, so that 0 and 6 lie just outside the range 1 to 5 and must keep their base
  // level.
  std::vector<fx::StageRiverFixture> rivers(7);
  for (u32 i = 0; i < rivers.size(); ++i) {
    rivers[i].level = 10.0f * i;
    rivers[i].points = {0, 0, 0, 1};
  }
  stage_test::CVectorSTBSource source(fx::BuildStageRiverData(rivers));
  IStageRecordServices services;
  services.createRiver = [](const SStageRiverCreate&) -> IStageRiver* { return new Level; };
  CStageRiverSet* set = CStageRiverSet::Create(&m_heap, nullptr, &m_heap);
  ASSERT_NE(set, nullptr);
  // Handed to the stage before the read is asserted, so the fixture's destructor frees the set
  // even if that fails.
  m_stage.m_riverSets[0] = set;
  ASSERT_TRUE(set->Read(STBSectionRange{&source, 0, source.GetSize()}) && set->Build(services));
  Entry raise = Cue(0.0f, 2, 4);
  raise.value = 30;
  raise.flag = 1;  // e differs from f (0): raise
  ASSERT_NE(Make({{raise}}), nullptr);
  m_timelines->StartTimeline(0, 0);
  m_timelines->Update(1.0f);
  EXPECT_EQ(m_stage.m_riverRaised, 1u);
  EXPECT_EQ(m_stage.m_riverLevelOffset, 30.0f);
  EXPECT_EQ(m_target.calls, (std::vector<std::string>{"height 0 30"}));
  for (u32 i = 0; i < 7; ++i) {
    const SStageRiverLevel* l = set->GetLevel(i);
    ASSERT_NE(l, nullptr);
    if (i >= 1 && i <= 5) {
      EXPECT_EQ(l->target, 10.0f * i + 30.0f) << i;
      EXPECT_EQ(l->rate, 200.0f) << i;
    } else {
      EXPECT_EQ(l->target, l->base) << i;
    }
  }
  // Reversed, the same entry lowers them.
  m_timelines->StartTimeline(0, 1);
  // The first run has no end entry and still holds slot 0, now at [1, 2), so only the new slot
  // fires the entry.
  m_timelines->Update(1.0f);
  // Counted from the base of 20, giving -10, and not from the 50 the forward run had set.
  EXPECT_EQ(set->GetLevel(2)->target, 20.0f - 30.0f);
}

TEST_F(StageTimelinesTest, StageActionsIgnoreIndicesOutOfRange) {
  Entry gate = Cue(0.0f, 2, 7), badGate = Cue(0.0f, 2, 7), flag = Cue(0.0f, 2, 9), badFlag = Cue(0.0f, 2, 9);
  // 15 is the last of the sixteen gates; 16 is the first number that must be dropped.
  gate.value = 15;
  badGate.value = 16;
  flag.value = 0x0103;  // low byte 3
  badFlag.value = 0x00FF;  // -1
  Entry slots = Cue(0.0f, 2, 14);
  Entry spot = Cue(0.0f, 2, 12);
  spot.values[0] = 1.0f, spot.values[1] = 2.0f, spot.values[2] = 3.0f;
  ASSERT_NE(Make({{gate, badGate, flag, badFlag, slots, spot}}), nullptr);
  // List positions 1 to 4. With 8 slots in use, positions 1 and 2 go to slots 8 and 9 and the
  // others find no room.
  for (u32 i = 0; i < 4; ++i) m_target.boxes.push_back({static_cast<u16>(i + 1), 9, 1.0f, 2.0f, 3.0f, 4.0f});
  m_stage.m_slotCount = 8;
  m_timelines->StartTimeline(0, 0);
  m_timelines->Update(1.0f);
  EXPECT_EQ(m_stage.m_gateOpen[15], 1u);
  // The flag with low byte 3 is the only logged call: the bad one is dropped, and the gate and
  // spot actions go straight to the stage.
  EXPECT_EQ(m_target.calls, (std::vector<std::string>{"flag 3 0"}));
  EXPECT_EQ(m_stage.m_slotCount, 10);  // two of the four fit
  EXPECT_EQ(m_stage.m_slotIds[9], 2);
  // Pair B is maxX then maxZ, so index 1 is the box's last number, 4.
  EXPECT_EQ(m_stage.m_slotPairB[8][1], 4.0f);
  orgl::S_FLOAT_VECTOR4 p, v;
  m_stage.GetSpot(0, &p, &v);
  EXPECT_EQ(p.y, 2.0f);
}

TEST_F(StageTimelinesTest, FindSlotByTimelineAnswersZeroForSlotZeroAndForNone) {
  ASSERT_NE(Make({{Cue(0.0f, 2, 2)}}), nullptr);
  m_stage.m_slotCount = 3;
  m_stage.m_slotIds[0] = 4, m_stage.m_slotIds[1] = 5, m_stage.m_slotIds[2] = 6;
  m_target.groupObject = 6;
  EXPECT_EQ(m_stage.FindSlotByTimeline(0), 2u);
  m_target.groupObject = 4;
  EXPECT_EQ(m_stage.FindSlotByTimeline(0), 0u);
  m_target.groupObject = 9;
  EXPECT_EQ(m_stage.FindSlotByTimeline(0), 0u);
  // 160 and 64 are the first numbers out of range. The target would still answer 9, so the 0 shows
  // it was not asked.
  EXPECT_EQ(m_timelines->GetTargetObject(160, 0), 0u);
  EXPECT_EQ(m_timelines->GetTargetObject(0, 64), 0u);
}

TEST_F(StageTimelinesTest, DamagedFilesLeaveSectionsEmptyOrShort) {
  ASSERT_NE(Make({}), nullptr);
  // A 70-entry section keeps 64; an offset past the end leaves the sections
  // it bounds empty.
  std::vector<Entry> many(70, Cue(0.0f, 2, 3));
  std::vector<u8> file = fx::BuildStageTimelineFile({many, {Cue(0.0f, 2, 2)}, {Cue(0.0f, 2, 2)}});
  std::vector<u8> bad = file;
  const u32 past = static_cast<u32>(bad.size() + 10);
  // Byte 12 holds the third offset, after the count and two others. It is both the end of section
  // 1 and the start of section 2, so both are left empty while section 0 still loads.
  std::memcpy(bad.data() + 12, &past, 4);
  m_timelines->LoadFile(bad.data(), bad.size());
  EXPECT_EQ(m_timelines->GetEntry(0, 63)[36], 2);  // copied up to its 64 entries
  EXPECT_EQ(m_timelines->GetEntry(1, 0)[36], 0xFF);
  EXPECT_EQ(m_timelines->GetEntry(2, 0)[36], 0xFF);
  m_timelines->FireStateEntries(1);
  m_timelines->FireStateEntries(2);
  EXPECT_TRUE(m_target.calls.empty());
  // More than 160 sections: the rest are ignored.
  std::vector<std::vector<Entry>> lots(170, std::vector<Entry>{Cue(0.0f, 2, 2)});
  file = fx::BuildStageTimelineFile(lots);
  m_timelines->LoadFile(file.data(), file.size());
  // Section 159 is the last one kept; byte 40 is the entry's action.
  EXPECT_EQ(m_timelines->GetEntry(159, 0)[40], 2);
  m_timelines->StartTimeline(170, 0);  // no entries: runs until finished
  m_timelines->Update(1.0f);
  m_timelines->FinishAll();
  EXPECT_EQ(m_timelines->GetSlot(0).number, 0xFFFF);
}

TEST_F(StageTimelinesTest, StartTakesFreeSlotsAndFinishFiresTheRest) {
  Entry early = Cue(0.0f, 2, 0), late = Cue(5.0f, 2, 3);
  ASSERT_NE(Make({{early, late}}), nullptr);
  // All ten slots run the same timeline, which is allowed.
  for (u32 i = 0; i < 11; ++i) m_timelines->StartTimeline(0, 0);  // the eleventh finds no slot
  m_timelines->StartTimeline(-1, 0);
  for (u32 i = 0; i < kStageTimelineSlots; ++i) EXPECT_EQ(m_timelines->GetSlot(i).number, 0);
  // Fires the early entry in each slot and moves the clocks to 1.0, so FinishAll has just the
  // entry at 5.0 left to apply.
  m_timelines->Update(1.0f);
  m_target.calls.clear();
  m_timelines->FinishAll();
  EXPECT_EQ(m_target.calls.size(), 10u);  // the late entry of each slot
  EXPECT_EQ(m_target.calls[0], "shown 0 0");
}

TEST_F(StageTimelinesTest, SettledAsksTheLastAnimationEntrysGroup) {
  Entry anim = Cue(0.0f, 2, 6);
  ASSERT_NE(Make({{anim}, {Cue(0.0f, 2, 3)}}), nullptr);
  EXPECT_FALSE(m_timelines->IsTimelineSettled(-1));
  EXPECT_FALSE(m_timelines->IsTimelineSettled(1));  // no action 6
  // The target says nothing is animating, so the timeline with an action 6 entry counts as
  // settled.
  EXPECT_TRUE(m_timelines->IsTimelineSettled(0));
  m_target.animating = true;
  EXPECT_FALSE(m_timelines->IsTimelineSettled(0));
}

}  // namespace
