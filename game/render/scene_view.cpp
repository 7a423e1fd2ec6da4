/*
 * Blends a preset block into one flat record of environment values and hands that record out to
 * light contexts, packed parameter groups, material objects, wind and mask layers. Update drives
 * it: transitions advance, ApplyEnvironment picks time slots and interpolates (or copies an
 * external block), listeners receive the record, then Distribute splits it up. Gusts and the wind
 * vector run last because they use what Distribute stored. SyncCameras runs separately; it reads
 * overrides from the latest record and supplies the camera that camera-relative lights turn with.
 * Init must succeed before contexts can receive lights, and Term or the destructor releases what
 * Init created.
 */
#include "game/render/scene_view.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace {

// Lower bound for divisors and the smallest gap added between the near and far planes.
constexpr f32 kEpsilon = 1.1920929e-5f;
constexpr f32 kPi = 3.14159265358979f;

// Sixteenth entry closes the table for slot 14's blend towards slot 0.
constexpr f32 kTimeSlotStarts[kEnvironmentTimeSlots + 1] = {0.0f,  3.5f,  4.5f,  5.5f,  5.5f,  6.0f,
                                                             6.5f,  12.0f, 16.0f, 17.0f, 18.0f, 18.0f,
                                                             18.9f, 19.8f, 24.0f, 0.0f};

struct SLayoutRow {
  u32 widthDivisor, heightDivisor;
  f32 xOfWidth, yOfHeight;  // fractions of the render size
  f32 aspect;
};
constexpr SLayoutRow kLayouts[] = {
    {1, 1, 0.0f, 0.0f, 16.0f / 9.0f},   {2, 1, 0.0f, 0.0f, 8.0f / 9.0f},  {2, 1, 0.5f, 0.0f, 8.0f / 9.0f},
    {1, 2, 0.0f, 0.0f, 32.0f / 9.0f},   {1, 2, 0.0f, 0.5f, 32.0f / 9.0f}, {2, 2, 0.125f, 0.0f, 16.0f / 9.0f},
    {2, 2, 0.375f, 0.5f, 16.0f / 9.0f},
};
constexpr u32 kLayoutCount = sizeof(kLayouts) / sizeof(kLayouts[0]);

// `out` may be the same array as `a`, because each element is read before it is written;
// ApplyEnvironment relies on this.
void LerpEnvironmentRecord(f32* out, const f32* a, const f32* b, f32 t) {
  for (u32 i = 0; i < kEnvironmentRecordFloats; ++i) out[i] = (1.0f - t) * a[i] + t * b[i];
}

// A transition's factor; completes it when its time is up.
void AdvancePair(u32* current, u32 target, f32 duration, f32* elapsed, f32* blend, f32 step) {
  // With nothing to do, blend and elapsed keep their last values, so readers must compare current
  // with target before using the blend.
  if (*current == target) return;
  *blend = duration <= 0.0f ? 1.0f : *elapsed / duration;
  // The blend is taken before the step is added. With duration 1 and steps of 0.5, successive
  // calls give 0, 0.5 and 1, and the third call completes the transition. A duration of zero or
  // less completes on the first call.
  if (*blend >= 1.0f) {
    *blend = 1.0f;
    *current = target;
  }
  *elapsed += step;
}

// Hours wrapped into [0, 24) so that a slot is always found.
f32 WrapHours(f32 hours) {
  if (!std::isfinite(hours)) return 0.0f;
  // fmod keeps the sign of its input: -25 becomes -1 here and 23 after the next line.
  hours = std::fmod(hours, 24.0f);
  if (hours < 0.0f) hours += 24.0f;
  // A tiny negative remainder plus 24 can round to exactly 24, which would lie outside the range,
  // so it becomes 0.
  return hours < 24.0f ? hours : 0.0f;
}

// The unit vector of (x, y, z); `previous` for a zero or non-finite one.
orgl::S_FLOAT_VECTOR4 DirectionOr(const f32* v, const orgl::S_FLOAT_VECTOR4& previous) {
  const f32 length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // The negated comparison also catches NaN. Components whose squares overflow give an infinite
  // length and fall back to `previous` too.
  if (!(length > 0.0f) || !std::isfinite(length)) return previous;
  return {v[0] / length, v[1] / length, v[2] / length, 0.0f};
}

// A value the passes read as an integer: truncated, NaN 0, held within i32.
f32 AsInteger(f32 value) {
  // NaN has to go first, as clamp would pass it through. The bounds below are the largest f32
  // magnitude under 2^31, so a later conversion to i32 cannot overflow.
  if (!(value == value)) return 0.0f;
  return std::trunc(std::clamp(value, -2147483520.0f, 2147483520.0f));
}

// --- light sets

constexpr u32 kLightSetCapacity = 4 | 1u << 12 | orgl::kContextAmbient | orgl::kContextExtras;
constexpr u32 kSunSetCapacity = 1 | orgl::kContextAmbient;
constexpr u32 kAuxSetCapacity = 1 | 1u << 12 | orgl::kContextAmbient;
// Indexed by context. This is the number in use, not the number stored: DistributeLights writes
// four directional records into contexts 0 and 2-4 whatever is listed here.
constexpr u32 kActiveLights[CSceneView::kContexts] = {2, 2, 3, 2, 2, 1, 1};
// Colour scales of lights 0-3 in contexts 2-4.
constexpr u32 kLightScaleValues[3][4] = {{58, 49, 50, 51}, {59, 53, 54, 55}, {58, 49, 50, 51}};
constexpr f32 kBlackAmbient[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// A directional record: direction, colour.
using DirectionalLight = orgl::S_FLOAT_VECTOR4[2];

// The fourth component is fixed at 1 and does not take part in the scaling.
orgl::S_FLOAT_VECTOR4 ScaledColour(const orgl::S_FLOAT_VECTOR4& c, f32 scale) {
  return {c.x * scale, c.y * scale, c.z * scale, 1.0f};
}

// Directional lights down, light 0 white, the rest black; the hemisphere
// record up and black; `active` lights in use, extra values 0.
void ResetLightSet(orgl::CSceneContext* context, u32 active) {
  DirectionalLight lights[4];
  // Must not exceed 4, the size of the local array; the sets Init creates ask for four directional
  // lights or one.
  const u32 capacity = context->Capacity(orgl::eLIGHT_DIRECTIONAL);
  for (u32 i = 0; i < capacity; ++i) {
    lights[i][0] = {0.0f, -1.0f, 0.0f, 0.0f};
    lights[i][1] = i == 0 ? orgl::S_FLOAT_VECTOR4{1.0f, 1.0f, 1.0f, 1.0f} : orgl::S_FLOAT_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
  }
  const f32 noExtras[4] = {};
  // The first call covers the full capacity so that unused records hold defined values; the second
  // passes only the active count. Swapping them would leave the whole capacity in use.
  context->SetLights0WithExtra(capacity, lights[0], noExtras);
  context->SetLights0WithExtra(active, lights[0], noExtras);
  if (context->Capacity(orgl::eLIGHT_HEMISPHERE)) {
    orgl::S_FLOAT_VECTOR4* hemisphere = context->Lights(orgl::eLIGHT_HEMISPHERE);
    hemisphere[0] = {0.0f, 1.0f, 0.0f, 0.0f};
    hemisphere[1] = hemisphere[2] = {0.0f, 0.0f, 0.0f, 1.0f};
  }
}

// --- parameter groups

struct SGroupSpan {
  u16 first, count;
  u16 constants;  // words after the copy that hold a fixed value
};
// Rows are indexed by EEnvironmentGroup, and the groups lie back to back in m_groupWords: group 0
// at word 0, group 1 at word 10, group 2 at word 26. A constant takes a word of its own, so the
// row with 5 values and 1 constant occupies six.
constexpr SGroupSpan kEnvironmentGroups[eENV_GROUP_COUNT] = {
    {82, 10, 0},  {92, 16, 0},  {110, 12, 0}, {123, 10, 0}, {133, 9, 0}, {142, 11, 0}, {153, 5, 1}, {200, 14, 0},
    {214, 20, 0}, {234, 78, 0}, {315, 16, 0}, {372, 46, 0}, {530, 5, 0}, {553, 2, 0},  {556, 7, 0},
};
constexpr f32 kSubsurfaceConstant = 100.0f;

constexpr u32 EnvironmentGroupOffset(u32 group) {
  u32 offset = 0;
  for (u32 g = 0; g < group; ++g) offset += kEnvironmentGroups[g].count + kEnvironmentGroups[g].constants;
  return offset;
}
// Changing a span without resizing the word array stops the build here instead of overrunning the
// array at run time.
static_assert(EnvironmentGroupOffset(eENV_GROUP_COUNT) == CSceneView::kGroupWords);

// The word of the groups that holds a copied value.
constexpr u32 GroupWordOf(u32 value) {
  // Value 101 lies in group 1, which starts at value 92 and word 10, so the result is 10 + 101 -
  // 92 = 19.
  for (u32 g = 0; g < eENV_GROUP_COUNT; ++g)
    if (value >= kEnvironmentGroups[g].first && value < kEnvironmentGroups[g].first + kEnvironmentGroups[g].count)
      return EnvironmentGroupOffset(g) + value - kEnvironmentGroups[g].first;
  // One past the last word, for a value in no group. Callers index with the result unchecked, so
  // the value lists below may name only values that a span covers.
  return CSceneView::kGroupWords;
}

// First of three consecutive values each; all three must lie in the same group.
constexpr u32 kGroupDirections[] = {95, 101, 214};
constexpr u32 kGroupIntegers[] = {157, 233, 401, 560, 561, 562};
constexpr u32 kGroupCounts[] = {147, 148, 319};  // non-negative integers
constexpr u32 kScaleWordValues[4] = {587, 588, 595, 596};

// Reads twelve consecutive floats: five values, two colours of three, and the last one. The source
// must hold at least that many.
void FillParameterBlock(SEnvironmentParameterBlock* block, const f32* v) {
  *block = {};
  block->count = 4;
  std::copy_n(v, 5, block->values);
  for (u32 c = 0; c < 2; ++c) {
    std::copy_n(v + 5 + 3 * c, 3, block->colours[c]);
    block->colours[c][3] = 1.0f;
  }
  block->last = v[11];
}

// --- physically based parameter records: runs of values, in order

struct SValueRun {
  u16 first, count;
};
// A run with count 0 only pads the row and copies nothing. The records come to 32, 28 and 14
// words, which must fit SPbrRecord's word array.
constexpr SValueRun kPbrRuns[CSceneView::kPbrRecords][4] = {
    {{158, 16}, {553, 3}, {563, 12}, {590, 1}},
    {{174, 13}, {555, 1}, {575, 12}, {590, 2}},
    {{187, 13}, {592, 1}, {0, 0}, {0, 0}},
};
// The engine object's four factors and two colours of records 0 and 1.
constexpr u32 kPbrObjectValues[2] = {563, 575};

orgl::S_FLOAT_MATRIX44 InverseScaleMatrix(f32 value) {
  // A value of 4 puts 0.25 on the diagonal. Zero and negative values are raised to kEpsilon first,
  // so the factor tops out near 83886 instead of becoming infinite or negative.
  const f32 inverse = 1.0f / std::max(value, kEpsilon);
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  m.m[0][0] = m.m[1][1] = m.m[2][2] = inverse;
  return m;
}

}  // namespace

// --- local lights -------------------------------------------------------------

void CLocalLightList::Append(const SLocalLightDescription* descriptions, u32 count) {
  // m_count never exceeds kCapacity, so the subtraction cannot wrap. Descriptions beyond the free
  // room are dropped without notice.
  const u32 taken = std::min(count, kCapacity - m_count);
  for (u32 i = 0; i < taken; ++i) {
    const SLocalLightDescription& d = descriptions[i];
    SLocalLight& r = m_records[m_count];
    r = {};
    std::memcpy(r.position, d.position, sizeof(r.position));
    r.size = d.kind == 0 ? d.range : d.kind == 1 ? d.cone[2] : kEpsilon;
    std::memcpy(r.direction, d.direction, 3 * sizeof(f32));
    r.direction[3] = 1.0f;
    if (d.kind == 0) {
      r.shape[0] = d.light[0], r.shape[1] = d.light[1], r.shape[2] = d.light[2], r.shape[3] = 0.0f;
    } else if (d.kind == 1) {
      // With cone[2] = 10 and cone[0] = 0.5 the product is 5 and shape[0] becomes 1 / 25 = 0.04.
      // The lower bound keeps a zero product from dividing by zero.
      const f32 cone = d.cone[2] * d.cone[0];
      r.shape[0] = 1.0f / std::max(kEpsilon, cone * cone);
      r.shape[1] = d.cone[1] + 1.0f;
    } else {
      r.shape[0] = 1.0f;
    }
    r.single0 = d.further[0], r.single1 = d.further[1], r.single2 = d.further[2];
    r.kind = static_cast<u8>(d.kind + 1);
    // The index within this call's array, not the position in the list: appending three lights and
    // then two gives ids 0, 1, 2, 0, 1.
    m_ids[m_count] = i;
    m_flags[m_count] |= 1u;
    ++m_count;
  }
  m_dirty[0] = m_dirty[1] = 1;
}

// Resets every record up to the capacity, not just those in use, so slots past m_count hold size
// -1 and id ~0u until Append fills them.
void CLocalLightList::Clear() {
  for (SLocalLight& r : m_records) {
    r = {};
    r.size = -1.0f;
    r.direction[3] = 1.0f;
    for (f32& s : r.shape) s = 1.0f;
    r.single1 = 1.0f;
    r.single2 = 0.5f;
  }
  std::fill(std::begin(m_ids), std::end(m_ids), ~0u);
  std::fill(std::begin(m_flags), std::end(m_flags), 0u);
  m_count = 0;
  m_dirty[0] = 1;
}

// --- layouts and time slots ------------------------------------------------------

SViewport GetViewportLayout(u32 layout, u32 width, u32 height) {
  assert(layout < kLayoutCount);
  // Where asserts are compiled out, an unknown layout falls back to row 0, the full render size.
  const SLayoutRow& row = kLayouts[layout < kLayoutCount ? layout : 0];
  // Layout 5 at 1280x720 gives 640x360 at x = 1280 * 0.125 = 160, y = 0. Odd sizes round down.
  return {width / row.widthDivisor,
          height / row.heightDivisor,
          static_cast<u32>(static_cast<f32>(width) * row.xOfWidth),
          static_cast<u32>(static_cast<f32>(height) * row.yOfHeight),
          0.0f,
          1.0f};
}

f32 GetViewportLayoutAspect(u32 layout) { return kLayouts[layout < kLayoutCount ? layout : 0].aspect; }

// Slots past the end, kNone included, read the closing entry and so give hour 0.
f32 GetTimeSlotStart(u32 slot) { return kTimeSlotStarts[std::min(slot, kEnvironmentTimeSlots)]; }

// --- the view ----------------------------------------------------------------------

CSceneView::CSceneView() {
  for (SOscillator& o : m_oscillators) o = {1.0f, 0.0f, 0.8f};
}

CSceneView::~CSceneView() { ReleaseObjects(); }

// Returns false as soon as an object cannot be created. Those already made stay in their members,
// where Term or the destructor releases them.
bool CSceneView::Init(u32 layout, u32 renderWidth, u32 renderHeight, orgl::IMemoryAllocator* allocator) {
  assert(!m_contexts[0] && "Init twice without Term");
  const orgl::S_FLOAT_VECTOR4 eye = {0.0f, 0.0f, 1.0f, 1.0f}, target = {0.0f, 0.0f, 0.0f, 1.0f};
  for (u32 index : {1u, 0u, 2u})
    m_cameras[index].Setup(eye, target, CSceneCamera::kDefaultNear, CSceneCamera::kDefaultFar, 0.27925268f, 0.0f,
                           16.0f / 9.0f);
  for (u32 i = 0; i < kContexts; ++i) {
    // Contexts 0-4 need room for the four environment lights; 5 and 6 hold a single directional
    // light each.
    const u32 capacity = i < 5 ? kLightSetCapacity : i == 5 ? kSunSetCapacity : kAuxSetCapacity;
    if (i == 6) m_localLights.Clear();
    m_contexts[i] = orgl::CSceneContext::Create(capacity, allocator);
    if (!m_contexts[i]) return false;
    ResetLightSet(m_contexts[i], kActiveLights[i]);
  }
  const f32 down[3] = {0.0f, -0.3f, 0.0f};
  m_sunDirection = DirectionOr(down, {0.0f, -1.0f, 0.0f, 0.0f});
  m_sunColour = {1.0f, 1.0f, 1.0f, 1.0f};
  std::memset(m_parameterBlocks, 0, sizeof(m_parameterBlocks));
  SetViewportLayout(layout, renderWidth, renderHeight);
  for (SPbrRecord& record : m_pbrRecords) {
    record = {};
    record.object = orgl::CPhysicallyBasedShaderParameter::Create(allocator);
    if (!record.object) return false;
  }
  std::fill(std::begin(m_groupWords), std::end(m_groupWords), 0.0f);
  std::fill(std::begin(m_scaleWords), std::end(m_scaleWords), 0.0f);
  std::memset(m_maskLayers, 0, sizeof(m_maskLayers));
  m_windDirection = orgl::kSceneWindDirection;
  m_gustParams = orgl::kSceneWindSettings;
  m_gusts.SetDirection(m_windDirection);
  m_gusts.SetSettings(m_gustParams);
  m_windVector = {};
  for (SOscillator& o : m_oscillators) o = {1.0f, 0.0f, 0.8f};
  // Current equals target in both pairs, so no transition runs. kNone as an index lies past any
  // block, which BuildPresetRecord turns into record 0.
  m_setCurrent = m_setTarget = m_slotA = m_slotB = m_variantCurrent = m_variantTarget = kNone;
  m_setDuration = m_setElapsed = m_variantDuration = m_variantElapsed = 0.0f;
  m_setBlend = m_timeBlend = m_variantBlend = m_timeOfDay = 0.0f;
  return true;
}

// Pointers are cleared after release, so the destructor may follow Term without releasing anything
// twice.
void CSceneView::ReleaseObjects() {
  for (SPbrRecord& record : m_pbrRecords) {
    if (record.object) orgl::ReleaseResourceRef(record.object);
    record.object = nullptr;
  }
  for (u32 i = kContexts; i-- > 0;) {
    if (m_contexts[i]) orgl::ReleaseResourceRef(m_contexts[i]);
    m_contexts[i] = nullptr;
  }
}

void CSceneView::Term() {
  ReleaseObjects();
  m_localLights.Clear();
  // The preset and external blocks are only borrowed: they are forgotten here, not freed, and must
  // stay alive while the view uses them.
  m_presets = nullptr;
  m_presetRecords = 0;
  m_externalBlock = nullptr;
}

void CSceneView::SetViewportLayout(u32 layout, u32 renderWidth, u32 renderHeight) {
  m_layoutAspect = GetViewportLayoutAspect(layout);
  m_viewport = GetViewportLayout(layout, renderWidth, renderHeight);
}

void CSceneView::SyncCameras(const CSceneCamera& source) {
  // Camera 2 keeps the previous sync's view, so it has to be copied before camera 1 is
  // overwritten. On the first sync there is none and both take the source.
  CopyCameraParams(&m_cameras[2], m_synced ? m_cameras[1] : source);
  CopyCameraParams(&m_cameras[1], source);
  CSceneCamera& render = m_cameras[3];
  CopyCameraParams(&render, m_cameras[1]);

  // Pull the eye back along the line from the target.
  const f32 pullBack = m_environment[environment_value::kPullBack];
  const f32 d[3] = {render.eye.x - render.target.x, render.eye.y - render.target.y, render.eye.z - render.target.z};
  const f32 length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // An eye 10 units from the target with a pull-back of 2 gets scale 1.2 and ends 12 units away; a
  // negative value moves it closer. Without the length test, an eye on its target would divide by
  // zero.
  if (length > 0.0f && pullBack != 0.0f) {
    const f32 scale = (length + pullBack) / length;
    render.SetEye({render.target.x + d[0] * scale, render.target.y + d[1] * scale, render.target.z + d[2] * scale,
                   render.eye.w});
  }
  const f32 nearOverride = m_environment[environment_value::kNearOverride];
  const f32 farOverride = m_environment[environment_value::kFarOverride];
  // Overrides of zero or less count as unset and leave the camera's own planes.
  const f32 nearZ = nearOverride > 0.0f ? nearOverride : render.nearZ;
  f32 farZ = farOverride > 0.0f ? farOverride : render.farZ;
  farZ = std::max(farZ, nearZ + kEpsilon);
  render.SetClipRange(nearZ, farZ);
  render.Update(true, true);
  m_synced = 1;
}

void CSceneView::SetIndexedModeParams(const f32* block, u32 records, u32 set, u32 slot, u32 variant) {
  m_presets = block;
  m_presetRecords = block ? records : 0;
  m_setCurrent = m_setTarget = set;
  m_slotA = m_slotB = slot;
  m_variantCurrent = m_variantTarget = variant;
  m_setBlend = m_timeBlend = m_variantBlend = 0.0f;
  // The slot is passed on as an hour because Update derives the slots again from m_timeOfDay. Slot
  // 7 becomes 12.0 and is found again with blend 0; slot 3 shares 5.5 with slot 4, so slot 4 is
  // chosen.
  m_timeOfDay = GetTimeSlotStart(slot);
  Update(0.0f);
}

// The current set stays as it is, so starting during a running transition blends from the old set
// again, not from the mixture reached so far. Naming the current set cancels the transition.
void CSceneView::StartSetTransition(u32 set, f32 duration) {
  m_setTarget = set;
  m_setDuration = duration;
  m_setElapsed = 0.0f;
}

void CSceneView::StartVariantTransition(u32 variant, f32 duration) {
  m_variantTarget = variant;
  m_variantDuration = duration;
  m_variantElapsed = 0.0f;
}

void CSceneView::AddListener(CEnvironmentListener* listener) {
  // A listener carries its own link, so it can be in only one list at a time and must be removed
  // before it is destroyed.
  assert(listener && !listener->next);
  CEnvironmentListener* last = m_listeners;
  while (last && last->next) last = last->next;
  (last ? last->next : m_listeners) = listener;
  listener->OnAttached(last);
}

void CSceneView::RemoveListener(CEnvironmentListener* listener) {
  // Walking the links rather than the nodes lets the head be removed like any other entry. An
  // unknown listener changes nothing.
  for (CEnvironmentListener** link = &m_listeners; *link; link = &(*link)->next) {
    if (*link != listener) continue;
    *link = listener->next;
    listener->next = nullptr;
    return;
  }
}

void CSceneView::AddLocalLights(const SLocalLightDescription* descriptions, u32 count) {
  if (descriptions && count) m_localLights.Append(descriptions, count);
}

void CSceneView::SetLocalLights(const SLocalLightDescription* descriptions, u32 count) {
  // An empty request keeps the present lights; it does not clear them.
  if (!descriptions || !count) return;
  m_localLights.Clear();
  m_localLights.Append(descriptions, count);
}

u32 CSceneView::SubmitLocalLights(ILocalLightSink* list) const {
  if (!list || !m_localLights.GetCount()) return 0;
  return list->SetViewLights(m_localLights.GetRecords(), m_localLights.GetCount());
}

// The order matters: the blend factors must be current before the record is built, and the record
// supplies the gust settings used below. The time of day is read here but not advanced.
void CSceneView::Update(f32 step) {
  AdvanceTransitions(step);
  ApplyEnvironment(m_timeOfDay);
  m_gusts.SetSettings(m_gustParams);
  m_gusts.SetDirection(m_windDirection);
  m_gusts.Update(step, &m_gustStarted);
  UpdateWindVector(step);
  for (SOscillator& o : m_oscillators) {
    // Rises from 0 at phase 0 to 1 at phase = period and returns to 0 at twice the period, so a
    // full cycle lasts two periods.
    o.value = 0.5f - 0.5f * std::cos(kPi * o.phase / o.period);
    o.phase += step;
  }
}

void CSceneView::AdvanceTransitions(f32 step) {
  AdvancePair(&m_setCurrent, m_setTarget, m_setDuration, &m_setElapsed, &m_setBlend, step);
  AdvancePair(&m_variantCurrent, m_variantTarget, m_variantDuration, &m_variantElapsed, &m_variantBlend, step);
}

void CSceneView::SelectTimeSlots(f32 hours) {
  hours = WrapHours(hours);
  // Searching from the top picks the later of two slots with equal starts (4 over 3, 11 over 10),
  // so the divisor below is never zero. Slot 14 starts at 24, which wrapped hours never reach, so
  // it serves only as a blend target. At 21.9 slot 13 is chosen with blend 2.1 / 4.2 = 0.5.
  for (u32 i = kEnvironmentTimeSlots; i-- > 0;) {
    if (hours < kTimeSlotStarts[i]) continue;
    m_slotA = i;
    m_slotB = i + 1 < kEnvironmentTimeSlots ? i + 1 : 0;
    m_timeBlend = (hours - kTimeSlotStarts[i]) / (kTimeSlotStarts[i + 1] - kTimeSlotStarts[i]);
    return;
  }
}

void CSceneView::BuildPresetRecord(f32* out, u32 set) const {
  assert(m_presets);
  // Records past the block (an unset index, or a 32-record block) read record 0.
  auto record = [&](u32 slot, u32 variant) {
    // Variants vary fastest, then slots, then sets. The 64-bit product keeps a kNone index from
    // wrapping back into the block.
    u64 index = (u64{set} * kEnvironmentTimeSlots + slot) * kEnvironmentVariants + variant;
    if (index >= m_presetRecords) index = 0;
    return m_presets + index * kEnvironmentRecordFloats;
  };
  if (m_variantCurrent == m_variantTarget) {
    LerpEnvironmentRecord(out, record(m_slotA, m_variantCurrent), record(m_slotB, m_variantCurrent), m_timeBlend);
    return;
  }
  f32 a[kEnvironmentRecordFloats], b[kEnvironmentRecordFloats];
  // Variants are blended within each slot first, then the two slots by time. With variant blend
  // 0.25 and time blend 0.5 the weights are 0.375 and 0.125 for slot A, and the same for slot B.
  LerpEnvironmentRecord(a, record(m_slotA, m_variantCurrent), record(m_slotA, m_variantTarget), m_variantBlend);
  LerpEnvironmentRecord(b, record(m_slotB, m_variantCurrent), record(m_slotB, m_variantTarget), m_variantBlend);
  LerpEnvironmentRecord(out, a, b, m_timeBlend);
}

void CSceneView::ApplyEnvironment(f32 hours) {
  // An external block takes precedence over the presets and bypasses slots and blending; it must
  // hold a full environment record.
  if (m_externalBlock) {
    std::memcpy(m_environment, m_externalBlock, sizeof(m_environment));
  } else {
    // Without any source the last record stays, and neither listeners nor Distribute run.
    if (!m_presets) return;
    SelectTimeSlots(hours);
    if (m_setCurrent == m_setTarget) {
      BuildPresetRecord(m_environment, m_setCurrent);
    } else {
      f32 target[kEnvironmentRecordFloats];
      BuildPresetRecord(m_environment, m_setCurrent);
      BuildPresetRecord(target, m_setTarget);
      LerpEnvironmentRecord(m_environment, m_environment, target, m_setBlend);
    }
  }
  // The link is read after the callback, and RemoveListener clears it, so a listener that removes
  // itself inside OnEnvironment ends the walk for those behind it.
  for (CEnvironmentListener* listener = m_listeners; listener; listener = listener->next)
    listener->OnEnvironment(m_environment);
  Distribute();
}

void CSceneView::Distribute() {
  DistributeLights();
  DistributeParameters();
}

void CSceneView::ApplyCharacterLights(const orgl::S_FLOAT_VECTOR4 (*lights)[2]) {
  // Records alternate direction and colour, so light i occupies entries 2i and 2i + 1. Only the
  // first two of this context's lights are written.
  orgl::S_FLOAT_VECTOR4* to = m_contexts[1]->Lights(orgl::eLIGHT_DIRECTIONAL);
  constexpr u32 kScales[2] = {57, 45};
  for (u32 i = 0; i < 2; ++i) {
    to[2 * i] = lights[i][0];
    to[2 * i + 1] = ScaledColour(lights[i][1], m_environment[kScales[i]]);
  }
  m_contexts[1]->SetAmbient(kBlackAmbient);
}

void CSceneView::DistributeLights() {
  namespace ev = environment_value;
  const f32* e = m_environment;
  for (u32 i = 0; i < 4; ++i) m_extraValues[i] = e[ev::kExtraValues[i]];
  if (!m_contexts[0]) return;  // not initialised

  // The four environment lights; a zero direction keeps the one in use.
  DirectionalLight lights[4];
  // Context 0 doubles as the memory of the last valid directions, so it must be read before the
  // new lights are copied over it below.
  const orgl::S_FLOAT_VECTOR4* held = m_contexts[0]->Lights(orgl::eLIGHT_DIRECTIONAL);
  for (u32 i = 0; i < 4; ++i) {
    // Eight values per light: colour in 0-2, direction in 4-6. Light 2 therefore has its direction
    // at 20.
    const f32* v = e + 8 * i;
    // CameraRelativeDirection leaves its output alone when it fails, so light 1 needs the held
    // direction in place beforehand.
    lights[i][0] = held[2 * i];
    if (i == 1)
      (void)CameraRelativeDirection(&lights[i][0], m_cameras[1], v + 4);
    else
      lights[i][0] = DirectionOr(v + 4, held[2 * i]);
    lights[i][1] = {v[0], v[1], v[2], 1.0f};
  }

  ApplyCharacterLights(lights);
  m_sunDirection = DirectionOr(e + ev::kSunDirection, m_sunDirection);
  std::memcpy(m_contexts[0]->Lights(orgl::eLIGHT_DIRECTIONAL), lights, sizeof(lights));

  // Contexts 2-4 scale all four; only context 2 turns light 2 with the camera.
  for (u32 c = 2; c <= 4; ++c) {
    orgl::S_FLOAT_VECTOR4* to = m_contexts[c]->Lights(orgl::eLIGHT_DIRECTIONAL);
    // Saved before the loop overwrites entry 4, so that a failed camera-relative turn keeps this
    // context's own earlier direction.
    orgl::S_FLOAT_VECTOR4 relative = to[4];
    if (c == 2) (void)CameraRelativeDirection(&relative, m_cameras[1], e + 20);
    for (u32 i = 0; i < 4; ++i) {
      to[2 * i] = lights[i][0];
      to[2 * i + 1] = ScaledColour(lights[i][1], e[kLightScaleValues[c - 2][i]]);
    }
    if (c == 2) to[4] = relative;
    m_contexts[c]->SetAmbient(kBlackAmbient);
  }

  std::memcpy(m_contexts[5]->Lights(orgl::eLIGHT_DIRECTIONAL), lights[0], sizeof(lights[0]));
  m_contexts[5]->SetAmbient(kBlackAmbient);

  // The auxiliary light moves towards the environment's colour by its weight.
  orgl::S_FLOAT_VECTOR4* aux = m_contexts[6]->Lights(orgl::eLIGHT_DIRECTIONAL);
  // Applied once per update regardless of the step: with weight 0.25 a channel at 1 heading for 0
  // goes to 0.75, then 0.5625. A weight of 1 takes the new colour at once.
  const f32 w = m_auxLightWeight;
  aux[1] = {(1.0f - w) * aux[1].x + w * e[75], (1.0f - w) * aux[1].y + w * e[76], (1.0f - w) * aux[1].z + w * e[77],
            1.0f};
  aux[0] = DirectionOr(e + 79, aux[0]);
  m_contexts[6]->SetAmbient(kBlackAmbient);

  // Contexts 5 and 6 were created without extras, and context 1 is left with the zeros from its
  // reset.
  for (u32 c : {0u, 2u, 3u, 4u}) std::copy_n(m_extraValues, 4, m_contexts[c]->Extras(orgl::eLIGHT_DIRECTIONAL));
}

void CSceneView::DistributeParameters() {
  namespace ev = environment_value;
  const f32* e = m_environment;

  constexpr u32 kShadowValues[kShadowWords] = {60, 61, 62, 63, 64, 65, 66, 67, 69, 71, 73};
  for (u32 i = 0; i < kShadowWords; ++i) m_shadowSettings[i] = e[kShadowValues[i]];
  m_shadowSettings[6] = std::max(0.0f, AsInteger(m_shadowSettings[6]));  // the limit is a count
  // This setting overrides the copied values, so it must come after the copy. Words 5 and 6 keep
  // what the environment gave them.
  if (m_shadowsSetting == 3) {
    for (u32 i : {0u, 1u, 2u, 7u, 8u, 9u, 10u}) m_shadowSettings[i] = 0.0f;
    m_shadowSettings[3] = 0.5f;
    m_shadowSettings[4] = 1.0f;
  }

  FillParameterBlock(&m_parameterBlocks[0], e + 32);

  // The groups one-to-one; directions keep the previous one when zero.
  orgl::S_FLOAT_VECTOR4 directions[std::size(kGroupDirections)];
  // The previous directions live in the group words that the copy below overwrites, so they are
  // resolved first and written back afterwards.
  for (u32 i = 0; i < std::size(kGroupDirections); ++i) {
    const f32* word = m_groupWords + GroupWordOf(kGroupDirections[i]);
    directions[i] = DirectionOr(e + kGroupDirections[i], {word[0], word[1], word[2], 0.0f});
  }
  for (u32 g = 0; g < eENV_GROUP_COUNT; ++g) {
    const SGroupSpan& span = kEnvironmentGroups[g];
    std::copy_n(e + span.first, span.count, m_groupWords + EnvironmentGroupOffset(g));
  }
  // The word right after the group's five copied values, which the copy loop does not touch.
  m_groupWords[EnvironmentGroupOffset(eENV_GROUP_SUBSURFACE) + 5] = kSubsurfaceConstant;
  for (u32 i = 0; i < std::size(kGroupDirections); ++i)
    std::memcpy(m_groupWords + GroupWordOf(kGroupDirections[i]), &directions[i], 3 * sizeof(f32));
  for (u32 value : kGroupIntegers) m_groupWords[GroupWordOf(value)] = AsInteger(e[value]);
  for (u32 value : kGroupCounts) m_groupWords[GroupWordOf(value)] = std::max(0.0f, AsInteger(e[value]));
  // Taken from the finished group, so it sees the corrected directions and integers rather than
  // the raw record.
  FillParameterBlock(&m_parameterBlocks[1], GetParameterGroup(eENV_GROUP_BLOCK_B));

  // The physically based records: their values, the engine objects' factors
  // and colours, and the inverse scale matrices.
  for (u32 i = 0; i < 4; ++i) m_scaleWords[i] = e[kScaleWordValues[i]];
  for (u32 r = 0; r < kPbrRecords; ++r) {
    SPbrRecord& record = m_pbrRecords[r];
    record.wordCount = 0;
    for (const SValueRun& run : kPbrRuns[r]) {
      std::copy_n(e + run.first, run.count, record.words + record.wordCount);
      record.wordCount += run.count;
    }
    // Record 2 has neither scale matrices nor factors to pass on; its words are all it receives.
    if (r >= 2) continue;
    record.scales[0] = InverseScaleMatrix(m_scaleWords[2 * r]);
    record.scales[1] = InverseScaleMatrix(m_scaleWords[2 * r + 1]);
    if (orgl::CPhysicallyBasedShaderParameter* object = record.object) {
      // The same twelve values as the third run of this record's row: four factors, then two
      // colours of four.
      const f32* v = e + kPbrObjectValues[r];
      object->m_ambientScaleX = v[0];
      object->m_ambientScaleY = v[1];
      object->m_occlusionRatioA = v[2];
      object->m_occlusionRatioB = v[3];
      object->m_diffuseScale = {v[4], v[5], v[6], v[7]};
      object->m_specularScale = {v[8], v[9], v[10], v[11]};
    }
  }

  // Wind: the gusts' settings and direction, and the further wind words.
  std::memcpy(&m_gustParams, e + ev::kGustParams, sizeof(m_gustParams));
  m_windDirection = DirectionOr(e + ev::kGustDirection, m_windDirection);
  for (u32 i = 0; i < 3; ++i) m_windWords[i] = e[ev::kWindExtra + i], m_windWords[3 + i] = e[515 + i];
  m_windWords[6] = AsInteger(e[508]);

  // Mask layers: each group's vector (its values 4-7) leads, then its two
  // ranges (0-3), then scale and entries (8-28).
  for (u32 layer = 0; layer < 3; ++layer) {
    // Each layer takes 29 values: 4 + 4 + 21, all of them copied, only with the first two quads
    // exchanged.
    const f32* group = e + ev::kMaskLayers + layer * 29;
    f32* words = m_maskLayers[layer];
    std::memcpy(words, group + 4, 4 * sizeof(f32));
    std::memcpy(words + 4, group, 4 * sizeof(f32));
    std::memcpy(words + 8, group + 8, 21 * sizeof(f32));
  }
}

// Points into the view's own storage; the contents change with the next Distribute.
const f32* CSceneView::GetParameterGroup(EEnvironmentGroup group) const {
  assert(group < eENV_GROUP_COUNT);
  return m_groupWords + EnvironmentGroupOffset(group);
}

u32 CSceneView::GetParameterGroupSize(EEnvironmentGroup group) {
  assert(group < eENV_GROUP_COUNT);
  return kEnvironmentGroups[group].count + kEnvironmentGroups[group].constants;
}

// Turns `d` with the camera and writes the result to `out`. Returns false and leaves `out`
// untouched when `d` is zero or the eye lies on the target, since neither then yields an angle.
bool CameraRelativeDirection(orgl::S_FLOAT_VECTOR4* out, const orgl::CCamera& camera, const f32* d) {
  const f32 toEye[3] = {camera.eye.x - camera.target.x, camera.eye.y - camera.target.y, camera.eye.z - camera.target.z};
  const orgl::S_FLOAT_VECTOR4 none{0.0f, 0.0f, 0.0f, 0.0f};
  const orgl::S_FLOAT_VECTOR4 v = DirectionOr(toEye, none), u = DirectionOr(d, none);
  if ((v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) || (u.x == 0.0f && u.y == 0.0f && u.z == 0.0f)) return false;
  // Rounding can push a normalised component just past 1, where asin would return NaN; hence the
  // clamp.
  const f32 cameraYaw = std::atan2(v.x, v.z), cameraPitch = std::asin(std::clamp(v.y, -1.0f, 1.0f));
  const f32 yaw = std::atan2(-u.x, -u.z), pitch = std::asin(std::clamp(-u.y, -1.0f, 1.0f));
  constexpr f32 kDegrees = 57.29578f;
  // Half a turn is added or subtracted by sign, which keeps the camera's part within -pi to pi. A
  // camera at +z of its target has yaw 0, so with d = (0, 0, -1) the result is yaw 180 and pitch 0
  // degrees.
  const f32 turned = (cameraYaw > 0.0f ? cameraYaw - kPi : cameraYaw + kPi) + yaw;
  DirectionFromYawPitch(out, turned * kDegrees, (pitch - cameraPitch) * kDegrees);
  return true;
}

void CSceneView::UpdateWindVector(f32 step) {
  namespace ev = environment_value;
  const f32* e = m_environment;
  const f32 s = m_gusts.GetPower(), k = e[ev::kWindScale], w = e[ev::kWindWeight], n = e[ev::kWindNormaliser];
  const orgl::S_FLOAT_VECTOR4& g = m_gusts.GetOutputDirection();
  const f32* dir = e + ev::kWindDirection;
  // Both parts scale with the step, so the vector is the movement for this update and a step of 0
  // gives none. With w = 0.25, step = 0.5, k = 2 and s = 4, the steady part weighs 0.75 and the
  // gust part 0.5.
  const f32 a = (1.0f - w) * step * k, b = w * step * s;
  m_windVector = {a * dir[0] + b * g.x, a * dir[1] + b * g.y, a * dir[2] + b * g.z, n};
  // The normaliser is kept in w in either case; zero or a negative one leaves the vector
  // undivided.
  if (n > 0.0f) m_windVector.x /= n, m_windVector.y /= n, m_windVector.z /= n;
}
