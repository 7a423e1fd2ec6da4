/*
 * Builds a unit-sphere dome and small quads on the same sphere, then scales, turns and places them
 * around the camera for drawing. Init stores the parameters and calls Restore, which fills the CPU
 * arrays before copying them into device buffers. SetSkyState starts a cross-fade and Update
 * advances it; PlanDraw turns the fade and the view into layers and discs, which Draw submits.
 * PlanDraw also rewrites the disc quads and matrices held in the task, and DrawDiscs reads them
 * from there, so a plan's discs must be drawn before the next plan is made.
 */
#include "game/render/warmap/map_sky_dome.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/core/half_float.h"
#include "engine/core/maths.h"
#include "engine/core/stream.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/device.h"
#include "engine/gfx/format.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/tex_context.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "game/data/game_data_files.h"
#include "game/render/warmap/map_camera_distance.h"
#include "game/render/warmap/map_far_view.h"
#include "game/render/warmap/map_mesh_common.h"
#include "game/render/warmap/map_scene_resources.h"

namespace {

using orgl::S_FLOAT_VECTOR4;

constexpr f32 kDegree = 0.017453292f;
constexpr f32 kRowStep = 0.036361024f;  // 150 / 72 degrees
// 60 degrees: subtracted from the row angles, it makes the dome run from 90 degrees down to 60
// below the horizon.
constexpr f32 kLowestElevation = 1.0471976f;
constexpr f32 kColumnStep = 0.17453294f;
using orgl::trig::kPi;
constexpr u32 kNoTexture = 0xFFFFFFFF;
// Sky state records and the haze colour of each state.
constexpr S_FLOAT_VECTOR4 kHazeColours[2] = {{1.0f, 1.0f, 1.0f, 0.75f}, {0.76f, 0.76f, 0.76f, 0.75f}};
// Indexed by sky state: the discs show in state 0 and are faded out in state 1.
constexpr f32 kStateDiscWeight[2] = {1.0f, 0.0f};
// Fractions of the layer's radius, which keep the discs just inside the shell they are placed
// with; disc 2 lies behind the other two.
constexpr f32 kDiscScales[3] = {0.98f, 0.98f, 0.99f};
constexpr f32 kHazeScale = 0.99f;
constexpr f32 kMaxDiscSize = 80.0f;
constexpr u32 kSkyStrip = 4;
constexpr u32 kSkyDepthFunction = 3;
constexpr u32 kSkyAlphaFunction = 4;  // greater than

// With these defaults disc 2 appears in the normal view, discs 1 and 2 in reflections, and disc 0
// in neither.
const SSkyDiscParams kDefaultDiscs = {
    {{2.9f, 2.6f, 2.1f, 1.0f}, {3.2f, 2.6f, 2.1f, 1.0f}, {1.5f, 1.5f, 1.3f, 1.0f}},
    {2.0f, 12.0f, 35.0f},
    10.0f,
    {0, 0, 1},
    {0, 1, 1},
    {0, 0},
};

// -1 stands for no state, as in the target while no fade runs.
bool IsState(i32 state) { return state == 0 || state == 1; }

// The state number doubles as the texture index. Any other state gives an all-zero record, whose
// weight of 0 makes it invisible under source-alpha blending.
SSkyRecord StateRecord(i32 state) {
  SSkyRecord record{};
  if (!IsState(state)) return record;
  record.colour = {1.0f, 1.0f, 1.0f, 1.0f};
  record.texture = static_cast<u32>(state);
  return record;
}

// Azimuth 0 points along +z and elevation is measured up from the horizon, so elevation 90 degrees
// gives (0, 1, 0).
S_FLOAT_VECTOR4 OnSphere(f32 azimuth, f32 elevation) {
  return {std::sin(azimuth) * std::cos(elevation), std::sin(elevation), std::cos(azimuth) * std::cos(elevation), 0.0f};
}

SSkyVertex SkyVertex(const S_FLOAT_VECTOR4& p, f32 u, f32 v) {
  return {p.x, p.y, p.z, orgl::FloatToHalf(u), orgl::FloatToHalf(v)};
}

// Takes the pointer by reference and nulls it, so dropping the same member twice releases it once.
template <class T>
void Drop(T*& resource) {
  if (resource) orgl::ReleaseResourceRef(resource);
  resource = nullptr;
}

// Texture `index` of the set through a one-entry stage list; an index the
// set does not hold (or no set) binds nothing.
void BindSkyTexture(orgl::CShader* shader, orgl::CDX11TexContext* set, u32 index) {
  orgl::S_TEXTURE_STAGE_LIST list{};
  list.spMap = -1;
  // kNoTexture is larger than the count of any set, so the haze record ends up in the branch that
  // binds nothing.
  if (set && index < static_cast<u32>(set->GetCount())) {
    list.entryCount = list.stageCount = 1;
    list.entries[0] = {static_cast<u16>(index), 0, 0, 0, 1, 1};
    (void)shader->SetTextureStageList(&list, set, 0);
  } else {
    (void)shader->SetTextureStageList(&list, nullptr, 0);
  }
}

// The sky's blended states: blending on target 0, alpha passing above 0,
// source alpha over the target.
void SetSkyBlendStates(orgl::CDX11SynergisticGraphicsContext* d) {
  d->SetBlendEnable(0, true);
  d->SetAlphaTestFunc(kSkyAlphaFunction, 0);
  d->SetBlendFunction(kMapBlendSourceAlpha);
}

orgl::CShaderStateManager* SkyStateManager(orgl::CShader* shader) {
  return shader ? shader->m_stateManager : nullptr;
}

}  // namespace

CMapSkyDomeTask::CMapSkyDomeTask() : m_discParams(kDefaultDiscs) {}

CMapSkyDomeTask::~CMapSkyDomeTask() { Release(); }

// The null device is fine because Invalidate ignores its argument.
void CMapSkyDomeTask::Release() {
  (void)Invalidate(nullptr);
  SetSkyTextures(nullptr);
}

void CMapSkyDomeTask::SetSkyTextures(orgl::CDX11TexContext* textures) {
  // The new reference is taken before the old one is dropped; otherwise handing in the set already
  // held could destroy it.
  if (textures) orgl::AddResourceRef(textures);
  Drop(m_skyTextures);
  m_skyTextures = textures;
}

// Rows run from the zenith down. Column 36 repeats column 0's position with a different u, 0
// instead of 5, so the texture can wrap five times round without a seam running backwards.
void CMapSkyDomeTask::BuildDome() {
  m_domeVertices.resize(kVertexCount);
  m_domeColorsA.assign(kVertexCount, 0xFFFFFFFFu);
  m_domeColorsB.resize(kVertexCount);
  const f32 horizonFade = 10.0f * kDegree, hazeTop = 2.0f * kDegree;
  for (u32 i = 0; i < kRows; ++i) {
    const f32 e = static_cast<f32>(kRows - 1 - i) * kRowStep - kLowestElevation;
    // This becomes the v coordinate: 1 at and below the horizon, falling to 0 at 10 degrees. Row
    // 43 lies about 0.417 degrees up and gets about 0.958.
    const f32 t = e <= 0.0f ? 1.0f : e < horizonFade ? 1.0f - e / horizonFade : 0.0f;
    // The haze is opaque up to the horizon and gone at 2 degrees: row 43 gets 255 x 0.792, cut to
    // 201, and row 42 at 2.5 degrees gets 0. The clamp also keeps rows below the horizon from
    // exceeding a byte.
    const u32 alpha = static_cast<u32>(255.0f * std::clamp(1.0f - e / hazeTop, 0.0f, 1.0f));
    for (u32 j = 0; j < kColumns; ++j) {
      f32 a = static_cast<f32>(j) * kColumnStep;
      if (a >= kPi) a -= 2.0f * kPi;
      const u32 v = i * kColumns + j;
      m_domeVertices[v] = SkyVertex(OnSphere(a, e), (1.0f - static_cast<f32>(j) / 36.0f) * 5.0f, t);
      m_domeColorsB[v] = 0xFFFFFFu | alpha << 24;
    }
  }
}

// A quad adds four indices, lower then upper, starting 37, 0, 38, 1, and the next repeats 38, 1.
// The count is 72 row pairs x 144 + 71 joins x 2 = 10510.
void CMapSkyDomeTask::BuildDomeIndices() {
  m_domeIndices.clear();
  m_domeIndices.reserve(kIndexCount);
  for (u32 k = 0; k + 1 < kRows; ++k) {
    const u16 first = static_cast<u16>((k + 1) * kColumns);
    // Two repeated indices join the row pairs into one strip.
    if (k > 0) {
      m_domeIndices.push_back(m_domeIndices.back());
      m_domeIndices.push_back(first);
    }
    for (u32 j = 0; j + 1 < kColumns; ++j) {
      m_domeIndices.push_back(static_cast<u16>((k + 1) * kColumns + j));
      m_domeIndices.push_back(static_cast<u16>(k * kColumns + j));
      m_domeIndices.push_back(static_cast<u16>((k + 1) * kColumns + j + 1));
      m_domeIndices.push_back(static_cast<u16>(k * kColumns + j + 1));
    }
  }
  // The index buffer is created and drawn with kIndexCount, not the vector's size, so the two must
  // agree.
  assert(m_domeIndices.size() == kIndexCount);
}

// The quad is centred on azimuth 0, and LayerMatrix later turns it to its place. With size 35 and
// elevation 10 it spans -7.5 to 27.5 degrees up and 17.5 to either side.
void CMapSkyDomeTask::BuildDiscQuad(u32 d, f32 sizeDegrees) {
  const f32 half = 0.5f * sizeDegrees * kDegree, elevation = m_discParams.elevation * kDegree;
  for (u32 row = 0; row < 2; ++row)
    for (u32 column = 0; column < 2; ++column) {
      const f32 e = elevation + (row ? half : -half);
      const f32 a = column ? half : -half;
      m_discVertices[d][row * 2 + column] = SkyVertex(OnSphere(a, e), 1.0f - static_cast<f32>(column),
                                                      1.0f - static_cast<f32>(row));
    }
}

void CMapSkyDomeTask::SetDiscParams(const SSkyDiscParams* discs) { m_discParams = discs ? *discs : kDefaultDiscs; }

// Stops at the first file or texture that fails; the discs from there on keep a null texture and
// PlanDraw leaves them out.
void CMapSkyDomeTask::LoadDiscTextures(orgl::CDX11GraphicsDevice* device) {
  for (u32 d = 0; d < 3; ++d) {
    CDataFile file;
    if (!file.LoadToFileHeap(kDiscTextureFiles[d])) break;
    orgl::CByteArrayInputStream stream;
    if (stream.Open(file.GetData(), 0, file.GetSize())) m_discTextures[d] = device->CreateTextureFromStream(&stream);
    // Freed only after the texture is made, because the stream reads from the file's own bytes.
    file.Free();
    if (!m_discTextures[d]) break;
  }
}

// Tries every buffer and reports at the end, so a failure can leave some made; Restore then drops
// them through Invalidate.
bool CMapSkyDomeTask::CreateDeviceBuffers(orgl::CDX11GraphicsDevice* device) {
  // Colour sits in its own stream so that sky and haze can share one set of positions and swap
  // only the colours.
  const orgl::S_VERTEX_ELEMENT elements[3] = {
      {0, 0, 2, 0, 0, 0},   // position: three floats
      {0, 12, 10, 0, 5, 0}, // texture coordinate: two halves
      {1, 0, 13, 0, 10, 0}, // colour
  };
  m_declaration = device->CreateVertexDeclaration(elements, 3);
  m_domeStream = device->CreateVertexStream(m_domeVertices.data(), kVertexCount * sizeof(SSkyVertex), 0);
  m_domeColorStreamA = device->CreateVertexStream(m_domeColorsA.data(), kVertexCount * 4, 0);
  m_domeColorStreamB = device->CreateVertexStream(m_domeColorsB.data(), kVertexCount * 4, 0);
  m_domeIndexStream = device->CreateIndexStream(m_domeIndices.data(), kIndexCount * 2, orgl::kIndex16, 0);
  LoadDiscTextures(device);
  bool made = m_declaration && m_domeStream && m_domeColorStreamA && m_domeColorStreamB && m_domeIndexStream;
  for (u32 d = 0; d < 3; ++d) {
    // Disc sizes change every draw: their vertices are rewritten.
    m_discStreams[d] = device->CreateDynamicVertexStream(m_discVertices[d], sizeof m_discVertices[d], 1);
    m_discColorStreams[d] = device->CreateVertexStream(m_discColors[d], sizeof m_discColors[d], 0);
    m_discIndexStreams[d] = device->CreateIndexStream(m_discIndices[d], sizeof m_discIndices[d], orgl::kIndex16, 0);
    made = made && m_discStreams[d] && m_discColorStreams[d] && m_discIndexStreams[d];
  }
  return made;
}

// Drops what is held first, so calling it twice leaks nothing. With a null device it builds only
// the CPU arrays and returns 0.
i32 CMapSkyDomeTask::Restore(orgl::CDX11GraphicsDevice* device) {
  (void)Invalidate(device);
  BuildDome();
  BuildDomeIndices();
  for (u32 d = 0; d < 3; ++d) {
    BuildDiscQuad(d, m_discParams.sizes[d]);
    std::fill_n(m_discColors[d], 4, 0xFFFFFFFFu);
    const u16 order[4] = {1, 0, 3, 2};
    std::copy_n(order, 4, m_discIndices[d]);
  }
  m_discWeight = 1.0f;
  if (device && !CreateDeviceBuffers(device)) {
    (void)Invalidate(device);
    return kMapRenderFailure;
  }
  return 0;
}

// The CPU arrays and the sky texture set stay; only Release lets go of the set.
i32 CMapSkyDomeTask::Invalidate(orgl::CDX11GraphicsDevice*) {
  for (u32 d = 0; d < 3; ++d) {
    Drop(m_discStreams[d]);
    Drop(m_discColorStreams[d]);
    Drop(m_discIndexStreams[d]);
    Drop(m_discTextures[d]);
  }
  Drop(m_domeIndexStream);
  Drop(m_domeStream);
  Drop(m_domeColorStreamA);
  Drop(m_domeColorStreamB);
  Drop(m_declaration);
  return 0;
}

i32 CMapSkyDomeTask::Init(orgl::CDX11GraphicsDevice* device, const SSkyDiscParams* discs,
                          orgl::CDX11TexContext* skyTextures) {
  SetDiscParams(discs);
  SetSkyTextures(skyTextures);
  m_radiusXZ = 3200.0f;
  m_radiusY = 3500.0f;
  m_state = 0;
  m_targetState = -1;
  m_fade = 0.0f;
  // Starting the fade at 1 makes the first Update settle on state 0 at once, with no visible
  // cross-fade.
  SetSkyState(0, 1.0f, 0.01f);
  m_fade = 1.0f;
  return Restore(device);
}

void CMapSkyDomeTask::SetSkyState(i32 newState, f32 fadeStart, f32 speed) {
  if (!IsState(newState)) return;
  // Example: 0.3 into a fade from 0 to 1, a call for state 0 swaps the ends and sets the fade to
  // 0.7, the weight state 0 already had, so nothing jumps. This needs fadeStart 0; any other value
  // restarts from that value.
  if (IsState(m_targetState) && newState == m_state && fadeStart == 0.0f) {
    // Turning back: the fade goes on from where it stood.
    m_state = m_targetState;
    m_fade = 1.0f - m_fade;
  } else {
    m_fade = fadeStart;
  }
  m_targetState = newState;
  m_fadeSpeed = speed;
  m_current = StateRecord(m_state);
  m_target = StateRecord(m_targetState);
}

void CMapSkyDomeTask::Update() {
  if (IsState(m_targetState)) {
    // The weights are written before the step, so m_fade runs one step ahead of them. Once it
    // reaches 1, the next call makes the target the current state and ends the fade.
    if (m_fade < 1.0f) {
      m_current.colour.w = 1.0f - m_fade;
      m_target.colour.w = m_fade;
      m_fade += m_fadeSpeed;
    } else {
      m_current = m_target;
      m_state = m_targetState;
      m_targetState = -1;
      m_fade = 0.0f;
    }
  }
  // Taken after a possible state change above, so it sees the new state and a fade of 0. Leaving
  // state 0 at fade 0.25 gives 0.75; the clamp covers a last step past 1.
  f32 weight = 0.0f;
  if (IsState(m_state) && kStateDiscWeight[m_state] == 1.0f)
    weight = 1.0f - m_fade;
  else if (IsState(m_targetState) && kStateDiscWeight[m_targetState] == 1.0f)
    weight = m_fade;
  m_discWeight = std::clamp(weight, 0.0f, 1.0f);
}

// The dome follows the eye at half its offset from the grid's centre: on a grid 3840 wide from 0,
// an eye at x = 3840 puts the dome at 1920 + 960 = 2880. Width and depth must not be zero, since
// both halves divide.
orgl::S_FLOAT_MATRIX44 CMapSkyDomeTask::LayerMatrix(const SSkyDomeView& view, f32 radiusXZ, f32 radiusY) const {
  const f32 halfW = 0.5f * view.gridWidth, halfD = 0.5f * view.gridDepth;
  const f32 cx = view.gridX + halfW, cz = view.gridZ + halfD;
  const f32 ex = std::clamp(view.camera->eye.x, view.gridX, view.gridX + view.gridWidth);
  const f32 ez = std::clamp(view.camera->eye.z, view.gridZ, view.gridZ + view.gridDepth);
  const f32 x = cx + (ex - cx) / halfW * (0.5f * halfW);
  const f32 z = cz + (ez - cz) / halfD * (0.5f * halfD);
  // Turned so the sky texture faces away from the light.
  const f32 turn = std::atan2(-view.lightDirection.x, -view.lightDirection.z);
  // The turn carries the dome's +z axis, where the disc quads are centred, onto the horizontal
  // direction opposite to the light's.
  const f32 c = std::cos(turn), s = std::sin(turn);
  return {{{radiusXZ * c, 0.0f, -radiusXZ * s, 0.0f},
           {0.0f, radiusY, 0.0f, 0.0f},
           {radiusXZ * s, 0.0f, radiusXZ * c, 0.0f},
           {x, m_height, z, 1.0f}}};
}

SSkyDrawPlan CMapSkyDomeTask::PlanDraw(const SSkyDomeView& view, bool reflection) {
  SSkyDrawPlan plan;
  if (!view.camera) return plan;
  const f32 distance = MapCameraDistance(*view.camera);
  if (distance > kDrawDistance) return plan;

  // At most three layers are added, current, target and haze, which is the size of the plan's
  // arrays.
  auto addLayer = [&](const SSkyRecord& record, bool haze) {
    const f32 scale = haze ? kHazeScale : 1.0f;
    const f32 rx = m_radiusXZ * scale, ry = m_radiusY * scale;
    const u32 n = plan.layerCount++;
    plan.layers[n] = record;
    plan.haze[n] = haze;
    plan.layerMatrices[n] = LayerMatrix(view, rx, ry);
    // Each layer leaves its disc matrices; the discs take the last one's.
    for (u32 d = 0; d < 3; ++d) m_discMatrices[d] = LayerMatrix(view, rx * kDiscScales[d], ry * kDiscScales[d]);
  };
  addLayer(m_current, false);
  if (m_fade > 0.0f) addLayer(m_target, false);

  SSkyRecord haze{};
  haze.texture = kNoTexture;
  // The haze colour follows the fade: halfway from state 0 to 1 its red is 1.0 - 0.24 x 0.5 =
  // 0.88, while w stays 0.75.
  if (IsState(m_targetState) && IsState(m_state)) {
    const S_FLOAT_VECTOR4& a = kHazeColours[m_state];
    const S_FLOAT_VECTOR4& b = kHazeColours[m_targetState];
    const f32 t = m_fade;
    haze.colour = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
  } else if (IsState(m_state)) {
    haze.colour = kHazeColours[m_state];
  }
  // Added last so that it blends over the sky and the discs take its matrices: with a radius of
  // 3200, disc 0 lies at 3200 x 0.99 x 0.98, about 3105.
  addLayer(haze, true);

  const u32* enabled = reflection ? m_discParams.reflectionEnabled : m_discParams.normalEnabled;
  // The camera's tilt from the height difference between eye and target. The min keeps rounding
  // from pushing asin's argument above 1, and a zero distance counts as level.
  const f32 pitch = distance > 0.0f ? std::asin(std::min(1.0f, std::fabs(view.camera->eye.y - view.camera->target.y) /
                                                                    distance))
                                    : 0.0f;
  for (u32 d = 0; d < 3; ++d) {
    if (!enabled[d] || !m_discTextures[d]) continue;
    f32 size = m_discParams.sizes[d];
    // Disc 1 shrinks as the camera tilts down. At size 12 and elevation 10, a level camera gives
    // about 35.9 degrees and a tilt of 55 degrees about 20.6.
    if (d == 1) {
      const f32 c55 = std::cos(55.0f * kDegree);
      size = std::cos(pitch) * size * std::cos(m_discParams.elevation * kDegree) / (c55 * c55);
    }
    size = std::clamp(size, 0.0f, kMaxDiscSize);
    BuildDiscQuad(d, size);
    const u32 n = plan.discCount++;
    plan.discs[n] = d;
    plan.discSizes[n] = size;
    plan.discColours[n] = m_discParams.colours[d];
    // The state's disc weight scales only the alpha, so a fully faded disc is still planned.
    plan.discColours[n].w *= m_discWeight;
  }
  return plan;
}

void CMapSkyDomeTask::Draw(const SMapDrawContext& ctx, const SSkyDomeView& view, bool reflection) {
  if (!ctx.device) return;
  const SSkyDrawPlan plan = PlanDraw(view, reflection);
  for (u32 n = 0; n < plan.layerCount; ++n) DrawDomeLayer(ctx, plan, n);
  DrawDiscs(ctx, plan);
}

void CMapSkyDomeTask::DrawDomeLayer(const SMapDrawContext& ctx, const SSkyDrawPlan& plan, u32 n) {
  assert(n < plan.layerCount);
  // After an Invalidate the streams are null and nothing is drawn.
  if (!ctx.device || !m_domeStream || !m_domeIndexStream) return;
  orgl::CShader* shader = MakeMapShaderCurrent(ctx, kMapShaderConstantColor);
  if (!shader) return;
  const bool haze = plan.haze[n];
  const SSkyRecord& record = plan.layers[n];
  orgl::CDX11SynergisticGraphicsContext* d = ctx.device;
  d->ResetRenderStates();
  d->SetDepthTest(true);
  d->SetDepthFunc(kSkyDepthFunction);
  d->SetAlphaTest(false);
  SetSkyBlendStates(d);
  SetMapWorldTransform(shader, plan.layerMatrices[n]);
  // Only the haze shell takes the fog; the sky layers stay clear of it.
  orgl::CShaderStateManager* manager = SkyStateManager(shader);
  if (manager) (void)manager->SetFogEnable(haze);
  const orgl::S_FLOAT_VECTOR4 words[4] = {record.colour, record.colour, {}, {}};
  (void)shader->SetVertexSourceConfig(kMapConstantColourWord, words);
  BindSkyTexture(shader, m_skyTextures, record.texture);
  d->SetVertexDeclaration(m_declaration);
  d->SetVertexStream(0, m_domeStream, sizeof(SSkyVertex), 0);
  d->SetVertexStream(1, haze ? m_domeColorStreamB : m_domeColorStreamA, 4, 0);
  d->SetIndexStream(m_domeIndexStream);
  // The pass is reset only if it began, but EndPass runs either way.
  if (shader->ResolvePassCount() > 0) {
    if (shader->BeginPass(0)) {
      shader->CommitChanges();
      d->DrawIndexed(kSkyStrip, 0, kIndexCount);
      shader->ResetPass();
    }
    shader->EndPass();
  }
  // Whatever draws next finds the fog on.
  if (manager) (void)manager->SetFogEnable(true);
}

// Sets the blend states but no depth states of its own, so it belongs after the dome layers.
void CMapSkyDomeTask::DrawDiscs(const SMapDrawContext& ctx, const SSkyDrawPlan& plan) {
  if (!ctx.device) return;
  orgl::CDX11SynergisticGraphicsContext* d = ctx.device;
  for (u32 n = 0; n < plan.discCount; ++n) {
    const u32 disc = plan.discs[n];
    // The plan may be older than the buffers, so both are checked again before use.
    if (!m_discTextures[disc] || !m_discStreams[disc]) continue;
    // The plan rewrote the quad for this draw's size.
    if (!WriteStream(m_discStreams[disc], m_discVertices[disc], sizeof m_discVertices[disc])) continue;
    SetSkyBlendStates(d);
    orgl::CShader* shader = MakeMapShaderCurrent(ctx, kMapShaderConstantColor);
    if (!shader) return;
    const orgl::S_FLOAT_VECTOR4 words[4] = {plan.discColours[n], plan.discColours[n], {}, {}};
    (void)shader->SetVertexSourceConfig(kMapConstantColourWord, words);
    // A disc has its own texture set, so index 0 is the first entry of that set, not of the sky's.
    BindSkyTexture(shader, m_discTextures[disc], 0);
    SetMapWorldTransform(shader, m_discMatrices[disc]);
    d->SetVertexDeclaration(m_declaration);
    d->SetVertexStream(0, m_discStreams[disc], sizeof(SSkyVertex), 0);
    d->SetVertexStream(1, m_discColorStreams[disc], 4, 0);
    d->SetIndexStream(m_discIndexStreams[disc]);
    if (shader->BeginPass(0)) {
      shader->CommitChanges();
      d->DrawIndexed(kSkyStrip, 0, 4);
      shader->ResetPass();
    }
    shader->EndPass();
  }
}
