#pragma once
// CSlodPlayer: plays one stage's sound layout. The game sound manager makes
// it when a stage's layout is loaded, maps the layout's banks onto loaded
// sound banks, fades it in and out, updates it once a frame with the
// elapsed milliseconds (slod_update.cpp), asks it about areas and releases
// it when the stage is left.
//
// Emitters place sound effects on their shapes relative to the listener;
// areas select the loops of four ambience slots (or play their own); zones
// measure the listener's distance and from it choose what each stream
// channel plays. Records the layout lacks or shapes that cannot be used are
// invalid states that every operation skips. Main thread only.
#include "game/audio/slod_data.h"
#include "game/audio/slod_shapes.h"
#include "sound/device.h"

namespace orgl {
class CSoundDevice;
class CSoundEffectManager;
class CSoundStreamPlayer;
class CSoundStreamset;
}  // namespace orgl

// State flags (emitters, areas, zones).
constexpr u32 kSlodStateEnabled = 0x1;
constexpr u32 kSlodStateHolding = 0x8;             // hold timer running
constexpr u32 kSlodStateOutside = 0x40;            // areas: the listener was outside
constexpr u32 kSlodStateUpdated = 0x380;           // areas: set by every update
constexpr u32 kSlodStateActive = 0x10000;          // areas
constexpr u32 kSlodStateTranslationOnly = 0x1000000;
constexpr u32 kSlodStateInvalid = 0x40000000;

// Area status words (GetAreaStatus).
constexpr u32 kSlodAreaStatusBad = 0x1;
constexpr u32 kSlodAreaStatusEnabled = 0x2;
constexpr u32 kSlodAreaStatusSounding = 0x10;
constexpr u32 kSlodAreaStatusInside = 0x100;
constexpr u32 kSlodAreaStatusFresh = 0xE00;  // not updated since Init
constexpr u32 kSlodAreaStatusNotUpdated = 0x200;

constexpr u32 kSlodAmbienceSlots = 4;
constexpr u32 kSlodMaxStreamChannels = 3;
constexpr u8 kSlodUnassigned = 255;

struct S_SLOD_EMITTER_STATE {
  const S_SLOD_EMITTER* record = nullptr;
  u32 flags = 0;
  u32 voice = 0;
  orgl::S_FLOAT_VECTOR4 lastPosition{};
  u32 countdown = 0;  // ms to the next start
  u32 holdTimer = 0;  // ms
  f32 fadeLevel = 0, fadeTarget = 0;
  u32 fadeTimeLeft = 0;
  S_SLOD_PREPARED_SHAPE shape;
};

struct S_SLOD_AREA_STATE {
  const S_SLOD_AREA* record = nullptr;
  u32 flags = 0;
  u32 voice = 0;  // the area's own loop
  u32 holdTimer = 0;
  S_SLOD_PREPARED_SHAPE shape;
};

struct S_SLOD_ZONE_STATE {
  const S_SLOD_ZONE* record = nullptr;
  u32 flags = 0;
  f32 distance = -1.0f;
  S_SLOD_PREPARED_SHAPE shape;
};

struct S_SLOD_AMBIENCE_SLOT {
  u32 voice = 0;
  i32 defaultBank = -1, defaultWave = -1;
  i32 bank = -1, wave = -1;
  i32 area = -1;
};

struct S_SLOD_CHANNEL_STATE {
  i32 defaultSource = -1;
  f32 defaultGain = 1.0f;
  u32 defaultFadeMs = 0;
  i32 zone = -1;  // the current zone
  u32 holdTimer = 0;
  i32 current = -1, fading = -1;  // stream slots
};

struct S_SLOD_STREAM_SLOT {
  orgl::CSoundStreamPlayer* player = nullptr;
  i32 owner = -1;  // channel
  i32 zone = -1;
  orgl::CSoundStreamset* set = nullptr;
  i32 streamIndex = -1;
};

struct S_SLOD_STREAM_SOURCE {
  orgl::CSoundStreamset* set = nullptr;
  u32 streamIndex = 0xFFFFFFFF;
};

struct S_SLOD_BANK_ENTRY {
  u8 kind = kSlodUnassigned, slot = kSlodUnassigned;
};

class CSlodPlayer final : public orgl::CResource {
 public:
  static constexpr u32 kRunning = 0x1;

  // A player with one reference, silent until FadeIn; the layout gains a
  // reference. Null without a device or effect manager, without memory, or
  // when a stream player cannot be made. A null allocator is the engine's.
  [[nodiscard]] static CSlodPlayer* Create(orgl::CSoundDevice* device, orgl::CSoundEffectManager* effects,
                                           CSlodData* layout, orgl::IMemoryAllocator* allocator);
  // Stops every voice and stream, frees the player, drops the layout's reference.
  void Destroy() override { Release(); }
  void Release();

  // False for an index outside the bank map.
  bool SetBank(i32 bank, u8 kind, u8 slot);
  bool FadeIn(u32 ms);
  // 0: everything stops at once.
  bool FadeOut(u32 ms);
  bool FadeInEmitter(i32 emitter, u32 ms);
  // The inside test of the area's shape, enabled or not.
  bool AreaContains(i32 area, const orgl::S_FLOAT_VECTOR4& position) const;
  u32 GetAreaStatus(i32 area) const;
  const S_SLOD_ONE_SHOT* GetAreaOneShots(i32 area, u32* count) const;

  // One frame of `ms` milliseconds (slod_update.cpp); false without a layout.
  bool Update(u32 ms);
  bool StartEmitter(S_SLOD_EMITTER_STATE* emitter, f32 level);
  // False when the voice should be stopped.
  bool UpdateEmitterVoice(S_SLOD_EMITTER_STATE* emitter, u32 voice, f32 level, bool* outOfRange);
  bool UpdateAmbienceSlot(u32 slot, i32 area);

  // ---- state, for the sound manager and tests --------------------------------------------------
  CSlodData* GetLayout() const { return m_layout; }
  u32 GetFlags() const { return m_flags; }
  bool IsRunning() const { return (m_flags & kRunning) != 0; }
  f32 GetLevel() const { return m_fadeLevel; }
  u32 GetEmitterCount() const { return m_emitterCount; }
  u32 GetAreaCount() const { return m_areaCount; }
  u32 GetZoneCount() const { return m_zoneCount; }
  u32 GetBankCount() const { return m_bankCount; }
  S_SLOD_BANK_ENTRY GetBank(u32 i) const { return m_banks[i]; }
  u32 GetStreamChannelCount() const { return m_channelCount; }
  u32 GetStreamSlotCount() const { return m_slotCount; }
  S_SLOD_EMITTER_STATE& Emitter(u32 i) { return m_emitters[i]; }
  S_SLOD_AREA_STATE& Area(u32 i) { return m_areas[i]; }
  const S_SLOD_ZONE_STATE& Zone(u32 i) const { return m_zones[i]; }
  const S_SLOD_AMBIENCE_SLOT& AmbienceSlot(u32 i) const { return m_slots[i]; }
  const S_SLOD_CHANNEL_STATE& Channel(u32 i) const { return m_channels[i]; }
  // The last update's channel gains and chosen zones.
  f32 ChannelGain(u32 i) const { return m_lastGain[i]; }
  i32 ChosenZone(u32 i) const { return m_lastChosen[i]; }
  const SOrslListener& Listener() const { return m_listener; }
  CSlodRandom& Random() { return m_random; }

 private:
  CSlodPlayer() = default;
  ~CSlodPlayer() override = default;
  [[nodiscard]] bool Init();
  void Reset();
  // Every voice and stream stopped, the level 0, running cleared.
  void StopEverything();
  void StopVoice(u32* voice, u32 mode);
  bool BankUsable(i32 bank, i32 wave) const;
  void RefreshListener();
  // The emitter's 3-D position for the listener; false when there is none.
  bool PlaceEmitter(S_SLOD_EMITTER_STATE* e, orgl::S_FLOAT_VECTOR4* position, f32* distance);
  bool Play2d(i32 bank, i32 wave, f32 volume, f32 pitch, u32* voice);
  void UpdateEmitters(u32 ms);
  void UpdateAreas(u32 ms);
  void UpdateZones();
  void UpdateChannels(u32 ms);
  void StopStreamSlot(S_SLOD_STREAM_SLOT* slot);
  const S_SLOD_ZONE_ITEM* FirstItem(i32 zone, u32 channel) const;
  f32 ItemFactor(i32 zone, u32 channel, const S_SLOD_CHANNEL_STATE& c) const;
  void SetSlotVolume(i32 slot, f32 volume);

  orgl::IMemoryAllocator* m_allocator = nullptr;
  orgl::CSoundDevice* m_device = nullptr;
  orgl::CSoundEffectManager* m_effects = nullptr;
  CSlodData* m_layout = nullptr;
  u32 m_flags = 0;
  CSlodRandom m_random;
  SOrslListener m_listener{};
  S_SLOD_AMBIENCE_SLOT m_slots[kSlodAmbienceSlots];
  S_SLOD_CHANNEL_STATE* m_channels = nullptr;
  u32 m_channelCount = 0;
  S_SLOD_STREAM_SLOT* m_streamSlots = nullptr;
  u32 m_slotCount = 0;
  f32 m_fadeLevel = 0, m_fadeTarget = 0;
  u32 m_fadeTimeLeft = 0;
  S_SLOD_BANK_ENTRY* m_banks = nullptr;
  u32 m_bankCount = 0;
  S_SLOD_STREAM_SOURCE* m_sources = nullptr;
  u32 m_sourceCount = 0;
  S_SLOD_EMITTER_STATE* m_emitters = nullptr;
  u32 m_emitterCount = 0;
  S_SLOD_AREA_STATE* m_areas = nullptr;
  u32 m_areaCount = 0;
  S_SLOD_ZONE_STATE* m_zones = nullptr;
  u32 m_zoneCount = 0;
  f32 m_lastGain[kSlodMaxStreamChannels] = {1.0f, 1.0f, 1.0f};
  i32 m_lastChosen[kSlodMaxStreamChannels] = {-1, -1, -1};
};
