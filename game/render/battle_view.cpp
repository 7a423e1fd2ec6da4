/*
 * Keeps the render state of one battle view and packs it into raw float words for export. Crowd
 * counts and distances come from detail rows, picked by the CrowdDensity setting or replaced by
 * one fixed row when two play. Update advances the colour fade that StartFade arms, and
 * ExportViewParams writes camera, light direction, fade and distances into the caller's entry. The
 * two environment modifiers rewrite floats of a block and are armed together by
 * SetupBattleViewModifiers; the tint goes through the HSV conversions to remove colour.
 */
#include "game/render/battle_view.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

#include "game/data/campaign_services.h"
#include "game/render/model_draw_list_set.h"
#include "game/render/renderer.h"
#include "game/render/scene_root.h"

const SCrowdDetailRow kCrowdDetailRows[3] = {
    {96, 72, 64, {0, 0, 0, 0, 0}},
    {256, 128, 64, {4000.0f, 8000.0f, 7500.0f, 7000.0f, 4500.0f}},
    {512, 256, 64, {4000.0f, 8000.0f, 7500.0f, 7000.0f, 4500.0f}},
};
const SCrowdDetailRow kTwoPlayerDetail = {512, 70, 20, {2500.0f, 3000.0f, 7500.0f, 7000.0f, 2000.0f}};

namespace {

// Setting 0 is the richest: it maps to count row 2 (512 and 256), while 2 maps to row 0 (96 and
// 72). The distance map differs, so setting 2 pairs the counts of row 0 with the distances of row
// 1.
constexpr u32 kCountRowOf[3] = {2, 1, 0};
constexpr u32 kDistanceRowOf[3] = {2, 2, 1};

u32 CrowdDensity() {
  const u32 v = GetRendererSetting(kSettingCrowdDensity);
  // A value past the maps reads as 0, which selects the largest counts.
  return v < 3 ? v : 0;
}
const SCrowdDetailRow& CountRow() {
  return IsTwoPlayerBattle() ? kTwoPlayerDetail : kCrowdDetailRows[GetDetailCountRow()];
}
const SCrowdDetailRow& DistanceRow() {
  return IsTwoPlayerBattle() ? kTwoPlayerDetail : kCrowdDetailRows[GetDetailDistanceRow()];
}

}  // namespace

u32 GetDetailCountRow() { return kCountRowOf[CrowdDensity()]; }
u32 GetDetailDistanceRow() { return kDistanceRowOf[CrowdDensity()]; }

// ---- CBattleView ----------------------------------------------------------------------------------

CBattleView::CBattleView() {
  SetDistancesFromRow();
  const SCrowdDetailRow& row = CountRow();
  m_countA = row.countA;
  // Count B starts at the row's initial value, 64 or 20, and reaches its maximum only in
  // UpdateDetailLevel.
  m_countB = row.initialCountB;
}

void CBattleView::SetDistancesFromRow() {
  const SCrowdDetailRow& row = DistanceRow();
  std::copy(std::begin(row.distances), std::end(row.distances), m_distances);
}

bool CBattleView::Init(u32 layout, u32 renderWidth, u32 renderHeight, orgl::IMemoryAllocator* allocator) {
  if (!CSceneView::Init(layout, renderWidth, renderHeight, allocator)) return false;
  m_followedPlayer = nullptr;
  SetDistancesFromRow();
  m_fadeTime = 0.0f;
  m_fadeActive = 0;
  return true;
}

void CBattleView::Term() {
  // The parts belong to the battle: a view that goes keeps none of them.
  m_partCount = 0;
  CSceneView::Term();
}

bool CBattleView::AddPart(CBattleViewPart* part) {
  if (!part || m_partCount >= kMaxParts) return false;
  for (u32 i = 0; i < m_partCount; ++i)
    if (m_parts[i] == part) return false;
  m_parts[m_partCount++] = part;
  return true;
}

bool CBattleView::RemovePart(CBattleViewPart* part) {
  for (u32 i = 0; i < m_partCount; ++i) {
    if (m_parts[i] != part) continue;
    // Closing the gap keeps the order of adding: taking B from A, B, C leaves A, C and a null
    // third slot.
    for (u32 k = i + 1; k < m_partCount; ++k) m_parts[k - 1] = m_parts[k];
    m_parts[--m_partCount] = nullptr;
    return true;
  }
  return false;
}

void CBattleView::Update(f32 step) {
  CSceneView::Update(step);
  m_fadeTime -= step * m_fadeRate;
  // Landing on exactly 0 keeps the fade active; only a result below 0 ends it, and that update
  // does no easing.
  if (m_fadeTime < 0.0f) {
    m_fadeTime = 0.0f;
    m_fadeActive = 0;
    return;
  }
  // Closes a tenth of the gap per call, whatever the step: from 0 towards 1 the values run 0.1,
  // 0.19, 0.271.
  for (u32 k = 0; k < 4; ++k) m_fadeColourB[k] = 0.9f * m_fadeColourB[k] + 0.1f * m_fadeTarget[k];
}

// Colour B is not reset, so a new fade eases on from wherever it stands.
void CBattleView::StartFade(f32 time, f32 rate, const f32 colourA[4], const f32 target[4]) {
  m_fadeTime = time;
  m_fadeRate = rate;
  m_fadeActive = 1;
  std::copy(colourA, colourA + 4, m_fadeColourA);
  std::copy(target, target + 4, m_fadeTarget);
}

void CBattleView::UpdateDetailLevel(f32 /*step*/, u32 /*restore*/) {
  const SCrowdDetailRow& row = CountRow();
  m_countA = row.countA;
  m_countB = row.countB;
  SetDistancesFromRow();
  if (g_pModelDrawListSet) {
    g_pModelDrawListSet->fullDetailLimit = m_countA;
    g_pModelDrawListSet->casterLimit = m_countB;
  }
  // The game lifts every limit after the first update of a frame.
  std::fill(std::begin(m_distances), std::end(m_distances), kUnlimited);
}

void CBattleView::ExportViewParams(SViewExport* entries, u32 index) const {
  assert(index < 2 && "one entry per player view");
  f32* w = entries[index].words;
  const CSceneCamera& camera = GetCamera(1);
  std::memcpy(w, &camera.viewProjection, 16 * sizeof(f32));
  std::memcpy(w + 16, &camera.eye, 4 * sizeof(f32));
  // Row 6: the unit direction of environment floats 4-6.
  const f32* e = GetEnvironment();
  orgl::S_FLOAT_VECTOR4 d{e[4], e[5], e[6], 0.0f};
  const f32 length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // A vector of almost no length is exported as it is, since dividing by it could give infinities
  // or NaN.
  if (length > 1.1920929e-7f) d = {d.x / length, d.y / length, d.z / length, 0.0f};
  w[24] = d.x, w[25] = d.y, w[26] = d.z, w[27] = 0.0f;
  std::copy(m_fadeColourA, m_fadeColourA + 4, w + 28);
  std::copy(m_fadeColourB, m_fadeColourB + 4, w + 32);
  w[36] = m_fadeTime;
  // Copied bit for bit: the two integers land in words 37 and 38 without conversion to float.
  std::memcpy(w + 37, m_fadeWords, sizeof(m_fadeWords));
  w[39] = m_distances[1];
  w[40] = m_distances[0];
  w[41] = m_distances[2];
  w[42] = m_distances[3];
  w[43] = m_distances[4];
}

// ---- environment modifiers -----------------------------------------------------------------------

void CViewEnvOverride::Capture(const f32* block) {
  for (u32 k = 0; k < kValues; ++k) values[k] = block[kFloats[k]];
}

void CViewEnvOverride::Apply(f32* block) const {
  if (!enabled || GetRendererSetting(kSettingShadows) == 3) return;
  for (u32 k = 0; k < kValues; ++k) block[kFloats[k]] = values[k];
}

// Multiplies in place, so each call needs a fresh block: float 45 at 2 becomes 20, and a second
// pass would make it 200.
void CEnvTint::Apply(f32* block) const {
  if (!enabled) return;
  block[45] *= 10.0f;
  orgl::S_FLOAT_VECTOR4 direction;
  DirectionFromYawPitch(&direction, -165.0f, 0.0f);
  block[12] = direction.x, block[13] = direction.y, block[14] = direction.z;
  orgl::S_FLOAT_VECTOR4 hsv = RgbToHsv({block[8], block[9], block[10], block[11]});
  // With saturation 0, HsvToRgb returns the value in all three channels, so {0.8, 0.2, 0.4}
  // becomes a grey of 0.8.
  hsv.y = 0.0f;
  const orgl::S_FLOAT_VECTOR4 rgb = HsvToRgb(hsv);
  block[8] = rgb.x, block[9] = rgb.y, block[10] = rgb.z, block[11] = rgb.w;
  block[553] = 1.0f;
  block[554] = 1.0f;
  block[165] *= 6.0f;
}

void SetupBattleViewModifiers(CViewEnvOverride* override, CEnvTint* tint, const f32* block, u32 cameraType,
                              u32 areaFlags) {
  override->enabled = 0;
  tint->enabled = 0;
  constexpr u32 kMotionCamera = 13;
  if (cameraType != kMotionCamera || (areaFlags & kAreaViewProfile) == 0) return;
  tint->enabled = 1;
  override->enabled = 1;
  // Capture fills all eleven values, so it must come before the fixed ones. Through kFloats,
  // values 0, 1, 5, 7 and 8 land in floats 60, 61, 65, 67 and 69.
  override->Capture(block);
  override->values[0] = 300.0f;
  override->values[1] = 1600.0f;
  override->values[5] = 0.07f;
  override->values[7] = 0.005f;
  override->values[8] = 0.005f;
}

// ---- colour conversions -----------------------------------------------------------------------------

orgl::S_FLOAT_VECTOR4 RgbToHsv(const orgl::S_FLOAT_VECTOR4& c) {
  const f32 maximum = std::max({c.x, c.y, c.z}), minimum = std::min({c.x, c.y, c.z});
  const f32 range = maximum - minimum;
  f32 hue = 0.0f;
  if (range > 0.0f) {
    // For {1, 0, 1} red matches first: (0 - 1) / 1 = -1, a sixth of that is -0.167, and the wrap
    // below makes it 0.833.
    if (maximum == c.x) {
      hue = (c.y - c.z) / range;
    } else if (maximum == c.y) {
      hue = 2.0f + (c.z - c.x) / range;
    } else {
      hue = 4.0f + (c.x - c.y) / range;
    }
    hue /= 6.0f;
    if (hue < 0.0f) hue += 1.0f;
  }
  const f32 saturation = maximum > 0.0f ? range / maximum : 0.0f;
  return {hue, saturation, maximum, c.w};
}

orgl::S_FLOAT_VECTOR4 HsvToRgb(const orgl::S_FLOAT_VECTOR4& c) {
  const f32 v = c.z, s = c.y;
  if (s <= 0.0f) return {v, v, v, c.w};
  f32 h = (c.x - std::floor(c.x)) * 6.0f;
  // A hue just below 0 can round up to a full turn, giving h = 6. The clamp keeps it in sector 5
  // with f = 1, which yields the same red as hue 0.
  const u32 sector = std::min(static_cast<u32>(h), 5u);
  const f32 f = h - static_cast<f32>(sector);
  const f32 p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
  switch (sector) {
    case 0: return {v, t, p, c.w};
    case 1: return {q, v, p, c.w};
    case 2: return {p, v, t, c.w};
    case 3: return {p, q, v, c.w};
    case 4: return {t, p, v, c.w};
    default: return {v, p, q, c.w};
  }
}

// ---- scene parameter defaults ----------------------------------------------------------------------

void InitSceneParams(u32* words) {
  const u32* d = kPassParameterDefaults;
  words[2] = d[32];
  words[3] = d[33];
  words[4] = d[34];
  words[5] = d[31];
  words[6] = 0;
  // The block is addressed as integers, so floats go in by bit pattern; assigning 1.0f would store
  // the integer 1.
  const u32 one = std::bit_cast<u32>(1.0f);
  for (u32 k = 7; k <= 18; ++k) words[k] = one;
  words[20] = d[50];
  words[21] = d[51];
  // Indices 0, 5, 10 and 15 are the diagonal, so words 24-39 and 44-59 each become a 4x4 identity
  // matrix.
  for (u32 base : {24u, 44u})
    for (u32 k = 0; k < 16; ++k) words[base + k] = k % 5 == 0 ? one : 0;
  words[40] = 0;
  words[60] = 0;
}
