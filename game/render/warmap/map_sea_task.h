#pragma once
// The sea around and inside the war map where there is no terrain mesh:
// seventeen flat rectangles drawn twice, as a textured sea floor at height 0
// in the ground pass and as calm water at the map's water height in the
// water pass, plus a small faded water patch nothing switches on yet. A
// render task: device loss drops its buffers, the restore rebuilds them.
#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "game/render/warmap/map_block_grid.h"
#include "game/render/warmap/map_terrain_draw.h"
#include "game/render/warmap/render_task.h"
#include "platform/types.h"

inline constexpr u32 kMapSeaRects = 17;
inline constexpr u32 kMapSeaFixedRects = 6;
inline constexpr u32 kMapSeaVertexCount = 4 * kMapSeaRects;
inline constexpr u32 kMapSeaIndexCount = 4 * kMapSeaRects + 2 * (kMapSeaRects - 1);
inline constexpr f32 kMapSeaBorderSamples = 1024.0f;
inline constexpr f32 kMapNearGroundDistance = 1067.4f;

// The water height: heightScale x 0.001 x (waterLevelOffset + 23).
[[nodiscard]] f32 MapSeaWaterHeight();
// 1 up to 362 from the camera's target, 0 from 1067.4 on, linear between.
[[nodiscard]] f32 GetMapZoomFactor(f32 cameraDistance);

struct SMapSeaFloorVertex {  // 36 bytes
  f32 x, y, z;
  u16 normal[4];
  u16 tangent[4];
  u16 uv0[2];
  u16 uv1[2];
};
static_assert(sizeof(SMapSeaFloorVertex) == 36);

struct SMapSeaWaterVertex {  // 24 bytes
  f32 x, y, z;
  u16 normal[4];
  u32 colour;
};
static_assert(sizeof(SMapSeaWaterVertex) == 24);

class CMapSeaTask : public CRenderTask {
 public:
  struct Rect {
    f32 x0, z0, x1, z1;
  };

  CMapSeaTask() = default;
  ~CMapSeaTask() override { Release(); }
  CMapSeaTask(const CMapSeaTask&) = delete;
  CMapSeaTask& operator=(const CMapSeaTask&) = delete;

  // The rectangle table from both grids, then the buffers; both draws on.
  // The Restore's result.
  i32 Init(orgl::CDX11GraphicsDevice* device, const CMapBlockGrid* grid0, const CMapBlockGrid* grid1);
  void Release();

  i32 Attach(orgl::CDX11GraphicsDevice*, SRenderTaskNode*) override { return 0; }
  i32 Detach(orgl::CDX11GraphicsDevice*) override { return 0; }
  // The floor, water and patch meshes; kMapRenderFailure, holding none of
  // them, when the device cannot make one.
  i32 Restore(orgl::CDX11GraphicsDevice* device) override;
  i32 Invalidate(orgl::CDX11GraphicsDevice* device) override;

  void DrawFloor(const SMapDrawContext& ctx, orgl::CDX11TexContext* seaFloorTextures);
  void DrawWater(const SMapDrawContext& ctx, orgl::CDX11TexContext* waterTextures);
  // The patch's fade one step towards its goal.
  void StepPatch();

  // The level pass shows the water only near the ground.
  void SetWaterEnabled(bool on) { m_waterEnabled = on ? 1 : 0; }
  void SetFloorEnabled(bool on) { m_floorEnabled = on ? 1 : 0; }
  void SetPatchRising(bool on) { m_patchRising = on ? 1 : 0; }
  bool WaterEnabled() const { return m_waterEnabled != 0; }
  f32 PatchFade() const { return m_patchFade; }
  u32 PatchIndexCount() const { return m_patchIndexCount; }
  const Rect& GetRect(u32 i) const { return m_rects[i]; }

  // The CPU side of the two meshes (the table must be filled).
  void BuildFloorVertices(SMapSeaFloorVertex out[kMapSeaVertexCount]) const;
  void BuildWaterVertices(SMapSeaWaterVertex out[kMapSeaVertexCount]) const;
  static void BuildIndices(u16 out[kMapSeaIndexCount]);
  // The patch's vertices and strip for fade `fade` (empty for 0 or less).
  u32 BuildPatch(f32 fade, SMapSeaWaterVertex vertices[64], u16 indices[124]) const;

 private:
  void FillRects();
  void BuildFloorMesh(orgl::CDX11GraphicsDevice* device);
  void BuildWaterMesh(orgl::CDX11GraphicsDevice* device);
  void UploadPatch();

  const CMapBlockGrid* m_grid0 = nullptr;
  const CMapBlockGrid* m_grid1 = nullptr;
  orgl::CDX11GraphicsDevice* m_device = nullptr;
  Rect m_rects[kMapSeaRects] = {};
  orgl::CDX11VertexDeclaration* m_floorDeclaration = nullptr;
  orgl::CDX11VertexStream* m_floorVertices = nullptr;
  orgl::CDX11IndexStream* m_floorIndices = nullptr;
  u32 m_floorVertexCount = 0, m_floorIndexCount = 0;
  orgl::CDX11VertexDeclaration* m_waterDeclaration = nullptr;
  orgl::CDX11VertexStream* m_waterVertices = nullptr;
  orgl::CDX11IndexStream* m_waterIndices = nullptr;
  u32 m_waterVertexCount = 0, m_waterIndexCount = 0;
  orgl::CDX11VertexStream* m_patchVertices = nullptr;
  orgl::CDX11IndexStream* m_patchIndices = nullptr;
  u32 m_patchVertexCount = 0, m_patchIndexCount = 0;
  f32 m_patchFade = 0.0f;
  u32 m_patchRising = 0;
  f32 m_floorOriginX = 0.0f, m_floorOriginZ = 0.0f;
  u32 m_waterEnabled = 0;
  u32 m_floorEnabled = 0;
};
