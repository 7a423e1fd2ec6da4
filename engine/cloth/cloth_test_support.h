/*
 * Builds the small world a cloth test needs: joint matrices that can be set directly, a
 * rectangular grid record and an owner set to create objects in. MakeGrid fills a VerletGrid whose
 * record points into the grid's own vectors, and Record copies the parameters in just before use.
 * ClothFixture::Create hands that record and the fixture's pose to the cloth object, so changes to
 * Params() have to be made before Create.
 */
#pragma once
// Test helpers of the cloth library: a pose source over plain joint
// matrices and Verlet grid records held in memory.
#include <cstring>
#include <memory>
#include <vector>

#include "engine/cloth/cloth_object_set.h"
#include "engine/cloth/verlet_cloth_object.h"
#include "engine/core/test_system.h"

namespace test {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

// Vectors are rows here, so the offset goes in row 3: Translation(1, 2, 3) takes the point (0, 0,
// 0, 1) to (1, 2, 3, 1).
inline S_FLOAT_MATRIX44 Translation(f32 x, f32 y, f32 z) {
  S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// Joint i is matrix i; any reference outside reads joint 0.
class CTestPose : public orgl::IModelAttachment {
 public:
  explicit CTestPose(u32 joints = 4) : matrices(joints, orgl::kIdentityMatrix) {}
  S_FLOAT_MATRIX44* GetAttachMatrix(u32 index, S_FLOAT_MATRIX44* out) const override {
    *out = At(index);
    return out;
  }
  S_FLOAT_MATRIX44* GetAttachMatrix2(u32 index, S_FLOAT_MATRIX44* out) const override {
    InverseAffineMatrix(out, &At(index));
    return out;
  }
  S_FLOAT_MATRIX44* MultiplyByAttachMatrix(u32 index, S_FLOAT_MATRIX44* out,
                                           const S_FLOAT_MATRIX44* in) const override {
    // The copy lets out and in be the same matrix.
    const S_FLOAT_MATRIX44 copy = *in;
    Mat44Multiply(out, &copy, &At(index));
    return out;
  }
  S_FLOAT_MATRIX44* GetBoneWorldMatrix(u32 index, S_FLOAT_MATRIX44* out) const override {
    *out = At(index);
    return out;
  }
  const S_FLOAT_MATRIX44* GetMatrixPointer(u32 index) const override { return &At(index); }
  const S_FLOAT_MATRIX44& At(u32 index) const {
    index &= ~orgl::kParentBoneBit;
    return matrices[index < matrices.size() ? index : 0];
  }
  std::vector<S_FLOAT_MATRIX44> matrices;
};

// A grid of w x h points, x across and hanging down -y, spacing apart; the
// top row is fixed.
struct VerletGrid {
  std::vector<S_FLOAT_VECTOR4> rest;
  std::vector<orgl::ClothLinkRow> links;
  std::vector<orgl::VerletSkinEntry> skins;
  orgl::S_MODEL_VERTEX_NODE_SET record{};
  orgl::VerletClothParams params{};
  orgl::VerletClothParams& Params() { return params; }
  // The record with the parameters written in.
  const orgl::S_MODEL_VERTEX_NODE_SET& Record() {
    // The copy is taken on each call, so a later change to Params() reaches the record only
    // through another Record().
    std::memcpy(&record.head[5], &params, sizeof params);
    return record;
  }
};

inline std::unique_ptr<VerletGrid> MakeGrid(u32 w, u32 h, f32 spacing, bool fixedTop = true) {
  auto g = std::make_unique<VerletGrid>();
  const u32 n = w * h;
  for (u32 r = 0; r < h; ++r)
    for (u32 c = 0; c < w; ++c) {
      g->rest.push_back({c * spacing, -(r * spacing), 0, 1});
      const i32 i = static_cast<i32>(r * w + c);
      // Neighbours in the order left, right, up, down, with -1 past an edge. With w = 6 and h = 6,
      // point 6 (row 1, column 0) gets -1, 7, 0, 12.
      orgl::ClothLinkRow row{c > 0 ? i - 1 : -1, c + 1 < w ? i + 1 : -1, r > 0 ? i - static_cast<i32>(w) : -1,
                             r + 1 < h ? i + static_cast<i32>(w) : -1, spacing, spacing};
      g->links.push_back(row);
    }
  const u32 fixed = fixedTop ? w : 0;
  // At least one skin entry exists even when nothing is fixed, so data() below has an element to
  // point at.
  g->skins.resize(fixed ? fixed : 1);
  for (orgl::VerletSkinEntry& s : g->skins) s = {{0, 0, 1}, 0, {1, 0, 0, 0}, 1, {0, 0, 0, 0}, {}};
  g->record.head[1] = n;
  g->record.head[2] = fixed;
  g->record.head[4] = 0;
  orgl::VerletClothParams& p = g->Params();
  p = {};
  p.gravityScale = 1;
  p.dragA = 0.1f;
  p.dragB = 0.05f;
  p.damping = 0.02f;
  p.stiffHorizontal = p.stiffVertical = p.stiffDiagonal = 1;
  p.friction = 0.5f;
  p.rate = 60;
  p.settleTime = 0;
  p.settleStep = 1.0f / 60;
  p.iterations = 4;
  // The record borrows the vectors' storage, so none of them may grow after this. The grid lives
  // on the heap, so moving the unique_ptr leaves the pointers valid.
  g->record.arrays[0] = g->rest.data();
  g->record.arrays[1] = g->links.data();
  g->record.arrays[2] = g->skins.data();
  g->record.arrays[3] = nullptr;
  return g;
}

// A system, an empty owner set and a pose.
struct ClothFixture {
  orgl::test::CTestSystem system;
  orgl::CClothObjectSet* set = orgl::CClothObjectSet::CreateFromVerletRecords(nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  CTestPose pose;
  ClothFixture() = default;
  // The body runs before the members are destroyed, so the set goes while system and pose still
  // exist.
  ~ClothFixture() { orgl::CClothObjectSet::Destroy(set); }
  ClothFixture(const ClothFixture&) = delete;
  ClothFixture& operator=(const ClothFixture&) = delete;
  orgl::CVerletClothObject* Create(VerletGrid& grid, u32 extra = 0, bool doubleBuffered = false) {
    orgl::CVerletClothObject* o = orgl::CVerletClothObject::Create(set, &grid.Record(), nullptr, &pose, nullptr, extra,
                                                                   doubleBuffered);
    if (o) o->m_refCount = 1;
    return o;
  }
};

}  // namespace test
