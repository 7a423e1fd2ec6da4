/*
 * Checks that an effect mesh file loads into the expected meshes and parts, and that a refused
 * file leaves nothing allocated. Tests start from the two-mesh file of TwoMeshes, change a field
 * or cut the bytes, and pass the result through Load. Successful loads are checked through the
 * container's getters and the buffer contents, then released. Failed loads must return null and
 * bring heap use back to its earlier value; the callback test also counts GPU objects.
 */
#include "engine/effect/effect_mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/stream.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/gfx_test_support.h"
#include "tools/fixtures/effect_files.h"

namespace {

using talv::fixtures::MeFile;
using talv::fixtures::MeMesh;
using talv::fixtures::MePart;

class EffectMeshTest : public talv::testing::GfxTest {
 protected:
  orgl::CEffectMeshContainer* Load(const std::vector<u8>& bytes,
                                   orgl::ICreateEffectMeshContainerCallBack* callback = nullptr) {
    // The stream ends with this call, so the tests read the container after its source is gone.
    orgl::CByteArrayInputStream stream;
    EXPECT_TRUE(stream.Open(bytes.data(), 0, bytes.size()));
    return orgl::CreateEffectMeshContainer(device, &stream, Heap(), callback);
  }
  std::vector<u8> IndexBytes(const orgl::S_EFFECT_MESH& mesh) { return Bytes(mesh.indices->m_buffer.get(), 0); }
};

MeFile TwoMeshes() {
  MeFile f;
  MeMesh a;
  MeMesh b;
  b.elements = {{0, 0, 2, 0}, {0, 12, 1, 5}};
  b.vertexCount = 4;
  b.stride = 20;
  b.indexFormat = 2;
  b.indices = {0, 1, 2, 2, 1, 3};
  f.meshes = {a, b};
  // The second part covers indices 3 to 5 of six, so moving it by one already runs past the end.
  f.parts = {{0, 4, 7, 8, 0, 3}, {1, 4, 1, 2, 3, 3}};
  return f;
}

TEST_F(EffectMeshTest, LoadsMeshesWithInstanceElementsFirstAndTheirParts) {
  orgl::CEffectMeshContainer* c = Load(talv::fixtures::WriteEffectMeshFile(TwoMeshes()));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetRefCount(), 1u);
  ASSERT_EQ(c->GetMeshCount(), 2u);
  ASSERT_EQ(c->GetPartCount(), 2u);
  const orgl::S_EFFECT_MESH& b = c->GetMesh(1);
  EXPECT_EQ(b.stride, 20u);
  EXPECT_EQ(b.vertices->GetSize(), 80u);
  EXPECT_EQ(b.indexCount, 6u);
  EXPECT_EQ(b.indices->IndexBytes(), 4u);
  orgl::S_VERTEX_ELEMENT elements[orgl::kMaxVertexElements];
  // Five instance elements on stream 1 come first, then the file's own two on stream 0.
  ASSERT_EQ(b.declaration->GetElements(elements), 7u);
  const u16 expected[7][4] = {{1, 0, 3, 1}, {1, 16, 3, 2}, {1, 32, 3, 7}, {1, 48, 7, 0x10A},
                              {1, 56, 7, 0x305}, {0, 0, 2, 0}, {0, 12, 1, 5}};
  for (u32 i = 0; i < 7; ++i) EXPECT_EQ(std::memcmp(&elements[i], expected[i], 8), 0) << i;
  const orgl::S_EFFECT_MESH_PART* part = c->GetPart(1);
  EXPECT_EQ(part->mesh, &c->GetMesh(1));
  EXPECT_EQ(part->primitive, 4u);
  EXPECT_EQ(part->valueA, 1u);
  EXPECT_EQ(part->valueB, 2u);
  EXPECT_EQ(part->firstIndex, 3u);
  EXPECT_EQ(part->indexCount, 3u);
  EXPECT_EQ(c->GetPart(0)->valueA, 7u);
  // An index equal to the part count gives null, which the mesh element relies on for numbers past
  // the list.
  EXPECT_EQ(c->GetPart(2), nullptr);
  orgl::ReleaseResourceRef(c);
}

TEST_F(EffectMeshTest, ElevenElementsGiveSixteenAndStreamFieldsBecomeZero) {
  MeFile f = TwoMeshes();
  // Eleven is the most a file may bring: with the five instance elements it makes 16, and twelve
  // are refused below. Stream 7 is there to show that the file's value is not kept.
  f.meshes[0].elements.assign(11, {7, 0, 2, 0});
  for (u16 i = 0; i < 11; ++i) f.meshes[0].elements[i][1] = static_cast<u16>(4 * i);
  // Eleven offsets four bytes apart, 0 to 40, fill a stride of 44.
  f.meshes[0].stride = 44;
  orgl::CEffectMeshContainer* c = Load(talv::fixtures::WriteEffectMeshFile(f));
  ASSERT_NE(c, nullptr);
  orgl::S_VERTEX_ELEMENT elements[orgl::kMaxVertexElements];
  ASSERT_EQ(c->GetMesh(0).declaration->GetElements(elements), 16u);
  for (u32 i = 5; i < 16; ++i) EXPECT_EQ(elements[i].stream, 0u);
  orgl::ReleaseResourceRef(c);
}

TEST_F(EffectMeshTest, IndexFormatZeroReadsOneBytePerIndex) {
  MeFile f = TwoMeshes();
  f.meshes[0].indexFormat = 0;
  f.meshes[0].indices = {2, 1, 0, 255, 7};
  // Indices 2 to 4, the last three of five, so the part stays valid for the shorter list.
  f.parts[0] = {0, 4, 0, 0, 2, 3};
  orgl::CEffectMeshContainer* c = Load(talv::fixtures::WriteEffectMeshFile(f));
  ASSERT_NE(c, nullptr);
  // The second mesh and the parts are read from where five bytes end.
  EXPECT_EQ(c->GetMesh(1).stride, 20u);
  EXPECT_EQ(c->GetPart(1)->firstIndex, 3u);
  const std::vector<u8> bytes = IndexBytes(c->GetMesh(0));
  // Five one-byte indices become 16-bit ones in the buffer. The 255 shows that they are
  // zero-extended: it must stay 255 and not turn into 0xFFFF.
  ASSERT_EQ(bytes.size(), 10u);
  const u16 widened[5] = {2, 1, 0, 255, 7};
  EXPECT_EQ(std::memcmp(bytes.data(), widened, sizeof widened), 0);
  orgl::ReleaseResourceRef(c);
}

TEST_F(EffectMeshTest, RefusalsReleaseEverythingMade) {
  const std::vector<u8> good = talv::fixtures::WriteEffectMeshFile(TwoMeshes());
  struct Case {
    const char* name;
    std::function<void(MeFile&)> change;
  };
  // Each change breaks one rule of an otherwise good file. A first index of 4 plus 3 gives 7, past
  // the six indices; 0x10000 times 0x10000 is exactly 2 to the power 32, which is 0 in 32 bits and
  // would look like an empty vertex stream.
  const Case cases[] = {
      {"word at 4 is 1", [](MeFile& f) { f.word4 = 1; }},
      {"bad magic", [](MeFile& f) { f.magic = 0x4731454E; }},
      {"twelve elements", [](MeFile& f) { f.meshes[1].elements.assign(12, {0, 0, 2, 0}); }},
      {"part names the mesh count", [](MeFile& f) { f.parts[1].mesh = 2; }},
      {"part past its mesh's indices", [](MeFile& f) { f.parts[1].firstIndex = 4; }},
      {"vertex bytes past 32 bits",
       [](MeFile& f) {
         f.meshes[1].vertexCount = 0x10000;
         f.meshes[1].stride = 0x10000;
         f.meshes[1].vertices = {1, 2, 3};
       }},
      {"index count larger than the file", [](MeFile& f) { f.meshes[1].indexCount = 100; }},
      {"more parts than the file holds", [](MeFile& f) { f.partCount = 3; }},
  };
  const u64 before = Heap()->GetUsedSize();
  for (const Case& c : cases) {
    MeFile f = TwoMeshes();
    c.change(f);
    EXPECT_EQ(Load(talv::fixtures::WriteEffectMeshFile(f)), nullptr) << c.name;
    // Compared after each case, so a leak is reported under the name of the case that caused it.
    EXPECT_EQ(Heap()->GetUsedSize(), before) << c.name;
  }
  // Every cut is shorter than the file. A step of 7 moves the end through all alignments, so reads
  // are interrupted inside fields as well as between them.
  for (size_t cut = 1; cut < good.size(); cut += 7) {
    EXPECT_EQ(Load(std::vector<u8>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut))), nullptr) << cut;
    EXPECT_EQ(Heap()->GetUsedSize(), before) << cut;
  }
}

// Fails the second vertex stream after the first mesh was made.
class CFailSecondVertexStream final : public orgl::ICreateEffectMeshContainerCallBack {
 public:
  bool CreateVertexStream(orgl::S_EFFECT_MESH_VERTEX_STREAM* out, u64* read, const orgl::S_EFFECT_MESH_VERTEX_INFO& info,
                          orgl::IInputStream* stream, orgl::CDX11GraphicsDevice* device) override {
    const bool ok = ICreateEffectMeshContainerCallBack::CreateVertexStream(out, read, info, stream, device);
    // The base call has already made the stream when the second call reports failure, so the
    // loader must release what is in out as well as the first mesh. Only calls whose base
    // succeeded are counted.
    return ok && ++calls < 2;
  }
  int calls = 0;
};

TEST_F(EffectMeshTest, AFailedMeshReleasesTheMeshesMade) {
  const u64 before = Heap()->GetUsedSize();
  const u32 liveBefore = plat::test::LiveGpuObjects();
  CFailSecondVertexStream callback;
  EXPECT_EQ(Load(talv::fixtures::WriteEffectMeshFile(TwoMeshes()), &callback), nullptr);
  // Shows that loading got as far as the second mesh; an earlier refusal would also return null.
  EXPECT_EQ(callback.calls, 2);
  EXPECT_EQ(Heap()->GetUsedSize(), before);
  EXPECT_EQ(plat::test::LiveGpuObjects(), liveBefore);
}

TEST_F(EffectMeshTest, NullStreamOrDeviceIsRefused) {
  EXPECT_EQ(orgl::CreateEffectMeshContainer(device, nullptr, Heap(), nullptr), nullptr);
  const std::vector<u8> good = talv::fixtures::WriteEffectMeshFile(TwoMeshes());
  orgl::CByteArrayInputStream stream;
  // The stream is good and open, which leaves the null device as the only reason to refuse.
  ASSERT_TRUE(stream.Open(good.data(), 0, good.size()));
  EXPECT_EQ(orgl::CreateEffectMeshContainer(nullptr, &stream, Heap(), nullptr), nullptr);
}

}  // namespace
