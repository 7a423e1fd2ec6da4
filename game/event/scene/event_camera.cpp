/*
 * Drives an event's camera, environment block and lights through three classes that share no state
 * with each other. The camera takes its origin and motion first; Update then samples the motion at
 * the current time, places the result in the world and only afterwards moves the time on. The
 * environment cache works around one current block: Select and ApplyPreset copy into it, while
 * Store fills the cached entries alone. The light list holds lights in fixed slots, and Submit
 * packs the used ones into entries that reach the light set as raw words.
 */
#include "game/event/scene/event_camera.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "engine/scene/motion_data.h"
#include "game/effect/post_effect_controller.h"
#include "game/event/scene/scene_motion_bank.h"
#include "game/render/environment_set.h"
#include "game/render/scene_light_set.h"
#include "game/render/scene_view.h"
#include "platform/saturate.h"

namespace {
constexpr orgl::S_FLOAT_VECTOR4 kResetEye{0.0f, 150.0f, 200.0f, 1.0f};
constexpr orgl::S_FLOAT_VECTOR4 kResetTarget{0.0f, 150.0f, 0.0f, 1.0f};
constexpr f32 kResetNear = 64.0f;
constexpr f32 kResetFar = 45000.0f;
// 16 degrees in radians, about 0.27925.
constexpr f32 kResetFov = 16.0f * 0.017453292f;
constexpr f32 kMotionNear = 32.0f;
constexpr f32 kMotionFar = 45000.0f;
constexpr f32 kMotionWord = 1000.0f;
constexpr f32 kMotionFov = 0.4712389f;  // 27 degrees
constexpr f32 kAspect = 1.7777778f;
}  // namespace

CEventCamera::CEventCamera() {
  // The scene camera leaves its plain part unset; Reset sets what it uses.
  static_cast<orgl::S_CAMERA&>(*this) = orgl::S_CAMERA{};
  orthoZoom = 1.0f;
  Reset();
}

void CEventCamera::Reset() { Setup(kResetEye, kResetTarget, kResetNear, kResetFar, kResetFov, 0.0f, kAspect); }

// Call SetOrigin first: the target is taken from m_origin here, and a later SetOrigin shows only
// at the next Update that samples camera data. The holder is kept by pointer, so it must outlive
// its use by Update.
void CEventCamera::SetMotion(const SMotionHolder* motion, i32, u32) {
  m_motion = motion;
  m_motionTime = 0.0f;
  m_stored.storedNear = kMotionNear;
  m_stored.storedFar = kMotionFar;
  // Kept as the float's bits: 1000.0f becomes 0x447A0000, where a plain conversion would store the
  // integer 1000.
  m_stored.storedWord = std::bit_cast<u32>(kMotionWord);
  m_stored.storedRoll = 0.0f;
  m_stored.storedScale = 1.0f;
  m_stored.storedFov = kMotionFov;
  m_stored.storedAspect = kAspect;
  spare = 1.0f;
  // The base set-up is called by name because the scene camera's own, which Reset uses, would put
  // the scale value back to 0.
  CCamera::Setup({0.0f, 0.0f, 0.0f, 1.0f}, m_origin, *GetDefaultUpVector(), 0.0f, kMotionFov, kMotionNear, kMotionFar,
                 kAspect);
  SetStoredAspect(kAspect);
  CSceneCamera::Update(false, false);
}

// Eye, target, motion and motion time stay as they are. Values edited through Stored() reach the
// live camera here.
void CEventCamera::RestoreParams() {
  SetClipRange(m_stored.storedNear, m_stored.storedFar);
  SetRoll(m_stored.storedRoll);
  spare = m_stored.storedScale;
  SetFieldOfView(m_stored.storedFov);
  SetStoredAspect(m_stored.storedAspect);
  CSceneCamera::Update(false, false);
}

void CEventCamera::SetOrigin(const orgl::S_FLOAT_VECTOR4& origin, const orgl::S_FLOAT_VECTOR4& rotation) {
  m_origin = origin;
  m_rotation = rotation;
}

void CEventCamera::Update(f32 step, CSceneView* view) {
  const orgl::CMotionData* data = m_motion ? m_motion->camera : nullptr;
  if (data) {
    orgl::S_FLOAT_VECTOR4 localEye{}, localTarget{};
    // Seeded with the live values, so one the sampler left unwritten would be set back unchanged.
    f32 sampledRoll = roll, sampledFov = fieldOfView, sampledScale = spare;
    if (data->SampleTransform(0, &localEye, &localTarget, &sampledRoll, &sampledFov, &sampledScale, 0,
                              m_motionTime)) {
      orgl::S_FLOAT_VECTOR4 placedEye = EventPlaceByOrigin(localEye, m_origin, m_rotation.y);
      orgl::S_FLOAT_VECTOR4 placedTarget = EventPlaceByOrigin(localTarget, m_origin, m_rotation.y);
      // Placing adds the origin's w, so a local w of 1 and an origin w of 1 would give 2.
      placedEye.w = placedTarget.w = 1.0f;
      SetEye(placedEye);
      SetTarget(placedTarget);
      SetRoll(sampledRoll);
      SetFieldOfView(sampledFov);
    }
  }
  CSceneCamera::Update(false, false);
  if (view) view->SyncCameras(*this);
  if (!data) return;
  // Held within the motion; a time that is no number starts it again.
  f32 time = m_motionTime + step;
  // With length 2, time 0.5 and step 100, the sum 100.5 becomes 2. NaN fails both comparisons, so
  // the second test is negated; `time < 0.0f` would let it through.
  if (time > m_motion->length) time = m_motion->length;
  if (!(time >= 0.0f)) time = 0.0f;
  m_motionTime = time;
}

orgl::S_FLOAT_VECTOR4 EventPlaceByOrigin(const orgl::S_FLOAT_VECTOR4& p, const orgl::S_FLOAT_VECTOR4& origin,
                                         f32 yaw) {
  const f32 s = std::sin(yaw);
  const f32 c = std::cos(yaw);
  return {p.x * c + p.z * s + origin.x, p.y + origin.y, p.z * c - p.x * s + origin.z, p.w + origin.w};
}

CEventEnvironmentCache::CEventEnvironmentCache() = default;

void CEventEnvironmentCache::Select(u16 id) {
  // Noted before the search, so a miss leaves it pending. Store does not look at it: once the
  // block is stored, the id has to be selected again.
  m_requestedId = id;
  for (const Entry& entry : m_entries) {
    if (entry.id != kNone && entry.id == id) {
      // A copy, so later writes through Current() do not reach the cached entry.
      m_current = entry.block;
      m_requestedId = kNone;
      return;
    }
  }
}

void CEventEnvironmentCache::Store(u16 id, const f32* block) {
  if (!block || Contains(id)) return;
  for (Entry& entry : m_entries) {
    if (entry.id != kNone) continue;
    std::memcpy(entry.block.data(), block, sizeof(f32) * kFloats);
    entry.block[385] = 1.0f;
    entry.block[386] = 1.0f;
    entry.id = id;
    return;
  }
}

bool CEventEnvironmentCache::Contains(u16 id) const {
  for (const Entry& entry : m_entries) {
    // Free entries carry kNone, so the guard keeps a query for kNone from matching one.
    if (entry.id != kNone && entry.id == id) return true;
  }
  return false;
}

void CEventEnvironmentCache::ApplyPreset(f32 hour, const CEnvironmentSet* set) {
  static constexpr i32 kHours[] = {6, 7, 12, 16, 17, 18, 19, 24};
  const i32 whole = SaturateToInt<i32>(hour);  // a script's hour: any float
  u32 preset = 0;
  for (u32 i = 0; i < std::size(kHours); ++i) {
    if (kHours[i] == whole) preset = i;
  }
  // Presets lie four records apart and the first of the four is used: 17.5 becomes 17, index 4 in
  // the table, so record 16.
  const f32* block = set ? set->GetPresetRecord(preset * 4) : nullptr;
  if (!block) return;
  std::memcpy(m_current.data(), block, sizeof(f32) * kFloats);
  if (CPostEffectController* controller = CPostEffectController::Get()) {
    controller->ResetLuminanceAdaptation(0, m_current.data());
  }
}

// Looks at the bits because -0.0f, the marker for a value not given, compares equal to 0.0f.
bool CEventEnvironmentCache::IsGiven(f32 f) { return IsEventValueGiven(std::bit_cast<u32>(f)); }

void CEventLightList::Add(const EventLight& light) {
  for (EventLight& slot : m_lights) {
    if (slot.id != -1) continue;
    slot = light;
    return;
  }
}

void CEventLightList::SetParam(i32 id, u32 fieldCode, const orgl::S_FLOAT_VECTOR4& value) {
  for (EventLight& light : m_lights) {
    if (light.id != id) continue;
    // Integer division, so codes 20 to 29 all mean the colour.
    switch (fieldCode / 10) {
      case 0: light.position = value; break;
      case 2: light.colour = value; break;
      case 3: light.vector = value; break;
      default: break;
    }
    return;
  }
}

void CEventLightList::Clear() {
  for (u32 i = 0; i < kLights; ++i) {
    m_lights[i] = EventLight{};
    m_entries[i] = EventLightSetEntry{};
  }
  m_entryCount = 0;
}

void CEventLightList::Expire(i32 frame) {
  for (u32 i = 0; i < kLights; ++i) {
    EventLight& light = m_lights[i];
    if (light.id == -1 || light.endFrame == 0 || light.endFrame >= frame) continue;
    light = EventLight{};
    m_entries[i] = EventLightSetEntry{};
  }
}

static_assert(sizeof(EventLightSetEntry) == sizeof(SLocalLightDescription));
static_assert(offsetof(EventLightSetEntry, vector) == offsetof(SLocalLightDescription, cone) &&
              offsetof(EventLightSetEntry, one) == offsetof(SLocalLightDescription, kind) &&
              offsetof(EventLightSetEntry, zeroWord) == offsetof(SLocalLightDescription, further));

u32 CEventLightList::Submit(f32, i32, CSceneLightSet* lightSet) {
  u32 count = 0;
  for (const EventLight& light : m_lights) {
    if (light.id == -1) continue;
    // The count doubles as the write index, which closes gaps: lights in slots 0 and 2 become
    // entries 0 and 1.
    EventLightSetEntry& entry = m_entries[count++];
    entry.position = light.position;
    entry.colour = light.colour;
    entry.colour2 = light.colour;
    entry.zero = {0.0f, 0.0f, 0.0f, 0.0f};
    entry.vector = light.vector;
    entry.one = 1;
    entry.zeroWord = 0;
    entry.intensity = 1.0f;
    entry.half = 0.5f;
  }
  // Wipes what a longer earlier submit left behind the new entries.
  for (u32 i = count; i < kLights; ++i) m_entries[i] = EventLightSetEntry{};
  m_entryCount = count;
  if (count == 0 || !lightSet) return count;
  SLocalLightDescription descriptions[kLights];
  for (u32 i = 0; i < count; ++i) descriptions[i] = std::bit_cast<SLocalLightDescription>(m_entries[i]);
  // Reached only with at least one light; otherwise the set keeps what it held.
  lightSet->Clear();
  lightSet->SetEntries(descriptions, count);
  return count;
}
