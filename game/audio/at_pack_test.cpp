/*
 * Builds packs with the fixtures, damages single words of them and checks what ReadPackHead and
 * CAtPack make of the result. Most tests go through SRead, which puts the pack behind filler bytes
 * in a memory file, reads it into a buffer and leaves that buffer for a CAtPack to open. One test
 * takes the longer way through a whole stream set, and CGate stands in for the player that may
 * stop a body read. The last test covers the two helpers that work on a raw head and on rule
 * flags. The sizes tried sit on both sides of each limit, so that a check off by one byte shows.
 */
#include "game/audio/at_pack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/memory.h"
#include "sound/sound_containers.h"
#include "tools/fixtures/bytes.h"
#include "tools/fixtures/at_pack.h"
#include "tools/fixtures/sound_containers.h"

namespace {

using namespace talv::fixtures;

// The lead is left at the fixture's default, which the read-back test sees as 1000. Section 0 has
// one list for section 1 and one empty list for any target; section 1 has no lists.
AtSectionPack TwoSections() {
  AtSectionPack p;
  p.extraLead = 250;
  AtSection intro;
  intro.id = 10;
  intro.audio = {1, 2, 3, 4};
  intro.length = 96000;
  intro.loopStart = 48000;
  intro.loopLength = 48000;
  intro.upbeat = 120;
  // The second rule holds a different value in each field, so a field read from the wrong offset
  // shows up.
  intro.lists = {{1, {{kAtRuleAtOnce | 0x21, 0, 1000, 0, 300, 200, 0}, {kAtRuleRandom, 5, 6, -7, 8, 9, 200}}},
                 {kAtAnyTarget, {}}};
  AtSection loop;
  loop.id = 20;
  loop.rate = 44100;
  loop.audio = {9, 8, 7};
  p.sections = {intro, loop};
  return p;
}

// Node 0 is a link, since its clip 0xFFFF is past the two clips; nodes 1 and 2 carry clips 0 and
// 1.
AtClipPack ThreeNodes() {
  AtClipPack p;
  p.lead = 400;
  p.nodes = {{0, 0xFFFF, 1, -1}, {5, 0, 2, 2}, {6, 1, -1, -1}};
  p.clips = {{{1, 1, 1}, 100, 2000}, {{2, 2}, 0, 1500}};
  return p;
}

class CGate : public IAtPackReadGate {
 public:
  // Counts the calls, so a test can tell a gate that was never asked from one that said yes.
  bool MayReadBody() override {
    ++asked;
    return allow;
  }
  bool allow = true;
  int asked = 0;
};

// A pack at a track offset of a memory file, read into a buffer of `capacity`.
struct SRead {
  // The filler in front puts the track at a nonzero offset, so a read that forgot trackOffset
  // would find 0xEE bytes in place of the magic.
  SRead(const std::vector<u8>& pack, u32 capacity = kAtMusicPackCapacity, u64 offset = 32)
      : bytes(offset, 0xEE), buffer(capacity) {
    bytes.insert(bytes.end(), pack.begin(), pack.end());
    file.OpenMemory(bytes.data(), static_cast<u32>(bytes.size()), nullptr);
    trackOffset = offset;
  }
  i32 Read(IAtPackReadGate* gate = nullptr) {
    return ReadPackHead(&file, trackOffset, buffer.data(), static_cast<u32>(buffer.size()), gate);
  }
  std::vector<u8> bytes, buffer;
  COrslStrFile file;
  u64 trackOffset = 0;
};

TEST(AtPack, TracksOfAStreamSetAreToldApartAndReadBack) {
  std::vector<u8> plain(200, 0x4F);
  // These four bytes match neither pack magic, which is all that makes the track plain.
  std::memcpy(plain.data(), "OggS", 4);
  const std::vector<u8> data = MakeStreamPack({plain, MakeAtSectionPack(TwoSections()), MakeAtClipPack(ThreeNodes())});
  std::vector<u8> memory(1 << 20);
  orgl::CSafeMemoryAllocator heap;
  heap.Initialize(memory.data(), memory.size(), 4, 4, 16);
  orgl::CByteArrayInputStream stream;
  stream.Open(data.data(), 0, data.size());
  orgl::CSoundStreamset* set = orgl::LoadSoundStreamset(nullptr, &stream, data.data(), static_cast<u32>(data.size()), &heap);
  ASSERT_NE(set, nullptr);
  std::vector<u8> buffer(kAtMusicPackCapacity);
  const i32 expected[] = {eAT_PACK_PLAIN, eAT_PACK_SECTIONS, eAT_PACK_CLIPS};
  for (u32 track = 0; track < 3; ++track) {
    u32 offset = 0;
    ASSERT_TRUE(set->GetStreamOffset(track, &offset));
    EXPECT_EQ(ReadPackHead(set->GetFile(), offset, buffer.data(), kAtMusicPackCapacity, nullptr), expected[track]);
  }

  // The section pack's audio lies behind its tables, from the track's start.
  u32 offset = 0;
  // The loop above left the clip pack in the buffer, so the section pack has to be read again
  // before it is opened.
  set->GetStreamOffset(1, &offset);
  ASSERT_EQ(ReadPackHead(set->GetFile(), offset, buffer.data(), kAtMusicPackCapacity, nullptr), eAT_PACK_SECTIONS);
  CAtPack pack;
  ASSERT_TRUE(pack.Open(buffer.data(), kAtMusicPackCapacity, eAT_PACK_SECTIONS));
  S_AT_SECTION loop;
  ASSERT_TRUE(pack.GetSection(1, &loop));
  u8 audio[3] = {};
  // The offset in the record counts from the start of the track, so the track's own offset in the
  // file is added. The fixture gives this section three bytes of audio, which is what the array
  // holds.
  ASSERT_EQ(set->GetFile()->Read(audio, loop.dataSize, offset + loop.dataOffset, nullptr), eORSL_STR_FILE_OK);
  EXPECT_EQ(audio[0], 9);
  EXPECT_EQ(audio[2], 7);
  // The set was loaded with this heap, so it is released before the heap is terminated.
  orgl::ReleaseResourceRef(set);
  heap.Terminate();
}

TEST(AtPack, SectionPackReadsBack) {
  SRead r(MakeAtSectionPack(TwoSections()));
  ASSERT_EQ(r.Read(), eAT_PACK_SECTIONS);
  CAtPack pack;
  ASSERT_TRUE(pack.Open(r.buffer.data(), static_cast<u32>(r.buffer.size()), eAT_PACK_SECTIONS));
  EXPECT_EQ(pack.GetLeadMs(), 1000u) << "0 reads as 1000";
  EXPECT_EQ(pack.GetExtraLeadMs(), 250u);
  // The word that counts nodes in a clip pack holds 2 here, the section count; the kind check is
  // what turns it into 0.
  EXPECT_EQ(pack.GetNodeCount(), 0u);
  ASSERT_EQ(pack.GetSectionCount(), 2u);
  EXPECT_EQ(pack.FindSection(20), 1);
  EXPECT_EQ(pack.FindSection(30), -1);

  S_AT_SECTION s;
  ASSERT_TRUE(pack.GetSection(0, &s));
  EXPECT_EQ(s.id, 10u);
  EXPECT_EQ(s.loopStart, 48000u);
  EXPECT_EQ(s.upbeatMs, 120u);
  EXPECT_EQ(s.listCount, 2u);
  // The fourth byte of the first section's audio, looked up in the file's bytes because the pack
  // buffer need not hold audio.
  EXPECT_EQ(r.bytes[r.trackOffset + s.dataOffset + 3], 4);
  EXPECT_FALSE(pack.GetSection(2, &s));

  ASSERT_TRUE(pack.GetSection(0, &s));
  S_AT_TRANSITION_LIST list;
  ASSERT_TRUE(pack.GetTransitionList(s, 1, &list));
  EXPECT_EQ(list.target, kAtAnyTarget);
  S_AT_RULE rule;
  // This list has no rules, so even index 0 is missing.
  EXPECT_FALSE(pack.GetRule(list, 0, &rule));
  ASSERT_TRUE(pack.GetTransitionList(s, 0, &list));
  EXPECT_EQ(list.target, 1u);
  ASSERT_TRUE(pack.GetRule(list, 1, &rule));
  EXPECT_EQ(rule.flags, kAtRuleRandom);
  EXPECT_EQ(rule.entryMs, -7);
  EXPECT_EQ(rule.fadeInMs, 9u);
  EXPECT_EQ(rule.threshold, 200);
  EXPECT_FALSE(pack.GetRule(list, 2, &rule));
  EXPECT_FALSE(pack.GetTransitionList(s, 2, &list));
}

TEST(AtPack, ClipPackReadsBack) {
  SRead r(MakeAtClipPack(ThreeNodes()));
  ASSERT_EQ(r.Read(), eAT_PACK_CLIPS);
  CAtPack pack;
  ASSERT_TRUE(pack.Open(r.buffer.data(), static_cast<u32>(r.buffer.size()), eAT_PACK_CLIPS));
  EXPECT_EQ(pack.GetLeadMs(), 400u);
  // The reverse of the node count check on a section pack: the same word holds 3 nodes here.
  EXPECT_EQ(pack.GetSectionCount(), 0u);
  ASSERT_EQ(pack.GetNodeCount(), 3u);
  ASSERT_EQ(pack.GetClipCount(), 2u);
  S_AT_NODE node;
  ASSERT_TRUE(pack.GetNode(1, &node));
  EXPECT_EQ(node.id, 5);
  EXPECT_EQ(node.clip, 0);
  EXPECT_EQ(node.next, 2);
  EXPECT_EQ(node.alternative, 2);
  EXPECT_FALSE(pack.GetNode(3, &node));
  S_AT_CLIP clip;
  ASSERT_TRUE(pack.GetClip(1, &clip));
  EXPECT_EQ(clip.lengthMs, 1500u);
  EXPECT_EQ(clip.dataSize, 2u);
  EXPECT_EQ(r.bytes[r.trackOffset + clip.dataOffset], 2);
  EXPECT_FALSE(pack.GetClip(2, &clip));
}

TEST(AtPack, HeadChecks) {
  const std::vector<u8> sections = MakeAtSectionPack(TwoSections());
  const std::vector<u8> clips = MakeAtClipPack(ThreeNodes());
  u32 sectionTotal, clipTotal;
  std::memcpy(&sectionTotal, sections.data() + kAtSectionTotal, 4);
  std::memcpy(&clipTotal, clips.data() + kAtClipTotal, 4);
  // Each case overwrites one word at `at` in a fresh copy of a good pack, so its result comes from
  // that field alone.
  struct Case {
    const char* what;
    bool clipPack;
    size_t at;
    u32 value;
    i32 result;
  };
  // The magics are written as little-endian words: 0x4C535441 is "ATSL", and 0x50535441 + 1 turns
  // "ATSP" into "BTSP". The two huge counts are picked for their products: 0x0CCCCCCD * 40 leaves
  // 8 in 32 bits and 0x40000000 * 12 leaves 0, so a 32-bit check would accept both.
  const Case cases[] = {
      {"section pack as written", false, 0, 0x4C535441, eAT_PACK_SECTIONS},
      {"section pack with version byte 3", false, kAtHeadVersion, 0x03020000, eAT_PACK_REFUSED},
      {"section pack with byte 13 at 2", false, kAtHeadVersion, 0x01020000 | 0x200, eAT_PACK_REFUSED},
      {"section pack with byte 13 at 1", false, kAtHeadVersion, 0x01000100, eAT_PACK_SECTIONS},
      {"head limit 65", false, kAtHeadLimit, 65, eAT_PACK_REFUSED},
      {"section count wraps in 32 bits", false, kAtSectionCount, 0x0CCCCCCD, eAT_PACK_REFUSED},
      {"total above the buffer", false, kAtSectionTotal, kAtMusicPackCapacity + 1, eAT_PACK_REFUSED},
      {"clip pack with version byte 1", true, kAtHeadVersion, 0x01000000, eAT_PACK_REFUSED},
      {"clip count too large", true, kAtClipCount, 3, eAT_PACK_REFUSED},
      {"node count too large", true, kAtNodeCount, 0x40000000, eAT_PACK_REFUSED},
      {"clip pack head limit 65", true, kAtHeadLimit, 65, eAT_PACK_REFUSED},
      {"other magic is a plain stream", true, 0, 0x50535441 + 1, eAT_PACK_PLAIN},
  };
  for (const Case& c : cases) {
    std::vector<u8> pack = c.clipPack ? clips : sections;
    PutAt(&pack, c.at, c.value);
    SRead r(pack);
    EXPECT_EQ(r.Read(), c.result) << c.what;
  }

  // The table may end exactly at the total, not one byte beyond.
  std::vector<u8> pack = sections;
  // A 64-byte head and two sections of 40 bytes. The lists and rules now lie past the total, which
  // the head check does not look at.
  PutAt(&pack, kAtSectionTotal, u32{64 + 80});
  EXPECT_EQ(SRead(pack).Read(), eAT_PACK_SECTIONS);
  PutAt(&pack, kAtSectionTotal, u32{64 + 79});
  EXPECT_EQ(SRead(pack).Read(), eAT_PACK_REFUSED);
}

TEST(AtPack, TheBufferLimitsThePack) {
  const std::vector<u8> pack = MakeAtSectionPack(TwoSections());
  u32 total;
  std::memcpy(&total, pack.data() + kAtSectionTotal, 4);
  EXPECT_EQ(SRead(pack, total).Read(), eAT_PACK_SECTIONS);
  // One byte short is refused from the head alone, before the body is read.
  EXPECT_EQ(SRead(pack, total - 1).Read(), eAT_PACK_REFUSED);
  EXPECT_EQ(SRead(pack, 63).Read(), eAT_PACK_REFUSED) << "no room for the head";
  CAtPack view;
  std::vector<u8> buffer(pack.begin(), pack.end());
  // Open makes its own size check, so a buffer shorter than the pack's total is refused here too.
  EXPECT_FALSE(view.Open(buffer.data(), total - 1, eAT_PACK_SECTIONS));
  EXPECT_FALSE(view.Open(buffer.data(), total, eAT_PACK_PLAIN));
  EXPECT_TRUE(view.Open(buffer.data(), total, eAT_PACK_SECTIONS));
}

TEST(AtPack, APackNoLargerThanItsHeadReadsNoBody) {
  AtSectionPack empty;
  std::vector<u8> pack = MakeAtSectionPack(empty);
  ASSERT_EQ(pack.size(), 64u);
  CGate gate;
  // A gate that says no would refuse the pack if it were asked, so success here already shows that
  // it was not.
  gate.allow = false;
  SRead r(pack, kAtMusicPackCapacity, 0);
  EXPECT_EQ(r.Read(&gate), eAT_PACK_SECTIONS);
  EXPECT_EQ(gate.asked, 0);
  CAtPack view;
  // The view's size is raised to the 64 bytes of the head, so the head fields can still be read.
  ASSERT_TRUE(view.Open(r.buffer.data(), kAtMusicPackCapacity, eAT_PACK_SECTIONS));
  EXPECT_EQ(view.GetSectionCount(), 0u);

  AtClipPack clips;
  // The gate still says no, and the empty clip pack is accepted as well.
  EXPECT_EQ(SRead(MakeAtClipPack(clips)).Read(&gate), eAT_PACK_CLIPS);
}

TEST(AtPack, ANewerPlayRefusesTheBody) {
  CGate gate;
  SRead r(MakeAtSectionPack(TwoSections()));
  EXPECT_EQ(r.Read(&gate), eAT_PACK_SECTIONS);
  EXPECT_EQ(gate.asked, 1);
  gate.allow = false;
  // The head is read and passes again; the refusal comes from the gate, just before the body.
  EXPECT_EQ(r.Read(&gate), eAT_PACK_REFUSED);
}

TEST(AtPack, TruncatedTracksAreRefused) {
  for (const std::vector<u8>& pack : {MakeAtSectionPack(TwoSections()), MakeAtClipPack(ThreeNodes())}) {
    u32 total;
    // The fourth magic byte tells the two kinds apart, and each keeps its total at a different
    // offset.
    std::memcpy(&total, pack.data() + (pack[3] == 'L' ? kAtSectionTotal : kAtClipTotal), 4);
    // Sizes below 64 fail on the head; 64 gets through the head checks and fails on the body, and
    // total - 1 lacks just the body's last byte.
    for (size_t size : {size_t{0}, size_t{4}, size_t{63}, size_t{64}, size_t{total - 1}}) {
      SRead r(std::vector<u8>(pack.begin(), pack.begin() + static_cast<std::ptrdiff_t>(size)));
      EXPECT_EQ(r.Read(), eAT_PACK_REFUSED) << size;
    }
    // Exactly `total` bytes are enough, because ReadPackHead reads nothing behind them.
    EXPECT_NE(SRead(std::vector<u8>(pack.begin(), pack.begin() + total)).Read(), eAT_PACK_REFUSED);
  }
  std::vector<u8> buffer(64);
  COrslStrFile closed;
  // A file object that was never opened fails its first read; the null file is refused before a
  // read is tried.
  EXPECT_EQ(ReadPackHead(&closed, 0, buffer.data(), 64, nullptr), eAT_PACK_REFUSED);
  EXPECT_EQ(ReadPackHead(nullptr, 0, buffer.data(), 64, nullptr), eAT_PACK_REFUSED);
}

// Tables the head does not cover read as missing when they point outside the pack.
TEST(AtPack, CorruptInnerTablesReadAsMissing) {
  const std::vector<u8> good = MakeAtSectionPack(TwoSections());
  u32 total;
  std::memcpy(&total, good.data() + kAtSectionTotal, 4);
  struct Case {
    const char* what;
    size_t at;  // a field of section 0
    u32 value;
    bool listReadable;
    bool ruleReadable;
  };
  // Offsets 32 and 36 in a section record are listOffset and listCount. At total - 8 a 16-byte
  // list record has half its bytes left, so it reads as missing, while a huge count does no harm
  // to the lists that are really there.
  const Case cases[] = {
      {"list table outside", 64 + 32, total - 8, false, false},
      {"list count huge", 64 + 36, 0x20000000, true, true},
  };
  for (const Case& c : cases) {
    std::vector<u8> pack = good;
    PutAt(&pack, c.at, c.value);
    SRead r(pack);
    ASSERT_EQ(r.Read(), eAT_PACK_SECTIONS) << c.what;
    CAtPack view;
    ASSERT_TRUE(view.Open(r.buffer.data(), kAtMusicPackCapacity, eAT_PACK_SECTIONS));
    S_AT_SECTION s;
    ASSERT_TRUE(view.GetSection(0, &s));
    S_AT_TRANSITION_LIST list;
    EXPECT_EQ(view.GetTransitionList(s, 0, &list), c.listReadable) << c.what;
    // With the huge count this index passes the count test. 0x1FFFFFFF * 16 is 0x1FFFFFFF0, which
    // 32 bits would cut to minus 16 and so land inside the pack; in 64 bits it lies far outside.
    // In the first case the count of 2 already refuses it.
    EXPECT_FALSE(view.GetTransitionList(s, 0x1FFFFFFF, &list)) << c.what;
  }

  // Rule tables: outside the pack, or a negative count.
  SRead r(good);
  ASSERT_EQ(r.Read(), eAT_PACK_SECTIONS);
  CAtPack view;
  ASSERT_TRUE(view.Open(r.buffer.data(), kAtMusicPackCapacity, eAT_PACK_SECTIONS));
  S_AT_SECTION s;
  S_AT_TRANSITION_LIST list;
  S_AT_RULE rule;
  ASSERT_TRUE(view.GetSection(0, &s));
  ASSERT_TRUE(view.GetTransitionList(s, 0, &list));
  S_AT_TRANSITION_LIST bad = list;
  // A rule is 28 bytes, so this one would end a single byte past the pack.
  bad.ruleOffset = total - 27;
  EXPECT_FALSE(view.GetRule(bad, 0, &rule));
  bad = list;
  bad.ruleCount = -1;
  EXPECT_FALSE(view.GetRule(bad, 0, &rule));
  // Rule 1 would start at 0xFFFFFFF0 + 28, which wraps to 12 in 32 bits and would read from the
  // head.
  bad.ruleOffset = 0xFFFFFFF0;
  bad.ruleCount = 2;
  EXPECT_FALSE(view.GetRule(bad, 1, &rule));
}

TEST(AtPack, ExtraLeadAndQueueFlags) {
  std::vector<u8> head = MakeAtSectionPack(TwoSections());
  EXPECT_EQ(GetExtraLead(head.data()), 250u);
  // The highest version word below 0x01020000; the field still holds 250 but no longer counts.
  PutAt<u32>(&head, kAtHeadVersion, 0x0101FFFF);
  EXPECT_EQ(GetExtraLead(head.data()), 0u);

  struct Case {
    u32 rule, queue;
  };
  // Code 4 lies outside the curves in either half and gives nothing. 0x5331 mixes it all: fade-out
  // 1, fade-in 3 and overlap give 0x3110, while the at-once, matched and random bits leave no
  // trace.
  const Case cases[] = {
      {0, 0},         {1, 0x100},         {3, 0x300},      {4, 0},          {0x20, 0x2000},
      {0x40, 0},      {0x1000, 0x10},     {0x2000, 0x20},  {0x3000, 0x10},  {0x5331, 0x3110},
  };
  for (const Case& c : cases) EXPECT_EQ(AtRuleQueueFlags(c.rule), c.queue) << std::hex << c.rule;
}

}  // namespace
