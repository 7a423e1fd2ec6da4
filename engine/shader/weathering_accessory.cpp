/*
 * Merges the process-wide weather with a material's own weathering values at each commit and
 * leaves the packed results in the shader's parameter table. ResolveConstants has to run first,
 * because it sets the first slot index that InitParameters and Commit build on. InitParameters
 * then attaches the accessory's arrays as slot storage, so later writes go straight to those
 * arrays and must be reported with WidenDirtyRange. The creator derives slot count, object size
 * and class from the same options, which keeps them in agreement. An accessory holds its own
 * reference to the weather it was made with, so replacing the current one affects only later
 * accessories.
 */
#include "engine/shader/weathering_accessory.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/maths.h"
#include "engine/gfx/texture.h"
#include "engine/shader/scene_environment.h"

namespace orgl {

namespace {

constexpr f32 kWeatherPi = 3.1415927f;
constexpr f32 kWeatherTwoPi = 6.2831855f;
constexpr f32 kDegreesToRadians = 0.017453292f;

// The seven common slots, then each class's own.
const S_SHADER_PARAM_DESC kStandardWeathering[CWeatheringAccessory::eWT_STANDARD_COUNT] = {
    {"wtWet", 0, eSPT_FLOAT, 0},
    {"wtPkPrms", kShaderPixelOnly, eSPT_FLOAT3, 0},
    {"wtDtFade", 0, eSPT_FLOAT, 32},
    {"wtDtMkFade", 0, eSPT_FLOAT4, 0},
    {"wtDtPkFdPrms", kShaderPixelOnly, eSPT_FLOAT, 20},
    {"wtDtPkTxPrms", kShaderPixelOnly, eSPT_FLOAT, 11},
    {"wtDtPrms", kShaderPixelOnly, eSPT_FLOAT4, 16},
    {"wtHSVAdj", kShaderPixelOnly, eSPT_FLOAT4, 0},
    {"wtTBPrms", 0, eSPT_FLOAT4, 0},
    {"wtAtCnPrms", 0, eSPT_FLOAT, 8},
};
// The order must match the eWTPB enum, since slots are addressed by index. The packed fades take
// 32 floats here, 4 layers of 8, against 20 in the standard table, 4 layers of 5. The counts
// select a prefix of the table, so a new entry in the middle shifts the numbers in PBConstantCount
// too.
const S_SHADER_PARAM_DESC kPBWeathering[CWeatheringAccessory::eWTPB_COUNT] = {
    {"wtWet", 0, eSPT_FLOAT, 0},
    {"wtPkPrms", kShaderPixelOnly, eSPT_FLOAT3, 0},
    {"wtDtFade", 0, eSPT_FLOAT, 32},
    {"wtDtMkFade", 0, eSPT_FLOAT4, 0},
    {"wtDtPkFdPrms", kShaderPixelOnly, eSPT_FLOAT, 32},
    {"wtDtPkTxPrms", kShaderPixelOnly, eSPT_FLOAT, 11},
    {"wtDtPrms", kShaderPixelOnly, eSPT_FLOAT4, 16},
    {"wtBldPrms", 0, eSPT_FLOAT4, 0},
    {"wtBldPkPrms", kShaderPixelOnly, eSPT_FLOAT2, 0},
    {"fBW", 1u << eSPS_VERTEX, eSPT_FLOAT4, 16},
    {"wtHSVAdj", kShaderPixelOnly, eSPT_FLOAT4, 0},
    {"wtTBPrms", 0, eSPT_FLOAT4, 0},
    {"wtAtCnPrms", 0, eSPT_FLOAT, 8},
};

// Holds one reference to the current weather until SetParameter replaces it or clears it with
// null.
CWeatheringParameter* g_weathering = nullptr;

f32 Saturate(f32 x) { return std::clamp(x, 0.0f, 1.0f); }

// Brings an angle back into -pi to pi with at most one turn, so the input must lie within three pi
// of zero. For example, 4 becomes about -2.283. Either end of the range is returned unchanged.
f32 WrapAngle(f32 t) {
  if (t > kWeatherPi) return t - kWeatherTwoPi;
  if (t < -kWeatherPi) return t + kWeatherTwoPi;
  return t;
}

// A description without the option counts as physically based; only an explicit 0 selects the
// standard class.
bool IsPB(const S_SHADER_ACCESSORY_DESC& desc) {
  u32 value = 0;
  return !FindAccessoryOption(desc, "IsPB", &value) || value != 0;
}

}  // namespace

// ---- weather parameter ------------------------------------------------------------------------------

CWeatheringParameter* CWeatheringParameter::Create(IMemoryAllocator* allocator) {
  // The lambda is written inside a member function so that it can reach the private constructor.
  // It stores the allocator because Destroy needs the same one to free the memory.
  return CreateSharedObject<CWeatheringParameter>(allocator, [](void* m, IMemoryAllocator* a) {
    auto* p = new (m) CWeatheringParameter();
    p->m_allocator = a;
    return p;
  });
}

void CWeatheringParameter::Destroy() {
  // The allocator is copied out first, since the member may not be read once the destructor has
  // run.
  IMemoryAllocator* allocator = m_allocator;
  this->~CWeatheringParameter();
  allocator->Free(this);
}

// ---- accessory --------------------------------------------------------------------------------------

CWeatheringAccessory::S_OPTIONS CWeatheringAccessory::ParseOptions(const S_SHADER_ACCESSORY_DESC& desc) {
  S_OPTIONS o;
  // The dirt mode keeps its raw value because it has more than two meanings. The other options
  // become flags, and the signed casts make a value with the top bit set count as off.
  o.dirtMode = AccessoryOptionOr(desc, "DirtMode", 0);
  o.autoDirt = i32(AccessoryOptionOr(desc, "AutoDirtControl", 0)) > 0;
  o.blendMode = i32(AccessoryOptionOr(desc, "BlendMode", 0)) > 0;
  o.blendWeight = i32(AccessoryOptionOr(desc, "BlendWeight", 0)) >= 1;
  o.hsv = i32(AccessoryOptionOr(desc, "HSVAdjustment", 0)) >= 1;
  return o;
}

// Each count is the length of a prefix of the table, so the option whose slots come last decides.
// Automatic dirt needs slots 8 and 9 and therefore brings the HSV slot 7 along.
u32 CWeatheringAccessory::StandardConstantCount(const S_OPTIONS& o) { return o.autoDirt ? 10 : o.hsv ? 8 : 7; }

u32 CWeatheringAccessory::PBConstantCount(const S_OPTIONS& o) {
  // Tested from the last slots to the first for the same reason. HSV adjustment alone gives 11,
  // which includes the three blend slots before it.
  return o.autoDirt ? 13 : o.hsv ? 11 : o.blendWeight ? 10 : o.blendMode ? 9 : 7;
}

// The packed fades belong to the derived object and are not yet initialised while this constructor
// runs, so only their address may be stored here.
CWeatheringAccessory::CWeatheringAccessory(CWeatheringParameter* parameter, const S_OPTIONS& options, bool pb,
                                           f32* packedFades)
    : m_parameter(parameter), m_options(options), m_pb(pb), m_packedFades(packedFades) {
  // Keeps the weather alive for this accessory even after the current one has been replaced or
  // cleared.
  AddResourceRef(parameter);
  for (u32 g = 0; g < kLayers; ++g) {
    // Each layer owns four consecutive vectors, so layer 2 starts at index 8.
    m_dirtParams[4 * g] = {0, 0, 0, 1};
    m_dirtParams[4 * g + 1] = {0, 0, 1, 0};
    m_dirtParams[4 * g + 2] = {0.5f, 0.5f, 1, 0};
    m_dirtParams[4 * g + 3] = {0, 0, 0, 0};
  }
}

CWeatheringAccessory::~CWeatheringAccessory() {
  HoldResource<CResource>(&m_texture, nullptr);
  ReleaseResourceRef(m_parameter);
}

const S_SHADER_PARAM_LIST* CWeatheringAccessory::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  // The node is a member because its address is returned and has to stay valid after the call.
  m_node = m_pb ? ChainParameters(previous, PBConstantCount(m_options), kPBWeathering)
                : ChainParameters(previous, StandardConstantCount(m_options), kStandardWeathering);
  return &m_node;
}

bool CWeatheringAccessory::InitParameters(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  if (!table) return false;
  const u32 first = m_node.first;
  // Must equal the element count of the packed fades in the parameter table: 4 * 8 = 32 or 4 * 5 =
  // 20.
  const u32 packed = kLayers * (m_pb ? CWeatheringAccessoryPBImplement::kPackedPerLayer
                                     : CWeatheringAccessoryImplement::kPackedPerLayer);
  std::fill(m_packedFades, m_packedFades + packed, 0.0f);
  const f32 zero[4] = {};
  table->SetShaderConstantFloat(first + eWT_WET, 0.0f);
  table->SetShaderConstantFloat3(first + eWT_PACKED_WET, zero);
  table->SetShaderConstantVector(first + eWT_LAYER_FADES, zero);
  // The table works on these member arrays from now on, so the accessory must stay at its address
  // while the table uses them. The chain stops at the first failed attachment and the method then
  // returns false.
  bool ok = table->AttachStorage(first + eWT_DIRT_FADES, m_dirtFades, sizeof m_dirtFades) &&
            table->AttachStorage(first + eWT_PACKED_FADES, m_packedFades, packed * sizeof(f32)) &&
            table->AttachStorage(first + eWT_TEXTURE_PARAMS, m_textureParams, sizeof m_textureParams) &&
            table->AttachStorage(first + eWT_DIRT_PARAMS, m_dirtParams, sizeof m_dirtParams);
  if (m_options.autoDirt) {
    // The turn and control slots sit at 8 and 9 in the standard layout but at 11 and 12 in the
    // physically based one, so Slot chooses the index.
    table->SetShaderConstantVector(Slot(eWT_TURN, eWTPB_TURN), zero);
    ok = ok && table->AttachStorage(Slot(eWT_AUTO_CONTROL, eWTPB_AUTO_CONTROL), m_autoControl, sizeof m_autoControl);
  }
  if (m_options.hsv) {
    const f32 hsv[4] = {0, 0, 1, 0};
    table->SetShaderConstantVector(Slot(eWT_HSV, eWTPB_HSV), hsv);
  }
  return ok;
}

bool CWeatheringAccessoryPBImplement::InitParameters(CShader* shader) {
  for (S_FLOAT_VECTOR4& w : m_weights) w = {};
  if (!CWeatheringAccessory::InitParameters(shader)) return false;
  CShaderParameterTable* table = shader->m_ownTable;
  if (m_options.blendMode) {
    const f32 zero[4] = {};
    table->SetShaderConstantVector(m_node.first + eWTPB_BLEND, zero);
    table->SetShaderConstantVector2(m_node.first + eWTPB_PACKED_BLEND, zero);
  }
  // The weights slot exists only if the slot count reaches it, so it is attached just when the
  // option asks for it. Without the option there is nothing left that could fail.
  return !m_options.blendWeight || table->AttachStorage(m_node.first + eWTPB_WEIGHTS, m_weights, sizeof m_weights);
}

void CWeatheringAccessory::UpdateWetParameters(CShaderParameterTable* table) const {
  const CWeatheringParameter& p = *m_parameter;
  const f32 current = table->Slot(m_node.first + eWT_WET).value.floats[0];
  // In mode 1 the weather alone decides; otherwise the wetter of weather and material wins. With a
  // wetness of 0.2 and a material value of 0.6 that is 0.2 against 0.6.
  f32 w = p.m_wetMode == 1 ? Saturate(p.m_wetness) : Saturate(std::max(p.m_wetness, current));
  // Clamped again because the scale may be above 1.
  w = Saturate(w * p.m_wetColour.w);
  const f32 packed[3] = {Saturate(p.m_wetColour.x * w), Saturate(p.m_wetColour.y * w), Saturate(p.m_wetColour.z * w)};
  table->SetShaderConstantFloat3(m_node.first + eWT_PACKED_WET, packed);
}

// Writes only the first two fades, and at most one of them is above zero: the one for the side the
// object's yaw falls on. Without a camera or a table both stay 0.
void CWeatheringAccessory::ComputeAutoDirt(const CShader* shader, f32* out) const {
  out[0] = out[1] = 0.0f;
  const S_CAMERA* camera = ShaderCamera(shader);
  const CShaderParameterTable* table = shader->m_ownTable;
  if (!camera || !table) return;
  const f32 yaw = table->Slot(Slot(eWT_TURN, eWTPB_TURN)).value.floats[2];
  const f32* q = m_autoControl;
  S_FLOAT_VECTOR4 d;
  Vec4Sub(&d, &camera->eye, &camera->target);
  Vec3Normalize(&d, &d);
  const f32 cameraYaw = std::atan2(d.x, d.z);
  // The direction is negated to get the yaw the weather comes from, so an angle of 0 means that
  // the object faces into it.
  const f32 weatherYaw = std::atan2(-m_parameter->m_weatherDirection[0], -m_parameter->m_weatherDirection[2]);
  const f32 a = WrapAngle(yaw - weatherYaw);
  const f32 b = std::fabs(WrapAngle(yaw - cameraYaw));

  // The two angle and value pairs may be given in either order, so they are sorted before
  // interpolating. Equal angles take v0 and so avoid a division by zero.
  const bool ordered = q[2] > q[0];
  const f32 a0 = (ordered ? q[0] : q[2]) * kDegreesToRadians, v0 = ordered ? q[1] : q[3];
  const f32 a1 = (ordered ? q[2] : q[0]) * kDegreesToRadians, v1 = ordered ? q[3] : q[1];
  f32 s = b < a0 ? v0 : b > a1 ? v1 : a0 == a1 ? v0 : v0 + (b - a0) * (v1 - v0) / (a1 - a0);
  s = Saturate(s);

  const f32 h = q[4] * kDegreesToRadians, wd = q[5] * kDegreesToRadians, m = Saturate(q[6]);
  f32 r = 1.0f;
  // For a positive h the second side spans h to pi - h, so with 45 degrees it covers 45 to 135.
  // For h of zero or below, it covers angles from h upwards and those at or under -pi - h.
  const bool second = h > 0.0f ? (h < a && a < kWeatherPi - h) : (a <= -kWeatherPi - h || a >= h);
  const f32 turned = WrapAngle(a + h);
  // A sector of no width has no edge to fade across.
  if (wd != 0.0f) {
    // On both sides r falls from 1 at a distance wd inside the sector to 0 at its edge, so the
    // dirt fades out before it changes sides. Adding h moves the edge at pi - h onto pi, where the
    // wrapped angle can be compared directly. If both ranges match, the second one counts.
    if (!second) {
      if (h - wd <= a && a <= h) r = 1.0f - (a - (h - wd)) / wd;
      if (-kWeatherPi <= turned && turned <= wd - kWeatherPi) r = 1.0f - (wd - kWeatherPi - turned) / wd;
    } else {
      if (h <= a && a <= h + wd) r = 1.0f - (h + wd - a) / wd;
      if (kWeatherPi - wd <= turned && turned <= kWeatherPi) r = 1.0f - (turned - (kWeatherPi - wd)) / wd;
    }
  }
  r = Saturate(r);
  // The blend value m raises the lowest sector factor, and m = 1 cancels the sector fade. The view
  // factor s remains the upper limit.
  s = std::min(s, (1.0f - m) * r + m);
  out[second ? 1 : 0] = s;
}

void CWeatheringAccessory::WriteDirtTextureParams(CShaderParameterTable* table) {
  u32 count = 5;
  i32 channels[6] = {0, 1, 2, 3, 4, -1};
  const void* data = nullptr;
  u32 bytes = 0;
  // A block of fewer than two words has no channel word.
  if (m_textureValue && FindTaggedBlock(m_textureValue, kChannelBlockTag, &data, &bytes) && bytes >= 8) {
    // The words are put together byte by byte, lowest first, so the block needs no alignment.
    const u8* words = static_cast<const u8*>(data);
    const u32 flags = u32(words[0]) | u32(words[1]) << 8 | u32(words[2]) << 16 | u32(words[3]) << 24;
    const u32 bits = u32(words[4]) | u32(words[5]) << 8 | u32(words[6]) << 16 | u32(words[7]) << 24;
    if (flags & 1) {
      count = 0;
      // Present channels are numbered in order and absent ones get -1. Bits 000101 give the
      // channels 0, -1, 1, -1, -1, -1 and a count of 2.
      for (u32 i = 0; i < 6; ++i) channels[i] = bits >> i & 1 ? i32(count++) : -1;
    }
  }
  for (u32 i = 0; i < 4; ++i) m_textureParams[i] = m_parameter->m_dirtTextureParams[i];
  m_textureParams[4] = f32(count);
  for (u32 i = 0; i < 6; ++i) m_textureParams[5 + i] = f32(channels[i]);
  table->WidenDirtyRange(m_node.first + eWT_TEXTURE_PARAMS, 0, 11);
}

void CWeatheringAccessory::Commit(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  if (!table) return;
  const u32 first = m_node.first;
  const CWeatheringParameter& p = *m_parameter;
  if (m_pb && m_options.blendMode) {
    const f32* b = table->Slot(first + eWTPB_BLEND).value.floats;
    // A weather index other than 0 replaces the material's, which is cut to a whole number, and
    // the larger weight wins. With index 0, weight 0.5 and material values 2.7 and 0.3 the result
    // is 2 and 0.5.
    const f32 packed[2] = {p.m_blendIndex != 0 ? f32(p.m_blendIndex) : std::trunc(b[0]),
                           Saturate(std::max(b[1], p.m_blendWeight))};
    table->SetShaderConstantVector2(first + eWTPB_PACKED_BLEND, packed);
  }
  UpdateWetParameters(table);
  if (m_options.dirtMode == 0) return;

  f32 k[4];
  const f32* current = table->Slot(first + eWT_LAYER_FADES).value.floats;
  // Works on a copy so that the material's own fades stay as set. Automatic dirt replaces the
  // first two, while layers 2 and 3 keep the material's values.
  std::copy(current, current + 4, k);
  if (m_options.autoDirt) ComputeAutoDirt(shader, k);
  static constexpr u32 kStandardInputs[CWeatheringAccessoryImplement::kPackedPerLayer] = {0, 2, 4, 5, 6};
  const u32 perLayer = m_pb ? CWeatheringAccessoryPBImplement::kPackedPerLayer
                            : CWeatheringAccessoryImplement::kPackedPerLayer;
  for (u32 i = 0; i < kLayers; ++i) {
    // The stronger of material and weather counts, and a weather amount of 2 still ends up as 1.
    const f32 f = Saturate(std::max(k[i], p.m_dirtAmounts[i]));
    const f32* inputs = m_dirtFades + i * kFadeInputs;
    f32* out = m_packedFades + i * perLayer;
    if (m_pb) {
      for (u32 j = 0; j < 7; ++j) out[j] = Saturate(inputs[j]) * f;
      out[7] = 0.0f;
    } else {
      for (u32 j = 0; j < perLayer; ++j) out[j] = Saturate(inputs[kStandardInputs[j]]) * f;
    }
  }
  // The loop wrote to the attached array directly, so the table has to be told which floats
  // changed.
  table->WidenDirtyRange(first + eWT_PACKED_FADES, 0, kLayers * perLayer);
  if (m_options.dirtMode != 1) return;
  const u32 slot = BoundTextureSlot(shader, kDirtMapId);
  // Done at every commit that uses the texture, since the accessory keeps the binding and the
  // shader's slot only receives a copy of the pointer.
  if (slot != CShader::kNoSlot) shader->m_textureSlots[slot] = m_textureValue;
  WriteDirtTextureParams(table);
}

bool CWeatheringAccessory::SetTextureParameter(u32 id, const S_TEXTURE_BINDING* value, CResource* texture,
                                               CShader* /*shader*/) {
  if (id != kDirtMapId) return false;
  // The reference covers only the resource. The binding is kept as a plain pointer, so the caller
  // must keep it valid until another one is set.
  HoldResource(&m_texture, texture);
  m_textureValue = value;
  return true;
}

void CWeatheringAccessory::SetParameter(CWeatheringParameter* parameter) { HoldResource(&g_weathering, parameter); }

CWeatheringParameter* CWeatheringAccessory::GetParameter() { return g_weathering; }

// ---- creator ----------------------------------------------------------------------------------------

u32 CWeatheringAccessoryCreator::GetPBConstantCount(const S_SHADER_ACCESSORY_DESC& desc) {
  return CWeatheringAccessory::PBConstantCount(CWeatheringAccessory::ParseOptions(desc));
}

// Has to agree with the count ResolveConstants chains, which comes from the same options and the
// same two functions.
u32 CWeatheringAccessoryCreator::GetConstantCount(const S_SHADER_ACCESSORY_DESC& desc) const {
  return IsPB(desc) ? GetPBConstantCount(desc)
                    : CWeatheringAccessory::StandardConstantCount(CWeatheringAccessory::ParseOptions(desc));
}

u32 CWeatheringAccessoryCreator::GetAccessorySize(const S_SHADER_ACCESSORY_DESC& desc) const {
  return IsPB(desc) ? sizeof(CWeatheringAccessoryPBImplement) : sizeof(CWeatheringAccessoryImplement);
}

// Builds the object in the caller's memory, which must hold at least GetAccessorySize bytes for
// the same description. The constructor needs a weather object, so without a current one nothing
// is built.
CShaderAccessory* CWeatheringAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const {
  CWeatheringParameter* parameter = CWeatheringAccessory::GetParameter();
  if (!parameter) return nullptr;
  const CWeatheringAccessory::S_OPTIONS options = CWeatheringAccessory::ParseOptions(desc);
  if (IsPB(desc)) return new (memory) CWeatheringAccessoryPBImplement(parameter, options);
  return new (memory) CWeatheringAccessoryImplement(parameter, options);
}

// The static creator is constructed on the first call only, so calling this again is harmless.
void CWeatheringAccessoryCreator::Register() { static CWeatheringAccessoryCreator creator; }

}  // namespace orgl
