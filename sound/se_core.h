#pragma once
// The effect manager's core (internal): the registered wave banks in their
// grid of groups and places, the pools of instances and track voices, the
// limits, variation choice and voice stealing of a start, the master level
// fade, and the pass that steps every instance and frees the ended ones.
// It runs on the device's worker thread, or under the effect manager's
// lock during the device update.
#include "sound/se_voice.h"

namespace orsl::impl::se {

constexpr u32 kSeMaxGroups = 64;
constexpr u32 kSeMaxBanks = 16;
constexpr u32 kSeMaxVoices = 128;
constexpr u32 kSeVariationMemory = 128;  // sounds with a remembered last variation
constexpr u8 kSeNoVariation = 0xFF;

// Request bits a handle slot hands to the core.
constexpr u32 kSeRequestVolume = 0x1;
constexpr u32 kSeRequestPitch = 0x2;
constexpr u32 kSeRequestPan = 0x4;
constexpr u32 kSeRequestPosition = 0x8;
constexpr u32 kSeRequestVelocity = 0x10;
constexpr u32 kSeRequestDistances = 0x60;
constexpr u32 kSeRequestLowPass = 0x80;
constexpr u32 kSeRequestPause = 0x100;
constexpr u32 kSeRequestResume = 0x200;
constexpr u32 kSeRequestParameters = 0x3FF;  // bits 0-9
constexpr u32 kSeRequestStart = 0x4000;
constexpr u32 kSeRequestStop = 0x8000;

struct SSeBankSlot {
  SOrslWaveBank bank{};  // header null: empty
  u8 lastVariation[kSeVariationMemory];
  u8 route = 1;
};

struct SSeGroup {
  SSeBankSlot* banks = nullptr;
  u32 bankCount = 0;
  f32 masterLevel = 1.0f;  // applied to the group's instances
  bool changed = false;
};

class CSeCore {
 public:
  // Bytes of the regions for a configuration (instances, voices, groups,
  // bank places; each region and the whole rounded to 16 bytes).
  static u32 GetMemorySize(const SSeConfig& config);
  static bool IsValidConfig(const SSeConfig& config);

  // Lays the regions out in `memory`; -5 for a configuration out of range.
  [[nodiscard]] i32 Init(COrslDeviceCore* device, const SSeConfig& config, void* memory);
  // Releases every voice and empties the pools.
  void Term();

  // -5 null pointer or place out of range; the place is first silenced and
  // emptied; -11 (or -5) when the bank is refused, the place staying empty.
  i32 SetBank(u32 group, u32 bank, const SOrslWaveBank* blocks);
  // Silences the place and empties it: on return no voice reads the bank.
  i32 DetachBank(u32 group, u32 bank);
  i32 GetBank(u32 group, u32 bank, SOrslWaveBank* out) const;

  // 0 (started, or refused by an instance limit with the keep flag); -5 bad
  // group, place, sound or a sound without tracks; -4 no track of the chosen
  // variation, or too few voices even after stealing.
  i32 Play(const SSePlayRecord& play, bool positioned);
  void ApplyParams(const SSePlayRecord& play, u32 requests);
  void Stop(const SSePlayRecord& play, u32 mode, u32 fadeMs);
  void SetMasterLevel(f32 level, u32 fadeMs);
  void Update();

  // Calls f(instance) for every active instance, oldest first.
  template <typename F>
  void ForEachActive(F&& f) const {
    for (CSeInstance* i = m_active.head; i; i = i->next) f(*i);
  }
  u32 FreeVoiceCount() const { return m_freeVoices.count; }
  u32 ActiveCount() const { return m_active.count; }
  f32 MasterLevel() const { return m_level; }

 private:
  SSeBankSlot* Place(u32 group, u32 bank) const;
  // Frees the instance's voices and the instance.
  void Free(CSeInstance* instance);
  // Frees every active instance that no longer sounds.
  void FreeEnded();
  // Stops the place's instances at once and frees them; returns how many still sound.
  u32 SilenceOnce(u32 group, u32 bank);
  // Cuts instances from the newest matching one that reaches the limit on;
  // false when the keep flag refuses the new play instead.
  template <typename Match>
  bool ApplyLimit(u32 limit, bool keep, Match&& match);
  // The selected tracks; 0 when the chosen variation has none.
  u32 ChooseTracks(const SOrslWaveBank& bank, u32 entryOffset, const SOrslSoundEntry& entry, SSeBankSlot& place,
                   const SSePlayRecord& play);
  void GiveGroupsLevel();

  COrslDeviceCore* m_device = nullptr;
  CSeInstance* m_instances = nullptr;
  CSeVoice* m_voices = nullptr;
  SSeGroup* m_groups = nullptr;
  u32 m_voiceCount = 0;
  u32 m_groupCount = 0;
  u32 m_random = 1;
  // Master level fade.
  u32 m_fadeDuration = 0;
  u32 m_fadeStart = 0;
  f32 m_fadeFrom = 1.0f;
  f32 m_fadeTo = 1.0f;
  f32 m_level = 1.0f;
  bool m_fadeRestart = false;
  TSeList<CSeInstance> m_freeInstances;
  TSeList<CSeInstance> m_active;  // oldest first
  TSeList<CSeVoice> m_freeVoices;
};

}  // namespace orsl::impl::se
