#pragma once
// A character's sounds: the timed sound and voice events of its actions, its
// voice lines picked from a chance table, the long sounds its voice record
// keeps alive, a defeat voice, queued one-shots and the two effects some
// characters carry beside them. Main thread only.
#include <span>

#include "engine/core/maths.h"
#include "engine/effect/effect_handle.h"
#include "game/battle/battle_services.h"
#include "platform/types.h"

class CCharacter;
class CProjectile;
struct ActionRecord;
struct S_SE_EMITTER;

// What the sound component asks of game sound and the effects. The game's
// own (GetGameCharaSoundOutput, which the composition root puts in
// g_BattleWorldServices.sound) goes to the sound manager, the emitter pool and the
// effect manager.
class ICharaSoundOutput {
 public:
  virtual ~ICharaSoundOutput() = default;
  virtual u32 Play(u32 id) = 0;  // handle, 0 none
  virtual u32 Play3d(u32 id, const orgl::S_FLOAT_VECTOR4& position) = 0;
  virtual void SetPitch(u32 handle, f32 octaves) = 0;
  virtual void SetVolume(u32 handle, f32 level) = 0;
  virtual bool IsListed(u32 id) = 0;
  virtual S_SE_EMITTER* AcquireEmitter(const orgl::S_FLOAT_VECTOR4& position) = 0;
  // Plays on the emitter; its handle field tells whether it plays.
  virtual void EmitterPlay(S_SE_EMITTER* emitter, u32 id, bool unpositioned) = 0;
  virtual void EmitterStop(S_SE_EMITTER* emitter, u32 fadeFrames) = 0;
  virtual void PlayGroupSe(u32 group, u32 index, u32 variant, f32 pitch) = 0;
  virtual void PlayGroupSe3d(u32 group, u32 index, u32 variant, const CCharacter* character, f32 pitch) = 0;
  virtual void PlayCharacterSe(u32 id, const CCharacter* character) = 0;
  virtual EffectHandle PlayEffect(u32 id) = 0;
  virtual bool IsEffectAlive(EffectHandle handle) = 0;
  virtual void SetEffectPosition(EffectHandle handle, const orgl::S_FLOAT_VECTOR4& position) = 0;
  // The weapon effect of a weapon kind and variant 0-8; 65535 none.
  virtual u16 GetWeaponEffectId(u32 weaponKind, u32 variant) = 0;
};
ICharaSoundOutput* GetGameCharaSoundOutput();

constexpr u32 kSoundFadeFrames = 15;
constexpr u16 kSoundNone = 65535;
constexpr u8 kVoiceSetNone = 87;
constexpr u32 kVoiceCategoryCount = 27;
constexpr u32 kVoicePickNone = 30;

// The character's voice record: up to four long sounds kept alive.
class CCharaVoiceList {
 public:
  static constexpr u32 kEntryCount = 4;
  struct Entry {
    f32 remaining = 0.0f;
    S_SE_EMITTER* emitter = nullptr;
    u16 id = kSoundNone;
    u8 stopFlag = 0;
  };
  // Appends; when full the entry with the least time left is replaced.
  void Add(f32 duration, S_SE_EMITTER* emitter, u16 id);
  void Update(f32 step);
  void StopAll();
  void StopFlagged();
  void FlagAllForStop();
  Entry* Find(u16 id);

  Entry entries[kEntryCount];
  i32 count = 0;

 private:
  void RemoveAt(u32 index);
};

class CCharaSound {
 public:
  static constexpr u32 kQueueCount = 4;
  static constexpr u32 kSlotCount = 4;
  struct QueuedSound {
    orgl::S_FLOAT_VECTOR4 position{0.0f, 0.0f, 0.0f, 1.0f};
    u16 id = 0;
    u16 param = 0;
  };

  void Update(CCharacter* character, CCharaVoiceList* voices, f32 step);
  // Plays event `index` (below 64) once its time has come; the emitter of a
  // listed sound, else null.
  S_SE_EMITTER* PlayEvent(u32 index, f32 time, CCharacter* character, const u8* event,
                          const CCharacter* positionSource, bool unpositioned);
  // Null when the queue is full.
  QueuedSound* QueueOneShot(const orgl::S_FLOAT_VECTOR4* position, u16 param, u16 id);
  void Reset();
  void Restart();
  void SetSlotEmitter(u32 slot, S_SE_EMITTER* emitter);
  void StopSlot(u32 slot, u32 fadeFrames);
  bool IsSlotPlaying(u32 slot, u16 id) const;
  void StopManaged(CCharaVoiceList* voices) { voices->StopAll(); }
  static bool PlaysUnpositioned(const CCharacter* character);

  QueuedSound queue[kQueueCount];
  S_SE_EMITTER* slots[kSlotCount] = {};
  const ActionRecord* lastVoiced = nullptr;
  u8 queueCount = 0;
  u8 defeatVoicePlayed = 0;
  u64 playedEventMask = 0;
  u8 byte255 = 255;
  u8 voiceStopRequest = 0;
  EffectHandle sideEffects[2] = {kInvalidEffectHandle, kInvalidEffectHandle};

 private:
  void PlayEvents(CCharacter* character, CCharaVoiceList* voices, f32 time);
  void UpdateSideEffects(CCharacter* character);
  void UpdateVoices(CCharacter* character, f32 time, bool local);
};

// One event of an action's sound event list (12 bytes; a voice event adds
// a second entry whose first f32 is its duration).
constexpr u32 kSoundEventSize = 12;

// The sound a variant character plays for ids 363-392.
u16 GetVariantSoundId(u16 id, u8 variant);
void GetWeaponSoundAndEffect(u16 id, i32 weaponKind, u16* outEffect, u16* outSound);
// The voice table: a 16-byte header, then 16-byte records by voice set x 27
// + category. Empty until the battle tables hand one over.
void SetCharaVoiceChanceTable(std::span<const u8> table);
u32 PickCharaVoice(u8 voiceSet, u32 category, bool local);
// A projectile's flight sound, once.
void StartProjectileSound(CProjectile* projectile);
