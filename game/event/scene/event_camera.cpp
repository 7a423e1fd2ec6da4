#include "game/event/scene/event_camera.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

#include "game/render/environment_set.h"
#include "platform/saturate.h"

namespace {
constexpr f32 kMotionNear = 32.0f;
constexpr f32 kMotionFar = 45000.0f;
constexpr f32 kMotionWord = 1000.0f;
constexpr f32 kMotionFov = 0.4712389f;  // 27 degrees
constexpr f32 kAspect = 1.7777778f;
}  // namespace

void CEventCamera::Reset() {
  m_eye = {0.0f, 150.0f, 200.0f, 1.0f};
  m_target = {0.0f, 150.0f, 0.0f, 1.0f};
  m_near = 64.0f;
  m_far = 45000.0f;
  m_fov = 16.0f * 0.017453292f;
  m_roll = 0.0f;
  m_aspect = kAspect;
}

void CEventCamera::SetMotion(const void* motion, i32, u32) {
  m_motion = motion;
  m_motionTime = 0.0f;
  m_stored.storedNear = kMotionNear;
  m_stored.storedFar = kMotionFar;
  m_stored.storedWord = std::bit_cast<u32>(kMotionWord);
  m_stored.storedRoll = 0.0f;
  m_stored.storedScale = 1.0f;
  m_stored.storedFov = kMotionFov;
  m_stored.storedAspect = kAspect;
  m_scale = 1.0f;
  m_eye = {0.0f, 0.0f, 0.0f, 1.0f};
  m_target = m_origin;
  m_roll = 0.0f;
  m_fov = kMotionFov;
  m_near = kMotionNear;
  m_far = kMotionFar;
  m_aspect = kAspect;
}

void CEventCamera::RestoreParams() {
  m_near = m_stored.storedNear;
  m_far = m_stored.storedFar;
  m_roll = m_stored.storedRoll;
  m_scale = m_stored.storedScale;
  m_fov = m_stored.storedFov;
  m_aspect = m_stored.storedAspect;
}

void CEventCamera::SetOrigin(const orgl::S_FLOAT_VECTOR4& origin, const orgl::S_FLOAT_VECTOR4& rotation) {
  m_origin = origin;
  m_rotation = rotation;
}

void CEventCamera::Update(f32 step) {
  if (!m_motion) return;
  m_motionTime += step;
  if (m_motionTime < 0.0f) m_motionTime = 0.0f;
}

orgl::S_FLOAT_VECTOR4 EventPlaceByOrigin(const orgl::S_FLOAT_VECTOR4& p, const orgl::S_FLOAT_VECTOR4& origin,
                                         f32 yaw) {
  const f32 s = std::sin(yaw);
  const f32 c = std::cos(yaw);
  return {p.x * c + p.z * s + origin.x, p.y + origin.y, p.z * c - p.x * s + origin.z, p.w + origin.w};
}

CEventEnvironmentCache::CEventEnvironmentCache() = default;

void CEventEnvironmentCache::Select(u16 id) {
  m_requestedId = id;
  for (const Entry& entry : m_entries) {
    if (entry.id != kNone && entry.id == id) {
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
  const f32* block = set ? set->GetPresetRecord(preset * 4) : nullptr;
  if (block) std::memcpy(m_current.data(), block, sizeof(f32) * kFloats);
}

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

u32 CEventLightList::Submit() {
  u32 count = 0;
  for (const EventLight& light : m_lights) {
    if (light.id == -1) continue;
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
  for (u32 i = count; i < kLights; ++i) m_entries[i] = EventLightSetEntry{};
  m_entryCount = count;
  return count;
}
