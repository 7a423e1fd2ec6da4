// Figure planes: the six vertices of the rectangle, the same stream with
// and without a temporary allocator, and the three commands of a draw.
#include "engine/shader/figure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/gfx/buffer.h"
#include "engine/gfx/texture.h"
#include "engine/shader/shader_test_fixture.h"

namespace {

// Read copies raw stream bytes into this struct, so it must keep the 36-byte layout that
// figure.cpp writes.
struct PlaneVertex {
  f32 position[3];
  f32 normal[3];
  u32 colour;
  f32 uv[2];
};

// Planes come from a heap private to the fixture, so its used size shows whether figures and
// temporary vertices were all given back.
class FigureTest : public talv::testing::ShaderObjectTest {
 protected:
  void SetUp() override {
    ShaderObjectTest::SetUp();
    ASSERT_TRUE(heap.Initialize(m_block.get(), kSize, orgl::kHeapAlignLog2, orgl::kHeapClassShift,
                                orgl::kHeapClassCount));
  }
  void ReleaseMore() override {
    for (orgl::CFigurePlane* p : planes) orgl::ReleaseOwnedResource(p);
    // Tests also call this function themselves; the emptied list leaves a later call nothing to
    // release twice.
    planes.clear();
    EXPECT_EQ(heap.GetUsedSize(), 0u);
  }
  orgl::CFigurePlane* Plane(f32 w, f32 h, orgl::IMemoryAllocator* temporary) {
    orgl::CFigurePlane* p = orgl::CFigurePlane::Create(device, &heap, 0xFF102030u, w, h, temporary);
    if (p) planes.push_back(p);
    return p;
  }
  std::vector<PlaneVertex> Read(orgl::CFigurePlane* p) {
    // The vector starts zeroed, so a failed lock yields zero vertices instead of random ones.
    std::vector<PlaneVertex> v(orgl::CFigurePlane::kVertices);
    const void* bytes = p->m_stream->Lock(0, orgl::CFigurePlane::kStreamBytes, orgl::kLockRead);
    EXPECT_NE(bytes, nullptr);
    if (bytes) std::memcpy(v.data(), bytes, orgl::CFigurePlane::kStreamBytes);
    p->m_stream->Unlock();
    return v;
  }

  orgl::CMemoryAllocator heap;
  std::vector<orgl::CFigurePlane*> planes;

 private:
  static constexpr u64 kSize = 1u << 16;
  std::unique_ptr<u8[]> m_block{new u8[kSize]};
};

TEST_F(FigureTest, PlaneVerticesAndTheirTwoRoutes) {
  const u32 deviceRefs = device->GetRefCount();
  // A null temporary allocator takes the route that locks the stream; passing the heap takes the
  // one that prepares the vertices first.
  orgl::CFigurePlane* direct = Plane(2, 2, nullptr);
  orgl::CFigurePlane* staged = Plane(2, 2, &heap);
  ASSERT_TRUE(direct && staged);
  // Each plane adds exactly one reference to the device.
  EXPECT_EQ(device->GetRefCount(), deviceRefs + 2);
  // 13 is the figure allocation tag in figure.cpp.
  EXPECT_EQ(heap.GetBlockHeader(direct)->tag, 13u);
  EXPECT_EQ(direct->GetKind(), 3u);
  EXPECT_EQ(direct->GetRefCount(), 1u);

  const std::vector<PlaneVertex> v = Read(direct);
  const std::vector<PlaneVertex> w = Read(staged);
  // Both routes must give the same 6 * 36 = 216 bytes.
  EXPECT_EQ(std::memcmp(v.data(), w.data(), orgl::CFigurePlane::kStreamBytes), 0);
  // Vertex 1 is the bottom left corner: half of 2 on each side of the origin, with texture
  // coordinate (0, 1).
  EXPECT_EQ(v[1].position[0], -1.0f);
  EXPECT_EQ(v[1].position[1], -1.0f);
  EXPECT_EQ(v[1].uv[0], 0.0f);
  EXPECT_EQ(v[1].uv[1], 1.0f);
  for (const PlaneVertex& x : v) {
    EXPECT_EQ(std::abs(x.position[0]), 1.0f);
    EXPECT_EQ(std::abs(x.position[1]), 1.0f);
    EXPECT_EQ(x.position[2], 0.0f);
    EXPECT_EQ(x.normal[2], 1.0f);
    EXPECT_EQ(x.colour, 0xFF102030u);
  }
  EXPECT_EQ(v[3].position[0], 1.0f);
  EXPECT_EQ(v[3].position[1], 1.0f);
  // The null check comes before any write.
  EXPECT_FALSE(direct->FillVertices(nullptr, 2, 2));

  // Released here rather than at teardown, so that the device count can be compared with its
  // starting value.
  ReleaseMore();
  EXPECT_EQ(device->GetRefCount(), deviceRefs);
}

// Width and height are told apart: a 4 x 2 plane spans x in [-2, 2] and y in [-1, 1].
TEST_F(FigureTest, TheSixVerticesOfAWidePlaneFollowTheTable) {
  orgl::CFigurePlane* p = Plane(4, 2, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->m_colour, 0xFF102030u);
  // Rows 4 and 5 repeat rows 0 and 2, the ends of the diagonal that the triangles share.
  const f32 table[orgl::CFigurePlane::kVertices][4] = {
      {-2, 1, 0, 0}, {-2, -1, 0, 1}, {2, -1, 1, 1}, {2, 1, 1, 0}, {-2, 1, 0, 0}, {2, -1, 1, 1}};
  const std::vector<PlaneVertex> v = Read(p);
  for (u32 i = 0; i < orgl::CFigurePlane::kVertices; ++i) {
    EXPECT_EQ(v[i].position[0], table[i][0]) << i;
    EXPECT_EQ(v[i].position[1], table[i][1]) << i;
    EXPECT_EQ(v[i].uv[0], table[i][2]) << i;
    EXPECT_EQ(v[i].uv[1], table[i][3]) << i;
    EXPECT_EQ(v[i].normal[0], 0.0f) << i;
    EXPECT_EQ(v[i].normal[1], 0.0f) << i;
    EXPECT_EQ(v[i].colour, 0xFF102030u) << i;
  }
  ReleaseMore();
}

TEST_F(FigureTest, DrawRecordsDeclarationStreamAndSixVertices) {
  orgl::CFigurePlane* p = Plane(4, 1, nullptr);
  ASSERT_NE(p, nullptr);
  const std::vector<std::string> log = Record([&] { EXPECT_TRUE(p->Draw(device)); });
  // The first draw records the declaration, the stream and the draw itself, in that order.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].rfind("SetVertexDeclaration", 0), 0u);
  EXPECT_EQ(log[1].rfind("SetVertexStream 0 ", 0), 0u);
  // 36 is the vertex stride and 0 the byte offset into the stream.
  EXPECT_NE(log[1].find(" 36 0 "), std::string::npos) << log[1];
  // The numbers are the triangle list type, the first vertex and the vertex count, as Draw passes
  // them.
  EXPECT_EQ(log[2], "Draw 3 0 6");
  // The declaration is current now: the next draw does not record it again.
  EXPECT_EQ(Record([&] { p->Draw(device); }).size(), 1u);
}

}  // namespace
