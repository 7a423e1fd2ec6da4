#pragma once
// What the war map shows when the camera is pulled far back: a square
// frame (a ring with an open centre) over the map a little above the
// ground, on above 400 units from the camera's target, and a quad high
// above the map, on above 2688. Both are static meshes drawn with the
// scene's constant-colour shader and their own texture sets; the render
// scene builds them, switches them by camera distance once a frame and
// draws the quad in its water pass.
#include "engine/core/maths.h"
#include "game/render/warmap/map_block_grid.h"
#include "game/render/warmap/map_geometry.h"
#include "game/render/warmap/map_terrain_draw.h"

namespace orgl {
class CDX11GraphicsDevice;
class CDX11IndexStream;
class CDX11TexContext;
class CDX11VertexDeclaration;
class CDX11VertexStream;
}  // namespace orgl

struct SMapFarViewVertex {  // 20 bytes
  f32 x, y, z;
  u16 u, v;  // halves
  u32 colour;
};
static_assert(sizeof(SMapFarViewVertex) == 20);

inline constexpr u32 kMapFrameVertexCount = 16;
inline constexpr u32 kMapFrameIndexCount = 22;
inline constexpr u32 kMapHighQuadVertexCount = 4;
inline constexpr f32 kMapFrameMeshDistance = 400.0f;
// Half-way between the light's far key and the weather's fade distance.
inline constexpr f32 kMapHighQuadDistance = (4190.0f + 1186.0f) / 2.0f;
// The constant-colour shader's blend word: the colour as its constant.
inline constexpr u32 kMapConstantColourWord = 51;

// The frame's four strips (y 0, in units of its size) and its strip indices.
void BuildMapFrameVertices(SMapFarViewVertex out[kMapFrameVertexCount]);
extern const u16 kMapFrameIndices[kMapFrameIndexCount];
void BuildMapHighQuadVertices(SMapFarViewVertex out[kMapHighQuadVertexCount]);

// The shared draw set-up: the constant-colour shader current, the recorded
// states reset, depth test on with function 3, alpha test off, blending on,
// depth writes off (the draw turns them on again). Null when the shader
// cannot be had.
[[nodiscard]] orgl::CShader* BeginMapFarViewDraw(const SMapDrawContext& ctx, orgl::CDX11VertexDeclaration* declaration,
                                                 const orgl::S_FLOAT_VECTOR4& colour);

class CMapFrameMesh {
 public:
  CMapFrameMesh() = default;
  ~CMapFrameMesh() { Release(); }
  CMapFrameMesh(const CMapFrameMesh&) = delete;
  CMapFrameMesh& operator=(const CMapFrameMesh&) = delete;

  // Declaration and both streams; false (nothing held) without them.
  [[nodiscard]] bool Build(orgl::CDX11GraphicsDevice* device);
  void Release();
  // On while the camera is more than 400 from its target.
  void UpdateVisibility(f32 cameraDistance) { enabled = cameraDistance > kMapFrameMeshDistance ? 1u : 0u; }
  // Over grid 0 (1.05 of its size, 151.905 above the ground), in `colour`.
  void Draw(const SMapDrawContext& ctx, const CMapBlockGrid& grid0, orgl::CDX11TexContext* textures);
  void SetColour(const orgl::S_FLOAT_VECTOR4& value) { colour = value; }
  static MapMatrix Placement(const CMapBlockGrid& grid0);

  u32 enabled = 1;
  // Nothing in the map sets it yet: the frame draws in zero.
  orgl::S_FLOAT_VECTOR4 colour{0.0f, 0.0f, 0.0f, 0.0f};

 private:
  orgl::CDX11VertexDeclaration* m_declaration = nullptr;
  orgl::CDX11VertexStream* m_vertices = nullptr;
  orgl::CDX11IndexStream* m_indices = nullptr;
};

class CMapHighQuad {
 public:
  // Colour 0 white, colour 1 (227, 213, 109) / 255.
  static const orgl::S_FLOAT_VECTOR4 kColours[2];

  CMapHighQuad() = default;
  ~CMapHighQuad() { Release(); }
  CMapHighQuad(const CMapHighQuad&) = delete;
  CMapHighQuad& operator=(const CMapHighQuad&) = delete;

  // Declaration and vertex stream, no fade; false (nothing held) without them.
  [[nodiscard]] bool Build(orgl::CDX11GraphicsDevice* device);
  void Release();
  // On while the camera is more than 2688 from its target.
  void UpdateVisibility(f32 cameraDistance) { enabled = cameraDistance > kMapHighQuadDistance ? 1u : 0u; }
  // Placed for the screen's shape, in the colour of the fade's frame.
  void Draw(const SMapDrawContext& ctx, const CMapBlockGrid& grid0, orgl::CDX11TexContext* textures, bool wide);
  // A fade from the current colour to colour `target` (0 or 1) over
  // `frames` draws; 0 frames switch at once.
  void StartFade(i32 target, u32 frames);
  // The colour of this draw; steps the fade.
  orgl::S_FLOAT_VECTOR4 NextColour();
  static MapMatrix Placement(const CMapBlockGrid& grid0, bool wide);

  u32 enabled = 1;
  i32 colourIndex = 0;
  i32 targetIndex = -1;
  u32 fadeFrame = 0;
  u32 fadeFrames = 0;

 private:
  orgl::CDX11VertexDeclaration* m_declaration = nullptr;
  orgl::CDX11VertexStream* m_vertices = nullptr;
};
