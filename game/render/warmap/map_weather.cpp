/*
 * Keeps the weather of a few fixed map zones and turns it, once per update, into tints, a sky
 * state, a blend of two weathers and placed effects. A request waits until its zone has no
 * cross-fade running, then fades in and becomes the zone's current weather. The camera's distance
 * gives an overall factor and its target gives the zone weights; the heaviest zone decides the sky
 * and the close-range effects. Update keeps a fixed order because later steps read what earlier
 * ones stored, and Reset gives the zones their places before that.
 */
#include "game/render/warmap/map_weather.h"

#include <algorithm>
#include <cmath>

#include "engine/core/maths.h"
#include "game/render/warmap/map_environment_presets.h"

namespace {

// Added once per update, so a fade takes about twenty updates.
constexpr f32 kCrossFadeStep = 0.05f;
constexpr f32 kInnerRadius = 0.8f, kOuterRadius = 1.5f;
constexpr f32 kZoneFullDistance = 190.0f;
constexpr f32 kZoneFadeEnd = 4190.0f - 10.0f;
constexpr u32 kFlagBChance = 10;
constexpr u32 kFlagAChance = 10;
// Indexed by the weather being faded to; flagA needs this roll as well as the one against
// kFlagAChance.
constexpr u32 kFlagAChanceByWeather[4] = {50, 30, 0, 0};
constexpr u32 kStrikeChance = 1;
constexpr f32 kStrikeSpread = 0.5235988f;  // 30 degrees either side of the view
constexpr i32 kStrikeLifeStep = 17;
constexpr i32 kLoopGroup = 3;
constexpr i32 kKindLoopHeavyFlash = 18, kKindLoopHeavy = 19, kKindLoopWeather3 = 20;
constexpr i32 kKindStrike = 17, kKindNear = 16, kKindZone = 15;
constexpr f32 kZoneEffectScale = 3.0f;
using orgl::trig::kPi;

constexpr orgl::S_FLOAT_VECTOR4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
// Both tints take the same row.
constexpr orgl::S_FLOAT_VECTOR4 kWeatherTint[4] = {
    {1.0f, 1.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, {0.3f, 0.3f, 0.3f, 1.0f}, {0.4f, 0.4f, 0.4f, 1.0f}};
constexpr orgl::S_FLOAT_VECTOR4 kZoneEffectColour[4] = {
    {1.0f, 1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.5f}, {0.25f, 0.25f, 0.25f, 0.95f}, {0.5f, 0.6f, 0.7f, 0.5f}};

struct SZonePlace {
  f32 centreX, centreZ;
  f32 edgeX, edgeZ;  // the radius reaches this point
  MapVec effect;     // where its zone effect plays
};
// Indexed by zone number, like m_zones. The first radius is the length of (-1095, 481), about
// 1196.
constexpr SZonePlace kZonePlaces[kMapWeatherZones] = {
    {3808.0f, 308.0f, 2713.0f, 789.0f, {3500.0f, 300.0f, 308.0f, 1.0f}},
    {2323.0f, 1904.0f, 2266.0f, 873.0f, {2323.0f, 100.0f, 1500.0f, 1.0f}},
    {560.0f, 895.0f, 1634.0f, 1080.0f, {586.0f, 350.0f, 1272.0f, 1.0f}},
};

orgl::S_FLOAT_VECTOR4 Lerp(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32 t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

// A zone's row of a table through its cross-fade.
orgl::S_FLOAT_VECTOR4 ZoneRow(const SMapWeatherZone& zone, const orgl::S_FLOAT_VECTOR4 (&table)[4]) {
  const orgl::S_FLOAT_VECTOR4& from = table[std::clamp(zone.current, 0, 3)];
  if (zone.target < 0 || zone.target > 3) return from;
  return Lerp(from, table[zone.target], zone.blend);
}

// The fourth component counts too, and adds nothing while eye and target hold the same value
// there.
f32 CameraDistance(const orgl::S_CAMERA& camera) {
  const f32 d[4] = {camera.eye.x - camera.target.x, camera.eye.y - camera.target.y, camera.eye.z - camera.target.z,
                    camera.eye.w - camera.target.w};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3]);
}

f32 NextPercent() { return static_cast<f32>(RandomBelow(100)); }

// The bearing from the eye past the target, turned by up to 30 degrees
// either way (the next random value), in [-pi, pi).
f32 SideAngle(const orgl::S_CAMERA& camera) {
  // A roll of 0 turns the bearing by -30 degrees and one of 50 leaves it straight ahead. The angle
  // is measured from +z towards +x, which is why callers use the sine for x and the cosine for z.
  f32 a = std::atan2(camera.target.x - camera.eye.x, camera.target.z - camera.eye.z) - kStrikeSpread +
          NextPercent() * (2.0f * kStrikeSpread) / 100.0f;
  // One turn is enough, as atan2 stays within pi and the spread adds at most 30 degrees.
  if (a >= kPi) a -= 2.0f * kPi;
  if (a < -kPi) a += 2.0f * kPi;
  return a;
}

}  // namespace

// Full weight up to 0.8 of the radius, then a straight fall to zero at 1.5 of it. For a radius of
// 1000 the weight at distance 1150 is (1500 - 1150) / 700 = 0.5.
f32 MapZoneRawWeight(const SMapWeatherZone& zone, f32 x, f32 z) {
  const f32 dx = x - zone.centreX, dz = z - zone.centreZ;
  const f32 distance = std::sqrt(dx * dx + dz * dz);
  const f32 inner = zone.radius * kInnerRadius, outer = zone.radius * kOuterRadius;
  if (distance < inner) return 1.0f;
  if (distance < outer) return (outer - distance) / (outer - inner);
  return 0.0f;
}

// Falls in a straight line from 1 at 190 to 0 at 4180; at 2185 it is -1995 / -3990 = 0.5.
f32 MapWeatherZoneFactor(f32 distance) {
  if (distance < kZoneFullDistance) return 1.0f;
  if (distance >= kZoneFadeEnd) return 0.0f;
  return (distance - kZoneFadeEnd) / (kZoneFullDistance - kZoneFadeEnd);
}

CMapWeather& GetMapWeather() {
  static CMapWeather weather;
  return weather;
}

CMapWeather::CMapWeather() { FillView(); }

void CMapWeather::Reset(IMapWeatherHost* host) {
  for (u32 z = 0; z < kMapWeatherZones; ++z) {
    const SZonePlace& p = kZonePlaces[z];
    SMapWeatherZone& zone = m_zones[z];
    zone = SMapWeatherZone{};
    zone.centreX = p.centreX;
    zone.centreZ = p.centreZ;
    zone.radius = std::hypot(p.edgeX - p.centreX, p.edgeZ - p.centreZ);
    m_requested[z] = kMapWeatherNone;
  }
  // Matches neither 0 nor 1, so the next UpdateSky with a factor above zero tells the host its
  // state.
  m_skyState = -1;
  // Handles of the last map: its effect system is gone.
  m_loopEffect = m_strikeEffect = m_nearEffect = {};
  for (auto& zone : m_zoneEffects)
    for (SMapEffectHandle& h : zone) h = {};
  m_sunState = 1;
  m_pendingChange = kMapWeatherResetChange;
  ApplyPendingChange(host);
  StopMapPresetBlend();
  FillView();
}

// Stores the request for UpdateRequests to pick up; a later one for the same zone replaces it. The
// range check matters because the stored value later indexes the four-row tables.
bool CMapWeather::RequestWeather(u32 zone, u32 weather) {
  if (zone >= kMapWeatherZones || weather > 3) return false;
  m_requested[zone] = weather;
  return true;
}

void CMapWeather::Update(const orgl::S_CAMERA& camera, IMapWeatherHost* host) {
  // Requests go before the fades, so a new fade takes its first step in the same update.
  UpdateRequests();
  UpdateCrossFades();
  const f32 distance = CameraDistance(camera);
  m_zoneFactor = MapWeatherZoneFactor(distance);
  if (m_zoneFactor > 0.0f) UpdateWeights(camera);
  UpdateTints();
  UpdateSky(host);
  ApplyPendingChange(host);
  IMapEffects* effects = host ? host->GetWeatherEffects() : nullptr;
  UpdateLoopEffect(effects, distance);
  UpdateStrikeEffect(effects, camera, distance);
  UpdateNearEffect(effects, camera, distance);
  UpdateZoneEffects(effects, host ? host->GetMapFlag() : 1, distance);
  FillView();
}

void CMapWeather::UpdateRequests() {
  for (u32 z = 0; z < kMapWeatherZones; ++z) {
    SMapWeatherZone& zone = m_zones[z];
    // A target of 3 or less means a fade is running, and the request then stays stored until the
    // fade is done. This relies on kMapWeatherNone being above 3 as a signed number.
    if (zone.target <= 3 || m_requested[z] == kMapWeatherNone) continue;
    // Asking for the weather the zone already has starts no fade; the request is just dropped.
    if (static_cast<i32>(m_requested[z]) != zone.current) {
      zone.target = static_cast<i32>(m_requested[z]);
      zone.blend = 0.0f;
    }
    m_requested[z] = kMapWeatherNone;
  }
}

void CMapWeather::UpdateCrossFades() {
  for (SMapWeatherZone& zone : m_zones) {
    if (zone.target > 3) continue;
    // The update that reaches 1 stops here and the next one makes the target current. The switch
    // does not show in the colours, since a full blend already equals the target's row.
    if (zone.blend < 1.0f) {
      zone.blend = std::min(zone.blend + kCrossFadeStep, 1.0f);
      continue;
    }
    // The flags are rolled once per finished fade and hold until the next one. flagA must be
    // worked out before current is overwritten, because it asks whether the weather being left is
    // 2.
    zone.flagA = zone.current == 2 && RandomPercent(&m_roll, kFlagAChance) &&
                 RandomPercent(&m_roll, kFlagAChanceByWeather[zone.target]);
    zone.flagB = RandomPercent(&m_roll, kFlagBChance);
    zone.current = zone.target;
    zone.target = static_cast<i32>(kMapWeatherNone);
    zone.blend = 0.0f;
  }
}

// Scales the raw weights to a sum of 1: raw values of 1 and 0.5 become 2/3 and 1/3. With the
// target outside all zones the old weights stay, so DominantZone and GetBlend go on answering from
// them.
void CMapWeather::UpdateWeights(const orgl::S_CAMERA& camera) {
  f32 raw[kMapWeatherZones];
  f32 sum = 0.0f;
  for (u32 z = 0; z < kMapWeatherZones; ++z) sum += raw[z] = MapZoneRawWeight(m_zones[z], camera.target.x, camera.target.z);
  if (sum > 0.0f) {
    for (u32 z = 0; z < kMapWeatherZones; ++z) m_weights[z] = raw[z] / sum;
    m_outsideWeight = 0.0f;
  } else {
    m_outsideWeight = 1.0f;  // the weights keep what they were
  }
}

void CMapWeather::UpdateTints() {
  orgl::S_FLOAT_VECTOR4 tint = kWhite;
  const f32 f = m_zoneFactor;
  if (f > 0.0f) {
    // Outside every zone the tint is white: the zones' kept weights would
    // otherwise add to the outside's and light the map beyond white.
    orgl::S_FLOAT_VECTOR4 mix = kWhite;
    if (m_outsideWeight <= 0.0f) {
      mix = {0.0f, 0.0f, 0.0f, 0.0f};
      for (u32 z = 0; z < kMapWeatherZones; ++z) {
        const orgl::S_FLOAT_VECTOR4 row = ZoneRow(m_zones[z], kWeatherTint);
        mix = {mix.x + m_weights[z] * row.x, mix.y + m_weights[z] * row.y, mix.z + m_weights[z] * row.z,
               mix.w + m_weights[z] * row.w};
      }
    }
    // With weather 2 alone and a factor of 0.5, red becomes 1 + (0.3 - 1) * 0.5 = 0.65.
    tint = Lerp(kWhite, mix, f);
  }
  m_view.tintA = m_view.tintB = tint;
}

void CMapWeather::UpdateSky(IMapWeatherHost* host) {
  if (m_zoneFactor <= 0.0f) return;
  // Reads the current weather and not the target, so the sky switches when a fade is finished, not
  // when it starts.
  const i32 state = m_zones[DominantZone()].current == 0 ? 0 : 1;
  if (state == m_skyState) return;
  if (host) host->SetSkyState(state);
  m_skyState = state;
}

void CMapWeather::ApplyPendingChange(IMapWeatherHost* host) {
  if (m_pendingChange == 0) return;
  if (host) host->ApplyEnvironmentChange(m_pendingChange);
  m_pendingChange = 0;
}

// Kills the effect where StopHandle stops it. Both act on live handles only and empty the handle
// in any case, so the caller may fill it again at once.
void CMapWeather::Release(IMapEffects* effects, SMapEffectHandle* handle) {
  if (effects && handle->IsLive()) effects->Kill(handle->instance, true);
  *handle = {};
}

void CMapWeather::StopHandle(IMapEffects* effects, SMapEffectHandle* handle, bool fade) {
  if (effects && handle->IsLive()) effects->Stop(handle->instance, fade);
  *handle = {};
}

void CMapWeather::UpdateLoopEffect(IMapEffects* effects, f32 distance) {
  i32 kind = kMapEffectNone;
  if (m_zoneFactor > 0.0f && distance < kMapWeatherEffectRange) {
    const u32 weather = GetDominantWeather();
    if (weather == 2) kind = m_zones[DominantZone()].flagB ? kKindLoopHeavyFlash : kKindLoopHeavy;
    if (weather == 3) kind = kKindLoopWeather3;
  }
  if (kind == kMapEffectNone) {
    Release(effects, &m_loopEffect);
    return;
  }
  // A matching live effect is left running; one that has ended or is of another kind is replaced.
  if (m_loopEffect.IsLive() && m_loopEffect.instance->kind == kind) return;
  Release(effects, &m_loopEffect);
  if (effects) m_loopEffect = SMapEffectHandle::Of(effects->Place(kind, orgl::kIdentityMatrix, Owner(), kLoopGroup));
}

void CMapWeather::UpdateStrikeEffect(IMapEffects* effects, const orgl::S_CAMERA& camera, f32 distance) {
  const bool strikes = m_zoneFactor > 0.0f && GetDominantWeather() == 2 && m_zones[DominantZone()].flagB &&
                       distance < kMapWeatherEffectRange;
  if (!strikes) {
    if (m_strikeEffect.instance) StopHandle(effects, &m_strikeEffect, false);
    return;
  }
  // Tests the instance and not IsLive, so an effect that ends early still holds back the next
  // strike until its life has run out.
  if (m_strikeEffect.instance) {
    // A life of 1000 lasts 59 updates, one of 3000 lasts 177.
    m_strikeLife -= kStrikeLifeStep;
    if (m_strikeLife <= 0) StopHandle(effects, &m_strikeEffect, false);
    return;
  }
  if (!RandomPercent(&m_roll, kStrikeChance)) return;
  // The rolls are taken in a fixed order, bearing, reach, height and scale; swapping them would
  // give other strikes from the same random sequence. A roll of 50 gives a reach of 1600 and a
  // scale of 1.25.
  const f32 a = SideAngle(camera);
  const f32 reach = 1280.0f + NextPercent() * (1920.0f - 1280.0f) / 100.0f;
  const f32 height = 50.0f + NextPercent() * (100.0f - 50.0f) / 100.0f;
  const f32 scale = 0.5f + NextPercent() * (2.0f - 0.5f) / 100.0f;
  const MapVec at{camera.eye.x + std::sin(a) * reach, height, camera.eye.z + std::cos(a) * reach, 1.0f};
  if (effects) m_strikeEffect = SMapEffectHandle::Of(effects->SpawnAt(kKindStrike, at, scale, Owner(), 0));
  m_strikeLife = 1000 + static_cast<i32>((StepSharedRandom() >> 16) % 2001);
}

void CMapWeather::UpdateNearEffect(IMapEffects* effects, const orgl::S_CAMERA& camera, f32 distance) {
  const bool near = m_zoneFactor > 0.0f && m_zones[DominantZone()].flagA && distance < kMapWeatherEffectRange;
  if (!near) {
    Release(effects, &m_nearEffect);
    return;
  }
  // One effect per spell: it is placed from the eye's position at that moment, and not placed
  // again until the conditions have failed once and cleared the handle.
  if (m_nearEffect.instance) return;
  const f32 a = SideAngle(camera);
  const f32 reach = 960.0f + NextPercent() * (1280.0f - 960.0f) / 100.0f;
  const f32 height = NextPercent() * 5.0f / 100.0f;
  const f32 scale = 1.0f + NextPercent() * (3.0f - 1.0f) / 100.0f;
  const MapVec at{camera.eye.x + std::sin(a) * reach, height, camera.eye.z + std::cos(a) * reach, 1.0f};
  if (effects) m_nearEffect = SMapEffectHandle::Of(effects->Place(kKindNear, MakeYawTransform(scale, a, at), Owner(), 0));
}

// The far counterpart of the other effects: these play from kMapWeatherEffectRange outwards, where
// the loop, strike and near effects are off.
void CMapWeather::UpdateZoneEffects(IMapEffects* effects, u32 mapFlag, f32 distance) {
  if (distance < kMapWeatherEffectRange || mapFlag == 0) {
    // Stopped handles are cleared: a slot handed on later is not stopped
    // again through them.
    for (auto& zone : m_zoneEffects)
      for (SMapEffectHandle& h : zone)
        if (h.instance) StopHandle(effects, &h, true);
    return;
  }
  for (u32 z = 0; z < kMapWeatherZones; ++z) {
    const SMapWeatherZone& zone = m_zones[z];
    const bool active = zone.current >= 1 && zone.current <= 3;
    // Clearing handles of ended effects first lets the slot below be filled again in the same
    // update.
    for (SMapEffectHandle& h : m_zoneEffects[z])
      if (h.instance && !(active && h.IsLive())) StopHandle(effects, &h, true);
    if (active && !m_zoneEffects[z][0].instance && effects)
      m_zoneEffects[z][0] =
          SMapEffectHandle::Of(effects->SpawnAt(kKindZone, kZonePlaces[z].effect, kZoneEffectScale, Owner(), 0));
  }
  if (!effects) return;
  for (u32 z = 0; z < kMapWeatherZones; ++z) {
    // Set on every update so the effect follows a fade: from weather 2 to 0 the fourth component
    // is 0.475 halfway and 0 by the time the zone turns inactive.
    const orgl::S_FLOAT_VECTOR4 colour = ZoneRow(m_zones[z], kZoneEffectColour);
    for (const SMapEffectHandle& h : m_zoneEffects[z])
      if (h.IsLive()) effects->SetColour(h.instance, colour);
  }
}

void CMapWeather::StopEffects(IMapEffects* effects) {
  StopHandle(effects, &m_loopEffect, true);
  StopHandle(effects, &m_strikeEffect, true);
  StopHandle(effects, &m_nearEffect, true);
  for (auto& zone : m_zoneEffects)
    for (SMapEffectHandle& h : zone) StopHandle(effects, &h, true);
}

u32 CMapWeather::DominantZone() const {
  u32 best = 0;
  // The strict comparison gives a tie to the lower zone, and zone 0 when all weights are zero.
  for (u32 z = 1; z < kMapWeatherZones; ++z)
    if (m_weights[z] > m_weights[best]) best = z;
  return best;
}

u32 CMapWeather::GetDominantWeather() const {
  if (m_zoneFactor <= 0.0f) return 0;
  return static_cast<u32>(std::clamp(m_zones[DominantZone()].current, 0, 3));
}

// Sums the zone weights per weather, so zones sharing a weather count together, and a fading zone
// splits its weight between both. One zone a quarter of the way from 0 to 2 gives first 0, second
// 2 and blend 0.25; at three quarters first and second swap and the blend is 0.25 again.
void CMapWeather::GetBlend(u32* first, u32* second, f32* blend) const {
  struct SCandidate {
    u32 weather;
    f32 weight;
  };
  SCandidate candidates[4] = {{0, 0.0f}, {1, 0.0f}, {2, 0.0f}, {3, 0.0f}};
  for (u32 z = 0; z < kMapWeatherZones; ++z) {
    const SMapWeatherZone& zone = m_zones[z];
    const u32 current = static_cast<u32>(std::clamp(zone.current, 0, 3));
    if (zone.target >= 0 && zone.target <= 3) {
      candidates[current].weight += (1.0f - zone.blend) * m_weights[z];
      candidates[zone.target].weight += zone.blend * m_weights[z];
    } else {
      candidates[current].weight += m_weights[z];
    }
  }
  // Stable, so equal weights keep the lower weather first and the result does not flicker between
  // them.
  std::stable_sort(std::begin(candidates), std::end(candidates),
                   [](const SCandidate& a, const SCandidate& b) { return a.weight > b.weight; });
  // The two weaker weathers are left out of the sum. As the second is never heavier than the
  // first, the blend stays at or below 0.5.
  const f32 sum = candidates[0].weight + candidates[1].weight;
  if (sum > 0.0f) {
    *first = candidates[0].weather;
    *second = candidates[1].weather;
    *blend = candidates[1].weight / sum;
  } else {
    *first = *second = 0;
    *blend = 0.0f;
  }
}

// Refreshes the blend part of the view; the tints in it are written by UpdateTints.
void CMapWeather::FillView() {
  GetBlend(&m_view.strongest0, &m_view.strongest1, &m_view.blend);
}
