#pragma once
// The war map's renderer is game/render/warmap's CMapRenderer; this side
// gives it the game's orbit camera, which the map's icon layer and the
// event scenes steer, and holds the war map's place table.
#include "game/data/game_data_table.h"
#include "game/render/orbit_camera.h"
#include "game/render/warmap/map_renderer.h"

// One place of the war map: the place table's record, as the battle-entry
// pages read it too.
using SMapPlace = S_MAP_POINT_RECORD;

// The war map's place table and its record count; null (and 0) while no
// map is loaded.
extern const SMapPlace* g_pMapPlaceTable;
extern u32 g_MapPlaceCount;
// The battle-entry sequence hands the loaded table over for its life (null
// takes it back).
void SetMapPlaceTable(const SMapPlace* places, u32 count);
// Place `id` of the table; null without a table or for an id outside it.
[[nodiscard]] const SMapPlace* FindMapPlace(i32 id);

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
