#pragma once
// The war map's renderer is game/render/warmap's CMapRenderer; this side
// gives it the game's orbit camera, which the map's icon layer and the
// event scenes steer, and holds the war map's place table.
#include "game/render/orbit_camera.h"
#include "game/render/warmap/map_renderer.h"

// One place of the war map: its map position, then a word of its own.
struct SMapPlace {
  i16 x, y, z;
  u16 extra;
};
static_assert(sizeof(SMapPlace) == 8);

// The war map's place table; null while no map is loaded.
extern const SMapPlace* g_pMapPlaceTable;

// The orbit camera as the map renderer's camera: set up on the map's
// starting view, stepped and rebuilt once a frame.
class CMapOrbitCameraRig final : public IMapCamera {
 public:
  orgl::CCamera& Camera() override { return m_camera; }
  void Setup(const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& target, f32 nearZ, f32 farZ,
             f32 fieldOfView, f32 roll, f32 aspect) override;
  void Advance(f32 dt) override;
  COrbitCamera& Orbit() { return m_camera; }

 private:
  COrbitCamera m_camera;
};

// Every map renderer made from now on gets the orbit camera.
void UseOrbitCameraForWarMap();
// The orbit camera of a renderer (g_pMapRenderer by default); null without
// a renderer or when its camera is not the orbit camera.
COrbitCamera* GetMapOrbitCamera(CMapRenderer* renderer = g_pMapRenderer);
