/*
 * Writes stream set files with the fixture builder, loads them through both factories of
 * CVideoStreamset and compares what the set reports with what was written. Every load draws on a
 * small heap owned by the test class, whose destructor checks that the heap is empty again, so
 * each test has to release the sets it gets. The later tests damage a valid file in one place at a
 * time, or withhold an input, and expect null with no memory kept.
 */
#include "game/audio/video_streamset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/fixtures/video_streamset.h"

namespace {

using orgl::CVideoStreamset;
using talv::fixtures::MakeVideoStreamset;
using talv::fixtures::VideoStreamsetHead;

class VideoStreamsetTest : public ::testing::Test {
 protected:
  VideoStreamsetTest() : m_memory(1 << 20) { m_heap.Initialize(m_memory.data(), m_memory.size(), 4, 4, 16); }
  // Runs after each test in the class, so a leak on any path shows up, even where the test itself
  // does not look for it.
  ~VideoStreamsetTest() override { EXPECT_EQ(m_heap.GetUsedSize(), 0u) << "a set kept memory"; }

  CVideoStreamset* FromStream(const std::vector<u8>& file, u64 extra = 0, bool takeRest = false) {
    m_stream.Open(file.data(), 0, file.size());
    return CVideoStreamset::CreateFromStream(&m_stream, &m_heap, extra, takeRest);
  }
  CVideoStreamset* FromFile(const std::vector<u8>& file, const char* path) {
    m_stream.Open(file.data(), 0, file.size());
    return CVideoStreamset::CreateFromFile(&m_stream, path, &m_heap);
  }

  // Declared ahead of the heap that works inside it, so it is destroyed after the heap.
  std::vector<u8> m_memory;
  orgl::CMemoryAllocator m_heap;
  orgl::CByteArrayInputStream m_stream;
};

TEST_F(VideoStreamsetTest, WrittenSetReadsBackEntriesAndStopsAtTheTableEnd) {
  VideoStreamsetHead head;
  head.entries = {0, 0x1234, 0x1'0000'0000ull};
  head.tableOffset = 32;  // a gap between the head and the table
  head.totalSize = 5000;
  head.tail = {1, 2, 3};
  const std::vector<u8> file = MakeVideoStreamset(head);

  CVideoStreamset* set = FromStream(file);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetRefCount(), 1u);
  EXPECT_EQ(set->GetTotalSize(), 5000u);
  EXPECT_EQ(set->GetEntryCount(), 3u);
  // The table starts at 32 and has three entries of 8 bytes: 32 + 24 = 56.
  ASSERT_EQ(set->GetHeadSize(), 56u);
  EXPECT_EQ(std::memcmp(set->GetHead(), file.data(), 56), 0);
  EXPECT_EQ(m_stream.GetPosition(), 56u) << "the bytes behind the table are not the set's";
  for (u32 i = 0; i < 3; ++i) {
    // A marker that no entry holds, so a GetEntry that returned true without writing would be
    // caught.
    u64 base = 7;
    EXPECT_TRUE(set->GetEntry(i, &base));
    EXPECT_EQ(base, head.entries[i]);
  }
  u64 untouched = 7;
  EXPECT_FALSE(set->GetEntry(3, &untouched));
  EXPECT_EQ(untouched, 7u);
  EXPECT_EQ(set->GetPath(), nullptr);
  EXPECT_EQ(set->GetExtraSize(), 0u);
  // The block must be booked under the video tag.
  EXPECT_GT(m_heap.GetUsedSizeByTag(orgl::kAllocTagVideo), 0u);
  orgl::ReleaseOwnedResource(set);
}

TEST_F(VideoStreamsetTest, OneMovieSetCarriesTheWidePath) {
  // The movie screen's set: 32 bytes, one entry of 0, the whole file from its start.
  VideoStreamsetHead head;
  head.entries = {0};
  const std::vector<u8> file = MakeVideoStreamset(head);
  ASSERT_EQ(file.size(), 32u);
  const char* path = "./RES/m\xC3\xA9zo.bin";  // a non-ASCII name

  CVideoStreamset* set = FromFile(file, path);
  ASSERT_NE(set, nullptr);
  // Starts away from 0 because 0 is the expected entry.
  u64 base = 1;
  EXPECT_TRUE(set->GetEntry(0, &base));
  EXPECT_EQ(base, 0u);
  ASSERT_NE(set->GetPath(), nullptr);
  EXPECT_EQ(std::u16string(set->GetPath()), u"./RES/m\u00E9zo.bin");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(set->GetPath()) % alignof(plat::WCHAR), 0u);
  // The accented letter takes two bytes in UTF-8 but one wide unit, so the path is 14 units. With
  // the terminator that makes 15, or 30 bytes.
  EXPECT_EQ(set->GetExtraSize(), 2u * (std::u16string(u"./RES/m\u00E9zo.bin").size() + 1));
  orgl::ReleaseOwnedResource(set);
}

TEST_F(VideoStreamsetTest, ExtraRoomIsGivenOrTakenFromTheTotalSize) {
  VideoStreamsetHead head;
  head.entries = {10, 20};
  head.tableOffset = 27;  // an odd table end still gives aligned room
  head.totalSize = 1000;
  const std::vector<u8> file = MakeVideoStreamset(head);

  CVideoStreamset* given = FromStream(file, 100);
  ASSERT_NE(given, nullptr);
  EXPECT_EQ(given->GetExtraSize(), 100u);
  // The table ends at 27 + 2 * 8 = 43, and the room starts at the next multiple of 8, 48 bytes
  // past the head's start.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(given->GetExtra()) % 8, 0u);
  std::memset(given->GetExtra(), 0xEE, 100);  // the room is the caller's to fill
  // Read after the whole room was overwritten, which shows that the room does not overlap the
  // table.
  u64 base = 0;
  EXPECT_TRUE(given->GetEntry(1, &base));
  EXPECT_EQ(base, 20u);
  orgl::ReleaseOwnedResource(given);

  CVideoStreamset* rest = FromStream(file, 100, true);
  ASSERT_NE(rest, nullptr);
  // The requested 100 is ignored with take-rest: the room is the total of 1000 less the 43 bytes
  // of head and table, 957.
  EXPECT_EQ(rest->GetExtraSize(), 1000u - 43u);
  orgl::ReleaseOwnedResource(rest);
}

TEST_F(VideoStreamsetTest, MalformedSetsAreRefusedAndFreeEverything) {
  VideoStreamsetHead good;
  good.entries = {0, 64};
  const std::vector<u8> valid = MakeVideoStreamset(good);

  struct Case {
    const char* name;
    std::vector<u8> file;
    bool takeRest;
  };
  std::vector<Case> cases;
  // Each case starts from a copy of the valid file, so the poked bytes are the one thing that can
  // cause the refusal.
  auto poke = [&](const char* name, size_t at, const void* bytes, size_t n, bool takeRest = false) {
    std::vector<u8> f = valid;
    std::memcpy(f.data() + at, bytes, n);
    cases.push_back({name, f, takeRest});
  };
  poke("magic", 0, "SV2G", 4);
  poke("version", 4, "0001", 4);
  // The valid file's head and table take 24 + 2 * 8 = 40 bytes, so a total of 39 is short by one.
  // The huge count gives 24 + 0x20000000 * 8, just past what 32 bits hold.
  const u32 insideHead = 8, hugeCount = 0x2000'0000, smallTotal = 39;
  poke("table inside the head", 12, &insideHead, 4);
  poke("table past 4 GB", 20, &hugeCount, 4);
  poke("total below the table with take-rest", 8, &smallTotal, 4, true);
  // Cuts at every length from 0 to 39: below 24 bytes the head read comes up short, from 24 on the
  // table read does.
  for (size_t n = 0; n < valid.size(); ++n)
    cases.push_back({"truncated", std::vector<u8>(valid.begin(), valid.begin() + static_cast<long>(n)), false});

  for (const Case& c : cases) {
    EXPECT_EQ(FromStream(c.file, 0, c.takeRest), nullptr) << c.name << " (" << c.file.size() << " bytes)";
    // A set made for a path takes no room from the total size.
    if (!c.takeRest) {
      EXPECT_EQ(FromFile(c.file, "a.bin"), nullptr) << c.name << " (" << c.file.size() << " bytes)";
    }
    // Checked inside the loop so that a leak is reported with the case that caused it.
    EXPECT_EQ(m_heap.GetUsedSize(), 0u) << c.name;
  }
}

TEST_F(VideoStreamsetTest, MissingInputsAndBadPathsAreRefused) {
  VideoStreamsetHead head;
  head.entries = {0};
  const std::vector<u8> file = MakeVideoStreamset(head);
  EXPECT_EQ(CVideoStreamset::CreateFromStream(nullptr, &m_heap, 0, false), nullptr);
  EXPECT_EQ(FromFile(file, nullptr), nullptr);
  // The byte 0xFF never occurs in UTF-8, so the conversion to a wide path fails.
  EXPECT_EQ(FromFile(file, "bad\xFF.bin"), nullptr);
  EXPECT_EQ(m_heap.GetUsedSize(), 0u);
  // No memory: refused, not a partial set.
  orgl::CMemoryAllocator tiny;
  // A 256-byte heap asked for a megabyte of room: the head is valid, so the allocation is the step
  // that fails.
  std::vector<u8> small(256);
  tiny.Initialize(small.data(), small.size(), 4, 4, 16);
  m_stream.Open(file.data(), 0, file.size());
  EXPECT_EQ(CVideoStreamset::CreateFromStream(&m_stream, &tiny, 1 << 20, false), nullptr);
}

}  // namespace
