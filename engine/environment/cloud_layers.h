#pragma once
// The sky's cloud layers as meshes with animated parameters: a flat grid
// drawn under a dome-shaped height profile with one or two scrolling
// texture layers (CCloudPlane), and a cylindrical band of clouds near the
// horizon seen from inside (CCloudCircle). Shaders turn them into clouds;
// the owner writes the public shading fields directly every frame.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "engine/environment/environment_objects.h"

namespace orgl {

class CDX11GraphicsDevice;
class CDX11IndexStream;
class CDX11TexContext;
class CDX11Texture;
class CDX11VertexDeclaration;
class CDX11VertexStream;

// What a plane is made from (eight words).
struct S_CLOUD_PLANE_DESC {
  u32 columns;
  u32 rows;
  u32 layerCount;  // 1 or 2
  f32 domeSize;
  f32 originX, originZ;  // the grid's corner in world units
  f32 cellX, cellZ;
};

// One scrolling texture layer of a plane.
struct S_CLOUD_LAYER {
  f32 scaleU = 1.0f, scaleV = 1.0f;
  f32 offsetU = 0.0f, offsetV = 0.0f;
  f32 speedU = 0.0f, speedV = 0.0f;  // per second
  u32 index = 0;
  u32 bindingId = 128;  // 128 + index
};

class CCloudPlane : public CResource {
 public:
  static constexpr u32 kMaxLayers = 2;

  // Mesh sizes of a grid of w x h cells: (w + 1)(h + 1) two-float vertices
  // and one 16-bit triangle strip of (w + 2) h 2 - 2 indices.
  static u64 VertexCount(u32 w, u32 h) { return (u64{w} + 1) * (u64{h} + 1); }
  static u64 IndexCount(u32 w, u32 h) { return (u64{w} + 2) * h * 2 - 2; }
  // The strip's indices, row 0 then each further row joined by two
  // repeated indices; `out` holds IndexCount(w, h).
  static void BuildIndices(u32 w, u32 h, u16* out);

  // Null when the description is out of range (no cells, a layer count
  // other than 1 or 2, more vertices than 16-bit indices reach), or when
  // memory or a GPU object cannot be made. A null allocator is the
  // engine's; a null device the global one.
  [[nodiscard]] static CCloudPlane* Create(const S_CLOUD_PLANE_DESC& desc, CDX11Texture* texture,
                                           CDX11GraphicsDevice* device, IMemoryAllocator* allocator);
  // A new plane sharing the buffers and texture; the description, fade,
  // dome, shading, detail and layer values are copied, colour and height
  // start fresh. Null when memory runs out.
  [[nodiscard]] CCloudPlane* Clone() const;
  void Destroy() override;

  // Stores the height and recomputes the dome.
  void SetHeight(f32 height);
  // The dome's height at (x, z): its top over the grid, falling off with
  // the squared distance to the grid's rectangle outside it.
  f32 DomeHeightAt(f32 x, f32 z) const;
  // (x0, 0, z0, 1) to (x1, dome height at the point, z1, 1).
  void GetBoundsAt(f32 x, f32 y, f32 z, f32 box[8]) const;
  // Fades toward the target; while visible, scrolls the layers and the
  // detail offsets, keeping every offset within [-1, 1].
  void Update(f32 seconds);

  u32 GetColumns() const { return m_columns; }
  u32 GetRows() const { return m_rows; }
  u32 GetLayerCount() const { return m_layerCount; }
  f32 GetDomeSize() const { return m_domeSize; }
  f32 GetHeight() const { return m_height; }
  f32 GetDomeTop() const { return m_domeTop; }
  f32 GetDomeCurvature() const { return m_domeCurvature; }
  CDX11VertexDeclaration* GetDeclaration() const { return m_declaration; }
  CDX11VertexStream* GetVertexStream() const { return m_vertices; }
  CDX11IndexStream* GetIndexStream() const { return m_indices; }
  CDX11Texture* GetTexture() const { return m_texture; }
  u32 GetIndexCount() const { return static_cast<u32>(IndexCount(m_columns, m_rows)); }

  // ---- written by the owner
  f32 m_originX = 0.0f, m_originZ = 0.0f;
  f32 m_cellX = 0.0f, m_cellZ = 0.0f;
  S_FLOAT_VECTOR4 m_colour = {1, 1, 1, 1};
  f32 m_fade = 1.0f, m_fadeTarget = 1.0f, m_fadeRate = 0.2f;  // rate per second
  f32 m_noiseScale = 1.0f, m_attenuationScale = 0.0f;
  f32 m_trace[4] = {10000.0f, 0.02f, 5000.0f, 1.0f};
  f32 m_detailFactors[4] = {1, 1, 1, 1};
  S_FLOAT_VECTOR2 m_detailOffsets[4] = {};
  S_CLOUD_LAYER m_layers[kMaxLayers];

 private:
  template <class T>
  friend T* NewEnvironmentObject(IMemoryAllocator*, u64);
  template <class T>
  friend void DeleteEnvironmentObject(T*, IMemoryAllocator*);
  CCloudPlane() = default;
  ~CCloudPlane() override;
  [[nodiscard]] bool CreateMesh(CDX11GraphicsDevice* device);

  IMemoryAllocator* m_allocator = nullptr;
  CDX11VertexDeclaration* m_declaration = nullptr;
  CDX11VertexStream* m_vertices = nullptr;
  CDX11IndexStream* m_indices = nullptr;
  CDX11Texture* m_texture = nullptr;
  u32 m_columns = 0, m_rows = 0, m_layerCount = 1;
  f32 m_domeSize = 0.0f;
  f32 m_height = 0.0f;
  f32 m_domeTop = 0.0f, m_domeCurvature = 0.0f;
};

// What a circle is made from (four words).
struct S_CLOUD_CIRCLE_DESC {
  u32 segments;  // at least 3
  u32 rings;     // at least 1
  f32 radius;
  f32 height;
};

// 32-byte circle vertex.
struct S_CLOUD_CIRCLE_VERTEX {
  f32 position[3];  // (cos t, j / rings, sin t): scaled by the radius and height when drawn
  f32 normal[3];    // facing the axis
  f32 u, v;
};
static_assert(sizeof(S_CLOUD_CIRCLE_VERTEX) == 32);

class CCloudCircle : public CResource {
 public:
  static u64 VertexCount(u32 segments, u32 rings) { return (u64{segments} + 1) * (u64{rings} + 1); }
  static u64 IndexCount(u32 segments, u32 rings) { return (u64{segments} + 2) * rings * 2 - 2; }
  // Strips of 65,536 indices or more take 32-bit indices.
  static bool NeedsWideIndices(u32 segments, u32 rings) { return IndexCount(segments, rings) >= 65536; }
  template <class T>
  static void BuildIndices(u32 segments, u32 rings, T* out);

  // Null for fewer than 3 segments or no ring, a mesh beyond 32-bit sizes,
  // or when memory or a GPU object cannot be made.
  [[nodiscard]] static CCloudCircle* Create(const S_CLOUD_CIRCLE_DESC& desc, CDX11Texture* texture,
                                            CDX11GraphicsDevice* device, IMemoryAllocator* allocator);
  // The same with the texture context's first texture; a context without one
  // gives a circle without texture, which draws nothing. The context's own
  // reference stays the caller's.
  [[nodiscard]] static CCloudCircle* Create(const S_CLOUD_CIRCLE_DESC& desc, const CDX11TexContext* textures,
                                            CDX11GraphicsDevice* device, IMemoryAllocator* allocator);
  void Destroy() override;
  // Scrolls the texture (no wrap).
  void Update(f32 seconds);

  u32 GetSegments() const { return m_segments; }
  u32 GetRings() const { return m_rings; }
  f32 GetRadius() const { return m_radius; }
  f32 GetHeight() const { return m_height; }
  u32 GetIndexCount() const { return static_cast<u32>(IndexCount(m_segments, m_rings)); }
  CDX11VertexDeclaration* GetDeclaration() const { return m_declaration; }
  CDX11VertexStream* GetVertexStream() const { return m_vertices; }
  CDX11IndexStream* GetIndexStream() const { return m_indices; }
  CDX11Texture* GetTexture() const { return m_texture; }

  // ---- written by the owner
  S_FLOAT_VECTOR4 m_colour = {1, 1, 1, 1};
  S_FLOAT_VECTOR4 m_centre = {0, 0, 0, 1};
  f32 m_threshold[4] = {0.0f, 0.1f, 0.3f, 1.0f};  // fade points a, b, c, d
  f32 m_shadingMix = 0.5f, m_shadingValue = 0.5f;
  f32 m_fadeStrength = 0.5f, m_fadeDivisor = 0.05f;
  S_FLOAT_VECTOR4 m_bottomColour = {0, 0, 0, 1};
  f32 m_bottomShading[3] = {0.8f, 0.0f, 0.3f};
  f32 m_trace[4] = {0.5f, 50000.0f, 0.02f, 20000.0f};
  f32 m_scatteringAttenuation = 1.0f;
  f32 m_scaleU = 1.0f, m_scaleV = 1.0f;
  f32 m_offsetU = 0.0f, m_offsetV = 0.0f;
  f32 m_speedU = 0.0f, m_speedV = 0.0f;  // per second
  u32 m_bindingSlot = 0, m_bindingId = 128;

 private:
  template <class T>
  friend T* NewEnvironmentObject(IMemoryAllocator*, u64);
  template <class T>
  friend void DeleteEnvironmentObject(T*, IMemoryAllocator*);
  CCloudCircle() = default;
  ~CCloudCircle() override;
  [[nodiscard]] bool CreateMesh(CDX11GraphicsDevice* device);

  IMemoryAllocator* m_allocator = nullptr;
  CDX11VertexDeclaration* m_declaration = nullptr;
  CDX11VertexStream* m_vertices = nullptr;
  CDX11IndexStream* m_indices = nullptr;
  CDX11Texture* m_texture = nullptr;
  u32 m_segments = 0, m_rings = 0;
  f32 m_radius = 0.0f, m_height = 0.0f;
};

template <class T>
void CCloudCircle::BuildIndices(u32 segments, u32 rings, T* out) {
  const u32 stride = segments + 1;
  for (u32 r = 0; r < rings; ++r) {
    const u32 b = r * stride;
    if (r > 0) *out++ = static_cast<T>(b + stride);
    for (u32 k = 0; k <= segments; ++k) {
      *out++ = static_cast<T>(b + stride + k);
      *out++ = static_cast<T>(b + k);
    }
    if (r + 1 < rings) *out++ = static_cast<T>(b + segments);
  }
}

}  // namespace orgl
