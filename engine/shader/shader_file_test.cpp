// Shader-set files of every header layout load into the same wide form; the
// tables resolve; malformed files are refused with nothing left allocated.
#include "engine/shader/shader_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/shader.h"
#include "engine/shader/shader_test_support.h"
#include "tools/fixtures/shader_file.h"
#include "tools/fixtures/shaders.h"

namespace {

using namespace orgl;
using talv::fixtures::SampleShaderFileSpec;
using talv::fixtures::ShaderFileLayout;
using talv::fixtures::ShaderFileSpec;
using talv::fixtures::WriteShaderFile;

// Reads a word at a byte offset by copying, so the offset needs no alignment. All four bytes must
// lie inside the vector.
u32 Get32(const std::vector<u8>& b, u32 at) {
  u32 v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
// Overwrites in place; the vector never grows, so offsets taken earlier stay valid.
void Put32(std::vector<u8>& b, u32 at, u32 v) { std::memcpy(&b[at], &v, 4); }

using ShaderFileTest = talv::testing::ShaderHeapTest;

// Hands the file back through ReleaseOwnedResource and not through delete, and does so even when a
// failed ASSERT returns early from the test.
struct FileRelease {
  void operator()(CShaderFile* f) const {
    if (f) ReleaseOwnedResource(f);
  }
};
using FilePtr = std::unique_ptr<CShaderFile, FileRelease>;

// What a reader sees through the accessors, compared with the description it was written from.
void ExpectReadsAsSpec(const CShaderFile& f, const ShaderFileSpec& spec) {
  // Both words are those of the wide form whatever layout the file was written in, so the spec's
  // layout is not consulted. The magic found in the file itself is read with GetStoredMagic.
  EXPECT_EQ(f.Word(CShaderFile::kMagic), FourCC("_S2G"));
  EXPECT_EQ(f.Word(CShaderFile::kVersion), FourCC("3000"));
  EXPECT_STREQ(f.GetName(), spec.name.c_str());
  EXPECT_EQ(f.GetPassCount(), spec.passCount);
  EXPECT_EQ(f.GetFormatTag(), spec.formatTag);
  for (u32 k = 0; k < 7; ++k) {
    ASSERT_EQ(f.GetStateBlockCount(k), spec.stateCounts[k]);
    for (u32 r = 0; r < spec.stateCounts[k]; ++r) {
      const u8* record = f.GetStateBlock(k, r);
      ASSERT_NE(record, nullptr);
      for (u32 b = 0; b < f.GetStateBlockSize(k); ++b)
        ASSERT_EQ(record[b], talv::fixtures::ShaderFileStateByte(k, r, b)) << k << " " << r << " " << b;
    }
    // The first index past the count has to give null, which pins the bound from the other side,
    // also for kinds with a count of 0.
    EXPECT_EQ(f.GetStateBlock(k, spec.stateCounts[k]), nullptr);
  }
  ASSERT_EQ(f.CountPassEntries(), spec.passes.size());
  for (u32 i = 0; i < spec.passes.size(); ++i) {
    S_SHADER_PASS_ENTRY e;
    ASSERT_TRUE(f.GetPassEntry(i, &e));
    // The order must follow the spec's stage order, where index 5 is compute.
    const i16 got[6] = {e.vertex, e.pixel, e.hull, e.domain, e.geometry, e.compute};
    for (u32 s = 0; s < 6; ++s) EXPECT_EQ(got[s], spec.passes[i].shaders[s]) << "entry " << i << " stage " << s;
    // The spec names a texture list by index while the loaded entry holds an offset into the file,
    // so the two can't be compared directly; the lists they lead to are.
    const auto& list = spec.textureLists[spec.passes[i].textureList];
    u32 count = 0, extra = 0;
    ASSERT_TRUE(f.GetTextureList(e.textureList, &count, &extra));
    ASSERT_EQ(count, list.textures.size());
    EXPECT_EQ(extra, list.extraSamplers);
    for (u32 t = 0; t < count; ++t) {
      S_SHADER_TEXTURE_RECORD r;
      ASSERT_TRUE(f.GetTextureRecord(e.textureList, t, &r));
      EXPECT_EQ(r.bindingA, list.textures[t].bindingA);
      EXPECT_EQ(r.samplerSlot, list.textures[t].samplerSlot);
      EXPECT_STREQ(f.GetTextureName(e.textureList, t), list.textures[t].name.c_str());
    }
  }
  // One past the last entry is refused before anything is written, so a null output is fine.
  EXPECT_FALSE(f.GetPassEntry(f.CountPassEntries(), nullptr));
  ASSERT_EQ(f.GetAccessoryCount(), spec.accessories.size());
  for (u32 i = 0; i < spec.accessories.size(); ++i) {
    S_SHADER_ACCESSORY_DESC d;
    ASSERT_TRUE(f.GetAccessory(i, &d));
    EXPECT_EQ(d.nameHash, spec.accessories[i].nameHash);
    EXPECT_EQ(d.flags, spec.accessories[i].flags);
    EXPECT_STREQ(d.name, spec.accessories[i].name.c_str());
    ASSERT_EQ(d.optionCount, spec.accessories[i].options.size());
    for (u32 o = 0; o < d.optionCount; ++o) {
      u32 hash = 0, value = 0;
      ASSERT_TRUE(f.GetAccessoryOption(d, o, &hash, &value));
      // Compares hash and value as a pair in stored order, so options that swapped places would be
      // caught too.
      EXPECT_EQ(std::make_pair(hash, value), spec.accessories[i].options[o]);
    }
  }
  for (u32 s = 0; s < eSFS_COUNT; ++s) {
    ASSERT_EQ(f.GetShaderCount(s), spec.shaders[s].size());
    EXPECT_EQ(f.GetProfile(s), spec.profiles[s]);
    for (u32 i = 0; i < spec.shaders[s].size(); ++i) {
      u32 size = 0;
      const u8* code = f.GetBytecode(s, i, &size);
      ASSERT_NE(code, nullptr);
      // Compares length and content together, since the vector is built from the size the accessor
      // returned.
      EXPECT_EQ(std::vector<u8>(code, code + size), spec.shaders[s][i]);
    }
  }
}

TEST_F(ShaderFileTest, EveryLayoutReadsAsTheWideForm) {
  const std::vector<u8> wideBytes = WriteShaderFile(SampleShaderFileSpec(ShaderFileLayout::S2G3000));
  FilePtr wide(Load(wideBytes));
  ASSERT_TRUE(wide);
  // The wide form is taken as it stands.
  EXPECT_EQ(0, std::memcmp(wide->GetHeader(), wideBytes.data(), wide->GetImageSize()));
  // The image is header and body only; it ends where the bytecode blob begins.
  EXPECT_EQ(wide->GetImageSize(), Get32(wideBytes, CShaderFile::kBlobOffset));

  for (ShaderFileLayout layout : {ShaderFileLayout::S2G1000, ShaderFileLayout::S2G2000, ShaderFileLayout::S2G3000,
                                  ShaderFileLayout::LHSV7110}) {
    SCOPED_TRACE(int(layout));
    const ShaderFileSpec spec = SampleShaderFileSpec(layout);
    const std::vector<u8> bytes = WriteShaderFile(spec);
    FilePtr f(Load(bytes));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->GetRefCount(), 1u);
    ExpectReadsAsSpec(*f, spec);
    EXPECT_EQ(f->GetStoredMagic(), Get32(bytes, CShaderFile::kMagic));
    // This layout stores the extra and compute list words itself, so they must come through
    // unchanged. The others have no such words and get 0xFFFFFFFF, checked below.
    if (layout == ShaderFileLayout::S2G3000) {
      EXPECT_EQ(f->GetExtraTextureList(), Get32(bytes, CShaderFile::kExtraTextureList));
      continue;
    }
    for (u32 w = CShaderFile::kExtraTextureList; w <= CShaderFile::kComputeTextureList; w += 4)
      EXPECT_EQ(f->Word(w), 0xFFFFFFFFu) << w;
    if (layout == ShaderFileLayout::LHSV7110) {
      // The widened pass table lives behind the body.
      EXPECT_EQ(f->Word(CShaderFile::kPassTable), f->Word(CShaderFile::kBlobOffset));
      // The widened table takes 16 bytes per entry and is added to the image after the body, so
      // the image is longer than the blob offset by just that much.
      EXPECT_EQ(f->GetImageSize(), f->Word(CShaderFile::kBlobOffset) + 16 * f->CountPassEntries());
      continue;
    }
    // Same body in a shorter header: after widening, the very same image but
    // for the words only the wide header carries.
    ASSERT_EQ(f->GetImageSize(), wide->GetImageSize());
    // The narrower headers grow by 256 - 220 = 36 or 256 - 232 = 24 bytes.
    const u32 headerSize = layout == ShaderFileLayout::S2G1000 ? 220 : 232;
    // These words count from the start of the file, so each must have moved by the amount the
    // header grew.
    for (u32 w : {CShaderFile::kTotalSize, CShaderFile::kNameOffset, CShaderFile::kPassTable, CShaderFile::kBlobOffset})
      EXPECT_EQ(f->Word(w), Get32(bytes, w) + (256 - headerSize)) << w;
    // Skips the first two words, which ExpectReadsAsSpec has already checked, and stops before the
    // list words that only the wide header stores. The next comparison takes up from the end of
    // the header.
    EXPECT_EQ(0, std::memcmp(f->GetHeader() + 8, wide->GetHeader() + 8, CShaderFile::kExtraTextureList - 8));
    EXPECT_EQ(0, std::memcmp(f->GetHeader() + 256, wide->GetHeader() + 256, f->GetImageSize() - 256));
  }
}

TEST_F(ShaderFileTest, OldestLayoutDropsComputeIndicesAndInlineNamesServe) {
  ShaderFileSpec spec = SampleShaderFileSpec(ShaderFileLayout::S2G1000);
  // Index 5 is the compute stage. The 3 written here must not come back: the loader gives -1 for
  // this layout, which is why the spec is changed to -1 before the comparison below.
  for (auto& pass : spec.passes) pass.shaders[5] = 3;
  spec.inlineName = true;
  spec.name = "inline_name";
  FilePtr f(Load(WriteShaderFile(spec)));
  ASSERT_TRUE(f);
  // Zero marks a name kept in the header. It must stay 0 and not be moved by 36 like a real
  // offset, or GetName would look in the wrong place.
  EXPECT_EQ(f->Word(CShaderFile::kNameOffset), 0u);
  EXPECT_STREQ(f->GetName(), "inline_name");
  for (auto& pass : spec.passes) pass.shaders[5] = -1;
  ExpectReadsAsSpec(*f, spec);
}

TEST_F(ShaderFileTest, PassIndexIsMixedRadixWithEmptyKindsCountingOne) {
  FilePtr f(Load(WriteShaderFile(SampleShaderFileSpec(ShaderFileLayout::S2G3000))));
  ASSERT_TRUE(f);
  // Counts {2, 0, 3, 0, 1, 0, 2}, two passes.
  EXPECT_EQ(f->CountPassEntries(), 2u * 3 * 2 * 2);
  // Each index is multiplied by the counts that follow it, with the pass running fastest. The
  // highest valid indices give 23, the last of the 24 entries.
  EXPECT_EQ(f->GetPassEntryIndex(1, 0, 2, 0, 0, 0, 1, 1), ((1 * 3 + 2) * 2 + 1) * 2 + 1u);
  // The tail leaves out the first two kinds, so the same steps begin at the third: 2 * 2 + 1 = 5,
  // then 5 * 2 + 1 = 11.
  EXPECT_EQ(f->GetPassEntryIndexTail(2, 0, 0, 0, 1, 1), (2 * 2 + 1) * 2 + 1u);
  // The group is the index of its first pass, so it gives 22 where pass 1 gave 23.
  EXPECT_EQ(f->GetPassGroup(1, 0, 2, 0, 0, 0, 1), ((1 * 3 + 2) * 2 + 1) * 2u);
}

// Each case breaks a good file in one way and must be refused; then each shorter prefix of a file
// is tried. The offsets are read from the good file, so the cases keep working if the sample's
// contents move.
TEST_F(ShaderFileTest, MalformedFilesAreRefusedWithNothingAllocated) {
  const std::vector<u8> good = WriteShaderFile(SampleShaderFileSpec(ShaderFileLayout::S2G3000));
  const u32 passTable = Get32(good, CShaderFile::kPassTable);
  // Entries are 16 bytes and hold the list offset in their second word.
  const u32 firstList = Get32(good, passTable + 16 + 4);  // entry 1 uses a list with records
  // Two steps: the accessory table holds offsets, and the first one leads to the record that is
  // edited.
  const u32 accessory = Get32(good, Get32(good, CShaderFile::kAccessoryTable));
  const u32 vertexTable = Get32(good, CShaderFile::kVertexTable);
  struct S_CASE {
    const char* what;
    std::function<void(std::vector<u8>&)> corrupt;
  };
  // Some of the counts are chosen to wrap 32-bit arithmetic: 0x40000000 passes of 16 bytes make 2
  // to the power 34, which is 0 in 32 bits, and 0x20000000 options of 8 bytes wrap to 0 as well. A
  // size check must therefore multiply in a wider type.
  const S_CASE cases[] = {
      {"magic", [](auto& b) { b[0] = 'X'; }},
      {"version", [](auto& b) { Put32(b, 4, FourCC("4000")); }},
      {"total one byte off", [](auto& b) { Put32(b, 8, Get32(b, 8) + 1); }},
      {"total wraps", [](auto& b) { Put32(b, CShaderFile::kBlobSize, Get32(b, CShaderFile::kBlobSize) - Get32(b, 8)); }},
      {"empty body",
       [](auto& b) {
         // Puts the blob right behind the 256-byte header. The total is adjusted to fit, so that
         // the missing body is what gets refused and not a wrong size.
         Put32(b, CShaderFile::kBlobOffset, 256);
         Put32(b, 8, 256 + Get32(b, CShaderFile::kBlobSize));
       }},
      {"world-view forbidden",
       [](auto& b) {
         // The byte at 0x40 + 4 holds bits 32 to 39 of the mask, so 1 << 3 in it is bit 4 * 8 + 3
         // = 35.
         b[0x0E] = 1;
         b[0x40 + 4] = 1 << 3;  // bit 35
       }},
      {"pass table beyond body", [&](auto& b) { Put32(b, CShaderFile::kPassTable, Get32(b, CShaderFile::kBlobOffset) - 8); }},
      {"pass count huge", [](auto& b) { Put32(b, CShaderFile::kPassCount, 0x40000000); }},
      {"state table beyond body", [](auto& b) { Put32(b, CShaderFile::kStateTables, 0x7FFFFFF0); }},
      {"texture list beyond body", [&](auto& b) { Put32(b, passTable + 4, 0xFFFFFF00); }},
      {"texture records beyond body", [&](auto& b) { b[firstList] = 0xFF, b[firstList + 1] = 0xFF; }},
      {"texture name outside", [&](auto& b) { Put32(b, firstList + 4 + 8, 0x00FFFFFF); }},
      {"unterminated name",
       [](auto& b) {
         // The name starts on the last byte of the body and that byte is not zero, so no
         // terminator comes before the body ends.
         const u32 end = Get32(b, CShaderFile::kBlobOffset);
         Put32(b, CShaderFile::kNameOffset, end - 1);
         b[end - 1] = 'x';
       }},
      {"unterminated inline name",
       [](auto& b) {
         // Offset 0 selects the name inside the header, and all 32 of its bytes are filled, which
         // leaves no room for a terminator.
         Put32(b, CShaderFile::kNameOffset, 0);
         std::memset(&b[0x10], 'n', 32);
       }},
      {"accessory options huge", [&](auto& b) { Put32(b, accessory + 8, 0x20000000); }},
      {"accessory count huge", [](auto& b) { Put32(b, CShaderFile::kAccessoryCount, 0x10000000); }},
      {"bytecode beyond blob", [&](auto& b) { Put32(b, vertexTable + 4, Get32(b, CShaderFile::kBlobSize) + 1); }},
      {"vertex count huge", [](auto& b) { Put32(b, CShaderFile::kVertexCount, 0x01000000); }},
      // A zero record size would let any count pass the size check, and
      // every walk over the table would then run for billions of steps.
      {"technique records of size 0",
       [](auto& b) {
         // With no passes the pass table needs no room, so the huge count of the seventh kind
         // can't be refused on that account and the zero record size has to be.
         Put32(b, CShaderFile::kPassCount, 0);
         Put32(b, CShaderFile::kStateCounts + 4 * 6, 0xF0000002);
         Put32(b, CShaderFile::kTechniqueSize, 0);
       }},
  };
  for (const S_CASE& c : cases) {
    // A fresh copy for each case, so one corruption never adds to another.
    std::vector<u8> bad = good;
    c.corrupt(bad);
    EXPECT_EQ(Load(bad), nullptr) << c.what;
  }
  // Every truncation, in every layout.
  for (ShaderFileLayout layout : {ShaderFileLayout::S2G1000, ShaderFileLayout::S2G2000, ShaderFileLayout::S2G3000,
                                  ShaderFileLayout::LHSV7110}) {
    const std::vector<u8> bytes = WriteShaderFile(SampleShaderFileSpec(layout));
    // Stops one byte short of the full length, because the complete file is valid and would load.
    for (size_t n = 0; n < bytes.size(); ++n)
      ASSERT_EQ(Load(std::vector<u8>(bytes.begin(), bytes.begin() + n)), nullptr) << int(layout) << " " << n;
  }
}

TEST_F(ShaderFileTest, TextureListsInsideTheHeaderAreRefusedNotMoved) {
  // Moving such a list's names would rewrite header words (the pass-table
  // offset among them) while the loader still walks the table.
  for (ShaderFileLayout layout : {ShaderFileLayout::S2G1000, ShaderFileLayout::S2G2000, ShaderFileLayout::S2G3000,
                                  ShaderFileLayout::LHSV7110}) {
    std::vector<u8> bytes = WriteShaderFile(SampleShaderFileSpec(layout));
    // How far the loader moves offsets when it widens each header. It is subtracted from the
    // planted offset so that, once widened, the list begins 12 bytes before the pass-table word in
    // each layout. Four bytes of list header and eight bytes into the first record then land on
    // that word.
    const u32 shift = layout == ShaderFileLayout::S2G1000   ? 36
                      : layout == ShaderFileLayout::S2G2000 ? 24
                      : layout == ShaderFileLayout::LHSV7110 ? 72
                                                             : 0;
    // In the widened header the list's first name offset is word 0x94.
    Put32(bytes, Get32(bytes, CShaderFile::kPassTable) + 4, CShaderFile::kPassTable - 12 - shift);
    EXPECT_EQ(Load(bytes), nullptr) << int(layout);
  }
}

// Only eight bytes remain between the planted offset and the end of the body, too few for the
// table. This layout's table is converted to a new place, so the source has to be checked before
// it is read.
TEST_F(ShaderFileTest, LhsvPassTableOutsideTheBodyIsRefused) {
  std::vector<u8> bytes = WriteShaderFile(SampleShaderFileSpec(ShaderFileLayout::LHSV7110));
  Put32(bytes, CShaderFile::kPassTable, Get32(bytes, CShaderFile::kBlobOffset) - 8);
  EXPECT_EQ(Load(bytes), nullptr);
}

TEST_F(ShaderFileTest, BlobThatCannotBeAllocatedFailsTheLoad) {
  // 512 bytes are too few for the sample's blob, so the load has to fail partway. The used size of
  // 0 then shows that nothing taken from this heap was kept.
  alignas(16) static u8 tiny[512];
  CMemoryAllocator small;
  ASSERT_TRUE(small.Initialize(tiny, sizeof(tiny), kHeapAlignLog2, kHeapClassShift, kHeapClassCount));
  EXPECT_EQ(Load(WriteShaderFile(SampleShaderFileSpec(ShaderFileLayout::S2G3000)), &small), nullptr);
  EXPECT_EQ(small.GetUsedSize(), 0u);
}

TEST_F(ShaderFileTest, LoadingWithoutTheBlobLeavesTheStreamAtIt) {
  const std::vector<u8> bytes = WriteShaderFile(SampleShaderFileSpec(ShaderFileLayout::S2G2000));
  CByteArrayInputStream stream;
  stream.Open(bytes.data(), 0, bytes.size());
  FilePtr f(CShaderFile::LoadHeaderAndBody(&stream, &heap));
  ASSERT_TRUE(f);
  // The stream stands at the first byte of the blob, so a caller can go on to read it from there.
  // The file has no code of its own until then, and index 0 gives null although the vertex count
  // is above 0.
  EXPECT_EQ(stream.GetPosition(), bytes.size() - f->Word(CShaderFile::kBlobSize));
  u32 size = 0;
  EXPECT_EQ(f->GetBytecode(eSFS_VERTEX, 0, &size), nullptr);
}

// Device shaders come from the blob until it is released.
class ShaderFileDeviceTest : public talv::testing::GfxTest {};

TEST_F(ShaderFileDeviceTest, StageShadersComeFromTheBlobUntilItIsReleased) {
  ShaderFileSpec spec = SampleShaderFileSpec(ShaderFileLayout::S2G3000);
  using plat::dxbc::ProgramType;
  // These stages need programs the device will accept, each of its own type, because the test
  // creates a shader from every one of them.
  spec.shaders[eSFS_HULL] = {talv::fixtures::MinimalShaderBytes(ProgramType::Hull)};
  spec.shaders[eSFS_DOMAIN] = {talv::fixtures::MinimalShaderBytes(ProgramType::Domain)};
  spec.shaders[eSFS_GEOMETRY] = {talv::fixtures::MinimalShaderBytes(ProgramType::Geometry)};
  spec.shaders[eSFS_COMPUTE] = {talv::fixtures::MinimalShaderBytes(ProgramType::Compute)};
  spec.shaders[eSFS_PIXEL][1] = {1, 2, 3, 4};  // not bytecode: the device refuses it
  const std::vector<u8> bytes = WriteShaderFile(spec);
  CByteArrayInputStream stream;
  stream.Open(bytes.data(), 0, bytes.size());
  CShaderFile* f = CShaderFile::Load(&stream, nullptr, nullptr);  // the system object's heap
  ASSERT_NE(f, nullptr);

  // Takes both vertex shaders and the first shader of each other stage. The pointers are owned by
  // the test and dropped one by one at the end.
  std::vector<CResource*> made = {f->CreateVertexShader(device, 0),   f->CreateVertexShader(device, 1),
                                  f->CreatePixelShader(device, 0),    f->CreateHullShader(device, 0),
                                  f->CreateDomainShader(device, 0),   f->CreateGeometryShader(device, 0),
                                  f->CreateComputeShader(device, 0)};
  for (CResource* r : made) EXPECT_NE(r, nullptr);
  // The index is valid and the bytes are there, so this null comes from the device refusing them,
  // unlike the two below, which lie beyond their counts.
  EXPECT_EQ(f->CreatePixelShader(device, 1), nullptr);
  EXPECT_EQ(f->CreateVertexShader(device, 2), nullptr);  // beyond the count
  EXPECT_EQ(f->CreateHullShader(device, 1), nullptr);
  // The shaders already created are still held at this point and are dropped only later, so
  // releasing the blob must not depend on them being gone.
  f->ReleaseBytecode();
  EXPECT_FALSE(f->HasBytecode());
  // The same call succeeded before the release, so the null shows that the blob was its source.
  EXPECT_EQ(f->CreateVertexShader(device, 0), nullptr);
  for (CResource* r : made) talv::testing::Drop(r);
  ReleaseOwnedResource(f);
}

}  // namespace
