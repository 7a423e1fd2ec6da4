// Bank containers and stream packs read from bytes.
#include "sound/sound_containers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tools/fixtures/sound_containers.h"

namespace {

using orgl::CByteArrayInputStream;
using talv::fixtures::MakeSoundContainer;
using talv::fixtures::MakeStreamPack;

// A locked heap that remembers the size of its last aligned allocation.
class CHeap : public orgl::CSafeMemoryAllocator {
 public:
  // The vector is a member and is built after the base class, so Initialize waits for the
  // constructor body; likewise Terminate runs before the vector goes away.
  CHeap() : m_memory(1 << 20) { Initialize(m_memory.data(), m_memory.size(), 4, 4, 16); }
  ~CHeap() override { Terminate(); }
  void* AllocAligned(u64 size, u64 alignment, const orgl::S_ALLOCATION_INFO* info) override {
    lastSize = size;
    return CSafeMemoryAllocator::AllocAligned(size, alignment, info);
  }
  u64 lastSize = 0;

 private:
  std::vector<u8> m_memory;
};

struct Bytes {
  std::vector<u8> bytes;
  CByteArrayInputStream stream;
  explicit Bytes(std::vector<u8> b) : bytes(std::move(b)) { stream.Open(bytes.data(), 0, bytes.size()); }
};

std::vector<u8> Payload(size_t n) {
  std::vector<u8> p(n);
  // Step 7 makes neighbouring bytes differ (1, 8, 15, ...), and values repeat only after 256
  // bytes, so a payload read from a shifted position would not compare equal.
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<u8>(i * 7 + 1);
  return p;
}

void SetWord(std::vector<u8>* bytes, size_t at, u32 value) { std::memcpy(bytes->data() + at, &value, 4); }

TEST(SoundBankContainer, PayloadsFollowTheHeadInBlocksOfWholeWords) {
  CHeap heap;
  Bytes data(MakeSoundContainer("_DBW", {0x5A}));
  orgl::CSoundBankData* bank = orgl::LoadSoundBankData(nullptr, &data.stream, &heap);
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->GetRefCount(), 1u);
  EXPECT_EQ(bank->PayloadSize(), 1u);
  EXPECT_EQ(bank->Payload()[0], 0x5A);
  // The single payload byte is rounded up to 8 for the allocation, while PayloadSize stays 1.
  EXPECT_EQ(heap.lastSize, orgl::CSoundBankBlock::HeaderSize() + 8u);
  EXPECT_EQ(reinterpret_cast<uptr>(bank->Payload()) % 16, 0u);
  EXPECT_EQ(orgl::CSoundBankData::FromPayload(bank->Payload()), bank);
  orgl::ReleaseResourceRef(bank);

  const std::vector<u8> header = Payload(0x40);
  Bytes head(MakeSoundContainer("_HBW", header));
  orgl::CSoundBankHeaderData* h = orgl::LoadSoundBankHeader(nullptr, &head.stream, &heap);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(std::vector<u8>(h->Payload(), h->Payload() + h->PayloadSize()), header);
  orgl::ReleaseResourceRef(h);
  // Covers both banks: each release above was the last one and gave its block back.
  EXPECT_EQ(heap.GetUsedSize(), 0u);
}

TEST(SoundBankContainer, MalformedContainersAreRefusedAndLeaveNothing) {
  CHeap heap;
  // Overwrites the size word at byte 8. A size of 11 is one less than the head itself; 40 promises
  // 28 payload bytes where only 8 follow, so that case fails after the allocation and shows that
  // the block is given back.
  auto shortSize = [](std::vector<u8> b, u32 size) {
    SetWord(&b, 8, size);
    return b;
  };
  struct Case {
    const char* what;
    bool header;
    std::vector<u8> bytes;
  };
  const std::vector<Case> cases = {
      {"version 0001", true, MakeSoundContainer("_HBW", Payload(0x40), "0001")},
      {"data magic to the header loader", true, MakeSoundContainer("_DBW", Payload(0x40))},
      {"header magic to the data loader", false, MakeSoundContainer("_HBW", Payload(8))},
      {"short head", false, {'_', 'D', 'B', 'W', '0', '0'}},
      {"size below the head", false, shortSize(MakeSoundContainer("_DBW", {}), 11)},
      {"header without a bank's fixed header", true, MakeSoundContainer("_HBW", Payload(0x17))},
      {"payload shorter than the size", false, shortSize(MakeSoundContainer("_DBW", Payload(8)), 40)},
  };
  for (const Case& c : cases) {
    Bytes b(c.bytes);
    orgl::CResource* loaded = c.header ? static_cast<orgl::CResource*>(orgl::LoadSoundBankHeader(nullptr, &b.stream, &heap))
                                       : orgl::LoadSoundBankData(nullptr, &b.stream, &heap);
    EXPECT_EQ(loaded, nullptr) << c.what;
    EXPECT_EQ(heap.GetUsedSize(), 0u) << c.what;
  }
  // A good container, so the missing allocator is the only reason to refuse; with a null owner
  // there is no device to ask for one.
  Bytes b(MakeSoundContainer("_DBW", Payload(4)));
  EXPECT_EQ(orgl::LoadSoundBankData(nullptr, &b.stream, nullptr), nullptr);  // no allocator at all
}

TEST(SoundStreamPack, TheTableLocatesEachStreamInTheFile) {
  CHeap heap;
  const std::vector<std::vector<u8>> streams = {Payload(10), Payload(3), {9, 8, 7, 6, 5}};
  const std::vector<u8> pack = MakeStreamPack(streams);
  Bytes head(pack);
  orgl::CSoundStreamset* set = orgl::LoadSoundStreamset(nullptr, &head.stream, pack.data(), pack.size(), &heap);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetRefCount(), 1u);
  EXPECT_EQ(set->GetStreamCount(), 3u);
  u32 table = 0;
  std::memcpy(&table, pack.data() + 12, 4);
  // Three streams: 24 + 3 * 4 = 36. The third entry is therefore read at 24 + 8 = 32 below.
  EXPECT_EQ(table, 36u);
  u32 offset = 0;
  ASSERT_TRUE(set->GetStreamOffset(2, &offset));
  u32 third = 0;
  std::memcpy(&third, pack.data() + 24 + 8, 4);
  EXPECT_EQ(offset, third);
  EXPECT_FALSE(set->GetStreamOffset(3, &offset));
  u8 read[5] = {};
  ASSERT_EQ(set->GetFile()->Read(read, 5, third, nullptr), eORSL_STR_FILE_OK);
  EXPECT_EQ(std::vector<u8>(read, read + 5), streams[2]);

  // A player's reference on the file keeps the set alive.
  set->GetFile()->AddRef();
  // The file's first reference took one on the set through OnFirstReference, so the set outlives
  // the caller's release below and goes with the file's last Release.
  EXPECT_EQ(set->GetRefCount(), 2u);
  orgl::ReleaseResourceRef(set);
  EXPECT_NE(heap.GetUsedSize(), 0u);
  set->GetFile()->Release();
  EXPECT_EQ(heap.GetUsedSize(), 0u);
}

TEST(SoundStreamPack, MalformedPacksAreRefused) {
  CHeap heap;
  const std::vector<u8> good = MakeStreamPack({Payload(8), Payload(8), Payload(8)});
  // Each use changes one word of a fresh copy: the version at 4, the pack size at 8, the table
  // size at 12, the count at 20, or an offset from 24 on.
  auto with = [&](size_t at, u32 value) {
    std::vector<u8> b = good;
    SetWord(&b, at, value);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<u8> bytes;
  };
  // The good table size is 36. A size of 32 has room for 2 offsets of the 3, a pack size of 30 is
  // less than the table, 30 bytes of input end 6 bytes into the offsets, and 0x40000000 entries
  // would come to 0 bytes if multiplied by 4 in 32 bits.
  const std::vector<Case> cases = {
      {"version", with(4, 0x31303030)},
      {"head below 24", with(12, 20)},
      {"table below its count", with(12, 32)},
      {"table past the pack", with(8, 30)},
      {"offset past the pack", with(24 + 4, static_cast<u32>(good.size()))},
      {"short table", std::vector<u8>(good.begin(), good.begin() + 30)},
      {"huge count", with(20, 0x40000000)},
  };
  for (const Case& c : cases) {
    Bytes b(c.bytes);
    EXPECT_EQ(orgl::LoadSoundStreamset(nullptr, &b.stream, c.bytes.data(), c.bytes.size(), &heap), nullptr)
        << c.what;
    EXPECT_EQ(heap.GetUsedSize(), 0u) << c.what;
  }
  Bytes b(good);
  EXPECT_EQ(orgl::LoadSoundStreamset(nullptr, &b.stream, static_cast<const void*>(nullptr), 0, &heap), nullptr);
  EXPECT_EQ(orgl::LoadSoundStreamset(nullptr, &b.stream, static_cast<const char*>(nullptr), 0, &heap), nullptr);
  // The null pointers above are refused before the stream is read, so it still stands at its start
  // and this call gets as far as the IsSafe check.
  std::vector<u8> plainMemory(1 << 16);
  orgl::CMemoryAllocator plain;
  ASSERT_TRUE(plain.Initialize(plainMemory.data(), plainMemory.size(), 4, 4, 16));
  EXPECT_EQ(orgl::LoadSoundStreamset(nullptr, &b.stream, good.data(), good.size(), &plain), nullptr);
}

}  // namespace
