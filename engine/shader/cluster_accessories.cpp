/*
 * Binds the cluster buffers of lights and decals around a shader's draws and writes the constants
 * that describe the cluster grid. Buffers and depth ranges are process-wide and come in through
 * static setters, while an accessory keeps its own slots and grid from the shader-set options. A
 * creator checks those options before it constructs anything. ResolveConstants must run before
 * Begin, which finds its parameters from the first slot of the chained node. Begin binds and
 * writes, and End clears the same slots. The light list also carries a texture, which Commit
 * places in the shader's texture slots and compute mode binds directly.
 */
#include "engine/shader/cluster_accessories.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/gfx/buffer.h"
#include "engine/gfx/device.h"
#include "engine/gfx/recording_context.h"
#include "engine/shader/scene_environment.h"

namespace orgl {

namespace {

constexpr u32 kNoRegister = CShader::kNoSlot;

// Offsets from the node's first slot, so they must follow the order of kLightListParameters. The
// projection entry stays last because ResolveConstants leaves it out by chaining 3 parameters
// instead of 4.
enum : u32 { eCL_PITCH, eCL_DEPTH, eCL_FADE, eCL_PARTIAL_P2V };
const S_SHADER_PARAM_DESC kLightListParameters[] = {
    {"nClstPtch", kShaderPixelOnly, eSPT_INT, 2},
    {"vClstZPrm", kShaderPixelOnly, eSPT_FLOAT4, 0},
    {"vFadeDist", kShaderPixelOnly, eSPT_FLOAT2, 0},
    {"vPartialP2V", kShaderPixelOnly, eSPT_FLOAT4, 0},
};
// The pitch must be directly followed by the depth vector, as in the light table: WriteClusterGrid
// writes the second at pitchSlot + 1.
const S_SHADER_PARAM_DESC kDecalListParameters[] = {
    {"nDecalClstPtch", kShaderPixelOnly, eSPT_INT, 2},
    {"vDecalClstZPrm", kShaderPixelOnly, eSPT_FLOAT4, 0},
};

struct S_DEPTH_RANGE {
  f32 start = 500.0f, end = 50000.0f;
};

// The family's process-wide state.
CDX11Buffer* g_lightBuffers[CClusterLightListAccessory::eBUF_COUNT] = {};
S_DEPTH_RANGE g_lightRange;
CDX11Buffer* g_decalBuffers[3] = {};
S_DEPTH_RANGE g_decalRange;

// The comparisons are negated so that a NaN bound is refused too. A refused pair leaves the range
// as it was; a start above the end is accepted.
bool SetRange(S_DEPTH_RANGE* range, f32 start, f32 end) {
  // log2 of both bounds, and their difference divides.
  if (!(start > 0.0f) || !(end > 0.0f) || start == end) return false;
  range->start = start;
  range->end = end;
  return true;
}

// "nClstPtch" and "vClstZPrm" (or the decal list's) from the current
// viewport and camera.
void WriteClusterGrid(CShader* shader, u32 pitchSlot, const S_CLUSTER_GRID& grid, const S_DEPTH_RANGE& range) {
  // The table must exist; both Begin methods test m_ownTable before they call. Without a viewport
  // or a camera, the matching constant keeps its earlier value.
  CShaderParameterTable* table = shader->m_ownTable;
  S_VIEWPORT viewport;
  if (shader->m_context->GetViewport(&viewport)) {
    // In 64 bits: a cluster size from the file may be near the i32 limit.
    const i64 s = grid.clusterSize;
    // Rounds up, so a partly covered tile counts. For 1920x1080 and a cluster size of 64 this
    // gives 30 across and 17 rows, hence a pitch of {30, 510}.
    const i64 across = (i64{viewport.width} - 1 + s) / s, rows = (i64{viewport.height} - 1 + s) / s;
    const u32 pitch[2] = {u32(across), u32(across * rows)};
    table->SetWords(pitchSlot, 0, 2, pitch);
  }
  const S_CAMERA* camera = ShaderCamera(shader);
  if (!camera) return;
  f32 n = camera->nearZ, f = camera->farZ;
  if (camera->flags & kCameraReversedDepth) std::swap(n, f);
  const f32 logStart = std::log2(range.start), logEnd = std::log2(range.end);
  // With this k, k * log2(1/z) + depth[3] is 1 at range.start and grid.slices at range.end. For a
  // range of 500 to 8000 and 17 slices, k is 16 / -4 = -4, and z = 1000 gives 5.
  const f32 k = f32(grid.slices - 1) / (logStart - logEnd);
  // The first two terms turn a perspective depth d into 1/z as d * depth[0] + depth[1]: d = 0
  // gives 1/n and d = 1 gives 1/f. The swap above keeps this true for reversed depth.
  const f32 depth[4] = {(n - f) / (f * n), 1.0f / n, k, k * logStart + 1.0f};
  table->SetShaderConstantVector(pitchSlot + 1, depth);
}

bool ReadGrid(const S_SHADER_ACCESSORY_DESC& desc, S_CLUSTER_GRID* grid) {
  u32 size = 0, slices = 0;
  if (!FindAccessoryOption(desc, "ClusterSize", &size) || !FindAccessoryOption(desc, "ClusterZNum", &slices))
    return false;
  // A size of 0x80000000 or more turns negative here and is refused below, like 0. The grid is
  // already written by then, so callers must heed the result.
  grid->clusterSize = i32(size);
  grid->slices = slices;
  // Both divide: a grid of no clusters is refused.
  return grid->clusterSize > 0 && slices > 0;
}

bool HasSlots(const S_SHADER_ACCESSORY_DESC& desc) {
  u32 v;
  return FindAccessoryOption(desc, "IndicesSlot", &v) && FindAccessoryOption(desc, "PositionsSlot", &v) &&
         FindAccessoryOption(desc, "AttributesSlot", &v);
}

void ReadSlots(const S_SHADER_ACCESSORY_DESC& desc, u32* slots) {
  slots[0] = AccessoryOptionOr(desc, "IndicesSlot", 0);
  slots[1] = AccessoryOptionOr(desc, "PositionsSlot", 0);
  slots[2] = AccessoryOptionOr(desc, "AttributesSlot", 0);
}

bool ExtraSlotMissing(const S_SHADER_ACCESSORY_DESC& desc, const char* curve, const char* occlusion,
                      const char* slot) {
  // The defaults, curve 1 and no occlusion, need no extra records and so no slot. An occlusion
  // option of 1 makes the count 1, and the slot is then required.
  const u32 kind = AccessoryOptionOr(desc, curve, 1);
  const u8 occ = AccessoryOptionOr(desc, occlusion, 0) != 0;
  u32 v;
  return CClusterLightListAccessory::CountExtraAttributes(kind, occ) > 0 && !FindAccessoryOption(desc, slot, &v);
}

}  // namespace

CDX11Buffer* CreateSizedBuffer(CDX11GraphicsDevice* device, u64 bytes, u32 format, u32 bindFlags, const void* data) {
  // Tested before the cast to u32, which would turn 0x100000010 bytes into 16.
  if (!device || bytes == 0 || bytes > 0xFFFFFFFFu) return nullptr;
  return device->CreateBuffer(data, u32(bytes), format, 0, bindFlags, false);
}

// ---- light list -------------------------------------------------------------------------------------

bool CClusterLightListAccessory::CheckOptions(const S_SHADER_ACCESSORY_DESC& desc) {
  S_CLUSTER_GRID grid;
  u32 v;
  // "FadeOut" has to be present even when it is 0, while "ProjType" and "SptAttributesSlot" may be
  // left out.
  if (!HasSlots(desc) || !ReadGrid(desc, &grid) || !FindAccessoryOption(desc, "FadeOut", &v)) return false;
  return !ExtraSlotMissing(desc, "AttCurv", "OccRate", "ExAttributesSlot") &&
         !ExtraSlotMissing(desc, "SptAttCurv", "SptOccRate", "SptExAttributesSlot");
}

CClusterLightListAccessory::CClusterLightListAccessory(const S_SHADER_ACCESSORY_DESC& desc) {
  ReadSlots(desc, m_slots);
  const char* optional[3] = {"ExAttributesSlot", "SptAttributesSlot", "SptExAttributesSlot"};
  for (u32 i = 0; i < 3; ++i) {
    u32 slot = 0;
    // Slot 0 is a usable register, so a missing option needs the separate value -1.
    m_optionalSlots[i] = FindAccessoryOption(desc, optional[i], &slot) ? i32(slot) : -1;
  }
  // Falls back to one cluster so that WriteClusterGrid never divides by a zero size.
  if (!ReadGrid(desc, &m_grid)) m_grid = {1, 1};
  m_projection = AccessoryOptionOr(desc, "ProjType", 0) != 0;
  m_fadeOut = AccessoryOptionOr(desc, "FadeOut", 0) != 0;
}

CClusterLightListAccessory::~CClusterLightListAccessory() { HoldResource<CResource>(&m_texture, nullptr); }

const S_SHADER_PARAM_LIST* CClusterLightListAccessory::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  // The count must agree with GetConstantCount for the same options. The returned node is a
  // member, so the accessory has to outlive the chain.
  m_node = ChainParameters(previous, m_projection ? 4 : 3, kLightListParameters);
  return &m_node;
}

// The mode must not change between Begin and End, or End would clear the other stage and leave the
// buffers bound.
u32 CClusterLightListAccessory::Stage() const { return m_compute ? kStageCompute : kStagePixel; }

void CClusterLightListAccessory::BindBuffers(CShader* shader, bool bind) {
  CDX11SynergisticGraphicsContext* context = shader->m_context;
  for (u32 i = 0; i < 3; ++i) context->SetShaderResource(Stage(), m_slots[i], bind ? g_lightBuffers[i] : nullptr);
  // The optional slots are in the order of the enum from eBUF_EX_ATTRIBUTES on, which is what
  // makes 3 + i the matching buffer.
  for (u32 i = 0; i < 3; ++i)
    if (m_optionalSlots[i] >= 0)
      context->SetShaderResource(Stage(), u32(m_optionalSlots[i]), bind ? g_lightBuffers[3 + i] : nullptr);
  if (!m_compute) return;
  const u32 slot = shader->FindComputeTextureSlot(kLightListId);
  if (slot != kNoRegister) context->SetTextureSampler(kStageCompute, slot, bind ? m_view : nullptr);
}

bool CClusterLightListAccessory::Begin(CShader* shader) {
  BindBuffers(shader, true);
  CShaderParameterTable* table = shader->m_ownTable;
  // Without a table the buffers are still bound and only the constants are skipped.
  if (!table) return true;
  const u32 first = m_node.first;
  WriteClusterGrid(shader, first + eCL_PITCH, m_grid, g_lightRange);
  const S_CAMERA* camera = ShaderCamera(shader);
  if (m_projection && camera) {
    S_FLOAT_MATRIX44 inverse;
    MatrixInverse(&inverse, nullptr, &camera->projection);
    const f32 partial[4] = {inverse.m[2][2], inverse.m[2][3], inverse.m[3][2], inverse.m[3][3]};
    table->SetShaderConstantVector(first + eCL_PARTIAL_P2V, partial);
  }
  if (m_fadeOut) {
    const f32 b = g_lightRange.end;
    // Both distances are negated. The default end of 50000 gives (-48000, -50000); an end below
    // kFadeMargin clamps the first to zero.
    const f32 fade[2] = {-std::max(b - kFadeMargin, 0.0f), -b};
    table->SetShaderConstantVector2(first + eCL_FADE, fade);
  }
  return true;
}

void CClusterLightListAccessory::End(CShader* shader) { BindBuffers(shader, false); }

void CClusterLightListAccessory::Commit(CShader* shader) {
  const u32 slot = BoundTextureSlot(shader, kLightListId);
  if (slot != CShader::kNoSlot) shader->m_textureSlots[slot] = m_view;
}

bool CClusterLightListAccessory::SetTextureParameter(u32 id, const S_TEXTURE_BINDING* value, CResource* texture,
                                                     CShader* /*shader*/) {
  if (id != kLightListId) return false;
  // Only the texture is held. The view is kept as a bare pointer and must stay valid until it is
  // replaced.
  HoldResource(&m_texture, texture);
  m_view = value;
  return true;
}

void CClusterLightListAccessory::SetIndicesBuffer(CDX11Buffer* b) { HoldResource(&g_lightBuffers[eBUF_INDICES], b); }
void CClusterLightListAccessory::SetPositionsBuffer(CDX11Buffer* b) {
  HoldResource(&g_lightBuffers[eBUF_POSITIONS], b);
}
void CClusterLightListAccessory::SetAttributesBuffer(CDX11Buffer* b) {
  HoldResource(&g_lightBuffers[eBUF_ATTRIBUTES], b);
}
void CClusterLightListAccessory::SetExAttributesBuffer(CDX11Buffer* b) {
  HoldResource(&g_lightBuffers[eBUF_EX_ATTRIBUTES], b);
}
void CClusterLightListAccessory::SetSpotAttributesBuffer(CDX11Buffer* b) {
  HoldResource(&g_lightBuffers[eBUF_SPOT], b);
}
void CClusterLightListAccessory::SetSpotExAttributesBuffer(CDX11Buffer* b) {
  HoldResource(&g_lightBuffers[eBUF_SPOT_EX], b);
}
CDX11Buffer* CClusterLightListAccessory::GetBuffer(u32 which) {
  return which < eBUF_COUNT ? g_lightBuffers[which] : nullptr;
}

bool CClusterLightListAccessory::SetClusterDepthRange(f32 start, f32 end) { return SetRange(&g_lightRange, start, end); }

void CClusterLightListAccessory::GetClusterDepthRange(f32* start, f32* end) {
  *start = g_lightRange.start;
  *end = g_lightRange.end;
}

u32 CClusterLightListAccessory::CountExtraAttributes(u32 curve, u8 occlusion) {
  // Bit 3 counts only together with this first record: curve 0x88 gives 2, but curve 8 gives 0.
  // Curve 3 with occlusion gives 2, and curve 1 without it gives 0.
  const u32 first = (curve == 0 || (curve & 0x80)) ? 1 : 0;
  u32 n = first + (occlusion ? 1 : 0);
  if (curve == 3 || (first == 1 && (curve & 8))) ++n;
  return n;
}

CDX11Buffer* CClusterLightListAccessory::CreateLightIndexBuffer(CDX11GraphicsDevice* device, u32 x, u32 y, u32 z,
                                                                u8 perCluster, u32 extra, u8 wide) {
  // In 64 bits: a size beyond 32 bits is refused rather than wrapped.
  const u64 cells = u64{x} * y * z;
  // The product of three 32-bit counts can wrap even in 64 bits; dividing back then no longer
  // yields x.
  if (z != 0 && y != 0 && cells / z / y != x) return nullptr;
  // For 1000 clusters, extra 30 and wide entries, the per-cluster layout takes 31 * 1000 = 31000
  // entries and the pooled one 2 * 1000 + 30 = 2030.
  const u64 entries = perCluster ? (u64{extra} + (wide ? 1 : 2)) * cells : (wide ? 2 : 4) * cells + extra;
  if (entries > 0xFFFFFFFFu) return nullptr;
  return CreateSizedBuffer(device, entries * (wide ? 4 : 2), wide ? 24 : 32, 0x88);
}

// The static is constructed on the first call only, so calling again adds nothing.
void CClusterLightListAccessoryCreator::Register() { static CClusterLightListAccessoryCreator creator; }

u32 CClusterLightListAccessoryCreator::GetConstantCount(const S_SHADER_ACCESSORY_DESC& desc) const {
  return AccessoryOptionOr(desc, "ProjType", 0) ? 4 : 3;
}

CShaderAccessory* CClusterLightListAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const {
  // On refusal nothing is constructed in memory, so there is no object there to destroy.
  return CClusterLightListAccessory::CheckOptions(desc) ? new (memory) CClusterLightListAccessory(desc) : nullptr;
}

// ---- decal list -------------------------------------------------------------------------------------

bool CClusterDecalListAccessory::CheckOptions(const S_SHADER_ACCESSORY_DESC& desc) {
  S_CLUSTER_GRID grid;
  return HasSlots(desc) && ReadGrid(desc, &grid);
}

CClusterDecalListAccessory::CClusterDecalListAccessory(const S_SHADER_ACCESSORY_DESC& desc) {
  ReadSlots(desc, m_slots);
  if (!ReadGrid(desc, &m_grid)) m_grid = {1, 1};
}

const S_SHADER_PARAM_LIST* CClusterDecalListAccessory::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  m_node = ChainParameters(previous, 2, kDecalListParameters);
  return &m_node;
}

void CClusterDecalListAccessory::BindBuffers(CShader* shader, bool bind) {
  for (u32 i = 0; i < 3; ++i) shader->m_context->SetShaderResource(kStagePixel, m_slots[i], bind ? g_decalBuffers[i] : nullptr);
}

bool CClusterDecalListAccessory::Begin(CShader* shader) {
  BindBuffers(shader, true);
  if (shader->m_ownTable) WriteClusterGrid(shader, m_node.first, m_grid, g_decalRange);
  return true;
}

void CClusterDecalListAccessory::End(CShader* shader) { BindBuffers(shader, false); }

void CClusterDecalListAccessory::SetIndicesBuffer(CDX11Buffer* b) { HoldResource(&g_decalBuffers[0], b); }
void CClusterDecalListAccessory::SetPositionsBuffer(CDX11Buffer* b) { HoldResource(&g_decalBuffers[1], b); }
void CClusterDecalListAccessory::SetAttributesBuffer(CDX11Buffer* b) { HoldResource(&g_decalBuffers[2], b); }
CDX11Buffer* CClusterDecalListAccessory::GetBuffer(u32 which) { return which < 3 ? g_decalBuffers[which] : nullptr; }

bool CClusterDecalListAccessory::SetClusterDepthRange(f32 start, f32 end) { return SetRange(&g_decalRange, start, end); }

CDX11Buffer* CClusterDecalListAccessory::CreateDecalBuffer(CDX11GraphicsDevice* device, u32 count, u32 bindFlags) {
  // Multiplied in 64 bits: 38347922 records are the most that fit, and one more is refused.
  return CreateSizedBuffer(device, u64{count} * kClusterDecalRecordBytes, 0, bindFlags);
}

void CClusterDecalListAccessory::WriteDecal(void* records, u32 index, const S_CLUSTER_DECAL* decal) {
  f32 record[kClusterDecalRecordBytes / 4] = {};
  // Transposes while copying, so each matrix column becomes four consecutive floats: matrix[12],
  // [13] and [14] land in record[3], [7] and [11]. The fourth column is dropped.
  for (u32 column = 0; column < 3; ++column)
    for (u32 row = 0; row < 4; ++row) record[4 * column + row] = decal->matrix[4 * row + column];
  std::memcpy(record + 12, decal->values, sizeof decal->values);
  record[24] = FastCos(decal->angles[0]);
  record[25] = FastCos(decal->angles[1]);
  // Copied as bytes to keep the bit pattern; an assignment would convert the number to a float.
  std::memcpy(record + 26, &decal->word, 4);
  // The index is not checked here, so the caller must keep it below the record count. Index 2
  // starts at byte 224.
  std::memcpy(static_cast<u8*>(records) + u64{index} * kClusterDecalRecordBytes, record, sizeof record);
}

void CClusterDecalListAccessoryCreator::Register() { static CClusterDecalListAccessoryCreator creator; }

CShaderAccessory* CClusterDecalListAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const {
  return CClusterDecalListAccessory::CheckOptions(desc) ? new (memory) CClusterDecalListAccessory(desc) : nullptr;
}

}  // namespace orgl
