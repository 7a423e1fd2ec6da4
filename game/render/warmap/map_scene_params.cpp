/*
 * Animates a pattern texture over the war map and hands it to shaders. Load sets the start values,
 * then each Update steps the scroll, rebuilds the matrix from it and passes both on through
 * ApplyToShaders, which also advances the pulse and the distance fade. The animation counts calls,
 * not elapsed time, so it runs faster at a higher frame rate.
 */
#include "game/render/warmap/map_scene_params.h"

#include <algorithm>
#include <cmath>

#include "engine/core/stream.h"
#include "engine/gfx/device.h"
#include "engine/gfx/tex_context.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_parameter_table.h"
#include "engine/shader/surface_accessories.h"
#include "game/data/game_data_files.h"
#include "game/render/warmap/map_camera_distance.h"

namespace {

constexpr f32 kFrameSeconds = 1.0f / 60.0f;
constexpr f32 kLoadScrollSpeed = 0.8f;
constexpr f32 kLoadPulseMaximum = 0.1f;

// The fractional part with the sign of its argument.
f32 SignedFraction(f32 x) { return std::fmod(x, 1.0f); }

}  // namespace

CMapSceneParams::~CMapSceneParams() { Release(); }

void CMapSceneParams::Load(orgl::CDX11GraphicsDevice* device) {
  // Gives back the reference from an earlier Load, so a repeated call cannot leak it and a failed
  // one leaves no old texture.
  Release();
  CDataFile file;
  if (device && file.LoadToFileHeap(kMapPatternFile)) {
    orgl::CByteArrayInputStream stream;
    if (stream.Open(file.GetData(), 0, file.GetSize())) {
      texture = device->CreateTextureFromStream(&stream);
      stream.Close();
    }
    // The stream reads straight from the file's buffer, so this has to wait until the texture is
    // created.
    file.Free();
  }
  scrollU = scrollV = phase = 0.0f;
  intensity = 1.0f;
  pulseMaximum = kLoadPulseMaximum;
  scrollSpeed = kLoadScrollSpeed;
  projectionScale = 1.0f;
}

void CMapSceneParams::Release() {
  if (texture) orgl::ReleaseResourceRef(texture);
  texture = nullptr;
}

orgl::S_FLOAT_MATRIX44 CMapSceneParams::BuildWorldToPattern() const {
  const orgl::S_FLOAT_VECTOR4& d = kProjectorDirection;
  const orgl::S_FLOAT_VECTOR4 eye{-kProjectorDistance * d.x, -kProjectorDistance * d.y, -kProjectorDistance * d.z, 1.0f};
  // The view looks from the eye back along eye - centre (the centre is the origin).
  const orgl::S_FLOAT_VECTOR4 along{eye.x, eye.y, eye.z, 0.0f};
  const orgl::S_FLOAT_VECTOR4 up{0.0f, 1.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_MATRIX44 view;
  MatrixViewFromDirection(&view, &eye, &along, &up);
  // A larger scale spreads the pattern over more ground: scale 2 covers 200 units instead of 100.
  const f32 extent = kProjectorExtent * projectionScale;
  orgl::S_FLOAT_MATRIX44 out;
  orgl::CPatternMapAccessory::BuildPatternMatrix(&out, &d, &view, extent, extent, scrollU, scrollV);
  return out;
}

void CMapSceneParams::Update(const orgl::S_CAMERA& camera, orgl::CShader* const* shaders, u32 count) {
  // At speed 0.8 and 60 calls a second, U wraps after 100 seconds and V after 50.
  scrollU = SignedFraction(scrollU + scrollSpeed * kScrollRateU * kFrameSeconds);
  scrollV = SignedFraction(scrollV + scrollSpeed * kScrollRateV * kFrameSeconds);
  worldToPattern = BuildWorldToPattern();
  ApplyToShaders(camera, shaders, count);
}

void CMapSceneParams::ApplyToShaders(const orgl::S_CAMERA& camera, orgl::CShader* const* shaders, u32 count) {
  // Brings the sine into 0 to 1; at phase 0 it is 0.5, so a 0 to 0.1 pulse range gives 0.05 at
  // full intensity.
  const f32 wave = (std::sin(phase * kPulseFrequency) + 1.0f) * 0.5f;
  lastPulse = (pulseMinimum + (pulseMaximum - pulseMinimum) * wave) * intensity;
  phase += kPhaseStep;
  // Steps after the pulse is taken, so a fade shows one call later; a full fade takes about 50
  // calls.
  intensity += MapCameraDistance(camera) <= kFadeDistance ? kIntensityStep : -kIntensityStep;
  intensity = std::clamp(intensity, 0.0f, 1.0f);

  // The texture's first view; none without a texture or with no texture in it.
  orgl::S_TEXTURE_BINDING* view = texture ? texture->GetSlot(0) : nullptr;
  for (u32 i = 0; i < count; ++i) {
    orgl::CShader* shader = shaders[i];
    if (!shader) continue;
    (void)shader->SetTextureParameter(kMapPatternTextureId, view, view ? texture : nullptr);
    (void)shader->SetConstantByName("mW2Pt", orgl::eSPT_MATRIX, 1, &worldToPattern);
    (void)shader->SetConstantByName("fPtn", orgl::eSPT_FLOAT, 1, &lastPulse);
  }
}
