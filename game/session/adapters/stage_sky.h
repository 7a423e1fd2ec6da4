#pragma once
// The stage environment's shaders as the battle presentation serves them
// (IStageEnvironmentShaders): the rows of the render system's game shader
// table that the sky layers draw with (game/render/README.md, "The sky's
// rows"): the sky dome with row 29's sky shader, the surface layer with row
// 30's sky sprite shader, the cloud plane, circle and particles with rows
// 33, 35 and 36.
#include "game/stage/stage_environment.h"

struct StagePassDrawContext;

namespace adapters {

// Game shader table rows of the stage's environment.
inline constexpr u32 kSkyShaderRow = 29;        // file 10702, class 12: the sky dome
inline constexpr u32 kSurfaceShaderRow = 30;    // file 10703, class 13: the surface layer
inline constexpr u32 kCloudHeightRow = 32;      // file 10705, class 14: the cloud plane's height map
inline constexpr u32 kCloudPlaneRow = 33;       // file 10707, class 15: the cloud plane (grid surface)
inline constexpr u32 kCloudPlaneNoiseRow = 34;  // file 10708, class 15: the plane's noise map
inline constexpr u32 kCloudCircleRow = 35;      // file 10704, class 16: the cloud circle
inline constexpr u32 kCloudParticleRow = 36;    // file 10706, class 17: the cloud particles

IStageEnvironmentShaders* StageEnvironmentShaders();
// The environment pass of a stage view's draw: the frame's context, the
// state manager, the shaders above, the scene root's depth rule and the
// current camera. False without a scene root or a camera.
[[nodiscard]] bool FillStageEnvironmentPass(const StagePassDrawContext& pass, SStageEnvironmentPass* out,
                                            SStageEnvironmentRecord* record);
// Sky domes drawn since the program started.
[[nodiscard]] u64 SkyDomesDrawn();
// Sky model meshes whose draw recorded commands.
[[nodiscard]] u64 SkyModelMeshesDrawn();

// The surface and cloud layers' draws that recorded commands since the
// program started, with the values the last of each drew with.
struct SkyLayerDraws {
  u64 surfaceEntries = 0;
  f32 surfaceValues[2] = {};  // sphere centre depth, sky height
  u64 cloudPlanes = 0;
  f32 planeHeight = 0.0f;
  orgl::S_FLOAT_VECTOR4 planeColour = {0, 0, 0, 0};
  u64 cloudCircles = 0;
  u64 particleLists = 0;
};
[[nodiscard]] SkyLayerDraws SkyLayersDrawn();

}  // namespace adapters
