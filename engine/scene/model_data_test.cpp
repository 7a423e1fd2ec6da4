/*
 * Builds model files in memory, loads them through a graphics device and compares the resulting
 * tables, stream contents and reference counts with what was written. A typical test takes a file
 * from the fixture builders, edits words or records in it, recomputes the file information,
 * serialises it and hands the bytes to the loader. The recomputation comes after the edits so that
 * the counts agree with the tables and the loader meets just the condition under test. Models
 * loaded through the fixture are released by it, and its tear-down then checks that nothing stays
 * allocated.
 */
#include "engine/scene/model_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/texture.h"
#include "engine/scene/model_combiner.h"
#include "engine/scene/model_combiner_test_support.h"
#include "engine/scene/model_file.h"
#include "tools/fixtures/model_file.h"

namespace {

using namespace orgl;
using namespace talv::fixtures;

// A finished file for tests that leave the section tables alone. Those that edit sections start
// from McMeshModel and compute the file information themselves after the edit.
McFile Model(McMeshSpec spec = {}) {
  McFile file = McMeshModel(spec);
  McComputeFileInfo(file);
  return file;
}

// Returns the first geometry chunk. Without one the test is marked failed, and the front chunk is
// returned because a reference must name something.
McChunk& Geometry(McFile& file) {
  for (McChunk& chunk : file.chunks)
    if (chunk.magic == "GM1G") return chunk;
  ADD_FAILURE() << "no geometry";
  return file.chunks.front();
}

// Types count from 1 and the sections stand in type order, so type 9 is at index 8. As the tests
// use them: 1 materials, 2 texture sets, 3 parameter sets, 4 vertex buffers, 5 layouts, 6 joint
// palettes, 7 index buffers, 8 submeshes, 9 mesh groups.
McSection& Section(McFile& file, u16 type) { return Geometry(file).sections[type - 1]; }

// Holds one reference on each model in `loaded` and drops it in ReleaseObjects. A test that
// releases a loaded model itself must take it out of the list first, or it would be released
// twice.
class ModelDataTest : public talv::testing::GfxTest {
 protected:
  void ReleaseObjects() override {
    for (CModelData* model : loaded) ReleaseResourceRef(model);
    loaded.clear();
  }
  // The stream lives for this call alone, so a model that loads has to stand without it. A refused
  // file gives null and is not put in the list, which lets callers test for refusal directly.
  CModelData* Load(const McBytes& bytes, ICreateModelDataCallBack* callback = nullptr) {
    CByteArrayInputStream stream;
    EXPECT_TRUE(stream.Open(bytes.data(), 0, bytes.size()));
    CModelData* model = CModelData::Load(&stream, device, nullptr, callback);
    if (model) loaded.push_back(model);
    return model;
  }
  CModelData* Load(McFile file) { return Load(WriteModelFile(file)); }
  // The bytes are copied before Unlock because the mapped pointer is good only while the stream is
  // locked.
  std::vector<u8> ReadBack(CDX11VertexStream* stream) {
    const u8* p = static_cast<const u8*>(stream->Lock(kLockRead));
    std::vector<u8> bytes(p, p + stream->GetSize());
    stream->Unlock();
    return bytes;
  }
  std::vector<CModelData*> loaded;
};

TEST_F(ModelDataTest, LoadsEveryGeometryTableWithTheFileBytes) {
  McMeshSpec spec;
  spec.submeshes = 2;
  spec.skinned = true;
  spec.paletteEntries = 3;
  McFile file = Model(spec);
  McOffsets where;
  // `where` receives the offsets of the written records, so that expected bytes can be taken from
  // the file itself.
  const McBytes bytes = WriteModelFile(file, &where);
  CModelData* model = Load(bytes);
  ASSERT_NE(model, nullptr);

  EXPECT_EQ(model->GetMaterials().count, 2u);
  EXPECT_EQ(model->GetMaterials().items[1].bytes[5], 1);
  ASSERT_EQ(model->GetTextureSets().count, 1u);
  EXPECT_EQ(model->GetTextureSets().items[0].entryCount, 1u);
  ASSERT_EQ(model->GetParameterSets().count, 1u);
  const S_MODEL_PARAMETER& p = model->GetParameterSets().items[0]->Records()[0];
  EXPECT_STREQ(p.name, "fBW");
  EXPECT_EQ(p.sourceKind, 2u);  // the file says 0
  EXPECT_EQ(p.dataSize, 4u);
  EXPECT_EQ(model->GetJointPalettes().count, 2u);
  EXPECT_EQ(model->GetJointPalettes().items[0]->count, 3u);
  EXPECT_EQ(model->GetInverseBindMatrices().count, 3u);
  ASSERT_EQ(model->GetSkeletons().count, 1u);
  EXPECT_EQ(model->GetSkeletons().items[0]->boneCount, 2u);
  EXPECT_EQ(model->GetSkeletons().items[0]->localBoneCount, 2u);
  EXPECT_EQ(model->GetBoundsMax().y, 2.0f);
  EXPECT_EQ(model->GetBoundsMax().w, 1.0f);

  // Stream bytes read back through the device equal the file's.
  ASSERT_EQ(model->GetVertexBuffers().count, 2u);
  // Index 3 is section type 4, the vertex buffers, and record 1 is the second buffer. The 16 bytes
  // skipped are its four header words, of which stride and vertex count are the second and third.
  const size_t vertexAt = where.chunks[3].sectionRecords[3][1] + 16;
  const S_MODEL_VERTEX_BUFFER& vb = model->GetVertexBuffers().items[1];
  EXPECT_EQ(vb.stride, 28u);
  // Four vertices of 28 bytes, 112 bytes in all, must come back unchanged.
  EXPECT_EQ(ReadBack(vb.stream), McBytes(bytes.begin() + vertexAt, bytes.begin() + vertexAt + 28 * 4));
  ASSERT_EQ(model->GetIndexBuffers().count, 2u);
  EXPECT_EQ(model->GetIndexBuffers().items[0].stream->m_indexCount, 4u);
  ASSERT_EQ(model->GetVertexLayouts().count, 2u);
  EXPECT_NE(model->GetVertexLayouts().items[1]->declaration, nullptr);
  // The second layout names vertex buffer 1, its own buffer, and not the first one.
  EXPECT_EQ(model->GetVertexLayouts().items[1]->Buffers()[0], 1u);

  const S_MODEL_MESH_GROUPS* groups = model->GetMeshGroups();
  ASSERT_NE(groups, nullptr);
  ASSERT_EQ(groups->count, 1u);
  EXPECT_EQ(groups->kind0, 1u);
  const S_MODEL_MESH_GROUP& group = *groups->groups[0];
  EXPECT_EQ(group.skeleton, model->GetSkeletons().items[0]);
  ASSERT_EQ(group.MeshCount(), 1u);
  const S_MODEL_MESH& mesh = *group.Meshes()[0];
  EXPECT_EQ(mesh.nameHash, HashParameterName("body", 33));
  // No scene has resolved the mesh yet, so the slot still holds its unset value.
  EXPECT_EQ(mesh.resourceSlot, -1);
  EXPECT_EQ(mesh.submeshCount, 2u);
  EXPECT_EQ(group.paletteTotal, 6u);  // two palettes of three
  EXPECT_EQ(model->GetCollision(), nullptr);
}

TEST_F(ModelDataTest, HashesNamesAsTheScenesDo) {
  EXPECT_EQ(HashParameterName("", 33), 0u);
  // The first character goes in twice, once plain and once times 31: 65 + 2015 = 2080.
  EXPECT_EQ(HashParameterName("A", 33), 65u + 65u * 31u);
  // A limit of 1 lets one character into the multiplied part, so B is left out and the result is
  // that of "A". A limit of 0 below leaves the plain first character.
  EXPECT_EQ(HashParameterName("AB", 1), 65u + 65u * 31u);
  EXPECT_EQ(HashParameterName("AB", 0), 65u);
}

TEST_F(ModelDataTest, HeaderGates) {
  // infoVersion is used by the cases made of file information alone; the others keep the version
  // the model builder gives.
  struct Case {
    const char* name;
    std::string fileVersion;
    std::string infoVersion;
    bool fileInfoAlone;
    bool loads;
  } cases[] = {
      {"2300 refused", "2300", "3200", false, false},
      {"7300 refused", "7300", "3200", false, false},
      {"3300 accepted", "3300", "3200", false, true},
      {"6300 accepted", "6300", "3200", false, true},
      {"file information alone", "6300", "3200", true, true},
      {"file information 0200", "6300", "0200", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    McFile file = c.fileInfoAlone ? McFile{} : Model();
    if (c.fileInfoAlone) file.chunks = {McFileInfo(c.infoVersion)};
    // Set last so that it applies to both kinds of file, whichever way the chunks were made.
    file.version = c.fileVersion;
    CModelData* model = Load(file);
    EXPECT_EQ(model != nullptr, c.loads);
  }
  // A "0200" body is 128 bytes: a 140-byte chunk followed by another chunk.
  McFile file;
  // The second chunk is there to be found: with a wrong body size for "0200" the loader would look
  // for its header at the wrong place.
  file.chunks = {McFileInfo("0200"), McRaw("NM1G", "0000", McBytes(8, 0))};
  EXPECT_NE(Load(file), nullptr);
  for (const char* version : {"0100", "1100", "2100"}) {
    SCOPED_TRACE(version);
    McFile hair = Model();
    // The chunk has no entries, so nothing but its version can decide between loading and refusal.
    hair.chunks.push_back(McRecordChunk("RIAH", version, {}));
    EXPECT_EQ(Load(hair) != nullptr, std::string(version) != "2100");
  }
}

TEST_F(ModelDataTest, OldGeometryLayouts) {
  for (const char* version : {"0400", "1400", "2400", "4400"}) {
    SCOPED_TRACE(version);
    McMeshSpec spec;
    spec.indices = {0, 1, 2};  // 6 index bytes and 2 of padding
    McFile file = McMeshModel(spec);
    // The version change comes before the file information is computed, so that the latter
    // describes the file in its final layout.
    McUseGeometryVersion(file, version);
    McComputeFileInfo(file);
    CModelData* model = Load(file);
    ASSERT_NE(model, nullptr);
    // The count is the header's 3, not the 4 that the padded 8 bytes would give at 16 bits per
    // index.
    EXPECT_EQ(model->GetIndexBuffers().items[0].stream->m_indexCount, 3u);
    EXPECT_EQ(model->GetVertexBuffers().items[0].stream->GetSize(), 4u * 20);
    EXPECT_EQ(model->GetMeshGroups()->groups[0]->Meshes()[0]->nameHash, HashParameterName("body", 33));
  }
}

// Faults the loader must refuse, each an edit of a sound model.
TEST_F(ModelDataTest, RefusesInconsistentFiles) {
  // Offsets used by the edits: a submesh record has its layout at +4, palette at +8, parameter set
  // at +20 and index buffer at +28. A group record has its skeleton at +0 and its first mesh at
  // +36, with that mesh's binding at +20 and first submesh index at +28 from there.
  struct Case {
    const char* name;
    void (*edit)(McFile&);
  } cases[] = {
      {"materials beyond the counts", [](McFile& f) { Section(f, 1).records.resize(41, McMaterial()); }},
      {"texture set above 16 entries", [](McFile& f) { Section(f, 2).records = {McTextureSet(17)}; }},
      {"index buffer index", [](McFile& f) { McSet32(Section(f, 8).records[0], 28, 5); }},
      {"layout index", [](McFile& f) { McSet32(Section(f, 8).records[0], 4, 9); }},
      {"palette index", [](McFile& f) { McSet32(Section(f, 8).records[0], 8, 9); }},
      {"parameter-set index", [](McFile& f) { McSet32(Section(f, 8).records[0], 20, 1); }},
      {"submesh index", [](McFile& f) { McSet32(Section(f, 9).records[0], 36 + 28, 7); }},
      {"layout buffer index", [](McFile& f) { McSet32(Section(f, 5).records[0], 4, 3); }},
      {"inverse-bind index", [](McFile& f) { McSet32(Section(f, 6).records[0], 4, 99); }},
      {"skeleton index", [](McFile& f) { McSet32(Section(f, 9).records[0], 0, 1); }},
      {"binding without node sets", [](McFile& f) { McSet32(Section(f, 9).records[0], 36 + 20, 3); }},
      {"parent after child", [](McFile& f) { McSet32(f.chunks[1].body, 28 + 4 - 12 + 12, 1); }},
      {"index bits", [](McFile& f) { McSet32(Section(f, 7).records[0], 4, 24); }},
      {"section type 10", [](McFile& f) { Section(f, 9).type = 10; }},
      {"parameter size below its name", [](McFile& f) { McSet32(Section(f, 3).records[0], 4, 16 + 2); }},
      {"vertex bytes past the chunk", [](McFile& f) { McSet32(Section(f, 4).records[0], 8, 1000000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new file for each case, so that one edit cannot hide behind an earlier one.
    McFile file = McMeshModel({});
    c.edit(file);
    McComputeFileInfo(file);
    // Computing the file information would have counted the 41 materials and made the file
    // consistent again. Setting the count back to 1 afterwards restores the disagreement this case
    // is about.
    if (std::string(c.name) == "materials beyond the counts") McSet32(file.chunks[0].body, 16, 1);
    EXPECT_EQ(Load(file), nullptr);
  }
  // A cut anywhere is refused too, leaving nothing allocated (checked at tear-down).
  const McBytes whole = WriteModelFile(Model());
  // The step of 7 keeps the number of loads down and, being odd, still cuts at each alignment
  // within a word: 1, 8, 15 and 22 leave remainders 1, 0, 3 and 2 by 4.
  for (size_t cut = 1; cut < whole.size(); cut += 7) EXPECT_EQ(Load(McBytes(whole.begin(), whole.begin() + cut)), nullptr);
}

TEST_F(ModelDataTest, PaletteStartsAndKindOneTwins) {
  McMeshSpec spec;
  spec.submeshes = 3;
  spec.paletteEntries = 2;
  spec.alternateName = "second";  // a second mesh over the same submeshes
  McFile file = McMeshModel(spec);
  // Submeshes 0 and 1 share palette 0; submesh 2 has palette 2.
  McSet32(Section(file, 8).records[1], 8, 0);
  // A kind-1 group whose first mesh is the twin of the second.
  McBytes alternate = Section(file, 9).records[0];
  // The word at +4 is the group's kind, which puts this copy into the kind-1 list.
  McSet32(alternate, 4, 1);
  // The top byte of the mesh's kind word is its twin index, so the first mesh here is paired with
  // mesh 1 of the kind-0 group.
  McSet32(alternate, 36 + 16, 1u << 24);
  McSet32(alternate, 8, 2);  // its level's palette mode word
  Section(file, 9).records.push_back(alternate);
  McComputeFileInfo(file);
  CModelData* model = Load(file);
  ASSERT_NE(model, nullptr);
  const S_MODEL_MESH_GROUPS& groups = *model->GetMeshGroups();
  ASSERT_EQ(groups.count, 2u);
  EXPECT_EQ(groups.kind0, 1u);
  EXPECT_EQ(groups.kind1, 1u);
  EXPECT_EQ(groups.groups[0]->paletteWord, McGet32(Section(file, 9).records[0], 8));
  EXPECT_EQ(groups.groups[1]->paletteWord, 2u);
  // Each mesh: palette 0 once for two submeshes, then palette 2.
  EXPECT_EQ(groups.groups[0]->Meshes()[1]->paletteStart, 4u);
  // Each mesh needs palettes 0 and 2 with two entries each, 4 together, and the group has two
  // meshes.
  EXPECT_EQ(groups.groups[0]->paletteTotal, 8u);
  EXPECT_EQ(groups.groups[1]->paletteTotal, 8u);
  // Kind-1 meshes take the start of their twin instead of a running one: the first gets 4 from
  // mesh 1, the second 0 from mesh 0. Counted in their own order the two values would be swapped.
  EXPECT_EQ(groups.groups[1]->Meshes()[0]->paletteStart, 4u);
  EXPECT_EQ(groups.groups[1]->Meshes()[1]->paletteStart, 0u);
}

// A kind-3 mesh first (over palette 1 twice), then a drawn one over palettes
// 0 and 1: above "1400" the kind-3 mesh takes the start without moving it.
TEST_F(ModelDataTest, KindThreeMeshesKeepTheRunningStartAboveVersion1400) {
  for (const char* version : {"1400", "4400"}) {
    SCOPED_TRACE(version);
    McMeshSpec spec;
    spec.submeshes = 2;
    spec.alternateName = "drawn";
    spec.paletteEntries = 2;
    McFile file = McMeshModel(spec);
    McBytes& group = Section(file, 9).records[0];
    // Makes the first mesh kind 3. Its first submesh index becomes 1 in the next edit, so both of
    // its submeshes use palette 1. The offsets are those of the layout McMeshModel writes, hence
    // the edits before the version change.
    McSet32(group, 36 + 16, 3);
    McSet32(group, 36 + 28, 1);
    McUseGeometryVersion(file, version);
    McComputeFileInfo(file);
    CModelData* model = Load(file);
    ASSERT_NE(model, nullptr);
    const S_MODEL_MESH_GROUP& g = *model->GetMeshGroups()->groups[0];
    const bool held = std::string(version) == "4400";
    EXPECT_EQ(g.Meshes()[0]->paletteStart, 0u);
    // The kind-3 mesh uses one distinct palette of 2 entries and the drawn mesh two, 4 entries. At
    // "1400" they add up, 2 then 2 + 4 = 6; at "4400" the drawn mesh starts at 0 and the total is
    // its own 4.
    EXPECT_EQ(g.Meshes()[1]->paletteStart, held ? 0u : 2u);
    EXPECT_EQ(g.paletteTotal, held ? 4u : 6u);
  }
}

TEST_F(ModelDataTest, OldFilesGetComputedBoneRanges) {
  McMeshSpec spec;
  spec.submeshes = 2;
  spec.paletteEntries = 2;
  // Palette entries start at inverse-bind index 1, so that the minimum found differs from a field
  // left at zero.
  spec.firstMatrix = 1;
  McFile file = McMeshModel(spec);
  McSet32(Section(file, 6).records[1], 4, 0x80000007u);  // an external index
  McUseGeometryVersion(file, "1400");
  McComputeFileInfo(file);
  CModelData* model = Load(file);
  ASSERT_NE(model, nullptr);
  const S_MODEL_MESH_GROUP& group = *model->GetMeshGroups()->groups[0];
  EXPECT_EQ(group.boneRanges[0], 1u);  // internal 1..2
  // An extent counts both ends: 2 - 1 + 1 = 2. The external index 0x80000007 is ranged apart, with
  // bit 31 removed, as minimum 7 and extent 1.
  EXPECT_EQ(group.boneRanges[1], 2u);
  EXPECT_EQ(group.boneRanges[2], 7u);  // external 7
  EXPECT_EQ(group.boneRanges[3], 1u);
}

TEST_F(ModelDataTest, CollisionBoxesAreScaledByTheirExtents) {
  McMeshSpec spec;
  McFile file = McMeshModel(spec);
  McBytes list = McVolume(1);
  // In the order of the record: centre, extents (2, 3, 4), the axes (3, 0, 0), (0, 0, 0) and (0,
  // 0, 2) with a fourth component of 1 on the last, then the tail. The copy below goes in at +8,
  // after the list's own word and its box count.
  const f32 box[24] = {0, 0, 0, 1, 2, 3, 4, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0};
  std::memcpy(list.data() + 8, box, sizeof box);
  file.chunks.push_back(McRecordChunk("LLOC", "2100", {{1, 2, {list}}}));
  McComputeFileInfo(file);
  CModelData* model = Load(file);
  ASSERT_NE(model, nullptr);
  ASSERT_NE(model->GetCollision(), nullptr);
  ASSERT_EQ(model->GetCollision()->count, 1u);
  const S_MODEL_COLLISION_BOX& b = model->GetCollision()->items[0].boxes[0];
  EXPECT_FLOAT_EQ(b.axes[0].x, 2.0f);  // (3, 0, 0) normalised, times 2
  EXPECT_EQ(b.axes[1].x, 0.0f);        // a zero axis stays zero
  EXPECT_FLOAT_EQ(b.axes[2].z, 4.0f);
  // The fourth component is scaled along with the axis, though the length comes from the first
  // three: 1 / 2 x 4 = 2.
  EXPECT_FLOAT_EQ(b.axes[2].w, 2.0f);
  // A flag of 0 leaves the table null.
  McFile none = McMeshModel(spec);
  none.chunks.push_back(McRecordChunk("LLOC", "2100", {}));
  McComputeFileInfo(none);
  CModelData* empty = Load(none);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetCollision(), nullptr);
}

TEST_F(ModelDataTest, ClonesShareTablesAndHoldReferences) {
  // Counts holds without freeing anything, as the object lives on the stack; both models are
  // released before it goes out of scope.
  struct Attached : CModelData::IAttachedObject {
    int holds = 0;
    void Acquire() override { ++holds; }
    void Release() override { --holds; }
  } attached;
  CModelData* source = Load(Model());
  ASSERT_NE(source, nullptr);
  // This test releases the source itself, so the fixture must not do it again.
  loaded.clear();
  source->Attach(&attached);
  CModelData* clone = CModelData::Clone(source);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetSource(), source);
  // Equal pointers show that the tables are shared and not copied, which is why the clone has to
  // hold a reference on its source.
  EXPECT_EQ(clone->GetMeshGroups(), source->GetMeshGroups());
  EXPECT_EQ(clone->GetSubmeshes().items, source->GetSubmeshes().items);
  EXPECT_EQ(clone->GetVertexBuffers().items, source->GetVertexBuffers().items);
  // One reference from the source and one from the clone.
  EXPECT_EQ(source->GetVertexBuffers().items[0].stream->m_refCount, 2u);
  ReleaseResourceRef(source);  // the clone keeps it
  // Still 2 after the release: the clone keeps the source alive, so the source has not yet given
  // up its streams or its hold on the attached object.
  EXPECT_EQ(clone->GetVertexBuffers().items[0].stream->m_refCount, 2u);
  EXPECT_EQ(attached.holds, 2);
  ReleaseResourceRef(clone);  // frees both; the tear-down checks nothing is left
  EXPECT_EQ(attached.holds, 0);

  CModelData* empty = CModelData::Create(nullptr);
  ASSERT_NE(empty, nullptr);
  ASSERT_EQ(empty->GetJointPalettes().count, 1u);
  EXPECT_EQ(empty->GetJointPalettes().items[0]->count, 1u);
  EXPECT_EQ(empty->GetJointPalettes().items[0]->Entries()[0].word1, 0u);
  // Made by Create and not by the fixture's Load, so it is not in the list and has to be released
  // here.
  ReleaseResourceRef(empty);
}

TEST_F(ModelDataTest, NameRegistry) {
  // Enabled before the load, since names are copied while a model is being loaded.
  ASSERT_TRUE(EnableModelNameRegistry(true, 10, nullptr));
  EXPECT_FALSE(EnableModelNameRegistry(true, 10, nullptr));
  McMeshSpec spec;
  spec.meshName = "stage_floor";
  ASSERT_NE(Load(Model(spec)), nullptr);
  EXPECT_STREQ(FindModelName(HashParameterName("stage_floor", 33)), "stage_floor");
  EXPECT_EQ(FindModelName(12345), nullptr);
  // The registry is not tied to a model and would outlast this test; left enabled, it would make a
  // later enable answer false.
  EXPECT_TRUE(EnableModelNameRegistry(false, 0, nullptr));
  EXPECT_EQ(FindModelName(HashParameterName("stage_floor", 33)), nullptr);
}

// A failing stream creation cuts the table to what was made and fails the load.
TEST_F(ModelDataTest, FailedStreamCreationFailsTheLoad) {
  struct Refusing : ICreateModelDataCallBack {
    u32 made = 0;
    bool CreateVertexStream(S_MODEL_VERTEX_BUFFER* entry, u64* bytes, const u32 header[4], IInputStream* stream,
                            CDX11GraphicsDevice* dev) override {
      // The first call sees 0 and goes on to the default implementation; the second sees 1 and is
      // refused, leaving `made` at 2.
      if (made++ == 1) return false;
      return ICreateModelDataCallBack::CreateVertexStream(entry, bytes, header, stream, dev);
    }
  } refusing;
  McMeshSpec spec;
  // Three submeshes bring three vertex buffers, so one is still to come when the second is
  // refused.
  spec.submeshes = 3;
  EXPECT_EQ(Load(WriteModelFile(Model(spec)), &refusing), nullptr);
  // The third buffer was never asked for: the loader stops at the first failure. The stream
  // already made has to be released for the tear-down check to pass.
  EXPECT_EQ(refusing.made, 2u);
}

TEST_F(ModelDataTest, ClonedLayoutsGetExtendedDeclarations) {
  McMeshSpec spec;
  spec.submeshes = 2;
  CModelData* model = Load(Model(spec));
  ASSERT_NE(model, nullptr);
  const S_VERTEX_ELEMENT extra = {1, 0, 2, 0, 10, 0};
  // Success hands the caller a table of its own allocation, to be given to a model or freed with
  // FreeVertexLayouts.
  S_MODEL_LAYOUT_TABLE* copy = CloneVertexLayouts(model->GetVertexLayouts(), nullptr, &extra, 1);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->table.count, 2u);
  for (u32 i = 0; i < 2; ++i) {
    const S_MODEL_VERTEX_LAYOUT& was = *model->GetVertexLayouts().items[i];
    const S_MODEL_VERTEX_LAYOUT& now = *copy->table.items[i];
    EXPECT_EQ(now.declaration->m_elementCount, was.declaration->m_elementCount + 1);
    // Layout i still names buffer i: the buffer indices are copied unchanged and refer to the
    // model's own vertex buffers.
    EXPECT_EQ(now.Buffers()[0], i);
  }
  model->SetOwnedVertexLayouts(copy);  // freed with the model; the tear-down checks it
  // Compares addresses, to show that the getter now answers the owned table and not the loaded one
  // with equal contents.
  EXPECT_EQ(&model->GetVertexLayouts(), &copy->table);
  // Too many elements: nothing is made and nothing stays.
  std::vector<S_VERTEX_ELEMENT> many(kMaxVertexElements, extra);
  // The layouts already have elements, so adding the maximum number to them must exceed it.
  EXPECT_EQ(CloneVertexLayouts(copy->table, nullptr, many.data(), kMaxVertexElements), nullptr);
}

TEST_F(ModelDataTest, MergedParameterSetsSkipHeldNames) {
  McFile file = McMeshModel({});
  Section(file, 3).records = {McParameterSet({"vColor", "fGloss"}, 4)};
  McComputeFileInfo(file);
  CModelData* model = Load(file);
  ASSERT_NE(model, nullptr);
  const S_MODEL_PARAMETER_SET* set = model->GetParameterSets().items[0];
  S_MODEL_PARAMETER extra[3] = {};
  const char* names[3] = {"fGloss", "vTint", "vTint"};
  for (u32 i = 0; i < 3; ++i) {
    extra[i].name = names[i];
    // The length includes the terminating zero, so "fGloss" has 7.
    extra[i].nameLength = static_cast<u32>(std::strlen(names[i]) + 1);
  }
  S_MODEL_PARAMETER_SET* merged = MergeParameterSet(set, nullptr, 3, extra);
  ASSERT_NE(merged, nullptr);
  // Two held records plus one: "fGloss" is already in the set, the first "vTint" is added, and the
  // second then finds its name held.
  ASSERT_EQ(merged->count, 3u);
  // The same pointer, not an equal string. A merged set therefore must not be used after the model
  // that owns the names is gone.
  EXPECT_EQ(merged->Records()[0].name, const_cast<S_MODEL_PARAMETER_SET*>(set)->Records()[0].name);  // shared
  EXPECT_STREQ(merged->Records()[2].name, "vTint");
  Heap()->Free(merged);
  // With no extra records the merge is a plain copy, and the null list is not read.
  S_MODEL_PARAMETER_SET* copy = MergeParameterSet(set, nullptr, 0, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->count, 2u);
  Heap()->Free(copy);
}

// Record chunks: every kind with its arrays, the short heads of older versions
// and the implicit pair of a soft-node set without pairs.
McFile RecordModel() {
  // The file information is left to the caller, who may still want to edit the chunks.
  McMeshSpec spec;
  spec.records = true;
  McFile file = McMeshModel(spec);
  McBytes extra(48, 0);
  McSet32(extra, 4, 0xFFFFFFFFu);  // a negative second word flags the set
  for (McChunk& chunk : file.chunks)
    if (chunk.magic == "RTXE") chunk = McRecordChunk("RTXE", "0100", {{1, 0, {extra}}});
  // Two elements of 28 bytes, none of the second array and one of 12 follow the 48-byte head, 116
  // bytes in all. The 0x11 filling marks array bytes so that a misplaced array can be told apart.
  McBytes hair(48 + 28 * 2 + 12, 0x11);
  McSet32(hair, 4, 2);
  McSet32(hair, 8, 0);
  McSet32(hair, 12, 1);
  file.chunks.push_back(McRecordChunk("RIAH", "0100", {{1, 0, {hair}}}));
  return file;
}

TEST_F(ModelDataTest, RecordChunksKeepTheirRecordsAndArrays) {
  McFile file = RecordModel();
  McComputeFileInfo(file);
  McOffsets where;
  const McBytes bytes = WriteModelFile(file, &where);
  CModelData* model = Load(bytes);
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->GetNodeSets().count, 1u);
  ASSERT_EQ(model->GetNodeLinks().count, 1u);
  ASSERT_EQ(model->GetVertexNodeSets().count, 1u);
  ASSERT_EQ(model->GetSoftNodeSets().count, 1u);
  ASSERT_EQ(model->GetHair().count, 1u);
  ASSERT_NE(model->GetExtra(), nullptr);
  EXPECT_EQ(model->GetExtra()->count, 1u);
  EXPECT_EQ(model->GetExtra()->flag, 1u);

  // "VNUN" "0100": a 116-byte head, then C x 4 bytes.
  const size_t vnunAt = where.chunks[6].entryRecords[0][0];
  const S_MODEL_VERTEX_NODE_SET& vnun = model->GetVertexNodeSets().items[0];
  EXPECT_EQ(vnun.Word(12), 1u);
  // With A and B at 0 the first three arrays are null and take no room, so the fourth starts right
  // after the head.
  EXPECT_EQ(vnun.arrays[0], nullptr);
  ASSERT_NE(vnun.arrays[3], nullptr);
  EXPECT_EQ(std::memcmp(vnun.arrays[3], bytes.data() + vnunAt + 116, 4), 0);
  // "ONUN" kind 1 (A = 1, C = 1): 16 + 24 bytes, then 4 of (C + D).
  const S_MODEL_NODE_SET& node = model->GetNodeSets().items[0];
  const size_t onunAt = where.chunks[5].entryRecords[0][0];
  ASSERT_NE(node.arrays[3], nullptr);
  // The two arrays sized by A take 16 + 24 = 40 bytes after the 100-byte head; B is 0 and adds
  // nothing before this one.
  EXPECT_EQ(std::memcmp(node.arrays[3], bytes.data() + onunAt + 100 + 40, 4), 0);
  EXPECT_EQ(node.arrays[2], nullptr);
  // "SNUN" without pairs: one pair {0, word +8 - 1}.
  const S_MODEL_SOFT_NODE_SET& soft = model->GetSoftNodeSets().items[0];
  const u32* pair = static_cast<const u32*>(soft.arrays[7]);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair[0], 0u);
  EXPECT_EQ(pair[1], soft.Word(8) - 1);
  EXPECT_EQ(soft.arrays[5], nullptr);  // the word at +20 is 0
  EXPECT_NE(soft.arrays[3], nullptr);
  // "RIAH" "0100": 48-byte heads, the thirteenth word 20, B = 0 null.
  const S_MODEL_HAIR& hair = model->GetHair().items[0];
  // Word 12 lies at byte 48, just past the short head, so the 20 comes from the loader and not
  // from the file.
  EXPECT_EQ(hair.head[12], 20u);
  EXPECT_EQ(hair.arrays[1], nullptr);
  ASSERT_NE(hair.arrays[2], nullptr);
  // Byte 11 is the last of the single 12-byte element, so its value shows that the array ends
  // where the record does.
  EXPECT_EQ(static_cast<const u8*>(hair.arrays[2])[11], 0x11);
  // The mesh's binding names node set 0: a clone shares the tables.
  CModelData* clone = CModelData::Clone(model);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetNodeSets().items, model->GetNodeSets().items);
  ReleaseResourceRef(clone);
}

TEST_F(ModelDataTest, OlderRecordHeads) {
  // "ONUN" below "4200": 84- and 64-byte heads; the fields past them read 0.
  McFile file = McMeshModel({});
  McBytes node = McOnun1(1, 0, 0, 0, 1);
  // Removing bytes 84 to 99 shortens the head and moves the arrays up behind it, as in the older
  // version.
  node.erase(node.begin() + 84, node.begin() + 100);
  McBytes links = McOnun2(1, 0);
  links.erase(links.begin() + 64, links.begin() + 80);
  file.chunks.push_back(McRecordChunk("ONUN", "3200", {{1, 3, {node}}, {2, 3, {links}}}));
  McComputeFileInfo(file);
  CModelData* model = Load(file);
  ASSERT_NE(model, nullptr);
  // Word 21 starts at byte 84, the first one the short head lacks; the word at byte 80 is the last
  // it holds.
  EXPECT_EQ(model->GetNodeSets().items[0].head[21], 0u);
  EXPECT_EQ(model->GetNodeSets().items[0].Word(80), McGet32(node, 80));
  EXPECT_NE(model->GetNodeLinks().items[0].arrays[0], nullptr);
  // A record whose arrays run past its entry is refused.
  McFile bad = McMeshModel({});
  McBytes longer = McVnun(1, 0, 0);
  // The count is raised without adding bytes: 100 elements need 1600 + 2400 bytes of arrays, far
  // more than the record has.
  McSet32(longer, 4, 100);
  bad.chunks.push_back(McRecordChunk("VNUN", "0100", {{1, 5, {longer}}}));
  McComputeFileInfo(bad);
  EXPECT_EQ(Load(bad), nullptr);
}

// Two parts joined by the combiner load; counts, materials and stream bytes
// are the ones the combiner wrote.
TEST_F(ModelDataTest, LoadsWhatTheCombinerWrites) {
  // Returns one part as file bytes. Position, mesh name and material seed differ between parts, so
  // mixed-up data would show in the comparison.
  auto part = [](f32 x, const char* name, u8 seed) {
    McMeshSpec spec;
    spec.records = true;
    spec.skinned = true;
    spec.x = x;
    spec.meshName = name;
    spec.materialSeed = seed;
    McFile file = McMeshModel(spec);
    for (McChunk& chunk : file.chunks)
      if (chunk.magic == "RTXE") chunk = McRecordChunk("RTXE", "0100", {{1, 0, {McBytes(48, 0)}}});
    McComputeFileInfo(file);
    return WriteModelFile(file);
  };
  // The combiner and the parser get a heap apart from the device's, which lets the last line count
  // their blocks without the loaded model's. The buffer is declared first so that it outlives the
  // heap.
  std::vector<u8> memory(8 << 20);
  CMemoryAllocator heap;
  ASSERT_TRUE(heap.Initialize(memory.data(), memory.size(), 4, 4, 16));
  talv::testing::CombinerInputs inputs;
  CModelCombiner* combiner = CModelCombiner::Create(inputs.Set({part(0, "body", 1), part(10, "arm", 90)}, {}, 32, 0), &heap);
  ASSERT_NE(combiner, nullptr);
  // The combiner knows both sizes before it writes, so the buffers are allocated once at their
  // exact length.
  McBytes out(combiner->GetModelFileSize()), texture(combiner->GetTextureFileSize());
  CByteArrayOutputStream modelStream, textureStream;
  modelStream.Open(out.data(), 0, out.size());
  textureStream.Open(texture.data(), 0, texture.size());
  ASSERT_TRUE(combiner->Write(&modelStream, &textureStream));
  ReleaseOwnedResource(combiner);

  scenegraphutil::CMcModelFile parsed;
  // A second reader of the same bytes, which gives the expected values for the loaded tables.
  ASSERT_TRUE(parsed.Parse(out.data(), out.size(), &heap));
  CModelData* model = Load(out);
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->GetMaterials().count, parsed.GetMaterialCount());
  for (u32 i = 0; i < parsed.GetMaterialCount(); ++i)
    EXPECT_EQ(std::memcmp(model->GetMaterials().items[i].bytes, parsed.GetMaterial(i), 64), 0);
  ASSERT_EQ(model->GetVertexBuffers().count, parsed.GetVertexBufferCount());
  for (u32 i = 0; i < parsed.GetVertexBufferCount(); ++i) {
    const u8* vb = parsed.GetVertexBuffer(i);
    // Stride at +4 times vertex count at +8, widened so that the product cannot wrap; the data
    // starts at +16.
    const u64 size = u64{LoadModelU32(vb + 4)} * LoadModelU32(vb + 8);
    EXPECT_EQ(ReadBack(model->GetVertexBuffers().items[i].stream), McBytes(vb + 16, vb + 16 + size));
  }
  EXPECT_EQ(model->GetSubmeshes().count, parsed.GetSubmeshCount());
  EXPECT_EQ(model->GetNodeSets().count, parsed.GetOnun1Count());
  ASSERT_EQ(model->GetVertexNodeSets().count, parsed.GetVnunCount());
  // Guards the access to the first record below, which an empty table would not have.
  ASSERT_GT(parsed.GetVnunCount(), 0u);
  EXPECT_EQ(std::memcmp(model->GetVertexNodeSets().items[0].head, parsed.GetVnun(0), 116), 0);
  // The parser allocates from the same heap, so it must let go before the blocks are counted.
  parsed.Release();
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
}

}  // namespace
