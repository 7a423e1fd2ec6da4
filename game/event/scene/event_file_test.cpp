/*
 * Feeds well-formed and damaged event files to the container view and the script block, built in
 * memory by the fixture writers. The cases cover the script count and index, the header and table
 * limits, lookups in the value table, and who frees the bytes. Each refusal is checked for its
 * effect on the block as well as for the false result, since a refused block must end up empty.
 */
#include "game/event/scene/event_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "game/data/fake_file_source.h"
#include "tools/fixtures/bytes.h"
#include "tools/fixtures/event_script.h"

namespace {

// Builds a small block of two commands; a version other than 3 gives one that is complete but
// refused.
std::vector<u8> EventFileTestBlock(u16 version = 3) {
  talv::fixtures::EventBlockSpec spec;
  spec.commands = {talv::fixtures::EventStamp(0), talv::fixtures::EventEnd()};
  spec.version = version;
  return talv::fixtures::WriteEventScriptBlock(spec);
}

}  // namespace

TEST(EventFileTest, AttachesTheFirstTwoScriptsThatParse) {
  using talv::fixtures::WriteEventFile;
  // The two flags are the expected results of attaching script 0 and script 1.
  struct Case {
    const char* name;
    std::vector<u8> file;
    bool first, second;
  };
  const std::vector<u8> good = EventFileTestBlock();
  // The scripts are judged separately: a refused first one does not stop the second from
  // attaching. The last argument of WriteEventFile, where given, replaces the count, so the header
  // can disagree with the entries.
  const Case cases[] = {
      {"one script", WriteEventFile({good}), true, false},
      {"two scripts", WriteEventFile({good, good}), true, true},
      {"three scripts use two", WriteEventFile({good, good, good}), true, true},
      {"version 2 is ignored", WriteEventFile({EventFileTestBlock(2), good}), false, true},
      {"count 0", WriteEventFile({good, good}, 0), false, false},
      {"negative count", WriteEventFile({good}, -1), false, false},
      {"count beyond the entries", WriteEventFile({good}, 1000000), true, false},
      {"empty file", {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The view only points into the case's bytes, and the attached blocks do too, so the vector
    // has to outlive both.
    const EventFileView view{c.file.data(), c.file.size()};
    CEventScriptBlock blocks[2];
    EXPECT_EQ(view.AttachScript(0, &blocks[0]), c.first);
    EXPECT_EQ(view.AttachScript(1, &blocks[1]), c.second);
    EXPECT_EQ(blocks[0].IsEmpty(), !c.first);
    EXPECT_EQ(blocks[1].IsEmpty(), !c.second);
  }
}

TEST(EventFileTest, RefusesBlocksWhoseHeaderOrTableDoesNotFit) {
  const std::vector<u8> good = EventFileTestBlock();
  struct Case {
    const char* name;
    // Damages a good block in one place, so a refusal can be put down to that change alone.
    std::function<void(std::vector<u8>*)> spoil;
  };
  const Case cases[] = {
      {"wrong magic", [](std::vector<u8>* b) { talv::fixtures::PutAt<u16>(b, 0, 0x3948); }},
      {"version 4", [](std::vector<u8>* b) { talv::fixtures::PutAt<u16>(b, 2, 4); }},
      {"header cut short", [](std::vector<u8>* b) { b->resize(20); }},
      {"commands beyond the block", [](std::vector<u8>* b) { talv::fixtures::PutAt<u16>(b, 16, 0xF000); }},
      {"table beyond the block", [](std::vector<u8>* b) { talv::fixtures::PutAt<u16>(b, 26, 0xF000); }},
      {"table count beyond the block", [](std::vector<u8>* b) {
         // The count sits at the start of the table, whose offset is stored at byte 26 and counts
         // from the end of the header. A count of 0x20000000 times 8 is 2 to the power 32, which
         // would wrap to 0 in 32-bit arithmetic and seem to fit.
         u16 table;
         std::memcpy(&table, b->data() + 26, 2);
         talv::fixtures::PutAt<u32>(b, 28 + table, 0x20000000);
       }},
      {"table count cut", [](std::vector<u8>* b) { b->resize(b->size() - 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh copy, so damage does not add up.
    std::vector<u8> bytes = good;
    c.spoil(&bytes);
    CEventScriptBlock block;
    EXPECT_FALSE(block.SetData(bytes.data(), bytes.size()));
    EXPECT_TRUE(block.IsEmpty());
    // The count is read from the attached bytes, so an empty block reports 0.
    EXPECT_EQ(block.GetCommandCount(), 0);
  }
  CEventScriptBlock block;
  // A null pointer is refused whatever size comes with it.
  EXPECT_FALSE(block.SetData(nullptr, 100));
  ASSERT_TRUE(block.SetData(good.data(), good.size()));
  EXPECT_EQ(block.GetCommandCount(), 2);
  // The commands start right after the 28-byte header, so their stored offset is 0.
  EXPECT_EQ(block.GetCommandsOffset(), 28u);
  block.Clear();
  EXPECT_TRUE(block.IsEmpty());
}

TEST(EventFileTest, ValueTableEntriesStayInsideTheBlock) {
  talv::fixtures::EventBlockSpec spec;
  spec.tableEntries = {{'a', 'b', 'c'}, {'x', 'y'}};
  std::vector<u8> bytes = talv::fixtures::WriteEventScriptBlock(spec);
  CEventScriptBlock block;
  ASSERT_TRUE(block.SetData(bytes.data(), bytes.size()));
  EXPECT_EQ(block.GetTableCount(), 2u);
  size_t available = 0;
  const u8* first = block.GetTableBytes(0, &available);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first), 3), "abc");
  // The pool holds "abcxy". What is available runs to the end of the block, not of the entry: 5
  // bytes from 'a', then 2 from 'x'.
  EXPECT_EQ(available, 5u);
  const u8* second = block.GetTableBytes(1, &available);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(*second, 'x');
  EXPECT_EQ(available, 2u);
  // Index 2 equals the count, so it is the first one out of range, and the available size is reset
  // to 0.
  EXPECT_EQ(block.GetTableBytes(2, &available), nullptr);
  EXPECT_EQ(available, 0u);
  EXPECT_EQ(block.GetTableBytes(CEventScriptBlock::kNoEntry, nullptr), nullptr);

  // An entry whose offset points past the pool designates nothing.
  talv::fixtures::PutAt<u32>(&bytes, block.GetPoolOffset() - 4, 1000);
  // Attaching still succeeds, because Parse checks that the entries fit but not where they point;
  // GetTableBytes tests each offset when asked.
  ASSERT_TRUE(block.SetData(bytes.data(), bytes.size()));
  EXPECT_EQ(block.GetTableBytes(1, &available), nullptr);
}

TEST(EventFileTest, OwnedBlocksAreFreedByReleaseOnly) {
  CTestHeap heap;
  const std::vector<u8> good = EventFileTestBlock();
  // The block under test frees through the heap, so owned bytes have to come from it.
  const auto copy = [&heap](const std::vector<u8>& bytes) {
    u8* block = static_cast<u8*>(heap.Alloc(bytes.size(), nullptr));
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
  };
  CEventScriptBlock block;
  u8* owned = copy(good);
  ASSERT_TRUE(block.SetOwnedData(owned, good.size(), &heap));
  block.Release();
  EXPECT_TRUE(block.IsEmpty());
  // A used size of 0 shows that Release gave the bytes back to the heap.
  EXPECT_EQ(heap.GetUsedSize(), 0u);

  // Refused bytes stay the caller's; attached (not owned) bytes are never freed.
  u8* refused = copy(EventFileTestBlock(2));
  EXPECT_FALSE(block.SetOwnedData(refused, good.size(), &heap));
  // The heap still holds the refused bytes, so the test frees them itself. Both blocks differ only
  // in their version field, which is why the good block's size fits here.
  EXPECT_EQ(heap.GetUsedSize(), good.size());
  heap.Free(refused);
  ASSERT_TRUE(block.SetData(good.data(), good.size()));
  // These bytes belong to the vector. With no owner set, Release just forgets them, and the vector
  // frees them later.
  block.Release();
  EXPECT_TRUE(block.IsEmpty());
}
