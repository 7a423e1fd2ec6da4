#pragma once
// The least of the war-map renderer the map's camera and icon layer need:
// the renderer owns the orbit camera, sets it up on the map's starting view
// and steps and rebuilds it once a frame. Drawing the map (terrain, water,
// pieces, patterns) is still to come.
#include "game/render/orbit_camera.h"

// One place of the war map: its map position, then a word of its own.
struct SMapPlace {
  i16 x, y, z;
  u16 extra;
};
static_assert(sizeof(SMapPlace) == 8);

// The war map's place table; null while no map is loaded.
extern const SMapPlace* g_pMapPlaceTable;

class CMapRenderer {
 public:
  static constexpr orgl::S_FLOAT_VECTOR4 kSetupEye{2520.0f, 145.0f, 1475.0f, 1.0f};
  static constexpr orgl::S_FLOAT_VECTOR4 kSetupTarget{2520.0f, 15.0f, 1250.0f, 1.0f};

  // The camera on the starting view.
  void Setup(f32 nearZ, f32 farZ, f32 aspect);
  // The camera's moves and sticks, then its view and projection rebuilt.
  void Update(f32 dt);
  COrbitCamera* GetCamera() { return &m_camera; }

 private:
  COrbitCamera m_camera;
};

// The renderer of the war map; null while no map is shown.
extern CMapRenderer* g_pMapRenderer;
