#include "engine/scene/model_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/buffer.h"
#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/texture.h"
#include "tools/fixtures/model_file.h"

namespace {

using namespace orgl;
using namespace talv::fixtures;

McFile Model(McMeshSpec spec = {}) {
  McFile file = McMeshModel(spec);
  McComputeFileInfo(file);
  return file;
}

McChunk& Geometry(McFile& file) {
  for (McChunk& chunk : file.chunks)
    if (chunk.magic == "GM1G") return chunk;
  ADD_FAILURE() << "no geometry";
  return file.chunks.front();
}

McSection& Section(McFile& file, u16 type) { return Geometry(file).sections[type - 1]; }

class ModelDataTest : public talv::testing::GfxTest {
 protected:
  void ReleaseObjects() override {
    for (CModelData* model : loaded) ReleaseResourceRef(model);
    loaded.clear();
  }
  CModelData* Load(const McBytes& bytes, ICreateModelDataCallBack* callback = nullptr) {
    CByteArrayInputStream stream;
    EXPECT_TRUE(stream.Open(bytes.data(), 0, bytes.size()));
    CModelData* model = CModelData::Load(&stream, device, nullptr, callback);
    if (model) loaded.push_back(model);
    return model;
  }
  CModelData* Load(McFile file) { return Load(WriteModelFile(file)); }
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
  const size_t vertexAt = where.chunks[3].sectionRecords[3][1] + 16;
  const S_MODEL_VERTEX_BUFFER& vb = model->GetVertexBuffers().items[1];
  EXPECT_EQ(vb.stride, 28u);
  EXPECT_EQ(ReadBack(vb.stream), McBytes(bytes.begin() + vertexAt, bytes.begin() + vertexAt + 28 * 4));
  ASSERT_EQ(model->GetIndexBuffers().count, 2u);
  EXPECT_EQ(model->GetIndexBuffers().items[0].stream->m_indexCount, 4u);
  ASSERT_EQ(model->GetVertexLayouts().count, 2u);
  EXPECT_NE(model->GetVertexLayouts().items[1]->declaration, nullptr);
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
  EXPECT_EQ(mesh.resourceSlot, -1);
  EXPECT_EQ(mesh.submeshCount, 2u);
  EXPECT_EQ(group.paletteTotal, 6u);  // two palettes of three
  EXPECT_EQ(model->GetCollision(), nullptr);
}

TEST_F(ModelDataTest, HashesNamesAsTheScenesDo) {
  EXPECT_EQ(HashParameterName("", 33), 0u);
  EXPECT_EQ(HashParameterName("A", 33), 65u + 65u * 31u);
  EXPECT_EQ(HashParameterName("AB", 1), 65u + 65u * 31u);
  EXPECT_EQ(HashParameterName("AB", 0), 65u);
}

TEST_F(ModelDataTest, HeaderGates) {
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
    file.version = c.fileVersion;
    CModelData* model = Load(file);
    EXPECT_EQ(model != nullptr, c.loads);
  }
  // A "0200" body is 128 bytes: a 140-byte chunk followed by another chunk.
  McFile file;
  file.chunks = {McFileInfo("0200"), McRaw("NM1G", "0000", McBytes(8, 0))};
  EXPECT_NE(Load(file), nullptr);
  for (const char* version : {"0100", "1100", "2100"}) {
    SCOPED_TRACE(version);
    McFile hair = Model();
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
    McUseGeometryVersion(file, version);
    McComputeFileInfo(file);
    CModelData* model = Load(file);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetIndexBuffers().items[0].stream->m_indexCount, 3u);
    EXPECT_EQ(model->GetVertexBuffers().items[0].stream->GetSize(), 4u * 20);
    EXPECT_EQ(model->GetMeshGroups()->groups[0]->Meshes()[0]->nameHash, HashParameterName("body", 33));
  }
}

// Faults the loader must refuse, each an edit of a sound model.
TEST_F(ModelDataTest, RefusesInconsistentFiles) {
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
    McFile file = McMeshModel({});
    c.edit(file);
    McComputeFileInfo(file);
    if (std::string(c.name) == "materials beyond the counts") McSet32(file.chunks[0].body, 16, 1);
    EXPECT_EQ(Load(file), nullptr);
  }
  // A cut anywhere is refused too, leaving nothing allocated (checked at tear-down).
  const McBytes whole = WriteModelFile(Model());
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
  McSet32(alternate, 4, 1);
  McSet32(alternate, 36 + 16, 1u << 24);
  Section(file, 9).records.push_back(alternate);
  McComputeFileInfo(file);
  CModelData* model = Load(file);
  ASSERT_NE(model, nullptr);
  const S_MODEL_MESH_GROUPS& groups = *model->GetMeshGroups();
  ASSERT_EQ(groups.count, 2u);
  EXPECT_EQ(groups.kind0, 1u);
  EXPECT_EQ(groups.kind1, 1u);
  // Each mesh: palette 0 once for two submeshes, then palette 2.
  EXPECT_EQ(groups.groups[0]->Meshes()[1]->paletteStart, 4u);
  EXPECT_EQ(groups.groups[0]->paletteTotal, 8u);
  EXPECT_EQ(groups.groups[1]->paletteTotal, 8u);
  EXPECT_EQ(groups.groups[1]->Meshes()[0]->paletteStart, 4u);
  EXPECT_EQ(groups.groups[1]->Meshes()[1]->paletteStart, 0u);
}

TEST_F(ModelDataTest, OldFilesGetComputedBoneRanges) {
  McMeshSpec spec;
  spec.submeshes = 2;
  spec.paletteEntries = 2;
  spec.firstMatrix = 1;
  McFile file = McMeshModel(spec);
  McSet32(Section(file, 6).records[1], 4, 0x80000007u);  // an external index
  McUseGeometryVersion(file, "1400");
  McComputeFileInfo(file);
  CModelData* model = Load(file);
  ASSERT_NE(model, nullptr);
  const S_MODEL_MESH_GROUP& group = *model->GetMeshGroups()->groups[0];
  EXPECT_EQ(group.boneRanges[0], 1u);  // internal 1..2
  EXPECT_EQ(group.boneRanges[1], 2u);
  EXPECT_EQ(group.boneRanges[2], 7u);  // external 7
  EXPECT_EQ(group.boneRanges[3], 1u);
}

TEST_F(ModelDataTest, CollisionBoxesAreScaledByTheirExtents) {
  McMeshSpec spec;
  McFile file = McMeshModel(spec);
  McBytes list = McVolume(1);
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
  struct Attached : CModelData::IAttachedObject {
    int holds = 0;
    void Acquire() override { ++holds; }
    void Release() override { --holds; }
  } attached;
  CModelData* source = Load(Model());
  ASSERT_NE(source, nullptr);
  loaded.clear();
  source->Attach(&attached);
  CModelData* clone = CModelData::Clone(source);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetSource(), source);
  EXPECT_EQ(clone->GetMeshGroups(), source->GetMeshGroups());
  EXPECT_EQ(clone->GetSubmeshes().items, source->GetSubmeshes().items);
  EXPECT_EQ(clone->GetVertexBuffers().items, source->GetVertexBuffers().items);
  EXPECT_EQ(source->GetVertexBuffers().items[0].stream->m_refCount, 2u);
  ReleaseResourceRef(source);  // the clone keeps it
  EXPECT_EQ(clone->GetVertexBuffers().items[0].stream->m_refCount, 2u);
  EXPECT_EQ(attached.holds, 2);
  ReleaseResourceRef(clone);  // frees both; the tear-down checks nothing is left
  EXPECT_EQ(attached.holds, 0);

  CModelData* empty = CModelData::Create(nullptr);
  ASSERT_NE(empty, nullptr);
  ASSERT_EQ(empty->GetJointPalettes().count, 1u);
  EXPECT_EQ(empty->GetJointPalettes().items[0]->count, 1u);
  EXPECT_EQ(empty->GetJointPalettes().items[0]->Entries()[0].boneA, 0u);
  ReleaseResourceRef(empty);
}

TEST_F(ModelDataTest, NameRegistry) {
  ASSERT_TRUE(EnableModelNameRegistry(true, 10, nullptr));
  EXPECT_FALSE(EnableModelNameRegistry(true, 10, nullptr));
  McMeshSpec spec;
  spec.meshName = "stage_floor";
  ASSERT_NE(Load(Model(spec)), nullptr);
  EXPECT_STREQ(FindModelName(HashParameterName("stage_floor", 33)), "stage_floor");
  EXPECT_EQ(FindModelName(12345), nullptr);
  EXPECT_TRUE(EnableModelNameRegistry(false, 0, nullptr));
  EXPECT_EQ(FindModelName(HashParameterName("stage_floor", 33)), nullptr);
}

// A failing stream creation cuts the table to what was made and fails the load.
TEST_F(ModelDataTest, FailedStreamCreationFailsTheLoad) {
  struct Refusing : ICreateModelDataCallBack {
    u32 made = 0;
    bool CreateVertexStream(S_MODEL_VERTEX_BUFFER* entry, u64* bytes, const u32 header[4], IInputStream* stream,
                            CDX11GraphicsDevice* dev) override {
      if (made++ == 1) return false;
      return ICreateModelDataCallBack::CreateVertexStream(entry, bytes, header, stream, dev);
    }
  } refusing;
  McMeshSpec spec;
  spec.submeshes = 3;
  EXPECT_EQ(Load(WriteModelFile(Model(spec)), &refusing), nullptr);
  EXPECT_EQ(refusing.made, 2u);
}

}  // namespace
