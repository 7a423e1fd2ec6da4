/*
 * Checks the model file parser, its growing list and the record measures against files built in
 * memory by the fixture writer. The writer also reports the offset where it put each chunk,
 * section body and record, and the tests compare the parser's pointers with the buffer start plus
 * those offsets. Malformed input is made by changing a few bytes of a valid sample or cutting it
 * short. A parsed file points into the buffer it was given, so the buffer has to outlive its use,
 * while the lists of pointers come from a small heap that must be empty again after release.
 */
#include "engine/scene/model_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

#include "tools/fixtures/model_file.h"

namespace {

using orgl::scenegraphutil::CMcArray;
using orgl::scenegraphutil::CMcModelFile;
using talv::fixtures::McBytes;
using talv::fixtures::McFile;
using talv::fixtures::McGet32;
using talv::fixtures::McOffsets;
using talv::fixtures::McSet32;

// Chunk order of the sample model.
enum : size_t { kFm1g, kSkel0, kSkel1, kMm1g, kGm1g, kLloc, kOnun, kVnun, kSnun, kRiah, kRtxe, kNm1g };

// Gives each test its own 1 MiB heap with one file object on it. The member order matters:
// destruction runs backwards, so the file goes before the heap it allocates from, and the heap
// before the memory under it.
class ModelFileParse : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(heap_.Initialize(memory_.data(), memory_.size(), 4, 4, 16)); }
  void TearDown() override {
    // The lists have to be given back before the count, since the file object itself is destroyed
    // only after TearDown.
    file_.Release();
    EXPECT_EQ(heap_.CountUsedBlocks(), 0u) << "leaked";
  }

  McBytes Sample(McOffsets* offsets = nullptr) { return WriteModelFile(talv::fixtures::McSampleModel(), offsets); }
  // Copies nothing for the caller: the bytes must stay alive for as long as the getters of file_
  // are used.
  bool Parse(const McBytes& bytes) { return file_.Parse(bytes.data(), bytes.size(), &heap_); }

  std::vector<u8> memory_ = std::vector<u8>(1 << 20);
  orgl::CMemoryAllocator heap_;
  CMcModelFile file_;
};

TEST_F(ModelFileParse, EveryGetterPointsAtItsRecord) {
  McOffsets at;
  const McBytes bytes = Sample(&at);
  ASSERT_TRUE(Parse(bytes));
  const u8* base = bytes.data();
  // The section vectors are indexed by section type minus 1, so sectionRecords[0] holds the
  // materials and sectionRecords[8] the mesh groups.
  const auto& geometry = at.chunks[kGm1g];

  EXPECT_EQ(std::memcmp(&file_.GetHeader(), base, 24), 0);
  EXPECT_EQ(file_.GetFileInfoChunk(), base + at.chunks[kFm1g].chunk);
  ASSERT_EQ(file_.GetSkeletons().GetCount(), 2u);
  EXPECT_EQ(file_.GetSkeletons().Get(0), base + at.chunks[kSkel0].chunk);
  EXPECT_EQ(file_.GetSkeletons().Get(1), base + at.chunks[kSkel1].chunk);
  EXPECT_EQ(file_.GetMatrixChunk(), base + at.chunks[kMm1g].chunk);
  EXPECT_EQ(file_.GetGeometryChunk(), base + geometry.chunk);
  EXPECT_EQ(file_.GetExtraChunk(), base + at.chunks[kRtxe].chunk);
  EXPECT_EQ(file_.GetNm1gChunk(), base + at.chunks[kNm1g].chunk);

  ASSERT_EQ(file_.GetMaterialCount(), 2u);
  EXPECT_EQ(file_.GetMaterial(1), base + geometry.sectionRecords[0][1]);
  EXPECT_EQ(file_.GetMaterial(2), nullptr);
  ASSERT_EQ(file_.GetMatrixCount(), 3u);
  // Matrices start 16 bytes into the chunk and take 64 bytes each, so matrix 2 lies 2 * 64 = 128
  // bytes further on.
  EXPECT_EQ(file_.GetMatrix(2), base + at.chunks[kMm1g].chunk + 16 + 128);
  EXPECT_EQ(file_.GetMatrix(3), nullptr);

  using Getter = const u8* (CMcModelFile::*)(u32) const;
  using Counter = u32 (CMcModelFile::*)() const;
  // Pairs each count and getter with the offsets the writer recorded. The expected member is a
  // reference into at, which outlives the table.
  const struct {
    Counter count;
    Getter get;
    const std::vector<size_t>& expected;
  } lists[] = {
      {&CMcModelFile::GetTextureSetCount, &CMcModelFile::GetTextureSet, geometry.sectionRecords[1]},
      {&CMcModelFile::GetParameterSetCount, &CMcModelFile::GetParameterSet, geometry.sectionRecords[2]},
      {&CMcModelFile::GetVertexBufferCount, &CMcModelFile::GetVertexBuffer, geometry.sectionRecords[3]},
      {&CMcModelFile::GetVertexLayoutCount, &CMcModelFile::GetVertexLayout, geometry.sectionRecords[4]},
      {&CMcModelFile::GetJointPaletteCount, &CMcModelFile::GetJointPalette, geometry.sectionRecords[5]},
      {&CMcModelFile::GetIndexBufferCount, &CMcModelFile::GetIndexBuffer, geometry.sectionRecords[6]},
      {&CMcModelFile::GetSubmeshCount, &CMcModelFile::GetSubmesh, geometry.sectionRecords[7]},
      {&CMcModelFile::GetMeshGroupCount, &CMcModelFile::GetMeshGroup, geometry.sectionRecords[8]},
      {&CMcModelFile::GetVolumeCount, &CMcModelFile::GetVolume, at.chunks[kLloc].entryRecords[0]},
      {&CMcModelFile::GetOnun1Count, &CMcModelFile::GetOnun1, at.chunks[kOnun].entryRecords[0]},
      {&CMcModelFile::GetOnun2Count, &CMcModelFile::GetOnun2, at.chunks[kOnun].entryRecords[1]},
      {&CMcModelFile::GetVnunCount, &CMcModelFile::GetVnun, at.chunks[kVnun].entryRecords[0]},
      {&CMcModelFile::GetSnunCount, &CMcModelFile::GetSnun, at.chunks[kSnun].entryRecords[0]},
  };
  for (size_t l = 0; l < std::size(lists); ++l) {
    SCOPED_TRACE(l);
    const u32 count = (file_.*lists[l].count)();
    // Has to be fatal, because the loop below indexes the expected offsets by the parser's count.
    ASSERT_EQ(count, lists[l].expected.size());
    for (u32 i = 0; i < count; ++i) EXPECT_EQ((file_.*lists[l].get)(i), base + lists[l].expected[i]);
    // The first index past the end gives null, and so does the largest u32, which would slip
    // through a check that treated the index as signed.
    EXPECT_EQ((file_.*lists[l].get)(count), nullptr);
    EXPECT_EQ((file_.*lists[l].get)(0xFFFFFFFFu), nullptr);
  }

  f32 min[3], max[3];
  file_.GetBoundingBox(min, max);
  EXPECT_EQ(min[0], -1.0f);
  EXPECT_EQ(min[2], -3.0f);
  EXPECT_EQ(max[0], 4.0f);
  EXPECT_EQ(max[2], 6.0f);
  // The pointer lists are on the heap under the parser's tag while the file is loaded.
  EXPECT_GT(heap_.GetUsedSizeByTag(orgl::kAllocTagModelFile), 0u);
}

// Parses files whose one chunk is FM1G and checks what the getters answer when there is nothing
// behind them: 0 for a word, null for a record, and the largest float for the bounds.
TEST_F(ModelFileParse, FileInfoAloneIsAModel) {
  const struct {
    const char* version;
    // The number of words a body of that version holds, which does not simply grow with the
    // version: "0000" has as many as "3200".
    u32 words;
  } cases[] = {{"0000", 48}, {"0200", 32}, {"2200", 37}, {"3200", 48}};
  for (const auto& c : cases) {
    McFile model;
    // Moves the first chunk away from the end of the 24-byte header, so the parser has to find it
    // through headerSize.
    model.headerPadding = 8;
    model.chunks = {talv::fixtures::McFileInfo(c.version)};
    const McBytes bytes = WriteModelFile(model);  // the parsed file points into it
    // No Release comes between the cases. The buffer of the previous case is gone by now, so a new
    // parse must drop the old pointers without reading through them.
    ASSERT_TRUE(Parse(bytes)) << c.version;
    // The fixture's words count 1, 2, 3...; an older body lacks the last ones.
    EXPECT_EQ(file_.GetFileInfoWord(c.words - 1), c.words);
    // Index 32 is inside the 48 words of the newest version but past the body of "0200"; it reads
    // as 0 instead of running into whatever follows.
    EXPECT_EQ(file_.GetFileInfoWord(c.words), 0u);
    EXPECT_EQ(file_.GetFileInfoWord(0xFFFFFFFFu), 0u);
    EXPECT_EQ(file_.GetMatrix(0), nullptr);
    EXPECT_EQ(file_.GetMaterial(0), nullptr);
    f32 min[3], max[3];
    file_.GetBoundingBox(min, max);
    for (u32 i = 0; i < 3; ++i) {
      // Without a geometry chunk both corners are the largest float, the maximum included, so a
      // caller cannot take the result for a usable box.
      EXPECT_EQ(min[i], std::numeric_limits<f32>::max());
      EXPECT_EQ(max[i], std::numeric_limits<f32>::max());
    }
  }
}

// An empty chunk or entry is valid and adds no records, and an ONUN entry of another kind does not
// stop the walk.
TEST_F(ModelFileParse, EmptyRecordChunksAndEntriesOfOtherKinds) {
  using talv::fixtures::McRecordChunk;
  McFile model;
  model.chunks = {
      talv::fixtures::McFileInfo(),
      McRecordChunk("VNUN", "0100", {}),
      McRecordChunk("LLOC", "2100", {}),
      // A kind without records here is passed over by its entry size.
      McRecordChunk("ONUN", "4200", {{7, 3, {talv::fixtures::McVolume(2)}}, {2, 3, {talv::fixtures::McOnun2(1, 1)}}}),
      McRecordChunk("SNUN", "0100", {{1, 6, {}}}),
  };
  McOffsets at;
  const McBytes bytes = WriteModelFile(model, &at);
  ASSERT_TRUE(Parse(bytes));
  EXPECT_EQ(file_.GetVnunCount(), 0u);
  EXPECT_EQ(file_.GetOnun1Count(), 0u);
  ASSERT_EQ(file_.GetOnun2Count(), 1u);
  // The writer counts the skipped entry as well, so the kind 2 entry is number 1 in its offsets
  // although its record is the first the parser lists.
  EXPECT_EQ(file_.GetOnun2(0), bytes.data() + at.chunks[3].entryRecords[1][0]);
}

// The versions of RIAH, NM1G and RTXE are not checked, and RIAH may occur twice. The matrix chunk
// comes last on purpose: it is found only if each chunk before it was stepped over by its stated
// size.
TEST_F(ModelFileParse, ChunksWithoutAReaderAreWalkedPastWhole) {
  using talv::fixtures::McRaw;
  McFile model;
  model.chunks = {talv::fixtures::McFileInfo(), McRaw("RIAH", "9999", {1, 2, 3, 4}), McRaw("NM1G", "0000", {}),
                  McRaw("RIAH", "0100", {}), McRaw("RTXE", "7777", {9, 9, 9, 9, 9, 9, 9, 9}),
                  talv::fixtures::McMatrices(1)};
  McOffsets at;
  const McBytes bytes = WriteModelFile(model, &at);
  ASSERT_TRUE(Parse(bytes));
  // The getter returns the start of the chunk header, so a chunk with an empty body still gives a
  // pointer.
  EXPECT_EQ(file_.GetNm1gChunk(), bytes.data() + at.chunks[2].chunk);
  EXPECT_EQ(file_.GetExtraChunk(), bytes.data() + at.chunks[4].chunk);
  EXPECT_EQ(file_.GetMatrix(0), bytes.data() + at.chunks[5].chunk + 16);
}

// Each case damages a fresh copy of the sample in one respect and expects a refusal. Entry words
// differ by chunk: an unknown one is refused in VNUN and SNUN, while ONUN passes over it. Some
// counts are chosen so that a size computed in 32 bits would wrap to a small number and be
// accepted.
TEST_F(ModelFileParse, MalformedFilesAreRefused) {
  McOffsets at;
  const McBytes sample = Sample(&at);
  auto chunk = [&](size_t k) { return at.chunks[k].chunk; };
  // Gives the start of a section's body. The 8-byte block header lies just before it, so the cases
  // that subtract 8 change the low byte of the section type.
  auto section = [&](u32 type) { return at.chunks[kGm1g].sectionBodies[type - 1]; };
  auto tag = [](McBytes& b, size_t where, const char* text) { std::memcpy(b.data() + where, text, 4); };
  const struct {
    const char* what;
    std::function<void(McBytes&)> edit;
  } cases[] = {
      {"file magic", [&](McBytes& b) { tag(b, 0, "_M2G"); }},
      {"file version 7300", [&](McBytes& b) { tag(b, 4, "7300"); }},
      {"file version 2300", [&](McBytes& b) { tag(b, 4, "2300"); }},
      {"header size below 24", [&](McBytes& b) { McSet32(b, 12, 20); }},
      {"header size past the end", [&](McBytes& b) { McSet32(b, 12, static_cast<u32>(b.size() + 1)); }},
      {"first chunk not FM1G", [&](McBytes& b) { tag(b, chunk(kFm1g), "SM1G"); }},
      {"FM1G version 3300", [&](McBytes& b) { tag(b, chunk(kFm1g) + 4, "3300"); }},
      {"FM1G size past the end", [&](McBytes& b) { McSet32(b, chunk(kFm1g) + 8, static_cast<u32>(b.size())); }},
      {"SM1G version", [&](McBytes& b) { tag(b, chunk(kSkel1) + 4, "2200"); }},
      {"MM1G version", [&](McBytes& b) { tag(b, chunk(kMm1g) + 4, "0100"); }},
      {"MM1G count past its chunk", [&](McBytes& b) { McSet32(b, chunk(kMm1g) + 12, 4); }},
      {"GM1G version 4300", [&](McBytes& b) { tag(b, chunk(kGm1g) + 4, "4300"); }},
      {"section type 10", [&](McBytes& b) { b[section(3) - 8] = 10; }},
      {"section type 0", [&](McBytes& b) { b[section(3) - 8] = 0; }},
      {"material count past the end", [&](McBytes& b) { McSet32(b, section(1), 0x10000000); }},
      {"submesh range count past the end", [&](McBytes& b) {
         // The range count is at +32. In 32 bits 36 + 20 * 0xFFFFFFFF would wrap to 16 and look
         // like a small record.
         McSet32(b, at.chunks[kGm1g].sectionRecords[7][0] + 32, 0xFFFFFFFF);
       }},
      {"parameter smaller than its head", [&](McBytes& b) {
         // The set starts with its parameter count, so +4 is the size word of the first parameter.
         // A size of 0 would also keep a walk from advancing.
         McSet32(b, at.chunks[kGm1g].sectionRecords[2][0] + 4, 0);
       }},
      {"parameter name past its record", [&](McBytes& b) {
         // This is the name length of the first parameter; its record size stays as it was, so the
         // name no longer fits in it.
         McSet32(b, at.chunks[kGm1g].sectionRecords[2][0] + 8, 0x7FFFFFFF);
       }},
      {"vertex bytes past the end", [&](McBytes& b) {
         // Changes the stride, which is multiplied by the vertex count left in place.
         McSet32(b, at.chunks[kGm1g].sectionRecords[3][0] + 4, 0xFFFFFFFF);
       }},
      {"layout element count past the end", [&](McBytes& b) {
         // The word changed is the stream count at the start of the record. It puts the element
         // count at 4 + 4 * 0x3FFFFFFF = 2^32, which a 32-bit offset would turn into 0.
         McSet32(b, at.chunks[kGm1g].sectionRecords[4][0], 0x3FFFFFFF);
       }},
      {"mesh index count past the end", [&](McBytes& b) {
         // Past the 36-byte group head, +24 is the index count of the first mesh. 4 * 0x40000000
         // is 2^32, which would be 0 in 32 bits.
         McSet32(b, at.chunks[kGm1g].sectionRecords[8][0] + 36 + 24, 0x40000000);
       }},
      {"LLOC version", [&](McBytes& b) { tag(b, chunk(kLloc) + 4, "2000"); }},
      {"LLOC items past the end", [&](McBytes& b) { McSet32(b, at.chunks[kLloc].entryRecords[0][0] + 4, 0x1000000); }},
      {"ONUN version", [&](McBytes& b) { tag(b, chunk(kOnun) + 4, "4100"); }},
      {"ONUN record count past the end", [&](McBytes& b) { McSet32(b, at.chunks[kOnun].entryRecords[0][0] - 4, 9); }},
      {"VNUN version", [&](McBytes& b) { tag(b, chunk(kVnun) + 4, "1100"); }},
      {"VNUN entry word", [&](McBytes& b) { McSet32(b, chunk(kVnun) + 16, 0x40001); }},
      {"SNUN version", [&](McBytes& b) { tag(b, chunk(kSnun) + 4, "0200"); }},
      {"SNUN entry word", [&](McBytes& b) { McSet32(b, chunk(kSnun) + 16, 0x60002); }},
      {"SNUN bytes past the end", [&](McBytes& b) { McSet32(b, at.chunks[kSnun].entryRecords[0][0] + 24, 1u << 30); }},
      {"RIAH size past the end", [&](McBytes& b) { McSet32(b, chunk(kRiah) + 8, 0x7FFFFFFF); }},
      {"chunk smaller than its header", [&](McBytes& b) { McSet32(b, chunk(kRtxe) + 8, 0); }},
      {"unknown chunk", [&](McBytes& b) { tag(b, chunk(kNm1g), "XM1G"); }},
      {"second MM1G", [&](McBytes& b) {
         // Turns the second skeleton into a well-formed matrix chunk with the right version and a
         // count of 0, so the duplicate is the one thing left to refuse when the sample's own MM1G
         // follows.
         tag(b, chunk(kSkel1), "MM1G");
         tag(b, chunk(kSkel1) + 4, "0200");
         McSet32(b, chunk(kSkel1) + 12, 0);
       }},
      {"more chunks than the file holds", [&](McBytes& b) { McSet32(b, 20, 13); }},
  };
  for (const auto& c : cases) {
    McBytes bytes = sample;
    c.edit(bytes);
    // The same file object is used throughout, so a refusal must also leave it fit for the next
    // parse.
    EXPECT_FALSE(Parse(bytes)) << c.what;
  }
  // The unedited sample still parses, which ties the refusals above to the edits.
  ASSERT_TRUE(Parse(sample));
}

// Cuts the sample at every length from 0 to one byte short. The last chunk ends with the file, so
// even the loss of one byte leaves a chunk that is not all there.
TEST_F(ModelFileParse, EveryTruncationIsRefused) {
  const McBytes sample = Sample();
  for (size_t size = 0; size < sample.size(); ++size) {
    // A copy of exactly `size` bytes, so a read past it is caught by the sanitizers.
    const McBytes prefix(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(size));
    ASSERT_FALSE(Parse(prefix)) << size;
  }
  // A null pointer is refused even when a size comes with it.
  EXPECT_FALSE(file_.Parse(nullptr, 64, &heap_));
}

TEST_F(ModelFileParse, AParseStartsOverAndFailsWithoutMemory) {
  const McBytes sample = Sample();
  ASSERT_TRUE(Parse(sample));
  // A refused file leaves nothing of the earlier one behind.
  McBytes broken = sample;
  // Makes the version "9300". Its word minus that of "3300" is 6, above the 3 that
  // IsModelFileVersion allows.
  broken[4] = '9';
  EXPECT_FALSE(Parse(broken));
  EXPECT_EQ(file_.GetSubmeshCount(), 0u);
  EXPECT_EQ(file_.GetSkeletons().GetCount(), 0u);
  EXPECT_EQ(file_.GetGeometryChunk(), nullptr);
  // The blocks are back before Release is called, so the failed parse itself gave them up.
  EXPECT_EQ(heap_.CountUsedBlocks(), 0u);

  // Without an allocator there is nowhere to put the lists, so a valid file is refused too.
  EXPECT_FALSE(file_.Parse(sample.data(), sample.size(), nullptr));

  // A heap too small for every list's first step.
  std::vector<u8> small(1024);
  // A list's first step of 64 pointers takes 512 bytes where a pointer has 8, so two lists would
  // need all 1024 bytes and leave none for the heap's own bookkeeping.
  orgl::CMemoryAllocator tiny;
  ASSERT_TRUE(tiny.Initialize(small.data(), small.size(), 4, 4, 16));
  CMcModelFile file;
  EXPECT_FALSE(file.Parse(sample.data(), sample.size(), &tiny));
  // Release is allowed after a failed parse, and the heap is empty afterwards.
  file.Release();
  EXPECT_EQ(tiny.CountUsedBlocks(), 0u);
}

TEST(ModelFileFormat, WalkSizes) {
  using talv::fixtures::McIndexBuffer;
  // Three 16-bit indices take 6 bytes plus 2 of padding.
  const McBytes indices = McIndexBuffer(3, 16);
  EXPECT_EQ(indices.size(), 20u);
  EXPECT_EQ(orgl::MeasureSectionRecord(7, indices.data(), indices.size()), 20u);
  // One byte short gives 0, not the 19 bytes that are there.
  EXPECT_EQ(orgl::MeasureSectionRecord(7, indices.data(), 19), 0u);
  // An "SNUN" record with no pairs, and the largest words a record can claim.
  const McBytes snun = talv::fixtures::McSnun(0, 0, 1, 0, 0, 0);
  // 240 is the 192-byte head plus 48.
  EXPECT_EQ(orgl::MeasureSnunRecord(snun.data(), snun.size()), 240u);
  McBytes huge = talv::fixtures::McOnun1(0, 0, 0, 0, 0);
  for (size_t w = 4; w <= 20; w += 4) McSet32(huge, w, 0xFFFFFFFF);
  // With all five words at the maximum the weights add up to 10 + 12 + 1 + 1 + 1 = 25. The largest
  // possible available keeps the bound out of the way, so just the arithmetic is tested, and the
  // measure reads no further than the first 24 bytes.
  EXPECT_EQ(orgl::MeasureOnun1Record(huge.data(), ~u64{0}), 100 + 4 * (25 * u64{0xFFFFFFFF}));
  // Type 1 has no measure, whatever the bytes say.
  EXPECT_EQ(orgl::MeasureSectionRecord(1, huge.data(), huge.size()), 0u);
  EXPECT_EQ(McGet32(huge, 4), 0xFFFFFFFFu);
}

// Checks that capacity grows in multiples of 64 items and only when the next item does not fit:
// the 64th append still uses the first block, and the 65th takes the list to 128.
TEST(ModelFileArray, GrowsInStepsOf64WithTheParserTag) {
  std::vector<u8> memory(1 << 16);
  orgl::CMemoryAllocator heap;
  ASSERT_TRUE(heap.Initialize(memory.data(), memory.size(), 4, 4, 16));
  {
    CMcArray<u32> list;
    EXPECT_FALSE(list.Append(1)) << "no allocator";
    list.SetAllocator(&heap);
    const struct {
      u64 appendTo;
      u64 capacity;
    } steps[] = {{1, 64}, {64, 64}, {65, 128}, {129, 192}};
    for (const auto& s : steps) {
      while (list.GetCount() < s.appendTo) ASSERT_TRUE(list.Append(static_cast<u32>(list.GetCount() * 3)));
      EXPECT_EQ(list.GetCapacity(), s.capacity) << s.appendTo;
    }
    // Reads every item back after three growths, which shows that moving to a larger block keeps
    // the contents.
    for (u32 i = 0; i < list.GetCount(); ++i) ASSERT_EQ(list.Get(i), i * 3);
    EXPECT_EQ(heap.GetBlockHeader(list.GetItems())->tag, orgl::kAllocTagModelFile);
    // A shortfall of several steps is taken at once.
    ASSERT_TRUE(list.Reserve(1000));
    // 1000 items round up to 16 * 64 = 1024.
    EXPECT_EQ(list.GetCapacity(), 1024u);
    // Out of memory: the list keeps what it had.
    EXPECT_FALSE(list.Reserve(1u << 20));
    EXPECT_EQ(list.GetCapacity(), 1024u);
    EXPECT_EQ(list.Get(128), 384u);
  }
  // The list has gone out of scope here, and its destructor has returned the block.
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
}

}  // namespace
