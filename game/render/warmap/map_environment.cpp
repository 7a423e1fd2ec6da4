/*
 * Turns the selected map preset into the light, fog, water, colour and scene blocks the map is
 * drawn with. Each step run by RefreshMapEnvironment reads the global preset selection and leaves
 * its output alone when no preset is chosen. While a blend runs, most values are mixed from the
 * previous preset to the current one; shadow parameters, scene colours and the scene block switch
 * at once. Weather and camera distance then adjust the main light and the fog, the latter through
 * a global table that is filled on first use and reused while its filled flag is set.
 */
#include "game/render/warmap/map_environment.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/render/warmap/map_camera_distance.h"
#include "game/render/warmap/map_render_settings.h"

// Shared by every fog computation. Its keys hold values of the atmosphere that was current when it
// was filled; clearing the filled flag has it built again.
SMapWeatherFogTable g_weatherFogTable;

namespace {

using orgl::S_FLOAT_VECTOR4;

// Main-light colours at 1186 and 4190 units, per appearance set.
constexpr S_FLOAT_VECTOR4 kLightKeyColours[4][2] = {
    {{3.5f, 3.3f, 3.2f, 1.0f}, {4.0f, 3.8f, 3.7f, 1.0f}},
    {{3.3f, 3.1f, 3.0f, 1.0f}, {3.7f, 3.5f, 3.4f, 1.0f}},
    {{3.5f, 3.3f, 3.2f, 1.0f}, {4.0f, 3.8f, 3.2f, 1.0f}},
    {{3.5f, 3.3f, 3.2f, 1.0f}, {4.0f, 3.8f, 3.7f, 1.0f}},
};
// Up to this distance the main light keeps the preset's own colour.
constexpr f32 kLightKeyStart = 352.0f;
// A key stays in use until 10 units past its distance, so the mix factor can slightly exceed 1
// there.
constexpr f32 kLightKeyMargin = 10.0f;
// Below this camera distance the fog range shrinks with the distance.
constexpr f32 kNearFogDistance = 188.99998f;
constexpr f32 kSlerpTolerance = 0.0003f;

// The factor is not clamped: 0 gives a, 1 gives b, and values outside that range extrapolate.
f32 Mix(f32 a, f32 b, f32 t) { return (1.0f - t) * a + t * b; }

S_FLOAT_VECTOR4 MixVector(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b, f32 t) {
  return {Mix(a.x, b.x, t), Mix(a.y, b.y, t), Mix(a.z, b.z, t), Mix(a.w, b.w, t)};
}

void MixFloats(f32* out, const f32* a, const f32* b, u32 count, f32 t) {
  for (u32 i = 0; i < count; ++i) out[i] = Mix(a[i], b[i], t);
}

S_FLOAT_VECTOR4 Multiply(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}

// No camera counts as distance 0, which keeps the preset's light colour and selects the nearest
// fog key.
f32 CameraDistance(const SMapEnvironmentInputs& in) { return in.camera ? MapCameraDistance(*in.camera) : 0.0f; }

const SMapPresetSelection& Selection() { return g_mapPresetSelection; }
// The cast turns a negative index into a huge one, so check HasPreset before indexing with it.
u32 Current() { return static_cast<u32>(Selection().currentPreset); }
u32 Previous() { return static_cast<u32>(Selection().previousPreset); }

// Light directions point down, without w, normalised.
void FixDirection(S_FLOAT_VECTOR4* d) {
  // The y sign is forced before normalising and x and z are kept: (3, 4, 0) becomes (0.6, -0.8,
  // 0).
  d->w = 0.0f;
  d->y = -std::fabs(d->y);
  Vec3NormalizeSafe(d);
}

// Directions are rotated from one to the other so that they keep their length; colours are mixed
// linearly.
void BlendLightRecord(const SMapLightRecord& a, const SMapLightRecord& b, f32 t, SMapLightRecord* out) {
  out->direction0 = SlerpDirection(a.direction0, b.direction0, t);
  out->direction1 = SlerpDirection(a.direction1, b.direction1, t);
  out->hemisphereDirection = SlerpDirection(a.hemisphereDirection, b.hemisphereDirection, t);
  out->colour0 = MixVector(a.colour0, b.colour0, t);
  out->colour1 = MixVector(a.colour1, b.colour1, t);
  out->block = MixVector(a.block, b.block, t);
  out->hemisphereColour0 = MixVector(a.hemisphereColour0, b.hemisphereColour0, t);
  out->hemisphereColour1 = MixVector(a.hemisphereColour1, b.hemisphereColour1, t);
}

// The record from a set of the table, cross-faded when a blend runs; the
// two main directions always the current preset's.
void BlendedLight(const SMapLightRecord* set, SMapLightRecord* out) {
  const SMapLightRecord& current = set[Current()];
  if (Selection().IsBlending()) {
    // The whole record is blended first and the two main directions are then overwritten, so the
    // hemisphere direction is the only one that really turns during a blend.
    BlendLightRecord(set[Previous()], current, Selection().BlendFactor(), out);
    out->direction0 = current.direction0;
    out->direction1 = current.direction1;
  } else {
    *out = current;
  }
}

// First-kind light from direction and colour 0, fourth-kind from the
// hemisphere part; no ambient.
void TransferLight(orgl::CSceneContext* set, const SMapLightRecord& record, bool halve) {
  if (!set) return;
  // A copy, so that halving changes what the context gets and not the record the caller keeps.
  S_FLOAT_VECTOR4 first[2] = {record.direction0, record.colour0};
  if (halve) {
    first[1].x *= 0.5f;
    first[1].y *= 0.5f;
    first[1].z *= 0.5f;
  }
  set->SetLights0(1, first);
  set->SetLights3(1, &record.hemisphereDirection);
  // Clears an ambient flag left from earlier use of this context, which would otherwise stay in
  // force.
  set->m_state &= ~orgl::kContextAmbient;
}

// Each key is seven floats: distance, near, far factor, density and three atmosphere values. At
// 1186 and 4190 units all four weathers get equal keys, so the weather's effect on the fog fades
// out with distance.
void FillWeatherFogTable(f32 near, const SMapAtmosphere& atmosphere) {
  SMapWeatherFogTable& table = g_weatherFogTable;
  const f32 distances[6] = {24.0f, 80.0f, 180.0f, 362.0f, 1186.0f, 4190.0f};
  const f32 nears[6] = {near, near, near, 250.0f, 640.0f, 2500.0f};
  // The far factor is the far distance at 120 units from the camera; ComputeMapFog scales it. At
  // 1186 units, 500 gives 1186 * 500 / 120, about 4942.
  const f32 farFactors[2][6] = {{600, 500, 400, 350, 500, 500}, {1000, 1000, 1000, 1000, 500, 500}};
  const f32 densities[4][6] = {{8, 9, 10, 10, 10, 10}, {8, 10, 10, 10, 10, 10}, {20, 20, 20, 20, 10, 10},
                               {15, 15, 15, 15, 10, 10}};
  const f32* a = atmosphere.values;
  const f32 own[3] = {a[SMapAtmosphere::kP80], a[SMapAtmosphere::kP84], a[SMapAtmosphere::kP88]};
  const f32 hazy[3] = {0.68f, 0.68f, 0.75f};
  for (u32 w = 0; w < 4; ++w)
    for (u32 k = 0; k < 6; ++k) {
      f32* key = table.keys[w][k];
      key[0] = distances[k];
      key[1] = nears[k];
      key[2] = farFactors[w == 0 ? 0 : 1][k];
      key[3] = densities[w][k];
      // Weather 0 uses the preset's own three values everywhere; the others replace them in the
      // four nearest keys.
      const f32* p = w == 0 || k >= 4 ? own : hazy;
      key[4] = p[0];
      key[5] = p[1];
      key[6] = p[2];
    }
  table.filled = true;
}

}  // namespace

// Rotates a towards b by t times the angle between them, about their cross product. Both should
// have unit length, since the dot product is used directly as the cosine.
S_FLOAT_VECTOR4 SlerpDirection(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b, f32 t) {
  const bool close = std::fabs(a.x - b.x) < kSlerpTolerance && std::fabs(a.y - b.y) < kSlerpTolerance &&
                     std::fabs(a.z - b.z) < kSlerpTolerance && std::fabs(a.w - b.w) < kSlerpTolerance;
  const f32 dot = Vec3Dot(&a, &b);
  // Besides nearly equal directions this catches dot products that rounding pushed out of acos's
  // range. Exactly -1 goes on to the branch for opposite directions.
  if (close || dot < -1.0f || dot >= 1.0f) return b;
  S_FLOAT_VECTOR4 axis;
  Vec3Cross(&axis, &a, &b);
  // Parallel vectors have no usable cross product. The hint is y unless a itself points mostly
  // along y, so that it cannot be parallel to a.
  if (Vec3Dot(&axis, &axis) < 1.0e-12f) {
    // Opposite: any axis across a will do.
    const S_FLOAT_VECTOR4 hint = std::fabs(a.y) < 0.9f ? S_FLOAT_VECTOR4{0, 1, 0, 0} : S_FLOAT_VECTOR4{1, 0, 0, 0};
    Vec3Cross(&axis, &a, &hint);
  }
  // The cross product's length is the sine of the angle, so it needs normalising before it can
  // serve as an axis.
  Vec3NormalizeSafe(&axis);
  axis.w = 0.0f;
  orgl::S_FLOAT_MATRIX44 rotation;
  Mat44FromAxisAngle(&rotation, &axis, t * std::acos(dot));
  S_FLOAT_VECTOR4 out;
  Vec4Transform(&out, &rotation, &a);
  return out;
}

// Needs a chosen preset and non-null presets; neither is checked here. The tints come last, so
// they also colour what the distance keys produced.
void ComputeMainLight(const SMapEnvironmentInputs& in, SMapLightRecord* out) {
  const CMapEnvironmentPresets& table = *in.presets;
  BlendedLight(table.mainLights, out);
  // The distance colours wait until a blend has ended; until then the blended colour stands.
  if (!Selection().IsBlending()) {
    const f32 d = CameraDistance(in);
    if (d > kLightKeyStart) {
      const u32 set = in.appearanceSet < kMapPresetGroups ? in.appearanceSet : 0;
      // Key 0 is the colour of the set's first variant, whichever variant is current.
      const S_FLOAT_VECTOR4 colours[3] = {table.mainLights[set * kMapPresetVariants].colour0,
                                          kLightKeyColours[set][0], kLightKeyColours[set][1]};
      for (u32 k = 0; k < 3; ++k) {
        // Finds the first key whose distance plus margin lies beyond the camera. At 2688 units
        // that is the 4190 key.
        if (kMapLightKeyDistances[k] + kLightKeyMargin <= d) continue;
        if (k == 0) {
          out->colour0 = colours[0];
        } else {
          const f32 from = kMapLightKeyDistances[k - 1];
          // At 2688 between 1186 and 4190 this is 1502 / 3004 = 0.5, which for set 0 gives a red
          // of 3.75.
          const f32 f = (d - from) / (kMapLightKeyDistances[k] - from);
          out->colour0 = MixVector(colours[k - 1], colours[k], f);
        }
        break;
      }
    }
  }
  FixDirection(&out->direction0);
  FixDirection(&out->direction1);
  out->colour0 = Multiply(out->colour0, in.weather.tintA);
  out->hemisphereColour0 = Multiply(out->hemisphereColour0, in.weather.tintB);
  out->hemisphereColour1 = Multiply(out->hemisphereColour1, in.weather.tintB);
}

// The extra lights take neither the distance colours nor the weather tints.
void ComputeExtraLight(const SMapEnvironmentInputs& in, u32 slot, SMapLightRecord* out) {
  BlendedLight(slot == 0 ? in.presets->extraLights0 : in.presets->extraLights1, out);
  FixDirection(&out->direction0);
  FixDirection(&out->direction1);
}

void ApplyMapLighting(const SMapEnvironmentInputs& in, SMapEnvironmentBlocks* out) {
  if (!Selection().HasPreset()) return;
  // Missing settings count as shadows on, so nothing is halved.
  const bool halve = in.settings && in.settings->shadowsEnabled == 0;
  ComputeMainLight(in, &out->mainLight);
  TransferLight(out->mainLights, out->mainLight, halve);
  ComputeExtraLight(in, 0, &out->extraLight0);
  TransferLight(out->lightsD[0], out->extraLight0, halve);
  ComputeExtraLight(in, 1, &out->extraLight1);
  TransferLight(out->lightsD[1], out->extraLight1, halve);
  if (orgl::CSceneContext* set = out->lightsE) {
    // The direction is read from the output blocks, so the caller must have stored it there
    // beforehand. The colour is fixed and follows no preset.
    const S_FLOAT_VECTOR4 light[2] = {out->lightEDirection, {2.3f, 2.3f, 2.3f, 1.0f}};
    set->SetLights0(1, light);
    const f32 ambient[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    set->SetAmbient(ambient);
  }
}

// Writes the atmosphere even when fog is off, but leaves the fog block as it was for mode 0 or
// missing settings.
void ComputeMapFog(const SMapEnvironmentInputs& in, SMapAtmosphere* atmosphere, orgl::S_FOG_BLOCK* fog,
                   bool useCameraDistance) {
  if (!Selection().HasPreset()) return;
  const SMapAtmosphere& current = in.presets->atmosphere[Current()];
  if (Selection().IsBlending())
    MixFloats(atmosphere->values, in.presets->atmosphere[Previous()].values, current.values, 36,
              Selection().BlendFactor());
  else
    *atmosphere = current;
  const u32 fogMode = in.settings ? in.settings->fogMode : 0;
  if (fogMode == 0) return;
  f32* a = atmosphere->values;
  // Mode 2 is height fog; any other non-zero mode is treated as linear.
  const bool heightMode = fogMode == 2;
  f32 near = a[heightMode ? SMapAtmosphere::kHeightNear : SMapAtmosphere::kLinearNear];
  f32 far = a[heightMode ? SMapAtmosphere::kHeightFar : SMapAtmosphere::kLinearFar];

  if (useCameraDistance) {
    if (!g_weatherFogTable.filled) FillWeatherFogTable(near, *atmosphere);
    const SMapWeatherView& weather = in.weather;
    f32 keys[6][7];
    // The table has four weathers, so larger indices are held at the last one.
    const u32 w0 = std::min<u32>(weather.strongest0, 3), w1 = std::min<u32>(weather.strongest1, 3);
    if (weather.blend == 0.0f)
      std::memcpy(keys, g_weatherFogTable.keys[w0], sizeof keys);
    else if (weather.blend == 1.0f)
      std::memcpy(keys, g_weatherFogTable.keys[w1], sizeof keys);
    else
      MixFloats(&keys[0][0], &g_weatherFogTable.keys[w0][0][0], &g_weatherFogTable.keys[w1][0][0], 42, weather.blend);

    const f32 d = CameraDistance(in);
    f32 key[7];
    u32 k = 0;
    while (k < 6 && keys[k][0] <= d) ++k;
    // k is the first key beyond the camera. Past the last key or before the first, the end key is
    // used unmixed, which also keeps k - 1 in range.
    if (k == 6) {
      std::memcpy(key, keys[5], sizeof key);
    } else if (k == 0) {
      std::memcpy(key, keys[0], sizeof key);
    } else {
      // At 100 units k is 2 and f is (100 - 80) / (180 - 80) = 0.2, so for weather 0 the far
      // factor is 0.8 * 500 + 0.2 * 400 = 480.
      const f32 f = (d - keys[k - 1][0]) / (keys[k][0] - keys[k - 1][0]);
      MixFloats(key, keys[k - 1], keys[k], 7, f);
    }
    near = key[1];
    const f32 farFactor = key[2];
    // Stored back into the atmosphere, so the height fog below and the caller both see the
    // adjusted values.
    a[SMapAtmosphere::kDensity] = key[3];
    a[SMapAtmosphere::kP80] = key[4];
    a[SMapAtmosphere::kP84] = key[5];
    a[SMapAtmosphere::kP88] = key[6];
    if (d < kNearFogDistance) {
      // Near shrinks in proportion to the distance and meets the unscaled value at the limit, so
      // it does not jump there.
      near = d * near / kNearFogDistance;
      far = farFactor * std::pow(d / 120.0f, 0.7f);
    } else {
      far = d * farFactor / 120.0f;
    }
  }
  // Keeps the range above zero, for instance at distance 0, where near and far both come out as 0.
  if (far <= near) far = near + 0.1f;

  if (heightMode) {
    const f32* colour = &a[SMapAtmosphere::kHeightColour];
    std::memcpy(fog->colour, colour, 16);
    orgl::SetupFogBlockMode4(fog, near, far, &a[SMapAtmosphere::kHeightParams], colour, a[SMapAtmosphere::kHeight96],
                             a[SMapAtmosphere::kDensity], a[SMapAtmosphere::kHeight104]);
    return;
  }
  const f32* colour = &a[SMapAtmosphere::kLinearColour];
  // The settings cannot be null here, since that would have meant mode 0 and an early return.
  if (in.settings->ShadowsOn()) {
    orgl::SetupFogBlock(fog, orgl::eFOG_LINEAR, near, far, colour);
    return;
  }
  // Without shadows the colour's fourth value stretches the range.
  const f32 stretch = a[SMapAtmosphere::kLinearColourW];
  // A stretch of 0 or less leaves the fog block unchanged, which also avoids dividing by zero.
  if (stretch > 0.0f) {
    const f32 linearNear = a[SMapAtmosphere::kLinearNear];
    const f32 opaque[4] = {colour[0], colour[1], colour[2], 1.0f};
    // With a preset range of 100 to 1100 and a stretch of 0.5, far becomes 1000 / 0.5 + 100 =
    // 2100. The colour goes in with a fourth value of 1 because its own served as the stretch.
    orgl::SetupFogBlock(fog, orgl::eFOG_LINEAR, near, (a[SMapAtmosphere::kLinearFar] - linearNear) / stretch + linearNear,
                        opaque);
  }
}

void ApplyMapShadowParams(const SMapEnvironmentInputs& in, SMapEnvironmentBlocks* out) {
  if (!Selection().HasPreset()) return;
  std::memcpy(out->shadowParams, in.presets->shadowParams[Current()], sizeof out->shadowParams);
}

void ApplyMapParamBlocks(const SMapEnvironmentInputs& in, SMapEnvironmentBlocks* out) {
  if (!Selection().HasPreset()) return;
  const SMapParamRecord& current = in.presets->paramRecords1[Current()];
  if (!Selection().IsBlending()) {
    out->calmWater = current.calmWater;
    out->streamWater = current.streamWater;
    return;
  }
  const SMapParamRecord& previous = in.presets->paramRecords1[Previous()];
  const f32 t = Selection().BlendFactor();
  auto blend = [t](const SMapParamBlock& from, const SMapParamBlock& to) {
    // Values 0 to 15 and 20 to 22 are mixed and 16 to 19 copied from the current preset, so of
    // these defaults only the last, value 23, survives.
    SMapParamBlock block{{1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 32.0f, 10.0f, 1.0f, 1.0f, 1.0f, 0, 0, 0}};
    MixFloats(&block.values[0], &from.values[0], &to.values[0], 16, t);
    std::memcpy(&block.values[16], &to.values[16], 16);
    MixFloats(&block.values[20], &from.values[20], &to.values[20], 3, t);
    return block;
  };
  out->calmWater = blend(previous.calmWater, current.calmWater);
  out->streamWater = blend(previous.streamWater, current.streamWater);
}

void ApplyMapColorBlock(const SMapEnvironmentInputs& in, SMapEnvironmentBlocks* out) {
  if (!Selection().HasPreset()) return;
  const SMapColorBlock& current = in.presets->colorBlocks[Current()];
  if (Selection().IsBlending())
    MixFloats(out->colorBlock.values, in.presets->colorBlocks[Previous()].values, current.values, 12,
              Selection().BlendFactor());
  else
    out->colorBlock = current;
  // Clamps to 0 to 1 with or without a blend, so presets outside that range are cut as well.
  for (f32& v : out->colorBlock.values) {
    if (v >= 1.0f) v = 1.0f;
    if (v <= 0.0f) v = 0.0f;
  }
}

void ApplyMapVectorBlock(const SMapEnvironmentInputs& in, SMapEnvironmentBlocks* out) {
  if (!Selection().HasPreset()) return;
  const SMapVectorBlock& current = in.presets->vectorBlocks[Current()];
  if (!Selection().IsBlending()) {
    out->vectorBlock = current;
    return;
  }
  const SMapVectorBlock& previous = in.presets->vectorBlocks[Previous()];
  const f32 t = Selection().BlendFactor();
  for (u32 i = 0; i < 4; ++i) {
    S_FLOAT_VECTOR4& v = out->vectorBlock.vectors[i];
    // This is therefore the w stored before the blend began, until the first pass after the blend
    // copies the whole block.
    const f32 w = v.w;  // the blend leaves the w values
    v = MixVector(previous.vectors[i], current.vectors[i], t);
    v.w = w;
  }
}

void ApplyMapSceneColors(const SMapEnvironmentInputs& in, SMapEnvironmentBlocks* out) {
  // Tests the index against the table's size as well, since the copy below would otherwise read
  // past its end.
  if (!Selection().HasPreset() || Current() >= kMapPresetCount) return;
  out->sceneColors = in.presets->sceneColors[Current()];
}

void ApplyMapSceneBlock(const SMapEnvironmentInputs& in, SMapEnvironmentBlocks* out) {
  if (!Selection().HasPreset() || Current() >= kMapPresetCount) return;
  out->sceneBlock = in.presets->sceneBlocks[Current()];
}

void RefreshMapEnvironment(const SMapEnvironmentInputs& in, SMapEnvironmentBlocks* out) {
  if (!Selection().HasPreset()) return;
  ApplyMapLighting(in, out);
  // Passing true brings in the camera distance and the weather; with false the preset's own near
  // and far are used.
  ComputeMapFog(in, &out->atmosphere, &out->fog, true);
  ApplyMapShadowParams(in, out);
  ApplyMapParamBlocks(in, out);
  ApplyMapColorBlock(in, out);
  ApplyMapVectorBlock(in, out);
  ApplyMapSceneColors(in, out);
  ApplyMapSceneBlock(in, out);
}
