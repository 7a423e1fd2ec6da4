#pragma once
// The layer of clouds over the war map: one engine cloud plane with the
// texture of the map's appearance set and its own grid-surface shader,
// driven once a frame by the render scene (coverage and colour, placement
// centred on grid 0, the scroll of its two texture layers) and drawn in the
// reflection and object passes.
#include "engine/core/maths.h"
#include "engine/environment/cloud_layers.h"
#include "game/render/warmap/map_block_grid.h"
#include "game/render/warmap/map_terrain_draw.h"

namespace orgl {
class CDX11GraphicsDevice;
class CGridSurfaceShader;
}  // namespace orgl

inline constexpr u32 kMapCloudShaderFile = 15966;
inline constexpr f32 kMapCloudStep = 3.0f;
// The plane: 32 x 32 cells of 250, two layers, dome 2400, corner (-4000, -4000).
inline constexpr orgl::S_CLOUD_PLANE_DESC kMapCloudPlaneDesc = {32, 32, 2, 2400.0f, -4000.0f, -4000.0f, 250.0f, 250.0f};
inline constexpr f32 kMapCloudLayerScales[2] = {2.0f, 16.0f};

class CMapCloudLayer {
 public:
  CMapCloudLayer() = default;
  ~CMapCloudLayer() { Release(); }
  CMapCloudLayer(const CMapCloudLayer&) = delete;
  CMapCloudLayer& operator=(const CMapCloudLayer&) = delete;

  // The texture file of appearance set 0-3 (0 for no set).
  static u32 TextureFileOf(u32 set);

  // Load, then enabled.
  void Reset();
  // The plane of set 0 and the shader; false (neither held) when either fails.
  [[nodiscard]] bool Load();
  // The plane over the set's texture, its layers rescaled to 2 and 16.
  // False for a set above 3 (the plane kept), or when the texture or the
  // plane cannot be had (no plane then).
  [[nodiscard]] bool LoadPlane(u32 set);
  [[nodiscard]] bool LoadShader();
  void Release();
  // The plane again for the appearance's set.
  void ReloadForAppearance(u32 set);

  // UpdateScroll, UpdatePlacement, then the plane's own update; nothing
  // without a plane.
  void Update(f32 dt, const CMapBlockGrid& grid0);
  void UpdateScroll();
  void UpdatePlacement(const CMapBlockGrid& grid0);
  // Ends the scene's current shader (the cloud shader is the layer's own),
  // sets its states and draws the plane; nothing at all while disabled.
  void Draw(const SMapDrawContext& ctx);

  u32 enabled = 1;
  orgl::CCloudPlane* plane = nullptr;
  orgl::CGridSurfaceShader* shader = nullptr;
  orgl::S_FLOAT_VECTOR4 colourA{1.0f, 1.0f, 1.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 colourB{0.7f, 0.75f, 0.8f, 1.0f};
  f32 coverage = 0.5f;
  f32 windSpeed = 0.3f;
  f32 windSpeed2 = 0.3f;  // kept; nothing reads it
  f32 height = 0.0f;
};
