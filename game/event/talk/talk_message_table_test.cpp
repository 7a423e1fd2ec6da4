// Talk message files: loading by talk kind, the checks on every offset and
// string, the 200-message cap, MapExpression and ReplaceAll.
#include "game/event/talk/talk_message_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/data/fake_file_source.h"
#include "tools/fixtures/bytes.h"
#include "tools/fixtures/talk_messages.h"

namespace {

namespace fx = ::talv::fixtures;

// Talk 12 of kind 0 is file 17998 + 12 = 18010 and of kind 1 is file 12, so with both present the
// text read tells which was opened. The heap counts show that the file copy is gone once Load
// returns and the buffer once Unload does.
TEST(TalkMessageTable, LoadsByTalkKindAndFreesTheFileCopy) {
  CGameDataTestEnvironment env;
  env.source.Set(17998 + 12, fx::WriteTalkMessageFile({{"Ana", "Hello."}, {"", "Bye."}}));
  env.source.Set(12, fx::WriteTalkMessageFile({{"Kind one", "Other file"}}));
  CTalkMessageTable table;
  table.Init();
  ASSERT_TRUE(table.Load(12, 0));
  EXPECT_EQ(env.fileHeap.CountUsedBlocks(), 0u);
  EXPECT_EQ(env.mainHeap.GetBlockSize(const_cast<char*>(table.GetSpeaker(0))), 0u);  // inside the buffer
  EXPECT_EQ(table.GetMessageCount(), 2u);
  EXPECT_STREQ(table.GetSpeaker(0), "Ana");
  EXPECT_STREQ(table.GetText(1), "Bye.");
  EXPECT_STREQ(table.GetText(2), "");     // past the file
  EXPECT_STREQ(table.GetText(200), "Hello.");  // outside 0-199: message 0
  EXPECT_STREQ(table.GetText(-1), "Hello.");
  // No file is set for talk 99, so true can only come from the early return for a held buffer.
  EXPECT_TRUE(table.Load(99, 0));  // held: true at once
  table.Unload();
  EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u);
  ASSERT_TRUE(table.Load(12, 1));
  EXPECT_STREQ(table.GetSpeaker(0), "Kind one");
  table.Unload();
  EXPECT_FALSE(table.Load(13, 0));  // missing
  EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u);
  EXPECT_EQ(env.fileHeap.CountUsedBlocks(), 0u);
}

// Each case breaks one check of the loader and must leave nothing held on either heap.
TEST(TalkMessageTable, RefusesWhatDoesNotFit) {
  CGameDataTestEnvironment env;
  const std::vector<u8> good = fx::WriteTalkMessageFile({{"A", "B"}, {"C", "D"}});
  struct Case {
    const char* what;
    std::vector<u8> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"short header", std::vector<u8>(good.begin(), good.begin() + 19)});
  cases.push_back({"table past the end", good});
  fx::PutAt<u32>(&cases.back().bytes, 8, static_cast<u32>(good.size() + 1));
  cases.push_back({"area past the end", good});
  // Added to the table offset 20 this is 0x100000004, which in 32 bits would wrap to 4 and pass.
  fx::PutAt<u32>(&cases.back().bytes, 12, 0xFFFFFFF0u);
  cases.push_back({"count past the end", good});
  // Eight bytes per message make this 0x100000000, which in 32 bits would be 0 and pass.
  fx::PutAt<u32>(&cases.back().bytes, 16, 0x20000000u);
  // The front is a valid file, so only the size can be the ground for refusal.
  std::vector<u8> large(CTalkMessageTable::kBufferBytes + 1, 0);
  std::copy(good.begin(), good.end(), large.begin());
  cases.push_back({"larger than 1 MB", large});
  for (const Case& c : cases) {
    env.source.Set(1, c.bytes);
    CTalkMessageTable table;
    table.Init();
    EXPECT_FALSE(table.Load(1, 1)) << c.what;
    EXPECT_FALSE(table.IsLoaded());
    EXPECT_STREQ(table.GetText(0), "");
  }
  EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u);
  EXPECT_EQ(env.fileHeap.CountUsedBlocks(), 0u);

  // A failed reservation fails the load.
  env.source.Set(1, good);
  env.mainHeap.SetFailAllocations(true);
  CTalkMessageTable table;
  table.Init();
  EXPECT_FALSE(table.Load(1, 1));
  env.mainHeap.SetFailAllocations(false);
}

// A bad string costs only its own entry: the load succeeds, and the speakers beside the two bad
// texts still read.
TEST(TalkMessageTable, BadStringsReadEmpty) {
  std::vector<u8> bytes = fx::WriteTalkMessageFile({{"Speaker", "Line one"}, {"Two", "Last"}});
  // Entry 1 past the string area; entry 3 starts at the final string's
  // last byte with the NUL cut off.
  fx::PutAt<u32>(&bytes, 20 + 4, 0x7FFFFFFFu);
  bytes.pop_back();
  // A 20-byte header and four 4-byte entries put the string area at 36, and the further 1 gives
  // the offset of the last byte. That passes the range check, so the search for a NUL has to
  // reject it.
  fx::PutAt<u32>(&bytes, 20 + 12, static_cast<u32>(bytes.size() - 20 - 16 - 1));
  CTestHeap heap;
  CTalkMessageTable table;
  table.Init(&heap);
  ASSERT_TRUE(table.LoadFromBytes(bytes.data(), bytes.size()));
  EXPECT_STREQ(table.GetSpeaker(0), "Speaker");
  EXPECT_STREQ(table.GetText(0), "");
  EXPECT_STREQ(table.GetSpeaker(1), "Two");
  EXPECT_STREQ(table.GetText(1), "");
}

// 205 messages make 410 entries for 400 slots; the last one kept is message 199, entries 398 and
// 399.
TEST(TalkMessageTable, KeepsAtMostTwoHundredMessages) {
  std::vector<fx::TalkMessage> messages;
  for (u32 k = 0; k < 205; ++k) messages.push_back({"s" + std::to_string(k), "t" + std::to_string(k)});
  const std::vector<u8> bytes = fx::WriteTalkMessageFile(messages);
  CTestHeap heap;
  CTalkMessageTable table;
  table.Init(&heap);
  ASSERT_TRUE(table.LoadFromBytes(bytes.data(), bytes.size()));
  EXPECT_EQ(table.GetMessageCount(), 200u);
  EXPECT_STREQ(table.GetText(199), "t199");
  EXPECT_STREQ(table.GetEntry(399), "t199");
  EXPECT_STREQ(table.GetEntry(400), "");
}

TEST(TalkMessageHelpers, MapExpression) {
  // Values that the mapping does not hold, so an untouched result can be told from a mapped one.
  const STalkExpression keep = {9, 8};
  struct Case {
    i32 value;
    STalkExpression out;
  };
  const Case cases[] = {{-1, {-1, 0}}, {0, {0, 0}}, {1, {1, 1}}, {2, {2, 2}}, {3, {3, 3}},
                        {4, {4, 2}},   {5, {0, 4}}, {6, {9, 8}}, {-2, {9, 8}}};
  for (const Case& c : cases) {
    const STalkExpression e = MapExpression(c.value, keep);
    EXPECT_EQ(e.face, c.out.face) << c.value;
    EXPECT_EQ(e.portrait, c.out.portrait) << c.value;
  }
}

TEST(TalkMessageHelpers, ReplaceAllStaysInsideItsBuffer) {
  char buffer[32];
  std::strcpy(buffer, "Hi @N, @N!");
  EXPECT_TRUE(ReplaceAll(buffer, sizeof buffer, "@N", "Lia"));
  EXPECT_STREQ(buffer, "Hi Lia, Lia!");
  EXPECT_TRUE(ReplaceAll(buffer, sizeof buffer, "", "x"));
  EXPECT_STREQ(buffer, "Hi Lia, Lia!");

  // Growing past the buffer cuts the result, never inside a character.
  char small[12] = {};
  std::strcpy(small, "@N@N");
  // Two replacements make 12 bytes and 11 fit beside the NUL. Byte 11 is a continuation byte, so
  // the cut backs off to 10, five whole characters.
  EXPECT_FALSE(ReplaceAll(small, sizeof small, "@N", "\xC3\xA9\xC3\xA9\xC3\xA9"));  // 6 bytes each
  EXPECT_STREQ(small, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
  // 511 characters fill the buffer exactly; the replacement makes 512, and the cut drops the
  // second 'b'.
  std::vector<char> exact(512, 'a');
  exact[510] = '@', exact[511] = 0;
  EXPECT_FALSE(ReplaceAll(exact.data(), 512, "@", "bb"));
  EXPECT_EQ(std::strlen(exact.data()), 511u);
  EXPECT_EQ(exact[510], 'b');
}

}  // namespace
