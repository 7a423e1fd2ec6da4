/*
 * Checks mesh sizes, strip order, dome values, scrolling and reference counts of the cloud plane
 * and the cloud circle on the device of the graphics fixture. Objects made through the two helpers
 * are collected and released together by the fixture. Tests that count references call the
 * factories directly and release by hand, so that no extra holder disturbs the numbers.
 */
#include "engine/environment/cloud_layers.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/gfx/buffer.h"
#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"

namespace test {
namespace {

// Owns one reference to each object in `made`. The helpers pass null through for a refused
// description and record nothing in that case.
class CloudLayersTest : public talv::testing::GfxTest {
 protected:
  void ReleaseObjects() override {
    for (orgl::CResource* r : made) orgl::ReleaseResourceRef(r);
    // Emptying the list keeps a second call from releasing the same objects again.
    made.clear();
  }
  orgl::CCloudPlane* Plane(orgl::S_CLOUD_PLANE_DESC desc) {
    orgl::CCloudPlane* p = orgl::CCloudPlane::Create(desc, nullptr, device, nullptr);
    if (p) made.push_back(p);
    return p;
  }
  orgl::CCloudCircle* Circle(orgl::S_CLOUD_CIRCLE_DESC desc) {
    // The cast picks the overload that takes a texture; a bare nullptr would fit the texture
    // context overload just as well and not compile.
    orgl::CCloudCircle* c = orgl::CCloudCircle::Create(desc, static_cast<orgl::CDX11Texture*>(nullptr), device, nullptr);
    if (c) made.push_back(c);
    return c;
  }
  // 16 cells of 4,000 span 64,000 units, so the grid is centred on the origin and reaches from
  // -32,000 to 32,000 on both axes.
  static orgl::S_CLOUD_PLANE_DESC Stage() { return {16, 16, 2, 80000.0f, -32000.0f, -32000.0f, 4000.0f, 4000.0f}; }
  std::vector<orgl::CResource*> made;
};

TEST_F(CloudLayersTest, PlaneMeshIsOneStripOverTheGrid) {
  orgl::CCloudPlane* plane = Plane(Stage());
  ASSERT_NE(plane, nullptr);
  // 17 x 17 vertices of two floats each, and (16 + 2) * 16 * 2 - 2 = 574 strip indices of two
  // bytes.
  EXPECT_EQ(orgl::CCloudPlane::VertexCount(16, 16), 289u);
  EXPECT_EQ(plane->GetIndexCount(), 574u);
  EXPECT_EQ(plane->GetIndexStream()->m_byteSize, 574u * 2);
  EXPECT_EQ(plane->GetIndexStream()->IndexBytes(), 2u);
  EXPECT_EQ(plane->GetVertexStream()->GetSize(), 289u * 8);

  // 2 x 2 cells: row 0 right to left, then the two joining indices.
  std::vector<u16> indices(orgl::CCloudPlane::IndexCount(2, 2));
  orgl::CCloudPlane::BuildIndices(2, 2, indices.data());
  // The pairs 3, 3 and 5, 5 in the middle are the join: the last index of row 0 and the first of
  // row 1, each written twice.
  EXPECT_EQ(indices, (std::vector<u16>{2, 5, 1, 4, 0, 3, 3, 5, 5, 8, 4, 7, 3, 6}));
}

TEST_F(CloudLayersTest, PlaneDescriptionsOutOfRangeAreRefused) {
  const orgl::S_CLOUD_PLANE_DESC bad[] = {
      {0, 16, 1, 80000, 0, 0, 1, 1}, {16, 0, 1, 80000, 0, 0, 1, 1}, {16, 16, 0, 80000, 0, 0, 1, 1},
      {16, 16, 3, 80000, 0, 0, 1, 1},
      {256, 256, 1, 80000, 0, 0, 1, 1},  // 66,049 vertices: beyond 16-bit indices
  };
  // Measured before the loop because the cases with no cells or too many vertices are refused only
  // after the plane was allocated. They show that the release path gives the memory back.
  const u64 before = Heap()->GetUsedSize();
  for (const orgl::S_CLOUD_PLANE_DESC& d : bad) {
    SCOPED_TRACE(testing::Message() << d.columns << " x " << d.rows << " layers " << d.layerCount);
    EXPECT_EQ(Plane(d), nullptr);
    EXPECT_EQ(Heap()->GetUsedSize(), before) << "nothing stays allocated";
  }
  // 256 x 256 vertices make the highest index 65,535, the last one a u16 can hold.
  EXPECT_NE(Plane({255, 255, 1, 80000, 0, 0, 1, 1}), nullptr) << "65,536 vertices still fit";
}

TEST_F(CloudLayersTest, DomeFollowsSizeAndHeight) {
  orgl::CCloudPlane* plane = Plane(Stage());
  ASSERT_NE(plane, nullptr);
  // 0.12 * 80,000 is 9,600, and the curvature at height 0 is -0.1 / 80,000.
  EXPECT_FLOAT_EQ(plane->GetDomeTop(), 9600.0f);
  EXPECT_FLOAT_EQ(plane->GetDomeCurvature(), -1.25e-6f);
  plane->SetHeight(2000.0f);
  EXPECT_FLOAT_EQ(plane->GetDomeTop(), 11600.0f);

  f32 box[8];
  // A point over the grid sees the dome's top unchanged.
  plane->GetBoundsAt(0.0f, 0.0f, 0.0f, box);
  EXPECT_EQ(std::vector<f32>(box, box + 8), (std::vector<f32>{-32000, 0, -32000, 1, 32000, 11600, 32000, 1}));
  // 1000 beyond the +x edge and 2000 beyond the -z edge.
  plane->GetBoundsAt(33000.0f, 0.0f, -34000.0f, box);
  EXPECT_FLOAT_EQ(box[5], 11600.0f + plane->GetDomeCurvature() * (1000.0f * 1000.0f + 2000.0f * 2000.0f));
}

TEST_F(CloudLayersTest, LayerOffsetsWrapOnceIntoTheUnitRange) {
  orgl::CCloudPlane* plane = Plane(Stage());
  ASSERT_NE(plane, nullptr);
  // Speeds above one turn per second make a single one-second update leave the range on either
  // side.
  plane->m_layers[0].speedU = 1.3f;   // offset -1.3
  plane->m_layers[1].speedV = -1.7f;  // offset +1.7
  plane->Update(1.0f);
  EXPECT_NEAR(plane->m_layers[0].offsetU, -0.3f, 1e-6f);
  EXPECT_NEAR(plane->m_layers[1].offsetV, 0.7f, 1e-6f);
  // Detail factors of 1 leave the detail offsets where they are.
  for (const orgl::S_FLOAT_VECTOR2& d : plane->m_detailOffsets) {
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.y, 0.0f);
  }
  // Other factors scroll them by (factor - 1) x layer 0's speed.
  plane->m_detailFactors[2] = 1.5f;
  plane->Update(0.5f);
  // Half a second * (1.5 - 1) * 1.3, subtracted from 0.
  EXPECT_FLOAT_EQ(plane->m_detailOffsets[2].x, -0.5f * 0.5f * 1.3f);
  EXPECT_EQ(plane->m_detailOffsets[1].x, 0.0f);
}

TEST_F(CloudLayersTest, AFadedOutPlaneStopsScrolling) {
  orgl::CCloudPlane* plane = Plane(Stage());
  ASSERT_NE(plane, nullptr);
  plane->m_layers[0].speedU = 0.1f;
  plane->m_fadeTarget = 0.0f;
  // The fade drops by 0.2 * 2.5 to 0.5 before the scroll is decided, so this update still moves
  // the layer by 0.1 * 2.5.
  plane->Update(2.5f);
  EXPECT_FLOAT_EQ(plane->m_fade, 0.5f);
  EXPECT_FLOAT_EQ(plane->m_layers[0].offsetU, -0.25f) << "still visible: it scrolls";
  // This step brings the fade to 0 and returns ahead of the scroll, which is why the offset stays
  // at -0.25 here and in the update after it.
  plane->Update(2.5f);
  EXPECT_EQ(plane->m_fade, 0.0f) << "1 at 0.2 a second: 5 seconds";
  EXPECT_FLOAT_EQ(plane->m_layers[0].offsetU, -0.25f);
  plane->Update(1.0f);
  EXPECT_FLOAT_EQ(plane->m_layers[0].offsetU, -0.25f);
}

TEST_F(CloudLayersTest, CloneSharesTheMeshAndOutlivesItsSource) {
  orgl::CDX11Texture* texture = device->CreateTexture(4, 4, 1, 0, 0, 0);
  ASSERT_NE(texture, nullptr);
  orgl::CCloudPlane* plane = orgl::CCloudPlane::Create(Stage(), texture, device, nullptr);
  ASSERT_NE(plane, nullptr);
  // From here the plane's reference is the only one, so the count of 2 below comes from the plane
  // and its copy.
  orgl::ReleaseResourceRef(texture);  // the plane holds it now
  plane->SetHeight(500.0f);
  plane->m_colour = {0.5f, 0.5f, 0.5f, 1.0f};
  plane->m_layers[1].scaleU = 3.0f;
  plane->m_fadeTarget = 0.25f;
  orgl::CCloudPlane* copy = plane->Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetVertexStream(), plane->GetVertexStream());
  EXPECT_EQ(copy->GetIndexStream(), plane->GetIndexStream());
  EXPECT_EQ(copy->GetTexture(), texture);
  EXPECT_EQ(texture->GetRefCount(), 2u);
  EXPECT_EQ(copy->GetLayerCount(), 2u);
  EXPECT_EQ(copy->m_layers[1].scaleU, 3.0f);
  EXPECT_EQ(copy->m_fadeTarget, 0.25f);
  EXPECT_EQ(copy->GetDomeTop(), plane->GetDomeTop()) << "the dome is copied";
  EXPECT_EQ(copy->GetHeight(), 0.0f) << "height and colour start fresh";
  EXPECT_EQ(copy->m_colour.x, 1.0f);

  // With the source gone, the texture must be left with the copy's reference alone, and the copy
  // must still update without it.
  orgl::ReleaseResourceRef(plane);
  EXPECT_EQ(texture->GetRefCount(), 1u);
  copy->Update(0.1f);
  orgl::ReleaseResourceRef(copy);
}

TEST_F(CloudLayersTest, CircleMeshAndIndexWidth) {
  orgl::CCloudCircle* circle = Circle({360, 1, 64000.0f, 15000.0f});
  ASSERT_NE(circle, nullptr);
  // 361 columns by 2 rows make 722 vertices, and a single ring's strip uses each of them once:
  // (360 + 2) * 2 - 2 is 722 as well.
  EXPECT_EQ(orgl::CCloudCircle::VertexCount(360, 1), 722u);
  EXPECT_EQ(circle->GetIndexCount(), 722u);
  EXPECT_EQ(circle->GetIndexStream()->IndexBytes(), 2u);
  EXPECT_EQ(circle->GetVertexStream()->GetSize(), 722u * 32);

  EXPECT_FALSE(orgl::CCloudCircle::NeedsWideIndices(32766, 1));  // 65,534 indices
  orgl::CCloudCircle* wide = Circle({32767, 1, 1.0f, 1.0f});      // 65,536 indices
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->GetIndexStream()->IndexBytes(), 4u);
  EXPECT_EQ(wide->GetIndexStream()->m_byteSize, 65536u * 4);

  // Two rings of three segments: the rows meet through degenerate triangles.
  std::vector<u16> indices(orgl::CCloudCircle::IndexCount(3, 2));
  orgl::CCloudCircle::BuildIndices(3, 2, indices.data());
  // With four vertices per row, the first ring ends at 3, which is repeated; 8 is then written
  // ahead of the second ring, whose own first index is 8 again.
  EXPECT_EQ(indices, (std::vector<u16>{4, 0, 5, 1, 6, 2, 7, 3, 3, 8, 8, 4, 9, 5, 10, 6, 11, 7}));
}

TEST_F(CloudLayersTest, CircleRefusesTooFewSegmentsOrRingsAndScrollsWithoutWrap) {
  // One below each minimum, with the other value in range, so each case fails for one reason.
  EXPECT_EQ(Circle({2, 1, 1.0f, 1.0f}), nullptr);
  EXPECT_EQ(Circle({3, 0, 1.0f, 1.0f}), nullptr);
  orgl::CCloudCircle* circle = Circle({3, 1, 1.0f, 1.0f});
  ASSERT_NE(circle, nullptr);
  circle->m_speedU = 1.0f;
  circle->m_speedV = -0.5f;
  circle->Update(3.0f);
  // The offset passes 1 and is kept whole, unlike a plane's offset.
  EXPECT_EQ(circle->m_offsetU, -3.0f);
  EXPECT_EQ(circle->m_offsetV, 1.5f);
}

TEST_F(CloudLayersTest, CircleOverATextureContextTakesItsFirstTexture) {
  orgl::CDX11Texture* texture = device->CreateTexture(8, 8, 1, 0, 0, 0);
  ASSERT_NE(texture, nullptr);
  orgl::CDX11TexContext* set = device->CreateTexContext(1);
  ASSERT_NE(set, nullptr);
  orgl::CDX11TexContext* empty = device->CreateTexContext(1);
  ASSERT_NE(empty, nullptr);
  ASSERT_TRUE(set->SetSlot(0, &texture->m_binding));
  orgl::CCloudCircle* circle = orgl::CCloudCircle::Create({360, 1, 64000.0f, 15000.0f}, set, device, nullptr);
  ASSERT_NE(circle, nullptr);
  ASSERT_NE(circle->GetTexture(), nullptr);
  // The circle wraps the slot's binding in a texture object of its own, so the underlying resource
  // is compared, not the texture pointer.
  EXPECT_EQ(circle->GetTexture()->m_binding.resource, texture->m_binding.resource);
  EXPECT_EQ(circle->GetTexture()->GetRefCount(), 1u) << "only the circle holds its texture";
  EXPECT_EQ(set->GetRefCount(), 1u) << "the context stays the caller's";
  // Without a first texture the circle is made but has none to draw with.
  orgl::CCloudCircle* bare = orgl::CCloudCircle::Create({360, 1, 64000.0f, 15000.0f}, empty, device, nullptr);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->GetTexture(), nullptr);
  // A valid texture does not rescue a refused description.
  EXPECT_EQ(orgl::CCloudCircle::Create({2, 1, 1.0f, 1.0f}, set, device, nullptr), nullptr);
  // None of these went through the fixture's helpers, so each reference is given back here.
  orgl::ReleaseResourceRef(bare);
  orgl::ReleaseResourceRef(circle);
  orgl::ReleaseResourceRef(empty);
  orgl::ReleaseResourceRef(set);
  orgl::ReleaseResourceRef(texture);
}

}  // namespace
}  // namespace test
