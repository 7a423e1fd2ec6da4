/*
 * Draws the sky through a set of shaders: point sprites, a cloud grid, the dome quad, a cloud
 * circle, cloud particles and a height pass. The classes list their constants in parameter tables,
 * and a draw fills constants and texture slots, calls CommitChanges and then issues its geometry,
 * since later writes would miss that draw. The dome shader opens and closes its own passes; the
 * other draws run inside a pass the caller has opened, for instance with StartShaderPass and
 * FinishShaderPass. Constants go through m_ownTable, which can be null even after InitParameters
 * succeeds.
 */
#include "engine/environment/sky_shaders.h"

#include <algorithm>
#include <cmath>

#include "engine/environment/ocean_shader.h"
#include "engine/environment/river.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/device.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/texture.h"
#include "engine/shader/scene_environment.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/technique_words.h"

namespace orgl {

namespace {

// One bit for each shader stage, so a constant used by both stages is declared with the two masks
// ORed together.
constexpr u8 kSkyVS = 1u << eSPS_VERTEX, kSkyPS = 1u << eSPS_PIXEL;
constexpr u32 kSkyPointList = 0, kSkyTriangleStrip = 4;
// Least width allowed for the cloud circle's threshold ramps, which are used as divisors.
constexpr f32 kSkyEpsilon = 1.1920929e-5f;
constexpr f32 kSkyLargest = 3.4028235e38f;

// Constants are addressed by their eSSS_ value, so the entries must stay in the order of that
// enum. The last number is the row count of an array (3 for mLC, 16 for vTable) and 0 for a single
// value. The tables below follow the same scheme.
const S_SHADER_PARAM_DESC kSkySpriteParams[eSSS_COUNT] = {
    {"mLC", kSkyVS, eSPT_FLOAT4, 3},      {"vConst", kSkyVS, eSPT_FLOAT4, 0}, {"vPhaze", kSkyVS, eSPT_FLOAT4, 0},
    {"vTable", kSkyVS, eSPT_FLOAT4, 16}, {"skyPos", kSkyVS, eSPT_FLOAT4, 0},
};
const S_SHADER_PARAM_LIST kSkySpriteList = {nullptr, 0, eSSS_COUNT, kSkySpriteParams};

const S_SHADER_PARAM_DESC kGridParams[eGSS_COUNT] = {
    {"vPosOf", kSkyVS, eSPT_FLOAT4, 0},        {"vTexOf", kSkyVS | kSkyPS, eSPT_FLOAT4, 2},
    {"vRange", kSkyVS, eSPT_FLOAT4, 0},        {"cDif", kSkyVS, eSPT_FLOAT4, 0},
    {"fNoiseScale", kSkyPS, eSPT_FLOAT, 0},    {"fAttScale", kSkyPS, eSPT_FLOAT, 0},
    {"vTraceParams", kSkyPS, eSPT_FLOAT4, 0}, {"vTraceDeltaScale", kSkyPS, eSPT_FLOAT4, 0},
};
const S_SHADER_PARAM_LIST kGridList = {nullptr, 0, eGSS_COUNT, kGridParams};

const S_SHADER_PARAM_DESC kSkyParams[eSKY_COUNT] = {
    {"mC2W", kSkyVS, eSPT_MATRIX, 0},    {"gbOff", kSkyVS, eSPT_FLOAT4, 0},    {"fProjFarZ", kSkyVS, eSPT_FLOAT, 0},
    {"skyPos", kSkyPS, eSPT_FLOAT4, 0},  {"bkSc", kSkyPS, eSPT_FLOAT4, 0},     {"bkEms", kSkyPS, eSPT_FLOAT4, 0},
    {"sdSc", kSkyPS, eSPT_FLOAT2, 0},    {"vGlowDir", kSkyPS, eSPT_FLOAT3, 0}, {"cGlow", kSkyPS, eSPT_FLOAT4, 0},
    {"hGlowParam", kSkyPS, eSPT_FLOAT2, 0},
};
const S_SHADER_PARAM_LIST kSkyList = {nullptr, 0, eSKY_COUNT, kSkyParams};

const S_SHADER_PARAM_DESC kCircleParams[eCCS_COUNT] = {
    {"vCloudTexUV", kSkyVS | kSkyPS, eSPT_FLOAT4, 0}, {"cDif", kSkyPS, eSPT_FLOAT4, 0},
    {"vShadingIntensity", kSkyPS, eSPT_FLOAT3, 0},    {"vThresholdFadeParams", kSkyPS, eSPT_FLOAT4, 0},
    {"vThresholdFadeParams2", kSkyPS, eSPT_FLOAT2, 0}, {"vBottomShadingParams", kSkyPS, eSPT_FLOAT3, 0},
    {"cBottomColor", kSkyPS, eSPT_FLOAT4, 0},         {"vTraceParams", kSkyPS, eSPT_FLOAT4, 0},
    {"vTraceDeltaScale", kSkyPS, eSPT_FLOAT2, 0},     {"fScatAttScale", kSkyPS, eSPT_FLOAT, 0},
};
const S_SHADER_PARAM_LIST kCircleList = {nullptr, 0, eCCS_COUNT, kCircleParams};

const S_SHADER_PARAM_DESC kCloudHeightParams[eCHS_COUNT] = {
    {"vDetailOffset01", kSkyPS, eSPT_FLOAT4, 0}, {"vDetailOffset23", kSkyPS, eSPT_FLOAT4, 0},
    {"vOctaveWeight", kSkyPS, eSPT_FLOAT4, 0},   {"vOctaveScale", kSkyPS, eSPT_FLOAT4, 0},
    {"vHeightParam0", kSkyPS, eSPT_FLOAT4, 0},   {"vHeightParam1", kSkyPS, eSPT_FLOAT4, 0},
};
const S_SHADER_PARAM_LIST kCloudHeightList = {nullptr, 0, eCHS_COUNT, kCloudHeightParams};

const S_SHADER_PARAM_DESC kParticleParams[1] = {{"litCol", kSkyVS, eSPT_FLOAT4, 0}};
const S_SHADER_PARAM_LIST kParticleList = {nullptr, 0, 1, kParticleParams};

constexpr S_VERTEX_ELEMENT kSkyQuadElements[1] = {{0, 0, 1, 0, 0, 0}};  // float2 POSITION

// Texture slot i, when the shader has it.
void SetSkyTextureSlot(CShader* shader, u32 slot, const CDX11Texture* texture) {
  // A slot past the end is dropped silently, so a technique with many samplers loses the texture
  // instead of writing outside the array.
  if (slot < CShader::kTextureSlots) shader->m_textureSlots[slot] = texture ? &texture->m_binding : nullptr;
}

void UnsetSkyTextureSlots(CShader* shader) {
  // Draws call this before filling their own slots, so that no binding from an earlier draw stays
  // behind in a slot they do not use.
  std::fill(std::begin(shader->m_textureSlots), std::end(shader->m_textureSlots), CShader::UnsetTexture());
}

// The technique's first texture-parameter index.
u32 SkyTextureBase(const CShader* shader) { return shader->m_samplerCounts[CShader::eSC_TOTAL]; }

void SetSkyVector(CShader* shader, u32 slot, f32 x, f32 y, f32 z, f32 w) {
  const f32 v[4] = {x, y, z, w};
  shader->m_ownTable->SetShaderConstantVector(slot, v);
}

// Zero, negative and NaN inputs all fail the comparison and give the largest float, so the result
// is finite for them.
f32 ReciprocalOrLargest(f32 v) { return v > 0.0f ? 1.0f / v : kSkyLargest; }

}  // namespace

// ---- shared pass protocol -----------------------------------------------------------------------------

bool StartShaderPass(CShader* shader) {
  // Opens pass 0 only. The pass count is resolved between Begin and BeginPass, the same order
  // CSkyShader::Draw uses, and its value is not needed here. After a true result the caller draws
  // and then calls FinishShaderPass.
  if (!shader->Begin()) return false;
  (void)shader->ResolvePassCount();
  return shader->BeginPass(0);
}

void FinishShaderPass(CShader* shader) {
  // ResetPass runs only while pass 0 is the current one; EndPass and End follow in either case, in
  // that order.
  if (shader->m_currentPass == 0) shader->ResetPass();
  shader->EndPass();
  shader->End();
}

void SetTechniqueKeyWord0(CShader* shader, u32 value) { SetRequestedTechniqueWord(shader, 0, value); }
// Writes the same word as SetTechniqueKeyWord0, so the later of the two calls wins. The flag is
// widened and replaces the whole 32-bit word, not just one byte of it.
void SetTechniqueFlag0(CShader* shader, u8 flag) { SetRequestedTechniqueWord(shader, 0, flag); }
void SetTechniqueFlag2(CShader* shader, u8 flag) { SetRequestedTechniqueWord(shader, 2, flag); }
void SetTechniqueWord3(CShader* shader, u32 value) { SetRequestedTechniqueWord(shader, 3, value); }

// ---- sky sprites --------------------------------------------------------------------------------------

void BuildSkySpriteBrightnessTable(S_FLOAT_VECTOR4 rows[16]) {
  // Sums eight sine octaves around a base of 0.8. The angle covers half a turn over 48 samples but
  // is doubled before it enters the sum, so a sample 48 would come out like sample 0 and the table
  // wraps without a jump.
  f32 v[48];
  for (u32 i = 0; i < 48; ++i) {
    f32 x = static_cast<f32>(i) * 3.1415927f / 48.0f;
    // The starting amplitude itself varies slowly, from about 0.12 at the ends to 0.18 in the
    // middle. It is cut by 0.85 before its first use, so at i = 0 the first octave has 0.102.
    f32 a = (FastSin(x) + 2.0f) * 0.06f;
    v[i] = 0.8f;
    for (u32 octave = 0; octave < 8; ++octave) {
      x *= 2.0f;
      a *= 0.85f;
      v[i] += FastSin(x) * a;
    }
  }
  // Each row advances by three samples and its fourth value repeats the first of the next row. Row
  // 0 holds samples 0 to 3 and row 1 holds 3 to 6; row 15 holds 45, 46 and 47 and then wraps to
  // sample 0.
  for (u32 j = 0; j < 16; ++j) rows[j] = {v[3 * j], v[3 * j + 1], v[3 * j + 2], v[(3 * j + 3) % 48]};
}

const S_SHADER_PARAM_LIST* CSkySpriteShader::OwnParameters() { return &kSkySpriteList; }

bool CSkySpriteShader::InitParameters() {
  if (!CShader::InitParameters()) return false;
  BuildSkySpriteBrightnessTable(m_table);
  if (!m_ownTable) return true;
  // The table is given the members' own memory as storage, so the arrays must stay in place while
  // it is in use, and code that writes them directly has to report the change with
  // WidenDirtyRange.
  m_ownTable->AttachStorage(eSSS_LC, m_layerToClip, sizeof m_layerToClip);
  m_ownTable->AttachStorage(eSSS_TABLE, m_table, sizeof m_table);
  return true;
}

void CSkySpriteShader::DrawSkyLayer(const S_SKY_SPRITE_LAYER* layer) {
  // Layers that would add nothing are skipped before any state is touched, so m_camera and
  // m_previousCamera also keep their values.
  if (!layer || layer->intensity == 0.0f || layer->count == 0 || !m_ownTable || !m_context) return;
  const S_CAMERA* camera = ShaderCamera(this);
  if (!camera) return;
  // Saved before the overwrite, so this is the matrix of the last layer drawn by this object,
  // which may belong to the same frame.
  m_previousCamera = m_camera;
  m_camera = camera->viewProjection;
  S_FLOAT_MATRIX44 world;
  // The matrices here keep translation in their last row. Transposing moves it into the fourth
  // column, so three rows of four carry the whole affine transform.
  Mat44Transpose(&world, &layer->world);
  const S_FLOAT_VECTOR4 worldRows[3] = {{world.m[0][0], world.m[0][1], world.m[0][2], world.m[0][3]},
                                        {world.m[1][0], world.m[1][1], world.m[1][2], world.m[1][3]},
                                        {world.m[2][0], world.m[2][1], world.m[2][2], world.m[2][3]}};
  (void)SetFirstShaderTransform(this, worldRows);
  S_FLOAT_MATRIX44 layerToClip;
  Mat44Multiply(&layerToClip, &layer->world, &m_camera);
  Mat44Transpose(&layerToClip, &layerToClip);
  for (u32 r = 0; r < 3; ++r) {
    // Uploads transposed rows 0, 1 and 3, which yield clip x, y and w. Row 2, the depth row, is
    // left out, so m_layerToClip[2] is the w row and not z.
    const f32* row = layerToClip.m[r == 2 ? 3 : r];
    m_layerToClip[r] = {row[0], row[1], row[2], row[3]};
  }
  // The rows were written straight into the attached storage, so without this call the table would
  // not learn that they changed.
  m_ownTable->WidenDirtyRange(eSSS_LC, 0, 3);
  SetSkyVector(this, eSSS_CONST, 0.0f, 1.0f, layer->intensity, 0.0005f);
  SetSkyVector(this, eSSS_PHASE, layer->phase2, 16.0f, 3.0f, layer->phase1);
  UnsetSkyTextureSlots(this);
  // The layer's texture goes to the technique's first texture parameter, whose index follows the
  // samplers and so depends on the technique.
  SetSkyTextureSlot(this, SkyTextureBase(this), layer->texture);
  const f32 y = camera->eye.y;
  const f32 p = y + m_sphereCentreDepth;
  const f32 above = m_skyHeight - y;
  // The eye is p above the centre of a sphere of radius p + above. The third value is (p + above)²
  // - p² in expanded form, the constant term when a view ray is intersected with that sphere.
  SetSkyVector(this, eSSS_SKY_POS, -p, p * p, 2.0f * p * above + above * above, 0.0f);
  CommitChanges();
  m_context->SetVertexDeclaration(layer->declaration);
  m_context->SetVertexStream(0, layer->stream, sizeof(S_SKY_SPRITE_VERTEX), 0);
  m_context->Draw(kSkyPointList, 0, layer->count);
}

bool BeginPointSprites(CSkySpriteShader* shader) {
  if (!StartShaderPass(shader)) return false;
  // m_pointSprites mirrors the context's sprite state, so the switch is sent only on a change. A
  // pass that fails to open leaves both untouched.
  if (!shader->m_pointSprites) {
    shader->m_context->SetPointSprite(1);
    shader->m_pointSprites = true;
  }
  return true;
}

void EndPointSprites(CSkySpriteShader* shader) {
  // The pass mode word is the source word of the shader's current blend
  // state; under any mode but 0 the sprite state and the pass stay as the
  // caller left them.
  if (shader->m_vertexSources[1] == 0) {
    if (shader->m_pointSprites) {
      shader->m_context->SetPointSprite(0);
      shader->m_pointSprites = false;
    }
    shader->ResetPass();
  }
  shader->EndPass();
  shader->End();
}

// ---- grid surface -------------------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CGridSurfaceShader::OwnParameters() { return &kGridList; }

bool CGridSurfaceShader::InitParameters() {
  if (!CShader::InitParameters()) return false;
  // Row 0 holds texture scales and row 1 offsets, so the start values leave coordinates unchanged
  // for both layers.
  m_texOf[0] = {1, 1, 1, 1};
  m_texOf[1] = {0, 0, 0, 0};
  if (m_ownTable) {
    SetSkyVector(this, eGSS_DIF, 1, 1, 1, 1);
    m_ownTable->AttachStorage(eGSS_TEX_OF, m_texOf, sizeof m_texOf);
  }
  SetStateWord(0, 1);
  return true;
}

void CGridSurfaceShader::SetStateWord(u32 word, u32 value) {
  // Words are written only when the technique record is exactly 16 bytes, the length that
  // IsTechniqueCompatible compares. For other files the call does nothing.
  if (m_file && m_file->GetStateBlockSize(eSB_TECHNIQUE) == 16) SetRequestedTechniqueWord(this, word, value);
}

bool CGridSurfaceShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  return TechniquePrefixEqual(this, candidate, request, 16);
}

void CGridSurfaceShader::SetGridParameters(const CCloudPlane* plane) {
  // plane is used unchecked from here on; DrawGrid rejects null before calling.
  if (!m_ownTable) return;
  const f32 w = static_cast<f32>(plane->GetColumns()), h = static_cast<f32>(plane->GetRows());
  const f32 width = w * plane->m_cellX, depth = h * plane->m_cellZ;
  SetSkyVector(this, eGSS_POS_OF, width, depth, plane->m_originX, plane->m_originZ);
  const f32 distance = plane->GetDomeSize();
  SetSkyVector(this, eGSS_RANGE, 1.0f / (distance * distance), plane->m_fade, plane->GetDomeCurvature(),
               plane->GetDomeTop());
  UnsetSkyTextureSlots(this);
  // Keeps each layer's scale pair for the trace constant below. With a single layer the second
  // pair stays zero, and so do the last two components of that constant.
  f32 entryOffsets[2][2] = {};
  // Layer 0 fills xy and layer 1 fills zw of both rows, so the plane may have at most two layers;
  // a third would run past the row and past entryOffsets.
  for (u32 i = 0; i < plane->GetLayerCount(); ++i) {
    const S_CLOUD_LAYER& layer = plane->m_layers[i];
    f32* row0 = &m_texOf[0].x;
    f32* row1 = &m_texOf[1].x;
    row0[2 * i] = layer.scaleU;
    row0[2 * i + 1] = layer.scaleV;
    row1[2 * i] = layer.offsetU;
    row1[2 * i + 1] = layer.offsetV;
    entryOffsets[i][0] = layer.scaleU;
    entryOffsets[i][1] = layer.scaleV;
    // layer.index is used as the slot itself, without the technique's base index. All layers
    // sample the plane's one texture.
    SetSkyTextureSlot(this, layer.index, plane->GetTexture());
  }
  m_ownTable->WidenDirtyRange(eGSS_TEX_OF, 0, 2);
  const S_FLOAT_VECTOR4& c = plane->m_colour;
  SetSkyVector(this, eGSS_DIF, c.x, c.y, c.z, c.w);
  m_ownTable->SetShaderConstantFloat(eGSS_NOISE_SCALE, plane->m_noiseScale);
  m_ownTable->SetShaderConstantFloat(eGSS_ATT_SCALE, plane->m_attenuationScale);
  const f32* t = plane->m_trace;
  // t[2] is sent as a reciprocal and must not be zero.
  SetSkyVector(this, eGSS_TRACE_PARAMS, t[0], t[1], 1.0f / t[2], t[3]);
  // Converts world distance to texture distance: a scale of 4 on a plane 2000 units wide gives
  // 0.002 texture units per world unit. The plane therefore needs a non-zero width and depth.
  SetSkyVector(this, eGSS_TRACE_DELTA_SCALE, entryOffsets[0][0] / width, entryOffsets[0][1] / depth,
               entryOffsets[1][0] / width, entryOffsets[1][1] / depth);
  CommitChanges();
}

void CGridSurfaceShader::DrawGrid(const CCloudPlane* plane) {
  // A fully faded plane, or one without a texture, costs nothing: the return comes before any
  // constant is written.
  if (!plane || plane->m_fade == 0.0f || !plane->GetTexture() || !m_context) return;
  SetGridParameters(plane);
  m_context->SetVertexDeclaration(plane->GetDeclaration());
  m_context->SetVertexStream(0, plane->GetVertexStream(), sizeof(S_FLOAT_VECTOR2), 0);
  m_context->SetIndexStream(plane->GetIndexStream());
  m_context->DrawIndexed(kSkyTriangleStrip, 0, plane->GetIndexCount());
}

// ---- sky ----------------------------------------------------------------------------------------------

S_FLOAT_VECTOR4 SkyShellPosition(f32 eyeHeight, f32 planetRadius, f32 shellHeight) {
  const f32 r = eyeHeight + planetRadius, above = shellHeight - eyeHeight;
  // The third value equals (r + above)² - r², written so that two huge squares are not subtracted.
  // With a radius of 6378000, a shell height of 10000 and the eye at 0, r² is about 4.07e13, where
  // neighbouring floats lie about 4.2 million apart, while the expanded form gives about 1.277e11
  // directly.
  return {-r, r * r, above * 2.0f * r + above * above, 0.0f};
}

f32 SkyProjFarZ(u32 cameraFlags, u32 depthBufferMode) {
  // Without the reversed-depth flag the result is 1, or 0 in mode 4; with it the result is -1, or
  // 0 in mode 2. Mode 2 without the flag therefore still gives 1.
  if (!(cameraFlags & kCameraReversedDepth)) return depthBufferMode == 4 ? 0.0f : 1.0f;
  return depthBufferMode == 2 ? 0.0f : -1.0f;
}

const S_SHADER_PARAM_LIST* CSkyShader::OwnParameters() { return &kSkyList; }

CSkyShader::~CSkyShader() {
  // Gives back the references this shader owns: the declaration and quad from InitParameters and
  // the textures taken by SetTexture.
  DropEnvironmentRef(m_declaration);
  DropEnvironmentRef(m_quad);
  DropEnvironmentRef(m_textures[0]);
  DropEnvironmentRef(m_textures[1]);
}

bool CSkyShader::InitParameters() {
  if (!CShader::InitParameters()) return false;
  CDX11GraphicsDevice* device = GetGraphicsDevice();
  if (!device) return false;
  m_declaration = device->CreateVertexDeclaration(kSkyQuadElements, 1);
  if (!m_declaration) return false;
  // Corners in strip order (top left, bottom left, top right, bottom right), covering clip space
  // from -1 to 1 in two triangles.
  static constexpr f32 kQuad[8] = {-1, 1, -1, -1, 1, 1, 1, -1};
  m_quad = device->CreateVertexStream(kQuad, sizeof kQuad, 0);
  // Without a quad, setup fails. With a quad but no constant table it succeeds early, and the
  // defaults below are skipped.
  if (!m_quad || !m_ownTable) return m_quad != nullptr;
  m_ownTable->AttachStorage(eSKY_C2W, &m_clipToWorld, sizeof m_clipToWorld);
  SetSkyVector(this, eSKY_GB_OFF, 0, 0, 0, 0);
  static constexpr f32 kShadow[2] = {-0.2f, 1.0f};
  m_ownTable->SetShaderConstantVector2(eSKY_SD_SC, kShadow);
  SetSkyVector(this, eSKY_BK_SC, 1, 1, 1, 1);
  SetSkyVector(this, eSKY_BK_EMS, 0, 0, 0, 0);
  static constexpr f32 kUp[3] = {0, 1, 0};
  m_ownTable->SetShaderConstantFloat3(eSKY_GLOW_DIR, kUp);
  SetSkyVector(this, eSKY_GLOW, 1, 0, 0, 1);
  // Makes k * c + glow[1] run from 0 at the cosine of 75 degrees to 1 at the cosine of 105
  // degrees. The cosines are about 0.259 and -0.259, so k is about -1.93 and the offset 0.5.
  // SetSun replaces this band.
  const f32 k = 1.0f / (std::cos(1.8325957f) - std::cos(1.3089969f));
  const f32 glow[2] = {k, -k * std::cos(1.3089969f)};
  m_ownTable->SetShaderConstantVector2(eSKY_H_GLOW_PARAM, glow);
  return true;
}

bool CSkyShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  if (!CShader::IsTechniqueCompatible(candidate, request)) return false;
  auto word = [&](const void* record, u32 i) {
    // A word beyond the end of a short record reads as 0, so it compares equal on both sides.
    return GetTechniqueSize() >= 4 * (i + 1) ? LoadLe32(static_cast<const u8*>(record) + 4 * i) : 0u;
  };
  // Words 0 and 1 count only as zero or non-zero, while word 2 must be equal. Records starting 3,
  // 0, 7 and 1, 0, 7 agree here; 3, 0, 7 and 0, 0, 7 do not.
  return (word(candidate, 0) == 0) == (word(request, 0) == 0) && (word(candidate, 1) == 0) == (word(request, 1) == 0) &&
         word(candidate, 2) == word(request, 2);
}

void CSkyShader::SetCamera(const S_CAMERA* camera, u32 depthBufferMode) {
  S_FLOAT_MATRIX44 viewToWorld, inverseProjection;
  Mat44InverseOrthonormal(&viewToWorld, &camera->view);
  // The eye maps to the origin: the sky is drawn about the viewer.
  const S_FLOAT_VECTOR4 toEye = {-camera->eye.x, -camera->eye.y, -camera->eye.z, 0.0f};
  MatrixPostTranslate(&viewToWorld, &viewToWorld, &toEye);
  MatrixInverse(&inverseProjection, nullptr, &camera->projection);
  Mat44Multiply(&m_clipToWorld, &inverseProjection, &viewToWorld);
  if (!m_ownTable) return;
  // m_clipToWorld is attached storage and was written directly, so its one matrix has to be marked
  // as changed.
  m_ownTable->WidenDirtyRange(eSKY_C2W, 0, 1);
  m_ownTable->SetShaderConstantFloat(eSKY_PROJ_FAR_Z, SkyProjFarZ(camera->flags, depthBufferMode));
}

void CSkyShader::SetSun(const S_FLOAT_VECTOR4& direction, const S_FLOAT_VECTOR4& colour, f32 a, f32 b) {
  if (!m_ownTable) return;
  S_FLOAT_VECTOR4 d = direction;
  Vec3NormalizeSafe(&d);
  m_ownTable->SetShaderConstantFloat3(eSKY_GLOW_DIR, &d.x);
  m_ownTable->SetShaderConstantVector(eSKY_GLOW, &colour.x);
  // cos(π/2 - a) is sin(a), so a and b are elevations in radians. The pair maps sin(a) to 0 and
  // sin(b) to 1, and the two sines must differ or the division has no finite result. With a at 15
  // degrees and b at -15 the result is the default band from InitParameters.
  const f32 outer = std::cos(1.5707964f - a);
  const f32 k = 1.0f / (std::cos(1.5707964f - b) - outer);
  const f32 glow[2] = {k, -k * outer};
  m_ownTable->SetShaderConstantVector2(eSKY_H_GLOW_PARAM, glow);
}

void CSkyShader::SetTexture(u32 i, CDX11Texture* texture) {
  // Indices from 2 up are ignored. The shader holds a reference to the new texture, and null
  // empties the entry.
  if (i < 2) HoldResource(&m_textures[i], texture);
}

void CSkyShader::Draw() {
  if (!m_context || !Begin()) return;
  UnsetSkyTextureSlots(this);
  const u32 passes = ResolvePassCount();
  const S_CAMERA* camera = ShaderCamera(this);
  // Without a camera or a constant table the dome is still drawn, with whatever constants were set
  // before.
  if (camera && m_ownTable) {
    SetCamera(camera, GetDepthBufferMode());
    const S_FLOAT_VECTOR4 pos = SkyShellPosition(camera->eye.y, m_planetRadius, m_shellHeight);
    m_ownTable->SetShaderConstantVector(eSKY_POS, &pos.x);
  }
  m_context->SetVertexDeclaration(m_declaration);
  m_context->SetVertexStream(0, m_quad, 8, 0);
  // These two textures are bound directly to pixel samplers 0 and 1 instead of through
  // m_textureSlots. A missing one is bound as null, so nothing from an earlier draw remains there.
  for (u32 i = 0; i < 2; ++i)
    m_context->SetTextureSampler(kStagePixel, i, m_textures[i] ? &m_textures[i]->m_binding : nullptr);
  for (u32 pass = 0; pass < passes; ++pass) {
    // A pass that fails to open is skipped and the later ones still run. ResetPass follows each
    // pass drawn, while EndPass and End run once after the loop.
    if (!BeginPass(pass)) continue;
    CommitChanges();
    m_context->Draw(kSkyTriangleStrip, 0, 4);
    ResetPass();
  }
  EndPass();
  End();
}

// ---- cloud circle -------------------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CCloudCircleShader::OwnParameters() { return &kCircleList; }

bool CCloudCircleShader::InitParameters() {
  if (!CShader::InitParameters()) return false;
  if (m_ownTable) SetSkyVector(this, eCCS_DIF, 1, 1, 1, 1);
  return true;
}

bool CCloudCircleShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  return TechniquePrefixEqual(this, candidate, request, 16);
}

void CCloudCircleShader::SetCircleParameters(const CCloudCircle* c) {
  const f32 r = c->GetRadius(), h = c->GetHeight();
  // Scales the circle's mesh by the radius in x and z and by the height in y, then moves it to the
  // centre, which sits in the fourth column.
  const S_FLOAT_VECTOR4 world[3] = {{r, 0, 0, c->m_centre.x}, {0, h, 0, c->m_centre.y}, {0, 0, r, c->m_centre.z}};
  (void)SetFirstShaderTransform(this, world);
  // A non-zero word 0 takes the texture in one slot; word 0 at zero takes the same texture in two
  // consecutive slots.
  const u32 entries = RequestedTechniqueWord(this, 0) > 0 ? 1 : 2;
  for (u32 k = 0; k < entries; ++k) SetSkyTextureSlot(this, c->m_bindingSlot + k, c->GetTexture());
  if (!m_ownTable) return;
  SetSkyVector(this, eCCS_TEX_UV, c->m_scaleU, c->m_scaleV, c->m_offsetU, c->m_offsetV);
  SetSkyVector(this, eCCS_DIF, c->m_colour.x, c->m_colour.y, c->m_colour.z, c->m_colour.w);
  // The first two values are weights that add up to 1.
  const f32 shading[3] = {1.0f - c->m_shadingMix, c->m_shadingMix, c->m_shadingValue};
  m_ownTable->SetShaderConstantFloat3(eCCS_SHADING, shading);
  const f32 *t = c->m_threshold, s = c->m_fadeStrength;
  // The floor keeps both divisions finite when two thresholds coincide or are out of order.
  const f32 rise = std::max(t[1] - t[0], kSkyEpsilon), fall = std::max(t[3] - t[2], kSkyEpsilon);
  // Two lines given as slope and offset. The first falls from 1 at t[0] to 1 - s at t[1], the
  // second climbs from 1 - s at t[2] to 1 at t[3]. With t = 0.2, 0.4, 0.6, 0.8 and s = 0.5 the
  // values are -2.5, 1.5, 2.5 and -1, so the first line gives 1 at 0.2 and 0.5 at 0.4.
  SetSkyVector(this, eCCS_THRESHOLD, -s / rise, 1.0f + s * t[0] / rise, s / fall, 1.0f - s * t[3] / fall);
  const f32 fade2[2] = {1.0f - s, 1.0f / c->m_fadeDivisor};
  m_ownTable->SetShaderConstantVector2(eCCS_THRESHOLD2, fade2);
  const f32* p = c->m_bottomShading;
  // p[0] must not be 1, because 1 - p[0] is the divisor of the third value.
  const f32 bottom[3] = {1.0f - p[0], p[1], (1.0f - p[2]) / (1.0f - p[0])};
  m_ownTable->SetShaderConstantFloat3(eCCS_BOTTOM_SHADING, bottom);
  m_ownTable->SetShaderConstantVector(eCCS_BOTTOM_COLOUR, &c->m_bottomColour.x);
  const f32* tr = c->m_trace;
  // The order differs from the source array: entries 1 and 2 go first, then the reciprocals of 3
  // and 0. A zero there becomes the largest float.
  SetSkyVector(this, eCCS_TRACE_PARAMS, tr[1], tr[2], ReciprocalOrLargest(tr[3]), ReciprocalOrLargest(tr[0]));
  // Texture units per world unit: u is spread over the circumference, v over the height. A scaleU
  // of 2 at radius 1000 gives 2 / 6283, about 0.00032.
  const f32 delta[2] = {c->m_scaleU / (6.2831855f * r), c->m_scaleV / h};
  m_ownTable->SetShaderConstantVector2(eCCS_TRACE_DELTA_SCALE, delta);
  m_ownTable->SetShaderConstantFloat(eCCS_SCAT_ATT_SCALE, c->m_scatteringAttenuation);
  CommitChanges();
}

void CCloudCircleShader::DrawCircle(const CCloudCircle* circle) {
  if (!circle || !circle->GetTexture() || !m_context) return;
  SetCircleParameters(circle);
  // The declaration is sent only when it differs from the one the context reports, which saves a
  // state change between circles.
  if (m_context->GetMirroredDeclaration() != circle->GetDeclaration())
    m_context->SetVertexDeclaration(circle->GetDeclaration());
  m_context->SetVertexStream(0, circle->GetVertexStream(), sizeof(S_CLOUD_CIRCLE_VERTEX), 0);
  m_context->SetIndexStream(circle->GetIndexStream());
  m_context->DrawIndexed(kSkyTriangleStrip, 0, circle->GetIndexCount());
}

// ---- cloud particles ----------------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CCloudParticleShader::OwnParameters() { return &kParticleList; }

bool CCloudParticleShader::InitParameters() {
  if (!CShader::InitParameters()) return false;
  // Index 0 is litCol, the only entry of the particle list, so no enum is needed.
  if (m_ownTable) SetSkyVector(this, 0, 1, 1, 1, 1);
  m_flag = 0;
  return true;
}

bool CCloudParticleShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  return TechniquePrefixEqual(this, candidate, request, 4);
}

bool CCloudParticleShader::BeginDraw() {
  if (!StartShaderPass(this)) return false;
  (void)SetSkinningConfig(0, 0, 0, 0);  // the pass's render-target state
  // The identity transform replaces one left by an earlier draw, so the particles' positions are
  // used as they are stored.
  static constexpr S_FLOAT_VECTOR4 kIdentityRows[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  (void)SetFirstShaderTransform(this, kIdentityRows);
  return true;
}

void CCloudParticleShader::DrawDisplayList(const CCloudDisplayList* list) {
  if (!list || list->GetDrawnQuadCount() == 0 || !m_context) return;
  // This also clears bindings placed in the slots beforehand; the list's own texture is the one
  // set for the draw.
  UnsetSkyTextureSlots(this);
  const CCloudParticleTexture* texture = list->GetTexture();
  // The list's first entry gives an offset from the technique's first texture parameter, so the
  // slot is range-checked before it is written.
  const u32 slot = SkyTextureBase(this) + list->m_textureList.entries[0].texture;
  if (slot < kTextureSlots) m_textureSlots[slot] = texture ? texture->GetBinding() : nullptr;
  // The list's render word and vectors are the draw's blend state.
  (void)SetVertexSourceConfig(list->m_renderWord, list->m_renderVectors);
  CommitChanges();
  list->Draw(m_context);
}

// ---- cloud height -------------------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CCloudHeightShader::OwnParameters() { return &kCloudHeightList; }

CCloudHeightShader::~CCloudHeightShader() { m_quad.Release(); }

// The quad is created only after the base setup has succeeded, and a failure of either step fails
// the whole call.
bool CCloudHeightShader::InitParameters() { return CShader::InitParameters() && m_quad.Create(GetGraphicsDevice()); }

bool CCloudHeightShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  if (!CShader::IsTechniqueCompatible(candidate, request)) return false;
  // Records shorter than one word have nothing to compare, so the base class's answer stands.
  return GetTechniqueSize() < 4 || TechniquePrefixEqual(this, candidate, request, 4);
}

void CCloudHeightShader::DrawHeight(const S_TEXTURE_BINDING* source, const CCloudPlane* plane) {
  if (!source || !m_context || !m_ownTable) return;
  UnsetSkyTextureSlots(this);
  const u32 slot = SkyTextureBase(this);
  if (slot < kTextureSlots) m_textureSlots[slot] = source;
  // Four xy offsets packed into two vectors: pairs 0 and 1, then 2 and 3. Without a plane they
  // stay zero.
  f32 detail[8] = {};
  if (plane)
    for (u32 i = 0; i < 4; ++i) {
      detail[2 * i] = plane->m_detailOffsets[i].x;
      detail[2 * i + 1] = plane->m_detailOffsets[i].y;
    }
  m_ownTable->SetShaderConstantVector(eCHS_DETAIL01, detail);
  m_ownTable->SetShaderConstantVector(eCHS_DETAIL23, detail + 4);
  m_ownTable->SetShaderConstantVector(eCHS_WEIGHTS, m_octaveWeights);
  f32 scales[4];
  // Each factor is divided by the range left above its weight: factor 1 with weight 0.75 gives 4.
  // The floor of 0.001 limits the gain to 1000 as the weight reaches 1 or more.
  for (u32 i = 0; i < 4; ++i) scales[i] = m_octaveFactors[i] / std::max(1.0f - m_octaveWeights[i], 0.001f);
  m_ownTable->SetShaderConstantVector(eCHS_SCALES, scales);
  const S_FLOAT_VECTOR4& f = m_further[0];
  // Only the first of the two further vectors has its negative components raised to 0; the second
  // is passed on unchanged.
  SetSkyVector(this, eCHS_FURTHER0, std::max(f.x, 0.0f), std::max(f.y, 0.0f), std::max(f.z, 0.0f), std::max(f.w, 0.0f));
  m_ownTable->SetShaderConstantVector(eCHS_FURTHER1, &m_further[1].x);
  CommitChanges();
  m_quad.Draw(m_context);
}

}  // namespace orgl
