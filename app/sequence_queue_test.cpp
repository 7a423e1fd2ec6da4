/*
 * Checks the sequence queue through its free functions, which share the one global
 * g_SequenceState. The fixture initialises that state before each test, so requests left by one
 * test don't reach the next. The tests cover the order of pending requests, the reset, the save
 * block and the calls made on the progress data. For the last of these a recording fake is put in
 * g_FrameServices.progress, and the order of its calls is checked too.
 */
#include "app/sequence_queue.h"

#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/frame_services.h"

namespace {

using ::testing::ElementsAre;

class SequenceQueue : public ::testing::Test {
 protected:
  void SetUp() override { InitSequenceState(); }
};

// Lists the first parameter of the pending requests from front to back. The test gives each
// request its own value there, so the list shows the queue's order.
std::vector<u32> Params1() {
  std::vector<u32> out;
  for (u32 i = 0; i < g_SequenceState.pendingCount; ++i) out.push_back(GetSequenceRequests()[i].params[0]);
  return out;
}

// The first argument becomes params[0], the second the priority, and lower priorities come first.
// Requests 50 and 51 share priority 5, so 51, made later, stands behind 50.
TEST_F(SequenceQueue, EqualPrioritiesKeepTheirOrder) {
  EXPECT_TRUE(RequestSequenceType2(50, 5));
  EXPECT_TRUE(RequestSequenceType3(30, 3));
  EXPECT_TRUE(RequestSequenceType6(51, 5));
  EXPECT_TRUE(RequestSequenceType7(10, 1));
  EXPECT_THAT(Params1(), ElementsAre(10u, 30u, 50u, 51u));
  // Priority 0 would sort ahead of the others, but a full queue does not drop a request to make
  // room for it.
  EXPECT_FALSE(RequestSequenceType9(99, 0)) << "a fifth request is refused";
  EXPECT_THAT(Params1(), ElementsAre(10u, 30u, 50u, 51u));

  // Index 0 is another request after a pop, so the checks through this reference come before it.
  const S_SEQUENCE_REQUEST& first = GetSequenceRequests()[0];
  EXPECT_EQ(first.type, 7u);
  EXPECT_EQ(first.params[1], kSequenceParamNone);
  PopSequenceRequest();
  EXPECT_THAT(Params1(), ElementsAre(30u, 50u, 51u));
  ClearSequenceRequests();
  EXPECT_FALSE(HasSequenceRequest());
  // Popping an empty queue must leave the unsigned count at 0, not wrap it.
  PopSequenceRequest();
  EXPECT_EQ(g_SequenceState.pendingCount, 0u);
  EXPECT_TRUE(RequestSequenceType4(2));
  EXPECT_EQ(GetSequenceRequests()[0].params[0], kSequenceParamNone);
}

TEST_F(SequenceQueue, ResetKeepsOnlyFlagBits40And43) {
  struct Case {
    u64 flags;
    u64 kept;
  };
  // Bit 40 is 0x10000000000 and bit 43 is 0x80000000000, together 0x90000000000. Bit 0 is a flag
  // that the reset must drop.
  const Case cases[] = {{1ull | 1ull << 40 | 1ull << 43, 0x90000000000ull},
                        {1ull << 43, 0x80000000000ull},
                        {1ull << 40, 0x10000000000ull},
                        {1ull, 0}};
  for (const Case& c : cases) {
    // The fields are moved off their defaults first, so the checks can't pass on values that were
    // already there.
    g_SequenceState.flags = c.flags;
    g_SequenceState.currentId = 160;
    g_SequenceState.params[2] = 3;
    g_SequenceState.results[1].type = 9;
    RequestSequenceType4(1);
    EXPECT_TRUE(ResetSequenceState());
    EXPECT_EQ(g_SequenceState.flags, c.kept);
    EXPECT_EQ(g_SequenceState.currentId, kDefaultSequenceId);
    EXPECT_EQ(g_SequenceState.params[2], kDefaultSequenceParam);
    EXPECT_EQ(g_SequenceState.results[1].type, kSequenceTypeNone);
    EXPECT_EQ(g_SequenceState.results[1].priority, 0x7FFFFFFF);
    EXPECT_EQ(g_SequenceState.pendingCount, 0u);
  }
}

u32 U32At(const std::vector<u8>& b, u32 at) {
  u32 v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

TEST_F(SequenceQueue, SaveBlockRoundTripsAtItsOffsets) {
  S_SEQUENCE_STATE& s = g_SequenceState;
  s.flags = 0x1122334455667788ull;
  s.currentId = 201;
  for (u32 i = 0; i < 4; ++i) s.params[i] = 100 + i;
  s.results[0].type = 3;
  s.results[1].params[7] = 0xABCD;
  // Priority -4 sorts before 9, so type 13 takes the first pending slot, at 108. Slots are 40
  // bytes apart: type 8 is at 148, and the count follows four slots, at 108 + 160 = 268.
  RequestSequenceType13(77, -4);
  RequestSequenceType8(9);
  s.previousValue = -7;
  s.value2 = 31;
  s.reserved = 0xDEADBEEF;

  std::vector<u8> block(kSequenceSaveSize);
  ASSERT_EQ(SaveSequenceState(block.data(), block.size()), kSequenceSaveSize);
  EXPECT_EQ(U32At(block, 0), 0x55667788u);
  EXPECT_EQ(U32At(block, 4), 0x11223344u);
  EXPECT_EQ(U32At(block, 8), 201u);
  EXPECT_EQ(U32At(block, 24), 103u);
  EXPECT_EQ(U32At(block, 28), 3u);                 // result 1 type
  // A result is a type, a priority and eight parameters, 40 bytes. The second starts at 28 + 40 =
  // 68, and its parameter 8 lies 8 + 7 * 4 = 36 bytes further in.
  EXPECT_EQ(U32At(block, 68 + 36), 0xABCDu);       // result 2, parameter 8
  EXPECT_EQ(U32At(block, 108), 13u);               // pending 1 type
  EXPECT_EQ(U32At(block, 112), static_cast<u32>(-4));
  EXPECT_EQ(U32At(block, 116), 77u);
  EXPECT_EQ(U32At(block, 148), 8u);                // pending 2 type
  EXPECT_EQ(U32At(block, 268), 2u);
  EXPECT_EQ(U32At(block, 272), static_cast<u32>(-7));
  EXPECT_EQ(U32At(block, 276), 31u);
  EXPECT_EQ(U32At(block, 280), 0xDEADBEEFu);

  // This must be a copy, because s refers to the global that InitSequenceState overwrites.
  const S_SEQUENCE_STATE saved = s;
  InitSequenceState();
  ASSERT_EQ(RestoreSequenceState(block.data(), block.size()), kSequenceSaveSize);
  // The comparison stops at initWords; the members from there on are not part of this check.
  EXPECT_EQ(std::memcmp(&s, &saved, offsetof(S_SEQUENCE_STATE, initWords)), 0);

  EXPECT_EQ(SaveSequenceState(block.data(), kSequenceSaveSize - 1), 0u);
}

TEST_F(SequenceQueue, DamagedOrShortBlocksAreRefused) {
  std::vector<u8> block(kSequenceSaveSize);
  SaveSequenceState(block.data(), block.size());
  // This is the low byte of the count; the block was saved from an empty queue, so the other three
  // are 0.
  block[268] = 5;  // five pending requests cannot exist
  g_SequenceState.currentId = 123;
  EXPECT_EQ(RestoreSequenceState(block.data(), block.size()), 0u);
  EXPECT_EQ(g_SequenceState.currentId, 123u) << "a refused block changes nothing";
  // Four is the highest count accepted, so the next two refusals come from the size and the null
  // block alone.
  block[268] = 4;
  EXPECT_EQ(RestoreSequenceState(block.data(), block.size() - 1), 0u);
  EXPECT_EQ(RestoreSequenceState(nullptr, 0), 0u);
  EXPECT_EQ(RestoreSequenceState(block.data(), block.size()), kSequenceSaveSize);
  EXPECT_EQ(g_SequenceState.pendingCount, 4u);
}

// Records what the sequence asks of the progress data.
class FakeProgress : public ISequenceProgress {
 public:
  i32 FindUnlockCategory(u32 value) override { return value >= 150 && value < 210 ? 2 : -1; }
  bool IsUnlockParamValid(u32 parameter, i32) override { return parameter < 10; }
  u32 GetUnlockParamForChapter(i32 category) override { return 40 + static_cast<u32>(category); }
  bool RecordHoldsSequence(i32, u32 id) override { return id == held; }
  void ClearBattleSnapshot() override { calls.push_back("ClearBattleSnapshot"); }
  u8 GetProgressSettingByte() override { return 6; }
  void SetupBattleState(u32 id, u32 a1, u8 setting, u32 parameter, u32 a4, u32 a5, u32 a6, u32 a7) override {
    calls.push_back("Setup " + std::to_string(id) + " " + std::to_string(a1) + " " + std::to_string(setting) + " " +
                    std::to_string(parameter) + " " + std::to_string(a4) + " " + std::to_string(a5) + " " +
                    std::to_string(a6) + " " + std::to_string(a7));
  }
  void ClearCurrentEntry() override { calls.push_back("ClearCurrentEntry"); }
  void SetProgressGlobals(u8 byte, u32 id, u16 extra) override {
    calls.push_back("Globals " + std::to_string(byte) + " " + std::to_string(id) + " " + std::to_string(extra));
  }
  u8 GetChapterFlags2() override { return 9; }
  void StoreSequenceRecord(i32 record, u8 chapter, u32 id) override {
    calls.push_back("Store " + std::to_string(record) + " " + std::to_string(chapter) + " " + std::to_string(id));
  }
  void StoreSequenceRecordId(i32 record, u32 id) override {
    calls.push_back("StoreId " + std::to_string(record) + " " + std::to_string(id));
  }
  void NoteCurrentRecord(i32 record, u8 parameter) override {
    calls.push_back("Note " + std::to_string(record) + " " + std::to_string(parameter));
  }
  u32 held = 0;
  std::vector<std::string> calls;
};

TEST_F(SequenceQueue, ApplyPreparesProgressAndBattleForTheSequence) {
  FakeProgress progress;
  g_FrameServices.progress = &progress;
  g_SequenceState.currentId = 160;
  // 0x10C is 268, not below 10, so the setup call gets 40 + 2 = 42 instead. The note call still
  // gets the low byte of the original, 0x0C = 12.
  g_SequenceState.params[0] = 0x10C;  // not valid for the chapter: its default is used
  EXPECT_TRUE(ApplyCurrentSequence());
  EXPECT_THAT(progress.calls, ElementsAre("ClearBattleSnapshot", "Setup 160 1 6 42 70 0 4 12", "ClearCurrentEntry",
                                          "Globals 0 160 65535", "Store 2 9 160", "Note 2 12"));
  progress.calls.clear();
  // The record now holds the current id, so ClearBattleSnapshot is left out and the setup call
  // comes first.
  progress.held = 160;
  g_SequenceState.params[0] = 3;
  EXPECT_TRUE(ResetResultRecordsAndApply());
  EXPECT_EQ(progress.calls[0], "Setup 160 1 6 3 70 0 4 12") << "a record that holds the sequence keeps its snapshot";
  progress.calls.clear();
  StoreCurrentSequenceInProgress();
  EXPECT_THAT(progress.calls, ElementsAre("StoreId 2 160", "Note 2 3"));
  EXPECT_EQ(GetCurrentSequenceRecord(), 2);
  // The fake is local to this test, so the global pointer is cleared before it goes.
  g_FrameServices.progress = nullptr;
}

}  // namespace
