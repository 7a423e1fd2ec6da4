/*
 * Turns the main light's heading into a distant sun point, projects it to the screen and draws a
 * halo ring and a row of ghost squares from it. Update moves the weather fade and places the sun;
 * Draw then steps the shared visibility counter, rebuilds both vertex arrays and records two
 * draws. The fade and the counter multiply into one intensity that scales the alphas, so either at
 * zero hides the flare. Draw projects whatever sun position the last Update stored.
 */
#include "game/render/warmap/map_sun_flare.h"

#include <algorithm>
#include <cmath>

#include "engine/core/stream.h"
#include "engine/gfx/device.h"
#include "engine/gfx/tex_context.h"
#include "game/data/game_data_files.h"
#include "game/render/warmap/map_camera_distance.h"

// A drawn flare moves this by one step, so two flares drawn in one frame move it twice.
i32 g_flareVisibility = 0;

namespace {

using orgl::S_FLOAT_VECTOR2;
using orgl::S_FLOAT_VECTOR4;

constexpr f32 kSunElevation = 0.05235988f;  // 3 degrees
constexpr f32 kSunDistance = 5000.0f;
// The sun counts as in view a little above and below the screen.
constexpr f32 kVerticalWidening = 0.8f;
// The terrain ray aims below the sun so low hills do not hide it.
constexpr f32 kRayHeightScale = 0.6f;
constexpr f32 kZoomNear = 24.0f, kZoomFar = 362.0f;
constexpr u32 kBlendFlare = 0x114400;
constexpr u32 kBlendDefault = 0x554400;
constexpr u32 k2DModeTextured = 3;

struct SRampKey {
  f32 position;
  f32 rgba[4];
};
// Positions must rise, as GhostColour divides by their differences. The row ends at 1.0, short of
// the last key, so the final colour is approached but not reached.
constexpr SRampKey kGhostRamp[3] = {{0.1f, {165, 90, 92, 255}}, {0.4f, {165, 135, 90, 255}}, {1.1f, {95, 165, 110, 255}}};

u8 ToByte(f32 unit) { return static_cast<u8>(std::clamp(unit, 0.0f, 1.0f) * 255.0f); }
u32 PackColour(f32 r, f32 g, f32 b, f32 a) {
  return u32{ToByte(r)} | u32{ToByte(g)} << 8 | u32{ToByte(b)} << 16 | u32{ToByte(a)} << 24;
}

// The ramp colour at a place of the row, channels 0-1.
void GhostColour(f32 x, f32 out[4]) {
  const SRampKey* from = &kGhostRamp[0];
  const SRampKey* to = &kGhostRamp[0];
  f32 f = 0.0f;
  if (x >= kGhostRamp[2].position) {
    from = to = &kGhostRamp[2];
  } else if (x > kGhostRamp[0].position) {
    // k is the upper key of the span holding x. For x = 0.5, k is 2 and f = 0.1 / 0.7 = 0.143, so
    // red is 165 - 0.143 x 70 = 155 before the division by 255.
    const u32 k = x < kGhostRamp[1].position ? 1 : 2;
    from = &kGhostRamp[k - 1];
    to = &kGhostRamp[k];
    f = (x - from->position) / (to->position - from->position);
  }
  for (u32 c = 0; c < 4; ++c) out[c] = ((1.0f - f) * from->rgba[c] + f * to->rgba[c]) / 255.0f;
}

f32 Fract(f32 v) { return v - std::floor(v); }

orgl::S_2D_VERTEX Vertex(f32 x, f32 y, f32 u, f32 v, u32 colour) { return {x, y, 0.0f, colour, u, v}; }

void Upload(orgl::CDX112DStreamset* set, const orgl::S_2D_VERTEX* vertices, u32 count) {
  if (!set->Lock(0)) return;
  for (u32 i = 0; i < count; ++i) {
    const orgl::S_2D_VERTEX& v = vertices[i];
    // A refused vertex ends the copy, but Unlock still runs to pair with the Lock.
    if (!set->AddVertex(v.x, v.y, v.u, v.v, v.colour, v.z)) break;
  }
  (void)set->Unlock();
}

}  // namespace

CMapSunFlare::~CMapSunFlare() { Release(); }

// A repeated call first drops the old resources. After a false return, whatever was created stays
// held until Release or the destructor.
bool CMapSunFlare::Initialize(orgl::CDX11GraphicsDevice* device) {
  Release();
  CDataFile file;
  if (file.LoadToFileHeap(kMapSunFlareTextureFile)) {
    orgl::CByteArrayInputStream stream;
    if (stream.Open(file.GetData(), 0, file.GetSize())) m_textures = device->CreateTextureFromStream(&stream);
    file.Free();
  }
  m_haloBuffer = device->Create2DStreamset(4, kHaloVertices, true);
  m_haloSegments = kHaloSegments;
  m_ghostBuffer = device->Create2DStreamset(3, kGhostVertices, true);
  m_ghostCount = kGhostCount;
  m_intensity = 1.0f;
  return m_haloBuffer && m_ghostBuffer;
}

void CMapSunFlare::Release() {
  if (m_ghostBuffer) orgl::ReleaseResourceRef(m_ghostBuffer);
  if (m_haloBuffer) orgl::ReleaseResourceRef(m_haloBuffer);
  if (m_textures) orgl::ReleaseResourceRef(m_textures);
  m_ghostBuffer = nullptr;
  m_haloBuffer = nullptr;
  m_textures = nullptr;
}

void CMapSunFlare::Update(const SMapSunFlareView& view) {
  const bool clear = view.dominantWeather == 0 && view.sunState < 3;
  // Quarter steps are exact in binary, so four cloudy updates take 1 to exactly 0 and the equality
  // tests here and in Draw hold.
  m_intensity = std::clamp(m_intensity + (clear ? 0.25f : -0.25f), 0.0f, 1.0f);
  if (m_intensity == 0.0f) return;
  if (!view.mainLights || view.mainLights->LightCount(orgl::eLIGHT_DIRECTIONAL) == 0) return;
  const S_FLOAT_VECTOR4& light = view.mainLights->Lights(orgl::eLIGHT_DIRECTIONAL)[0];
  // Only the light's heading counts; its own slope is replaced by the fixed elevation.
  const f32 heading = std::atan2(light.x, light.z);
  const f32 flat = std::cos(kSunElevation);
  const S_FLOAT_VECTOR4 toward{std::sin(heading) * flat, -std::sin(kSunElevation), std::cos(heading) * flat, 0.0f};
  // The vector points the way the light travels, so the sun lies the opposite way from the map's
  // middle. Light (0, -1, -1) over the default map gives about (1920, 262, 5953).
  m_sunPosition = {-kSunDistance * toward.x + 0.5f * view.mapWidth, -kSunDistance * toward.y,
                   -kSunDistance * toward.z + 0.5f * view.mapDepth, 1.0f};
}

void CMapSunFlare::UpdateVisibility(const SMapSunFlareView& view) {
  S_FLOAT_VECTOR4 clip;
  Vec4Transform(&clip, &view.camera->viewProjection, &m_sunPosition);
  // A negative w fails the x test, which rejects points behind the camera. With w = 1000, a y of
  // 1200 passes (960) and 1300 does not (1040). There is no far test, so the distant sun is not
  // cut off.
  const bool inView = -clip.w <= clip.x && clip.x <= clip.w && -clip.w <= kVerticalWidening * clip.y &&
                      kVerticalWidening * clip.y <= clip.w && clip.z >= 0.0f;
  bool seen = false;
  if (inView) {
    const S_FLOAT_VECTOR4& eye = view.camera->eye;
    // Dividing by 0.6 raises the aimed height, from 261.7 to about 436. The direction is not
    // normalised.
    const S_FLOAT_VECTOR4 ray{m_sunPosition.x - eye.x, m_sunPosition.y / kRayHeightScale - eye.y,
                              m_sunPosition.z - eye.z, 0.0f};
    seen = !view.picker || !view.picker->IsRayBlocked(eye, ray);
  }
  g_flareVisibility =
      std::clamp(g_flareVisibility + (seen ? kFlareVisibilityStep : -kFlareVisibilityStep), 0, kFlareVisibilityMax);
}

bool CMapSunFlare::BuildGeometry(const SMapSunFlareView& view) {
  S_FLOAT_VECTOR4 clip;
  Vec4Transform(&clip, &view.camera->viewProjection, &m_sunPosition);
  // A zero w gives inv = 0, which puts the sun at the screen centre instead of dividing by zero.
  const f32 inv = clip.w != 0.0f ? 1.0f / clip.w : 0.0f;
  const S_FLOAT_VECTOR2 sun{(clip.x * inv * 0.5f + 0.5f) * view.screenWidth,
                            (0.5f - clip.y * inv * 0.5f) * view.screenHeight};
  const S_FLOAT_VECTOR2 centre{0.5f * view.screenWidth, 0.5f * view.screenHeight};
  const S_FLOAT_VECTOR2 toCentre{centre.x - sun.x, centre.y - sun.y};
  const f32 zoom = (std::clamp(MapCameraDistance(*view.camera), kZoomNear, kZoomFar) - kZoomNear) / (kZoomFar - kZoomNear);
  const f32 intensity = static_cast<f32>(g_flareVisibility) / kFlareVisibilityMax * m_intensity;
  // Stored before the early return, so the screen point is fresh even when nothing shows, while
  // the row end and vertices keep their last values.
  m_sunScreen = sun;
  if (!(intensity > 0.0f)) return false;
  // A reach of 2 mirrors the sun through the screen centre; zoomed out, 1.2 stops just past it. A
  // sun at x = 1440 on a 1920 screen ends the row at 480 or 864.
  const f32 reach = 2.0f - 0.79999995f * zoom;
  const S_FLOAT_VECTOR2 end{sun.x + toCentre.x * reach, sun.y + toCentre.y * reach};
  m_rowEnd = end;

  // Halo: a ring strip between an outer and an inner circle.
  const S_FLOAT_VECTOR2 outerCentre{0.15f * end.x + 0.85f * sun.x, 0.15f * end.y + 0.85f * sun.y};
  // The centres slide 15% and 5% along the row, which makes the ring lopsided: for 1440 and 480
  // they are 1296 and 1392.
  const S_FLOAT_VECTOR2 innerCentre{0.05f * end.x + 0.95f * sun.x, 0.05f * end.y + 0.95f * sun.y};
  const f32 scale = 1.0f - 0.57f * zoom;
  const u32 haloColour = PackColour(1.0f, 1.0f, 1.0f, 42.0f * intensity / 255.0f);
  // The extra pair at i = 72 repeats the first angle to close the strip, with u at 9, a whole
  // number.
  for (u32 i = 0; i <= m_haloSegments; ++i) {
    const f32 angle = static_cast<f32>(i) * 6.2831855f / static_cast<f32>(m_haloSegments);
    const f32 c = std::cos(angle), s = std::sin(angle);
    const f32 u = 0.125f * static_cast<f32>(i);
    m_halo[2 * i] = Vertex(outerCentre.x + c * 900.0f * scale, outerCentre.y + s * 900.0f * scale, u, 0.0f, haloColour);
    m_halo[2 * i + 1] =
        Vertex(innerCentre.x + c * 450.0f * scale, innerCentre.y + s * 450.0f * scale, u, 1.0f, haloColour);
  }

  // Ghosts: turned squares along the row.
  const f32 turn = std::atan2(end.x - sun.x, -2.0f * (end.y - sun.y));
  const f32 tc = std::cos(turn), ts = std::sin(turn);
  for (u32 i = 0; i < m_ghostCount; ++i) {
    const f32 x = static_cast<f32>(i) / static_cast<f32>(m_ghostCount - 1);
    const S_FLOAT_VECTOR2 at{sun.x + (end.x - sun.x) * x, sun.y + (end.y - sun.y) * x};
    // Two sawtooths vary the sizes along the row. Fract(1) is 0, so the last ghost is small: 0.4 x
    // 0.5 x 36 = 7.2 from centre to edge at full scale.
    const f32 size = (Fract(x / 0.3f) * 0.9f + 0.1f) * (Fract(x) * 5.5f + 0.5f) * scale * 36.0f;
    const f32 alpha = (std::min(x, 1.0f - x) * 0.14117646f * 2.0f + 0.09411765f) * intensity;
    f32 rgba[4];
    GhostColour(x, rgba);
    const u32 colour = PackColour(rgba[0], rgba[1], rgba[2], rgba[3] * alpha);
    const f32 corners[4][4] = {{-size, -size, 0, 0}, {size, -size, 1, 0}, {-size, size, 0, 1}, {size, size, 1, 1}};
    orgl::S_2D_VERTEX quad[4];
    for (u32 k = 0; k < 4; ++k) {
      const f32 cx = corners[k][0], cy = corners[k][1];
      quad[k] = Vertex(at.x + cx * tc - cy * ts, at.y + cx * ts + cy * tc, corners[k][2], corners[k][3], colour);
    }
    // Two triangles per square share the diagonal between corners 1 and 2.
    orgl::S_2D_VERTEX* out = &m_ghosts[6 * i];
    out[0] = quad[0];
    out[1] = quad[1];
    out[2] = quad[2];
    out[3] = quad[2];
    out[4] = quad[1];
    out[5] = quad[3];
  }
  return true;
}

void CMapSunFlare::Draw(const SMapSunFlareView& view, orgl::CDX11SynergisticGraphicsContext* context) {
  // Leaves before UpdateVisibility, so the counter holds still while the weather hides the flare.
  if (m_intensity == 0.0f || !view.camera) return;
  UpdateVisibility(view);
  // The context is checked last, so a null one still refreshes the counter and the vertices.
  if (!BuildGeometry(view) || !context || !m_haloBuffer || !m_ghostBuffer) return;

  context->SetBlendEnable(0, true);
  context->SetAlphaTest(false);
  context->SetBlendFunction(kBlendFlare);
  const i32 textureCount = m_textures ? m_textures->GetCount() : 0;

  context->Set2DPixelShader(k2DModeTextured, nullptr);
  context->SetTextureSampler(orgl::kStagePixel, 0, textureCount > 1 ? m_textures->GetSlot(1) : nullptr);
  Upload(m_haloBuffer, m_halo, kHaloVertices);
  context->Draw2DStreamset(m_haloBuffer, 0, kHaloVertices);

  context->Set2DPixelShader(k2DModeTextured, nullptr);
  context->SetTextureSampler(orgl::kStagePixel, 0, textureCount > 2 ? m_textures->GetSlot(2) : nullptr);
  Upload(m_ghostBuffer, m_ghosts, kGhostVertices);
  context->Draw2DStreamset(m_ghostBuffer, 0, kGhostVertices);

  // Only the blend function is put back; blend enable and the alpha test stay as set above.
  context->SetBlendFunction(kBlendDefault);
}
