#pragma once
// The war map's regional weather: three zones, each with a weather (0 fair,
// 1-3 worse) that changes by a cross-fade of 20 updates when the game asks
// for another. The camera target's position weighs the zones; from the
// weights come the light tints and the blend of the two strongest weathers
// the environment refresh reads, the sky state, and the weather's effects:
// an ambient loop, strikes and a near effect close to the ground, one
// effect over each zone from afar. One process-wide object (GetMapWeather),
// reset when the render scene is built and stepped by the scene each frame.
#include "engine/core/maths.h"
#include "game/render/warmap/map_effect_system.h"
#include "game/render/warmap/map_environment.h"
#include "game/render/warmap/map_geometry.h"

// What the weather drives outside itself; the render scene is it.
class IMapWeatherHost {
 public:
  virtual ~IMapWeatherHost() = default;
  // The renderer's effect system; null: no effect is placed.
  virtual IMapEffects* GetWeatherEffects() = 0;
  // The renderer's mapFlag: 0 keeps the zone effects off at any distance.
  virtual u32 GetMapFlag() = 0;
  // The sky dome's cross-fade to state 0 or 1.
  virtual void SetSkyState(i32 state) = 0;
  // An environment change: the appearance's variant 0 selected at once and
  // the lighting applied; codes 10-13 also set the water shaders up again.
  virtual void ApplyEnvironmentChange(u32 code) = 0;
};

struct SMapWeatherZone {
  f32 centreX = 0.0f, centreZ = 0.0f;
  f32 radius = 0.0f;
  i32 current = 0;  // 0-3
  i32 target = 4;   // 0-3 while a cross-fade runs, else 4
  f32 blend = 0.0f;
  u32 flagA = 0;  // the near effect plays
  u32 flagB = 0;  // heavy weather 2: the loop of kind 18 and the strikes
};

inline constexpr u32 kMapWeatherZones = 3;
inline constexpr u32 kMapWeatherNone = 4;
inline constexpr u32 kMapWeatherZoneHandles = 16;
// Closer than this the loop, strike and near effects play; from it on the
// zone effects.
inline constexpr f32 kMapWeatherEffectRange = 774.0f;
inline constexpr u32 kMapWeatherResetChange = 16;
// The sky dome's cross-fade when the weather changes its state.
inline constexpr f32 kMapWeatherSkyFadeStart = 0.0f;
inline constexpr f32 kMapWeatherSkyFadeSpeed = 0.01f;

// A zone's weight before normalisation: 1 within 0.8 of its radius,
// falling to 0 at 1.5 of it.
[[nodiscard]] f32 MapZoneRawWeight(const SMapWeatherZone& zone, f32 x, f32 z);
// How strongly weather shows at a camera distance: 1 below 190, 0 from 4180.
[[nodiscard]] f32 MapWeatherZoneFactor(f32 distance);

class CMapWeather {
 public:
  CMapWeather();
  CMapWeather(const CMapWeather&) = delete;
  CMapWeather& operator=(const CMapWeather&) = delete;

  // The zones at weather 0, no requests, handles forgotten (not stopped),
  // sky state -1, sun state 1; the reset change applied at once and the
  // environment presets' cross-fade stopped.
  void Reset(IMapWeatherHost* host);
  // Requests, cross-fades, zone factor and weights, tints, sky, the pending
  // change and the four kinds of effects, in that order.
  void Update(const orgl::S_CAMERA& camera, IMapWeatherHost* host);
  // The one writer of a zone's request: weather 0-3 for zone 0-2, taken by
  // the next update unless a cross-fade runs (then by the one after it
  // ends); a request equal to the zone's weather is dropped. False for a
  // zone or weather out of range.
  bool RequestWeather(u32 zone, u32 weather);
  // Every effect it holds stopped with a fade-out and forgotten (the scene's
  // release).
  void StopEffects(IMapEffects* effects);

  // The two strongest weathers and the blend between them (0, 0 and 0 when
  // no zone weighs anything).
  void GetBlend(u32* first, u32* second, f32* blend) const;
  // 0 while the zone factor is 0, else the dominant zone's weather.
  [[nodiscard]] u32 GetDominantWeather() const;
  [[nodiscard]] u32 GetSunState() const { return m_sunState; }
  // What the environment refresh reads, as the last update left it.
  const SMapWeatherView& GetView() const { return m_view; }

  // ---- state read by the scene and the tests
  const SMapWeatherZone& Zone(u32 i) const { return m_zones[i]; }
  SMapWeatherZone& Zone(u32 i) { return m_zones[i]; }
  f32 Weight(u32 i) const { return m_weights[i]; }
  f32 GetOutsideWeight() const { return m_outsideWeight; }
  f32 GetZoneFactor() const { return m_zoneFactor; }
  i32 GetSkyState() const { return m_skyState; }
  u32 GetPendingChange() const { return m_pendingChange; }
  u32 GetRequested(u32 zone) const { return m_requested[zone]; }
  const SMapEffectHandle& LoopEffect() const { return m_loopEffect; }
  const SMapEffectHandle& StrikeEffect() const { return m_strikeEffect; }
  const SMapEffectHandle& NearEffect() const { return m_nearEffect; }
  const SMapEffectHandle& ZoneEffect(u32 zone, u32 i) const { return m_zoneEffects[zone][i]; }
  i32 GetStrikeLife() const { return m_strikeLife; }
  // The effects' user data: this object.
  u64 Owner() const { return reinterpret_cast<u64>(this); }

 private:
  // The zone with the largest weight (zone 0 when none weighs anything).
  [[nodiscard]] u32 DominantZone() const;
  void UpdateRequests();
  void UpdateCrossFades();
  void UpdateWeights(const orgl::S_CAMERA& camera);
  void UpdateTints();
  void UpdateSky(IMapWeatherHost* host);
  void ApplyPendingChange(IMapWeatherHost* host);
  void UpdateLoopEffect(IMapEffects* effects, f32 distance);
  void UpdateStrikeEffect(IMapEffects* effects, const orgl::S_CAMERA& camera, f32 distance);
  void UpdateNearEffect(IMapEffects* effects, const orgl::S_CAMERA& camera, f32 distance);
  void UpdateZoneEffects(IMapEffects* effects, u32 mapFlag, f32 distance);
  void FillView();
  // Kill with release when the handle still holds this object's effect;
  // the handle is cleared either way.
  void Release(IMapEffects* effects, SMapEffectHandle* handle);
  // Stop (fade as given) the same way.
  void StopHandle(IMapEffects* effects, SMapEffectHandle* handle, bool fade);

  SMapWeatherZone m_zones[kMapWeatherZones];
  f32 m_weights[kMapWeatherZones] = {};
  f32 m_outsideWeight = 0.0f;
  f32 m_zoneFactor = 0.0f;
  i32 m_skyState = -1;
  u32 m_pendingChange = kMapWeatherResetChange;
  SMapEffectHandle m_loopEffect;
  SMapEffectHandle m_zoneEffects[kMapWeatherZones][kMapWeatherZoneHandles];
  SMapEffectHandle m_strikeEffect;
  i32 m_strikeLife = 0;
  SMapEffectHandle m_nearEffect;
  u32 m_requested[kMapWeatherZones] = {kMapWeatherNone, kMapWeatherNone, kMapWeatherNone};
  u32 m_sunState = 1;
  SMapPercentRoll m_roll;
  SMapWeatherView m_view;
};

// The weather of the war map, made on first use.
CMapWeather& GetMapWeather();
