/*
 * Copies a water object's state and a camera into shader constants and texture slots, in two
 * phases. ApplyWaterShader takes the texture references, then computes projection rows, optical
 * constants and the blend colour. CommitChanges later turns the held textures into slot entries
 * and hands over to the base class. The order matters, because the camera and parameter steps look
 * at the held textures to decide which constants to write. River shaders add their own constants
 * and surface list, then run the ocean steps.
 */
#include "engine/environment/ocean_shader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/environment/river.h"
#include "engine/environment/water_shader_maths.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"
#include "engine/scene/camera.h"
#include "engine/shader/lighting_accessories.h"
#include "engine/shader/shader_state_manager.h"

namespace orgl {

namespace {

constexpr u8 kOceanVS = 1u << eSPS_VERTEX, kOceanPS = 1u << eSPS_PIXEL, kOceanAll = kOceanVS | kOceanPS | (1u << eSPS_HULL);

// The entry order must follow E_OCEAN_SHADER_SLOT, because the setters address constants by enum
// value: eOS_NORMAL_PARAM is 4, so vNormalParam must be the fifth entry. The last field is 3 for
// the three matrix constants, which have three rows each.
const S_SHADER_PARAM_DESC kOceanParams[eOS_SLOTS] = {
    {"vCameraPos", kOceanAll, eSPT_FLOAT3, 0},
    {"clOceanColorV", kOceanPS, eSPT_FLOAT3, 0},
    {"clOceanColorH", kOceanPS, eSPT_FLOAT3, 0},
    {"clOceanDiffuse", kOceanPS, eSPT_FLOAT3, 0},
    {"vNormalParam", kOceanVS | kOceanPS, eSPT_FLOAT4, 0},
    {"mRlW2T", kOceanPS, eSPT_FLOAT4, 3},
    {"vRlParam", kOceanPS, eSPT_FLOAT3, 0},
    {"mRrW2T", kOceanVS | kOceanPS, eSPT_FLOAT4, 3},
    {"vRrParam", kOceanVS | kOceanPS, eSPT_FLOAT4, 0},
    {"vD2Z", kOceanVS | kOceanPS, eSPT_FLOAT2, 0},
    {"mEffectW2T", kOceanVS, eSPT_FLOAT4, 3},
    {"vRrCameraPos", kOceanVS | kOceanPS, eSPT_FLOAT4, 0},
    {"vRrCameraDir", kOceanVS | kOceanPS, eSPT_FLOAT4, 0},
    {"vHeightMaskUV", kOceanVS | kOceanPS, eSPT_FLOAT4, 0},
    {"fWaterLevel", kOceanVS, eSPT_FLOAT, 0},
    {"vAlbedoColor", kOceanPS, eSPT_FLOAT4, 0},
    {"vReflectance", kOceanPS, eSPT_FLOAT4, 0},
    {"fRrRefractiveIndex", kOceanPS, eSPT_FLOAT, 0},
    {"fRrTransparency", kOceanPS, eSPT_FLOAT, 0},
};
const S_SHADER_PARAM_LIST kOceanList = {nullptr, 0, eOS_SLOTS, kOceanParams};

// Entry 0 here is slot eOS_SLOTS, so the order must follow the eRS_ values of the enum.
const S_SHADER_PARAM_DESC kRiverParams[eRS_END - eOS_SLOTS] = {
    {"vCameraDirXZ", kOceanVS | kOceanPS, eSPT_FLOAT4, 0},
    {"vSurfaceUVScale", kOceanVS, eSPT_FLOAT4, 0},
    {"vSurfaceUVOffset", kOceanVS, eSPT_FLOAT2, 0},
    {"vSurfaceNormalUVOffset", kOceanVS, eSPT_FLOAT2, 0},
    {"vSurfaceNormalUVScale", kOceanVS, eSPT_FLOAT4, 0},
    {"vSurfaceColorScale", kOceanPS, eSPT_FLOAT4, 0},
    {"vWaveParam", kOceanPS, eSPT_FLOAT2, 0},
    {"vTileSizeXZ", kOceanVS, eSPT_FLOAT2, 0},
};
// Chaining behind the ocean list keeps the ocean slot numbers valid in a river shader, so the
// inherited setters work on it unchanged.
const S_SHADER_PARAM_LIST kRiverList = ChainParameters(&kOceanList, eRS_END - eOS_SLOTS, kRiverParams);

// Matrix constants and their rows in the shader.
constexpr u32 kOceanMatrixSlots[3] = {eOS_RL_W2T, eOS_RR_W2T, eOS_EFFECT_W2T};

// The values are matched by position. The camera flags are not carried over, which is why
// SetViewCamera reads the reversed-depth flag from the scene camera.
S_WATER_CAMERA ToWaterCamera(const S_CAMERA& c) {
  return {c.eye, c.target, c.up, c.nearZ, c.farZ, c.fieldOfView, c.aspect, c.roll};
}

// The view-projection of a water camera.
S_FLOAT_MATRIX44 OceanViewProjection(const S_WATER_CAMERA& c) {
  // Note the argument order: roll comes before the field of view, and the aspect after the depth
  // planes.
  CCamera camera;
  camera.SetupAndUpdate(c.eye, c.target, c.up, c.roll, c.fieldOfView, c.nearZ, c.farZ, c.aspect, 1.0f);
  return camera.viewProjection;
}

// Entry i of a list; null when the list is absent or i outside it.
const S_TEXTURE_BINDING* OceanListEntry(const CDX11TexContext* list, i32 i) {
  return list ? list->GetSlot(i) : nullptr;
}

// The result points into the texture itself, so it is valid only while a reference to the texture
// is held.
const S_TEXTURE_BINDING* OceanTargetView(const CDX11Texture* texture) {
  return texture ? &texture->m_binding : nullptr;
}

}  // namespace

bool IsOceanFourthTargetFormat(u32 format) {
  static constexpr u8 kFormats[] = {5, 19, 20, 21, 31, 32, 47, 48, 74, 75, 78, 79, 108, 109, 110};
  return std::find(std::begin(kFormats), std::end(kFormats), format) != std::end(kFormats);
}

// ---- ocean --------------------------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* COceanShader::OwnParameters() { return &kOceanList; }

COceanShader::COceanShader() = default;

COceanShader::~COceanShader() {
  HoldResource(&m_normalMaps, static_cast<CDX11TexContext*>(nullptr));
  for (CDX11Texture*& target : m_targets) HoldResource(&target, static_cast<CDX11Texture*>(nullptr));
  HoldResource(&m_heightMasks, static_cast<CDX11TexContext*>(nullptr));
}

bool COceanShader::Begin() {
  if (!CShader::Begin()) return false;
  // The slots get the UnsetTexture() marker and not null, because CommitChanges stores null on
  // purpose where the water has no texture.
  std::fill(std::begin(m_textureSlots), std::end(m_textureSlots), UnsetTexture());
  return true;
}

bool COceanShader::InitParameters() {
  if (!CShader::InitParameters()) return false;
  // From here on the table reads the matrix constants straight from m_rows, so WriteRows has only
  // to change the rows and flag them. The rows are members and must not move while they are
  // attached.
  if (m_ownTable)
    for (u32 i = 0; i < 3; ++i) m_ownTable->AttachStorage(kOceanMatrixSlots[i], m_rows[i], sizeof m_rows[i]);
  // FindListSlotByName uses m_file unchecked, so the null test has to come first.
  m_environmentMap = m_file && FindListSlotByName("EnvMap");
  // Cleared first, so a second initialisation with a file that lacks the group does not keep the
  // old answer.
  m_shoaling = false;
  const u32 group = WaterOptionNameHash("OcWave");
  for (u32 i = 0; m_file && i < m_file->GetAccessoryCount(); ++i) {
    S_SHADER_ACCESSORY_DESC desc;
    // Only the first group with this hash counts. A group without the option gives the default 0,
    // which means no shoaling.
    if (m_file->GetAccessory(i, &desc) && desc.nameHash == group) {
      m_shoaling = AccessoryOptionOr(desc, "Shoaling", 0) != 0;
      break;
    }
  }
  return true;
}

// Needs a non-null m_file. It searches the extra list first and then the list of each pass, and
// stops at the first exact, case-sensitive match. A list that GetTextureList rejects counts as not
// naming the texture, so the search simply goes on.
bool COceanShader::FindListSlotByName(const char* name) const {
  const auto named = [&](u32 list) {
    u32 records = 0, extra = 0;
    if (!m_file->GetTextureList(list, &records, &extra)) return false;
    for (u32 r = 0; r < records; ++r) {
      const char* entry = m_file->GetTextureName(list, r);
      if (entry && std::strcmp(entry, name) == 0) return true;
    }
    return false;
  };
  if (named(m_file->GetExtraTextureList())) return true;
  const u32 entries = m_file->CountPassEntries();
  for (u32 i = 0; i < entries; ++i) {
    S_SHADER_PASS_ENTRY pass;
    if (!m_file->GetPassEntry(i, &pass)) break;
    if (named(pass.textureList)) return true;
  }
  return false;
}

// The offset counts from GetTextureBase(): with a base of 2, eOT_EFFECT (5) lands in slot 7. An
// entry past the end of the array is dropped silently.
void COceanShader::SetSlot(u32 offset, const S_TEXTURE_BINDING* texture) {
  // Shader sets with too many samplers leave no room for the water's textures.
  const u32 slot = GetTextureBase() + offset;
  if (slot < kTextureSlots) m_textureSlots[slot] = texture;
}

// Rewrites the ocean entries on each commit, with null for a missing texture. The base call comes
// last so that it sees the finished slots.
void COceanShader::CommitChanges() {
  const i32 count = m_normalMaps ? m_normalMaps->GetCount() : 0;
  // With 4 maps at 2 per second the cycle lasts 2 seconds: time 3.6 wraps to 1.6 and selects frame
  // 3. Without a list the entry is null whatever the frame.
  SetSlot(eOT_NORMAL_MAP, OceanListEntry(m_normalMaps, WaterNormalMapFrame(count, m_normalMapRate, m_time)));
  // The first three targets and the entries from eOT_REFLECTION on share one order, so a single
  // index serves both.
  for (u32 i = 0; i < 3; ++i) SetSlot(eOT_REFLECTION + i, OceanTargetView(m_targets[i]));
  // This binding goes directly to the context and not through m_textureSlots, at the register the
  // shader-set file gives for the mask. When there is no usable register the vertex stage is left
  // alone.
  if (m_shoaling && m_heightMasks && m_context) {
    const u32 reg = FindExtraTextureSlot(kOceanHeightMaskTextureId);
    if (reg != kNoSlot) m_context->SetTextureSampler(kStageVertex, reg, OceanListEntry(m_heightMasks, m_heightMaskIndex));
  }
  SetSlot(eOT_FIFTH, OceanTargetView(m_targets[3]));
  SetSlot(eOT_EFFECT, OceanTargetView(m_targets[4]));
  SetSlot(eOT_HEIGHT_MASK, OceanListEntry(m_heightMasks, m_heightMaskIndex));
  CShader::CommitChanges();
}

// The casts rely on a convention that callers of COcean::SetTexture must keep: the normal map and
// height mask slots hold lists, the five slots between them single textures.
bool COceanShader::SetWaterTextures(COcean* water) {
  HoldResource(&m_normalMaps, static_cast<CDX11TexContext*>(water->GetTexture(eOCEAN_NORMAL_MAPS)));
  // Relies on consecutive enum values: i from 0 to 4 reads water slots 1 to 5.
  for (u32 i = 0; i < kTargets; ++i)
    HoldResource(&m_targets[i], static_cast<CDX11Texture*>(water->GetTexture(E_OCEAN_TEXTURE(eOCEAN_REFLECTION + i))));
  HoldResource(&m_heightMasks, static_cast<CDX11TexContext*>(water->GetTexture(eOCEAN_HEIGHT_MASKS)));
  m_heightMaskIndex = water->m_heightMaskIndex;
  // The low seven bits of the binding flags are taken as the format. A missing fourth target gives
  // false.
  m_fourthTargetFormat = m_targets[2] && IsOceanFourthTargetFormat(m_targets[2]->m_binding.flags & 0x7Fu);
  return true;
}

// The arguments which and slot must be a pair from kOceanMatrixSlots, such as 0 with eOS_RL_W2T,
// or the wrong constant is flagged. The rows are computed even without a table, so GetTextureRows
// still reports them.
void COceanShader::WriteRows(u32 which, u32 slot, const S_FLOAT_MATRIX44& viewProjection) {
  S_FLOAT_MATRIX44 clipToTexture;
  BuildTextureProjectionMatrix(&clipToTexture, &viewProjection);
  WaterTextureRows(clipToTexture, m_rows[which]);
  if (m_ownTable) m_ownTable->WidenDirtyRange(slot, 0, 3);
}

// Only the cameras of targets now held are computed; the rows and constants of the others keep
// their previous values.
bool COceanShader::SetViewCamera(COcean* water, const S_CAMERA* camera) {
  const S_WATER_CAMERA scene = ToWaterCamera(*camera);
  const f32 h = water->fWaterLevel;
  if (m_targets[0]) WriteRows(0, eOS_RL_W2T, OceanViewProjection(ReflectionCamera(scene, h, m_reflectionFieldOfViewScale)));
  if (m_targets[1]) {
    // With m_refractionOff set, the scene camera is used as it is. Otherwise the bent camera also
    // depends on the current wave amplitude.
    S_WATER_CAMERA refraction = scene;
    if (!water->m_refractionOff)
      refraction = RefractionCamera(scene, h, water->GetMaxWaveAmplitude(), m_refractionFieldOfViewScale);
    if (m_ownTable) {
      const S_FLOAT_VECTOR4& e = refraction.eye;
      const S_FLOAT_VECTOR4& t = refraction.target;
      S_FLOAT_VECTOR4 d = {t.x - e.x, t.y - e.y, t.z - e.z, 0.0f};
      Vec3NormalizeSafe(&d);
      // The fourth component is a plain difference and is not normalised; it is 0 when both points
      // have w = 1.
      const f32 direction[4] = {d.x, d.y, d.z, t.w - e.w};
      m_ownTable->SetShaderConstantVector(eOS_RR_CAMERA_POS, &e.x);
      m_ownTable->SetShaderConstantVector(eOS_RR_CAMERA_DIR, direction);
      S_VIEWPORT viewport;
      // Without a context, or when the query fails, a default viewport supplies the depth range.
      if (!m_context || !m_context->GetViewport(&viewport)) viewport = S_VIEWPORT{};
      const S_FLOAT_VECTOR2 d2z = WaterDepthCoefficients(refraction.nearZ, refraction.farZ,
                                                         camera->flags & kCameraReversedDepth, viewport.minDepth,
                                                         viewport.maxDepth);
      m_ownTable->SetShaderConstantVector2(eOS_D2Z, &d2z.x);
    }
    WriteRows(1, eOS_RR_W2T, OceanViewProjection(refraction));
  }
  if (m_targets[4]) {
    // The effect camera is the scene camera with only its field of view scaled; it is neither
    // mirrored nor bent.
    S_WATER_CAMERA effect = scene;
    effect.fieldOfView *= m_effectFieldOfViewScale;
    WriteRows(2, eOS_EFFECT_W2T, OceanViewProjection(effect));
  }
  return true;
}

bool COceanShader::SetWaterParameters(COcean* water, const S_CAMERA* camera) {
  CShaderParameterTable* t = m_ownTable;
  // A shader without a table counts as success, so that ApplyWaterShader goes on to the blend
  // colour.
  if (!t) return true;
  const S_SCENE_ENVIRONMENT* e = m_stateManager ? m_stateManager->GetEnvironment() : nullptr;
  S_FLOAT_VECTOR4 ambient{0, 0, 0, 0};
  const S_FLOAT_VECTOR4* lightDirection = nullptr;
  const S_FLOAT_VECTOR4* lightColor = nullptr;
  if (e) {
    ambient = {e->ambient[0], e->ambient[1], e->ambient[2], e->ambient[3]};
    // Only the first directional light is used: its entry 0 is the direction and entry 1 the
    // colour. Without one both pointers stay null.
    if (e->counts[eLIGHT_DIRECTIONAL] > 0 && e->lights[eLIGHT_DIRECTIONAL]) {
      lightDirection = &e->lights[eLIGHT_DIRECTIONAL][0];
      lightColor = &e->lights[eLIGHT_DIRECTIONAL][1];
    }
  }
  const S_FLOAT_VECTOR4 base = LitWaterBase(ambient, lightDirection, lightColor);
  const S_FLOAT_VECTOR4& v = water->m_verticalColor;
  const S_FLOAT_VECTOR4& hc = water->m_horizontalColor;
  // Lighting is folded into the vertical and horizontal colours here, while the diffuse colour is
  // passed on unlit.
  const f32 colorV[3] = {base.x * v.x, base.y * v.y, base.z * v.z};
  const f32 colorH[3] = {base.x * hc.x, base.y * hc.y, base.z * hc.z};
  t->SetShaderConstantFloat3(eOS_COLOR_V, colorV);
  t->SetShaderConstantFloat3(eOS_COLOR_H, colorH);
  t->SetShaderConstantFloat3(eOS_DIFFUSE, &water->m_diffuseColor.x);
  t->SetShaderConstantFloat3(eOS_CAMERA_POS, &camera->eye.x);

  if (m_normalMaps) {
    m_normalMapRate = water->m_normalMapRate;
    f32 s = 0.0f, c = 1.0f;
    // The factor is pi / 180, so an angle of 90 degrees gives s = 1 and c = 0. The map scales are
    // divided by and must not be zero.
    SinCos(water->m_normalMapAngle * 0.017453292f, &s, &c);
    const f32 param[4] = {s, c, 1.0f / water->m_normalMapScaleX, 1.0f / water->m_normalMapScaleZ};
    t->SetShaderConstantVector(eOS_NORMAL_PARAM, param);
  }
  const f32 n = water->m_refractiveIndex;
  // An environment map needs these constants even without a reflection target. The order is
  // m_reflectionParam2, reflectance, m_reflectionParam1; the default index 1.33299 gives a
  // reflectance of about 0.0204.
  if (m_targets[0] || m_environmentMap) {
    const f32 param[3] = {water->m_reflectionParam2, NormalIncidenceReflectance(n), water->m_reflectionParam1};
    t->SetShaderConstantFloat3(eOS_RL_PARAM, param);
  }
  if (m_targets[1]) {
    const f32 transparency = water->m_transparency;
    // The defaults, n = 1.33299 and transparency 100, give about (0.75, 0.333, 800, -0.01).
    // Neither value may be zero.
    const f32 param[4] = {1.0f / n, std::fabs(n - 1.0f), 8.0f * transparency, -1.0f / transparency};
    t->SetShaderConstantVector(eOS_RR_PARAM, param);
    t->SetShaderConstantFloat(eOS_REFRACTIVE_INDEX, n);
    t->SetShaderConstantFloat(eOS_TRANSPARENCY, transparency);
  }
  if (m_heightMasks) {
    // Sizes are sent as reciprocals and must not be zero. The offsets go out undivided, unlike the
    // river's surface offsets below.
    const f32 uv[4] = {1.0f / water->m_heightMaskSizeX, 1.0f / water->m_heightMaskSizeZ, water->m_heightMaskOffsetX,
                       water->m_heightMaskOffsetZ};
    t->SetShaderConstantVector(eOS_HEIGHT_MASK_UV, uv);
    t->SetShaderConstantFloat(eOS_WATER_LEVEL, water->fWaterLevel);
  }
  const S_FLOAT_VECTOR4& a = water->m_albedoColor;
  const S_FLOAT_VECTOR4& r = water->m_reflectanceColor;
  // The water's m_alpha takes the place of w in both colours.
  const f32 albedo[4] = {a.x, a.y, a.z, water->m_alpha};
  const f32 reflectance[4] = {r.x, r.y, r.z, water->m_alpha};
  t->SetShaderConstantVector(eOS_ALBEDO, albedo);
  t->SetShaderConstantVector(eOS_REFLECTANCE, reflectance);
  // CommitChanges picks the normal map frame from this copy, so the animation advances only when
  // the parameters are set again.
  m_time = static_cast<f32>(water->m_time);
  return true;
}

// The results of both calls are dropped, so neither can stop ApplyWaterShader.
bool COceanShader::ApplyBlendColor(COcean* water) {
  // Water is drawn unskinned: one identity bone (BindWaterTransformStorage).
  (void)SetSkinningConfig(0, 0, 0, 0);
  // Source word 0x100 takes the third record colour (cSpec) as the blend
  // colour; the others fall back to the material colour and (0, 0, 0, 1).
  m_blendRecord[2] = water->m_blendColor;
  (void)SetVertexSourceConfig(kWaterBlendSourceWord, m_blendRecord);
  return true;
}

bool SetFirstShaderTransform(CShader* shader, const S_FLOAT_VECTOR4 rows[3]) {
  CShaderStateManager* sm = shader->m_stateManager;
  CShaderParameterTable* transform = sm ? sm->GetTable(eST_TRANSFORM) : nullptr;
  if (!sm || !sm->m_storage || !transform) return false;
  // This storage belongs to the state manager, so the rows written here replace the first bone of
  // whatever was set through it before.
  S_FLOAT_VECTOR4* bones = sm->m_storage->l2w;
  // 6,144 bytes are 384 rows of 16 bytes, which is 128 bones of three rows.
  static_assert(sizeof sm->m_storage->l2w == 6144);
  transform->AttachStorage(eTS_L2W, bones, sizeof sm->m_storage->l2w);
  // The rows are copied, so the caller's array need not outlive the call.
  for (u32 r = 0; r < 3; ++r) bones[r] = rows[r];
  transform->WidenDirtyRange(eTS_L2W, 0, 3);
  return true;
}

bool BindWaterTransformStorage(CShader* shader) {
  static constexpr S_FLOAT_VECTOR4 kIdentityRows[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  return SetFirstShaderTransform(shader, kIdentityRows);
}

// The steps are virtual, so a river shader's overrides run here as well.
bool ApplyWaterShader(COceanShader* shader, COcean* water, const S_CAMERA* camera) {
  return shader->SetWaterTextures(water) && shader->SetViewCamera(water, camera) &&
         shader->SetWaterParameters(water, camera) && shader->ApplyBlendColor(water);
}

// ---- rivers -------------------------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CRiverShaderCommon::OwnParameters() { return &kRiverList; }

CRiverShaderCommon::~CRiverShaderCommon() { HoldResource(&m_surface, static_cast<CDX11TexContext*>(nullptr)); }

void CRiverShaderCommon::CommitChanges() {
  // Must precede the ocean commit, which ends in the base commit.
  SetSlot(eOT_SURFACE, OceanListEntry(m_surface, m_surfaceIndex));
  COceanShader::CommitChanges();
}

bool CRiverShaderCommon::SetWaterTextures(COcean* water) {
  if (CRiver* river = water->AsRiver()) {
    HoldResource(&m_surface, static_cast<CDX11TexContext*>(river->GetSurfaceList()));
    m_surfaceIndex = river->GetSurfaceIndex();
  }
  return COceanShader::SetWaterTextures(water);
}

bool CRiverShaderCommon::SetWaterParameters(COcean* water, const S_CAMERA* camera) {
  CRiver* river = water->AsRiver();
  CShaderParameterTable* t = m_ownTable;
  if (river && t) {
    const f32 dx = camera->target.x - camera->eye.x, dz = camera->target.z - camera->eye.z;
    // Looking straight down leaves no horizontal direction: (0, 0).
    const f32 length = std::sqrt(dx * dx + dz * dz);
    const f32 inverse = length > 0.0f ? 1.0f / length : 0.0f;
    // A target 30 along x and 40 along z from the eye gives (0.6, 0.8). The water level is sent
    // here whether or not there are height masks; m_riverScale must not be zero.
    const f32 direction[4] = {dx * inverse, dz * inverse, 1.0f / river->m_riverScale, river->fWaterLevel};
    t->SetShaderConstantVector(eRS_CAMERA_DIR_XZ, direction);
    const f32 tileX = river->m_tileSizeX, tileZ = river->m_tileSizeZ;
    const f32 tile[2] = {tileX, tileZ};
    if (m_surface) {
      const f32 sx = river->m_surfaceSizeX, sz = river->m_surfaceSizeZ;
      // For a surface size of 200 and a tile of 50 this gives 0.005 and 0.25, and an offset of 20
      // below becomes 0.1.
      const f32 scale[4] = {1.0f / sx, 1.0f / sz, tileX / sx, tileZ / sz};
      const f32 offset[2] = {river->m_surfaceOffsetX / sx, river->m_surfaceOffsetZ / sz};
      t->SetShaderConstantVector(eRS_SURFACE_UV_SCALE, scale);
      t->SetShaderConstantVector2(eRS_TILE_SIZE_XZ, tile);
      t->SetShaderConstantVector2(eRS_SURFACE_UV_OFFSET, offset);
      t->SetShaderConstantVector(eRS_SURFACE_COLOR_SCALE, &river->m_surfaceColorScale.x);
    }
    if (m_normalMaps) {
      if (river->m_surfaceNormalMap) {
        const f32 nx = river->m_normalMapScaleX, nz = river->m_normalMapScaleZ;
        const f32 scale[4] = {1.0f / nx, 1.0f / nz, tileX / nx, tileZ / nz};
        const f32 offset[2] = {river->m_normalMapOffsetX / nx, river->m_normalMapOffsetZ / nz};
        t->SetShaderConstantVector(eRS_SURFACE_NORMAL_UV_SCALE, scale);
        // Written in this branch as well as in the surface branch, because either may run without
        // the other.
        t->SetShaderConstantVector2(eRS_TILE_SIZE_XZ, tile);
        t->SetShaderConstantVector2(eRS_SURFACE_NORMAL_UV_OFFSET, offset);
      } else {
        // Zeros are written explicitly, since the constant would otherwise keep the scale of an
        // earlier draw.
        static constexpr f32 kZero[4] = {};
        t->SetShaderConstantVector(eRS_SURFACE_NORMAL_UV_SCALE, kZero);
      }
    }
    // Calm water (H = 0) gives 0 rather than an infinite constant.
    const f32 height = river->GetTile()->fWaveHeight;
    // For example, a parameter of 0.5 and a height of 25 give 0.5 * 100 / 25 = 2.
    const f32 wave[2] = {height != 0.0f ? river->m_waveParameter * 100.0f / height : 0.0f, 0.0f};
    t->SetShaderConstantVector2(eRS_WAVE_PARAM, wave);
  }
  return COceanShader::SetWaterParameters(water, camera);
}

// On success the result is the caller's own out, so it lives only as long as that storage.
// Negative indices are refused before the cast, which would turn -1 into a huge unsigned value.
const S_SHADER_ACCESSORY_DESC* CRiverShaderCommon::GetOptionGroup(i8 index, S_SHADER_ACCESSORY_DESC* out) const {
  if (index < 0 || !m_file || !m_file->GetAccessory(u32(index), out)) return nullptr;
  return out;
}

u32 CRiverShaderCommon::GetOptionGroupCount() const { return m_file ? m_file->GetAccessoryCount() : 0; }

}  // namespace orgl
