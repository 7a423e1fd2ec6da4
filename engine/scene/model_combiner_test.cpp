/*
 * Builds small model files with the fixture writer, runs them through the combiner and checks the
 * merged bytes. The usual path is Create, which parks the inputs in inputs_ and makes a combiner
 * on heap_, then WriteAndRelease, which writes into buffers of the announced size and leaves the
 * parsed result in parsed_ for the assertions. A test that combines twice releases parsed_ in
 * between. TearDown releases it once more and demands that no heap block is left, so each test
 * doubles as a leak check, including those where creation is refused.
 */
#include "engine/scene/model_combiner.h"
#include "engine/scene/model_combiner_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tools/fixtures/model_file.h"

namespace {

using orgl::CByteArrayOutputStream;
using orgl::CModelCombiner;
using orgl::LoadModelU16;
using orgl::LoadModelU32;
using orgl::scenegraphutil::CMcModelFile;
using talv::fixtures::McBytes;
using talv::fixtures::McMeshModel;
using talv::fixtures::McMeshSpec;
using talv::fixtures::McOffsets;
using talv::fixtures::McSet32;
using talv::fixtures::WriteModelFile;

// A heap that can be told to refuse every allocation after a number of them.
class CountingHeap : public orgl::CMemoryAllocator {
 public:
  // Each granted call, Alloc or Realloc, uses up one unit of the budget; a refused one returns
  // null without reaching the real heap.
  void* Alloc(u64 size, const orgl::S_ALLOCATION_INFO* info) override {
    return Take() ? orgl::CMemoryAllocator::Alloc(size, info) : nullptr;
  }
  void* Realloc(void* pointer, u64 size, const orgl::S_ALLOCATION_INFO* info) override {
    return Take() ? orgl::CMemoryAllocator::Realloc(pointer, size, info) : nullptr;
  }
  i64 budget = -1;  // -1: no limit

 private:
  // With a budget of 2 two calls pass and the rest are refused until the budget is set again. A
  // negative budget is never counted down, so it stays unlimited.
  bool Take() {
    if (budget == 0) return false;
    if (budget > 0) --budget;
    return true;
  }
};

// The bytes of both written files; texture is empty when the combiner announces a texture size of
// 0.
struct Output {
  McBytes model;
  McBytes texture;
};

class ModelCombiner : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(heap_.Initialize(memory_.data(), memory_.size(), 4, 4, 16)); }
  void TearDown() override {
    // The parser is handed heap_, so what it holds has to go before the count, or it would be
    // reported as a leak.
    parsed_.Release();
    EXPECT_EQ(heap_.CountUsedBlocks(), 0u) << "leaked";
  }

  // Keeps the inputs alive as long as the combiner.
  CModelCombiner* Create(std::vector<McBytes> models, std::vector<McBytes> textures = {}, u32 limit = 32,
                         u8 atlas = 1) {
    // The creation record points into inputs_, and the next Set replaces the files and arrays
    // there. Release a combiner before creating another one in the same test.
    return CModelCombiner::Create(inputs_.Set(std::move(models), std::move(textures), limit, atlas), &heap_);
  }

  // Writes into buffers of exactly the announced sizes, checks that they are
  // filled, parses the model file and releases the combiner.
  Output WriteAndRelease(CModelCombiner* combiner) {
    Output out;
    // Exact sizes test both directions: a combiner that writes more than it announced runs out of
    // stream and fails Write, and one that writes less shows in the position checks.
    out.model.resize(combiner->GetModelFileSize());
    out.texture.resize(combiner->GetTextureFileSize());
    CByteArrayOutputStream model, texture;
    model.Open(out.model.data(), 0, out.model.size());
    texture.Open(out.texture.data(), 0, out.texture.size());
    EXPECT_TRUE(combiner->Write(&model, &texture));
    EXPECT_EQ(model.GetPosition(), out.model.size());
    EXPECT_EQ(texture.GetPosition(), out.texture.size());
    // A result of 0 means that the helper held the last reference. The parse comes afterwards, so
    // the output has to stand without the combiner.
    EXPECT_EQ(orgl::ReleaseOwnedResource(combiner), 0u);
    EXPECT_TRUE(parsed_.Parse(out.model.data(), out.model.size(), &heap_)) << "the parser refuses the output";
    return out;
  }

  // Without atlases: the parts' texture sets stay as they are.
  Output Combine(std::vector<McBytes> models, u32 limit = 32) {
    CModelCombiner* combiner = Create(std::move(models), {}, limit, 0);
    EXPECT_NE(combiner, nullptr);
    // ASSERT macros return void and can't be used in a function with a result, so a failed
    // creation is recorded and answered with an empty Output.
    if (!combiner) return {};
    return WriteAndRelease(combiner);
  }

  static McBytes Model(const McMeshSpec& spec, McOffsets* at = nullptr) {
    return WriteModelFile(McMeshModel(spec), at);
  }

  // Vertex k of output vertex buffer `buffer`.
  const u8* Vertex(u32 buffer, u32 k) const {
    // The buffer head takes 16 bytes, with the stride in its second word and the vertex count in
    // its third.
    const u8* vb = parsed_.GetVertexBuffer(buffer);
    return vb + 16 + u64{LoadModelU32(vb + 4)} * k;
  }
  std::vector<u32> Indices(u32 buffer) const {
    // The head is three words: index count, bits per index, flags. The loop goes by the count, so
    // a padding index at the end isn't returned.
    const u8* ib = parsed_.GetIndexBuffer(buffer);
    std::vector<u32> out;
    for (u32 k = 0; k < LoadModelU32(ib); ++k)
      out.push_back(LoadModelU32(ib + 4) == 16 ? LoadModelU16(ib + 12 + 2 * k) : LoadModelU32(ib + 12 + 4 * k));
    return out;
  }
  // A written submesh is 14 words, so the word number times four is the byte offset: word 3, the
  // material, is at byte 12.
  u32 SubmeshWord(u32 submesh, u32 word) const { return LoadModelU32(parsed_.GetSubmesh(submesh) + 4 * word); }
  // Copied rather than cast, since the bytes may be unaligned for a float.
  static f32 Float(const u8* p) {
    f32 f;
    std::memcpy(&f, p, 4);
    return f;
  }

  // The heap's storage. It is declared before heap_ so that it is destroyed after it.
  std::vector<u8> memory_ = std::vector<u8>(8 << 20);
  CountingHeap heap_;
  CMcModelFile parsed_;
  talv::testing::CombinerInputs inputs_;
};

// With one part nothing has to be merged, and both files must come out byte for byte. The texture
// bytes are a stub, which shows that they are passed through without being read as a texture.
TEST_F(ModelCombiner, SinglePartComesOutUnchanged) {
  const McBytes model = Model({});
  const McBytes texture = {'G', 'T', '1', 'G', 1, 2, 3, 4};
  CModelCombiner* combiner = Create({model}, {texture});
  ASSERT_NE(combiner, nullptr);
  // The caller gets the one reference, which WriteAndRelease relies on when it expects 0 after the
  // release.
  EXPECT_EQ(combiner->GetRefCount(), 1u);
  const Output out = WriteAndRelease(combiner);
  EXPECT_EQ(out.model, model);
  EXPECT_EQ(out.texture, texture);
}

TEST_F(ModelCombiner, RefusesNoPartsAndFilesTheParserRefuses) {
  EXPECT_EQ(Create({}), nullptr);
  McBytes broken = Model({});
  // The file starts with its magic word, so one changed byte there is enough. The good part in
  // front shows that a single bad part refuses the whole combination.
  broken[0] = 'X';
  EXPECT_EQ(Create({Model({}), broken}), nullptr);
  EXPECT_EQ(Create({Model({}), McBytes(10, 0)}), nullptr);
}

// Both parts have two submeshes. Submesh 0 of one joins submesh 0 of the other, and likewise
// submesh 1, so four pieces become two while equal materials, sets and matrices are stored once.
TEST_F(ModelCombiner, IdenticalPartsShareRecordsAndJoinTheirPieces) {
  McMeshSpec spec;
  spec.submeshes = 2;
  spec.records = true;
  const Output out = Combine({Model(spec), Model(spec)});
  ASSERT_FALSE(out.model.empty());

  EXPECT_EQ(LoadModelU32(out.model.data() + 4), orgl::ModelFourCC("6300"));
  EXPECT_EQ(LoadModelU32(out.model.data() + 8), out.model.size());
  // The 3 are file information, matrices and geometry, which are written for any input.
  EXPECT_EQ(parsed_.GetHeader().chunkCount, 3 + 1 + 5);  // one skeleton; LLOC, ONUN, VNUN, SNUN, RTXE
  EXPECT_EQ(parsed_.GetMaterialCount(), 2u);
  EXPECT_EQ(parsed_.GetParameterSetCount(), 1u);
  EXPECT_EQ(parsed_.GetTextureSetCount(), 1u);
  EXPECT_EQ(parsed_.GetMatrixCount(), 2u);
  ASSERT_EQ(parsed_.GetSubmeshCount(), 2u);
  EXPECT_EQ(parsed_.GetVertexBufferCount(), 2u);
  // Two piece palettes, then the records' own: two "ONUN" kind 1, two "VNUN".
  EXPECT_EQ(parsed_.GetJointPaletteCount(), 6u);
  for (u32 s = 0; s < 2; ++s) {
    EXPECT_EQ(LoadModelU32(parsed_.GetVertexBuffer(s) + 8), 8u) << "both parts' vertices";
    // Each part brings vertices 0 to 3; the second part's indices are raised by the 4 vertices
    // before them.
    EXPECT_EQ(Indices(s), (std::vector<u32>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(SubmeshWord(s, 0), 1u);  // own material
    EXPECT_EQ(SubmeshWord(s, 1), s);
    EXPECT_EQ(SubmeshWord(s, 3), s);  // material
    EXPECT_EQ(SubmeshWord(s, 7), s);
    EXPECT_EQ(SubmeshWord(s, 8), 1u);  // one range
    EXPECT_EQ(SubmeshWord(s, 10), 0u);  // lowest vertex index
    EXPECT_EQ(SubmeshWord(s, 11), 8u);  // vertex-index count
    EXPECT_EQ(SubmeshWord(s, 13), 8u);  // index count
    // The palette flags are cleared.
    const u8* palette = parsed_.GetJointPalette(s);
    // A palette is a count followed by 12-byte joints that begin with the matrix index. Byte 8 is
    // thus the second word of joint 0 and byte 16 the matrix index of joint 1.
    EXPECT_EQ(LoadModelU32(palette), 2u);
    EXPECT_EQ(LoadModelU32(palette + 8), 5u);
    EXPECT_EQ(LoadModelU32(palette + 16), 1u);
  }
  EXPECT_FLOAT_EQ(Float(Vertex(0, 5)), 1.0f);  // second part's vertex 1

  // One normal group with one entry over both submeshes.
  ASSERT_EQ(parsed_.GetMeshGroupCount(), 1u);
  // The group head is nine words, 36 bytes. A mesh record follows: a 16-byte name, two 16-bit
  // fields, the binding at 20, the piece count at 24 and the submesh indices from 28.
  const u8* group = parsed_.GetMeshGroup(0);
  EXPECT_EQ(LoadModelU32(group + 8), 0x47u);
  EXPECT_EQ(LoadModelU32(group + 12), 1u);
  // Lowest matrix and number of matrices: the group covers matrices 0 and 1.
  EXPECT_EQ(LoadModelU32(group + 20), 0u);
  EXPECT_EQ(LoadModelU32(group + 24), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(group + 36), "body");
  EXPECT_EQ(LoadModelU32(group + 36 + 20), 0xFFFFFFFFu);
  EXPECT_EQ(LoadModelU32(group + 36 + 24), 2u);

  // Records of both parts, flags cleared, palettes renumbered after the pieces'.
  ASSERT_EQ(parsed_.GetOnun1Count(), 2u);
  ASSERT_EQ(parsed_.GetVnunCount(), 2u);
  EXPECT_EQ(parsed_.GetOnun2Count(), 2u);
  EXPECT_EQ(parsed_.GetVolumeCount(), 2u);
  EXPECT_EQ(parsed_.GetSnunCount(), 2u);
  for (u32 i = 0; i < 2; ++i) {
    EXPECT_EQ(LoadModelU32(parsed_.GetOnun1(i)), 0u);
    // Palettes 0 and 1 belong to the two pieces, so the "ONUN" records get 2 and 3 and the "VNUN"
    // records 4 and 5.
    EXPECT_EQ(LoadModelU32(parsed_.GetOnun1(i) + 32), 2 + i);
    EXPECT_EQ(LoadModelU32(parsed_.GetVnun(i)), 4u);
    EXPECT_EQ(LoadModelU32(parsed_.GetVnun(i) + 16), 4 + i);
    EXPECT_EQ(LoadModelU32(parsed_.GetOnun2(i)), 2u);
    EXPECT_EQ(LoadModelU32(parsed_.GetOnun2(i) + 4), 3u);
    EXPECT_EQ(LoadModelU32(parsed_.GetSnun(i)), 5u);
    EXPECT_EQ(LoadModelU32(parsed_.GetVolume(i) + 12), 1u);
  }
  EXPECT_NE(parsed_.GetExtraChunk(), nullptr);
  EXPECT_EQ(parsed_.GetNm1gChunk(), nullptr);

  // File information: counts of what was written.
  const struct {
    u32 word, value;
  } words[] = {{3, 2},  {4, 2},  {5, 1},  {6, 1},  {7, 1},  {8, 4},  {9, 24}, {10, 2}, {13, 6},
               {14, 12}, {17, 2}, {18, 1}, {19, 1}, {20, 2}, {21, 2}, {22, 2}, {23, 2}, {26, 2},
               {33, 2},  {37, 2}, {0, 1},  {31, 32}};
  for (const auto& w : words) EXPECT_EQ(parsed_.GetFileInfoWord(w.word), w.value) << "word " << w.word;
  EXPECT_EQ(LoadModelU32(parsed_.GetFileInfoChunk() + 4), orgl::ModelFourCC("3200"));
}

// Part a uses matrices 0 to 16 and part b 16 to 32, so the joined palette needs 17 + 17 - 1 = 33
// entries. A limit of 32 forbids the join, and a limit of 0 means none. The matrix table is merged
// either way.
TEST_F(ModelCombiner, PaletteLimitKeepsPiecesApart) {
  McMeshSpec a, b;
  a.skinned = b.skinned = true;
  a.paletteEntries = b.paletteEntries = 17;
  b.firstMatrix = 16;  // shares one matrix with a: 33 entries joined
  {
    const Output out = Combine({Model(a), Model(b)}, 32);
    EXPECT_EQ(parsed_.GetSubmeshCount(), 2u);
    EXPECT_EQ(parsed_.GetMatrixCount(), 33u);
    parsed_.Release();
  }
  const Output out = Combine({Model(a), Model(b)}, 0);
  ASSERT_EQ(parsed_.GetSubmeshCount(), 1u);
  EXPECT_EQ(LoadModelU32(parsed_.GetJointPalette(0)), 33u);
  // b's vertex k used slot k; joined, slot 0 (matrix 16) is a's slot 16 and
  // the others follow a's 17 entries.
  const u32 expected[4] = {16, 17, 18, 19};
  // The vertex holds three times the slot number, so the first joint byte of b's vertices must
  // read 48, 51, 54 and 57.
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(Vertex(0, 4 + k)[16], 3 * expected[k]) << "vertex " << k;
  EXPECT_EQ(Vertex(0, 1)[16], 3u) << "a's vertices keep their slots";
  const u8* group = parsed_.GetMeshGroup(0);
  EXPECT_EQ(LoadModelU32(group + 20), 0u);
  EXPECT_EQ(LoadModelU32(group + 24), 33u);
}

// An unskinned vertex has 20 bytes. To join a skinned piece it gains 4 weight bytes at 12 and 4
// joint bytes at 16, which moves its texture coordinates to 20. Both orders are run because the
// result must take the skinned layout whichever part comes first.
TEST_F(ModelCombiner, SkinnedAndUnskinnedPiecesJoinWithInsertedFields) {
  McMeshSpec plain, skinned;
  skinned.skinned = true;
  for (const bool skinnedFirst : {false, true}) {
    SCOPED_TRACE(skinnedFirst);
    const Output out = Combine(skinnedFirst ? std::vector<McBytes>{Model(skinned), Model(plain)}
                                            : std::vector<McBytes>{Model(plain), Model(skinned)});
    ASSERT_EQ(parsed_.GetSubmeshCount(), 1u);
    EXPECT_EQ(LoadModelU32(parsed_.GetVertexBuffer(0) + 4), 28u);
    EXPECT_EQ(LoadModelU32(parsed_.GetVertexLayout(0) + 8), 4u) << "the skinned layout";
    const u32 plainFirst = skinnedFirst ? 4 : 0;
    const u8* v = Vertex(0, plainFirst + 2);
    EXPECT_FLOAT_EQ(Float(v), 2.0f);
    EXPECT_EQ(LoadModelU32(v + 12), 255u) << "one full weight";
    EXPECT_EQ(LoadModelU32(v + 16), 0u);
    EXPECT_FLOAT_EQ(Float(v + 20), 0.5f);
    EXPECT_FLOAT_EQ(Float(v + 24), 0.25f);
    const u8* s = Vertex(0, (skinnedFirst ? 0 : 4) + 1);
    // Weights 200 and 55, the skinned part's own, must survive the join.
    EXPECT_EQ(LoadModelU32(s + 12), 200u | 55u << 8);
    parsed_.Release();
  }
}

TEST_F(ModelCombiner, IndexWidthFollowsTheJoinedVertexCount) {
  // 65535 joined vertices still take 16 bits. With 65536 the width is 32, although the highest
  // index, 65535, would fit.
  const struct {
    u32 a, b, bits;
  } cases[] = {{32768, 32767, 16}, {32768, 32768, 32}};
  for (const auto& c : cases) {
    McMeshSpec a, b;
    a.vertices = c.a;
    b.vertices = c.b;
    // Three small indices for each part: the width has to follow the number of vertices, not the
    // largest index in use.
    a.indices = b.indices = {0, 1, 2};
    const Output out = Combine({Model(a), Model(b)});
    ASSERT_EQ(parsed_.GetSubmeshCount(), 1u);
    EXPECT_EQ(LoadModelU32(parsed_.GetIndexBuffer(0) + 4), c.bits);
    EXPECT_EQ(Indices(0), (std::vector<u32>{0, 1, 2, c.a, c.a + 1, c.a + 2}));
    parsed_.Release();
  }
}

TEST_F(ModelCombiner, StripRangesAreStitched) {
  McMeshSpec four, five;
  four.primitiveKind = five.primitiveKind = 4;
  five.vertices = 5;
  five.indices = {0, 1, 2, 3, 4};
  const Output out = Combine({Model(four), Model(five)});
  ASSERT_EQ(parsed_.GetSubmeshCount(), 1u);
  // Each range repeats its first index twice in front and its last index behind, twice for an even
  // count and once for an odd one. 0 1 2 3 becomes 0 0 0 1 2 3 3 3, and 4 to 8 becomes 4 4 4 5 6 7
  // 8 8: 16 in all.
  EXPECT_EQ(Indices(0), (std::vector<u32>{0, 0, 0, 1, 2, 3, 3, 3, 4, 4, 4, 5, 6, 7, 8, 8}));
  EXPECT_EQ(SubmeshWord(0, 9), 4u);
  EXPECT_EQ(SubmeshWord(0, 13), 16u);
}

TEST_F(ModelCombiner, OddSixteenBitIndexCountIsPadded) {
  McMeshSpec a;
  a.indices = {0, 1, 2};
  McMeshSpec b = a;
  b.binding = 0;  // never merged
  b.meshKind = 1;
  const Output out = Combine({Model(a), Model(b)});
  ASSERT_EQ(parsed_.GetIndexBufferCount(), 2u);
  const u8* ib = parsed_.GetIndexBuffer(0);
  EXPECT_EQ(LoadModelU32(ib), 3u);
  // Three 16-bit indices fill bytes 12 to 17, and the zero at 18 brings the data to 8 bytes. The
  // stored count stays 3, and the next buffer follows at 20.
  EXPECT_EQ(LoadModelU16(ib + 18), 0u);
  EXPECT_EQ(parsed_.GetIndexBuffer(1) - ib, 12 + 8);
}

// The second word of a group tells normal (0) from alternate (1). Both groups list the same
// geometry under different names, so there is still a single submesh.
TEST_F(ModelCombiner, AlternateMeshesGetTheirOwnGroup) {
  McMeshSpec spec;
  spec.alternateName = "SM-low";
  const Output out = Combine({Model(spec), Model(spec)});
  ASSERT_EQ(parsed_.GetMeshGroupCount(), 2u);
  const u8* normal = parsed_.GetMeshGroup(0);
  const u8* alternate = parsed_.GetMeshGroup(1);
  EXPECT_EQ(LoadModelU32(normal + 4), 0u);
  EXPECT_EQ(LoadModelU32(alternate + 4), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(normal + 36), "body");
  EXPECT_STREQ(reinterpret_cast<const char*>(alternate + 36), "SM-low");
  // The upper byte is the mesh's number within its alternate group, 0 for the first.
  EXPECT_EQ(LoadModelU16(alternate + 36 + 18), 0u << 8);
  EXPECT_EQ(parsed_.GetSubmeshCount(), 1u);
}

TEST_F(ModelCombiner, MeshBindingsCountInTheJoinedRecordLists) {
  McMeshSpec spec;
  spec.records = true;
  spec.meshKind = 1;
  spec.binding = 0;
  const Output out = Combine({Model(spec), Model(spec)});
  ASSERT_EQ(parsed_.GetSubmeshCount(), 2u) << "meshes with bindings are never merged";
  const u8* group = parsed_.GetMeshGroup(0);
  ASSERT_EQ(LoadModelU32(group + 12), 2u);
  EXPECT_EQ(LoadModelU32(group + 36 + 20), 0u);
  // The first record is 28 bytes plus one submesh index, 32 in all, so the second starts at 36 +
  // 32. Its binding, 0 in its own file, is raised by the one record of the first part.
  EXPECT_EQ(LoadModelU32(group + 36 + 32 + 20), 1u) << "the second part's first record";
}

TEST_F(ModelCombiner, TextureOutputChoice) {
  McMeshSpec textured, bare;
  textured.textureEntries = 3;
  bare.textureEntries = 0;
  const McBytes texture = {'G', 'T', '1', 'G', 9, 9};
  {
    SCOPED_TRACE("one textured part passes its file through");
    CModelCombiner* combiner = Create({Model(bare), Model(textured)}, {{}, texture});
    ASSERT_NE(combiner, nullptr);
    const Output out = WriteAndRelease(combiner);
    EXPECT_EQ(out.texture, texture);
    // Slots by (kind, ordinal): kinds 0, 1, 0 give slots 0, 1, 2.
    ASSERT_EQ(parsed_.GetTextureSetCount(), 2u);
    // The sets keep the part order, and the bare part's empty set is number 0. Entries are 12
    // bytes each after a 16-byte head.
    const u8* set = parsed_.GetTextureSet(1);
    EXPECT_EQ(LoadModelU32(set + 4), 3u);
    for (u32 k = 0; k < 3; ++k) EXPECT_EQ(LoadModelU16(set + 16 + 12 * k), k);
    EXPECT_EQ(LoadModelU16(set + 16 + 12 * 2 + 2), 0x10u) << "other entry bytes kept";
    parsed_.Release();
  }
  {
    SCOPED_TRACE("atlas flag clear");
    // Two textured parts would need an atlas; with the flag clear no texture file is produced at
    // all.
    CModelCombiner* combiner = Create({Model(textured), Model(textured)}, {texture, texture}, 32, 0);
    ASSERT_NE(combiner, nullptr);
    EXPECT_EQ(combiner->GetTextureFileSize(), 0u);
    WriteAndRelease(combiner);
    parsed_.Release();
  }
  // With the flag set the texture files must really be read, and these six bytes can't be.
  EXPECT_EQ(Create({Model(textured), Model(textured)}, {texture, texture}), nullptr)
      << "atlases from files that are no texture files";
}

TEST_F(ModelCombiner, RefusesRecordsThatPointOutsideTheirFile) {
  // Offsets inside the fixture's "GM1G" records (chunk 3).
  McMeshSpec spec;
  McOffsets at;
  const McBytes good = Model(spec, &at);
  const auto& sections = at.chunks[3].sectionRecords;
  // sectionRecords is indexed by section type minus one: 3 vertex buffers, 4 layouts, 5 palettes,
  // 6 index buffers, 7 submeshes, 8 mesh groups.
  const size_t submesh = sections[7][0], palette = sections[5][0], layout = sections[4][0];
  const size_t indexBuffer = sections[6][0], group = sections[8][0];
  // The values sit just past the limit where there is one: index 1 in a list of one, matrix 2 of
  // two, 5 of four vertices or indices. The element case sets offset 16 in the upper half of the
  // word, so its 8 bytes would end at 24 in a 20-byte vertex.
  const struct {
    const char* what;
    size_t offset;
    u32 value;
  } cases[] = {
      {"material index", submesh + 12, 1},
      {"parameter-set index", submesh + 20, 1},
      {"texture-set index", submesh + 24, 1},
      {"palette index", submesh + 8, 1},
      {"layout index", submesh + 4, 1},
      {"index-buffer index", submesh + 28, 1},
      {"range past the vertices", submesh + 36 + 8, 5},
      {"range past the indices", submesh + 36 + 16, 5},
      {"matrix index", palette + 4, 2},
      {"layout stream", layout + 4, 1},
      {"zero stride", sections[3][0] + 4, 0},
      {"element past the vertex", layout + 12 + 8 + 0, 16u << 16},
      {"index width", indexBuffer + 4, 8},
      {"submesh index", group + 36 + 28, 1},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that just one word differs from the good file.
    McBytes bad = good;
    McSet32(bad, c.offset, c.value);
    EXPECT_EQ(Create({good, bad}, {}, 32, 0), nullptr) << c.what;
  }
  // Without this check the refusals above could come from a fixture that never combines.
  CModelCombiner* combiner = Create({good, good}, {}, 32, 0);
  ASSERT_NE(combiner, nullptr) << "the unchanged fixture combines";
  orgl::ReleaseOwnedResource(combiner);
}

TEST_F(ModelCombiner, RunningOutOfMemoryFailsCleanly) {
  McMeshSpec spec;
  spec.submeshes = 2;
  spec.records = true;
  const McBytes model = Model(spec);
  CModelCombiner* combiner = nullptr;
  i64 budget = 0;
  // A budget of n lets n allocations pass and refuses the next, so the loop moves the failure
  // through creation one allocation at a time until it succeeds. The bound of 1000 ends the loop
  // if it never does.
  for (; !combiner && budget < 1000; ++budget) {
    heap_.budget = budget;
    combiner = Create({model, model}, {}, 32, 0);
    if (!combiner) {
      EXPECT_EQ(heap_.CountUsedBlocks(), 0u) << "budget " << budget;
    }
  }
  // Lifted again because the parser in WriteAndRelease allocates from the same heap.
  heap_.budget = -1;
  ASSERT_NE(combiner, nullptr);
  // The loop also counts up after the successful round, so a value above 10 proves at least ten
  // refused rounds, budgets 0 to 9.
  EXPECT_GT(budget, 10);
  WriteAndRelease(combiner);
}

TEST_F(ModelCombiner, ShortOutputFailsTheWrite) {
  CModelCombiner* combiner = Create({Model({}), Model({})}, {}, 32, 0);
  ASSERT_NE(combiner, nullptr);
  // One byte less than announced: the failure comes at the very end of the file and must still
  // reach the result of Write.
  McBytes buffer(combiner->GetModelFileSize() - 1);
  CByteArrayOutputStream model;
  model.Open(buffer.data(), 0, buffer.size());
  EXPECT_FALSE(combiner->Write(&model, nullptr));
  orgl::ReleaseOwnedResource(combiner);
}

}  // namespace
