/*
 * Builds the meshes for a flat cloud grid and for a cylindrical cloud band, and advances their
 * fade and texture scroll over time. Each factory allocates its object, takes the reference the
 * caller receives, stores the dimensions and only then builds the GPU objects, so one release
 * undoes everything when a step fails. The grid's dome is a pair of numbers derived from its size
 * and height, evaluated on demand and not stored in the vertices. Grid clones share buffers and
 * texture by reference count, while their scroll state is separate.
 */
#include "engine/environment/cloud_layers.h"

#include <cmath>
#include <vector>

#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/device.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"

namespace orgl {

namespace {

constexpr u8 kCloudTypeFloat2 = 1, kCloudTypeFloat3 = 2;
constexpr u8 kCloudUsagePosition = 0, kCloudUsageNormal = 3, kCloudUsageTexcoord = 5;
constexpr u32 kCloudIndex16 = 1, kCloudIndex32 = 2;

constexpr S_VERTEX_ELEMENT kPlaneElements[1] = {{0, 0, kCloudTypeFloat2, 0, kCloudUsagePosition, 0}};
// Byte offsets 0, 12 and 24 with a two-float tail add up to the 32 bytes of S_CLOUD_CIRCLE_VERTEX,
// so the two must change together.
constexpr S_VERTEX_ELEMENT kCircleElements[3] = {{0, 0, kCloudTypeFloat3, 0, kCloudUsagePosition, 0},
                                                 {0, 12, kCloudTypeFloat3, 0, kCloudUsageNormal, 0},
                                                 {0, 24, kCloudTypeFloat2, 0, kCloudUsageTexcoord, 0}};

// An offset outside [-1, 1] comes back by one whole turn.
f32 WrapCloudOffset(f32 v) {
  // One call removes one turn: 1.7 becomes 0.7 and -1.3 becomes -0.3. An offset that starts within
  // [-1, 1] ends there as long as the step just added is at most 1 in size. Exactly 1 or -1 is
  // left alone.
  if (v < -1.0f) return v + 1.0f;
  if (v > 1.0f) return v - 1.0f;
  return v;
}

// Distance from v to the interval [lo, hi] (0 inside).
f32 CloudOutside(f32 v, f32 lo, f32 hi) {
  if (v < lo) return lo - v;
  if (v > hi) return v - hi;
  return 0.0f;
}

}  // namespace

// ---- plane ----------------------------------------------------------------------------------------------

void CCloudPlane::BuildIndices(u32 w, u32 h, u16* out) {
  const u32 stride = w + 1;
  // The test runs before the decrement, so x takes the values w down to 0 and the unsigned counter
  // ends the loop without a wrapped index being used.
  for (u32 x = w + 1; x-- > 0;) {
    *out++ = static_cast<u16>(x);
    *out++ = static_cast<u16>(stride + x);
  }
  // The first index repeats the one just written and the second is repeated by the row that
  // follows, which gives triangles without area between the rows. Two joining indices plus 2(w +
  // 1) per row keep every row at an even position in the strip, so the winding does not flip.
  for (u32 r = 1; r < h; ++r) {
    *out++ = static_cast<u16>(r * stride);
    *out++ = static_cast<u16>(r * stride + w);
    for (u32 x = w + 1; x-- > 0;) {
      *out++ = static_cast<u16>(r * stride + x);
      *out++ = static_cast<u16>((r + 1) * stride + x);
    }
  }
}

CCloudPlane* CCloudPlane::Create(const S_CLOUD_PLANE_DESC& desc, CDX11Texture* texture, CDX11GraphicsDevice* device,
                                 IMemoryAllocator* allocator) {
  allocator = EnvironmentAllocator(allocator);
  device = EnvironmentDevice(device);
  // The layer count is checked before anything is allocated; the grid size is checked later and
  // goes through the release path.
  if (!allocator || !device || desc.layerCount < 1 || desc.layerCount > kMaxLayers) return nullptr;
  CCloudPlane* plane = NewEnvironmentObject<CCloudPlane>(allocator);
  if (!plane) return nullptr;
  plane->m_allocator = allocator;
  plane->m_layerCount = desc.layerCount;
  // Both slots get their index and binding id, even when the description asks for a single layer.
  for (u32 i = 0; i < kMaxLayers; ++i) {
    plane->m_layers[i].index = i;
    plane->m_layers[i].bindingId = 128 + i;
  }
  // This is the reference the caller receives. It has to exist before the failure path below,
  // which destroys the half-built plane by releasing it.
  AddResourceRef(plane);
  plane->m_columns = desc.columns;
  plane->m_rows = desc.rows;
  // 16-bit indices reach 65,536 vertices.
  if (desc.columns == 0 || desc.rows == 0 || VertexCount(desc.columns, desc.rows) > 65536 ||
      !plane->CreateMesh(device)) {
    ReleaseResourceRef(plane);
    return nullptr;
  }
  // Taken only after the mesh succeeded, so a refused plane leaves the caller's texture count
  // untouched.
  if (texture) AddResourceRef(texture);
  plane->m_texture = texture;
  plane->m_domeSize = desc.domeSize;
  plane->m_originX = desc.originX;
  plane->m_originZ = desc.originZ;
  plane->m_cellX = desc.cellX;
  plane->m_cellZ = desc.cellZ;
  // Must follow m_domeSize, which the dome formula divides by.
  plane->SetHeight(0.0f);
  return plane;
}

// Vertices run from (0, 0) to (1, 1), row by row: on a 16 x 16 grid the middle one is number 8 *
// 17 + 8 = 144 and holds (0.5, 0.5). Needs nonzero dimensions because of the divisions. On failure
// the objects already made stay in their members for the destructor to drop.
bool CCloudPlane::CreateMesh(CDX11GraphicsDevice* device) {
  const u32 w = m_columns, h = m_rows;
  std::vector<S_FLOAT_VECTOR2> vertices(VertexCount(w, h));
  for (u32 j = 0; j <= h; ++j)
    for (u32 i = 0; i <= w; ++i)
      vertices[j * (w + 1) + i] = {static_cast<f32>(i) / static_cast<f32>(w), static_cast<f32>(j) / static_cast<f32>(h)};
  std::vector<u16> indices(IndexCount(w, h));
  BuildIndices(w, h, indices.data());
  m_declaration = device->CreateVertexDeclaration(kPlaneElements, 1);
  if (!m_declaration) return false;
  m_indices = device->CreateIndexStream(indices.data(), static_cast<u32>(indices.size() * sizeof(u16)), kCloudIndex16, 0);
  if (!m_indices) return false;
  m_vertices = device->CreateVertexStream(vertices.data(), static_cast<u32>(vertices.size() * sizeof vertices[0]), 0);
  return m_vertices != nullptr;
}

CCloudPlane* CCloudPlane::Clone() const {
  CCloudPlane* plane = NewEnvironmentObject<CCloudPlane>(m_allocator);
  if (!plane) return nullptr;
  plane->m_allocator = m_allocator;
  AddResourceRef(plane);
  // The copy takes its own reference on each shared object, so source and copy may be released in
  // either order.
  for (CResource* held : {static_cast<CResource*>(m_declaration), static_cast<CResource*>(m_vertices),
                          static_cast<CResource*>(m_indices), static_cast<CResource*>(m_texture)})
    if (held) AddResourceRef(held);
  plane->m_declaration = m_declaration;
  plane->m_vertices = m_vertices;
  plane->m_indices = m_indices;
  plane->m_texture = m_texture;
  plane->m_columns = m_columns;
  plane->m_rows = m_rows;
  plane->m_layerCount = m_layerCount;
  plane->m_domeSize = m_domeSize;
  plane->m_originX = m_originX;
  plane->m_originZ = m_originZ;
  plane->m_cellX = m_cellX;
  plane->m_cellZ = m_cellZ;
  plane->m_fade = m_fade;
  plane->m_fadeTarget = m_fadeTarget;
  plane->m_fadeRate = m_fadeRate;
  plane->m_domeTop = m_domeTop;
  plane->m_domeCurvature = m_domeCurvature;
  plane->m_noiseScale = m_noiseScale;
  plane->m_attenuationScale = m_attenuationScale;
  for (u32 i = 0; i < 4; ++i) {
    plane->m_trace[i] = m_trace[i];
    plane->m_detailFactors[i] = m_detailFactors[i];
    plane->m_detailOffsets[i] = m_detailOffsets[i];
  }
  for (u32 i = 0; i < kMaxLayers; ++i) plane->m_layers[i] = m_layers[i];
  return plane;
}

CCloudPlane::~CCloudPlane() {
  DropEnvironmentRef(m_vertices);
  DropEnvironmentRef(m_indices);
  DropEnvironmentRef(m_texture);
  DropEnvironmentRef(m_declaration);
}

void CCloudPlane::Destroy() { DeleteEnvironmentObject(this, m_allocator); }

// With a dome size of 80,000 the rise is 9,600. Height 0 gives a top of 9,600 and a curvature of
// -1.25e-6; height 2,000 gives 11,600 and about -1.51e-6, so a higher dome also falls off faster.
// The dome size must not be 0.
void CCloudPlane::SetHeight(f32 height) {
  m_height = height;
  const f32 rise = 0.12f * m_domeSize;
  m_domeTop = rise + height;
  m_domeCurvature = -(height / rise + 1.0f) * (0.1f / m_domeSize);
}

f32 CCloudPlane::DomeHeightAt(f32 x, f32 z) const {
  // The origin is taken as the low corner, which holds while the cell sizes are not negative.
  const f32 dx = CloudOutside(x, m_originX, m_originX + static_cast<f32>(m_columns) * m_cellX);
  const f32 dz = CloudOutside(z, m_originZ, m_originZ + static_cast<f32>(m_rows) * m_cellZ);
  if (dx == 0.0f && dz == 0.0f) return m_domeTop;
  return m_domeTop + m_domeCurvature * (dx * dx + dz * dz);
}

void CCloudPlane::GetBoundsAt(f32 x, f32 /*y*/, f32 z, f32 box[8]) const {
  box[0] = m_originX;
  box[1] = 0.0f;
  box[2] = m_originZ;
  box[3] = 1.0f;
  box[4] = m_originX + static_cast<f32>(m_columns) * m_cellX;
  // Only the dome height in box[5] depends on the queried point; the other values describe the
  // grid itself.
  box[5] = DomeHeightAt(x, z);
  box[6] = m_originZ + static_cast<f32>(m_rows) * m_cellZ;
  box[7] = 1.0f;
}

void CCloudPlane::Update(f32 seconds) {
  m_fade = StepEnvironmentValue(m_fade, m_fadeTarget, m_fadeRate * seconds);
  // The fade moves first, so in the update that reaches 0 the offsets already stay where they are.
  if (m_fade <= 0.0f) return;
  const S_CLOUD_LAYER& first = m_layers[0];
  // Detail offsets move at the difference between their own factor and layer 0: factor 1.5 at
  // speed 1.3 for half a second adds -0.325, factor 1 adds nothing.
  for (u32 i = 0; i < 4; ++i) {
    S_FLOAT_VECTOR2& d = m_detailOffsets[i];
    d.x = WrapCloudOffset(d.x - seconds * (m_detailFactors[i] - 1.0f) * first.speedU);
    d.y = WrapCloudOffset(d.y - seconds * (m_detailFactors[i] - 1.0f) * first.speedV);
  }
  for (u32 i = 0; i < m_layerCount; ++i) {
    S_CLOUD_LAYER& layer = m_layers[i];
    layer.offsetU = WrapCloudOffset(layer.offsetU - seconds * layer.speedU);
    layer.offsetV = WrapCloudOffset(layer.offsetV - seconds * layer.speedV);
  }
}

// ---- circle ---------------------------------------------------------------------------------------------

CCloudCircle* CCloudCircle::Create(const S_CLOUD_CIRCLE_DESC& desc, CDX11Texture* texture, CDX11GraphicsDevice* device,
                                   IMemoryAllocator* allocator) {
  allocator = EnvironmentAllocator(allocator);
  device = EnvironmentDevice(device);
  if (!allocator || !device) return nullptr;
  CCloudCircle* circle = NewEnvironmentObject<CCloudCircle>(allocator);
  if (!circle) return nullptr;
  circle->m_allocator = allocator;
  AddResourceRef(circle);
  circle->m_segments = desc.segments;
  circle->m_rings = desc.rings;
  circle->m_radius = desc.radius;
  circle->m_height = desc.height;
  // The ring test comes first because IndexCount with 0 rings would wrap below zero. Both byte
  // sizes must fit the u32 arguments of the stream calls; indices are counted at 4 bytes whichever
  // width is chosen later.
  const bool inRange = desc.segments >= 3 && desc.rings >= 1 &&
                       VertexCount(desc.segments, desc.rings) * sizeof(S_CLOUD_CIRCLE_VERTEX) <= 0xFFFFFFFFu &&
                       IndexCount(desc.segments, desc.rings) * 4 <= 0xFFFFFFFFu;
  if (!inRange || !circle->CreateMesh(device)) {
    ReleaseResourceRef(circle);
    return nullptr;
  }
  if (texture) AddResourceRef(texture);
  circle->m_texture = texture;
  return circle;
}

CCloudCircle* CCloudCircle::Create(const S_CLOUD_CIRCLE_DESC& desc, const CDX11TexContext* textures,
                                   CDX11GraphicsDevice* device, IMemoryAllocator* allocator) {
  // Resolved here already, because the texture over the binding is made before the other overload
  // looks at the device.
  device = EnvironmentDevice(device);
  const S_TEXTURE_BINDING* binding = textures ? textures->GetSlot(0) : nullptr;
  CDX11Texture* texture = binding && device ? device->CreateTextureOverBinding(binding) : nullptr;
  CCloudCircle* circle = Create(desc, texture, device, allocator);
  if (texture) ReleaseResourceRef(texture);  // the circle holds its own
  return circle;
}

bool CCloudCircle::CreateMesh(CDX11GraphicsDevice* device) {
  const u32 s = m_segments, rings = m_rings;
  m_declaration = device->CreateVertexDeclaration(kCircleElements, 3);
  if (!m_declaration) return false;
  const u64 indexCount = IndexCount(s, rings);
  // The mesh never has more vertices than strip indices, so below 65,536 indices each vertex
  // number fits 16 bits too. 360 x 1 gives 722 indices and stays narrow; 32,767 x 1 gives 65,536
  // and goes wide.
  if (NeedsWideIndices(s, rings)) {
    std::vector<u32> indices(indexCount);
    BuildIndices(s, rings, indices.data());
    m_indices = device->CreateIndexStream(indices.data(), static_cast<u32>(indexCount * 4), kCloudIndex32, 0);
  } else {
    std::vector<u16> indices(indexCount);
    BuildIndices(s, rings, indices.data());
    m_indices = device->CreateIndexStream(indices.data(), static_cast<u32>(indexCount * 2), kCloudIndex16, 0);
  }
  if (!m_indices) return false;
  std::vector<S_CLOUD_CIRCLE_VERTEX> vertices(VertexCount(s, rings));
  for (u32 j = 0; j <= rings; ++j)
    for (u32 i = 0; i <= s; ++i) {
      f32 sine, cosine;
      SinCos(6.2831855f * static_cast<f32>(i) / static_cast<f32>(s), &sine, &cosine);
      const f32 v = static_cast<f32>(j) / static_cast<f32>(rings);
      vertices[u64{j} * (s + 1) + i] = {{cosine, v, sine}, {-cosine, 0.0f, -sine}, static_cast<f32>(i) / static_cast<f32>(s), v};
    }
  m_vertices = device->CreateVertexStream(vertices.data(), static_cast<u32>(vertices.size() * sizeof vertices[0]), 0);
  return m_vertices != nullptr;
}

CCloudCircle::~CCloudCircle() {
  DropEnvironmentRef(m_vertices);
  DropEnvironmentRef(m_indices);
  DropEnvironmentRef(m_texture);
  DropEnvironmentRef(m_declaration);
}

void CCloudCircle::Destroy() { DeleteEnvironmentObject(this, m_allocator); }

// A positive speed lowers the offset, as on the plane, but there is no fade here that could stop
// the scrolling.
void CCloudCircle::Update(f32 seconds) {
  m_offsetU -= seconds * m_speedU;
  m_offsetV -= seconds * m_speedV;
}

}  // namespace orgl
