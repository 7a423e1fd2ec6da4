/*
 * Plugs the orbit camera into the war map's renderer through a camera factory, and keeps the place
 * table as a borrowed pointer with a count that lookups check first.
 */
#include "game/render/map_renderer.h"

const SMapPlace* g_pMapPlaceTable = nullptr;
u32 g_MapPlaceCount = 0;

void SetMapPlaceTable(const SMapPlace* places, u32 count) {
  g_pMapPlaceTable = places;
  g_MapPlaceCount = places ? count : 0;
}

const SMapPlace* FindMapPlace(i32 id) {
  // The id is the array index itself: with 3 places, ids 0 to 2 are found and 3 gives null.
  if (!g_pMapPlaceTable || id < 0 || static_cast<u32>(id) >= g_MapPlaceCount) return nullptr;
  return &g_pMapPlaceTable[id];
}

void CMapOrbitCameraRig::Setup(const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& target, f32 nearZ,
                               f32 farZ, f32 fieldOfView, f32 roll, f32 aspect) {
  m_camera.Setup(eye, target, nearZ, farZ, fieldOfView, roll, aspect);
  m_camera.ResetToMapDefault();
}

void CMapOrbitCameraRig::Advance(f32 dt) {
  m_camera.Update(dt);
  // The qualified name picks the base camera's update, run after the orbit step so that it works
  // from this frame's values.
  m_camera.CSceneCamera::Update(true, true);
}

namespace {
std::unique_ptr<IMapCamera> MakeOrbitRig() { return std::make_unique<CMapOrbitCameraRig>(); }
}  // namespace

void UseOrbitCameraForWarMap() { SetMapCameraFactory(&MakeOrbitRig); }

COrbitCamera* GetMapOrbitCamera(CMapRenderer* renderer) {
  if (!renderer) return nullptr;
  auto* rig = dynamic_cast<CMapOrbitCameraRig*>(&renderer->GetCameraRig());
  return rig ? &rig->Orbit() : nullptr;
}
